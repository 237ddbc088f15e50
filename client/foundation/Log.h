#pragma once
// The client's log (standard error and log/client.log of the installation, see
// platform/logfile). Handlers that end silently for the user still leave a line
// here: where it happened and what was caught. Never a password or a
// connection string.

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcClient)
