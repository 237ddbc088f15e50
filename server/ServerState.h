#pragma once
// Module state of the server program and the installation settings it reads.

#include "platform/installation/Installation.h"
#include "platform/odbc/Odbc.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace instance {
class SingleInstance;
}

namespace server {

inline const QString kServerTitle = QStringLiteral("公司TovrikV5.0 Server");
constexpr int kVersionMajor = 5;
constexpr int kVersionMinor = 0;
constexpr int kVersionRevision = 46;

// The installation the server belongs to: its settings (dbFolders are tested
// in order) and where its services and tool are.
struct Installation : installation::Settings {
    QString folder;       // holds installation.ini, services/, the database folder
    QString servicesDir;  // <folder>/services
    QString serviceTool;  // the skev_service program

    QString settingsFile() const { return installation::settingsFile(folder); }
    // Remembers the computers the server has started on.
    QString stateFile() const { return servicesDir + QStringLiteral("/server-state.ini"); }

    // Reads the settings of the installation of programDir; the candidates
    // default to <folder>/db/bin and <folder>/verezover/bin.
    static Installation load(const QString& programDir);
};

struct ServerState {
    std::unique_ptr<odbc::Connection> gConn;
    QString gSQL;
    QString gConfigFile;
    QString gPcName;
    QString gPendingMessage;
    bool gFirstRun = false;
    bool gDbInService = false;

    QString programDir;
    Installation inst;
    QString instanceName = QStringLiteral("Skev_Server");
    std::unique_ptr<instance::SingleInstance> instanceLock;
    // Service commands wait this long at most (the tool itself bounds a start).
    int commandTimeoutMs = -1;

    // Ends the program (the application's exit; tests record it).
    std::function<void()> endProgram;
    // Whether the desktop has a notification area for the icon.
    std::function<bool()> notificationAreaAvailable;

    ServerState();
    ~ServerState();
};

}  // namespace server
