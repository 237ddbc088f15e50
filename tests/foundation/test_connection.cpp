// Where the client connects: serverName against a server on another loopback
// address, and a network installation made by the scripts as the README tells
// (the server computer's installation opened to the LAN, a client-only
// workstation) that connects over TCP and logs in.
#include "test_foundation_support.h"
#include "tests/support/ScratchServer.h"
#include "tests/support/TestDb.h"

#include <QProcess>
#include <QProcessEnvironment>

namespace {

// How the connection reached the server: "localhost" over the socket, the
// client's address and port over TCP.
QString peer(odbc::Connection& c) {
    return c.scalar("SELECT host FROM information_schema.processlist WHERE id=CONNECTION_ID()").toString();
}

class ServerName : public ClientFixture {
protected:
    void SetUp() override {
        ClientFixture::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(db.ok()) << db.error();
        // Each test runs in a process of its own: the data source the scripts
        // wrote for this server is the one the driver manager reads.
        qputenv("ODBCINI", QFile::encodeName(db.odbcIni()));
        st.settings.password = db.password();
        st.settings.socket = db.socket();
    }
    ScratchServer db{QStringLiteral("127.0.0.2")};
};

TEST_F(ServerName, DecidesWhereTheClientConnects) {
    struct Case {
        const char* serverName;
        bool socketSetting;
        bool connects;
        const char* peerStart;
    } cases[] = {
        {"127.0.0.2", true, true, "127.0.0.1:"},  // TCP, although the installation has a socket
        {"127.0.0.3", true, false, ""},           // nothing listens there
        {"localhost", true, true, "localhost"},   // the local server through its socket
        {"localhost", false, false, ""},          // TCP to 127.0.0.1: the server is not there
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.serverName) + (c.socketSetting ? " with socket" : " without socket"));
        st.settings.socket = c.socketSetting ? db.socket() : QString();
        st.gPendingMessage.clear();
        ConnectDb(st, QString::fromLatin1(c.serverName));
        if (!c.connects) {
            EXPECT_TRUE(st.gPendingMessage.startsWith("数据库连接失败,请检查:")) << st.gPendingMessage;
            EXPECT_FALSE(st.gConn.isOpen());
            continue;
        }
        ASSERT_TRUE(st.gPendingMessage.isEmpty()) << st.gPendingMessage;
        EXPECT_TRUE(peer(st.gConn).startsWith(QString::fromLatin1(c.peerStart))) << peer(st.gConn);
        EXPECT_EQ(st.gConn.scalar("SELECT DATABASE()").toString(), "verezover");
    }
}

// Runs a script of the project with env; its output in *out.
int runScript(const QString& name, const QStringList& args, const QProcessEnvironment& env, const QByteArray& input,
              QString* out) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("bash"), QStringList{TestDb::sourceRoot() + QStringLiteral("/scripts/") + name} + args);
    p.write(input);
    p.closeWriteChannel();
    const bool done = p.waitForFinished(240000);
    *out = QString::fromUtf8(p.readAll());
    if (!done) {
        p.kill();
        p.waitForFinished();
        return -1;
    }
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

class NetworkInstallation : public ClientFixture {
protected:
    void SetUp() override {
        ClientFixture::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(tmp.isValid());
        server = tmp.filePath("server");
        env = QProcessEnvironment::systemEnvironment();
        for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(v));  // no Skev_Server, no client: the database alone
        for (const char* v : {"XDG_DATA_HOME", "XDG_CONFIG_HOME"})
            env.remove(QString::fromLatin1(v));  // the desktop entries go under HOME
        env.insert("SKEV_BUILD_DIR", SKEV_BUILD_DIR);
        env.insert("SKEV_LOCAL_DIR", server);
        env.insert("HOME", tmp.filePath("home"));
        env.insert("ODBCINI", tmp.filePath("server-odbc.ini"));
        QDir().mkpath(tmp.filePath("xdg"));
        QFile::setPermissions(tmp.filePath("xdg"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        env.insert("XDG_RUNTIME_DIR", tmp.filePath("xdg"));
        env.insert("SKEV_DB_PORT", QString::number(qEnvironmentVariableIntValue("SKEV_TEST_PORT") + 40));
    }
    void TearDown() override {
        if (!server.isEmpty() && QFile::exists(server + "/server/skev_service")) {
            QProcess::execute(server + "/server/skev_service", {"--services", server + "/services", "stop", "mysql"});
        }
        ClientFixture::TearDown();
    }
    QString serverSql(const QString& sql) {
        const QString options = tmp.filePath("server-client.cnf");
        EXPECT_TRUE(TestDb::writeClientOptions(
            options, profile::readValue(server + "/installation.ini", "database", "password")));
        QProcess p;
        p.start("mariadb",
                {"--defaults-file=" + options, "--socket=" + server + "/db/run/mysqld.sock", "-N", "-B", "-e", sql});
        p.waitForFinished(30000);
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }
    QTemporaryDir tmp;
    QString server;
    QProcessEnvironment env;
};

TEST_F(NetworkInstallation, WorkstationConnectsOverTheLanAndLogsIn) {
    // The server computer: the local installation, then opened to the LAN.
    QString out;
    ASSERT_EQ(runScript("run", {"--no-client"}, env, {}, &out), 0) << out;
    const QRegularExpressionMatch admin =
        QRegularExpression("administrator is admin with the password (\\S+) ").match(out);
    ASSERT_TRUE(admin.hasMatch()) << out;
    const QString settings = server + "/installation.ini";
    EXPECT_EQ(profile::readValue(settings, "network", "open"), "no");  // closed by default
    // Menu entries of both programs, and the server program at login, each
    // with the data source file the script wrote.
    const QString home = tmp.filePath("home");
    const QString apps = home + "/.local/share/applications/", autostart = home + "/.config/autostart/";
    const auto started = [](const QString& odbcIni, const QString& program) {
        return "env \"ODBCINI=" + odbcIni + "\" \"" + program + "\"";
    };
    EXPECT_EQ(profile::readValue(apps + "skev-client.desktop", "Desktop Entry", "Exec"),
              started(tmp.filePath("server-odbc.ini"), server + "/Skev_Client"));
    EXPECT_EQ(profile::readValue(autostart + "skev-server.desktop", "Desktop Entry", "Exec"),
              started(tmp.filePath("server-odbc.ini"), server + "/server/Skev_Server"));
    EXPECT_EQ(profile::readValue(apps + "skev-server.desktop", "Desktop Entry", "Path"), server + "/server");
    EXPECT_EQ(serverSql("SELECT @@bind_address"), "127.0.0.1");
    profile::writeValue(settings, "network", "open", "yes");
    profile::writeValue(settings, "network", "address", "127.0.0.2");
    profile::writeValue(settings, "network", "workstations", "127.0.0.%");
    ASSERT_EQ(runScript("run", {"--no-client"}, env, {}, &out), 0) << out;
    EXPECT_EQ(serverSql("SELECT @@bind_address"), "127.0.0.1,127.0.0.2");
    // Every commit is flushed: a movement reported as saved survives a power cut.
    EXPECT_EQ(serverSql("SELECT @@innodb_flush_log_at_trx_commit"), "1");
    // The workstations get an account of their own that reads and writes the
    // tables and nothing else; root stays on this computer.
    const QString rootPw = profile::readValue(settings, "database", "password");
    const QString wsPw = profile::readValue(settings, "network", "workstationPassword");
    ASSERT_GE(wsPw.size(), 16);
    EXPECT_NE(wsPw, rootPw);
    EXPECT_EQ(serverSql("SELECT COUNT(*) FROM mysql.user WHERE user='root' AND host NOT IN "
                        "('localhost','127.0.0.1','::1')"),
              "0");
    EXPECT_EQ(serverSql("SELECT GROUP_CONCAT(host) FROM mysql.user WHERE user='workstation'"), "127.0.0.%");
    const QString grants = serverSql("SHOW GRANTS FOR workstation@'127.0.0.%'");
    EXPECT_TRUE(grants.contains("GRANT SELECT, INSERT, UPDATE, DELETE ON `verezover`.* TO `workstation`@`127.0.0.%`"))
        << grants;
    EXPECT_EQ(grants.count("GRANT "), 2) << grants;  // that and USAGE (the login)
    // A second run with the same settings keeps the workstations' password.
    ASSERT_EQ(runScript("run", {"--no-client"}, env, {}, &out), 0) << out;
    EXPECT_EQ(profile::readValue(settings, "network", "workstationPassword"), wsPw);
    EXPECT_FALSE(out.contains(wsPw)) << out;
    const QString port = QString::fromLatin1(QRegularExpression("^port=(\\d+)", QRegularExpression::MultilineOption)
                                                 .match(QString::fromUtf8([&] {
                                                     QFile f(server + "/db/bin/my.ini");
                                                     return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
                                                 }()))
                                                 .captured(1)
                                                 .toLatin1());
    ASSERT_FALSE(port.isEmpty());

    // The workstation: a client-only installation made by the script, given
    // the workstations' password.
    const QString ws = tmp.filePath("workstation");
    QProcessEnvironment wsEnv = env;
    wsEnv.insert("ODBCINI", tmp.filePath("ws-odbc.ini"));
    ASSERT_EQ(runScript("workstation", {"--server", "127.0.0.2", "--port", port, "--dir", ws}, wsEnv,
                        wsPw.toUtf8() + "\n", &out),
              0)
        << out;
    EXPECT_FALSE(out.contains(wsPw));
    EXPECT_TRUE(QFile::exists(ws + "/Skev_Client"));
    EXPECT_FALSE(QFile::exists(ws + "/db"));
    EXPECT_EQ(QFile::permissions(ws + "/installation.ini"),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
    EXPECT_EQ(profile::readValue(ws + "/installation.ini", "database", "user"), "workstation");
    // No file of the workstation holds the root password.
    for (const QString& f : {ws + "/installation.ini", ws + "/Config.ini", tmp.filePath("ws-odbc.ini")}) {
        QFile file(f);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << f;
        EXPECT_FALSE(QString::fromUtf8(file.readAll()).contains(rootPw)) << f;
    }

    // The client started in that installation, as its program folder.
    qputenv("ODBCINI", QFile::encodeName(tmp.filePath("ws-odbc.ini")));
    st.programDir = ws;
    st.settings = readInstallSettings(ws);  // as the program reads them at its start
    ASSERT_TRUE(CheckStartup(st, opt)) << (pr.boxes.empty() ? QString() : pr.last().text);
    ASSERT_TRUE(pr.boxes.empty()) << pr.last().text;
    EXPECT_EQ(st.gServerName, "127.0.0.2");
    EXPECT_TRUE(peer(st.gConn).startsWith("127.0.0.1:")) << peer(st.gConn);
    EXPECT_EQ(st.gConn.scalar("SELECT CURRENT_USER()").toString(), "workstation@127.0.0.%");
    // Reading and writing the tables is all it may do.
    for (const char* refused :
         {"DROP TABLE tb_lang", "GRANT ALL ON verezover.* TO workstation@'127.0.0.%'", "CREATE TABLE t (i INT)",
          "ALTER TABLE tb_lang ADD COLUMN x INT", "TRUNCATE TABLE tb_lang", "SELECT COUNT(*) FROM mysql.user"}) {
        try {
            st.gConn.execute(QString::fromLatin1(refused));
            ADD_FAILURE() << refused << " was allowed";
        } catch (const odbc::DbError& e) {
            EXPECT_TRUE(e.description().contains("denied")) << refused << ": " << e.description();
        }
    }
    logIn("admin", admin.captured(1));
    EXPECT_TRUE(pr.boxes.empty()) << (pr.boxes.empty() ? QString() : pr.last().text);
    EXPECT_EQ(st.gUserID, "admin");
    ASSERT_NE(shell.mainWindow(), nullptr);
    delete shell.mainWindow();

    // The workstation has the client's entry (here in the same HOME as the
    // server's), and the entries go on request.
    EXPECT_EQ(profile::readValue(apps + "skev-client.desktop", "Desktop Entry", "Exec"),
              started(tmp.filePath("ws-odbc.ini"), ws + "/Skev_Client"));
    ASSERT_EQ(runScript("run", {"--remove-desktop-entries"}, env, {}, &out), 0) << out;
    for (const QString& f :
         {apps + "skev-client.desktop", apps + "skev-server.desktop", autostart + "skev-server.desktop"})
        EXPECT_FALSE(QFile::exists(f)) << f;

    // Closed again: the account goes.
    profile::writeValue(settings, "network", "open", "no");
    ASSERT_EQ(runScript("run", {"--no-client"}, env, {}, &out), 0) << out;
    EXPECT_EQ(serverSql("SELECT COUNT(*) FROM mysql.user WHERE user='workstation'"), "0");
    EXPECT_EQ(serverSql("SELECT @@bind_address"), "127.0.0.1");
}

}  // namespace
