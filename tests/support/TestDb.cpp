#include "tests/support/TestDb.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <QUuid>

#include <csignal>

namespace TestDb {

bool available() { return !qEnvironmentVariableIsEmpty("SKEV_TEST_DBPASSWORD"); }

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
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate, ownerOnly) || !f.setPermissions(ownerOnly))
        return false;
    QString quoted = password;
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
    if (port == 0)
        port = qEnvironmentVariableIntValue("SKEV_TEST_PORT");
    return QStringLiteral("dsn=radivod;server=127.0.0.1;port=%1;uid=root;pwd=%2;").arg(port).arg(password());
}

void connect(odbc::Connection& c) {
    if (!available()) {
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

bool processGone(long long pid) {
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return true;
    const QByteArray stat = f.readAll();
    const int close = stat.lastIndexOf(')');
    return close < 0 || stat.mid(close + 2, 1) == "Z";
}

}  // namespace

PrivateServer::PrivateServer()
    : dir_(QStringLiteral("/tmp/skev-ps-XXXXXX")),  // short: the socket path has a length limit
      password_(QUuid::createUuid().toString(QUuid::Id128)) {
    if (!dir_.isValid()) {
        error_ = QStringLiteral("no temporary folder");
        return;
    }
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
    if (p > 0 && !processGone(p)) {
        ::kill(pid_t(p), SIGTERM);
        for (int i = 0; i < 300 && !processGone(p); ++i)
            QThread::msleep(100);
        if (!processGone(p))
            ::kill(pid_t(p), SIGKILL);
    }
}

bool PrivateServer::script(const QString& body) {
    QProcess sh;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("SKEV_DBPWD"), password_);  // not on a command line
    env.insert(QStringLiteral("d"), dir_.path());
    sh.setProcessEnvironment(env);
    sh.start(QStringLiteral("bash"),
             {QStringLiteral("-ec"), QStringLiteral(". \"%1/scripts/lib.sh\"\n").arg(sourceRoot()) + body});
    if (!sh.waitForFinished(120000) || sh.exitStatus() != QProcess::NormalExit || sh.exitCode() != 0) {
        error_ = QString::fromLocal8Bit(sh.readAllStandardError()).trimmed();
        if (error_.isEmpty())
            error_ = QStringLiteral("the server's script failed");
        return false;
    }
    const QString out = QString::fromLocal8Bit(sh.readAllStandardOutput()).trimmed();
    if (!out.isEmpty())
        driver_ = out.split('\n').last();
    error_.clear();
    return true;
}

long long PrivateServer::pid() const {
    QFile f(dir_.filePath(QStringLiteral("mysqld.pid")));
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toLongLong() : 0;
}

QString PrivateServer::connectionString() const {
    return QStringLiteral("Driver=%1;SERVER=localhost;SOCKET=%2;DATABASE=verezover;CHARSET=utf8mb4;uid=root;pwd=%3;")
        .arg(driver_, dir_.filePath(QStringLiteral("s.sock")), password_);
}

void PrivateServer::kill() {
    const long long p = pid();
    if (p <= 0)
        return;
    ::kill(pid_t(p), SIGKILL);
    for (int i = 0; i < 300 && !processGone(p); ++i)
        QThread::msleep(20);
}

bool PrivateServer::restart() { return script(QStringLiteral("skev_mariadb_start \"$d/my.cnf\"\n")); }

}  // namespace TestDb
