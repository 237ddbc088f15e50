/*
 * Connects tests to the suite's database named by environment variables, and clears tables between
 * tests. PrivateServer runs a server of a test's own in a short temporary folder, reachable only
 * over its socket, which a test can SIGKILL and restart on the same files. A server counts as gone
 * only when /proc shows none of its threads running and no process locks ibdata1 or
 * aria_log_control; restart() refuses until then.
 */
#include "tests/support/TestDb.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <QUuid>

#include <csignal>
#include <iostream>

#include <fcntl.h>
#include <unistd.h>

namespace TestDb {

bool available() { return !qEnvironmentVariableIsEmpty("SKEV_TEST_DBPASSWORD"); }

// SKEV_ROOT overrides the source folder fixed at build time; lib.sh is sourced from there.
QString sourceRoot() {
    const QString root = qEnvironmentVariable("SKEV_ROOT");
    return root.isEmpty() ? QStringLiteral(SKEV_SOURCE_DIR) : root;
}

QString password() { return qEnvironmentVariable("SKEV_TEST_DBPASSWORD"); }

QString socket() { return qEnvironmentVariable("SKEV_TEST_SOCKET"); }

QString clientOptions() { return qEnvironmentVariable("SKEV_TEST_CLIENTCNF"); }

bool writeClientOptions(const QString& path, const QString& password) {
    QFile f(path);
    const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    // The mode is given at creation and set again, so a file that already existed is also
    // owner-only before the password goes in.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate, ownerOnly) || !f.setPermissions(ownerOnly))
        return false;
    QString quoted = password;
    // Backslashes are escaped first, so the ones added for quotes are not doubled again: a"b is
    // written as "a\"b".
    quoted.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
    QByteArray text = "[client]\nuser=root\n";
    if (!password.isEmpty())
        text += "password=\"" + quoted.toUtf8() + "\"\n";
    return f.write(text) == text.size();
}

QString connectionString() {
    return QStringLiteral("dsn=radivod;server=localhost;uid=root;pwd=%1;").arg(password()) +
           odbc::localSocketOption(QStringLiteral("localhost"), socket());
}

QString tcpConnectionString(int port) {
    // Port 0 means the suite's own server, taken from SKEV_TEST_PORT.
    if (port == 0)
        port = qEnvironmentVariableIntValue("SKEV_TEST_PORT");
    return QStringLiteral("dsn=radivod;server=127.0.0.1;port=%1;uid=root;pwd=%2;").arg(port).arg(password());
}

void connect(odbc::Connection& c) {
    if (!available()) {
        // ADD_FAILURE marks the test failed with the hint, and the throw stops it before the
        // unopened connection is used.
        ADD_FAILURE() << "no test database: run the tests through scripts/test";
        throw std::runtime_error("no test database");
    }
    c.open(connectionString());
}

void reset(odbc::Connection& c, const QStringList& tables) {
    for (const QString& t : tables) {
        c.execute(QStringLiteral("DELETE FROM %1").arg(t));
        if (t == QLatin1String("tb_store"))
            c.execute(QStringLiteral("ALTER TABLE tb_store AUTO_INCREMENT = 1"));
    }
}

namespace {

// The state letter of a thread's stat line ("R", "S", "D", "Z", ...); empty
// when the thread is gone.
QByteArray threadState(const QString& statPath) {
    QFile f(statPath);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray stat = f.readAll();
    // The thread name in parentheses may contain spaces or ')', so the state is read after the
    // last ')': "42 (mysqld) S 1 ..." gives "S".
    const int close = stat.lastIndexOf(')');
    return close < 0 ? QByteArray() : stat.mid(close + 2, 1);
}

// Threads of the process still running: its main thread turns zombie at once
// on SIGKILL while the others may still be writing the data files.
int runningThreads(long long pid) {
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    int running = 0;
    for (const QString& t : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QByteArray state = threadState(tasks + u'/' + t + QStringLiteral("/stat"));
        if (!state.isEmpty() && state != "Z" && state != "X")
            ++running;
    }
    return running;
}

// Whether a process holds a POSIX lock on the file (the server locks its
// system tablespace and its Aria control file while it runs).
bool lockedByAnother(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    // F_GETLK reports a lock that would block a write lock, and never a lock held by this process.
    const bool locked = ::fcntl(fd, F_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
    ::close(fd);
    return locked;
}

}  // namespace

PrivateServer::PrivateServer()
    : dir_(QStringLiteral("/tmp/skev-ps-XXXXXX")),  // short: the socket path has a length limit
      password_(QUuid::createUuid().toString(QUuid::Id128)) {
    if (!dir_.isValid()) {
        error_ = QStringLiteral("no temporary folder");
        return;
    }
    // Under bash -e the first failing step ends setup with error_ set; skip-networking leaves the
    // socket as the only way in.
    script(QStringLiteral(
        "skev_write_mycnf \"$d/my.cnf\" \"$d/data\" 0 \"$d/s.sock\" \"$d/mysqld.pid\" \"$d/mysqld.err\"\n"
        "sed -i '/^\\[mariadbd\\]/a skip-networking' \"$d/my.cnf\"\n"
        "skev_mariadb_init \"$d/my.cnf\"\n"
        "skev_mariadb_start \"$d/my.cnf\"\n"
        "echo \"ALTER USER root@localhost IDENTIFIED BY '$SKEV_DBPWD'; FLUSH PRIVILEGES;\""
        " | skev_mariadb_sql \"$d/my.cnf\" ''\n"
        "skev_load_schema \"$d/my.cnf\" \"$SKEV_DBPWD\"\n"
        "skev_find_odbc_driver\n"));
}

PrivateServer::~PrivateServer() {
    const long long p = pid();
    // Sends SIGTERM first, checks up to 300 times 100 ms apart (30 s), then sends SIGKILL to a
    // server still running.
    if (p > 0 && runningThreads(p) > 0) {
        ::kill(pid_t(p), SIGTERM);
        for (int i = 0; i < 300 && runningThreads(p) > 0; ++i)
            QThread::msleep(100);
        if (runningThreads(p) > 0)
            ::kill(pid_t(p), SIGKILL);
    }
    // Removal is off only after keep(); the path is printed so the folder can be found.
    if (!dir_.autoRemove())
        std::cerr << "kept the private server's folder " << dir_.path().toStdString() << "\n";
}

bool PrivateServer::gone() {
    const long long p = pid();
    const int threads = p > 0 ? runningThreads(p) : 0;
    QStringList locked;
    // A thread count of zero is not enough; the locks on both files must be released too.
    for (const char* f : {"ibdata1", "aria_log_control"})
        if (lockedByAnother(dir_.filePath(QStringLiteral("data/") + QLatin1String(f))))
            locked << QLatin1String(f);
    if (threads == 0 && locked.isEmpty())
        return true;
    error_ = QStringLiteral("the server (pid %1) still has %2 running threads; locked: %3")
                 .arg(p)
                 .arg(threads)
                 .arg(locked.isEmpty() ? QStringLiteral("none") : locked.join(QStringLiteral(", ")));
    return false;
}

bool PrivateServer::script(const QString& body) {
    QProcess sh;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("SKEV_DBPWD"), password_);  // not on a command line
    env.insert(QStringLiteral("d"), dir_.path());
    sh.setProcessEnvironment(env);
    sh.start(QStringLiteral("bash"),
             {QStringLiteral("-ec"), QStringLiteral(". \"%1/scripts/lib.sh\"\n").arg(sourceRoot()) + body});
    // The whole script gets two minutes; a timeout, a crash or a non-zero exit keeps stderr as the
    // error.
    if (!sh.waitForFinished(120000) || sh.exitStatus() != QProcess::NormalExit || sh.exitCode() != 0) {
        error_ = QString::fromLocal8Bit(sh.readAllStandardError()).trimmed();
        if (error_.isEmpty())
            error_ = QStringLiteral("the server's script failed");
        return false;
    }
    const QString out = QString::fromLocal8Bit(sh.readAllStandardOutput()).trimmed();
    // The last stdout line becomes driver_ for connectionString; a script that prints nothing
    // leaves driver_ unchanged.
    if (!out.isEmpty())
        driver_ = out.split('\n').last();
    error_.clear();
    return true;
}

long long PrivateServer::pid() const {
    QFile f(dir_.filePath(QStringLiteral("mysqld.pid")));
    // Returns 0 without a pid file; callers treat a pid of 0 or less as no server.
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toLongLong() : 0;
}

QString PrivateServer::connectionString() const {
    return QStringLiteral("Driver=%1;SERVER=localhost;SOCKET=%2;DATABASE=verezover;CHARSET=utf8mb4;uid=root;pwd=%3;")
        .arg(driver_, dir_.filePath(QStringLiteral("s.sock")), password_);
}

bool PrivateServer::kill() {
    const long long p = pid();
    if (p <= 0) {
        error_ = QStringLiteral("no pid file");
        return false;
    }
    ::kill(pid_t(p), SIGKILL);
    QElapsedTimer t;
    t.start();
    while (!gone() && t.elapsed() < 30000)
        QThread::msleep(5);
    if (!gone())
        return false;
    error_.clear();
    return true;
}

bool PrivateServer::restart() {
    if (!gone())  // a second server on the same files would corrupt them
        return false;
    return script(QStringLiteral("skev_mariadb_start \"$d/my.cnf\"\n"));
}

QString PrivateServer::keep() {
    // The folder then outlives this object, and the destructor names it on stderr.
    dir_.setAutoRemove(false);
    return dir_.path();
}

}  // namespace TestDb
