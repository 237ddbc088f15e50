/*
 * Runs the server's start-up. Main calls CheckServerStartup, which takes the single-instance lock,
 * checks Config.ini and opens a test connection to the local database. Main then shows the
 * first-start notice once per computer and creates and loads the window. Messages for the user
 * travel through the state's gPendingMessage, which ConfigFileExists, FindDbFolder or
 * ConnectLocalDb fill and the caller shows. Installation::load reads the installation settings and
 * fills in the default database folders and the service tool's paths, and the first-start flag
 * lives in the installation's state file under a key made from the computer name.
 */
#include "server/ServerStartup.h"

#include "platform/instance/SingleInstance.h"
#include "platform/profile/Profile.h"
#include "platform/prompt/Prompt.h"
#include "platform/service/Service.h"
#include "server/DbService.h"
#include "server/Log.h"
#include "server/Server.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace server {

namespace {
const QString kCrLf = QStringLiteral("\r\n");

// A setting that cannot be read is logged and comes back empty, so callers treat it as absent.
QString setting(const QString& file, const QString& section, const QString& key) {
    try {
        return profile::readValue(file, section, key).trimmed();
    } catch (const profile::ProfileError& e) {
        qCWarning(lcServer) << "setting" << section << key << "not read:" << e.description();
        return {};
    }
}

}  // namespace

Installation Installation::load(const QString& programDir) {
    Installation i;
    i.folder = service::installationFolderOf(programDir);
    try {
        // Assigning through the Settings base replaces only the members that the settings file
        // supplies.
        static_cast<installation::Settings&>(i) = installation::readSettings(i.settingsFile());
    } catch (const profile::ProfileError& e) {
        // Left empty: the connection then fails with its own message.
        qCWarning(lcServer) << "installation settings not read:" << e.description();
    }
    // With no folders configured, these two folders under the installation are tried, in this
    // order.
    if (i.dbFolders.isEmpty())
        i.dbFolders = {i.folder + QStringLiteral("/db/bin"), i.folder + QStringLiteral("/verezover/bin")};
    i.servicesDir = i.folder + QStringLiteral("/services");
    i.serviceTool = QDir(programDir).filePath(QStringLiteral("skev_service"));
    return i;
}

// By default ending the program leaves the event loop with code 0, and Qt is asked whether a
// notification area exists.
ServerState::ServerState()
    : endProgram([] { QCoreApplication::exit(0); }),
      notificationAreaAvailable([] { return QSystemTrayIcon::isSystemTrayAvailable(); }) {}

ServerState::~ServerState() = default;

void ShowError(const QString& text) { prompt::message(text, kServerTitle, prompt::Icon::Critical); }

bool ConfigFileExists(ServerState& st) {
    const installation::ConfigCheck c = installation::checkConfigFile(st.gConfigFile);
    // Any result other than Present leaves its text in gPendingMessage and gives false.
    if (c == installation::ConfigCheck::Present)
        return true;
    st.gPendingMessage = installation::configCheckText(c);
    return false;
}

QString GetPcName() { return installation::pcName(); }

QString connectionString(const QString& user, const QString& password, int port, const QString& socket) {
    // Database name and host are fixed; port 3307, for instance, adds "port=3307;option=3;".
    return installation::connectionString(QStringLiteral("radivod"), QStringLiteral("localhost"), user, password,
                                          socket, QStringLiteral("port=%1;option=3;").arg(port));
}

int databasePort(const Installation& inst) {
    // The option file the service starts the database with says where it listens.
    for (const QString& candidate : inst.dbFolders) {
        // Only the first candidate that has a my.ini is read, and 3306 is returned when no
        // candidate has one.
        const QString optionFile = QDir(QDir::cleanPath(candidate.trimmed())).filePath(QStringLiteral("my.ini"));
        if (QFileInfo(optionFile).isFile())
            return service::readEndpoint(optionFile).port;
    }
    return 3306;
}

QString firstRunText(const QString& pcName) {
    const QString br2 = kCrLf + kCrLf;
    return QStringLiteral("感谢您使用此软件。") + br2 + QStringLiteral("您是首次运行此软件，请记下您的电脑名称。") +
           QStringLiteral("您的电脑名称是：") + pcName + br2 +
           QStringLiteral(
               "如果你需要运行局域网版，则在客户端软件中，有个Config.ini文件，其中的 "
               "localhost 需要用本机名") +
           pcName + QStringLiteral(" 替换。") + br2 + QStringLiteral("如果您打算使用单机版,则不需要作任何变更。");
}

bool CheckServerStartup(ServerState& st) {
    try {
        // The lock is kept in the state, so it stays held as long as the state lives.
        st.instanceLock = std::make_unique<instance::SingleInstance>(st.instanceName);
        if (!st.instanceLock->acquire()) {
            ShowError(QStringLiteral("本软件只能启动一个实例。"));
            return false;
        }
        st.gConfigFile = QDir(st.programDir).filePath(QStringLiteral("Config.ini"));
        st.gPcName = GetPcName();
        // ConfigFileExists may leave the message empty, and then start-up ends without a dialog.
        if (!ConfigFileExists(st)) {
            if (!st.gPendingMessage.isEmpty())
                ShowError(st.gPendingMessage);
            return false;
        }
        ConnectLocalDb(st);
        // A message left by ConnectLocalDb, once the connection still fails after its restart,
        // ends start-up; a failure of another kind leaves no message and start-up goes on.
        if (!st.gPendingMessage.isEmpty()) {
            ShowError(st.gPendingMessage);
            return false;
        }
    } catch (const odbc::DbError& e) {
        ShowError(e.description());
    } catch (const profile::ProfileError& e) {
        ShowError(e.description());
    } catch (const std::exception& e) {
        ShowError(QString::fromLocal8Bit(e.what()));
    }
    return true;
}

void ConnectLocalDb(ServerState& st) {
    // At most one restart, so a database that never accepts connections cannot keep the loop
    // going.
    bool restartAllowed = true;
    st.gConn = std::make_unique<odbc::Connection>();
    st.gSQL = connectionString(st.inst.user, st.inst.password, databasePort(st.inst), st.inst.socket);
    for (;;) {
        try {
            st.gConn->open(st.gSQL, 15);
            // Success marks the database as in service, which keeps the one-minute check from
            // ending the program.
            st.gDbInService = true;
            return;
        } catch (const odbc::DbError& e) {
            // The driver's text names neither the password nor the connection string.
            qCWarning(lcServer) << "ConnectLocalDb: connection failed:" << e.description();
            // Only a general failure leads to a service restart; any other error returns with no
            // message.
            if (!e.isGeneralFailure())
                return;
            if (restartAllowed) {
                // The stop and start rebuild the service from the current database folder, and the
                // loop then tries the same connection string once more.
                StopDbService(st, false);
                StartDbService(st, false);
                restartAllowed = false;
                continue;
            }
            // After the second failure the text with the help address waits in gPendingMessage for
            // CheckServerStartup.
            st.gPendingMessage = installation::connectionFailureText(st.inst.helpUrl);
            return;
        }
    }
}

namespace {
QString firstRunKey(const ServerState& st) {
    // A computer named PC1 gives the key "computer_PC1"; an empty name gives "computer_unnamed".
    return QStringLiteral("computer_") + (st.gPcName.isEmpty() ? QStringLiteral("unnamed") : st.gPcName);
}

// Remembered once the notice is answered: scripts/run starts the client only
// then, so the login is not left under the server window that follows it.
void rememberFirstRun(ServerState& st) {
    try {
        // The services folder is made if it is missing before the state file is written.
        QDir().mkpath(st.inst.servicesDir);
        profile::writeValue(st.inst.stateFile(), QStringLiteral("FirstRun"), firstRunKey(st), QStringLiteral("done"));
    } catch (const profile::ProfileError& e) {
        // Not remembered: the notice comes again at the next start.
        qCWarning(lcServer) << "first start not remembered:" << e.description();
    }
}
}  // namespace

bool IsFirstRun(ServerState& st) {
    // Any non-empty stored value marks the notice as seen, and a file that cannot be read counts
    // as a first run.
    st.gFirstRun = setting(st.inst.stateFile(), QStringLiteral("FirstRun"), firstRunKey(st)).isEmpty();
    return st.gFirstRun;
}

void DoFirstRun(ServerState& st) {
    QString text;
    try {
        // When the text cannot be made, the first run is still remembered, so the notice is not
        // tried again.
        text = firstRunText(GetPcName());
    } catch (const std::exception& e) {
        qCWarning(lcServer) << "DoFirstRun: notice not made:" << e.what();
        rememberFirstRun(st);
        return;
    }
    // The notice is remembered only after the user closes it, so scripts/run can wait for that.
    prompt::message(text, kServerTitle, prompt::Icon::Information);
    rememberFirstRun(st);
}

std::unique_ptr<Server> Main(ServerState& st) {
    // When start-up ends the program, no window is made and the caller gets nullptr.
    if (!CheckServerStartup(st))
        return nullptr;
    if (IsFirstRun(st))
        DoFirstRun(st);
    // Form_Load must follow construction to set up the icon and the timer and show the window.
    auto w = std::make_unique<Server>(st);
    w->Form_Load();
    return w;
}

}  // namespace server
