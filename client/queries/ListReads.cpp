#include "client/queries/ListReads.h"

#include "client/stock/Ledger.h"

namespace lists {

Statement goodsList() {
    return {.select = QStringLiteral(
                "select Part_No, Part_Name, Part_desc, goods_model, mk_name, safety_num, location, inDate, filler"),
            .from = QStringLiteral(" from verezover.tb_part where Part_No is not null"),
            .order = {{"part_no", "Part_No"}, {"part_name", "Part_Name"}}};
}

Statement balanceList() {
    return {.select = QStringLiteral(
                "select a.part_no as Part_NO, b.part_name as Part_Name, a.balance as balance, b.location as location, "
                "b.safety_num as safety_num, a.fill_date as Fill_Date, a.staff as staff, b.goods_model as goods_model, "
                "b.mk_name as mk_name"),
            .from = QStringLiteral(
                " from verezover.tb_store a, verezover.tb_part b where a.part_no = b.part_no and a.isBalance = 'Y'"),
            // The row id last: rows of one time stamp keep one order in the
            // grid's pages, the printed report and the export.
            .order = {{"a.fill_date", "Fill_Date", true}, {"a.id", {}}}};
}

// Grouped rows are never split: the tail holds the grouping with its order.
Statement movementTotals() {
    return {.select = QStringLiteral("select a.part_no as part_no, b.part_name as part_name, ") + kindNameColumn() +
                      QStringLiteral(", sum(a.min_qty) as num"),
            .from = QStringLiteral(" from verezover.tb_store a, verezover.tb_part b where a.part_no = b.part_no"),
            .tail = QStringLiteral(
                " group by a.part_no, b.part_name, a.actions order by a.part_no, b.part_name, a.actions")};
}

Statement moneyList() {
    return {
        .select = QStringLiteral("select a.part_no as part_no, b.part_name as part_name, ") + kindNameColumn() +
                  QStringLiteral(", "
                                 "a.Min_Qty as Min_Qty, a.local_price as local_price, a.local_money as local_money, "
                                 "a.fill_date as fill_date, a.staff as staff"),
        .from = QStringLiteral(" from verezover.tb_store a, verezover.tb_part b where b.part_no = a.part_no"),
        // The row id last: an item's rows of one minute keep one order in
        // the grid's pages, the printed report and the export.
        .order = {{"a.fill_date", "fill_date"}, {"a.part_no", "part_no"}, {"a.id", {}}}};
}

Statement moneyTotals() {
    return {.select = QStringLiteral("select a.part_no as part_no, b.part_name as part_name, ") + kindNameColumn() +
                      QStringLiteral(", "
                                     "sum(a.min_qty) as total, sum(a.local_money) as totalMoney, "
                                     "case when sum(a.min_qty) <> 0 then round(sum(a.local_money) / sum(a.min_qty), "
                                     "2) else 0 end as avgprice"),
            .from = QStringLiteral(" from verezover.tb_store a, verezover.tb_part b where b.part_no = a.part_no"),
            .tail = QStringLiteral(" group by a.part_no, b.part_name, a.actions")};
}

Statement movementList(bool movementsFirst) {
    // The row id and the kind's number come last, beside the fourteen fields:
    // the hand-over opens exactly the row that was double-clicked.
    Statement s{.select = QStringLiteral("select ") + (movementsFirst ? QStringLiteral("straight_join ") : QString()) +
                          QStringLiteral("a.part_no as Part_NO, b.part_name as Part_Name, ") + kindNameColumn() +
                          QStringLiteral(
                              ", "
                              "a.min_qty as min_qty, a.balance as balance, "
                              "case when a.isBalance = 'Y' then '是' else '否' end as isbalance, "
                              "b.location as location, a.menu as ref_no, a.fill_date as fill_date, a.staff as staff, "
                              "a.aj_rsn as aj_rsn, b.safety_num as safety_num, b.goods_model as goods_model, "
                              "b.mk_name as mk_name, a.id as id, a.actions as kind"),
                .from = QStringLiteral(" from verezover.tb_store a, verezover.tb_part b where a.part_no = b.part_no"),
                .order = {{"a.part_no", "Part_NO"}, {"a.fill_date", "fill_date"}, {"a.id", "id"}},
                // Equal to a.part_no through the join; the server counts the goods'
                // own key in its index order, where a.part_no would take a temporary table.
                .pageKey = QStringLiteral("b.part_no")};
    // Read movements first, the server sorts them without a temporary table,
    // about twice as fast over the whole table; pages by ranges of their key
    // keep that plan.
    // Those pages leave the goods' own fields to be filled in from the goods,
    // and the goods out of the pages unless a criterion names them.
    if (movementsFirst) {
        s.ranges = {QStringLiteral("a.id"), QStringLiteral("verezover.tb_store")};
        s.lookedUp = {.table = QStringLiteral("verezover.tb_part"),
                      .alias = QStringLiteral("b"),
                      .key = QStringLiteral("part_no"),
                      .fields = {{QStringLiteral("part_name"), QStringLiteral("Part_Name")},
                                 {QStringLiteral("location"), QStringLiteral("location")},
                                 {QStringLiteral("safety_num"), QStringLiteral("safety_num")},
                                 {QStringLiteral("goods_model"), QStringLiteral("goods_model")},
                                 {QStringLiteral("mk_name"), QStringLiteral("mk_name")}},
                      .joinedBy = QStringLiteral("Part_NO"),
                      .fromWithout = QStringLiteral(" from verezover.tb_store a where a.part_no is not null")};
    }
    return s;
}

odbc::Recordset search(odbc::Connection& c, const Statement& s, const QVariantList& values) {
    return c.queryPaged(s, values);
}

QString kindNameColumn() {
    using ledger::Kind;
    return QStringLiteral(
               "case a.actions when %1 then '入库' when %2 then '出库' when %3 then '退库' when %4 then '调整' "
               "else '0' end as actions")
        .arg(int(Kind::StockIn))
        .arg(int(Kind::StockOut))
        .arg(int(Kind::Return))
        .arg(int(Kind::Adjust));
}

void addStockLevelAndKind(CriteriaBuilder& b, bool atLeastSafety, bool belowSafety, int kind) {
    if (atLeastSafety)
        b.condition(QStringLiteral("a.isBalance = 'Y' and a.balance >= b.safety_num"));
    if (belowSafety)
        b.condition(QStringLiteral("a.isBalance = 'Y' and a.balance < b.safety_num"));
    if (kind)
        b.equals(QStringLiteral("a.actions"), kind);
}

QStringList activeUserIds(odbc::Connection& c) {
    const odbc::Recordset rs = c.query(QStringLiteral("select user_id,user_name from tb_user where status='Y' "));
    QStringList ids;
    for (int r = 0; r < rs.recordCount(); ++r)
        ids << rs.value(r, QStringLiteral("user_id")).toString();
    return ids;
}

bool goodsOnFile(odbc::Connection& c, const QString& partNo) {
    const QVariant num =
        c.scalar(QStringLiteral("select count(*) as num from verezover.tb_part where part_no = ?"), {partNo});
    return num.toLongLong() == 1;
}

std::optional<QString> stillListed(odbc::Connection& c, const ListedMovement& row) {
    const odbc::Recordset found =
        c.query(QStringLiteral("select id, aj_rsn as rsn from verezover.tb_store where id = ? and part_no = ? "
                               "and actions = ? and min_qty = ? and isbalance = ?"),
                {row.id, row.partNo, row.kind, row.qty, row.isBalance ? QStringLiteral("Y") : QStringLiteral("N")});
    if (found.recordCount() != 1)
        return std::nullopt;
    return found.value(0, QStringLiteral("rsn")).toString();
}

odbc::Recordset runAgain(odbc::Connection& c, const LastSearch& search) {
    return search.parts.select.isEmpty() ? c.query(search.sql, search.values)
                                         : c.queryPaged(search.parts, search.values);
}

const char* const kWarningStatement =
    "SELECT a.Part_No, b.Part_Name, b.Safety_Num, a.Balance, a.isbalance, a.Fill_Date, a.staff "
    "FROM tb_store a, tb_part b WHERE b.part_no = a.part_no AND a.isBalance = 'Y' AND a.balance < b.safety_num";

odbc::Recordset belowSafetyStock(odbc::Connection& c) { return c.query(QString::fromLatin1(kWarningStatement)); }

}  // namespace lists
