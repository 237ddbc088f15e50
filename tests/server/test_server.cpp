// The server program: start-up, the service commands through the real tool and
// a real MariaDB, the window with its menus, icon, timer and about box.
#include "platform/desktop/Opener.h"
#include "platform/instance/SingleInstance.h"
#include "platform/profile/Profile.h"
#include "platform/prompt/Prompt.h"
#include "platform/service/Service.h"
#include "server/DbService.h"
#include "server/Server.h"
#include "server/ServerStartup.h"
#include "server/frmAbout.h"
#include "tests/server/DbInstallation.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScriptedPrompter.h"
#include "ui_Server.h"
#include "ui_frmAbout.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <functional>
#include <iostream>

using prompt::Icon;
using server::kServerTitle;

namespace {

// Written into installation.ini as the help address by SetUp; tests compare the opened URL and the
// failure texts against it, and nothing fetches it because the fixture replaces the desktop
// opener.
const QString kHelpUrl = QStringLiteral("http://localhost/skev-help");

// Each test gets a fresh DbInstallation, so a new temporary root, while the port stays the same
// for the whole process; the boxes the code would show are read back from prompter.
class ServerTest : public ::testing::Test {
protected:
    testdb::DbInstallation db;
    prompt::ScriptedPrompter prompter;
    server::ServerState st;
    // Counts calls to st.endProgram, so a test can see that the program would end without the test
    // process ending.
    int ended = 0;
    QStringList opened;
    // What the replaced opener reports back; AboutBoxAndOnlineHelp sets it to false to reach the
    // box shown when no browser takes the address.
    bool browserOpens = true;
    // Holds the opener that setOpener returned, so TearDown can put it back.
    desktop::Opener previousOpener;

    // Restoring the opener matters because the installed lambda captures this fixture, which is
    // gone after the test.
    void TearDown() override { desktop::setOpener(previousOpener); }
    void SetUp() override {
        ASSERT_TRUE(db.tmp.isValid());
        const QString programDir = db.root + QStringLiteral("/server");
        // An empty Config.ini is enough: StartupChecksEndTheProgram shows the check only fails
        // when the file is missing or is a folder.
        ASSERT_TRUE(testdb::writeFile(programDir + QStringLiteral("/Config.ini"), ""));
        // installation.ini lies one level above programDir; InstallationSettings shows that
        // load(programDir) finds it there and takes db.root as the installation folder, with
        // dbFolders split on ';'.
        ASSERT_TRUE(testdb::writeFile(db.root + QStringLiteral("/installation.ini"),
                                      ("[database]\npassword=" + db.password + "\n[help]\nurl=" + kHelpUrl +
                                       "\n[server]\ndbFolders=" + db.root + "/db/bin;" + db.root + "/verezover/bin\n")
                                          .toUtf8()));
        st.programDir = programDir;
        st.inst = server::Installation::load(programDir);
        // Set after load, so the tool path from the build overrides whatever the installation
        // would name.
        st.inst.serviceTool = QStringLiteral(SKEV_SERVICE_TOOL);
        // The process id in the name keeps parallel test processes from refusing each other as
        // second instances.
        st.instanceName = QStringLiteral("Skev_Server_test_%1").arg(::getpid());
        st.endProgram = [this] { ++ended; };
        previousOpener = desktop::setOpener([this](const QString& url, QString*) {
            opened << url;
            return browserOpens;
        });
    }

    service::ServiceManager services() const { return service::ServiceManager(st.inst.servicesDir); }
    // Stores the FirstRun marker under "computer_" plus the PC name in the state file, so Main
    // skips the first-run notice and prompter.boxes stays empty.
    void firstRunAlreadyShown() {
        QDir().mkpath(st.inst.servicesDir);
        profile::writeValue(st.inst.stateFile(), "FirstRun", "computer_" + server::GetPcName(), "done");
    }
    // Checks the index first, so a missing box fails the test instead of reading out of range;
    // every box must carry the server title.
    void expectBox(size_t i, const QString& text, Icon icon) {
        ASSERT_LT(i, prompter.boxes.size());
        EXPECT_EQ(prompter.boxes[i].text, text);
        EXPECT_EQ(prompter.boxes[i].title, kServerTitle);
        EXPECT_EQ(prompter.boxes[i].icon, icon);
    }
    // Asks the process table, not the service manager: the database counts as running while a live
    // process names this installation's option file.
    bool dbRuns() const { return !testdb::serversOf(db.optionFile).isEmpty(); }
};

TEST_F(ServerTest, InstallationSettings) {
    EXPECT_EQ(st.inst.folder, db.root);
    EXPECT_EQ(st.inst.password, db.password);
    EXPECT_EQ(st.inst.helpUrl, kHelpUrl);
    EXPECT_EQ(st.inst.dbFolders, (QStringList{db.root + "/db/bin", db.root + "/verezover/bin"}));
    EXPECT_EQ(st.inst.servicesDir, db.root + "/services");
    // Without the candidates setting the same two folders are the defaults.
    QFile::remove(db.root + "/installation.ini");
    const auto defaults = server::Installation::load(st.programDir);
    EXPECT_EQ(defaults.dbFolders, st.inst.dbFolders);
    EXPECT_TRUE(defaults.password.isEmpty());
}

// The database service registered but stopped: the first open fails, the
// service is re-registered and started, the second open succeeds, no box.
// Then 关闭数据库 stops it and the next tick ends the program.
TEST_F(ServerTest, StartupRestartThenMenuStopEndsAtTheTick) {
    // initialise leaves the schema loaded, the server stopped and its 'setup' service removed, so
    // only the install command below registers anything.
    db.initialise(st.inst.servicesDir);
    // The install command registers "mysql" without starting it, which is the
    // stopped-but-registered case Main must recover from.
    server::RunAndWait(server::installCommand(st, db.folder));
    ASSERT_TRUE(services().isRegistered("mysql"));
    ASSERT_FALSE(dbRuns());
    firstRunAlreadyShown();

    auto w = server::Main(st);
    ASSERT_TRUE(w);
    // The streamed text shows the last box, if any, when the check fails.
    EXPECT_TRUE(prompter.boxes.empty()) << prompter.last().text.toStdString();
    EXPECT_TRUE(st.gDbInService);
    EXPECT_TRUE(st.gPendingMessage.isEmpty());
    ASSERT_TRUE(st.gConn && st.gConn->isOpen());
    EXPECT_EQ(st.gConn->scalar("SELECT DATABASE()").toString(), "verezover");
    EXPECT_TRUE(dbRuns());
    EXPECT_TRUE(w->isVisible());
    // The start command the service got between its registration and start.
    EXPECT_EQ(services().definition("mysql")->imagePath, server::imagePathFor(db.folder));
    EXPECT_EQ(services().definition("mysql")->imagePathType, service::kRegExpandSz);

    // Triggering the action goes through the menu's signal connection rather than calling the slot
    // directly.
    w->form()->mnuCloseDB->trigger();
    ASSERT_EQ(prompter.boxes.size(), 1u);
    expectBox(0, "数据库服务被成功停止.", Icon::Information);
    EXPECT_FALSE(st.gDbInService);
    EXPECT_FALSE(dbRuns());
    EXPECT_FALSE(services().isRegistered("mysql"));
    EXPECT_EQ(ended, 0);

    // 60000 ms is the one-minute tick; the test runs the tick handler directly instead of waiting
    // for it.
    EXPECT_EQ(w->Timer1()->interval(), 60000);
    EXPECT_TRUE(w->Timer1()->isActive());
    w->Timer1_Timer();
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(prompter.boxes.size(), 1u) << "the tick ends the program without a box";
    // After the tick has ended the program, no tray icon is left behind.
    EXPECT_FALSE(w->iconAdded());
}

// A running service is simply used; stop then restart within the minute keeps
// the program; exit asks first, then stops and removes the service.
TEST_F(ServerTest, RestartWithinTheMinuteThenExit) {
    db.initialise(st.inst.servicesDir);
    server::RunAndWait(server::installCommand(st, db.folder));
    server::RunAndWait(server::startCommand(st));
    // Kept so the check after Main can prove the running server was reused rather than restarted.
    const long long pid = services().runningPid("mysql");
    ASSERT_NE(pid, 0);
    firstRunAlreadyShown();

    auto w = server::Main(st);
    ASSERT_TRUE(w) << (prompter.boxes.empty() ? "" : prompter.last().text.toStdString());
    EXPECT_TRUE(prompter.boxes.empty());
    EXPECT_EQ(services().runningPid("mysql"), pid) << "an open that succeeds restarts nothing";

    // The slot is called directly here; its stop box becomes boxes[0] and the start box below is
    // boxes[1].
    w->mnuCloseDB_Click();
    EXPECT_FALSE(dbRuns());
    w->form()->mnuStartDb->trigger();
    ASSERT_EQ(prompter.boxes.size(), 2u);
    expectBox(1, "启动数据库服务成功!", Icon::Information);
    EXPECT_TRUE(st.gDbInService);
    EXPECT_TRUE(dbRuns());
    // The database is back in service before the tick, so the tick leaves the program running.
    w->Timer1_Timer();
    EXPECT_EQ(ended, 0);

    prompter.clear();
    // The answer is queued before the click; the exit question takes it and Cancel leaves the
    // service registered and running.
    prompter.answers.push_back(prompt::Answer::Cancel);
    QTest::mouseClick(w->form()->cmdEnd, Qt::LeftButton);
    ASSERT_EQ(prompter.boxes.size(), 1u);
    expectBox(0, server::Server::exitQuestion(), Icon::Question);
    EXPECT_EQ(prompter.boxes[0].buttons, prompt::Buttons::OkCancel);
    EXPECT_EQ(ended, 0);
    EXPECT_TRUE(dbRuns());
    EXPECT_TRUE(services().isRegistered("mysql"));

    // Second exit through the menu: with boxes[0] from the cancelled question, an Ok here adds
    // exactly one box, so no success box follows the stop.
    prompter.answers.push_back(prompt::Answer::Ok);
    w->form()->mnuExit->trigger();
    EXPECT_EQ(prompter.boxes.size(), 2u) << "no success box on exit";
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(dbRuns());
    EXPECT_FALSE(services().isRegistered("mysql"));
    EXPECT_FALSE(w->iconAdded());
}

// An installation without a socket setting and a data source that names no
// socket: the server reaches its database on the port of the database
// folder's my.ini, not on 3306.
TEST_F(ServerTest, ReachesTheDatabaseOnThePortOfItsFolder) {
    db.initialise(st.inst.servicesDir);
    ASSERT_NE(db.port, 3306);
    QFile dsn(db.odbcIni);
    ASSERT_TRUE(dsn.open(QIODevice::ReadOnly));
    // The pattern removes the whole SOCKET line including its newline, so the data source then
    // names only the server and port.
    const QString withoutSocket = QString::fromUtf8(dsn.readAll()).remove(QRegularExpression("SOCKET=[^\n]*\n"));
    dsn.close();
    ASSERT_TRUE(testdb::writeFile(db.odbcIni, withoutSocket.toUtf8()));
    // installation.ini written in SetUp has no socket key, so nothing else points the server at
    // the socket.
    ASSERT_TRUE(st.inst.socket.isEmpty());
    server::RunAndWait(server::installCommand(st, db.folder));
    server::RunAndWait(server::startCommand(st));
    firstRunAlreadyShown();

    // databasePort reads the port from my.ini in the first candidate folder, db.root/db/bin, which
    // holds the installation's free port rather than 3306.
    EXPECT_EQ(server::databasePort(st.inst), db.port);
    auto w = server::Main(st);
    ASSERT_TRUE(w) << (prompter.boxes.empty() ? "" : prompter.last().text.toStdString());
    EXPECT_TRUE(prompter.boxes.empty()) << prompter.last().text.toStdString();
    ASSERT_TRUE(st.gConn && st.gConn->isOpen());
    // @@port confirms the connection went over TCP to that port.
    EXPECT_EQ(st.gConn->scalar("SELECT @@port").toInt(), db.port);
    // gSQL carries the port in the ";port=N;" form that connectionString produces.
    EXPECT_TRUE(st.gSQL.contains(QStringLiteral(";port=%1;").arg(db.port))) << st.gSQL.toStdString();
    // No option file in any candidate: the port everyone expects.
    st.inst.dbFolders = {db.root + "/nowhere"};
    EXPECT_EQ(server::databasePort(st.inst), 3306);
}

// The restart cannot bring the database up (bad option file): the failure
// text once, no window, no database process.
TEST_F(ServerTest, DoubleFailureEndsWithTheConnectionMessage) {
    // An unknown option is placed at the end of the server section, before [client], so the server
    // refuses to start.
    ASSERT_TRUE(testdb::writeFile(db.optionFile, db.goodOptions().replace("[client]", "no_such_option=1\n[client]")));
    firstRunAlreadyShown();
    auto w = server::Main(st);
    EXPECT_FALSE(w);
    ASSERT_EQ(prompter.boxes.size(), 1u);
    expectBox(0, installation::connectionFailureText(kHelpUrl), Icon::Critical);
    EXPECT_TRUE(prompter.boxes[0].text.endsWith("如果不能解决,请访问 " + kHelpUrl + " 获取更多信息."));
    // The failure text is six lines when split on CRLF.
    EXPECT_EQ(prompter.boxes[0].text.split("\r\n").size(), 6);
    EXPECT_FALSE(st.gDbInService);
    EXPECT_FALSE(dbRuns());
    EXPECT_FALSE(services().isRunning("mysql"));
}

// No option file and no db/bin folder exist here, since the fixture never initialises the
// database.
TEST_F(ServerTest, MissingDatabaseFolderDuringTheRestart) {
    auto w = server::Main(st);
    EXPECT_FALSE(w);
    const QString folderText = "请检查数据库路径.强烈建议放在" + db.root + "/db下.";
    // The folder text names the parent of the first candidate: db.root/db/bin gives db.root/db.
    EXPECT_EQ(server::folderMessage(st.inst), folderText);
    ASSERT_EQ(prompter.boxes.size(), 3u);
    expectBox(0, folderText, Icon::Critical);
    expectBox(1, folderText, Icon::Critical);
    // The second open fails too, so its text replaces the folder text.
    expectBox(2, installation::connectionFailureText(kHelpUrl), Icon::Critical);
    // No services/mysql.service file shows that neither command ran.
    EXPECT_FALSE(QFileInfo::exists(st.inst.servicesDir + "/mysql.service")) << "no command ran";
}

// Both failed opens and the failed restart leave their lines; the password of
// installation.ini is in none of them.
TEST_F(ServerTest, FailedConnectionLeavesLogLinesWithoutThePassword) {
    // A non-empty password makes the check below meaningful.
    ASSERT_FALSE(st.inst.password.isEmpty());
    LogCapture log;
    EXPECT_FALSE(server::Main(st));
    const QStringList lines = LogCapture::of("skev.server");
    // One ConnectLocalDb line for each of the two failed opens.
    EXPECT_EQ(lines.filter("ConnectLocalDb").size(), 2) << lines.join('\n').toStdString();
    // Every captured line of every category is checked, not only skev.server.
    for (const QString& l : LogCapture::lines()) {
        EXPECT_FALSE(l.contains(db.password)) << l.toStdString();
        // "pwd=" is the key connectionString uses, so its absence means no connection string
        // reached the log.
        EXPECT_FALSE(l.contains("pwd=")) << l.toStdString();
    }
}

TEST_F(ServerTest, StartupChecksEndTheProgram) {
    struct Case {
        const char* what;
        std::function<void()> arrange;
        QString text;
    };
    const Case cases[] = {
        {"Config.ini missing", [&] { QFile::remove(st.programDir + "/Config.ini"); }, "配置文件不存在或被损坏."},
        {"Config.ini is a folder",
         [&] {
             QFile::remove(st.programDir + "/Config.ini");
             QDir().mkpath(st.programDir + "/Config.ini");
         },
         "配置文件不存在或被损坏."},
        {"the check itself fails", [&] { st.programDir = "/tmp/" + QString(300, 'x'); }, "未知错误."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The third case changes programDir, so each case restores it for the next.
        const QString keep = st.programDir;
        c.arrange();
        prompter.clear();
        st.gPendingMessage.clear();
        // Drops the lock a previous Main may keep in st.instanceLock; without this the next case
        // would be refused as a second instance.
        st.instanceLock.reset();
        EXPECT_FALSE(server::Main(st));
        ASSERT_EQ(prompter.boxes.size(), 1u);
        expectBox(0, c.text, Icon::Critical);
        EXPECT_FALSE(st.gConn) << "no connection is tried";
        st.programDir = keep;
    }
}

TEST_F(ServerTest, SecondInstanceIsRefused) {
    instance::SingleInstance first(st.instanceName);
    ASSERT_TRUE(first.acquire());
    EXPECT_FALSE(server::Main(st));
    ASSERT_EQ(prompter.boxes.size(), 1u);
    expectBox(0, "本软件只能启动一个实例。", Icon::Critical);
    EXPECT_FALSE(st.gConn);
    // Acquiring again on the same object still succeeds, so the refused Main took nothing from it.
    EXPECT_TRUE(first.acquire()) << "the first one keeps its lock";
}

TEST_F(ServerTest, FirstStartNoticeOncePerComputer) {
    st.gPcName = server::GetPcName();
    ASSERT_FALSE(st.gPcName.isEmpty());
    EXPECT_TRUE(server::IsFirstRun(st));
    EXPECT_TRUE(st.gFirstRun);

    // Not remembered while the notice is up: the start script waits for it
    // before it starts the client, whose login would end up under the window.
    struct Peek : prompt::ScriptedPrompter {
        server::ServerState* st = nullptr;
        bool firstWhileUp = false;
        prompt::Answer show(const prompt::Box& b, QWidget* o) override {
            firstWhileUp = server::IsFirstRun(*st);
            return ScriptedPrompter::show(b, o);
        }
    } peek;
    peek.st = &st;
    server::DoFirstRun(st);
    EXPECT_TRUE(peek.firstWhileUp);
    EXPECT_FALSE(server::IsFirstRun(st));
    EXPECT_FALSE(st.gFirstRun);
    ASSERT_EQ(peek.boxes.size(), 1u);
    // Copied into the fixture's prompter so expectBox can check it.
    prompter.boxes = peek.boxes;
    const QString& t = prompter.boxes[0].text;
    expectBox(0, server::firstRunText(st.gPcName), Icon::Information);
    EXPECT_TRUE(t.startsWith("感谢您使用此软件。\r\n\r\n您是首次运行此软件，请记下您的电脑名称。您的电脑名称是：" +
                             st.gPcName + "\r\n\r\n"));
    EXPECT_TRUE(t.contains("其中的 localhost 需要用本机名" + st.gPcName + " 替换。\r\n\r\n"));
    EXPECT_TRUE(t.endsWith("如果您打算使用单机版,则不需要作任何变更。"));
}

TEST_F(ServerTest, WindowMenusIconAndHiding) {
    server::Server w(st);
    w.Form_Load();
    auto* f = w.form();
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.windowTitle(), kServerTitle);
    EXPECT_EQ(f->txtInfo->toPlainText().split('\n'), server::Server::infoLines());
    EXPECT_TRUE(f->txtInfo->isReadOnly());
    EXPECT_EQ(f->txtInfo->font().family(), "宋体");
    // 15.75 points is the size the info text must have.
    EXPECT_DOUBLE_EQ(f->txtInfo->font().pointSizeF(), 15.75);
    EXPECT_EQ(f->cmdHide->text(), "隐藏主窗口");
    EXPECT_EQ(f->cmdEnd->text(), "终止服务端");

    // The menu bar shows 服务 and 帮助; 菜单 only pops up from the icon.
    QStringList shown;
    // Only visible actions count, since the pop-up menu's own action stays in the bar but hidden.
    for (QAction* a : w.menuBar()->actions())
        if (a->isVisible())
            shown << a->text();
    EXPECT_EQ(shown, (QStringList{"服务", "帮助"}));
    QStringList pop;
    for (QAction* a : f->mnuPop->actions())
        pop << (a->isSeparator() ? "-" : a->text());
    EXPECT_EQ(pop, (QStringList{"打开主窗口", "-", "退出"}));
    EXPECT_EQ(f->mnuService->actions(), (QList<QAction*>{f->mnuStartDb, f->mnuCloseDB}));
    EXPECT_EQ(f->mnuHelp->actions(), (QList<QAction*>{f->mnuAboutServer, f->mnuHelpOnline}));

    EXPECT_EQ(w.trayIcon()->toolTip(), kServerTitle);
    // Offscreen there is no notification area; the test then drives the icon's mouse handler
    // directly below.
    if (!w.trayAvailable()) {
        std::cout << "note: no notification area here (offscreen): the icon is not shown; "
                     "its mouse messages are driven directly\n";
        RecordProperty("tray", "unavailable");
        EXPECT_FALSE(w.iconAdded());
    } else {
        EXPECT_TRUE(w.iconAdded());
    }

    // Right button: the pop-up menu; the menu bar still hides 菜单.
    w.picHook_MouseDown(server::kWmRButtonUp);
    EXPECT_TRUE(f->mnuPop->isVisible());
    EXPECT_FALSE(f->mnuPop->menuAction()->isVisible());
    f->mnuPop->hide();
    // A different message value from the right-button one leaves the menu closed.
    w.picHook_MouseDown(0x201);
    EXPECT_FALSE(f->mnuPop->isVisible());

    // The tick ends the program only while the database is out of service.
    st.gDbInService = true;
    w.Timer1_Timer();
    EXPECT_EQ(ended, 0);
    st.gDbInService = false;
    w.Timer1_Timer();
    EXPECT_EQ(ended, 1);
    EXPECT_TRUE(prompter.boxes.empty());
}

// Closing and 隐藏主窗口 hide the window where the icon brings it back; on a
// desktop without a notification area they minimise it, so it stays reachable.
TEST_F(ServerTest, ClosingHidesWithAnIconAndMinimisesWithout) {
    for (const bool tray : {true, false}) {
        SCOPED_TRACE(tray ? "notification area" : "no notification area");
        // The injected check decides the notification area, so both branches run on any desktop.
        st.notificationAreaAvailable = [tray] { return tray; };
        server::Server w(st);
        w.Form_Load();
        ASSERT_EQ(w.trayAvailable(), tray);
        auto* f = w.form();
        auto putAway = [&](const std::function<void()>& how) {
            how();
            // Hiding and minimising may take effect through queued events, so they are processed
            // before the state is read.
            QApplication::processEvents();
            if (tray) {
                EXPECT_FALSE(w.isVisible());
            } else {
                EXPECT_TRUE(w.isVisible());
                EXPECT_TRUE(w.isMinimized());
            }
        };
        auto comesBack = [&] {
            EXPECT_TRUE(w.isVisible());
            EXPECT_FALSE(w.isMinimized());
        };
        putAway([&] { w.close(); });
        EXPECT_EQ(ended, 0);
        // The left-button double-click message brings the window back from either state.
        w.picHook_MouseDown(server::kWmLButtonDblClk);
        comesBack();
        putAway([&] { QTest::mouseClick(f->cmdHide, Qt::LeftButton); });
        f->mnuOpenMain->trigger();
        comesBack();
    }
}

// The pop-up's separator is a plain rule, drawn as in a menu made with one.
TEST_F(ServerTest, TrayMenuSeparatorDrawsNoText) {
    server::Server w(st);
    w.Form_Load();
    QMenu* pop = w.form()->mnuPop;
    // A menu built the ordinary way with the same font and texts; the two grabs must match pixel
    // for pixel.
    QMenu plain;
    plain.setFont(pop->font());
    plain.addAction(w.form()->mnuOpenMain->text());
    plain.addSeparator();
    plain.addAction(w.form()->mnuExit->text());
    for (QMenu* m : {pop, &plain}) {
        // Popping both up first lays them out and polishes them, so the grabs compare finished
        // menus.
        m->popup(QPoint(0, 0));
        QApplication::processEvents();
    }
    const QImage shown = pop->grab().toImage();
    const QImage expected = plain.grab().toImage();
    pop->hide();
    plain.hide();
    EXPECT_EQ(shown.size(), expected.size());
    EXPECT_TRUE(shown == expected) << "the separator row differs from a plain separator";
}

TEST_F(ServerTest, EnterPressesOnlyTheFocusedButton) {
    st.notificationAreaAvailable = [] { return true; };  // 隐藏主窗口 then hides
    server::Server w(st);
    w.Form_Load();
    auto* f = w.form();
    // Key clicks reach the focus widget only in the active window, hence the wait for activation.
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    f->cmdEnd->setFocus();
    // Esc on the focused exit button must neither close the window nor ask the exit question.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(prompter.boxes.empty()) << "Esc presses no button";
    f->cmdHide->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_FALSE(w.isVisible()) << "Enter presses the focused 隐藏主窗口";
    EXPECT_TRUE(prompter.boxes.empty());
}

TEST_F(ServerTest, AboutBoxAndOnlineHelp) {
    server::Server w(st);
    w.Form_Load();
    w.form()->mnuAboutServer->trigger();
    server::frmAbout* about = w.aboutBox();
    ASSERT_TRUE(about);
    EXPECT_TRUE(about->isVisible());
    EXPECT_EQ(about->windowTitle(), "关于 公司TovrikV5.0 Server");
    EXPECT_EQ(about->form()->lblVersion->text(), "版本 5.0.46");
    EXPECT_EQ(about->form()->lblDescription->text(), "应用程序描述");
    EXPECT_EQ(about->form()->cmdOK->text(), "确定");
    EXPECT_TRUE(about->form()->cmdOK->isDefault());
    // A second call while the box is open returns the same box instead of making another.
    w.mnuAboutServer_Click();
    EXPECT_EQ(w.aboutBox(), about) << "one about box";
    QTest::keyClick(about, Qt::Key_Escape);
    EXPECT_FALSE(about->isVisible());
    // The closed box is deleted through a posted DeferredDelete; sending those events makes
    // aboutBox() return null afterwards.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(w.aboutBox());
    w.mnuAboutServer_Click();
    ASSERT_TRUE(w.aboutBox());
    QTest::mouseClick(w.aboutBox()->form()->cmdOK, Qt::LeftButton);
    EXPECT_FALSE(w.aboutBox() && w.aboutBox()->isVisible());

    w.form()->mnuHelpOnline->trigger();
    EXPECT_EQ(opened, QStringList{kHelpUrl});
    EXPECT_TRUE(prompter.boxes.empty());

    // No browser takes the address: the box says so and shows it.
    browserOpens = false;
    w.form()->mnuHelpOnline->trigger();
    ASSERT_EQ(prompter.boxes.size(), 1u);
    expectBox(0, "没有浏览器能打开在线帮助的网址：\r\n" + kHelpUrl, Icon::Exclamation);
}

TEST_F(ServerTest, RegistryValueOnlyIntoAnExistingServiceKey) {
    auto m = services();
    ASSERT_TRUE(m.install("mysql", "/usr/sbin/mariadbd").ok());
    server::clsadvbs reg(st.inst.servicesDir);
    struct Case {
        QString c, key;
        bool sz;
        QString value, expectPath, expectType;
    };
    const QString before = "/usr/sbin/mariadbd";
    const QString image = server::imagePathFor("/db/bin");
    const QString expand = service::kRegExpandSz;
    // Only "m" with the service key, matched without regard to case, writes; "u", "M" and other
    // keys leave the value, and the cases run in order, each seeing the value the previous one
    // left.
    const Case cases[] = {
        {"u", server::kServiceKey, false, image, before, expand},
        {"M", server::kServiceKey, false, image, before, expand},
        {"m", "SYSTEM\\ControlSet001\\Services\\Other", false, image, before, expand},
        {"m", "SOFTWARE\\MySQL", false, image, before, expand},
        {"m", "system\\controlset001\\services\\mysql", true, "/x", "/x", service::kRegSz},
        {"m", server::kServiceKey, false, image, image, expand},
    };
    for (const Case& c : cases) {
        reg.setRegValue(c.c, c.key, "ImagePath", c.value, c.sz);
        EXPECT_EQ(m.definition("mysql")->imagePath, c.expectPath) << c.c.toStdString() << " " << c.key.toStdString();
        EXPECT_EQ(m.definition("mysql")->imagePathType, c.expectType);
    }
    // For example "/db/bin" gives the database server program followed by "
    // --defaults-file=/db/bin/my.ini".
    EXPECT_EQ(server::imagePathFor("/db/bin"), service::databaseServerProgram() + " --defaults-file=/db/bin/my.ini");
    EXPECT_FALSE(QFileInfo::exists(st.inst.servicesDir + "/other.service")) << "keys are opened, not created";
}

TEST_F(ServerTest, DatabaseFolderCandidates) {
    // A root of the test's own under /tmp, named by process id and cleared before and after.
    const QString lowerRoot = QStringLiteral("/tmp/skevlc%1").arg(::getpid());
    QDir(lowerRoot).removeRecursively();
    struct Case {
        const char* what;
        QStringList make;
        QStringList candidates;
        QString used;
    };
    const Case cases[] = {
        {"both exist: the first", {"a/bin", "b/bin"}, {"a/bin", "b/bin"}, "a/bin"},
        {"only the second", {"b/bin"}, {"a/bin", "b/bin"}, "b/bin"},
        {"capitals: lower case where that is the same folder", {"c/bin"}, {"C/BIN"}, ""},
        {"capitals without a lower-case twin: as found", {"D/Bin"}, {"D/Bin"}, "D/Bin"},
    };
    // A case-insensitive twin: C/BIN names the folder c/bin.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(lowerRoot).removeRecursively();
        for (const QString& d : c.make)
            QDir().mkpath(lowerRoot + "/" + d);
        // For the twin case, C/BIN is made a link to c/bin, and an empty used entry means c/bin is
        // expected.
        if (QString(c.what).startsWith("capitals: lower")) {
            QDir().mkpath(lowerRoot + "/C");
            QFile::link(lowerRoot + "/c/bin", lowerRoot + "/C/BIN");
        }
        st.inst.dbFolders.clear();
        for (const QString& d : c.candidates)
            st.inst.dbFolders << lowerRoot + "/" + d;
        const auto found = server::FindDbFolder(st);
        ASSERT_TRUE(found);
        EXPECT_EQ(*found, lowerRoot + "/" + (c.used.isEmpty() ? QString("c/bin") : c.used));
    }
    QDir(lowerRoot).removeRecursively();
    EXPECT_TRUE(prompter.boxes.empty());

    // None: the folder message, whatever showMessage says, and nothing runs.
    st.inst.dbFolders = {lowerRoot + "/x/bin"};
    EXPECT_FALSE(server::StopDbService(st, false));
    ASSERT_EQ(prompter.boxes.size(), 1u);
    expectBox(0, "请检查数据库路径.强烈建议放在" + lowerRoot + "/x下.", Icon::Critical);
    EXPECT_EQ(st.gPendingMessage, prompter.boxes[0].text);
}

TEST_F(ServerTest, RunAndWaitWaitsForARealProcess) {
    const QString mark = db.root + "/mark";
    // quoteArg passes the script as one argument to sh; the mark existing right after return shows
    // the call waited for the 0.3 s sleep.
    server::RunAndWait("sh -c " + service::quoteArg("sleep 0.3; echo done > " + mark));
    EXPECT_TRUE(QFileInfo::exists(mark));
    EXPECT_THROW(server::RunAndWait(db.root + "/no-such-program"), std::runtime_error);

    // A command that cannot be started: False, no box.
    QDir().mkpath(db.folder);
    st.inst.serviceTool = db.root + "/no-such-tool";
    EXPECT_FALSE(server::StartDbService(st, true));
    EXPECT_FALSE(server::StopDbService(st, true));
    EXPECT_TRUE(prompter.boxes.empty());
}

// The stop's outcome is the tool's exit status: stopped (0), not running (2),
// failed (anything else, or killed). A failed stop leaves the registration.
TEST_F(ServerTest, StopReportsTheToolsOutcome) {
    QDir().mkpath(db.folder);
    const QString tool = db.root + "/tool", calls = db.root + "/calls";
    struct Case {
        const char* what;
        const char* stopExit;
        bool stopped;
    } cases[] = {
        {"stopped", "exit 0", true},
        {"was not running", "exit 2", true},
        {"could not be stopped", "echo 'The service could not be stopped.' >&2; exit 1", false},
        {"killed", "kill -9 $$", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The scripted tool appends its third argument to calls and runs the case's stop action
        // only when that argument is stop; any other command exits 0.
        ASSERT_TRUE(
            testdb::writeFile(tool, QStringLiteral("#!/bin/sh\necho \"$3\" >> '%1'\n[ \"$3\" = stop ] && { %2; }\n"
                                                   "exit 0\n")
                                        .arg(calls, QString::fromLatin1(c.stopExit))
                                        .toUtf8()));
        QFile::setPermissions(tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile::remove(calls);
        st.inst.serviceTool = tool;
        prompter.boxes.clear();
        EXPECT_EQ(server::StopDbService(st, true), c.stopped);
        ASSERT_EQ(prompter.boxes.size(), 1u);
        if (c.stopped) {
            expectBox(0, "数据库服务被成功停止.", Icon::Information);
        } else {
            expectBox(0, "数据库服务停止失败.", Icon::Critical);
        }
        QFile f(calls);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // A successful stop is followed by a remove; a failed one stops there, leaving the
        // registration.
        EXPECT_EQ(QString::fromUtf8(f.readAll()), c.stopped ? "stop\nremove\n" : "stop\n");
        // Without the box, a failed stop is still False, silently.
        prompter.boxes.clear();
        // calls is not cleared, but only the return value and the absence of boxes are checked for
        // the silent call.
        EXPECT_EQ(server::StopDbService(st, false), c.stopped);
        EXPECT_TRUE(prompter.boxes.empty());
    }
}

TEST(ServerText, ConnectionString) {
    EXPECT_EQ(server::connectionString("root", "abc", 3306),
              "dsn=radivod;server=localhost;uid=root;pwd=abc;port=3306;option=3;");
    // A ';' or brace in the password cannot end the value early.
    EXPECT_EQ(server::connectionString("root", "a;b}c", 3411),
              "dsn=radivod;server=localhost;uid=root;pwd={a;b}}c};port=3411;option=3;");
}

}  // namespace
