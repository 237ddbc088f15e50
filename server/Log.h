#pragma once
// The server program's log (standard error and log/server.log of the
// installation, see platform/logfile). Handlers that end silently for the user still
// leave a line here: where it happened and what was caught. Never a password
// or a connection string.

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcServer)

namespace server {

// Logs the error being handled, after where; call it from a catch block only.
void logCaught(const char* where);

}  // namespace server
