#pragma once
// A failure the window's design keeps silent (a hand-over, a header sort, a
// report without rows): no box, only the line in the client's log.

#include "client/foundation/Feedback.h"
#include "client/foundation/Log.h"

#include <QString>

#include <exception>

inline void logSilentFailure(const std::exception& e, const QString& where) {
    qCWarning(lcClient).noquote() << where << "failed:" << feedback::failureText(e);
}
