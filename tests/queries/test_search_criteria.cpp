// The criteria of the movement list and the goods list, typed into the
// windows and run against the database: each criterion alone, combined,
// wildcards, quotes, commas and parentheses, the date bounds, the checks and
// their messages, and the header sort.

#include "client/foundation/FormUtil.h"
#include "client/queries/CriteriaBuilder.h"
#include "client/queries/FrmPtSchListMH.h"
#include "client/queries/FrmSchInfoINa.h"
#include "client/queries/ListReads.h"
#include "tests/queries/test_search_support.h"

#include <QApplication>
#include <QLabel>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>

#include <functional>

namespace {

// One scenario run through a window: the label is passed to SCOPED_TRACE, set fills in the
// criteria, and expected is compared in order with the result column. set takes an MdiForm, so the
// same type serves both query windows.
struct Case {
    const char* name;
    std::function<void(MdiForm&)> set;
    QStringList expected;  // movement list: row ids; goods list: codes
};

// Turns ints into their decimal text so they compare with the "id" column as column() reads it,
// e.g. ids({1, 3}) gives {"1", "3"}. An empty list gives an empty QStringList, which is how the
// no-match cases expect zero rows.
QStringList ids(std::initializer_list<int> v) {
    QStringList s;
    for (int i : v)
        s << QString::number(i);
    return s;
}

}  // namespace

// Each case runs on one window that is unloaded and shown again first, so no criterion from an
// earlier case should carry over. The checks are: no message box, the ids in order, the count
// label, the switch to the result tab, and that the stored statement with its stored values gives
// the same count when run again.
TEST_F(SearchTest, MovementListCriteriaAgainstTheDatabase) {
    // The day used by the date cases. The one-day case expects a row stamped at 00:00 of the
    // following day to be inside the range.
    const QDate d0301(2024, 3, 1);
    // One case a line or two.
    // clang-format off
    const std::vector<Case> cases = {
        {"no criterion, all kinds", [](MdiForm&) {}, ids({1, 2, 3, 4, 5, 6})},
        {"code", [](MdiForm& f) { tick(f, "chkPartNo"); setCode(f, "P00001"); }, ids({1, 2, 3})},
        {"code is a part of the text", [](MdiForm& f) { tick(f, "chkPartNo"); setCode(f, "0003"); }, ids({6})},
        {"typed % is a wildcard", [](MdiForm& f) { tick(f, "chkPartNo"); setCode(f, "P%3"); }, ids({6})},
        {"typed _ is a wildcard", [](MdiForm& f) { tick(f, "chkMchMod"); setText(f, "txtMchMod", "X_1"); },
         ids({4, 5, 6})},
        {"name with an ASCII comma matches the stored full-width one",
         [](MdiForm& f) { tick(f, "chkPartName"); setText(f, "txtPartName", "螺丝,M3"); }, ids({1, 2, 3})},
        {"name holding %", [](MdiForm& f) { tick(f, "chkPartName"); setText(f, "txtPartName", "0%纯"); },
         ids({4, 5})},
        {"a backslash matches itself", [](MdiForm& f) { tick(f, "chkPartName"); setText(f, "txtPartName", "a\\b"); },
         ids({6})},
        {"maker with parentheses", [](MdiForm& f) { tick(f, "chkPartMkName"); setText(f, "txtPartMkName", "厂(北京)"); },
         ids({4, 5})},
        {"an apostrophe is a plain character", [](MdiForm& f) { tick(f, "chkPartName"); setText(f, "txtPartName", "x' or '1'='1"); },
         ids({})},
        {"user", [](MdiForm& f) { tick(f, "chkUser"); chooseUser(f, "u1"); }, ids({1, 3, 5})},
        {"one day: its 00:00 after is in, 00:01 is not",
         [d0301](MdiForm& f) { tick(f, "chkDate"); setDates(f, d0301, d0301); }, ids({1, 2, 4})},
        {"two days", [d0301](MdiForm& f) { tick(f, "chkDate"); setDates(f, d0301, d0301.addDays(1)); },
         ids({1, 2, 3, 4, 5})},
        {"stock-in only", [](MdiForm& f) { ctl<QRadioButton>(f, "Option1_0")->setChecked(true); }, ids({1, 4, 6})},
        {"adjustments only", [](MdiForm& f) { ctl<QRadioButton>(f, "Option1_3")->setChecked(true); }, ids({3})},
        {"below safety stock: current rows only", [](MdiForm& f) { tick(f, "chkLess"); }, ids({3, 6})},
        {"at or above safety stock", [](MdiForm& f) { tick(f, "chkMore"); }, ids({5})},
        {"combined",
         [](MdiForm& f) {
             // A partial code that matches every item, user u1 and adjustments only. Of the six
             // rows only 3 meets all three, so the criteria are joined, not taken as alternatives.
             tick(f, "chkPartNo");
             setCode(f, "P0000");
             tick(f, "chkUser");
             chooseUser(f, "u1");
             ctl<QRadioButton>(f, "Option1_3")->setChecked(true);
         },
         ids({3})},
        {"combined with no match",
         [d0301](MdiForm& f) {
             // User u2 together with a day two after d0301 matches nothing. An empty result still
             // passes every check, and the label then reads a count of 0.
             tick(f, "chkUser");
             chooseUser(f, "u2");
             tick(f, "chkDate");
             setDates(f, d0301.addDays(2), d0301.addDays(2));
         },
         ids({})},
    };
    // clang-format on
    st.gSchKind = 9;  // all kinds
    // One window serves all cases. unload() comes before every show(), including the first, so
    // unloading a window that was never shown must do no harm.
    FrmPtSchListMH f(st);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        f.unload();
        show(f);
        c.set(f);
        f.cmdSch_Click();
        // The last box's text is streamed only when a box exists, so a failure shows the message.
        // The clear() after it stops one case's box from failing the next cases.
        EXPECT_TRUE(boxes->boxes.empty()) << (boxes->boxes.empty() ? "" : boxes->last().text.toStdString());
        boxes->clear();
        // ASSERT stops the case here if there is no result, before column() reads it.
        ASSERT_TRUE(f.result());
        EXPECT_EQ(column(f, "id"), c.expected);
        // The count comes from the expected size: ids({1, 2, 3}) expects "找到" then U+3000, then "3
        // 条记录.".
        EXPECT_EQ(ctl<QLabel>(f, "lblResult")->text(), QStringLiteral("找到\u3000%1 条记录.").arg(c.expected.size()));
        // A successful search switches SSTab1 to index 1, the result page.
        EXPECT_EQ(ctl<QTabWidget>(f, "SSTab1")->currentIndex(), 1);
        // The last search can be run again as it stands, with its values.
        EXPECT_EQ(st.gConn.query(f.kmxSql().sql, f.kmxSql().values).recordCount(), c.expected.size());
    }
}

// gSchKind 1 presets Option1_1. Running the search rewrites the ASCII comma, parentheses and
// apostrophe typed into the name and maker boxes into full-width forms, in the boxes themselves.
TEST_F(SearchTest, MovementListShowsConvertedCriteriaAndTheReasonColumnRule) {
    st.gSchKind = 1;  // stock-out preset
    FrmPtSchListMH f(st);
    show(f);
    EXPECT_TRUE(ctl<QRadioButton>(f, "Option1_1")->isChecked());
    tick(f, "chkPartName");
    setText(f, "txtPartName", "螺丝,M3");
    tick(f, "chkPartMkName");
    setText(f, "txtPartMkName", "甲(厂)'");
    f.cmdSch_Click();
    // The name box now holds the full-width comma, which is what is searched for and what matches
    // the stored name.
    EXPECT_EQ(ctl<QLineEdit>(f, "txtPartName")->text(), QStringLiteral("螺丝，M3"));
    // The parentheses become full-width ones and the apostrophe becomes a full-width quotation
    // mark.
    EXPECT_EQ(ctl<QLineEdit>(f, "txtPartMkName")->text(), QStringLiteral("甲（厂）“"));
    // No stock-out row has this maker, so the result has 0 records and the grid model stays empty.
    EXPECT_EQ(f.result()->recordCount(), 0);
    // No rows: the grid stays unbound.
    EXPECT_EQ(ctl<QTableView>(f, "DataGrid1")->model()->rowCount(), 0);

    // Unticking the maker leaves only the name criterion. Under the stock-out preset that matches
    // row 2 alone.
    tick(f, "chkPartMkName", false);
    f.cmdSch_Click();
    ASSERT_EQ(column(f, "id"), ids({2}));
    QTableView* g = ctl<QTableView>(f, "DataGrid1");
    // The recordset also carries id, but the grid model exposes only 14 columns.
    EXPECT_EQ(g->model()->columnCount(), 14);  // the row id is not a grid column
    // Column 2 shows the kind as its name, not as the stored actions number.
    EXPECT_EQ(g->model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("操作类型"));
    EXPECT_EQ(g->model()->data(g->model()->index(0, 2)).toString(), QStringLiteral("出库"));
    // Column 5 is isbalance, mapped to 是 for 'Y' and 否 otherwise, as in the plain statement of the
    // last test.
    EXPECT_EQ(g->model()->data(g->model()->index(0, 5)).toString(), QStringLiteral("否"));
    // Under the stock-out preset the reason column (10) is hidden, and so are columns 11 to 13.
    EXPECT_TRUE(g->isColumnHidden(10));
    for (int c = 11; c < 14; ++c)
        EXPECT_TRUE(g->isColumnHidden(c)) << c;

    // With Option1_4, rows of the in, out and adjustment kinds all match the name, and the reason
    // column becomes visible.
    ctl<QRadioButton>(f, "Option1_4")->setChecked(true);
    f.cmdSch_Click();
    EXPECT_FALSE(g->isColumnHidden(10));
    EXPECT_EQ(column(f, "id"), ids({1, 2, 3}));
    // The kinds show as names in id order. Only the adjustment row (3) is a current balance row,
    // so it alone shows 是.
    EXPECT_EQ(column(f, "actions"), (QStringList{"入库", "出库", "调整"}));
    EXPECT_EQ(column(f, "isbalance"), (QStringList{"否", "否", "是"}));
}

// The goods list uses the same Case loop, but expected holds codes from the Part_No column. This
// window keeps the name and location exactly as typed and converts only the code, model and maker.
TEST_F(SearchTest, GoodsListCriteriaAgainstTheDatabase) {
    const QDate d0301(2024, 3, 1);
    const std::vector<Case> cases = {
        {"no criterion", [](MdiForm&) {}, {"P00001", "P00002", "P00003"}},
        {"code",
         [](MdiForm& f) {
             // "02" occurs inside P00002 only, so the code matches as a substring.
             tick(f, "chkPartNo");
             setCode(f, "02");
         },
         {"P00002"}},
        // The name is searched exactly as typed: the stored name holds the full-width comma.
        {"name with an ASCII comma is not converted",
         [](MdiForm& f) {
             // With no conversion, the ASCII comma differs from the stored full-width one and
             // nothing matches.
             tick(f, "chkPartName");
             setText(f, "txtPartName", "螺丝,M3");
         },
         {}},
        {"name with the full-width comma",
         [](MdiForm& f) {
             tick(f, "chkPartName");
             setText(f, "txtPartName", "螺丝，");
         },
         {"P00001"}},
        {"location with an apostrophe and a comma, as typed",
         [](MdiForm& f) {
             // An apostrophe and a comma in the location are matched literally as typed, and
             // P00003's location holds them.
             tick(f, "chkLocation");
             setText(f, "txtLocation", "C'3,");
         },
         {"P00003"}},
        {"maker, converted",
         [](MdiForm& f) {
             // In this window the maker controls are spelt with a lowercase p. The typed
             // parentheses are converted to full-width before matching, and then they match
             // P00002.
             tick(f, "chkpartMkName");
             setText(f, "txtpartMkName", "(北京)");
         },
         {"P00002"}},
        {"model with _",
         [](MdiForm& f) {
             // _ matches any single character, so both models of the form X plus one character are
             // found.
             tick(f, "chkMchMod");
             setText(f, "txtMchMod", "X_");
         },
         {"P00002", "P00003"}},
        {"user",
         [](MdiForm& f) {
             tick(f, "chkUser");
             chooseUser(f, "u2");
         },
         {"P00002", "P00003"}},
        {"one day: 00:00 after it is in, 00:01 is not",
         [d0301](MdiForm& f) {
             // Same day bound as in the movement list: a row stamped at 00:00 of the next day is
             // included, one at 00:01 is not.
             tick(f, "chkDate");
             setDates(f, d0301, d0301);
         },
         {"P00001", "P00002"}},
        {"combined",
         [d0301](MdiForm& f) {
             tick(f, "chkPartNo");
             setCode(f, "P0000");
             tick(f, "chkUser");
             chooseUser(f, "u2");
             tick(f, "chkDate");
             setDates(f, d0301, d0301);
         },
         {"P00002"}},
    };
    // One goods window is reused; each case unloads and shows it again.
    FrmSchInfoINa f(st);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        f.unload();
        show(f);
        c.set(f);
        f.cmdSch_Click();
        EXPECT_TRUE(boxes->boxes.empty()) << (boxes->boxes.empty() ? "" : boxes->last().text.toStdString());
        boxes->clear();
        // The goods list names its code column Part_No, not part_no as the movement list does.
        EXPECT_EQ(column(f, "Part_No"), c.expected);
        EXPECT_EQ(st.gConn.query(f.infoSql().sql, f.infoSql().values).recordCount(), c.expected.size());
        // Always bound, also when empty, with the language rows as captions.
        QTableView* g = ctl<QTableView>(f, "DataGrid1");
        // The grid is bound with 9 columns even for an empty result. Columns 0 and 7 take captions
        // from msg(), and column 8 shows its field name as the caption.
        EXPECT_EQ(g->model()->columnCount(), 9);
        EXPECT_EQ(g->model()->headerData(0, Qt::Horizontal).toString(), msg(503));
        EXPECT_EQ(g->model()->headerData(7, Qt::Horizontal).toString(), msg(510));
        EXPECT_EQ(g->model()->headerData(8, Qt::Horizontal).toString(), QStringLiteral("filler"));
    }
}

// The code box (Combo1) gets the apostrophe and comma converted and the model gets full-width
// parentheses, while the name and location keep their ASCII text. No item matches, yet the search
// runs without a box and shows a count of 0.
TEST_F(SearchTest, GoodsListConvertsCodeModelAndMakerOnly) {
    FrmSchInfoINa f(st);
    show(f);
    tick(f, "chkPartNo");
    setCode(f, "P'0,");
    tick(f, "chkPartName");
    setText(f, "txtPartName", "a,b'");
    tick(f, "chkLocation");
    setText(f, "txtLocation", "c,d'");
    tick(f, "chkMchMod");
    setText(f, "txtMchMod", "(m)");
    f.cmdSch_Click();
    ASSERT_TRUE(boxes->boxes.empty());
    EXPECT_EQ(ctl<QComboBox>(f, "Combo1")->currentText(), QStringLiteral("P“0，"));
    EXPECT_EQ(ctl<QLineEdit>(f, "txtPartName")->text(), QStringLiteral("a,b'"));
    EXPECT_EQ(ctl<QLineEdit>(f, "txtLocation")->text(), QStringLiteral("c,d'"));
    EXPECT_EQ(ctl<QLineEdit>(f, "txtMchMod")->text(), QStringLiteral("（m）"));
    EXPECT_EQ(f.sRs()->recordCount(), 0);
    EXPECT_EQ(ctl<QLabel>(f, "lblResult")->text(), QStringLiteral("找到\u30000 条记录."));
}

// Each check is set up alone on a window that already holds a stock-in result. The failing search
// must show exactly one exclamation box with the check's message and leave the result, the stored
// statement, the tab and the grid as they were.
TEST_F(SearchTest, FailingChecksShowTheirMessageAndKeepThePreviousSearch) {
    struct Check {
        const char* name;
        std::function<void(MdiForm&)> set;
        int message;
        bool windowTitle;  // the date check carries the caption, the others the application title
    };
    const std::vector<Check> checks = {
        {"code blank",
         [](MdiForm& f) {
             tick(f, "chkPartNo");
             setCode(f, "   ");
         },
         308, false},
        {"name blank",
         [](MdiForm& f) {
             tick(f, "chkPartName");
             setText(f, "txtPartName", " ");
         },
         309, false},
        {"user none chosen", [](MdiForm& f) { tick(f, "chkUser"); }, 310, false},
        {"start after end",
         [](MdiForm& f) {
             tick(f, "chkDate");
             setDates(f, QDate(2024, 3, 2), QDate(2024, 3, 1));
         },
         311, true},
        {"maker blank", [](MdiForm& f) { tick(f, "chkPartMkName"); }, 319, false},
        {"model blank", [](MdiForm& f) { tick(f, "chkMchMod"); }, 322, false},
        // The first failing check in the fixed order wins: name (309) before user (310) and maker (319).
        {"order",
         [](MdiForm& f) {
             tick(f, "chkPartMkName");
             tick(f, "chkUser");
             tick(f, "chkPartName");
         },
         309, false},
    };
    // gSchKind 0 presets stock-in, and a search with no criteria gives 3 rows.
    st.gSchKind = 0;
    FrmPtSchListMH f(st);
    show(f);
    f.cmdSch_Click();
    ASSERT_EQ(f.result()->recordCount(), 3);  // stock-in rows
    // Keeps the result object itself. After each failing check, f.result() is compared to it for
    // identity, so a failed check must not replace the result even with an equal one.
    const auto kept = f.result();
    const QString keptSql = f.kmxSql().sql;
    for (const Check& c : checks) {
        SCOPED_TRACE(c.name);
        // Every criterion is unticked first, so only the check's own setup is active. Without
        // this, the earlier checks' ticks would stay on and a different check would fail first.
        for (const char* n : {"chkPartNo", "chkPartName", "chkPartMkName", "chkMchMod", "chkUser", "chkDate"})
            tick(f, n, false);
        // The tab is set back to 0 so the check can show that a failing search does not switch to
        // the results.
        ctl<QTabWidget>(f, "SSTab1")->setCurrentIndex(0);
        boxes->clear();
        c.set(f);
        f.cmdSch_Click();
        ASSERT_EQ(boxes->boxes.size(), 1u);
        EXPECT_EQ(boxes->last().text, msg(c.message));
        EXPECT_EQ(boxes->last().icon, prompt::Icon::Exclamation);
        EXPECT_EQ(boxes->last().title, c.windowTitle ? QStringLiteral("库存明细查询") : AppState::kAppTitle);
        EXPECT_EQ(f.result(), kept);
        EXPECT_EQ(f.kmxSql().sql, keptSql);
        EXPECT_EQ(ctl<QTabWidget>(f, "SSTab1")->currentIndex(), 0);
        EXPECT_EQ(ctl<QTableView>(f, "DataGrid1")->model()->rowCount(), 3);
    }
    // Equal dates pass.
    for (const char* n : {"chkPartMkName", "chkUser", "chkPartName"})
        tick(f, n, false);
    // The ticks of the last "order" check are cleared first. Then start equal to end passes: of
    // the one-day rows 1, 2 and 4, only 1 and 4 are stock-in.
    boxes->clear();
    tick(f, "chkDate");
    setDates(f, QDate(2024, 3, 1), QDate(2024, 3, 1));
    f.cmdSch_Click();
    EXPECT_TRUE(boxes->boxes.empty());
    EXPECT_EQ(column(f, "id"), ids({1, 4}));
}

// A renamed table makes the statement fail. A Critical box with the short title follows, the
// result closes, the last statement is kept, and the grid and label still show the 3 rows of the
// earlier search.
TEST_F(SearchTest, AFailingStatementShowsItsErrorAndKeepsGridCountAndLastSearch) {
    FrmSchInfoINa f(st);
    show(f);
    f.cmdSch_Click();
    ASSERT_TRUE(f.resultIsOpen());
    const LastSearch before = f.infoSql();
    // The name is restored right after the click and before any ASSERT. An assertion failure then
    // cannot leave the table renamed for later tests.
    st.gConn.execute(QStringLiteral("RENAME TABLE tb_part TO tb_part_gone"));
    f.cmdSch_Click();
    st.gConn.execute(QStringLiteral("RENAME TABLE tb_part_gone TO tb_part"));
    ASSERT_EQ(boxes->boxes.size(), 1u);
    EXPECT_EQ(boxes->last().icon, prompt::Icon::Critical);
    EXPECT_EQ(boxes->last().title, AppState::kShortTitle);
    EXPECT_FALSE(f.resultIsOpen());
    EXPECT_EQ(f.infoSql().sql, before.sql);
    EXPECT_EQ(ctl<QTableView>(f, "DataGrid1")->model()->rowCount(), 3);
    EXPECT_EQ(ctl<QLabel>(f, "lblResult")->text(), QStringLiteral("找到\u30003 条记录."));
}

// A tick enables the input it drives. An untick empties a text box but leaves the code combo's
// text. chkMore and chkLess exclude each other.
TEST_F(SearchTest, CheckBoxesDriveTheirInputs) {
    FrmPtSchListMH f(st);
    show(f);
    auto* name = ctl<QLineEdit>(f, "txtPartName");
    auto* code = ctl<QComboBox>(f, "Combo1");
    EXPECT_FALSE(name->isEnabled());
    EXPECT_FALSE(code->isEnabled());
    EXPECT_FALSE(ctl<QDateEdit>(f, "DTPicker2")->isEnabled());
    // The user combo lists 2 users and starts with none chosen, so ticking chkUser alone fails the
    // user check (310).
    EXPECT_EQ(ctl<QComboBox>(f, "cmbUsers")->count(), 2);  // active users only
    EXPECT_EQ(ctl<QComboBox>(f, "cmbUsers")->currentIndex(), -1);
    tick(f, "chkPartName");
    tick(f, "chkPartNo");
    EXPECT_TRUE(name->isEnabled());
    name->setText(QStringLiteral("螺丝"));
    setCode(f, QStringLiteral("P0"));
    // Unticking after text was entered shows how the two kinds of input differ, as asserted below.
    tick(f, "chkPartName", false);
    tick(f, "chkPartNo", false);
    EXPECT_EQ(name->text(), QString());                    // a text box is emptied
    EXPECT_EQ(code->currentText(), QStringLiteral("P0"));  // the code keeps its text
    EXPECT_FALSE(code->isEnabled());

    // Ticking chkLess clears chkMore. Ticking chkMore again then clears chkLess, so at most one of
    // them is checked.
    tick(f, "chkMore");
    tick(f, "chkLess");
    EXPECT_FALSE(ctl<QAbstractButton>(f, "chkMore")->isChecked());
    tick(f, "chkMore");
    EXPECT_FALSE(ctl<QAbstractButton>(f, "chkLess")->isChecked());
    EXPECT_TRUE(ctl<QAbstractButton>(f, "chkMore")->isChecked());
}

// nextSort maps the current sort and the clicked field to the next sort. The same field flips ASC
// and DESC. An empty sort, or a sort on another field in either direction, gives the clicked field
// ASC.
TEST(SearchSort, HeaderSortRule) {
    struct R {
        const char* current;
        const char* field;
        const char* next;
    } rules[] = {
        {"", "balance", "balance ASC"},
        {"balance ASC", "balance", "balance DESC"},
        {"balance DESC", "balance", "balance ASC"},
        {"staff DESC", "balance", "balance ASC"},
        {"staff ASC", "balance", "balance ASC"},
    };
    for (const R& r : rules)
        EXPECT_EQ(SearchWindow::nextSort(QString::fromLatin1(r.current), QString::fromLatin1(r.field)),
                  QString::fromLatin1(r.next))
            << r.current << " / " << r.field;
}

// Header clicks sort the rows already fetched. A click before any search must do nothing, and the
// grid layout must survive sorting.
TEST_F(SearchTest, HeaderClicksSortTheShownRowsWithoutAStatement) {
    st.gSchKind = 9;
    FrmPtSchListMH f(st);
    show(f);
    // Before any search a click does nothing.
    f.DataGrid1_HeadClick(4);
    f.cmdSch_Click();
    QTableView* g = ctl<QTableView>(f, "DataGrid1");
    auto shownBalances = [g] {
        QStringList b;
        for (int r = 0; r < g->model()->rowCount(); ++r)
            b << g->model()->data(g->model()->index(r, 4)).toString();
        return b;
    };
    // With tb_store emptied, any new read would show no rows. The sorted values below can only
    // come from the rows in memory.
    st.gConn.execute(QStringLiteral("DELETE FROM tb_store"));  // the sort must not read the table again
    f.DataGrid1_HeadClick(4);
    // The balances are ordered as numbers: as text, "10" would come before "2".
    EXPECT_EQ(shownBalances(), (QStringList{"2", "7", "10", "20", "22", "50"}));
    f.DataGrid1_HeadClick(4);
    EXPECT_EQ(shownBalances(), (QStringList{"50", "22", "20", "10", "7", "2"}));
    f.DataGrid1_HeadClick(4);
    EXPECT_EQ(shownBalances(), (QStringList{"2", "7", "10", "20", "22", "50"}));
    // The layout survives the sort: the hidden columns stay hidden.
    EXPECT_TRUE(g->isColumnHidden(11));
    // Column 9 is staff, a different field from the balance before it, so the sort becomes "staff
    // ASC" under nextSort.
    f.DataGrid1_HeadClick(9);  // another column: ascending
    EXPECT_EQ(f.result()->sort(), QStringLiteral("staff ASC"));
}

// At role 4 the export button is disabled while the report stays enabled. The report does nothing
// before a search. Closing and reopening keeps sRs and the last statement, but clears the grid,
// the label and the tab.
TEST_F(SearchTest, ExportAndReportActOnlyAfterASearchAndLevelFourLosesTheExport) {
    st.gUserRole = 4;
    FrmSchInfoINa f(st);
    show(f);
    EXPECT_FALSE(ctl<QAbstractButton>(f, "cmdExl")->isEnabled());
    EXPECT_TRUE(ctl<QAbstractButton>(f, "cmdDrjc")->isEnabled());
    f.cmdDrjc_Click();  // before any search: nothing
    EXPECT_FALSE(f.sRs());
    f.cmdSch_Click();
    ASSERT_TRUE(f.sRs());
    const auto rs = f.sRs();
    // Closing and opening again keeps the result and the last search, with an empty grid.
    f.unload();
    // After the reopen, sRs is compared by identity: the same result object, not a new query.
    show(f);
    EXPECT_EQ(f.sRs(), rs);
    EXPECT_TRUE(f.infoSql().isSet());
    EXPECT_EQ(ctl<QTableView>(f, "DataGrid1")->model()->rowCount(), 0);
    EXPECT_EQ(ctl<QLabel>(f, "lblResult")->text(), QString());
    EXPECT_EQ(ctl<QTabWidget>(f, "SSTab1")->currentIndex(), 0);
}

// With 6 or more characters, key codes 13 and 40 run an exact lookup: a hit shows nothing, and a
// miss shows msg(296) with the window caption. Shorter text on Enter lists the codes that begin
// with it, and Up or Down does nothing.
TEST_F(SearchTest, GoodsCodeLookupOfTheQueryWindows) {
    FrmPtSchListMH f(st);
    show(f);
    tick(f, "chkPartNo");
    auto* code = ctl<QComboBox>(f, "Combo1");
    // 6 or more characters: the exact lookup; a found code does nothing more.
    setCode(f, "P00002");
    f.Combo1_KeyUp(13);
    EXPECT_TRUE(boxes->boxes.empty());
    setCode(f, "P00009");
    f.Combo1_KeyUp(40);
    ASSERT_EQ(boxes->boxes.size(), 1u);
    EXPECT_EQ(boxes->last().text, msg(296));
    EXPECT_EQ(boxes->last().icon, prompt::Icon::Critical);
    EXPECT_EQ(boxes->last().title, QStringLiteral("库存明细查询"));
    // Shorter: Enter (the real key on the box) lists the codes that begin with the text.
    setCode(f, "P0");
    QTest::keyClick(code, Qt::Key_Return);
    ASSERT_EQ(code->count(), 3);
    EXPECT_EQ(code->itemText(0), QStringLiteral("P00001"));
    code->hidePopup();
    setCode(f, "Q");
    f.Combo1_KeyUp(13);
    EXPECT_EQ(code->count(), 3);  // no code begins with it: list and text stay
    EXPECT_EQ(code->currentText(), QStringLiteral("Q"));
    // Up or Down with a short text: nothing. Three emoji are three characters.
    boxes->clear();
    f.Combo1_KeyUp(38);
    // Three four-byte characters are six UTF-16 units but three characters. The text counts as
    // short, so Down starts no lookup and shows no box.
    setCode(f, QString::fromUtf8("\xF0\x9F\x98\x80").repeated(3));
    f.Combo1_KeyUp(40);
    EXPECT_TRUE(boxes->boxes.empty());
}

// Real key clicks on the combo give the same result as calling Combo1_KeyUp. Down and Return each
// run the exact lookup on a 6-character miss, so two boxes appear.
TEST_F(SearchTest, GoodsCodeBoxTakesTheRealKeysAsTheEntryWindowsDo) {
    FrmPtSchListMH f(st);
    show(f);
    tick(f, "chkPartNo");
    auto* code = ctl<QComboBox>(f, "Combo1");
    setCode(f, "P00009");
    QTest::keyClick(code, Qt::Key_Down);  // a miss of 6 characters
    ASSERT_EQ(boxes->boxes.size(), 1u);
    EXPECT_EQ(boxes->last().text, msg(296));
    QTest::keyClick(code, Qt::Key_Return);
    EXPECT_EQ(boxes->boxes.size(), 2u);
    // A release without its press on the box (the arrow went down elsewhere) does nothing.
    QTest::keyRelease(code, Qt::Key_Up);
    EXPECT_EQ(boxes->boxes.size(), 2u);
}

// The text limits count characters, not UTF-16 units. A paste of n+1 two-unit characters keeps the
// first n, e.g. 30 for txtMchMod.
TEST_F(SearchTest, TextCriteriaHoldTheirLengthsInCharacters) {
    FrmPtSchListMH f(st);
    show(f);
    const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80");  // one character, two UTF-16 units
    const std::pair<const char*, int> limits[] = {{"txtPartName", 100}, {"txtPartMkName", 100}, {"txtMchMod", 30}};
    for (const auto& [name, n] : limits) {
        // Each box's check box is named by replacing "txt" with "chk", e.g. txtMchMod becomes
        // chkMchMod. It must be ticked first because the box is disabled until then.
        tick(f, QByteArray(name).replace("txt", "chk").constData());
        ctl<QLineEdit>(f, name)->insert(smile.repeated(n + 1));  // a paste one character too long
        EXPECT_EQ(ctl<QLineEdit>(f, name)->text(), smile.repeated(n)) << name;
    }
}

// After a resize, the tab widget is 400 twips narrower than the window and the grid is 400 twips
// narrower than the tab. The results tab comes back even though tab 0 was chosen before.
TEST_F(SearchTest, GoodsListResizeFollowsTheWindowWidthAndShowsItsTabAgain) {
    FrmSchInfoINa f(st);
    QWidget* w = show(f);
    f.cmdSch_Click();
    auto* tabs = ctl<QTabWidget>(f, "SSTab1");
    tabs->setCurrentIndex(0);
    w->resize(1000, w->height());
    QApplication::processEvents();
    EXPECT_EQ(tabs->width(), 1000 - twipsToPixelsX(400, w));
    EXPECT_EQ(ctl<QTableView>(f, "DataGrid1")->width(), tabs->width() - twipsToPixelsX(400, w));
    EXPECT_EQ(tabs->currentIndex(), 1);  // curTab after a search
}

// The tooltip of a cell or caption holds its whole text. A cell with empty text has no tooltip at
// all.
TEST_F(SearchTest, GridCellsAndHeadingsShowTheirWholeTextAsTooltip) {
    // Long names and time stamps are cut by the Parts' column widths.
    part("P00009", "一个很长很长的物品名称，比名称列宽得多", "", "", 1, "A1", "2024-03-05 17:45", "u1");
    FrmSchInfoINa f(st);
    show(f);
    f.cmdSch_Click();
    QAbstractItemModel* m = ctl<QTableView>(f, "DataGrid1")->model();
    int row = -1;
    for (int r = 0; r < m->rowCount(); ++r)
        if (m->index(r, 0).data().toString() == QStringLiteral("P00009"))
            row = r;
    ASSERT_GE(row, 0);
    EXPECT_EQ(m->index(row, 1).data(Qt::ToolTipRole).toString(),
              QStringLiteral("一个很长很长的物品名称，比名称列宽得多"));
    // The timestamp tip is written without leading zeros in the month and day.
    EXPECT_EQ(m->index(row, 7).data(Qt::ToolTipRole).toString(), QStringLiteral("2024-3-5 17:45"));
    EXPECT_FALSE(m->index(row, 4).data(Qt::ToolTipRole).isValid());  // an empty maker shows no tip
    EXPECT_EQ(m->headerData(0, Qt::Horizontal, Qt::ToolTipRole).toString(), msg(503));
}

// Whatever plan a criterion takes (the movements read first and fetched by
// ranges of their key, or the goods first), the list holds the rows of the
// plain statement, row by row in its order: items whose codes differ in case,
// each with goods fields of its own (some empty), many movements of an item
// stamped alike (ties kept in id order), and more rows than one statement
// fetches at once, so that every plan reads them by pages.
TEST_F(SearchTest, MovementListRowsAreThePlainStatementsOnEveryPlan) {
    // 30 goods are created whose codes differ only in the case of their first letter (q for odd
    // seq, Q for even), some with NULL model, safety stock or location. The 84000 movements that
    // follow spread over the 30 goods (2800 each) and over seven fill dates, which gives many
    // ties. Only seq above 83970, one row per item, is marked as a current balance.
    st.gConn.execute("DELETE FROM tb_store");
    st.gConn.execute(
        "INSERT INTO tb_part (part_no, part_name, goods_model, mk_name, safety_num, location, status, indate, filler) "
        "SELECT CONCAT(IF(seq % 2, 'q', 'Q'), LPAD(seq, 3, '0')), CONCAT('件', seq), IF(seq % 5, CONCAT('M', seq % 4), "
        "NULL), CONCAT('厂', seq % 3), IF(seq % 7, 60 + 2 * seq, NULL), IF(seq % 6, CONCAT('库', seq % 4), NULL), 'Y', "
        "'2026-01-01', 'u1' FROM seq_1_to_30");
    // Ids ten apart.
    st.gConn.execute(
        "INSERT INTO tb_store (id, part_no, t_date, staff, actions, min_qty, menu, balance, filler, fill_date, "
        "isBalance, local_price, local_money) "
        "SELECT seq * 10, CONCAT(IF(seq % 30 % 2, 'q', 'Q'), LPAD(seq % 30, 3, '0')), '2026-01-01', 'u1', 1 + seq % 4, "
        "seq % 9, CONCAT('D', seq), seq % 100, 'u1', TIMESTAMP('2026-01-01') + INTERVAL (seq % 7) DAY, "
        "IF(seq > 83970, 'Y', 'N'), 1, 1 FROM seq_1_to_84000");
    // The reference statement: movements joined to goods, with kindNameColumn() in place of %1.
    // Each case appends its condition and orders by part_no, fill_date, id, so rows with the same
    // date keep id order.
    const QString plain = QStringLiteral(
                              "select a.part_no as Part_NO, b.part_name as Part_Name, %1, "
                              "a.min_qty as min_qty, a.balance as balance, "
                              "case when a.isBalance = 'Y' then '是' else '否' end as isbalance, "
                              "b.location as location, a.menu as ref_no, a.fill_date as fill_date, a.staff as staff, "
                              "a.aj_rsn as aj_rsn, b.safety_num as safety_num, b.goods_model as goods_model, "
                              "b.mk_name as mk_name, a.id as id "
                              "from verezover.tb_store a, verezover.tb_part b where a.part_no = b.part_no ")
                              .arg(SearchWindow::kindNameColumn());
    // Each record is flattened to its fieldList() values plus id, joined by '|'. One QStringList
    // comparison then checks every field and the row order together.
    const auto rows = [&](const odbc::Recordset& rs) {
        QStringList out;
        for (int r = 0; r < rs.recordCount(); ++r) {
            QStringList row;
            for (const QString& field : FrmPtSchListMH::fieldList() + QStringList{"id"})
                row << rs.value(r, field).toString();
            out << row.join(u'|');
        }
        return out;
    };
    // where must match what the window's criterion selects. paged and movementsFirst say which
    // read plan the fetch report should show.
    const struct {
        const char* name;
        std::function<void(MdiForm&)> set;
        const char* where;           // the criterion's condition
        bool paged;                  // more rows than one statement reads
        bool movementsFirst = true;  // no goods criterion
    } cases[] = {
        {"no criterion", [](MdiForm&) {}, "", true},
        {"stock-outs", [](MdiForm& f) { ctl<QRadioButton>(f, "Option1_1")->setChecked(true); }, "and a.actions = 2",
         true},
        {"code",
         [](MdiForm& f) {
             tick(f, "chkPartNo");
             setCode(f, "Q01");
         },
         "and a.part_no like '%Q01%'", true},
        {"name",
         [](MdiForm& f) {
             // A goods criterion: movementsFirst is false, so the goods are read first and no
             // ranges of the movement key are used.
             tick(f, "chkPartName");
             setText(f, "txtPartName", "件1");
         },
         "and b.part_name like '%件1%'", true, false},
        {"below safety stock", [](MdiForm& f) { tick(f, "chkLess"); },
         "and a.isBalance = 'Y' and a.balance < b.safety_num", false, false},
    };
    // Kind 9 takes all kinds, so the stock-outs case narrows through Option1_1 alone.
    st.gSchKind = 9;
    FrmPtSchListMH f(st);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        f.unload();
        show(f);
        c.set(f);
        f.cmdSch_Click();
        ASSERT_TRUE(boxes->boxes.empty()) << boxes->last().text.toStdString();
        ASSERT_TRUE(f.result());
        // The expected rows come straight from the plain statement. EXPECT_GT guards against a
        // case that would pass by matching nothing.
        const QStringList want =
            rows(st.gConn.query(plain + QString::fromUtf8(c.where) + " order by a.part_no, a.fill_date, a.id"));
        EXPECT_GT(want.size(), 0);
        EXPECT_EQ(rows(*f.result()), want);
        // By pages where the rows are many, on the plan its criterion calls
        // for: ranges of the movements' key with the goods' fields filled in,
        // or the goods first; never the whole statement in their stead.
        const odbc::Recordset::FetchReport& read = f.result()->fetchReport();
        // The below-safety case can return at most 30 rows, since each item has one current row.
        // It reads one page, while the other cases need several.
        EXPECT_EQ(read.pages > 1, c.paged) << read.pages << " pages";
        // Ranges of the movement key are used only when the rows are paged and no goods criterion
        // exists. Whenever ranges are used, the goods fields must have been looked up as well.
        EXPECT_EQ(read.byRanges, c.paged && c.movementsFirst);
        EXPECT_EQ(read.lookedUp, read.byRanges);
        EXPECT_EQ(read.fallbacks, 0);
        // The report runs the same search again: the same rows.
        EXPECT_EQ(rows(lists::runAgain(st.gConn, f.kmxSql())), want);
        // The stored statement with its stored values, run directly on the connection, must give
        // the same rows as the window's paged read.
        EXPECT_EQ(rows(st.gConn.query(f.kmxSql().sql, f.kmxSql().values)), want);
    }
}
