// Start-up: the checks in their order, their boxes, and the splash-to-login run.
#include "test_foundation_support.h"

#include "platform/instance/SingleInstance.h"
#include "platform/logfile/LogFile.h"
#include "tests/support/LogCapture.h"

#include <QProgressBar>

using prompt::Icon;

namespace {

// Tests the client's start-up path. CheckStartup runs its checks in order: single instance first,
// then Config.ini and its serverName, then the database connection, then loading the shared state.
// The first three each stop start-up with one Critical box and a false result, while a failed
// state load shows a box but still returns true. startClient runs these checks behind the splash
// window and shows the login window only on success. Boxes are caught by the fixture's scripted
// prompter and log lines by LogCapture or the log file. The last two tests check the ini helpers
// and the connection string without the fixture.
class Startup : public ClientFixture {};

}  // namespace

// Each case uses a fresh AppState and an instance name extended with the case text, so no case is
// refused as a second instance. All four faults give the same text, but only the missing file uses
// the client title; the others use the short title. The connection is never opened.
TEST_F(Startup, FailedChecksShowTheirBoxAndEndStartUp) {
    struct Case {
        const char* what;
        QByteArray config;  // empty: no Config.ini at all
        QString text;
        QString title;
    } cases[] = {
        {"no Config.ini", {}, "配置文件不存在或被损坏.", AppState::kClientTitle},
        {"blank serverName", "[ServerInfo]\nserverName=   \n", "配置文件不存在或被损坏.", AppState::kShortTitle},
        {"no serverName key", "[LoginInfo]\nlastUser=admin\n", "配置文件不存在或被损坏.", AppState::kShortTitle},
        {"odd content", "\xff\xfe garbage [[[ =\n=x\n[ServerInfo\nserverName\n", "配置文件不存在或被损坏.",
         AppState::kShortTitle},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(configPath());
        if (!c.config.isEmpty())
            writeConfig(c.config);
        pr.clear();
        AppState fresh;
        fresh.programDir = st.programDir;
        fresh.settings = st.settings;
        StartupOptions o = opt;
        o.instanceName += QString::fromLatin1(c.what).replace(' ', '_');
        EXPECT_FALSE(CheckStartup(fresh, o));
        ASSERT_EQ(pr.boxes.size(), 1u);
        EXPECT_EQ(pr.last().text, c.text);
        EXPECT_EQ(pr.last().title, c.title);
        EXPECT_EQ(pr.last().icon, Icon::Critical);
        EXPECT_FALSE(fresh.gConn.isOpen());
    }
}

TEST_F(Startup, ConfigFileThatIsAFolderIsRefused) {
    // A folder named Config.ini counts as a missing or damaged file.
    ASSERT_TRUE(QDir(dir.path()).mkdir("Config.ini"));
    EXPECT_FALSE(CheckStartup(st, opt));
    ASSERT_EQ(pr.boxes.size(), 1u);
    EXPECT_EQ(pr.last().text, "配置文件不存在或被损坏.");
}

TEST_F(Startup, UnreachableDatabaseShowsTheSixLineMessage) {
    writeConfig("[ServerInfo]\r\nserverName=localhost\r\n");
    // An unknown DSN makes the connection fail. The box has six CRLF-separated lines, and neither
    // it nor gSQL may contain the database password.
    opt.dsn = QStringLiteral("skev_no_such_dsn");
    EXPECT_FALSE(CheckStartup(st, opt));
    ASSERT_EQ(pr.boxes.size(), 1u);
    const prompt::Box& b = pr.last();
    EXPECT_EQ(b.title, AppState::kClientTitle);
    EXPECT_EQ(b.icon, Icon::Critical);
    const QStringList lines = b.text.split("\r\n");
    ASSERT_EQ(lines.size(), 6) << b.text;
    EXPECT_EQ(lines[0], "数据库连接失败,请检查:");
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[2], "1)ODBC配置是否正确.");
    EXPECT_EQ(lines[3], "2)网络连接是否正常.");
    EXPECT_EQ(lines[4], "3)服务器是否启动.");
    EXPECT_EQ(lines[5], "如果不能解决,请访问 https://help.example.test/support 获取更多信息.");
    EXPECT_FALSE(b.text.contains(TestDb::password()));
    EXPECT_FALSE(st.gSQL.contains(TestDb::password()));
}

TEST_F(Startup, WrongPasswordIsAConnectionFailure) {
    writeConfig("[ServerInfo]\r\nserverName=localhost\r\n");
    // A wrong password gives the same connection-failure box as an unreachable server.
    st.settings.password = QStringLiteral("not-the-password");
    EXPECT_FALSE(CheckStartup(st, opt));
    ASSERT_EQ(pr.boxes.size(), 1u);
    EXPECT_TRUE(pr.last().text.startsWith("数据库连接失败,请检查:"));
}

// The box tells the user little; the log keeps where and what, never the password.
TEST_F(Startup, FailedConnectionLeavesALogLineWithoutThePassword) {
    writeConfig("[ServerInfo]\r\nserverName=localhost\r\n");
    st.settings.password = QStringLiteral("not-the-pw;Zq71");
    // Exactly one skev.client line mentions ConnectDb and names the server. No captured line from
    // any category may hold the password or "pwd=".
    LogCapture log;
    EXPECT_FALSE(CheckStartup(st, opt));
    const QStringList lines = LogCapture::of("skev.client");
    ASSERT_EQ(lines.filter("ConnectDb").size(), 1) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.filter("ConnectDb").first().contains("localhost"));
    for (const QString& l : LogCapture::lines()) {
        EXPECT_FALSE(l.contains("not-the-pw")) << l.toStdString();
        EXPECT_FALSE(l.contains("pwd=")) << l.toStdString();
    }
}

// What the log file keeps of it: the same line, and neither password nor connection string.
TEST_F(Startup, FailedConnectionInTheLogFileWithoutThePassword) {
    writeConfig("[ServerInfo]\r\nserverName=localhost\r\n");
    st.settings.password = QStringLiteral("not-the-pw;Zq71");
    LogCapture quiet;
    // The log file is stopped before it is opened for reading. "Zq71" is checked apart from the
    // rest, so a leak of only the part after the semicolon is caught as well.
    logfile::start(st.programDir, QStringLiteral("client"));
    EXPECT_FALSE(CheckStartup(st, opt));
    logfile::stop();
    QFile f(logfile::path(st.programDir, QStringLiteral("client")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.filter("skev.client: ConnectDb").size(), 1) << lines.join('\n').toStdString();
    for (const QString& l : lines) {
        EXPECT_FALSE(l.contains("not-the-pw")) << l.toStdString();
        EXPECT_FALSE(l.contains("Zq71")) << l.toStdString();
        EXPECT_FALSE(l.contains("pwd=", Qt::CaseInsensitive)) << l.toStdString();
    }
}

TEST_F(Startup, SecondInstanceIsRefusedBeforeAnythingElse) {
    instance::SingleInstance first(opt.instanceName);
    ASSERT_TRUE(first.acquire());
    EXPECT_FALSE(CheckStartup(st, opt));  // not even Config.ini is looked at
    ASSERT_EQ(pr.boxes.size(), 1u);
    EXPECT_EQ(pr.last().text, "本软件只能启动一个实例。");
    EXPECT_EQ(pr.last().title, AppState::kClientTitle);
    EXPECT_EQ(pr.last().icon, Icon::Critical);
    // acquire succeeding again on the first guard shows the refusal left it holding the name.
    EXPECT_TRUE(first.acquire());  // the first one is untouched
}

TEST_F(Startup, GoodStartLoadsTheSharedState) {
    writeConfig("[ServerInfo]\r\nserverName=localhost\r\n");  // no lastUser key: no error
    ASSERT_TRUE(CheckStartup(st, opt));
    EXPECT_TRUE(pr.boxes.empty());
    // A good start records the config path, the server name, an empty last user, an open
    // connection and the language recordset with chs as column 1. It also sets the limit as stored
    // for role 3, gHasWarning true and gPickFor 0.
    EXPECT_EQ(st.gConfigFile, configPath());
    EXPECT_EQ(st.gServerName, "localhost");
    EXPECT_EQ(st.gLastUser, "");
    EXPECT_TRUE(st.gConn.isOpen());
    ASSERT_TRUE(st.gLangRs);
    EXPECT_EQ(st.gLangCol[1], "chs");
    const QVariant days = st.gConn.scalar("select chgErrDays from tb_role where role_id=3");
    EXPECT_EQ(st.gChgErrDays, days.toInt());
    EXPECT_TRUE(st.gHasWarning);
    EXPECT_EQ(st.gPickFor, 0);
}

TEST_F(Startup, MissingRoleRowShowsOneErrorAndStartUpGoesOn) {
    started();
    const QVariant saved = st.gConn.scalar("select chgErrDays from tb_role where role_id=3");
    // The row is deleted on the started connection and re-inserted with its saved limit right
    // after CheckStartup, before any assertion. A second AppState with its own instance name then
    // starts against the table without the row.
    st.gConn.execute("delete from tb_role where role_id=3");
    AppState again;
    again.programDir = st.programDir;
    again.settings = st.settings;
    StartupOptions o = opt;
    o.instanceName += "_again";
    const bool ok = CheckStartup(again, o);
    st.gConn.execute("insert into tb_role (role_id, chgErrDays) values (3, ?)", {saved});
    EXPECT_TRUE(ok);
    ASSERT_EQ(pr.boxes.size(), 1u);
    EXPECT_EQ(pr.last().icon, Icon::Critical);
    EXPECT_EQ(pr.last().title, AppState::kClientTitle);
    EXPECT_EQ(again.gChgErrDays, 0);
    // gChgErrDays stays 0 and gHasWarning false, while gLangRs is set: the state load stops at the
    // failing step but CheckStartup still returns true.
    EXPECT_FALSE(again.gHasWarning);  // the steps after the failing one did not run
    EXPECT_TRUE(again.gLangRs);       // those before it did
}

TEST_F(Startup, NullCorrectionLimitIsAnErrorToo) {
    started();
    const QVariant saved = st.gConn.scalar("select chgErrDays from tb_role where role_id=3");
    // A NULL limit is handled like a missing row: one box, start-up goes on, and the limit stays
    // 0.
    st.gConn.execute("update tb_role set chgErrDays=NULL where role_id=3");
    AppState again;
    again.programDir = st.programDir;
    again.settings = st.settings;
    StartupOptions o = opt;
    o.instanceName += "_again";
    const bool ok = CheckStartup(again, o);
    st.gConn.execute("update tb_role set chgErrDays=? where role_id=3", {saved});
    EXPECT_TRUE(ok);
    ASSERT_EQ(pr.boxes.size(), 1u);
    EXPECT_EQ(again.gChgErrDays, 0);
}

TEST_F(Startup, SplashThenLoginWithTheLastUser) {
    writeConfig("[ServerInfo]\r\nserverName=localhost\r\n[LoginInfo]\r\nlastUser=zhang\r\n");
    // After startClient the login window is visible under the client title, with lastUser in the
    // id field, an empty password, and no splash window left.
    ASSERT_TRUE(startClient(st, shell, opt));
    frmLogin* login = shell.loginIfLoaded();
    ASSERT_NE(login, nullptr);
    EXPECT_TRUE(login->isVisible());
    EXPECT_EQ(login->windowTitle(), AppState::kClientTitle);
    EXPECT_EQ(login->txtUserID()->text(), "zhang");
    EXPECT_EQ(login->TxtPwd()->text(), "");
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(w->objectName() == "frmSplash") << "splash window left behind";
}

namespace {

// Notes, at each box, whether the splash window is up and how far its bar is.
struct SplashWatch : prompt::ScriptedPrompter {
    // Stays -1 when no visible splash with a prgBar child was found at any box.
    int splashBar = -1;
    prompt::Answer show(const prompt::Box& box, QWidget* owner) override {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "frmSplash" && w->isVisible())
                if (auto* bar = w->findChild<QProgressBar*>("prgBar"))
                    splashBar = bar->value();
        // After noting the bar value, the box is answered by the scripted behaviour.
        return ScriptedPrompter::show(box, owner);
    }
};

}  // namespace

TEST_F(Startup, ChecksRunWhileTheSplashShowsAndBeforeItsProgress) {
    // A blank serverName fails the checks. The single box must appear while the splash is visible
    // with its bar still at 0.
    writeConfig("[ServerInfo]\r\nserverName=\r\n");
    SplashWatch watch;
    EXPECT_FALSE(startClient(st, shell, opt));
    ASSERT_EQ(watch.boxes.size(), 1u);
    EXPECT_EQ(watch.splashBar, 0);
}

TEST_F(Startup, FailedStartShowsNoLoginWindow) {
    EXPECT_FALSE(startClient(st, shell, opt));
    // A failed start leaves neither a login window nor a splash window.
    EXPECT_EQ(shell.loginIfLoaded(), nullptr);
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(w->objectName() == "frmSplash");
}

TEST(IniRoutines, FailureShowsTheShortTitleBoxAndReturnsTheFailureValue) {
    prompt::ScriptedPrompter pr;
    QTemporaryDir d;
    // A folder where the file should be: reading and writing fail unexpectedly.
    ASSERT_TRUE(QDir(d.path()).mkdir("Config.ini"));
    const QString f = d.filePath("Config.ini");
    // With a folder at the file path, the read returns "" and the write false, each with a
    // Critical box under the short title.
    EXPECT_EQ(GetIniValue("ServerInfo", "serverName", f), "");
    EXPECT_FALSE(WriteIniValue("LoginInfo", "lastUser", "x", f));
    ASSERT_EQ(pr.boxes.size(), 2u);
    for (const prompt::Box& b : pr.boxes) {
        EXPECT_EQ(b.title, AppState::kShortTitle);
        EXPECT_EQ(b.icon, prompt::Icon::Critical);
        EXPECT_FALSE(b.text.isEmpty());
    }
    // A missing file reads empty without a box; writing creates it.
    pr.clear();
    const QString g = d.filePath("other.ini");
    EXPECT_EQ(GetIniValue("ServerInfo", "serverName", g), "");
    EXPECT_TRUE(WriteIniValue("LoginInfo", "lastUser", "x", g));
    // A missing file reads empty without a box, writing creates it, and section and key are
    // matched regardless of case.
    EXPECT_EQ(GetIniValue("loginInfo", "LASTUSER", g), "x");
    EXPECT_TRUE(pr.boxes.empty());
    EXPECT_FALSE(GetPcName().isEmpty());
}

TEST(InstallSettings, ReadFromTheProgramFolder) {
    QTemporaryDir d;
    QFile f(d.filePath("installation.ini"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[database]\npassword=s3cr;et\n[help]\nurl=https://support.example.test/\n");
    f.close();
    const InstallSettings s = readInstallSettings(d.path());
    EXPECT_EQ(s.password, "s3cr;et");
    EXPECT_EQ(s.helpUrl, "https://support.example.test/");
    // The file sets no user and uid comes out as root. A password containing ';' is wrapped in
    // braces, while "abc" is written bare; a missing folder gives empty settings.
    EXPECT_EQ(connectionString("radivod", "srv", s.user, s.password), "dsn=radivod;server=srv;uid=root;pwd={s3cr;et};");
    EXPECT_EQ(connectionString("radivod", "localhost", "root", "abc"),
              "dsn=radivod;server=localhost;uid=root;pwd=abc;");
    const InstallSettings none = readInstallSettings(d.filePath("nowhere"));
    EXPECT_TRUE(none.password.isEmpty());
    EXPECT_TRUE(none.helpUrl.isEmpty());
}
