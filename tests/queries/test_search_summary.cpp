// The movement summary: totals per item and kind by criteria.
#include "client/queries/FrmStkStaknnf.h"
#include "tests/queries/test_search_support.h"

#include <QLabel>
#include <QRadioButton>

namespace {

// One "part_no actions num" string per result row, in the result's order. No result gives an empty
// list.
QStringList rowsOf(const SearchWindow& w) {
    QStringList v;
    for (int r = 0; w.result() && r < w.result()->recordCount(); ++r)
        v << QStringLiteral("%1 %2 %3")
                 .arg(w.result()->value(r, "part_no").toString(), w.result()->value(r, "actions").toString(),
                      w.result()->value(r, "num").toString());
    return v;
}

TEST_F(SearchTest, SummaryTotalsPerItemAndKindByCriteria) {
    // A named criteria case: set changes the freshly loaded window, and rows holds the expected
    // totals.
    struct Case {
        const char* name;
        std::function<void(MdiForm&)> set;
        QStringList rows;
    };
    const std::vector<Case> cases = {
        {"all kinds",
         [](MdiForm&) {},
         {"P00001 入库 10", "P00001 出库 3", "P00001 调整 -5", "P00002 入库 20", "P00002 退库 2", "P00003 入库 50"}},
        {"adjustments keep their sign",
         [](MdiForm& f) { ctl<QRadioButton>(f, "Option1_3")->setChecked(true); },
         {"P00001 调整 -5"}},
        {"below safety stock: the latest movement only",
         [](MdiForm& f) { tick(f, "chkLess"); },
         {"P00001 调整 -5", "P00003 入库 50"}},
        {"an empty maker is no error and keeps every item with a maker",
         [](MdiForm& f) {
             tick(f, "chkPartMkName");
             setText(f, "txtPartMkName", "");
         },
         {"P00001 入库 10", "P00001 出库 3", "P00001 调整 -5", "P00002 入库 20", "P00002 退库 2", "P00003 入库 50"}},
        {"user",
         [](MdiForm& f) {
             // u2 staffed rows 2, 4 and 6, which gives one movement per item and kind.
             tick(f, "chkUser");
             chooseUser(f, "u2");
         },
         {"P00001 出库 3", "P00002 入库 20", "P00003 入库 50"}},
    };
    FrmStkStaknnf f(st);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Unloading and showing again before each case starts from the loaded defaults, so one
        // case's criteria never carry into the next.
        f.unload();
        show(f);
        EXPECT_TRUE(ctl<QRadioButton>(f, "Option1_4")->isChecked());
        c.set(f);
        f.cmdSch_Click();
        // Streams the box text when a box appears, so a failure shows what the window said.
        EXPECT_TRUE(boxes->boxes.empty()) << (boxes->boxes.empty() ? "" : boxes->last().text.toStdString());
        // Clears the boxes so that each case counts only its own.
        boxes->clear();
        const QStringList& expected = c.rows;
        EXPECT_EQ(rowsOf(f), expected);
        // The count label follows the number of expected rows.
        EXPECT_EQ(ctl<QLabel>(f, "lblResult")->text(), QStringLiteral("找到\u3000%1 条记录.").arg(expected.size()));
        EXPECT_EQ(ctl<QTableView>(f, "DataGrid1")->model()->headerData(3, Qt::Horizontal).toString(),
                  QStringLiteral("出入库总数"));
    }
}

TEST_F(SearchTest, SummaryStartDateAfterEndDateIsRefused) {
    FrmStkStaknnf f(st);
    show(f);
    tick(f, "chkDate");
    // The start date is one day after the end date.
    setDates(f, QDate(2024, 3, 2), QDate(2024, 3, 1));
    f.cmdSch_Click();
    ASSERT_EQ(boxes->boxes.size(), 1u);
    EXPECT_EQ(boxes->last().text, msg(311));
    EXPECT_EQ(boxes->last().title, QStringLiteral("汇总查询"));
    // A refused search leaves no result.
    EXPECT_FALSE(f.result());
}

}  // namespace
