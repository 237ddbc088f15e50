// The four correction windows on the test database: saves and deletes with the
// later balances, the checks in their order with their messages, the return
// limit and recount, and a row that vanished before the write.

#include "client/foundation/WindowRegistry.h"
#include "client/stock/FrmPtAdjustEditDel.h"
#include "client/stock/FrmPtBackEditDel.h"
#include "client/stock/FrmPtINEditDel.h"
#include "client/stock/FrmPtOutEditDel.h"
#include "tests/stock/test_closing_prompter.h"
#include "tests/stock/test_corrections_support.h"

#include <QMdiArea>

#include <QClipboard>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>

using prompt::Answer;
using prompt::Icon;

namespace {

// Part number for every row in these tests; SetUp registers it through addPart, and some cases
// delete or reset tb_part and add it again.
const QString P = QStringLiteral("P-100");

// Fixture for all four correction windows. refreshes counts calls of the handed-over refresh
// callback, so a finished save or delete reads 1 and a refusal reads 0.
class CorrectionTest : public StockWindowDbTest {
protected:
    int refreshes = 0;

    void SetUp() override {
        StockWindowDbTest::SetUp();
        // Rows are added by each test; only the part exists at the start.
        addPart(P);
    }

    // What the movement list does with a double-clicked row.
    void handOver(CorrectionWindow& f, qint64 id, bool withRefresh = true) {
        // The query joins tb_part, so a row whose part is already gone yields no record and the
        // ASSERT below fails; cases that need a missing part delete it only after handOver.
        const odbc::Recordset r = st.gConn.query(
            QStringLiteral("SELECT a.part_no, b.part_name, a.min_qty, a.balance, a.menu, a.aj_rsn, a.fill_date,"
                           " a.staff, a.isBalance FROM tb_store a JOIN tb_part b ON b.part_no=a.part_no WHERE a.id=?"),
            {id});
        // ASSERT in a void helper returns only from handOver; the calling test carries on with an
        // empty window.
        ASSERT_EQ(r.recordCount(), 1);
        CorrectionHandOver h;
        h.id = id;
        h.oldQty = r.value(0, 2).toInt();
        h.oldRefNo = r.value(0, 4).toString();
        h.oldRsn = r.value(0, 5).toString();
        // In OpensLockedWithTheHandedOverRow a row added with true comes back as isBalance 'Y'.
        h.isBalance = r.value(0, 8).toString() == QLatin1String("Y");
        // Without the callback, refreshes stays 0 even after a successful save.
        if (withRefresh)
            h.refreshList = [this] { ++refreshes; };
        f.setHandOver(h);
        show(f);
        // The adjustment window gets the stored reason in its reference box; the other three get
        // the menu column.
        const bool adjust = f.traits().kind == ledger::Kind::Adjust;
        // The date is re-printed to seconds, so "2026-3-7 09:05" shows as "2026-03-07 09:05:00".
        f.fillBoxes(r.value(0, 0).toString(), r.value(0, 1).toString(), r.value(0, 2).toString(),
                    r.value(0, 3).toString(), adjust ? h.oldRsn : h.oldRefNo,
                    r.value(0, 6).toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")),
                    r.value(0, 7).toString());
    }

    static QLineEdit* box(CorrectionWindow& f, const char* name) {
        return f.control<QLineEdit>(QString::fromLatin1(name));
    }
    // Clicks by object name; a missing button would dereference null here.
    static void click(CorrectionWindow& f, const char* name) {
        f.control<QPushButton>(QString::fromLatin1(name))->click();
    }
    // 修改, then the typed quantity (and reference), then 确定.
    void edit(CorrectionWindow& f, const QString& qty, const QString* ref = nullptr) {
        click(f, "CmdEdit");
        // setText sends no key events, so the quantity key filter tested in
        // QuantityKeysAreFilteredWithTheWindowsMessage never sees this text.
        box(f, "txtQty")->setText(qty);
        if (ref) {
            // The adjustment reason may be a QPlainTextEdit; control yields null for another type,
            // so the QLineEdit branch covers the other windows.
            if (auto* multi = f.control<QPlainTextEdit>(QStringLiteral("txtRefNo")))
                multi->setPlainText(*ref);
            else
                box(f, "txtRefNo")->setText(*ref);
        }
        click(f, "cmdSave");
    }
    // last() is used because a delete first shows its Yes/No question; the success box must be the
    // final one, with refresh called once and the window unloaded.
    void expectSaved(CorrectionWindow& f, const QString& title) {
        ASSERT_FALSE(boxes->boxes.empty());
        EXPECT_EQ(boxes->last().text, msg(292));
        EXPECT_EQ(boxes->last().title, title);
        EXPECT_EQ(boxes->last().icon, Icon::Information);
        EXPECT_EQ(refreshes, 1);
        EXPECT_FALSE(f.isLoaded());
    }
    // A refusal shows exactly one box, never calls refresh and keeps the window open for another
    // try.
    void expectRefused(CorrectionWindow& f, const QString& text, const QString& title, Icon icon) {
        ASSERT_EQ(boxes->boxes.size(), 1u);
        EXPECT_EQ(boxes->last().text, text);
        EXPECT_EQ(boxes->last().title, title);
        EXPECT_EQ(boxes->last().icon, icon);
        EXPECT_EQ(refreshes, 0);
        EXPECT_TRUE(f.isLoaded());
    }
    // c is pasted into the SQL text, so only fixed column names are passed.
    QVariant col(qint64 id, const char* c) {
        return value(QStringLiteral("SELECT %1 FROM tb_store WHERE id=?").arg(QLatin1String(c)), {id});
    }
};

TEST_F(CorrectionTest, OpensLockedWithTheHandedOverRow) {
    addRow(10, P, 1, 10, 10, true, QStringLiteral("u1"), QStringLiteral("2026-3-7 09:05"), 100, QStringLiteral("RK-1"));
    FrmPtINEditDel f(st);
    handOver(f, 10);
    EXPECT_EQ(f.widget()->windowTitle(), QStringLiteral("入库修改与删除"));
    // Tag carries the row id as text, "10" for row 10.
    EXPECT_EQ(f.Tag, QStringLiteral("10"));
    EXPECT_EQ(f.oldQty, 10);
    EXPECT_EQ(f.oldRefNo, QStringLiteral("RK-1"));
    EXPECT_TRUE(f.isBalance);
    EXPECT_FALSE(f.control<QComboBox>(QStringLiteral("Combo1"))->isEnabled());
    EXPECT_EQ(f.control<QComboBox>(QStringLiteral("Combo1"))->currentText(), P);
    EXPECT_FALSE(box(f, "txtQty")->isEnabled());
    EXPECT_FALSE(box(f, "txtRefNo")->isEnabled());
    EXPECT_EQ(box(f, "txtInDate")->text(), QStringLiteral("2026-03-07 09:05:00"));
    click(f, "CmdEdit");
    EXPECT_TRUE(box(f, "txtQty")->isEnabled());
    EXPECT_TRUE(box(f, "txtRefNo")->isEnabled());
    // After 修改 the quantity box has focus with its whole text selected.
    EXPECT_EQ(QApplication::focusWidget(), box(f, "txtQty"));
    EXPECT_EQ(box(f, "txtQty")->selectedText(), QStringLiteral("10"));
    // Cancel unloads without any box, even though fields were unlocked.
    click(f, "cmdCancel");
    EXPECT_FALSE(f.isLoaded());
    EXPECT_TRUE(boxes->boxes.empty());
    // Only the stock-out window lacks the goods-list button.
    FrmPtOutEditDel out(st);
    out.load();
    EXPECT_EQ(out.control<QPushButton>(QStringLiteral("cmdSch")), nullptr);
    out.unload();
}

// Row 20 goes from 5 to 8, a shift of +3: row 20 balance 15→18 and later row 30 12→15, while
// earlier row 10 stays 10.
TEST_F(CorrectionTest, StockInSaveShiftsTheRowAndLaterRowsAndRevaluesAtTheOldAverage) {
    addRow(10, P, 1, 10, 10, false, QStringLiteral("u1"), QStringLiteral("2026-3-7 09:05"), 100);
    addRow(20, P, 1, 5, 15, false, QStringLiteral("u1"), QStringLiteral("2026-3-7 09:06"), 20);
    addRow(30, P, 2, 3, 12, true);
    FrmPtINEditDel f(st);
    handOver(f, 20);
    // ASCII comma typed; the stored menu below has a full-width comma in its place.
    const QString ref = QStringLiteral("RK,2");
    edit(f, QStringLiteral("8"), &ref);
    expectSaved(f, QStringLiteral("入库修改与删除成功！"));
    EXPECT_EQ(balances(P), (QList<qint64>{10, 18, 15}));
    EXPECT_EQ(col(20, "min_qty").toInt(), 8);
    // Average before the update: (100 + 20) / 15 = 8, times the new quantity.
    EXPECT_DOUBLE_EQ(col(20, "local_money").toDouble(), 64.0);
    EXPECT_EQ(col(20, "menu").toString(), QStringLiteral("RK，2"));
    // The current-row flag stays on row 30; a save does not move it.
    EXPECT_EQ(currentRow(P), 30);
}

TEST_F(CorrectionTest, FractionIsRoundedOnceForQuantityShiftAndAmount) {
    struct Case {
        const char* typed;
        int stored;
    };
    // 2.5 becomes 2 and 3.5 becomes 4, so halves go to the even neighbour. The amount 2.0 × stored
    // comes from row 10's 20 over 10 units.
    for (const Case& c : {Case{"2.5", 2}, Case{"3.5", 4}}) {
        // Only tb_store is reset, so the part added in SetUp survives every case.
        TestDb::reset(st.gConn, {QStringLiteral("tb_store")});
        addRow(10, P, 1, 10, 10, false, QStringLiteral("u1"), QStringLiteral("2026-3-7 09:05"), 20);
        addRow(20, P, 2, 5, 5, true);
        refreshes = 0;
        // Each case uses a new window but the same prompter and counter, so both start empty.
        boxes->clear();
        FrmPtOutEditDel f(st);
        handOver(f, 20);
        edit(f, QString::fromLatin1(c.typed));
        expectSaved(f, QStringLiteral("出库修改与删除成功！"));
        EXPECT_EQ(col(20, "min_qty").toInt(), c.stored) << c.typed;
        EXPECT_EQ(balances(P), (QList<qint64>{10, 10 - c.stored})) << c.typed;
        EXPECT_DOUBLE_EQ(col(20, "local_money").toDouble(), 2.0 * c.stored) << c.typed;
    }
}

TEST_F(CorrectionTest, StockOutLimitIsTheListedBalance) {
    // Listed balance 10 after a stock-out of 5: up to 15 may go out.
    addRow(10, P, 1, 15, 15, false);
    // Row 20 is a stock-out of 5 leaving 10; its window is the one tested.
    addRow(20, P, 2, 5, 10, false);
    addRow(30, P, 1, 1, 11, true);
    FrmPtOutEditDel f(st);
    handOver(f, 20);
    edit(f, QStringLiteral("16"));
    expectRefused(f, QStringLiteral("出库数量比库存量大！"), QStringLiteral("数量填写错误！"), Icon::Exclamation);
    EXPECT_EQ(balances(P), (QList<qint64>{15, 10, 11}));
    // The refused window stays loaded, so the same window retries; clearing lets expectSaved read
    // the new box as last().
    boxes->clear();
    box(f, "txtQty")->setText(QStringLiteral("15"));
    click(f, "cmdSave");
    expectSaved(f, QStringLiteral("出库修改与删除成功！"));
    // Going from 5 out to 15 out is 10 more: row 20 10→0 and row 30 11→1.
    EXPECT_EQ(balances(P), (QList<qint64>{15, 0, 1}));
}

// The listed balance passes, but the row's balance read at save time refuses, and neither changed
// row is written.
TEST_F(CorrectionTest, StockOutIsAlsoCheckedAgainstTheStoredBalance) {
    addRow(10, P, 1, 15, 15, false);
    addRow(20, P, 2, 5, 10, true);
    FrmPtOutEditDel f(st);
    handOver(f, 20);  // listed with balance 10
    // Another workstation lowered the stock meanwhile.
    st.gConn.execute(QStringLiteral("UPDATE tb_store SET min_qty=8, balance=8 WHERE id=10"));
    st.gConn.execute(QStringLiteral("UPDATE tb_store SET balance=3 WHERE id=20"));
    edit(f, QStringLiteral("10"));  // passes the listed 10, not the stored 3
    expectRefused(f, QStringLiteral("出库数量比库存量大！"), QStringLiteral("数量填写错误！"), Icon::Exclamation);
    EXPECT_EQ(balances(P), (QList<qint64>{8, 3}));
}

// Going from 5 out to -2 out returns 7: row 20 balance 10→17, earlier row 10 untouched.
TEST_F(CorrectionTest, StockOutCorrectedToZeroOrNegativeRaisesTheBalances) {
    addRow(10, P, 1, 15, 15, false);
    addRow(20, P, 2, 5, 10, true);
    FrmPtOutEditDel f(st);
    handOver(f, 20);
    edit(f, QStringLiteral("-2"));
    expectSaved(f, QStringLiteral("出库修改与删除成功！"));
    EXPECT_EQ(balances(P), (QList<qint64>{15, 17}));
}

// Kinds 1 to 4 are stock-in, stock-out, return and adjustment, as the window each case builds
// shows. Each case must be refused with its own message, title and icon while rows stay as added.
TEST_F(CorrectionTest, ChecksRefuseInTheirOrderAndWriteNothing) {
    struct Case {
        const char* what;
        std::function<std::unique_ptr<CorrectionWindow>()> make;
        int kind;
        // Deleted after handOver: the unknown-code check fires before the quantity check, so "0"
        // yields message 296 rather than 479 or 295.
        bool dropPart;  // the goods item was deleted since the search
        const char* qty;
        std::function<QString()> text;
        QString title;
        Icon icon;
    };
    const QString inCap = QStringLiteral("入库修改与删除"), backCap = QStringLiteral("退库单修改与删除"),
                  adjCap = QStringLiteral("调整修改与删除");
    const std::vector<Case> cases = {
        {"stock-in, unknown code before the quantity", [this] { return std::make_unique<FrmPtINEditDel>(st); }, 1, true,
         "0", [this] { return msg(296); }, inCap, Icon::Critical},
        {"stock-in, quantity 0", [this] { return std::make_unique<FrmPtINEditDel>(st); }, 1, false, "0",
         [this] { return msg(479); }, inCap, Icon::Exclamation},
        {"stock-in, quantity rounding to 0", [this] { return std::make_unique<FrmPtINEditDel>(st); }, 1, false, "0.5",
         [this] { return msg(479); }, inCap, Icon::Exclamation},
        {"stock-in, negative", [this] { return std::make_unique<FrmPtINEditDel>(st); }, 1, false, "-3",
         [this] { return msg(479); }, inCap, Icon::Exclamation},
        {"return, unknown code", [this] { return std::make_unique<FrmPtBackEditDel>(st); }, 3, true, "0",
         [this] { return msg(296); }, backCap, Icon::Critical},
        {"return, quantity 0", [this] { return std::make_unique<FrmPtBackEditDel>(st); }, 3, false, "0",
         [this] { return msg(295); }, backCap, Icon::Exclamation},
        {"return, above the last stock-out", [this] { return std::make_unique<FrmPtBackEditDel>(st); }, 3, false, "5",
         [this] { return msg(483); }, backCap, Icon::Critical},
        {"adjustment, unknown code", [this] { return std::make_unique<FrmPtAdjustEditDel>(st); }, 4, true, "0",
         [this] { return msg(296); }, adjCap, Icon::Critical},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestDb::reset(st.gConn, {QStringLiteral("tb_store"), QStringLiteral("tb_part")});
        addPart(P);
        addRow(10, P, 1, 10, 10, false, QStringLiteral("u1"), QStringLiteral("2026-3-7 09:00"), 10);
        addRow(20, P, 2, 4, 6, false, QStringLiteral("u1"), QStringLiteral("2026-3-7 09:10"));
        // Row 30 is the corrected row: an out of 2 leaves 4, the other kinds 8 after 6.
        addRow(30, P, c.kind, 2, c.kind == 2 ? 4 : 8, true, QStringLiteral("u1"), QStringLiteral("2026-3-7 09:20"));
        refreshes = 0;
        boxes->clear();
        auto f = c.make();
        handOver(*f, 30);
        if (c.dropPart)
            st.gConn.execute(QStringLiteral("DELETE FROM tb_part WHERE part_no=?"), {P});
        edit(*f, QString::fromLatin1(c.qty));
        expectRefused(*f, c.text(), c.title, c.icon);
        EXPECT_EQ(col(30, "min_qty").toInt(), 2);
        // Only kinds 1, 3 and 4 appear, all with the 8 balance, so the chain is unchanged after
        // every refusal.
        EXPECT_EQ(balances(P), (QList<qint64>{10, 6, 8}));
        // The window is a new object each pass; unloading closes it before the unique_ptr goes.
        f->unload();
    }
}

// u1's latest stock-out is row 20 with 4 units; row 30 belongs to u2 and must not set the limit. 5
// is refused, 4 passes, which a limit of u2's 3 would refuse.
TEST_F(CorrectionTest, ReturnLimitIsThePersonsLatestStockOutAndTheSaveRecounts) {
    addPart(QStringLiteral("P-200"), QStringLiteral("垫片"), 5);
    addRow(10, P, 1, 10, 10, false, QStringLiteral("u1"), QStringLiteral("2026-3-7 09:00"), 10);
    addRow(20, P, 2, 4, 6, false, QStringLiteral("u1"), QStringLiteral("2026-3-7 09:10"));
    addRow(30, P, 2, 3, 3, false, QStringLiteral("u2"), QStringLiteral("2026-3-8 09:10"));  // another person's
    addRow(40, P, 3, 2, 5, true, QStringLiteral("u1"), QStringLiteral("2026-3-9 09:20"));
    // Safety stock 20 makes the recounted 7 trigger gHasWarning.
    st.gConn.execute(QStringLiteral("UPDATE tb_part SET safety_num=20 WHERE part_no=?"), {P});
    FrmPtBackEditDel f(st);
    handOver(f, 40);
    edit(f, QStringLiteral("5"));
    expectRefused(f, msg(483), QStringLiteral("退库单修改与删除"), Icon::Critical);
    EXPECT_EQ(QApplication::focusWidget(), box(f, "txtQty"));
    EXPECT_EQ(box(f, "txtQty")->selectedText(), QStringLiteral("5"));
    // The fixture counter intervalCalls stays 0 on a refusal and reaches 1 only after the save.
    EXPECT_EQ(intervalCalls, 0);
    boxes->clear();
    box(f, "txtQty")->setText(QStringLiteral("4"));
    click(f, "cmdSave");
    expectSaved(f, QStringLiteral("退库修改与删除成功！"));
    // Return 2→4 adds 2 to row 40 only: 5→7.
    EXPECT_EQ(balances(P), (QList<qint64>{10, 6, 3, 7}));
    EXPECT_TRUE(st.gHasWarning);  // 7 is below the safety stock of 20
    EXPECT_EQ(intervalCalls, 1);
}

// While the limit box is up the window is unloaded and its controls deleted, so the code after the
// box must not touch the quantity box.
TEST_F(CorrectionTest, ReturnLimitBoxThatClosesTheWindowLeavesNothingToFocus) {
    addRow(10, P, 1, 10, 10, false, QStringLiteral("u1"), QStringLiteral("2026-3-7 09:00"), 10);
    addRow(20, P, 2, 4, 6, false, QStringLiteral("u1"), QStringLiteral("2026-3-7 09:10"));
    addRow(30, P, 3, 2, 8, true, QStringLiteral("u1"), QStringLiteral("2026-3-9 09:20"));
    FrmPtBackEditDel f(st);
    handOver(f, 30);
    edit(f, QStringLiteral("5"));
    // Answers like the fixture prompter, except message 483 closes f during the box.
    ClosingPrompter closing(f, msg(483));
    click(f, "cmdSave");
    EXPECT_TRUE(closing.closed);
    EXPECT_FALSE(f.isLoaded());
    // No write: the refusal came before any update.
    EXPECT_EQ(balances(P), (QList<qint64>{10, 6, 8}));
}

// All three rows share one minute; the limit must come from the stock-out's 4, not from the
// stock-in's 100 or the return itself.
TEST_F(CorrectionTest, ReturnLimitIgnoresTheOtherKindsOfTheStockOutsMinute) {
    // A stock-in, a stock-out and a return by one keeper within one minute.
    const QString t = QStringLiteral("2026-3-7 09:05");
    addRow(10, P, 1, 100, 100, false, QStringLiteral("u1"), t, 100);
    addRow(20, P, 2, 4, 96, false, QStringLiteral("u1"), t);
    addRow(30, P, 3, 2, 98, true, QStringLiteral("u1"), t);
    FrmPtBackEditDel f(st);
    handOver(f, 30);
    edit(f, QStringLiteral("50"));
    expectRefused(f, msg(483), QStringLiteral("退库单修改与删除"), Icon::Critical);
    EXPECT_EQ(balances(P), (QList<qint64>{100, 96, 98}));
    ASSERT_TRUE(f.isLoaded());
    boxes->clear();
    box(f, "txtQty")->setText(QStringLiteral("4"));
    click(f, "cmdSave");
    expectSaved(f, QStringLiteral("退库修改与删除成功！"));
    // Return 2→4 adds 2 to row 30: 98→100.
    EXPECT_EQ(balances(P), (QList<qint64>{100, 96, 100}));
}

// Every window refuses pasted text with an Exclamation box, and neither balances nor quantities
// change.
TEST_F(CorrectionTest, PastedTextThatIsNotANumberIsRefusedInEveryWindow) {
    // One item with a row of each kind; each window corrects its own row.
    addRow(10, P, 1, 100, 100, false, QStringLiteral("u1"), QStringLiteral("2026-3-7 09:00"), 100);
    addRow(20, P, 2, 4, 96, false, QStringLiteral("u1"), QStringLiteral("2026-3-7 09:10"));
    addRow(30, P, 3, 2, 98, false, QStringLiteral("u1"), QStringLiteral("2026-3-7 09:20"));
    // Adjustment row: quantity -1, amount -1, reason 盘亏.
    addRow(40, P, 4, -1, 97, true, QStringLiteral("u1"), QStringLiteral("2026-3-7 09:30"), -1, {},
           QStringLiteral("盘亏"));
    const QString notNumber = QStringLiteral("数量必须是一个数字（如 12 或 1.5）！");
    const QString signedNotNumber = QStringLiteral("数量必须是一个数字（如 -3 或 12）！");
    struct Window {
        const char* what;
        std::function<std::unique_ptr<CorrectionWindow>()> make;
        qint64 row;
        QString zeroText;   // the refusal of a text whose leading number is 0
        QString otherText;  // the refusal of a text that starts with a number
    };
    const std::vector<Window> windows = {
        {"stock-in", [this] { return std::make_unique<FrmPtINEditDel>(st); }, 10, msg(479), notNumber},
        {"stock-out", [this] { return std::make_unique<FrmPtOutEditDel>(st); }, 20, notNumber, notNumber},
        {"return", [this] { return std::make_unique<FrmPtBackEditDel>(st); }, 30, msg(295), notNumber},
        {"adjustment", [this] { return std::make_unique<FrmPtAdjustEditDel>(st); }, 40, signedNotNumber,
         signedNotNumber},
    };
    const struct {
        const char* text;
        bool leadingZero;
    } texts[] = {{"abc", true},    {"nan", true},  {"inf", true},    {"-inf", true}, {"", true},
                 {"12abc", false}, {"1/2", false}, {"1e999", false}, {"2-", false}};
    for (const Window& w : windows) {
        for (const auto& t : texts) {
            SCOPED_TRACE(std::string(w.what) + " \"" + t.text + "\"");
            refreshes = 0;
            boxes->clear();
            auto f = w.make();
            handOver(*f, w.row);
            click(*f, "CmdEdit");
            // Pasted: Shift+Insert passes the key filter.
            QLineEdit* q = box(*f, "txtQty");
            q->clear();
            QApplication::clipboard()->setText(QString::fromLatin1(t.text));
            // Shift+Insert is a standard paste key in QLineEdit; the ASSERTs below prove the text
            // arrived whole and the key filter showed no box.
            QTest::keyClick(q, Qt::Key_Insert, Qt::ShiftModifier);
            ASSERT_EQ(q->text(), QString::fromLatin1(t.text));
            ASSERT_TRUE(boxes->boxes.empty());
            const QString caption = f->widget()->windowTitle();
            click(*f, "cmdSave");
            const QString expected = t.leadingZero ? w.zeroText : w.otherText;
            expectRefused(*f, expected, caption, Icon::Exclamation);
            // As in the entry windows: back in the box, the text selected.
            if (f->isLoaded() && (expected == notNumber || expected == signedNotNumber)) {
                EXPECT_EQ(QApplication::focusWidget(), q);
                EXPECT_EQ(q->selectedText(), q->text());
            }
            EXPECT_EQ(balances(P), (QList<qint64>{100, 96, 98, 97}));
            // Each window's own row keeps its added quantity: 100, 4, 2 or -1.
            EXPECT_EQ(col(w.row, "min_qty").toInt(), w.row == 10 ? 100 : w.row == 20 ? 4 : w.row == 30 ? 2 : -1);
            f->unload();
        }
    }
}

// A return from 2 to -1 lowers row 30 by 3: 8→5.
TEST_F(CorrectionTest, ReturnCorrectedToNegativeIsAccepted) {
    addRow(10, P, 1, 10, 10, false);
    addRow(20, P, 2, 4, 6, false);
    addRow(30, P, 3, 2, 8, true);
    FrmPtBackEditDel f(st);
    handOver(f, 30);
    edit(f, QStringLiteral("-1"));
    expectSaved(f, QStringLiteral("退库修改与删除成功！"));
    EXPECT_EQ(balances(P), (QList<qint64>{10, 6, 5}));
}

TEST_F(CorrectionTest, ReturnWithoutAnyStockOutOfThePersonShowsAnErrorAndWritesNothing) {
    addRow(10, P, 1, 10, 10, false);
    addRow(20, P, 3, 2, 12, true, QStringLiteral("u9"));
    FrmPtBackEditDel f(st);
    handOver(f, 20);
    edit(f, QStringLiteral("1"));
    // Without a stock-out by u9 the box carries the application title, not the window caption.
    expectRefused(f, msg(481), AppState::kAppTitle, Icon::Critical);
    EXPECT_EQ(balances(P), (QList<qint64>{10, 12}));
}

// Adjustment -2→0 adds 2 to row 20 (8→10) and to row 30 (7→9).
TEST_F(CorrectionTest, AdjustmentToZeroAndLongReasonGoIntoMenuAndReason) {
    addRow(10, P, 1, 10, 10, false, QStringLiteral("u1"), QStringLiteral("2026-3-7 09:00"), 25);
    addRow(20, P, 4, -2, 8, false, QStringLiteral("u1"), QStringLiteral("2026-3-7 09:10"), -5, {},
           QStringLiteral("盘亏"));
    addRow(30, P, 2, 1, 7, true);
    FrmPtAdjustEditDel f(st);
    handOver(f, 20);
    EXPECT_EQ(f.oldRsn, QStringLiteral("盘亏"));
    // Cut in characters: the emoji are the 30th and the 100th, kept whole.
    const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80");
    // 29 + 1 + 69 + 1 + 5 = 105 characters: menu keeps the first 30, aj_rsn the first 100, so
    // "(a,b)" is dropped from both.
    const QString reason =
        QString(29, QChar(0x76D8)) + smile + QString(69, QLatin1Char('a')) + smile + QStringLiteral("(a,b)");
    edit(f, QStringLiteral("0"), &reason);
    expectSaved(f, QStringLiteral("调整修改与删除成功！"));
    EXPECT_EQ(balances(P), (QList<qint64>{10, 10, 9}));
    EXPECT_EQ(col(20, "min_qty").toInt(), 0);
    EXPECT_DOUBLE_EQ(col(20, "local_money").toDouble(), 0.0);
    EXPECT_EQ(col(20, "menu").toString(), QString(29, QChar(0x76D8)) + smile);
    EXPECT_EQ(col(20, "aj_rsn").toString(), QString(29, QChar(0x76D8)) + smile + QString(69, QLatin1Char('a')) + smile);
}

// Leading and trailing spaces go; newlines, tabs and the inner space stay, and menu gets the same
// text since it is under 30 characters.
TEST_F(CorrectionTest, AdjustmentReasonIsTrimmedOfSpacesOnly) {
    addRow(10, P, 1, 10, 10, false);
    addRow(20, P, 4, -2, 8, true, QStringLiteral("u1"), QStringLiteral("2026-3-7 09:10"), -5, {},
           QStringLiteral("盘亏"));
    FrmPtAdjustEditDel f(st);
    handOver(f, 20);
    const QString reason = QStringLiteral("  \n\t盘点 \n  ");
    edit(f, QStringLiteral("-2"), &reason);
    expectSaved(f, QStringLiteral("调整修改与删除成功！"));
    EXPECT_EQ(col(20, "aj_rsn").toString(), QStringLiteral("\n\t盘点 \n"));
    EXPECT_EQ(col(20, "menu").toString(), QStringLiteral("\n\t盘点 \n"));
}

// Saving without 修改 leaves every field as handed over, so each window shows message 362 with its
// caption and stays open.
TEST_F(CorrectionTest, NothingChangedShowsMessage362AndKeepsTheWindow) {
    struct Case {
        int kind;
        std::function<std::unique_ptr<CorrectionWindow>()> make;
        QString title;
    };
    const std::vector<Case> cases = {
        {1, [this] { return std::make_unique<FrmPtINEditDel>(st); }, QStringLiteral("入库修改与删除")},
        {2, [this] { return std::make_unique<FrmPtOutEditDel>(st); }, QStringLiteral("出库修改与删除")},
        {3, [this] { return std::make_unique<FrmPtBackEditDel>(st); }, QStringLiteral("退库单修改与删除")},
        {4, [this] { return std::make_unique<FrmPtAdjustEditDel>(st); }, QStringLiteral("调整修改与删除")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        TestDb::reset(st.gConn, {QStringLiteral("tb_store")});
        addRow(10, P, 1, 10, 10, false, QStringLiteral("u1"), QStringLiteral("2026-3-7 09:00"));
        addRow(15, P, 2, 2, 8, false, QStringLiteral("u1"), QStringLiteral("2026-3-7 09:05"));  // the return's limit
        // Amount 0, menu "D-7", and for the adjustment a reason, so every stored field matches
        // what fillBoxes shows.
        addRow(20, P, c.kind, 2, c.kind == 2 ? 6 : 10, true, QStringLiteral("u1"), QStringLiteral("2026-3-7 09:10"), 0,
               QStringLiteral("D-7"), c.kind == 4 ? QStringLiteral("盘点") : QString());
        refreshes = 0;
        boxes->clear();
        auto f = c.make();
        handOver(*f, 20);
        click(*f, "cmdSave");  // without 修改
        expectRefused(*f, msg(362), c.title, Icon::Information);
        f->unload();
    }
}

// The box shows "RK-9" while the row holds " RK-9 ", so the untouched save counts as a change and
// stores the trimmed text; the quantity and balance stay.
TEST_F(CorrectionTest, StoredReferenceWithBlanksNeverCountsAsUnchanged) {
    addRow(10, P, 1, 10, 10, true, QStringLiteral("u1"), QStringLiteral("2026-3-7 09:00"), 10,
           QStringLiteral(" RK-9 "));
    FrmPtINEditDel f(st);
    handOver(f, 10);
    click(f, "cmdSave");
    expectSaved(f, QStringLiteral("入库修改与删除成功！"));
    EXPECT_EQ(col(10, "menu").toString(), QStringLiteral("RK-9"));
    EXPECT_EQ(balances(P), (QList<qint64>{10}));
}

// Deleting row 20 undoes its signed step on row 30: stock-out subtracts, the others add. Every
// case ends at 10 and 9.
TEST_F(CorrectionTest, DeleteShiftsLaterRowsByTheStoredSignedQuantity) {
    struct Case {
        int kind;
        int qty;
        std::function<std::unique_ptr<CorrectionWindow>()> make;
        QString title;
        QList<qint64> after;
    };
    // The return's delete title has 单 in it, unlike its save title "退库修改与删除成功！".
    const std::vector<Case> cases = {
        {1,
         5,
         [this] { return std::make_unique<FrmPtINEditDel>(st); },
         QStringLiteral("入库修改与删除成功！"),
         {10, 9}},
        {2,
         5,
         [this] { return std::make_unique<FrmPtOutEditDel>(st); },
         QStringLiteral("出库修改与删除成功！"),
         {10, 9}},
        {3,
         5,
         [this] { return std::make_unique<FrmPtBackEditDel>(st); },
         QStringLiteral("退库单修改与删除成功！"),
         {10, 9}},
        {4,
         -2,
         [this] { return std::make_unique<FrmPtAdjustEditDel>(st); },
         QStringLiteral("调整修改与删除成功！"),
         {10, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        TestDb::reset(st.gConn, {QStringLiteral("tb_store")});
        // A stock-out of 5 gives step -5, so rows are 10, 5, 4 before the delete.
        const int step = c.kind == 2 ? -c.qty : c.qty;
        addRow(10, P, 1, 10, 10, false);
        addRow(20, P, c.kind, c.qty, 10 + step, false);
        addRow(30, P, 2, 1, 9 + step, true);
        refreshes = 0;
        boxes->clear();
        auto f = c.make();
        handOver(*f, 20);
        // The Yes is queued before the click so the question box receives it.
        boxes->answers.push_back(Answer::Yes);
        click(*f, "cmdDel");
        ASSERT_EQ(boxes->boxes.size(), 2u);
        EXPECT_EQ(boxes->boxes[0].text, msg(363));
        EXPECT_EQ(boxes->boxes[0].icon, Icon::Question);
        EXPECT_EQ(boxes->boxes[0].buttons, prompt::Buttons::YesNo);
        expectSaved(*f, c.title);
        EXPECT_EQ(balances(P), c.after);
        EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM tb_store WHERE id=20")), 0);
    }
}

// Removing current row 30 (in 4) hands the flag to row 20 and leaves balances 10 and 7.
TEST_F(CorrectionTest, DeletingTheCurrentRowHandsTheFlagBackAndTheOnlyRowLeavesNone) {
    addRow(10, P, 1, 10, 10, false);
    addRow(20, P, 2, 3, 7, false);
    addRow(30, P, 1, 4, 11, true);
    FrmPtINEditDel f(st);
    handOver(f, 30);
    boxes->answers.push_back(Answer::Yes);
    click(f, "cmdDel");
    expectSaved(f, QStringLiteral("入库修改与删除成功！"));
    EXPECT_EQ(balances(P), (QList<qint64>{10, 7}));
    EXPECT_EQ(currentRow(P), 20);

    TestDb::reset(st.gConn, {QStringLiteral("tb_store")});
    addRow(10, P, 1, 10, 10, true);
    refreshes = 0;
    // The unloaded window is handed a row again and reshown.
    handOver(f, 10);
    boxes->answers.push_back(Answer::Yes);
    click(f, "cmdDel");
    // With the only row deleted the refresh still runs once and tb_store is empty.
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM tb_store")), 0);
}

TEST_F(CorrectionTest, AnsweringNoToTheDeleteChangesNothing) {
    addRow(10, P, 1, 10, 10, false);
    addRow(20, P, 1, 3, 13, true);
    FrmPtINEditDel f(st);
    handOver(f, 10);
    boxes->answers.push_back(Answer::No);
    click(f, "cmdDel");
    // Only the question box; No writes nothing and keeps the window.
    EXPECT_EQ(boxes->boxes.size(), 1u);
    EXPECT_EQ(balances(P), (QList<qint64>{10, 13}));
    EXPECT_TRUE(f.isLoaded());
    EXPECT_EQ(refreshes, 0);
}

// Row 10 is deleted elsewhere after handOver; both save and delete must report Critical, keep the
// window and skip the refresh.
TEST_F(CorrectionTest, RowThatVanishedIsReportedAsFailureNotSuccess) {
    addRow(10, P, 1, 10, 10, false);
    addRow(20, P, 1, 3, 13, true);
    FrmPtINEditDel f(st);
    handOver(f, 10);
    // Another workstation deletes the row meanwhile.
    st.gConn.execute(QStringLiteral("DELETE FROM tb_store WHERE id=10"));
    st.gConn.execute(QStringLiteral("UPDATE tb_store SET balance=3 WHERE id=20"));
    edit(f, QStringLiteral("12"));
    ASSERT_EQ(boxes->boxes.size(), 1u);
    EXPECT_EQ(boxes->last().icon, Icon::Critical);
    EXPECT_NE(boxes->last().text, msg(292));
    EXPECT_TRUE(f.isLoaded());
    EXPECT_EQ(refreshes, 0);
    // Row 20 keeps the 3 set above; the failed save shifted nothing.
    EXPECT_EQ(balances(P), (QList<qint64>{3}));

    boxes->clear();
    boxes->answers.push_back(Answer::Yes);
    click(f, "cmdDel");
    ASSERT_EQ(boxes->boxes.size(), 2u);
    EXPECT_EQ(boxes->last().icon, Icon::Critical);
    // The delete failure carries the window caption.
    EXPECT_EQ(boxes->last().title, QStringLiteral("入库修改与删除"));
    EXPECT_TRUE(f.isLoaded());
    EXPECT_EQ(refreshes, 0);
}

// The shift uses the stored 12, not the listed 10: 13 − 12 = 1, so rows go 12→13 and 17→18.
TEST_F(CorrectionTest, SaveShiftUsesTheStoredQuantityWhenTheListIsStale) {
    addRow(10, P, 1, 10, 10, false);
    addRow(20, P, 1, 5, 15, true);
    FrmPtINEditDel f(st);
    handOver(f, 10);
    // Corrected elsewhere to 12 after the list was searched.
    st.gConn.execute(QStringLiteral("UPDATE tb_store SET min_qty=12 WHERE id=10"));
    st.gConn.execute(QStringLiteral("UPDATE tb_store SET balance=balance+2 WHERE part_no=?"), {P});
    edit(f, QStringLiteral("13"));
    expectSaved(f, QStringLiteral("入库修改与删除成功！"));
    EXPECT_EQ(balances(P), (QList<qint64>{13, 18}));
}

TEST_F(CorrectionTest, QuantityKeysAreFilteredWithTheWindowsMessage) {
    addRow(10, P, 1, 10, 10, true);
    FrmPtINEditDel f(st);
    handOver(f, 10);
    click(f, "CmdEdit");
    QLineEdit* q = box(f, "txtQty");
    // Backspace after "10" would leave "1"; the filter refuses it, restores "10" and selects it.
    q->setCursorPosition(2);
    QTest::keyClick(q, Qt::Key_Backspace);
    ASSERT_EQ(boxes->boxes.size(), 1u);
    EXPECT_EQ(boxes->last().text, QStringLiteral("请输入一个正数！"));
    EXPECT_EQ(boxes->last().icon, Icon::Critical);
    EXPECT_EQ(q->text(), QStringLiteral("10"));
    EXPECT_EQ(q->selectedText(), QStringLiteral("10"));
    QTest::keyClicks(q, QStringLiteral("7"));  // types over the selection
    EXPECT_EQ(q->text(), QStringLiteral("7"));
    // Return moves focus from quantity to reference.
    QTest::keyClick(q, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), box(f, "txtRefNo"));

    // The second window is constructed before its rows exist; handOver reads them later.
    FrmPtAdjustEditDel a(st);
    addRow(20, P, 4, -1, 9, false);
    // The flag moves to row 20 so the adjustment row is the current one.
    st.gConn.execute(QStringLiteral("UPDATE tb_store SET isBalance='N' WHERE id=10"));
    st.gConn.execute(QStringLiteral("UPDATE tb_store SET isBalance='Y' WHERE id=20"));
    boxes->clear();
    handOver(a, 20);
    click(a, "CmdEdit");
    QLineEdit* aq = box(a, "txtQty");
    // The adjustment window refuses "x" with message 295, not the stock-in text.
    QTest::keyClicks(aq, QStringLiteral("x"));
    ASSERT_EQ(boxes->boxes.size(), 1u);
    EXPECT_EQ(boxes->last().text, msg(295));
    aq->setText(QStringLiteral("0"));
    // In the adjustment window 0 keeps focus on the quantity box.
    QTest::keyClick(aq, Qt::Key_Return);  // 0 does not move on in the adjustment window
    EXPECT_EQ(QApplication::focusWidget(), aq);
    a.unload();
}

// Stands for the goods list: counts its loads.
class GoodsListStub : public MdiForm {
public:
    // Registered under the goods list's window name, so cmdSch opens this stub.
    GoodsListStub(AppState& st, int& loads) : MdiForm(st, QStringLiteral("FrmSchInfoINa")), loads_(loads) {}

protected:
    QWidget* createControls() override { return new QWidget; }
    // Each load adds one, so a close and reopen counts twice.
    void Form_Load() override { ++loads_; }

private:
    int& loads_;
};

// cmdSch closes an open list and loads it again; the pending pick, the typed quantity and the
// correction window all stay.
TEST_F(CorrectionTest, GoodsListButtonOpensTheListAfreshAndKeepsThePendingPick) {
    int loads = 0;
    WindowRegistry reg(st);
    // reg is a local; the pointer is reset at the end so AppState keeps no pointer to it after the
    // test.
    st.windows = &reg;
    reg.registerWindow(QStringLiteral("FrmSchInfoINa"),
                       [&loads](AppState& s) { return std::make_unique<GoodsListStub>(s, loads); });
    addRow(10, P, 1, 10, 10, true);
    // Pending pick value that both cmdSch clicks must leave as it is.
    st.gPickFor = 2;
    FrmPtINEditDel f(st);
    handOver(f, 10);
    click(f, "CmdEdit");
    box(f, "txtQty")->setText(QStringLiteral("12"));
    click(f, "cmdSch");
    EXPECT_TRUE(reg.isOpen(QStringLiteral("FrmSchInfoINa")));
    click(f, "cmdSch");  // an open list is closed and loaded again
    EXPECT_EQ(loads, 2);
    EXPECT_EQ(st.gPickFor, 2);
    EXPECT_TRUE(f.isLoaded());
    EXPECT_EQ(box(f, "txtQty")->text(), QStringLiteral("12"));
    EXPECT_TRUE(boxes->boxes.empty());
    // Lists are closed before unloading f and detaching the registry.
    reg.closeAll();
    f.unload();
    st.windows = nullptr;
}

}  // namespace
