/*
 * Runs the client from launch to the login window and keeps the login and main windows for the
 * run. runClient fills the program folder and settings, starts the log and calls startClient,
 * which paints the splash, runs CheckStartup and shows the login before dropping the splash.
 * CheckStartup stops at the first failed check; ConfigFileExists and ConnectDb report through
 * st.gPendingMessage, which CheckStartup clears and then tests. ClientShell creates each window on
 * first use and, once the main window is destroyed, points st.setInterval and the registry's MDI
 * area away from it.
 */
#include "client/foundation/ClientStartup.h"

#include "client/foundation/Codes.h"
#include "client/foundation/FormUtil.h"
#include "client/foundation/Log.h"
#include "client/foundation/MdiFrmMain.h"
#include "client/foundation/Users.h"
#include "client/foundation/WindowRegistry.h"
#include "client/foundation/frmLogin.h"
#include "client/foundation/frmSplash.h"
#include "platform/instance/SingleInstance.h"
#include "platform/logfile/LogFile.h"
#include "platform/profile/Profile.h"
#include "platform/prompt/Prompt.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMdiArea>
#include <QProgressBar>
#include <QScreen>
#include <QThread>
#include <QWindow>

QString connectionString(const QString& dsn, const QString& serverName, const QString& user, const QString& password,
                         const QString& localSocket) {
    return installation::connectionString(dsn, serverName, user, password, localSocket);
}

void ShowError(const QString& text) { prompt::message(text, AppState::kClientTitle, prompt::Icon::Critical); }

bool ConfigFileExists(AppState& st) {
    const installation::ConfigCheck c = installation::checkConfigFile(st.gConfigFile);
    if (c == installation::ConfigCheck::Present)
        return true;
    // The text is left for the caller, and nothing here clears an earlier message, so CheckStartup
    // clears it before this check.
    st.gPendingMessage = installation::configCheckText(c);
    return false;
}

namespace {

void showProfileFailure(const QString& description) {
    prompt::message(description, AppState::kShortTitle, prompt::Icon::Critical);
}

}  // namespace

// profile::ProfileError is caught before std::exception so that its own description is shown;
// every failure yields an empty string, which callers cannot tell from an empty value.
QString GetIniValue(const QString& section, const QString& key, const QString& file) {
    try {
        return profile::readValue(file, section, key);
    } catch (const profile::ProfileError& e) {
        showProfileFailure(e.description());
    } catch (const std::exception& e) {
        showProfileFailure(QString::fromUtf8(e.what()));
    }
    return {};
}

bool WriteIniValue(const QString& section, const QString& key, const QString& value, const QString& file) {
    try {
        profile::writeValue(file, section, key, value);
        return true;
    } catch (const profile::ProfileError& e) {
        showProfileFailure(e.description());
    } catch (const std::exception& e) {
        showProfileFailure(QString::fromUtf8(e.what()));
    }
    return false;
}

QString GetPcName() {
    try {
        return installation::pcName();
    } catch (const std::exception& e) {
        showProfileFailure(QString::fromUtf8(e.what()));
    }
    return {};
}

InstallSettings readInstallSettings(const QString& programDir) {
    try {
        return installation::readSettings(installation::settingsFile(programDir));
    } catch (const profile::ProfileError& e) {
        // Left empty: the connection then fails with its own message.
        qCWarning(lcClient) << "installation settings not read:" << e.description();
    }
    return {};
}

void ConnectDb(AppState& st, const QString& serverName, const QString& dsn) {
    // The statement text is kept without the password: gSQL is shown in error
    // boxes elsewhere.
    st.gSQL = connectionString(dsn, serverName, st.settings.user, QStringLiteral("***"), st.settings.socket);
    try {
        // Closed before each open, so a repeated call, such as with another server name, starts
        // from a closed connection.
        st.gConn.close();
        st.gConn.open(connectionString(dsn, serverName, st.settings.user, st.settings.password, st.settings.socket),
                      15);
    } catch (const std::exception& e) {
        // The driver's text names neither the password nor the connection string.
        qCWarning(lcClient) << "ConnectDb: connection to" << serverName << "failed:" << e.what();
        // Success leaves gPendingMessage as it was, so a caller must clear it before the call and
        // test it after; CheckStartup cleared it at step 3.
        st.gPendingMessage = installation::connectionFailureText(st.settings.helpUrl);
    }
}

bool CheckStartup(AppState& st, const StartupOptions& opt) {
    // 1. One client per computer and user.
    if (!st.instanceGuard)
        st.instanceGuard = std::make_shared<instance::SingleInstance>(opt.instanceName);
    // The lock object is made once per state and reused, so a second CheckStartup on the same
    // state asks the same lock again.
    if (!st.instanceGuard->acquire()) {
        ShowError(QStringLiteral("本软件只能启动一个实例。"));
        return false;
    }
    // 2. Config.ini beside the program.
    st.gConfigFile = QDir(st.programDir).filePath(QStringLiteral("Config.ini"));
    // 3.
    st.gPendingMessage.clear();
    if (!ConfigFileExists(st)) {
        // With no text to show, start-up still stops, only without a box.
        if (!st.gPendingMessage.isEmpty())
            ShowError(st.gPendingMessage);
        return false;
    }
    // 4.
    st.gServerName = GetIniValue(QStringLiteral("ServerInfo"), QStringLiteral("serverName"), st.gConfigFile);
    st.gLastUser = GetIniValue(QStringLiteral("LoginInfo"), QStringLiteral("lastUser"), st.gConfigFile);
    // 5.
    if (st.gServerName.trimmed().isEmpty()) {
        prompt::message(QStringLiteral("配置文件不存在或被损坏."), AppState::kShortTitle, prompt::Icon::Critical);
        return false;
    }
    // 6.
    ConnectDb(st, st.gServerName, opt.dsn);
    if (!st.gPendingMessage.isEmpty()) {
        ShowError(st.gPendingMessage);
        return false;
    }
    // From here a failure shows its box and skips only the steps after it, and start-up still
    // returns true. If the tb_lang query throws, gChgErrDays, gHasWarning and the pick state keep
    // their earlier values (0, false and kNone on a fresh state).
    try {
        // 7.
        st.gLangCol = {QStringLiteral("eng"), QStringLiteral("chs"), QStringLiteral("cht")};
        st.gLangRs = std::make_unique<odbc::Recordset>(
            st.gConn.query(QStringLiteral("select id,eng,chs from tb_lang where id>280")));
        // 8.
        st.gChgErrDays = users::correctionDays(st.gConn);
        // 9.
        st.gHasWarning = true;
        st.gPickFor = pickfor::kNone;
        st.gPickedPartNo.clear();
    } catch (const odbc::DbError& e) {
        prompt::message(e.description(), AppState::kClientTitle, prompt::Icon::Critical);
    } catch (const std::exception& e) {
        prompt::message(QString::fromUtf8(e.what()), AppState::kClientTitle, prompt::Icon::Critical);
    }
    return true;
}

bool anotherInstanceRunning(AppState& st) { return st.instanceGuard && !st.instanceGuard->acquire(); }

void endProgram(AppState& st) {
    if (st.windows)
        st.windows->closeAll();
    if (st.endProgram)
        st.endProgram();
    else
        QCoreApplication::exit(0);
}

// ---------------------------------------------------------------------------

ClientShell::ClientShell(AppState& st) : st_(st) {}

ClientShell::~ClientShell() {
    // The hook captured this shell, so it is made a no-op before the windows go; nothing can then
    // call into a destroyed shell.
    st_.setInterval = [] {};
    if (st_.windows)
        st_.windows->setMdiArea(nullptr);
    delete main_.data();
    delete login_.data();
}

frmLogin* ClientShell::loginIfLoaded() const { return login_.data(); }

MdiFrmMain* ClientShell::mainWindow() const { return main_.data(); }

frmLogin* ClientShell::login() {
    // The QPointer turns null when the login window is destroyed, so the next call makes and loads
    // a new one.
    if (!login_) {
        login_ = new frmLogin(st_, *this);
        login_->Form_Load();
    }
    return login_.data();
}

frmLogin* ClientShell::showLogin() {
    frmLogin* w = login();
    if (!w->isVisible()) {
        w->adjustSize();
        if (QScreen* s = w->screen())
            w->move(s->availableGeometry().center() - w->rect().center());
    }
    w->show();
    w->raise();
    w->activateWindow();
    return w;
}

MdiFrmMain* ClientShell::ensureMainWindow() {
    if (main_)
        return main_.data();
    auto* w = new MdiFrmMain(st_, *this);
    // main_ is set before MDIForm_Load runs, so a call back into ensureMainWindow during the load
    // returns this window instead of making a second.
    main_ = w;
    // When the main window is destroyed, main_ turns null and mainGone detaches the hooks, so the
    // next use creates a fresh window.
    connect(w, &QObject::destroyed, this, [this] { mainGone(); });
    if (st_.windows)
        st_.windows->setMdiArea(w->mdiArea());
    st_.setInterval = [this] {
        if (main_)
            main_->setInterval();
    };
    try {
        w->MDIForm_Load();
    } catch (...) {
        // A half-made main window is dropped, so the next login makes it afresh.
        delete w;
        throw;
    }
    return main_.data();
}

void ClientShell::mainSetInterval() {
    if (MdiFrmMain* w = ensureMainWindow())
        w->setInterval();
}

void ClientShell::mainGone() {
    st_.setInterval = [] {};
    if (st_.windows)
        st_.windows->setMdiArea(nullptr);
}

// ---------------------------------------------------------------------------

namespace {

void pause(const StartupOptions& opt, int ms) {
    if (opt.pauses)
        QThread::msleep(ms);
}

// The checks block this thread (the connection may wait 15 s), so the splash
// is drawn before them. The window manager maps a new window in its own time:
// wait, a bounded while, until the window is exposed, then paint it and hand
// the paint to the window system.
constexpr int kSplashExposeWaitMs = 3000;

void showPainted(QWidget& w) {
    w.show();
    QElapsedTimer waited;
    waited.start();
    // Each turn handles pending events and sleeps 5 ms, for at most 3000 ms (about 600 turns); a
    // window that is never exposed is painted anyway.
    while (!(w.windowHandle() && w.windowHandle()->isExposed()) && waited.elapsed() < kSplashExposeWaitMs) {
        QCoreApplication::processEvents();
        QThread::msleep(5);
    }
    w.repaint();
    QCoreApplication::processEvents();
}

}  // namespace

bool startClient(AppState& st, ClientShell& shell, const StartupOptions& opt) {
    // The splash is owned here, so it goes away on every return, including a failed CheckStartup.
    auto splash = std::make_unique<frmSplash>();
    showPainted(*splash);

    if (!CheckStartup(st, opt))
        return false;

    QProgressBar* bar = splash->prgBar();
    // Each of the 100 steps adds one to the bar and lets it paint; with pauses on, this takes
    // about 1 s, and then 0.8 s more passes before the login.
    for (int i = 0; i < 100; ++i) {
        bar->setValue(bar->value() + 1);
        QCoreApplication::processEvents();
        pause(opt, 10);
    }
    pause(opt, 500);
    splash->repaint();
    pause(opt, 300);

    frmLogin* login = shell.showLogin();
    login->repaint();
    pause(opt, 10);
    // The splash is dropped only after the login is shown, so one of the two windows is always up.
    splash.reset();
    return true;
}

int runClient(AppState& st) {
    // Both fills happen only when the caller left the value empty, so a test can set its own
    // folder and settings first.
    if (st.programDir.isEmpty())
        st.programDir = QCoreApplication::applicationDirPath();
    // The client's folder is its installation's.
    logfile::start(st.programDir, QStringLiteral("client"));
    if (st.settings.password.isEmpty() && st.settings.helpUrl.isEmpty())
        st.settings = readInstallSettings(st.programDir);
    // The program ends by the login's cancel or a confirmed exit, not when a
    // window happens to be the last one shown.
    QApplication::setQuitOnLastWindowClosed(false);
    ClientShell shell(st);
    // A failed start returns 1 without entering the event loop.
    if (!startClient(st, shell))
        return 1;
    return QApplication::exec();
}
