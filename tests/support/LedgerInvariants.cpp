/*
 * Runs two SQL checks over tb_store, for one item or all of them, and turns each offending row
 * into a readable line under a shared cap.
 */
#include "tests/support/LedgerInvariants.h"

QStringList ledgerInvariantViolations(odbc::Connection& c, const QString& partNo, int limit) {
    // The filter goes into both FROM clauses through %1, and the item is bound to its placeholder;
    // an empty partNo checks every item and binds nothing.
    const QString only = partNo.isEmpty() ? QString() : QStringLiteral(" WHERE part_no=?");
    const QVariantList args = partNo.isEmpty() ? QVariantList() : QVariantList{partNo};
    QStringList out;
    int more = 0;
    // Faults past the limit are only counted: with limit 20 and 25 faults, the result is 20 lines
    // and then "... and 5 more".
    auto add = [&](const QString& line) {
        if (out.size() < limit)
            out << line;
        else
            ++more;
    };

    // Rule 1: the expected balance is the running sum of the signed quantities.
    const odbc::Recordset r1 =
        c.query(QStringLiteral("SELECT id, part_no, actions, min_qty, balance, expected FROM ("
                               " SELECT id, part_no, actions, min_qty, balance,"
                               "  SUM(CASE actions WHEN 2 THEN -CAST(min_qty AS SIGNED) ELSE min_qty END)"
                               "   OVER (PARTITION BY part_no ORDER BY id) AS expected"
                               " FROM tb_store%1) t WHERE balance <> expected OR actions NOT IN (1,2,3,4) ORDER BY id")
                    .arg(only),
                args);
    // The window sum over an item's rows in id order gives the expected balance, where kind 2
    // subtracts and every other kind adds. For example, +5 and then 2 of kind 2 expect 5 and then
    // 3. A kind outside 1 to 4 is reported even when its balance matches.
    for (int i = 0; i < r1.recordCount(); ++i)
        add(QStringLiteral("row %1 of %2 (kind %3, qty %4): balance %5, expected %6")
                .arg(r1.value(i, "id").toLongLong())
                .arg(r1.value(i, "part_no").toString())
                .arg(r1.value(i, "actions").toLongLong())
                .arg(r1.value(i, "min_qty").toLongLong())
                .arg(r1.value(i, "balance").toLongLong())
                .arg(r1.value(i, "expected").toLongLong()));

    // Rule 2: one 'Y' row per item, on its greatest id; no other flag values.
    const odbc::Recordset r2 =
        c.query(QStringLiteral("SELECT part_no, SUM(isBalance='Y') AS ny, SUM(isBalance NOT IN ('Y','N')) AS bad,"
                               " MAX(id) AS maxid, MAX(CASE WHEN isBalance='Y' THEN id END) AS yid"
                               " FROM tb_store%1 GROUP BY part_no"
                               " HAVING ny <> 1 OR bad > 0 OR yid IS NULL OR yid <> maxid ORDER BY part_no")
                    .arg(only),
                args);
    // An item is reported with no 'Y' row, several 'Y' rows, any flag other than 'Y' or 'N', or
    // its 'Y' row not on its greatest id; yid is NULL without a 'Y' row.
    for (int i = 0; i < r2.recordCount(); ++i)
        add(QStringLiteral("item %1: %2 'Y' rows, %3 bad flags, 'Y' on id %4, last id %5")
                .arg(r2.value(i, "part_no").toString())
                .arg(r2.value(i, "ny").toLongLong())
                .arg(r2.value(i, "bad").toLongLong())
                .arg(r2.value(i, "yid").isValid() ? r2.value(i, "yid").toString() : QStringLiteral("none"))
                .arg(r2.value(i, "maxid").toLongLong()));
    if (more)
        out << QStringLiteral("... and %1 more").arg(more);
    return out;
}
