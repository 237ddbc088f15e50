#pragma once
// The client's module state: one object for the whole run, made by the entry
// and handed to every window; tests make a fresh one. Member names are the ones
// every window uses.

#include "client/foundation/Codes.h"
#include "platform/installation/Installation.h"
#include "platform/odbc/Odbc.h"

#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>

class WindowRegistry;

namespace instance {
class SingleInstance;
}

// What the installation settings file (installation.ini beside the program,
// readable by its owner only) provides. Never logged or shown.
using InstallSettings = installation::Settings;

struct AppState {
    // Fixed titles.
    static inline const QString kClientTitle = QStringLiteral("公司TovrikV5.0 Client");
    static inline const QString kShortTitle = QStringLiteral("公司TovrikV5.0");
    static inline const QString kAppTitle = QStringLiteral("公司Tovrik_客户端");

    QString programDir;  // folder of the executable (Config.ini lives there)
    InstallSettings settings;

    odbc::Connection gConn;
    QString gSQL;
    QString gConfigFile;
    QString gServerName;
    QString gLastUser;
    QString gPendingMessage;
    std::array<QString, 3> gLangCol;
    short gLangIdx = 0;
    std::unique_ptr<odbc::Recordset> gLangRs;
    QString gUserID;
    QString gUserName;
    short gUserRole = 0;
    short gChgErrDays = 0;
    bool gHasWarning = false;
    short gSchKind = schkind::kStockIn;
    short gPickFor = pickfor::kNone;  // the entry window waiting for a picked code
    QString gPickedPartNo;
    QString gEditPartNo;
    bool gPwdForOther = false;
    QString gPwdUserID;
    std::array<QString, 16> gStockCaps;
    bool gStockCapsSet = false;
    std::array<QString, 12> gMoneyListCaps;
    bool gMoneyListCapsSet = false;
    std::array<QString, 6> gMoneyTotalCaps;
    bool gMoneyTotalCapsSet = false;
    bool gLoggingOut = false;

    // Wires set by the entry: the ledger's low-stock count (client/stock) and the
    // main window's public setInterval (a no-op until a main window exists).
    std::function<int()> lowStockCount;
    std::function<void()> setInterval = [] {};

    WindowRegistry* windows = nullptr;

    // The client's single-instance lock, taken by start-up and held for the run.
    std::shared_ptr<instance::SingleInstance> instanceGuard;
    // Ends the program at once (the login's cancel, a confirmed exit). Empty:
    // quits the event loop; tests put a recorder here.
    std::function<void()> endProgram;

    // Current language column ("chs" for the client).
    QString langColumn() const { return gLangIdx >= 1 && gLangIdx <= 3 ? gLangCol[gLangIdx - 1] : QString(); }
};
