#pragma once
// A throw-away installation for the service and server tests: a database
// folder <root>/db/bin with my.ini on a free port and a private socket, a data
// directory initialised once, root's password set and the schema loaded, and
// an ODBC data source `radivod` pointing at it. Every database process it can
// find for its option file is killed when it goes, so no test leaves one behind.

#include "platform/service/Service.h"
#include "tests/support/TestDb.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <csignal>

namespace testdb {

inline int freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

inline QString userName() {
    const passwd* pw = ::getpwuid(::geteuid());
    return pw ? QString::fromLocal8Bit(pw->pw_name) : QStringLiteral("root");
}

inline bool writeFile(const QString& path, const QByteArray& text) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(text) == text.size();
}

// Live (not zombie) processes whose command line names the option file.
inline QList<long long> serversOf(const QString& optionFile) {
    QList<long long> found;
    const QByteArray needle = ("--defaults-file=" + optionFile).toUtf8();
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& p : pids) {
        bool ok = false;
        const long long pid = p.toLongLong(&ok);
        if (!ok)
            continue;
        QFile f(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> args = f.readAll().split('\0');
        if (args.contains(needle) && service::processAlive(pid))
            found << pid;
    }
    return found;
}

class DbInstallation {
public:
    QTemporaryDir tmp;
    QString root, folder, optionFile, datadir, socket, odbcIni, password, errorLog;
    int port = 0;

    DbInstallation() : tmp(QDir::tempPath() + QStringLiteral("/skev-h6-XXXXXX")) {
        root = tmp.path();
        folder = root + QStringLiteral("/db/bin");
        optionFile = folder + QStringLiteral("/my.ini");
        datadir = root + QStringLiteral("/db/data");
        errorLog = folder + QStringLiteral("/mysqld.err");
        // The driver manager may keep a data source it has read for the life of
        // the process: every installation of one process has the same one.
        const QString perProcess = QDir::tempPath() + QStringLiteral("/skev-h6-%1").arg(::getpid());
        socket = perProcess + QStringLiteral(".sock");
        odbcIni = perProcess + QStringLiteral("-odbc.ini");
        password = QStringLiteral("h6-Pw;x%1").arg(::getpid());
        static const int processPort = freePort();
        port = processPort;
    }
    ~DbInstallation() {
        killAll();
        QFile::remove(odbcIni);
    }

    QByteArray goodOptions() const {
        return ("[mariadbd]\ndatadir=" + datadir + "\nport=" + QString::number(port) + "\nsocket=" + socket +
                "\npid-file=" + folder + "/mysqld.pid\nlog-error=" + errorLog +
                "\nbind-address=127.0.0.1\nuser=" + userName() +
                "\ncharacter-set-server=utf8mb4\ncollation-server=utf8mb4_general_ci\n"
                "skip-name-resolve\ninnodb_buffer_pool_size=32M\ninnodb_log_file_size=8M\n"
                "[client]\nsocket=" +
                socket + "\n")
            .toUtf8();
    }
    void writeOptions(const QByteArray& text) { ASSERT_TRUE(writeFile(optionFile, text)); }

    // Data directory, root's password, the schema; the server is stopped again.
    void initialise(const QString& servicesDir) {
        writeOptions(goodOptions());
        QDir().mkpath(datadir);
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral("mariadb-install-db"),
                {QStringLiteral("--no-defaults"), QStringLiteral("--auth-root-authentication-method=normal"),
                 QStringLiteral("--datadir=") + datadir, QStringLiteral("--skip-test-db"),
                 QStringLiteral("--user=") + userName()});
        ASSERT_TRUE(p.waitForFinished(120000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAll().toStdString();

        service::ServiceManager m(servicesDir);
        ASSERT_TRUE(m.install(QStringLiteral("setup"), service::serverCommand(optionFile)).ok());
        const auto r = m.start(QStringLiteral("setup"));
        ASSERT_TRUE(r.ok()) << r.message.toStdString();
        QString sqlText =
            // Root over TCP too, as in a real installation (scripts/lib.sh, skev_secure_root).
            QStringLiteral(
                "ALTER USER root@localhost IDENTIFIED BY '%1'; ALTER USER IF EXISTS root@'127.0.0.1' "
                "IDENTIFIED BY '%1'; FLUSH PRIVILEGES;\n")
                .arg(password);
        QProcess sql;
        sql.setProcessChannelMode(QProcess::MergedChannels);
        sql.start(QStringLiteral("mariadb"),
                  {QStringLiteral("--no-defaults"), QStringLiteral("--socket=") + socket, QStringLiteral("-uroot")});
        sql.write(sqlText.toUtf8());
        sql.closeWriteChannel();
        ASSERT_TRUE(sql.waitForFinished(60000));
        ASSERT_EQ(sql.exitCode(), 0) << sql.readAll().toStdString();
        loadSchema();
        ASSERT_TRUE(m.remove(QStringLiteral("setup")).ok());
        ASSERT_TRUE(serversOf(optionFile).isEmpty());

        // The data source of the whole system, here on our socket.
        ASSERT_TRUE(
            writeFile(odbcIni, ("[radivod]\nDriver=" SKEV_ODBC_DRIVER "\n"
                                "SERVER=localhost\nSOCKET=" +
                                socket + "\nPORT=" + QString::number(port) + "\nDATABASE=verezover\nCHARSET=utf8mb4\n")
                                   .toUtf8()));
        qputenv("ODBCINI", QFile::encodeName(odbcIni));
    }

    // The schema as every installation gets it (scripts/lib.sh), the
    // password in the environment, not on a command line.
    void loadSchema() {
        QProcess sh;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("SKEV_DBPWD"), password);
        env.insert(QStringLiteral("MYCNF"), optionFile);
        sh.setProcessEnvironment(env);
        sh.setProcessChannelMode(QProcess::MergedChannels);
        sh.start(QStringLiteral("bash"),
                 {QStringLiteral("-ec"), QStringLiteral(". \"%1/scripts/lib.sh\"\n"
                                                        "skev_load_schema \"$MYCNF\" \"$SKEV_DBPWD\"")
                                             .arg(TestDb::sourceRoot())});
        ASSERT_TRUE(sh.waitForFinished(120000));
        ASSERT_EQ(sh.exitCode(), 0) << sh.readAll().toStdString();
    }

    // A connection string that does not go through the data source.
    QString directConnection() const {
        return QStringLiteral("Driver=" SKEV_ODBC_DRIVER
                              ";SOCKET=%1;"
                              "uid=root;pwd={%2};")
            .arg(socket, password);
    }

    void killAll() {
        for (int round = 0; round < 2; ++round) {
            const auto pids = serversOf(optionFile);
            if (pids.isEmpty())
                return;
            for (long long pid : pids)
                ::kill(static_cast<pid_t>(pid), round ? SIGKILL : SIGTERM);
            for (int i = 0; i < 200 && !serversOf(optionFile).isEmpty(); ++i)
                QThread::msleep(50);
        }
    }
};

}  // namespace testdb
