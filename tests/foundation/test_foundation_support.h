/*
 * Sets up the shared fixture for the client foundation tests. ClientFixture gives each test a
 * temporary program folder and an AppState wired to a WindowRegistry, to counting callbacks and to
 * the test database's password and socket. It also gives each test a ClientShell and a scripted
 * prompter whose recorded boxes the tests inspect. SetUp skips the test when no test database is
 * reachable, and it fills the state before any test body runs. A test usually calls started() to
 * write Config.ini and pass CheckStartup, then drives the login and main window through logIn()
 * and item(). FakeForm stands in for a real child window and records its Form_Load calls.
 */
#pragma once
// A client installation in a temporary folder (Config.ini), the module state,
// the shell with its windows, the scripted boxes and the test database.

#include "client/foundation/AppState.h"
#include "client/foundation/ClientStartup.h"
#include "client/foundation/MdiForm.h"
#include "client/foundation/MdiFrmMain.h"
#include "client/foundation/Password.h"
#include "client/foundation/WindowRegistry.h"
#include "client/foundation/frmLogin.h"
#include "platform/profile/Profile.h"
#include "platform/prompt/Prompt.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TestDb.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <unistd.h>

// Lets gtest print QString values in assertion messages, such as the box text streamed in
// started().
inline std::ostream& operator<<(std::ostream& os, const QString& s) { return os << s.toStdString(); }

// A child window that records what it saw at each Form_Load.
class FakeForm : public MdiForm {
public:
    FakeForm(AppState& st, const QString& name) : MdiForm(st, name) {}
    int loads = 0;
    // Stays -1 until the first load, so a test can tell a form that never loaded from one loaded
    // with kind 0.
    short schKindAtLoad = -1;

protected:
    QWidget* createControls() override { return new QWidget; }
    void Form_Load() override {
        ++loads;
        schKindAtLoad = st_.gSchKind;
    }
};

class ClientFixture : public ::testing::Test {
protected:
    prompt::ScriptedPrompter pr;
    QTemporaryDir dir;
    AppState st;
    WindowRegistry reg{st};
    ClientShell shell{st};
    StartupOptions opt;
    int ended = 0;
    int lowCount = 0;

    void SetUp() override {
        if (!TestDb::available())
            GTEST_SKIP() << "no test database: run through scripts/test";
        // Counts fixtures within this process; together with the process id it gives each test a
        // distinct instance name, so tests in one run do not share one.
        static int serial = 0;
        st.programDir = dir.path();
        st.settings.password = TestDb::password();
        st.settings.socket = TestDb::socket();
        st.settings.helpUrl = QStringLiteral("https://help.example.test/support");
        st.windows = &reg;
        // Both callbacks are replaced by counters: a test reads ended to see how often the client
        // asked to end, and sets lowCount to choose what the low-stock count returns.
        st.endProgram = [this] { ++ended; };
        st.lowStockCount = [this] { return lowCount; };
        opt.instanceName = QStringLiteral("Skev_Client_test_%1_%2").arg(::getpid()).arg(++serial);
        opt.pauses = false;
    }

    QString configPath() const { return dir.filePath(QStringLiteral("Config.ini")); }

    void writeConfig(const QByteArray& text) {
        QFile f(configPath());
        // ASSERT_TRUE here only returns from writeConfig; the calling test keeps running after a
        // failed open.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }

    QString ini(const QString& section, const QString& key) const {
        return profile::readValue(configPath(), section, key);
    }

    // A good installation, started.
    void started(const QByteArray& lastUser = "admin") {
        // Sections are written with CRLF line ends; lastUser is spliced in as raw bytes.
        writeConfig("[ServerInfo]\r\nserverName=localhost\r\n[LoginInfo]\r\nlastUser=" + lastUser +
                    "\r\n[runtime]\r\n");
        ASSERT_TRUE(CheckStartup(st, opt));
        // Any box raised during start-up fails the test, and the last box's text is printed.
        ASSERT_TRUE(pr.boxes.empty()) << pr.last().text;
    }

    QString langText(int id) {
        return st.gConn.scalar(QStringLiteral("select chs from tb_lang where id=?"), {id}).toString();
    }

    void addUser(const QString& id, const QVariant& name, const QVariant& pwd, const QString& status,
                 const QVariant& role) {
        // A null pwd stays NULL in the column; otherwise only the hash is stored, in the form
        // verifyPassword reads.
        const QVariant hash = pwd.isNull() ? QVariant() : QVariant(hashPassword(pwd.toString()));
        st.gConn.execute(
            QStringLiteral("insert into tb_user (user_id, user_name, pwd, status, role, filler) values (?,?,?,?,?,?)"),
            {id, name, hash, status, role, QStringLiteral("test")});
    }

    // Logs in through the login window's boxes and button.
    void logIn(const QString& id, const QString& pw) {
        frmLogin* login = shell.login();
        login->txtUserID()->setText(id);
        login->TxtPwd()->setText(pw);
        login->cmdOK_Click();
    }

    static void flushDeletes() {
        // processEvents by itself does not deliver deferred deletes, so these are sent first and
        // widgets passed to deleteLater are really gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    QAction* item(const QString& name) const {
        // Gives null while no main window exists, so a test can check that a menu item is absent
        // without crashing.
        MdiFrmMain* w = shell.mainWindow();
        return w ? w->findChild<QAction*>(name) : nullptr;
    }
};
