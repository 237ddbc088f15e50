#pragma once
// The people a movement can be booked to by the account that records on
// behalf of others ("engrecord"): a read of tb_user, the entry windows' staff
// list.

#include "platform/odbc/Odbc.h"

#include <QStringList>

namespace staff {

// The account that records on behalf of others: the entry windows give it a
// staff list to choose from, and it is on no staff list itself.
inline const QString kOnBehalfAccount = QStringLiteral("engrecord");
// The login id is that account's, compared case-sensitively.
inline bool recordsForOthers(const QString& userId) { return userId == kOnBehalfAccount; }

// The user_id of every active user of level 2 or 3 other than kOnBehalfAccount,
// in the order the database returns them.
QStringList bookable(odbc::Connection& c);

}  // namespace staff
