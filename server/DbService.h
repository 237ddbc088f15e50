#pragma once
// The database service commands of the server program: each runs the
// skev_service tool as a child process and waits for it.

#include "server/ServerState.h"

#include <QString>

#include <optional>

namespace server {

// The service the server keeps registered.
inline const QString kServiceName = QStringLiteral("mysql");
inline const QString kServiceKey = QStringLiteral("SYSTEM\\ControlSet001\\Services\\MySQL");

// "请检查数据库路径.强烈建议放在<root of the first candidate>下."
QString folderMessage(const Installation& inst);
// The first candidate that exists, in the form the commands use (lower case
// where that names the same folder). When none exists: the folder message is
// left in gPendingMessage and shown, and nothing is returned.
std::optional<QString> FindDbFolder(ServerState& st);

// The command lines, as RunAndWait gets them.
QString installCommand(const ServerState& st, const QString& folder);
QString startCommand(const ServerState& st);
QString stopCommand(const ServerState& st);
QString removeCommand(const ServerState& st);
// The start command written into the service's "ImagePath".
QString imagePathFor(const QString& folder);

bool StartDbService(ServerState& st, bool showMessage);
// False, with "数据库服务停止失败." when showMessage is set, when the stop tool
// did not stop the service.
bool StopDbService(ServerState& st, bool showMessage);

// Starts the command line as a child process, lets waiting window events run
// once, then waits for the process to end (timeoutMs -1: no limit) and returns
// its exit code, -1 when it was killed or crashed. Throws std::runtime_error
// when the command cannot be started.
int RunAndWait(const QString& commandLine, int timeoutMs = -1);

// Registry values of services, in place of the system registry.
class clsadvbs {
public:
    // machineHive: the folder of service definitions (the "m" root).
    explicit clsadvbs(QString machineHive);
    // c "m" (local machine) or "u" (current user; holds no keys here). Opens the
    // existing key only: a key that does not exist gets nothing written.
    void setRegValue(const QString& c, const QString& lpSubKey, const QString& itemName, const QString& itemvalue,
                     bool isReg_SZ);

private:
    QString machineHive_;
};

}  // namespace server
