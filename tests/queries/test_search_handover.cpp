// The double-click hand-overs: the movement list into the correction windows
// (level and time-limit gates, the exact row, the refresh after a save), and
// the goods list's pick into an entry window and its edit hand-over.

#include "client/queries/FrmPtSchListMH.h"
#include "client/queries/FrmSchInfoINa.h"
#include "client/stock/CorrectionWindow.h"
#include "client/stock/FrmPtAdjustEditDel.h"
#include "client/stock/FrmPtBackEditDel.h"
#include "client/stock/FrmPtINEditDel.h"
#include "client/stock/FrmPtOUT.h"
#include "client/stock/FrmPtOutEditDel.h"
#include "client/stock/FrmPtUpdDel.h"
#include "client/stock/PartCodePicker.h"  // FrmPtOUT.h points to it
#include "tests/queries/test_search_support.h"
#include "tests/support/LedgerInvariants.h"

#include <QItemSelectionModel>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QTextEdit>

namespace {

// Registers a factory for each window a hand-over can open, so reg can open each one by name, and
// fixes the clock that the level and time-limit gates read.
struct HandOverTest : SearchTest {
    void SetUp() override {
        SearchTest::SetUp();
        reg->registerWindow("FrmPtSchListMH", [](AppState& s) { return std::make_unique<FrmPtSchListMH>(s); });
        reg->registerWindow("FrmSchInfoINa", [](AppState& s) { return std::make_unique<FrmSchInfoINa>(s); });
        reg->registerWindow("FrmPtINEditDel", [](AppState& s) { return std::make_unique<FrmPtINEditDel>(s); });
        reg->registerWindow("FrmPtOutEditDel", [](AppState& s) { return std::make_unique<FrmPtOutEditDel>(s); });
        reg->registerWindow("FrmPtBackEditDel", [](AppState& s) { return std::make_unique<FrmPtBackEditDel>(s); });
        reg->registerWindow("FrmPtAdjustEditDel", [](AppState& s) { return std::make_unique<FrmPtAdjustEditDel>(s); });
        reg->registerWindow("FrmPtUpdDel", [](AppState& s) { return std::make_unique<FrmPtUpdDel>(s); });
        reg->registerWindow("FrmPtOUT", [](AppState& s) { return std::make_unique<FrmPtOUT>(s); });
        st.gSchKind = 9;
        // A fixed client clock: 2024-03-05 10:30.
        now = QDateTime(QDate(2024, 3, 5), QTime(10, 30));
    }

    // Read through the clock lambdas at each call, so assigning now in the middle of a test moves
    // the time the windows see, as the goods edit test does.
    QDateTime now;

    // Fetches the list from the registry and points its clock at now on each call; the lambda
    // captures the fixture.
    FrmPtSchListMH& list() {
        auto* l = reg->get<FrmPtSchListMH>("FrmPtSchListMH");
        l->clock = [this] { return now; };
        return *l;
    }
    FrmSchInfoINa& goods() {
        auto* g = reg->get<FrmSchInfoINa>("FrmSchInfoINa");
        g->clock = [this] { return now; };
        return *g;
    }

    // Makes grid row `row` current and double-clicks it.
    static void doubleClick(SearchWindow& w, int row) {
        auto* g = w.control<QTableView>("DataGrid1");
        g->setCurrentIndex(g->model()->index(row, 0));
        w.DataGrid1_DblClick();
    }
    // The grid row of a movement id.
    static int rowOf(const SearchWindow& w, int id) {
        // Linear scan of the result by its id field. An id not in the result gives -1, which
        // doubleClick turns into an invalid index.
        for (int r = 0; r < w.result()->recordCount(); ++r)
            if (w.result()->value(r, "id").toInt() == id)
                return r;
        return -1;
    }
    QString text(MdiForm& f, const char* box) { return ctl<QLineEdit>(f, box)->text(); }
};

}  // namespace

// Row 2 is P00001's stock-out of 3 leaving 7, filled by u2 at 2024-03-02 00:00 with menu D-2; each
// of those values must reach its box unchanged.
TEST_F(HandOverTest, StockOutRowOpensItsCorrectionWindowFilledFromTheRow) {
    FrmPtSchListMH& l = list();
    reg->open("FrmPtSchListMH");
    l.cmdSch_Click();
    // whoCall stays false until a hand-over succeeds; the unknown-kind test shows that a failed
    // one leaves it false.
    EXPECT_FALSE(l.whoCall);
    doubleClick(l, rowOf(l, 2));
    ASSERT_TRUE(reg->isOpen("FrmPtOutEditDel"));
    EXPECT_TRUE(l.whoCall);
    auto* w = reg->get<CorrectionWindow>("FrmPtOutEditDel");
    // Tag carries the movement id as text.
    EXPECT_EQ(w->Tag, QStringLiteral("2"));
    EXPECT_EQ(w->oldQty, 3);
    EXPECT_EQ(w->oldRefNo, QStringLiteral("D-2"));
    EXPECT_FALSE(w->isBalance);
    EXPECT_EQ(ctl<QComboBox>(*w, "Combo1")->currentText(), QStringLiteral("P00001"));
    EXPECT_EQ(text(*w, "txtPartName"), QStringLiteral("螺丝，M3"));
    EXPECT_EQ(text(*w, "txtQty"), QStringLiteral("3"));
    EXPECT_EQ(text(*w, "txtBalance"), QStringLiteral("7"));
    EXPECT_EQ(text(*w, "txtRefNo"), QStringLiteral("D-2"));
    EXPECT_EQ(text(*w, "txtInDate"), QStringLiteral("2024-03-02 00:00:00"));
    EXPECT_EQ(text(*w, "txtUser"), QStringLiteral("u2"));
    EXPECT_TRUE(boxes->boxes.empty());
}

// The list carries each row's kind as its number: a kind the list has no
// name for ('0') opens no correction window and says "error！". The ledger
// never writes such a row: it goes again whatever the test finds.
TEST_F(HandOverTest, ARowOfAnUnknownKindOpensNothingAndSaysError) {
    // Kind 5 for P00003, quantity 1, balance 50, not the current row; the list shows its kind as
    // "0", as checked below.
    row(7, "P00003", 5, 1, 50, false, "u1", "2024-03-04 09:00", "D-7");
    // The destructor deletes row 7 even when an ASSERT below returns early, so later tests see
    // only the six fixture rows.
    struct Drop {
        odbc::Connection& c;
        ~Drop() { c.execute(QStringLiteral("DELETE FROM tb_store WHERE id = 7")); }
    } drop{st.gConn};
    FrmPtSchListMH& l = list();
    reg->open("FrmPtSchListMH");
    l.cmdSch_Click();
    const int r = rowOf(l, 7);
    ASSERT_GE(r, 0);
    EXPECT_EQ(l.result()->value(r, "actions").toString(), QStringLiteral("0"));
    doubleClick(l, r);
    ASSERT_EQ(boxes->boxes.size(), 1u);
    EXPECT_EQ(boxes->last().text, QStringLiteral("error！"));
    // The box is titled with the list's own caption.
    EXPECT_EQ(boxes->last().title, l.caption());
    EXPECT_EQ(boxes->last().icon, prompt::Icon::Critical);
    for (const char* w : {"FrmPtINEditDel", "FrmPtOutEditDel", "FrmPtBackEditDel", "FrmPtAdjustEditDel"})
        EXPECT_FALSE(reg->isOpen(w)) << w;
    EXPECT_FALSE(l.whoCall);
}

// Row 3 is P00001's adjustment of -5 with reason 盘亏, no menu and the current-balance flag set; the
// window shows that reason in txtRefNo.
TEST_F(HandOverTest, AdjustmentRowHandsItsReasonAndTheCurrentFlag) {
    FrmPtSchListMH& l = list();
    reg->open("FrmPtSchListMH");
    l.cmdSch_Click();
    doubleClick(l, rowOf(l, 3));
    ASSERT_TRUE(reg->isOpen("FrmPtAdjustEditDel"));
    auto* w = reg->get<CorrectionWindow>("FrmPtAdjustEditDel");
    EXPECT_EQ(w->Tag, QStringLiteral("3"));
    EXPECT_EQ(w->oldQty, -5);
    EXPECT_EQ(w->oldRsn, QStringLiteral("盘亏"));
    EXPECT_TRUE(w->isBalance);
    // txtRefNo may be a line edit or either kind of text edit, so the text is read from whichever
    // type it is. Any other type leaves the text empty and fails the check.
    QWidget* ref = w->control<QWidget>("txtRefNo");
    ASSERT_NE(ref, nullptr);
    QString shown;
    if (auto* e = qobject_cast<QLineEdit*>(ref))
        shown = e->text();
    else if (auto* t = qobject_cast<QTextEdit*>(ref))
        shown = t->toPlainText();
    else if (auto* p = qobject_cast<QPlainTextEdit*>(ref))
        shown = p->toPlainText();
    EXPECT_EQ(shown, QStringLiteral("盘亏"));
}

TEST_F(HandOverTest, GatesAndVanishedRowsOpenNothing) {
    FrmPtSchListMH& l = list();
    reg->open("FrmPtSchListMH");
    l.cmdSch_Click();
    // Level 4: never.
    st.gUserRole = 4;
    // Row 5 would open FrmPtBackEditDel; at level 4 it does not.
    doubleClick(l, rowOf(l, 5));
    EXPECT_FALSE(reg->isOpen("FrmPtBackEditDel"));
    // Level 3, limit 2: row 5 (2024-03-03) opens on 03-05, row 4 (03-01) does not.
    st.gUserRole = 3;
    st.gChgErrDays = 2;
    doubleClick(l, rowOf(l, 4));
    EXPECT_FALSE(reg->isOpen("FrmPtINEditDel"));
    doubleClick(l, rowOf(l, 5));
    EXPECT_TRUE(reg->isOpen("FrmPtBackEditDel"));
    reg->close("FrmPtBackEditDel");
    // A row deleted or corrected since the search: nothing opens, silently.
    st.gUserRole = 1;
    // Row 1 now holds quantity 11 and balance 11 while the grid still holds 10 and 10. Rows 2 and
    // 3 have their balances raised by one as well.
    st.gConn.execute(QStringLiteral("UPDATE tb_store SET min_qty = 11, balance = 11 WHERE id = 1"));
    st.gConn.execute(QStringLiteral("UPDATE tb_store SET balance = balance + 1 WHERE id IN (2, 3)"));
    doubleClick(l, rowOf(l, 1));
    EXPECT_FALSE(reg->isOpen("FrmPtINEditDel"));
    EXPECT_TRUE(boxes->boxes.empty());
    // No current row: nothing.
    l.control<QTableView>("DataGrid1")->setCurrentIndex(QModelIndex());
    l.DataGrid1_DblClick();
    EXPECT_TRUE(boxes->boxes.empty());
}

// Correcting row 1 from 10 to 14 adds 4 to every later balance of P00001: 10, 7, 2 become 14, 11,
// 6, while the other quantities stay 3 and -5.
TEST_F(HandOverTest, CorrectingAStockInRowRefreshesTheListWithLaterBalancesShifted) {
    FrmPtSchListMH& l = list();
    reg->open("FrmPtSchListMH");
    tick(l, "chkPartNo");
    setCode(l, "P00001");
    l.cmdSch_Click();
    ASSERT_EQ(column(l, "balance"), (QStringList{"10", "7", "2"}));
    // Starts on tab 0, so finding tab 1 after the save shows that the refresh switched tabs.
    ctl<QTabWidget>(l, "SSTab1")->setCurrentIndex(0);
    doubleClick(l, rowOf(l, 1));
    ASSERT_TRUE(reg->isOpen("FrmPtINEditDel"));
    auto* w = reg->get<CorrectionWindow>("FrmPtINEditDel");
    w->cmdEdit_Click();
    ctl<QLineEdit>(*w, "txtQty")->setText(QStringLiteral("14"));
    w->cmdSave_Click();
    EXPECT_FALSE(reg->isOpen("FrmPtINEditDel"));
    // The list ran its search again with the criteria it holds.
    EXPECT_EQ(column(l, "balance"), (QStringList{"14", "11", "6"}));
    EXPECT_EQ(column(l, "min_qty"), (QStringList{"14", "3", "-5"}));
    EXPECT_EQ(ctl<QTabWidget>(l, "SSTab1")->currentIndex(), 1);
    // The saved ledger must still pass every invariant check.
    EXPECT_TRUE(ledgerInvariantViolations(st.gConn).isEmpty());
}

TEST_F(HandOverTest, RefreshAfterTheListWasClosedLoadsItWithoutShowingIt) {
    FrmPtSchListMH& l = list();
    reg->open("FrmPtSchListMH");
    l.cmdSch_Click();
    doubleClick(l, rowOf(l, 6));
    ASSERT_TRUE(reg->isOpen("FrmPtINEditDel"));
    reg->close("FrmPtSchListMH");
    st.gSchKind = 1;  // the next load presets stock-out
    auto* w = reg->get<CorrectionWindow>("FrmPtINEditDel");
    w->cmdEdit_Click();
    ctl<QLineEdit>(*w, "txtRefNo")->setText(QStringLiteral("D-6b"));
    w->cmdSave_Click();
    // The save loaded the closed list again and ran its search, but left the list hidden.
    ASSERT_TRUE(l.isLoaded());
    EXPECT_FALSE(l.widget()->isVisible());
    EXPECT_TRUE(ctl<QRadioButton>(l, "Option1_1")->isChecked());
    // Only row 2 is a stock-out, so the reloaded list holds id 2 alone.
    EXPECT_EQ(column(l, "id"), QStringList{"2"});
}

// With gPickFor 2 the double-click picks instead of opening the goods edit. The pick hands P00002
// from grid row 1 to FrmPtOUT, resets gPickFor to 0 and closes the goods list.
TEST_F(HandOverTest, PickHandsTheCodeToTheAskingEntryWindowAndCloses) {
    st.gPickFor = 2;
    FrmSchInfoINa& g = goods();
    reg->open("FrmSchInfoINa");  // FrmPtOUT is not open: the pick opens it afresh
    g.cmdSch_Click();
    doubleClick(g, 1);
    EXPECT_EQ(st.gPickFor, 0);
    EXPECT_EQ(st.gPickedPartNo, QStringLiteral("P00002"));
    EXPECT_FALSE(reg->isOpen("FrmSchInfoINa"));
    ASSERT_TRUE(reg->isOpen("FrmPtOUT"));
    EXPECT_EQ(reg->get("FrmPtOUT")->control<QComboBox>("Combo1")->currentText(), QStringLiteral("P00002"));
    EXPECT_FALSE(reg->isOpen("FrmPtUpdDel"));
}

// Row 0 is P00001, entered 2024-03-01 15:20.
TEST_F(HandOverTest, EditHandOverOpensTheGoodsEditWithinTheLimit) {
    FrmSchInfoINa& g = goods();
    reg->open("FrmSchInfoINa");
    g.cmdSch_Click();
    // Level 4: nothing in either mode.
    st.gUserRole = 4;
    doubleClick(g, 0);
    EXPECT_FALSE(reg->isOpen("FrmPtUpdDel"));
    // Level 1: any age.
    st.gUserRole = 1;
    doubleClick(g, 0);
    ASSERT_TRUE(reg->isOpen("FrmPtUpdDel"));
    EXPECT_EQ(st.gEditPartNo, QStringLiteral("P00001"));
    EXPECT_TRUE(reg->isOpen("FrmSchInfoINa"));
    // Level 3 past the limit: the open edit window is closed, none opens.
    st.gUserRole = 3;
    st.gChgErrDays = 2;
    // With a two-day limit the boundary falls at midnight: 2024-03-03 00:01 is past it and 00:00
    // is not.
    now = QDateTime(QDate(2024, 3, 3), QTime(0, 1));
    doubleClick(g, 0);
    EXPECT_FALSE(reg->isOpen("FrmPtUpdDel"));
    now = QDateTime(QDate(2024, 3, 3), QTime(0, 0));
    doubleClick(g, 0);
    EXPECT_TRUE(reg->isOpen("FrmPtUpdDel"));
    // An item deleted since the search: the count is not 1, nothing opens.
    st.gUserRole = 1;
    st.gConn.execute(QStringLiteral("DELETE FROM tb_part WHERE part_no = 'P00003'"));
    // Row 2 still shows P00003, so gEditPartNo is set to it. The item is gone from tb_part, so no
    // edit window opens and no box appears.
    doubleClick(g, 2);
    EXPECT_FALSE(reg->isOpen("FrmPtUpdDel"));
    EXPECT_EQ(st.gEditPartNo, QStringLiteral("P00003"));
    EXPECT_TRUE(boxes->boxes.empty());
}

TEST_F(HandOverTest, GoodsDeleteFromTheEditWindowRefreshesTheList) {
    FrmSchInfoINa& g = goods();
    reg->open("FrmSchInfoINa");
    g.cmdSch_Click();
    doubleClick(g, 0);
    ASSERT_TRUE(reg->isOpen("FrmPtUpdDel"));
    auto* upd = reg->get<FrmPtUpdDel>("FrmPtUpdDel");
    // The queued Yes answers the delete confirmation box.
    boxes->answers.push_back(prompt::Answer::Yes);
    upd->cmdDel_Click();
    EXPECT_FALSE(reg->isOpen("FrmPtUpdDel"));
    // The delete moves P00001 and its three movements (rows 1 to 3) into the _old tables.
    EXPECT_EQ(count("SELECT count(*) FROM tb_part_old WHERE part_no = 'P00001'"), 1);
    EXPECT_EQ(count("SELECT count(*) FROM tb_store_old WHERE part_no = 'P00001'"), 3);
    EXPECT_EQ(count("SELECT count(*) FROM tb_store WHERE part_no = 'P00001'"), 0);
    // sRs ran again: the deleted item is gone from the grid, the captions stay.
    EXPECT_EQ(column(g, "Part_No"), (QStringList{"P00002", "P00003"}));
    auto* grid = g.control<QTableView>("DataGrid1");
    EXPECT_EQ(grid->model()->rowCount(), 2);
    EXPECT_EQ(grid->model()->headerData(0, Qt::Horizontal).toString(), msg(503));
}

// The kind preset is applied when the list loads: 0 checks Option1_0. Opening the list again while
// it is open does not apply the new preset 1; only a fresh load after closing does.
TEST_F(HandOverTest, KindPresetIsReadOnlyWhenTheListLoads) {
    st.gSchKind = 0;
    reg->open("FrmPtSchListMH");
    FrmPtSchListMH& l = list();
    EXPECT_TRUE(ctl<QRadioButton>(l, "Option1_0")->isChecked());
    st.gSchKind = 1;  // another menu item while the list is open: brought to the front only
    reg->open("FrmPtSchListMH");
    EXPECT_TRUE(ctl<QRadioButton>(l, "Option1_0")->isChecked());
    reg->close("FrmPtSchListMH");
    reg->open("FrmPtSchListMH");
    EXPECT_TRUE(ctl<QRadioButton>(l, "Option1_1")->isChecked());
}
