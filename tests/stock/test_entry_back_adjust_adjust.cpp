// The adjustment window on the test database: a signed quantity with a reason,
// the balance below zero, the checks in their order, the quantity box.

#include "client/stock/FrmPtAdjust.h"
#include "tests/stock/test_entry_back_adjust_support.h"
#include "tests/stock/test_entry_form.h"

using ledger::Kind;
using prompt::Icon;

namespace {

// These are the window caption, the title of the check and success boxes, and the application
// title shown when the database refuses a save.
const QString kCaption = QStringLiteral("调整库存");
const QString kCheckTitle = QStringLiteral("调整库存量");
const QString kAppTitle = QStringLiteral("公司Tovrik_客户端");

// Drives FrmPtAdjust through the shared entry form fixture. code() and reason() reach the item
// combo and the multi-line reason box by their control names.
class AdjustTest : public EntryFormTest<MovementWindowTest, FrmPtAdjust> {
protected:
    QComboBox* code() { return form.control<QComboBox>(QStringLiteral("Combo1")); }
    QPlainTextEdit* reason() { return form.control<QPlainTextEdit>(QStringLiteral("txtReason")); }

    // Sets all three inputs directly, without key events, so the quantity box's key rules do not
    // run and only save() applies the checks.
    void enter(const QString& partNo, const QString& qty, const QString& why) {
        pickCode(code(), partNo);
        box("txtQty")->setText(qty);
        reason()->setPlainText(why);
    }
    // Clears the recorded boxes, saves one adjustment of P-0001 and reports success only when
    // exactly one more row exists and the last box is an information box. A refused save adds no
    // row and ends on a warning or critical box.
    bool adjusts(const QString& qty, const QString& why = QStringLiteral("盘点")) {
        boxes->clear();
        const long long before = rows();
        enter(QStringLiteral("P-0001"), qty, why);
        save();
        return rows() == before + 1 && !boxes->boxes.empty() && boxes->last().icon == Icon::Information;
    }
};

// A stock-in of 4 for 10 gives an average of 2.5. After the stock-out of 2 the balance is 2, so -3
// gives -1, valued at -3 × 2.5 = -7.5.
TEST_F(AdjustTest, NegativeAdjustmentTakesTheBalanceBelowZeroAndIsValuedNegative) {
    stockIn(4, 10);  // average 2.5
    stockOut(2, QStringLiteral("clerk1"), QStringLiteral("2026-1-6 10:00"));
    open();
    EXPECT_EQ(w->windowTitle(), kCaption);
    EXPECT_EQ(focused(), code());
    code()->setEditText(QStringLiteral("P-0001"));
    QTest::keyClick(code(), Qt::Key_Return);
    // Enter on the code looks the item up and moves focus to the quantity box.
    ASSERT_EQ(focused(), box("txtQty"));
    EXPECT_EQ(box("txtBalance")->text(), QStringLiteral("2"));
    EXPECT_EQ(box("txtUser")->text(), QStringLiteral("王小明"));
    typeText(box("txtQty"), QStringLiteral("-3"));
    QTest::keyClick(box("txtQty"), Qt::Key_Return);
    ASSERT_EQ(focused(), reason());
    EXPECT_EQ(box("txtQty")->text(), QStringLiteral("-3"));  // no leaving rule here
    typeText(reason(), QStringLiteral("  盘点,少(3)'"));
    QTest::keyClick(reason(), Qt::Key_Return);  // a line break of the reason
    typeText(reason(), QStringLiteral("见表  "));
    save();

    // Exactly one box means the save raised no other prompt before the message with id 292.
    ASSERT_EQ(boxes->boxes.size(), 1u);
    EXPECT_EQ(boxes->last().text, msg(292));
    EXPECT_EQ(boxes->last().title, kCheckTitle);
    EXPECT_EQ(boxes->last().icon, Icon::Information);
    auto rs = st.gConn.query(QStringLiteral(
        "SELECT actions, min_qty, balance, menu, aj_rsn, staff, filler, isBalance, local_price, local_money, "
        "ori_bz, t_date = fill_date AS same_time FROM tb_store ORDER BY id DESC LIMIT 1"));
    ASSERT_EQ(rs.recordCount(), 1);
    EXPECT_EQ(rs.field("actions").toInt(), 4);
    EXPECT_EQ(rs.field("min_qty").toInt(), -3);
    EXPECT_EQ(rs.field("balance").toInt(), -1);
    // An adjustment stores no document number, matching how addRow writes kind 4 rows.
    EXPECT_FALSE(rs.field("menu").isValid());
    // The ASCII comma, brackets and quote are stored as full-width forms, the outer blanks are
    // trimmed and the typed line break is kept.
    EXPECT_EQ(rs.field("aj_rsn").toString(), QStringLiteral("盘点，少（3）“\n见表"));
    EXPECT_EQ(rs.field("staff").toString(), QStringLiteral("clerk1"));
    EXPECT_EQ(rs.field("filler").toString(), QStringLiteral("clerk1"));
    EXPECT_EQ(rs.field("isBalance").toString(), QStringLiteral("Y"));
    EXPECT_DOUBLE_EQ(rs.field("local_price").toDouble(), 2.5);
    EXPECT_DOUBLE_EQ(rs.field("local_money").toDouble(), -7.5);
    EXPECT_FALSE(rs.field("ori_bz").isValid());
    EXPECT_EQ(rs.field("same_time").toInt(), 1);
    expectInvariants();

    // After a stored save every box, the reason and the code are emptied, and focus returns to the
    // code for the next entry.
    for (const char* n : {"txtQty", "txtPartName", "txtBalance", "txtUser", "txtInDate"})
        EXPECT_TRUE(box(n)->text().isEmpty()) << n;
    EXPECT_TRUE(reason()->toPlainText().isEmpty());
    EXPECT_TRUE(code()->currentText().isEmpty());
    EXPECT_EQ(focused(), code());
    // One stored save, one setInterval call.
    EXPECT_EQ(intervalCalls, 1);
    EXPECT_TRUE(st.gHasWarning);  // -1 is below a safety stock of 0
}

// Each case is refused by a different check, which shows their order: unknown code first, then the
// quantity, then the reason.
TEST_F(AdjustTest, ChecksRunInOrderAndWriteNothing) {
    stockIn(4, 10);
    open();
    struct Case {
        QString code, qty, why;
        QString text, title;
        Icon icon;
        QString whyAfter;  // the reason box after the check
    };
    // '0', '-', '-0.4' (which rounds to 0), 'abc' and '-inf' all get the empty-quantity text,
    // while '1/2' and '1e999' get the not-a-number text. The blank and empty reasons fail only
    // after a valid quantity of 2. whyAfter shows that the comma in the reason box is already
    // replaced even when the save stops at the quantity, while blanks are left as typed.
    const std::vector<Case> cases = {
        {"NOPE01", "1", "r", msg(296), kCaption, Icon::Critical, "r"},
        {"P-0001", "", "a,b", "请填写调整数量！", kCheckTitle, Icon::Exclamation, "a，b"},
        {"P-0001", "0", "r", "请填写调整数量！", kCheckTitle, Icon::Exclamation, "r"},
        {"P-0001", "-", "r", "请填写调整数量！", kCheckTitle, Icon::Exclamation, "r"},
        {"P-0001", "-0.4", "r", "请填写调整数量！", kCheckTitle, Icon::Exclamation, "r"},
        {"P-0001", "abc", "r", "请填写调整数量！", kCheckTitle, Icon::Exclamation, "r"},
        {"P-0001", "1/2", "r", "数量必须是一个数字（如 -3 或 12）！", kCheckTitle, Icon::Exclamation, "r"},
        {"P-0001", "-inf", "r", "请填写调整数量！", kCheckTitle, Icon::Exclamation, "r"},
        {"P-0001", "1e999", "r", "数量必须是一个数字（如 -3 或 12）！", kCheckTitle, Icon::Exclamation, "r"},
        {"P-0001", "2", "    ", "必须写明调整原因！", kCheckTitle, Icon::Exclamation, "    "},
        {"P-0001", "2", "", "必须写明调整原因！", kCheckTitle, Icon::Exclamation, ""},
    };
    // Taken once. No refused case may change the row count.
    const long long before = rows();
    for (const Case& c : cases) {
        SCOPED_TRACE((c.code + "|" + c.qty + "|" + c.why).toStdString());
        boxes->clear();
        enter(c.code, c.qty, c.why);
        save();
        ASSERT_EQ(boxes->boxes.size(), 1u);
        EXPECT_EQ(boxes->last().text, c.text);
        EXPECT_EQ(boxes->last().title, c.title);
        EXPECT_EQ(boxes->last().icon, c.icon);
        // Focus is asserted only for the empty-quantity text, which puts focus back on the
        // quantity box.
        if (c.title == kCheckTitle && c.text.startsWith(QStringLiteral("请填写"))) {
            EXPECT_EQ(focused(), box("txtQty"));
        }
        EXPECT_EQ(box("txtQty")->text(), c.qty);
        EXPECT_EQ(reason()->toPlainText(), c.whyAfter);
        EXPECT_EQ(rows(), before);
    }
}

TEST_F(AdjustTest, ReasonIsTrimmedOfBlanksAndCutTo100Characters) {
    open();
    // Three blanks plus 150 copies of one character: the blanks are trimmed first, then the text
    // is cut to its first 100 characters.
    const QString longWhy = QStringLiteral("   ") + QString(150, QChar(0x6570));
    EXPECT_TRUE(adjusts(QStringLiteral("5"), longWhy));
    EXPECT_EQ(st.gConn.scalar(QStringLiteral("SELECT aj_rsn FROM tb_store ORDER BY id DESC LIMIT 1")).toString(),
              QString(100, QChar(0x6570)));
    // Characters, not UTF-16 units: a last emoji is the 100th character, kept whole.
    const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80");
    EXPECT_TRUE(adjusts(QStringLiteral("1"), QString(99, QLatin1Char('a')) + smile + smile));
    EXPECT_EQ(st.gConn.scalar(QStringLiteral("SELECT aj_rsn FROM tb_store ORDER BY id DESC LIMIT 1")).toString(),
              QString(99, QLatin1Char('a')) + smile);
    // Only blanks are trimmed: line breaks count as a reason.
    EXPECT_TRUE(adjusts(QStringLiteral("1"), QStringLiteral("\n\n")));
    EXPECT_TRUE(adjusts(QStringLiteral("-1"), QStringLiteral("  \n\t盘点 \n  ")));
    EXPECT_EQ(st.gConn.scalar(QStringLiteral("SELECT aj_rsn FROM tb_store ORDER BY id DESC LIMIT 1")).toString(),
              QStringLiteral("\n\t盘点 \n"));
    // The balance so far is 5 + 1 + 1 − 1 = 6.
    EXPECT_EQ(balance(), 6);
    // A fraction is rounded once, halves to even, for the row and the balance.
    EXPECT_TRUE(adjusts(QStringLiteral("2.5")));
    EXPECT_TRUE(adjusts(QStringLiteral("-1.5")));
    // 2.5 rounds to 2 and -1.5 rounds to -2, so the last row holds -2 and the balance is back at
    // 6.
    EXPECT_EQ(count(QStringLiteral("SELECT min_qty FROM tb_store ORDER BY id DESC LIMIT 1")), -2);
    EXPECT_EQ(balance(), 6);
    // No stock-in: the row is valued 0.
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM tb_store WHERE local_money<>0")), 0);
    expectInvariants();
}

TEST_F(AdjustTest, BalanceBeyond32BitsIsRefusedWithAMessageAndNothingChanges) {
    open();
    EXPECT_TRUE(adjusts(QStringLiteral("-99999")));
    // The first adjustment left one row. Setting it to -2147483000 means a further -99999 would
    // pass the 32-bit minimum of -2147483648, so the next save is refused.
    st.gConn.execute(QStringLiteral("UPDATE tb_store SET balance=-2147483000, min_qty=-2147483000"));
    EXPECT_FALSE(adjusts(QStringLiteral("-99999")));
    ASSERT_EQ(boxes->boxes.size(), 1u);
    EXPECT_EQ(boxes->last().icon, Icon::Critical);
    EXPECT_EQ(boxes->last().title, kAppTitle);
    // Still only the single row written by the first adjustment.
    EXPECT_EQ(rows(), 1);
    EXPECT_EQ(balance(), -2147483000);
    EXPECT_EQ(box("txtQty")->text(), QStringLiteral("-99999"));
    expectInvariants();
}

// P-0003 has a safety stock of 5. After the first save the balance of 4 is below it; after the
// second, 4 + 1 = 5 equals it, so the warning set by the first save is cleared.
TEST_F(AdjustTest, LowStockFlagFollowsTheSave) {
    addPart(QStringLiteral("P-0003"), QStringLiteral("low"), 5);
    open();
    boxes->clear();
    enter(QStringLiteral("P-0003"), QStringLiteral("4"), QStringLiteral("初始"));
    save();
    EXPECT_TRUE(st.gHasWarning);
    enter(QStringLiteral("P-0003"), QStringLiteral("1"), QStringLiteral("补"));
    save();
    EXPECT_FALSE(st.gHasWarning);  // equal to the safety stock is not low
    EXPECT_EQ(intervalCalls, 2);
}

// Keys other than number characters are refused: each shows message 295, leaves the text unchanged
// and unselected, and keeps focus in the box.
TEST_F(AdjustTest, QuantityBoxRefusesOtherKeysWithMessage295AndKeepsTheText) {
    open();
    QLineEdit* qty = box("txtQty");
    type(qty, QStringLiteral("-12"));
    EXPECT_TRUE(boxes->boxes.empty());
    for (int key : {int(Qt::Key_X), int(Qt::Key_Backspace)}) {
        boxes->clear();
        if (key == Qt::Key_X)
            QTest::keyClick(qty, 'x');
        else
            QTest::keyClick(qty, Qt::Key_Backspace);
        ASSERT_EQ(boxes->boxes.size(), 1u);
        EXPECT_EQ(boxes->last().text, msg(295));
        EXPECT_EQ(boxes->last().icon, Icon::Critical);
        EXPECT_EQ(boxes->last().title, kCaption);
        EXPECT_EQ(qty->text(), QStringLiteral("-12"));
        EXPECT_FALSE(qty->hasSelectedText());
        EXPECT_EQ(focused(), qty);
    }
    boxes->clear();
    qty->setText(QStringLiteral("-"));
    QTest::keyClick(qty, Qt::Key_Return);  // Enter while the quantity is 0
    // Enter on '-' raises one box and keeps focus. The nonzero -2 below lets focus move on to the
    // reason.
    EXPECT_EQ(boxes->boxes.size(), 1u);
    EXPECT_EQ(focused(), qty);
    qty->setText(QStringLiteral("-2"));
    QTest::keyClick(qty, Qt::Key_Return);
    EXPECT_EQ(focused(), reason());
}

// With the engrecord account the adjustment window still shows the user box and stores the account
// as both staff and filler.
TEST_F(AdjustTest, RecordingAccountWorksLikeAnyOther) {
    st.gUserID = QStringLiteral("engrecord");
    open();
    pickCode(code(), QStringLiteral("P-0001"));
    EXPECT_TRUE(box("txtUser")->isVisible());
    EXPECT_EQ(box("txtUser")->text(), QStringLiteral("王小明"));
    EXPECT_TRUE(adjusts(QStringLiteral("3")));
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM tb_store WHERE staff='engrecord' AND filler='engrecord'")), 1);
    // The search button records which window asked for the goods list: 4 here, 3 in the return
    // window.
    form.control<QPushButton>(QStringLiteral("cmdSch"))->click();
    EXPECT_EQ(st.gPickFor, 4);
}

}  // namespace

namespace {

// p-0001 is found and stored in its registered capitals. The BINARY comparison makes the count
// case-sensitive, so only the registered form matches.
TEST_F(AdjustTest, CodeTypedInOtherLettersCaseIsStoredAsRegistered) {
    open();
    boxes->clear();
    enter(QStringLiteral("p-0001"), QStringLiteral("2"), QStringLiteral("r"));
    save();
    ASSERT_FALSE(boxes->boxes.empty());
    EXPECT_EQ(boxes->last().icon, Icon::Information);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM tb_store WHERE BINARY part_no='P-0001'")), 1);
}

}  // namespace
