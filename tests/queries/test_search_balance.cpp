// The current-balance list: one current-balance row per item, newest first,
// by criteria; its captions and its export.
#include "client/queries/FrmMoneySchListMH.h"
#include "client/queries/FrmPtSchTotalMH.h"
#include "platform/desktop/Opener.h"
#include "platform/spreadsheet/Workbook.h"
#include "tests/queries/test_search_support.h"

#include <QFile>
#include <QHeaderView>
#include <QProcess>

namespace {

TEST_F(SearchTest, BalanceListShowsEachItemsCurrentRowByCriteria) {
    struct Case {
        const char* name;
        std::function<void(MdiForm&)> set;
        QStringList codes;
    };
    const QDate d0301(2024, 3, 1);
    const std::vector<Case> cases = {
        {"no criterion: one row per item with movements, newest first",
         [](MdiForm&) {},
         {"P00002", "P00001", "P00003"}},
        {"below safety stock", [](MdiForm& f) { tick(f, "chkLess"); }, {"P00001", "P00003"}},
        {"at or above", [](MdiForm& f) { tick(f, "chkMore"); }, {"P00002"}},
        {"code contains the text",
         [](MdiForm& f) {
             tick(f, "chkPartNo");
             setCode(f, "0001");
         },
         {"P00001"}},
        {"person of the latest movement",
         [](MdiForm& f) {
             tick(f, "chkUser");
             chooseUser(f, "u2");
         },
         {"P00003"}},
        // P00001 moved on 3-1 but its latest movement is 3-2 00:01.
        {"date of the latest movement only",
         [d0301](MdiForm& f) {
             tick(f, "chkDate");
             setDates(f, d0301, d0301);
         },
         {}},
    };
    st.gConn.execute("INSERT INTO tb_part (part_no, part_name, safety_num) VALUES ('P00009', '无动', 10)");
    FrmPtSchTotalMH f(st);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        f.unload();
        show(f);
        c.set(f);
        f.cmdSch_Click();
        EXPECT_TRUE(boxes->boxes.empty());
        EXPECT_EQ(column(f, "Part_NO"), c.codes);
        EXPECT_EQ(st.gConn.query(f.jcSql().sql, f.jcSql().values).recordCount(), c.codes.size());
        auto* g = ctl<QTableView>(f, "DataGrid1");
        ASSERT_EQ(g->model()->columnCount(), 9);
        QStringList heads;
        for (int i = 0; i < 6; ++i)
            heads << g->model()->headerData(i, Qt::Horizontal).toString();
        EXPECT_EQ(heads, QStringList({"物品编码", "物品名称", "结存", "位置", "安全库存", "操作日期"}));
        for (int i = 6; i < 9; ++i)
            EXPECT_TRUE(g->horizontalHeader()->isSectionHidden(i));
    }
}

TEST_F(SearchTest, BalanceListExportHasNineColumnsTheLastThreeWithoutCaptions) {
    QStringList shown;
    auto previous = desktop::setOpener([&](const QString& p, QString*) {
        shown << p;
        return true;
    });
    FrmPtSchTotalMH f(st);
    show(f);
    f.cmdSch_Click();
    ctl<QAbstractButton>(f, "cmdExl")->click();
    desktop::setOpener(previous);
    ASSERT_EQ(shown.size(), 1);
    QProcess p;
    p.start("unzip", {"-p", shown[0], "xl/worksheets/sheet1.xml"});
    p.waitForFinished();
    const QString sheet = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_TRUE(sheet.contains(R"(r="I2")"));   // staff, ninth column, has data
    EXPECT_TRUE(sheet.contains(R"(r="F1")"));   // 操作日期
    EXPECT_FALSE(sheet.contains(R"(r="G1")"));  // no captions over staff, model, maker
    QFile::remove(shown[0]);
}

// More rows than one statement fetches whole, so the grid reads them in
// pages, and many rows tying on the sort keys: an item's stock-in and its
// stock-out booked in the same minute, and a few minutes for all items. The
// grid and the printed report (its statement run whole) list the rows in the
// same order.
TEST_F(SearchTest, GridAndReportListTyingRowsInOneOrder) {
    st.gConn.execute("DELETE FROM tb_store");
    st.gConn.execute(
        "INSERT INTO tb_part (part_no, part_name) "
        "SELECT CONCAT('T', LPAD(seq, 5, '0')), 'tie' FROM seq_1_to_22000");
    // Rows of one minute are spread over the items and booked out of order.
    st.gConn.execute(
        "INSERT INTO tb_store (part_no, actions, min_qty, balance, isBalance, fill_date, staff, local_price, "
        "local_money) "
        "SELECT CONCAT('T', LPAD((seq DIV 2) * 7919 % 22000 + 1, 5, '0')), 1 + (seq % 2), 1, 1, "
        "IF(seq % 2 = 1, 'Y', 'N'), '2024-03-01 08:00' + INTERVAL ((seq DIV 2) % 40) MINUTE, 'u1', 1, 1 "
        "FROM seq_0_to_43999");
    ASSERT_EQ(count("SELECT COUNT(*) FROM tb_store WHERE isBalance = 'Y'"), 22000);
    FrmPtSchTotalMH balances(st);
    FrmMoneySchListMH money(st);
    for (SearchWindow* w : std::initializer_list<SearchWindow*>{&balances, &money}) {
        SCOPED_TRACE(w->caption().toStdString());
        show(*w);
        w->cmdSch_Click();
        ASSERT_TRUE(boxes->boxes.empty());
        auto* grid = ctl<QTableView>(*w, "DataGrid1")->model();
        // The report's data source: the last search run again, as one statement.
        odbc::RecordsetModel printed;
        printed.setRecordset(
            std::make_shared<odbc::Recordset>(st.gConn.query(w->lastSearch().sql, w->lastSearch().values)));
        ASSERT_EQ(grid->rowCount(), printed.rowCount());
        ASSERT_GT(grid->rowCount(), 20000);
        int differ = 0;
        for (int r = 0; r < grid->rowCount(); ++r)
            for (int c = 0; c < printed.columnCount(); ++c)
                if (grid->index(r, c).data() != printed.index(r, c).data()) {
                    ++differ;
                    break;
                }
        EXPECT_EQ(differ, 0) << "rows in another place on paper";
    }
}

}  // namespace
