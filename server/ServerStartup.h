#pragma once
// Start-up of the server program: single instance, Config.ini, the test
// connection with its one service restart, the first-start notice.

#include "server/ServerState.h"

#include <QString>

#include <memory>

namespace server {

class Server;

// The start-up sequence; the loaded window, or nullptr when start-up ended
// the program.
std::unique_ptr<Server> Main(ServerState& st);
// False when the program is to end.
bool CheckServerStartup(ServerState& st);
void ConnectLocalDb(ServerState& st);
// True until the first-start notice of this computer has been answered.
bool IsFirstRun(ServerState& st);
// Shows the notice, then remembers that this computer has seen it.
void DoFirstRun(ServerState& st);

// The routines shared with the client, with the server's title.
void ShowError(const QString& text);
bool ConfigFileExists(ServerState& st);
QString GetPcName();

// The local database's connection string, on the database's own port.
QString connectionString(const QString& user, const QString& password, int port, const QString& socket = {});
// The port= of the first database folder's my.ini; 3306 when it names none.
int databasePort(const Installation& inst);
QString firstRunText(const QString& pcName);

}  // namespace server
