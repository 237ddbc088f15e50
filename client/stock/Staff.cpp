/*
 * Lists the ids of the active tb_user rows whose role is manager or normal level, leaving out the
 * on-behalf account.
 */
#include "client/stock/Staff.h"

#include "client/foundation/Codes.h"

namespace staff {

QStringList bookable(odbc::Connection& c) {
    const odbc::Recordset rs = c.query(QStringLiteral("select user_id,user_name,role from tb_user where status='Y' "));
    QStringList ids;
    for (int i = 0; i < rs.recordCount(); ++i) {
        const QVariant role = rs.value(i, QStringLiteral("role"));
        const QString id = rs.value(i, QStringLiteral("user_id")).toString();
        // A missing or blank role is skipped before toInt(), so it can never count as a level.
        if (!role.isValid() || role.toString().trimmed().isEmpty())
            continue;
        const int r = role.toInt();
        if ((r == userlevel::kManager || r == userlevel::kNormal) && !recordsForOthers(id))
            ids << id;
    }
    return ids;
}

}  // namespace staff
