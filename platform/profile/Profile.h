#pragma once
// Windows profile-file semantics for Config.ini and the installation settings:
// [section] and key=value lines, case-insensitive section and key names,
// a missing file/section/key reads as the empty text, values are cut to 255
// bytes on a character boundary, writing keeps every other line as it was.

#include <QString>

#include <stdexcept>

namespace profile {

// An unexpected failure (unreadable or unwritable file, a path that is a folder).
class ProfileError : public std::runtime_error {
public:
    explicit ProfileError(const QString& description);
    const QString& description() const { return description_; }

private:
    QString description_;
};

constexpr int kMaxValueBytes = 255;

// Missing file, section or key: empty text. Throws ProfileError on I/O failure.
QString readValue(const QString& file, const QString& section, const QString& key);
// Creates the file, section or key as needed. Throws ProfileError on failure.
void writeValue(const QString& file, const QString& section, const QString& key, const QString& value);

}  // namespace profile
