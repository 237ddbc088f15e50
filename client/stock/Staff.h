#pragma once
// The people a movement can be booked to by the account that records on
// behalf of others ("engrecord"): a read of tb_user, the entry windows' staff
// list.

#include "platform/odbc/Odbc.h"

#include <QStringList>

namespace staff {

// The user_id of every active user of level 2 or 3 other than "engrecord", in
// the order the database returns them.
QStringList bookable(odbc::Connection& c);

}  // namespace staff
