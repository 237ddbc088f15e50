#pragma once
// The programs' log file: every message of the log categories, as a program
// writes it to standard error, goes also to <installation>/log/<name>.log, so
// a user's problem leaves a trace after the terminal is closed. The file is
// readable by its owner only and holds at most cap bytes; at the cap it
// becomes <name>.log.1 (the one before it dropped) and a new file begins.
// Callers never log a password or a connection string.

#include <QString>
#include <QtGlobal>

namespace logfile {

constexpr qint64 kCap = 1024 * 1024;

// "<installationFolder>/log/<name>.log".
QString path(const QString& installationFolder, const QString& name);

// From now on every message goes to the file too (and on to the handler that
// was installed before). A file that cannot be opened leaves standard error
// alone, with one warning there.
void start(const QString& installationFolder, const QString& name, qint64 cap = kCap);

// Back to the handler before start(); the file is closed.
void stop();

}  // namespace logfile
