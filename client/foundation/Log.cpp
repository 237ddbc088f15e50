/*
 * Defines the client's logging category lcClient under the name skev.client.
 */
#include "client/foundation/Log.h"

Q_LOGGING_CATEGORY(lcClient, "skev.client")
