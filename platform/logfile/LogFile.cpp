/*
 * Installs a Qt message handler that writes each message as a timestamped line to the log file and
 * then forwards it to the handler it replaced, or to standard error when there was none. The file
 * and its cap live in one function-static State and are touched under its mutex. start first
 * undoes any earlier start, then opens the file for appending, and only then installs the handler.
 * stop puts the previous handler back and closes the file.
 */
#include "platform/logfile/LogFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

#include <algorithm>
#include <cstdio>

namespace logfile {

namespace {

// One instance per process, made on first use by state() and shared by start, stop and the
// handler.
struct State {
    QMutex mutex;
    QFile file;
    // Byte limit for one file; start raises it to at least 1.
    qint64 cap = kCap;
    QtMessageHandler previous = nullptr;
    bool installed = false;
};

State& state() {
    static State s;
    return s;
}

const char* typeName(QtMsgType type) {
    switch (type) {
        case QtDebugMsg:
            return "debug";
        case QtInfoMsg:
            return "info";
        case QtWarningMsg:
            return "warning";
        case QtCriticalMsg:
            return "critical";
        case QtFatalMsg:
            return "fatal";
    }
    return "?";
}

bool openFile(QFile& f, QIODevice::OpenMode mode) {
    if (!f.open(mode | QIODevice::WriteOnly))
        return false;
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

// Under the mutex. The file so far becomes <name>.log.1.
void rollOver(State& s) {
    const QString name = s.file.fileName();
    s.file.close();
    // QFile::rename does not overwrite an existing file, so the old .1 goes first; only one
    // earlier file is kept.
    QFile::remove(name + QStringLiteral(".1"));
    QFile::rename(name, name + QStringLiteral(".1"));
    s.file.setFileName(name);
    // If the reopen fails the file stays closed. handle then skips the file but still forwards
    // each message.
    openFile(s.file, QIODevice::Truncate);
}

void handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    State& s = state();
    {
        QMutexLocker lock(&s.mutex);
        if (s.file.isOpen()) {
            QByteArray line =
                QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz ")).toUtf8();
            line += typeName(type);
            line += ' ';
            line += qFormatLogMessage(type, context, text).toUtf8();
            line += '\n';
            // A line longer than the whole file is cut to it.
            if (line.size() > s.cap)
                line.truncate(qsizetype(s.cap));
            // With cap 1024, a 1000-byte file and a 30-byte line: 1030 > 1024, so the file rolls
            // over and the line starts the new one.
            if (s.file.size() + line.size() > s.cap)
                rollOver(s);
            if (s.file.isOpen()) {
                s.file.write(line);
                // The trace outlives a crash that follows.
                s.file.flush();
            }
        }
    }
    // Forwarded after the lock is released, so the mutex is held only while the file is written.
    if (s.previous)
        s.previous(type, context, text);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
}

}  // namespace

QString path(const QString& installationFolder, const QString& name) {
    return QDir(installationFolder).filePath(QStringLiteral("log/") + name + QStringLiteral(".log"));
}

void start(const QString& installationFolder, const QString& name, qint64 cap) {
    stop();
    State& s = state();
    const QString file = path(installationFolder, name);
    {
        QMutexLocker lock(&s.mutex);
        // A zero or negative cap would leave no room for any line, so it is raised to 1 byte.
        s.cap = std::max<qint64>(1, cap);
        s.file.setFileName(file);
        if (!QDir().mkpath(QFileInfo(file).absolutePath()) || !openFile(s.file, QIODevice::Append)) {
            std::fprintf(stderr, "cannot write the log file %s: %s\n", qPrintable(QDir::toNativeSeparators(file)),
                         qPrintable(s.file.errorString()));
            return;
        }
    }
    // Installed only once the file is open; after a failed open the earlier handler stays in
    // place.
    s.previous = qInstallMessageHandler(&handle);
    s.installed = true;
}

void stop() {
    State& s = state();
    if (s.installed) {
        qInstallMessageHandler(s.previous);
        s.installed = false;
        s.previous = nullptr;
    }
    QMutexLocker lock(&s.mutex);
    s.file.close();
}

}  // namespace logfile
