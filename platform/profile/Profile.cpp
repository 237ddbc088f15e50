#include "platform/profile/Profile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <optional>
#include <vector>

namespace profile {

ProfileError::ProfileError(const QString& description)
    : std::runtime_error(description.toStdString()), description_(description) {}

namespace {

// Blanks as the platform trims them around names and values.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

QByteArray trimmed(QByteArray s) {
    qsizetype b = 0, e = s.size();
    while (b < e && isBlank(s[b]))
        ++b;
    while (e > b && isBlank(s[e - 1]))
        --e;
    return s.mid(b, e - b);
}

// Names compare without regard to letter case; the file's bytes may be any
// mixture, so undecodable bytes just never match a real name.
bool sameName(const QByteArray& a, const QString& b) {
    return QString::fromUtf8(a).compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

// One physical line of the file, kept with its own line ending so that lines we
// do not touch are written back byte for byte.
struct Line {
    QByteArray text;  // without the ending
    QByteArray eol;   // "\n", "\r\n" or empty for a last line without one
};

std::vector<Line> splitLines(const QByteArray& data) {
    std::vector<Line> lines;
    qsizetype pos = 0;
    while (pos < data.size()) {
        qsizetype nl = data.indexOf('\n', pos);
        if (nl < 0) {
            lines.push_back({data.mid(pos), {}});
            break;
        }
        qsizetype end = nl;
        QByteArray eol = "\n";
        if (end > pos && data[end - 1] == '\r') {
            --end;
            eol = "\r\n";
        }
        lines.push_back({data.mid(pos, end - pos), eol});
        pos = nl + 1;
    }
    return lines;
}

// "[name]" (blanks allowed around it and inside the brackets). The last ']' closes
// the name, as the platform reads it; a line without one is no section line.
std::optional<QByteArray> sectionName(const QByteArray& raw) {
    QByteArray t = trimmed(raw);
    if (!t.startsWith('['))
        return std::nullopt;
    qsizetype close = t.lastIndexOf(']');
    if (close < 1)
        return std::nullopt;
    return trimmed(t.mid(1, close - 1));
}

struct KeyLine {
    QByteArray key;
    QByteArray value;
};

std::optional<KeyLine> keyLine(const QByteArray& raw) {
    qsizetype eq = raw.indexOf('=');
    if (eq < 0)
        return std::nullopt;
    QByteArray key = trimmed(raw.left(eq));
    if (key.isEmpty())
        return std::nullopt;
    return KeyLine{key, trimmed(raw.mid(eq + 1))};
}

QByteArray readFile(const QString& file, bool* exists) {
    QFileInfo info(file);
    *exists = false;
    if (info.isDir())
        throw ProfileError(QStringLiteral("%1 is a folder, not a profile file").arg(file));
    if (!info.exists())
        return {};
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        throw ProfileError(QStringLiteral("Cannot read %1: %2").arg(file, f.errorString()));
    *exists = true;
    QByteArray data = f.readAll();
    if (f.error() != QFileDevice::NoError)
        throw ProfileError(QStringLiteral("Cannot read %1: %2").arg(file, f.errorString()));
    return data;
}

constexpr char kBom[] = "\xEF\xBB\xBF";

// The value as the platform hands it back: one pair of matching quotes removed,
// cut at a NUL, then at most kMaxValueBytes bytes without splitting a UTF-8
// character.
QString finishValue(QByteArray v) {
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.mid(1, v.size() - 2);
    qsizetype nul = v.indexOf('\0');
    if (nul >= 0)
        v.truncate(nul);
    if (v.size() > kMaxValueBytes) {
        qsizetype cut = kMaxValueBytes;
        // Step back over continuation bytes (10xxxxxx) to the start of the
        // character that does not fit; at most three of them belong to one.
        for (int i = 0; i < 3 && cut > 0 && (static_cast<unsigned char>(v[cut]) & 0xC0) == 0x80; ++i)
            --cut;
        v.truncate(cut);
    }
    return QString::fromUtf8(v);
}

void checkName(const QString& what, const QString& name, const char* forbidden) {
    if (name.trimmed().isEmpty())
        throw ProfileError(QStringLiteral("The %1 name is empty").arg(what));
    for (const char* c = forbidden; *c; ++c)
        if (name.contains(QLatin1Char(*c)))
            throw ProfileError(QStringLiteral("The %1 name \"%2\" cannot be stored in a profile file").arg(what, name));
}

}  // namespace

QString readValue(const QString& file, const QString& section, const QString& key) {
    bool exists = false;
    QByteArray data = readFile(file, &exists);
    if (data.startsWith(kBom))
        data.remove(0, 3);
    bool inSection = false;
    for (const Line& line : splitLines(data)) {
        if (auto name = sectionName(line.text)) {
            // The first section of that name is the one; a repeated header later
            // in the file starts a section the platform never looks into.
            if (inSection)
                return {};
            inSection = sameName(*name, section);
            continue;
        }
        if (!inSection)
            continue;
        if (auto kv = keyLine(line.text); kv && sameName(kv->key, key))
            return finishValue(kv->value);
    }
    return {};
}

void writeValue(const QString& file, const QString& section, const QString& key, const QString& value) {
    checkName(QStringLiteral("section"), section, "]\r\n");
    checkName(QStringLiteral("key"), key, "=\r\n");
    if (value.contains(QLatin1Char('\n')) || value.contains(QLatin1Char('\r')))
        throw ProfileError(QStringLiteral("A profile value cannot hold a line break"));

    bool exists = false;
    QByteArray data = readFile(file, &exists);
    QByteArray bom;
    if (data.startsWith(kBom)) {
        bom = kBom;
        data.remove(0, 3);
    }
    std::vector<Line> lines = splitLines(data);
    QByteArray eol = "\n";
    for (const Line& l : lines)
        if (!l.eol.isEmpty()) {
            eol = l.eol;
            break;
        }

    const QByteArray newValue = value.toUtf8();
    qsizetype sectionAt = -1, keyAt = -1, lastFilled = -1;
    for (qsizetype i = 0; i < qsizetype(lines.size()); ++i) {
        if (auto name = sectionName(lines[i].text)) {
            if (sectionAt >= 0)
                break;
            if (sameName(*name, section)) {
                sectionAt = i;
                lastFilled = i;
            }
            continue;
        }
        if (sectionAt < 0)
            continue;
        if (!trimmed(lines[i].text).isEmpty())
            lastFilled = i;
        if (auto kv = keyLine(lines[i].text); kv && sameName(kv->key, key)) {
            keyAt = i;
            break;
        }
    }

    if (keyAt >= 0) {
        // Keep the key as it is spelled in the file.
        lines[keyAt].text = keyLine(lines[keyAt].text)->key + '=' + newValue;
    } else {
        QByteArray keyText = key.trimmed().toUtf8();
        if (sectionAt >= 0) {
            Line& after = lines[lastFilled];
            if (after.eol.isEmpty())
                after.eol = eol;
            lines.insert(lines.begin() + lastFilled + 1, Line{keyText + '=' + newValue, eol});
        } else {
            if (!lines.empty() && lines.back().eol.isEmpty())
                lines.back().eol = eol;
            lines.push_back({'[' + section.trimmed().toUtf8() + ']', eol});
            lines.push_back({keyText + '=' + newValue, eol});
        }
    }

    QByteArray out = bom;
    for (const Line& l : lines)
        out += l.text + l.eol;

    // A temporary file beside it, renamed over it: a reader sees the old or the
    // new file, never half of one.
    QSaveFile f(file);
    if (!f.open(QIODevice::WriteOnly))
        throw ProfileError(QStringLiteral("Cannot write %1: %2").arg(file, f.errorString()));
    f.write(out);
    if (!f.commit())
        throw ProfileError(QStringLiteral("Cannot write %1: %2").arg(file, f.errorString()));
}

}  // namespace profile
