#pragma once
// The client's entry: the splash window, the start-up checks in their order,
// the one database connection, the profile and computer-name routines, and the
// shell that owns the login and main windows for the run.

#include "client/foundation/AppState.h"

#include <QObject>
#include <QPointer>
#include <QString>

class frmLogin;
class MdiFrmMain;

struct StartupOptions {
    QString instanceName = QStringLiteral("Skev_Client");  // the single-instance lock
    QString dsn = QStringLiteral("radivod");               // ODBC data source
    bool pauses = true;                                    // the splash window's timing; tests turn it off
};

// "dsn=<dsn>;server=<serverName>;uid=<user>;pwd=<password>;" (the password is
// braced when it holds ";", "{" or "}"), then "socket=<localSocket>;" when
// serverName is localhost: the local database; any other name is reached by TCP.
// user is root but on a workstation, which has an account of its own.
QString connectionString(const QString& dsn, const QString& serverName, const QString& user, const QString& password,
                         const QString& localSocket = {});

// Critical box with the client title.
void ShowError(const QString& text);
// True when st.gConfigFile is a file; otherwise sets gPendingMessage
// ("配置文件不存在或被损坏." or, when the check itself fails, "未知错误.").
bool ConfigFileExists(AppState& st);
// Profile routines over platform/profile; an unexpected failure shows its
// description (critical, short title) and returns "" / false.
QString GetIniValue(const QString& section, const QString& key, const QString& file);
bool WriteIniValue(const QString& section, const QString& key, const QString& value, const QString& file);
// This computer's name (at most 255 characters), "" when none.
QString GetPcName();

// installation.ini in programDir: [database] user (root when none), password
// and socket, [help] url. Missing or unreadable file, or missing keys, read as "".
InstallSettings readInstallSettings(const QString& programDir);

// Opens st.gConn on the data source with the 15 s time-out; any failure sets
// gPendingMessage to the connection-failure message. Never retries.
void ConnectDb(AppState& st, const QString& serverName, const QString& dsn = QStringLiteral("radivod"));

// The start-up checks. False: a check failed, its message was shown and the
// program must end. Errors while loading gLangRs or the correction time limit
// show their description and skip the rest, and start-up goes on (true).
bool CheckStartup(AppState& st, const StartupOptions& opt = {});

// Another client holds the single-instance lock (false when start-up took none).
bool anotherInstanceRunning(AppState& st);

// Ends the program at once: closes the child windows, then st.endProgram() or
// quits the event loop.
void endProgram(AppState& st);

// Owns the login window and the main window for the run; the main window is
// created at its first use after a start or a log-out.
class ClientShell : public QObject {
    Q_OBJECT
public:
    explicit ClientShell(AppState& st);
    ~ClientShell() override;

    AppState& state() const { return st_; }

    // The login window; loaded (Form_Load) hidden when it is not loaded.
    frmLogin* login();
    frmLogin* loginIfLoaded() const;
    // Loads the login window when needed and shows it.
    frmLogin* showLogin();

    MdiFrmMain* mainWindow() const;
    // Creates and loads the main window when there is none.
    MdiFrmMain* ensureMainWindow();
    // The login's call of the main window's setInterval (creates it first).
    void mainSetInterval();

private:
    void mainGone();

    AppState& st_;
    QPointer<frmLogin> login_;
    QPointer<MdiFrmMain> main_;
};

// Main up to the login window on screen: splash, CheckStartup, the progress
// bar's 100 steps, the pause, the login window. False when start-up failed.
bool startClient(AppState& st, ClientShell& shell, const StartupOptions& opt = {});

// The program's entry after client/main.cpp has set st.windows and registered
// the windows: fills st.programDir (the executable's folder) and st.settings
// when empty, runs startClient and then the event loop. Returns the exit code.
int runClient(AppState& st);
