// The money detail and money summary lists.
#include "client/queries/FrmMoneySchListMH.h"
#include "client/queries/FrmMoneySchTotalMH.h"
#include "tests/queries/test_search_support.h"

#include <QLabel>
#include <QRadioButton>

namespace {

// Joins the display text of the named fields of each result row with single spaces, giving one
// string per row. No result gives an empty list.
QStringList fields(const SearchWindow& w, const QStringList& names) {
    QStringList v;
    for (int r = 0; w.result() && r < w.result()->recordCount(); ++r) {
        QStringList cells;
        for (const QString& n : names)
            cells << odbc::RecordsetModel::displayText(w.result()->value(r, n));
        v << cells.join(' ');
    }
    return v;
}

// Rows come oldest first by fill date, so row 6 (2024-02-29) leads rows 1, 4, 2, 3 and 5.
// local_money is twice the quantity, so 50 gives 100.
TEST_F(SearchTest, MoneyDetailListsBookedValuesOldestFirst) {
    // A movement without a goods item is never listed.
    st.gConn.execute(
        "INSERT INTO tb_store (part_no, actions, min_qty, balance, isBalance, fill_date) "
        "VALUES ('GONE', 1, 1, 1, 'Y', '2024-01-01 00:00')");
    FrmMoneySchListMH f(st);
    show(f);
    EXPECT_TRUE(ctl<QRadioButton>(f, "Option1_4")->isChecked());
    f.cmdSch_Click();
    EXPECT_EQ(fields(f, {"part_no", "actions", "Min_Qty", "local_money"}),
              QStringList({"P00003 入库 50 100", "P00001 入库 10 20", "P00002 入库 20 40", "P00001 出库 3 6",
                           "P00001 调整 -5 -10", "P00002 退库 2 4"}));
    EXPECT_EQ(ctl<QTableView>(f, "DataGrid1")->model()->headerData(4, Qt::Horizontal).toString(),
              QStringLiteral("折合本位价"));
    // mpdSql runs the shown search again on its own and must find the same six rows.
    EXPECT_EQ(st.gConn.query(f.mpdSql().sql, f.mpdSql().values).recordCount(), 6);

    f.unload();
    show(f);
    // Only current-balance rows below their item's safety stock remain: P00003 at 50 of 100 and
    // P00001 at 2 of 5. P00002 at 22 has safety 0.
    tick(f, "chkLess");
    f.cmdSch_Click();
    EXPECT_EQ(fields(f, {"part_no", "actions"}), QStringList({"P00003 入库", "P00001 调整"}));

    f.unload();
    show(f);
    tick(f, "chkPartNo");
    // A code that matches nothing gives zero rows and no message box.
    setCode(f, "nothing");
    f.cmdSch_Click();
    EXPECT_EQ(ctl<QLabel>(f, "lblResult")->text(), QStringLiteral("找到\u3000%1 条记录.").arg(0));
    EXPECT_TRUE(boxes->boxes.empty());
}

// P00002's two adjustments of +5 and -5 sum to 0 with money 0, and the average price shows 0
// rather than 0 divided by 0. Elsewhere money over quantity is 2, as in 20 over 10.
TEST_F(SearchTest, MoneySummaryTotalsWithoutDividingByZero) {
    // The newest row carries the item's current-balance flag.
    st.gConn.execute("UPDATE tb_store SET isBalance='N' WHERE part_no='P00002'");
    st.gConn.execute(
        "INSERT INTO tb_store (part_no, actions, min_qty, balance, isBalance, local_money, fill_date) "
        "VALUES ('P00002', 4, 5, 27, 'N', 12.5, '2024-03-04 08:00'), "
        "('P00002', 4, -5, 22, 'Y', -12.5, '2024-03-04 08:01')");
    FrmMoneySchTotalMH f(st);
    show(f);
    f.cmdSch_Click();
    EXPECT_EQ(fields(f, {"part_no", "actions", "total", "totalMoney", "avgprice"}),
              QStringList({"P00001 入库 10 20 2", "P00001 出库 3 6 2", "P00001 调整 -5 -10 2", "P00002 入库 20 40 2",
                           "P00002 退库 2 4 2", "P00002 调整 0 0 0", "P00003 入库 50 100 2"}));
    EXPECT_EQ(ctl<QTableView>(f, "DataGrid1")->model()->headerData(5, Qt::Horizontal).toString(),
              QStringLiteral("平均价格"));

    f.unload();
    show(f);
    // Option1_1 keeps only stock-outs: P00001's 3.
    ctl<QRadioButton>(f, "Option1_1")->setChecked(true);
    f.cmdSch_Click();
    EXPECT_EQ(fields(f, {"part_no", "actions", "total"}), QStringList({"P00001 出库 3"}));

    // The date range limits the movements that are summed.
    f.unload();
    show(f);
    tick(f, "chkDate");
    // A one-day range on 2024-03-01 counts the rows at 10:00, at 23:59 and at the next midnight,
    // 2024-03-02 00:00. The adjustment at 00:01 is not counted.
    setDates(f, QDate(2024, 3, 1), QDate(2024, 3, 1));
    f.cmdSch_Click();
    EXPECT_EQ(fields(f, {"part_no", "actions", "total"}),
              QStringList({"P00001 入库 10", "P00001 出库 3", "P00002 入库 20"}));
    EXPECT_TRUE(boxes->boxes.empty());
}

}  // namespace
