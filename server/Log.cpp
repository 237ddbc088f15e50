/*
 * Defines the server's log category and a helper that logs whatever exception is being handled.
 */
#include "server/Log.h"

#include <exception>

Q_LOGGING_CATEGORY(lcServer, "skev.server")

namespace server {

void logCaught(const char* where) {
    try {
        // Rethrowing the current exception lets one helper tell a std::exception from anything
        // else.
        throw;
    } catch (const std::exception& e) {
        qCWarning(lcServer) << where << e.what();
    } catch (...) {
        qCWarning(lcServer) << where << "unknown error";
    }
}

}  // namespace server
