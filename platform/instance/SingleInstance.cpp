#include "platform/instance/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QtGlobal>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace instance {

namespace {

Q_LOGGING_CATEGORY(lcInstance, "skev.platform.instance")

// The user's runtime folder is private to the user and cleared at log-out;
// /tmp is shared, so the file name carries the uid.
QString lockFolder() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty()) {
        QFileInfo info(runtime);
        if (info.isDir() && info.isWritable())
            return info.absoluteFilePath();
    }
    return QStringLiteral("/tmp");
}

QString safeName(const QString& name) {
    QString s;
    for (QChar c : name)
        s += (c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('-') || c == QLatin1Char('.'))
                 ? c
                 : QLatin1Char('_');
    return s.isEmpty() ? QStringLiteral("program") : s;
}

int openLock(const QString& path, int flags) {
    // O_NOFOLLOW: in a shared folder nobody may point our lock at another file;
    // O_CLOEXEC: programs we start (the database server) must not keep it.
    int fd;
    do {
        fd = ::open(QFile::encodeName(path).constData(), flags | O_NOFOLLOW | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

bool lockNow(int fd, int how) {
    int r;
    do {
        r = ::flock(fd, how | LOCK_NB);
    } while (r != 0 && errno == EINTR);
    return r == 0;
}

}  // namespace

SingleInstance::SingleInstance(const QString& name)
    : path_(QDir(lockFolder())
                .filePath(QStringLiteral("%1-%2.lock").arg(safeName(name)).arg(static_cast<qulonglong>(::getuid())))) {}

SingleInstance::~SingleInstance() {
    // Closing releases the lock; the file stays (removing it would race with a
    // process that has just opened it).
    if (fd_ >= 0)
        ::close(fd_);
}

bool SingleInstance::acquire() {
    if (fd_ >= 0)
        return true;
    int fd = openLock(path_, O_RDWR | O_CREAT);
    if (fd < 0) {
        // A lock file we cannot use says nothing about another instance; refusing
        // to start on it would lock the user out.
        qCWarning(lcInstance) << "cannot open the lock file" << path_ << ":" << strerror(errno);
        return true;
    }
    if (!lockNow(fd, LOCK_EX)) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

bool SingleInstance::anotherRunning() const {
    if (fd_ >= 0)
        return false;
    int fd = openLock(path_, O_RDONLY);
    if (fd < 0)
        return false;  // no lock file: nobody ever held it
    const bool free = lockNow(fd, LOCK_SH);
    ::close(fd);  // also drops the shared lock just taken
    return !free;
}

}  // namespace instance
