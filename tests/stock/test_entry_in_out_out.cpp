// The stock-out window on the test database: the stored row, the checks in
// their order, the quantity box, the account that records for others, and a
// balance taken by another workstation after the lookup.

#include "client/stock/FrmPtOUT.h"
#include "tests/stock/test_entry_form.h"
#include "tests/stock/test_entry_in_out_support.h"

using ledger::Kind;
using prompt::Icon;

namespace {

// Expected window title and the title of this window's refusal prompts, except the balance
// refusal, which has its own.
const QString kCaption = QStringLiteral("出库");

// Same fixture as the stock-in tests, without price or currency boxes.
class OutTest : public EntryFormTest<InOutTest, FrmPtOUT> {
protected:
    // Code, quantity and document number as a user leaves them before pressing 确定.
    void enter(const QString& code, const QString& qty, const QString& ref) {
        typeCode(combo("Combo1"), code);
        box("txtQty")->setText(qty);
        box("txtRefNo")->setText(ref);
    }
};

TEST_F(OutTest, StockOutIsStoredAtTheAveragePriceAndTheWindowEmpties) {
    addPart(QStringLiteral("P-0002"), QStringLiteral("垫片"), 8);
    // 10 for 100 and then 5 for 25: the average goes from 100 / 10 = 10 to 125 / 15 = 8.333…,
    // which is stored as 8.33.
    seed(Kind::StockIn, 10, 100, QStringLiteral("P-0002"));  // average 10 per unit
    seed(Kind::StockIn, 5, 25, QStringLiteral("P-0002"));    // average 125/15 = 8.33
    open();
    EXPECT_EQ(w->windowTitle(), kCaption);
    // For an ordinary account the user box is shown and the staff combo hidden.
    EXPECT_TRUE(box("txtUser")->isVisible());
    EXPECT_FALSE(combo("Combo2")->isVisible());

    // Typed as a user types: the code, Tab, the quantity, Enter, the number.
    typeCode(combo("Combo1"), QStringLiteral("P-0002"));
    EXPECT_EQ(box("txtBalance")->text(), QStringLiteral("15"));
    EXPECT_EQ(focusedWidget(), box("txtQty"));
    QTest::keyClicks(box("txtQty"), QStringLiteral("6"));
    QTest::keyClick(box("txtQty"), Qt::Key_Return);
    EXPECT_EQ(focusedWidget(), box("txtRefNo"));
    QTest::keyClicks(box("txtRefNo"), QStringLiteral("OUT(7),a"));
    // Enter in the document-number box neither moves the focus nor saves.
    QTest::keyClick(box("txtRefNo"), Qt::Key_Return);  // does nothing here
    EXPECT_EQ(focusedWidget(), box("txtRefNo"));
    EXPECT_TRUE(boxes->boxes.empty());
    // Still only the two seeded rows.
    EXPECT_EQ(rows(), 2);  // no button took the Enter of the box
    // The focused 确定 is pressed by Enter, as on the platform.
    focusTo(form.control<QPushButton>(QStringLiteral("cmdSave")));
    QTest::keyClick(focusedWidget(), Qt::Key_Return);

    ASSERT_EQ(boxes->boxes.size(), 1u);
    EXPECT_EQ(boxes->last().text, msg(292));
    EXPECT_EQ(boxes->last().title, QStringLiteral("出库单填写成功！"));
    EXPECT_EQ(boxes->last().icon, Icon::Information);

    const odbc::Recordset r = st.gConn.query(QStringLiteral(
        "SELECT part_no, actions, min_qty, menu, balance, isBalance, staff, filler, local_price, local_money,"
        " ori_bz, ori_price, ori_bz_rate, aj_rsn, t_date = fill_date AS same_ts, t_date IS NOT NULL AS has_ts"
        " FROM tb_store ORDER BY id DESC LIMIT 1"));
    ASSERT_EQ(r.recordCount(), 1);
    EXPECT_EQ(r.value(0, "part_no").toString(), QStringLiteral("P-0002"));
    EXPECT_EQ(r.value(0, "actions").toInt(), 2);
    EXPECT_EQ(r.value(0, "min_qty").toInt(), 6);
    EXPECT_EQ(r.value(0, "menu").toString(), QStringLiteral("OUT（7），a"));
    // 15 − 6 = 9.
    EXPECT_EQ(r.value(0, "balance").toInt(), 9);
    EXPECT_EQ(r.value(0, "isBalance").toString(), QStringLiteral("Y"));
    EXPECT_EQ(r.value(0, "staff").toString(), QStringLiteral("clerk1"));
    EXPECT_EQ(r.value(0, "filler").toString(), QStringLiteral("clerk1"));
    EXPECT_DOUBLE_EQ(r.value(0, "local_price").toDouble(), 8.33);
    // 6 × 8.33 = 49.98: the total is the rounded unit price times the quantity, not 6 × 125 / 15 =
    // 50.
    EXPECT_DOUBLE_EQ(r.value(0, "local_money").toDouble(), 49.98);
    // Stock-out rows leave currency, foreign price, rate and adjustment reason NULL.
    for (const char* c : {"ori_bz", "ori_price", "ori_bz_rate", "aj_rsn"})
        EXPECT_FALSE(r.value(0, c).isValid()) << c;
    EXPECT_EQ(r.value(0, "same_ts").toInt(), 1);
    EXPECT_EQ(r.value(0, "has_ts").toInt(), 1);
    // Of the three rows only the new one carries 'Y', so the previous latest row lost its flag.
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM tb_store WHERE isBalance='Y'")), 1);
    expectInvariants();

    // Emptied for the next one; below its safety stock of 8? No: 9 is not low.
    for (const char* b : {"txtPartName", "txtBalance", "txtUser", "txtOutDate", "txtQty", "txtRefNo"})
        EXPECT_EQ(box(b)->text(), QString()) << b;
    EXPECT_EQ(combo("Combo1")->currentText(), QString());
    EXPECT_EQ(focusedWidget(), combo("Combo1"));
    // 9 is not under the safety stock of 8, so no warning yet.
    EXPECT_FALSE(st.gHasWarning);
    EXPECT_EQ(intervalCalls, 1);

    // The next stock-out takes it below its safety stock: the warning starts.
    enter(QStringLiteral("P-0002"), QStringLiteral("2"), QStringLiteral("OUT-8"));
    save();
    // 9 − 2 = 7 falls under 8 and sets the warning; the second save makes the second call.
    EXPECT_EQ(last("balance").toInt(), 7);
    EXPECT_TRUE(st.gHasWarning);
    EXPECT_EQ(intervalCalls, 2);
}

TEST_F(OutTest, ChecksRefuseInTheirOrderAndWriteNothing) {
    // Ten units in, so the row count starts at 1 and every refusal must leave it there.
    seed(Kind::StockIn, 10, 100);
    addUser(QStringLiteral("clerk2"), 2);
    open();
    const QString longRef(200, QLatin1Char('x'));
    struct Case {
        const char* label;
        QString code, qty, ref;
        QString text, title;
        Icon icon;
        const char* focus;  // where the focus goes, nullptr: not checked
        QString refAfter;   // the document number as the box shows it afterwards
    };
    const QString overTitle = QStringLiteral("数量填写错误！");
    // Cases follow the order of checks: code, quantity, document number, then the balance. "0.4"
    // rounds to 0 and, like "nan", counts as no quantity; the balance refusals use their own
    // title.
    const Case cases[] = {
        {"unknown code", "NOPE01", "1", "a,b", msg(296), kCaption, Icon::Critical, nullptr, "a,b"},
        {"empty quantity", "P-0001", "", "a,b", "请填写出库数量！", kCaption, Icon::Exclamation, "txtQty", "a，b"},
        {"minus alone", "P-0001", "-", "R", "请填写出库数量！", kCaption, Icon::Exclamation, "txtQty", "R"},
        {"rounds to 0", "P-0001", "0.4", "R", "请填写出库数量！", kCaption, Icon::Exclamation, "txtQty", "R"},
        {"a slash", "P-0001", "1/2", "R", "数量必须是一个数字（如 12 或 1.5）！", kCaption, Icon::Exclamation, "txtQty",
         "R"},
        {"nan", "P-0001", "nan", "R", "请填写出库数量！", kCaption, Icon::Exclamation, "txtQty", "R"},
        {"1e999", "P-0001", "1e999", "R", "数量必须是一个数字（如 12 或 1.5）！", kCaption, Icon::Exclamation, "txtQty",
         "R"},
        {"blank number", "P-0001", "3", "   ", "请填写出库单编码！", kCaption, Icon::Exclamation, "txtRefNo", "   "},
        {"long number", "P-0001", "3", longRef, "出库单编码不能超过30个字符！", kCaption, Icon::Exclamation, "txtRefNo",
         longRef},
        {"above balance", "P-0001", "11", "R", "出库数量比库存量大！", overTitle, Icon::Exclamation, "txtQty", "R"},
        {"six digits", "P-0001", "999999", "R", "出库数量比库存量大！", overTitle, Icon::Exclamation, "txtQty", "R"},
    };
    for (const Case& c : cases) {
        boxes->clear();
        enter(c.code, c.qty, c.ref);
        save();
        ASSERT_EQ(boxes->boxes.size(), 1u) << c.label;
        EXPECT_EQ(boxes->last().text, c.text) << c.label;
        EXPECT_EQ(boxes->last().title, c.title) << c.label;
        EXPECT_EQ(boxes->last().icon, c.icon) << c.label;
        if (c.focus) {
            EXPECT_EQ(focusedWidget(), box(c.focus)) << c.label;
        }
        EXPECT_EQ(rows(), 1) << c.label;
        EXPECT_EQ(box("txtQty")->text(), c.qty) << c.label;
        EXPECT_EQ(box("txtRefNo")->text(), c.refAfter) << c.label;
        // The code stays in the combo after any refusal.
        EXPECT_EQ(combo("Combo1")->currentText(), c.code) << c.label;
    }
    // Refused above the balance: the quantity is selected for retyping.
    EXPECT_EQ(box("txtQty")->selectedText(), QStringLiteral("999999"));
}

TEST_F(OutTest, DocumentNumberLimitCountsCharacters) {
    seed(Kind::StockIn, 10, 100);
    open();
    const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80");  // one character, two UTF-16 units
    enter(QStringLiteral("P-0001"), QStringLiteral("1"), smile.repeated(31));
    save();
    EXPECT_EQ(boxes->last().text, QStringLiteral("出库单编码不能超过30个字符！"));
    enter(QStringLiteral("P-0001"), QStringLiteral("1"), smile.repeated(30));
    save();
    EXPECT_EQ(boxes->last().title, QStringLiteral("出库单填写成功！"));
    EXPECT_EQ(last("menu").toString(), smile.repeated(30));
}

TEST_F(OutTest, QuantityAtTheBalanceAFractionAndAnItemWithoutStockIn) {
    seed(Kind::StockIn, 10, 100);
    open();
    // A fraction is rounded once, halves to even: 2.5 -> 2, and the balance steps by 2.
    enter(QStringLiteral("P-0001"), QStringLiteral("2.5"), QStringLiteral("F1"));
    // 2.5 is rounded to 2: balance 10 − 2 = 8, money 2 × 10 = 20.
    save();
    EXPECT_EQ(last("min_qty").toInt(), 2);
    EXPECT_EQ(last("balance").toInt(), 8);
    EXPECT_DOUBLE_EQ(last("local_money").toDouble(), 20);
    // The whole balance may go.
    enter(QStringLiteral("P-0001"), QStringLiteral("8"), QStringLiteral("F2"));
    save();
    // A quantity equal to the balance is accepted and leaves 0.
    EXPECT_EQ(last("balance").toInt(), 0);
    EXPECT_EQ(boxes->last().title, QStringLiteral("出库单填写成功！"));

    // An item that never had a stock-in (its stock came from an adjustment) is valued 0.
    addPart(QStringLiteral("P-0009"), QStringLiteral("样品"));
    // Five units come only from an adjustment; with no stock-in there is no average, so the
    // stock-out is valued at 0.
    seed(Kind::Adjust, 5, 0, QStringLiteral("P-0009"));
    enter(QStringLiteral("P-0009"), QStringLiteral("3"), QStringLiteral("F3"));
    save();
    EXPECT_EQ(last("part_no").toString(), QStringLiteral("P-0009"));
    EXPECT_EQ(last("balance").toInt(), 2);
    EXPECT_DOUBLE_EQ(last("local_price").toDouble(), 0);
    EXPECT_DOUBLE_EQ(last("local_money").toDouble(), 0);

    // An item without any movement shows 0, so any stock-out of it is refused.
    addPart(QStringLiteral("P-0010"), QStringLiteral("新件"));
    boxes->clear();
    enter(QStringLiteral("P-0010"), QStringLiteral("1"), QStringLiteral("F4"));
    // With no rows at all the lookup shows 0, so any quantity is above the balance.
    EXPECT_EQ(box("txtBalance")->text(), QStringLiteral("0"));
    save();
    EXPECT_EQ(boxes->last().text, QStringLiteral("出库数量比库存量大！"));
    // The seed, F1, F2, the adjustment seed and F3: five rows, the refused F4 adding none.
    EXPECT_EQ(rows(), 5);
    expectInvariants();
}

TEST_F(OutTest, DocumentNumberIsStoredAsTextNeverRunAsAStatement) {
    seed(Kind::StockIn, 10, 100);
    open();
    const QString sql = QStringLiteral("x');DELETE FROM tb_part;--");
    enter(QStringLiteral("P-0001"), QStringLiteral("1"), sql);
    save();
    // The quote becomes “ and the parenthesis ）, and the text is stored as a value; the parts
    // table keeps its single row.
    EXPECT_EQ(last("menu").toString(), QStringLiteral("x“）;DELETE FROM tb_part;--"));
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM tb_part")), 1);
}

TEST_F(OutTest, QuantityBoxTakesOnlyDigitsAndTheSignsAndEmptiesANegative) {
    seed(Kind::StockIn, 10, 100);
    open();
    QLineEdit* qty = box("txtQty");
    focusTo(qty);
    QTest::keyClicks(qty, QStringLiteral("1-./9"));
    // Digits, minus, dot and slash pass the key filter without a prompt; "1/2" is refused only
    // when saving.
    EXPECT_EQ(qty->text(), QStringLiteral("1-./9"));
    EXPECT_TRUE(boxes->boxes.empty());

    struct Key {
        Qt::Key key;
        const char* text;
    };
    // Each key is sent as a raw event with its text; a refused key leaves "12", prompts, keeps the
    // focus and selects the whole text for retyping.
    for (const Key k :
         {Key{Qt::Key_A, "a"}, Key{Qt::Key_Backspace, "\b"}, Key{Qt::Key_Space, " "}, Key{Qt::Key_Plus, "+"}}) {
        boxes->clear();
        qty->setText(QStringLiteral("12"));
        qty->setCursorPosition(2);
        QKeyEvent press(QEvent::KeyPress, k.key, Qt::NoModifier, QString::fromLatin1(k.text));
        QApplication::sendEvent(qty, &press);
        EXPECT_EQ(qty->text(), QStringLiteral("12")) << k.text;
        ASSERT_EQ(boxes->boxes.size(), 1u) << k.text;
        EXPECT_EQ(boxes->last().text, QStringLiteral("请输入一个正数！"));
        EXPECT_EQ(boxes->last().icon, Icon::Critical);
        EXPECT_EQ(boxes->last().title, kCaption);
        EXPECT_EQ(focusedWidget(), qty);
        EXPECT_EQ(qty->selectedText(), QStringLiteral("12"));
    }

    // Enter moves on only with a quantity above 0.
    boxes->clear();
    qty->setText(QStringLiteral("0"));
    // 0 is refused on Enter with a prompt, and the focus stays in the box.
    QTest::keyClick(qty, Qt::Key_Return);
    EXPECT_EQ(boxes->boxes.size(), 1u);
    EXPECT_EQ(focusedWidget(), qty);

    // A negative quantity is emptied when the focus leaves the box.
    qty->setText(QStringLiteral("-3"));
    // Leaving with -3 empties the box, while a positive 3 survives the same Tab.
    QTest::keyClick(qty, Qt::Key_Tab);
    EXPECT_EQ(qty->text(), QString());
    qty->setText(QStringLiteral("3"));
    focusTo(qty);
    QTest::keyClick(qty, Qt::Key_Tab);
    EXPECT_EQ(qty->text(), QStringLiteral("3"));
}

TEST_F(OutTest, EngrecordChoosesAStaffMemberButRecordsItself) {
    // Of these only boss and clerk2 are expected in the list: roles 1 and 4, no role, the inactive
    // 'N' user and the recording account itself are left out.
    addUser(QStringLiteral("admin"), 1);
    addUser(QStringLiteral("clerk2"), 2);
    addUser(QStringLiteral("gone"), 3, QStringLiteral("N"));
    addUser(QStringLiteral("boss"), 3);
    addUser(QStringLiteral("viewer"), 4);
    addUser(QStringLiteral("norole"), QVariant());
    addUser(QStringLiteral("engrecord"), 2);
    seed(Kind::StockIn, 10, 100);
    st.gUserID = QStringLiteral("engrecord");
    open();
    QComboBox* staff = combo("Combo2");
    EXPECT_TRUE(staff->isVisible());
    EXPECT_FALSE(box("txtUser")->isVisible());
    QStringList listed = items(staff);
    // Sorted so the check does not rely on the order the list is filled in.
    listed.sort();
    EXPECT_EQ(listed, (QStringList{"boss", "clerk2"}));
    // Nothing is preselected, so a member must be chosen before saving.
    EXPECT_EQ(staff->currentIndex(), -1);

    // Code, then the staff list comes next in the tab order.
    typeCode(combo("Combo1"), QStringLiteral("P-0001"));
    // For this account the staff combo follows the code in the tab order, before the quantity.
    EXPECT_EQ(focusedWidget(), staff);
    box("txtQty")->setText(QStringLiteral("4"));
    box("txtRefNo")->setText(QStringLiteral("E1"));
    save();
    ASSERT_EQ(boxes->boxes.size(), 1u);
    EXPECT_EQ(boxes->last().text, msg(482));
    EXPECT_EQ(boxes->last().icon, Icon::Exclamation);
    EXPECT_EQ(boxes->last().title, kCaption);
    // Refused with message 482 and nothing written beyond the seed.
    EXPECT_EQ(rows(), 1);

    staff->setCurrentIndex(staff->findText(QStringLiteral("clerk2")));
    save();
    EXPECT_EQ(boxes->last().title, QStringLiteral("出库单填写成功！"));
    EXPECT_EQ(last("staff").toString(), QStringLiteral("engrecord"));
    EXPECT_EQ(last("filler").toString(), QStringLiteral("engrecord"));
    // The chosen member stays selected after the window empties for the next entry.
    EXPECT_EQ(staff->currentText(), QStringLiteral("clerk2"));  // keeps its choice
}

TEST_F(OutTest, BalanceTakenElsewhereAfterTheLookupIsRefusedNotOverdrawn) {
    seed(Kind::StockIn, 10, 100);
    open();
    enter(QStringLiteral("P-0001"), QStringLiteral("8"), QStringLiteral("R"));
    EXPECT_EQ(box("txtBalance")->text(), QStringLiteral("10"));
    // The window still shows 10, taken before this stock-out of 5.
    seed(Kind::StockOut, 5);  // another workstation, after this window's lookup
    // Save without leaving the quantity box through the code box again.
    focusTo(box("txtRefNo"));
    // The save checks the balance again against the ledger, so 8 against 5 is refused with the
    // same message as any quantity above the balance.
    save();
    ASSERT_EQ(boxes->boxes.size(), 1u);
    EXPECT_EQ(boxes->last().text, QStringLiteral("出库数量比库存量大！"));
    EXPECT_EQ(boxes->last().title, QStringLiteral("数量填写错误！"));
    EXPECT_EQ(rows(), 2);
    // The balance stays at the other workstation's 5; nothing was drawn below it.
    EXPECT_EQ(ledger::currentBalance(st.gConn, QStringLiteral("P-0001")), 5);
    expectInvariants();
}

TEST_F(OutTest, FailedSaveShowsTheDescriptionAndKeepsTheInput) {
    seed(Kind::StockIn, 10, 100);
    open();
    enter(QStringLiteral("P-0001"), QStringLiteral("3"), QStringLiteral("R"));
    // Closing the connection makes the save's write fail after all form checks have passed.
    st.gConn.close();
    save();
    ASSERT_EQ(boxes->boxes.size(), 1u);
    EXPECT_EQ(boxes->last().icon, Icon::Critical);
    // A failed write is reported as Critical under the application-wide title, with a non-empty
    // description.
    EXPECT_EQ(boxes->last().title, QStringLiteral("公司Tovrik_客户端"));
    EXPECT_FALSE(boxes->last().text.isEmpty());
    // Code and quantity stay so the entry can be saved again.
    EXPECT_EQ(box("txtQty")->text(), QStringLiteral("3"));
    EXPECT_EQ(combo("Combo1")->currentText(), QStringLiteral("P-0001"));
    EXPECT_EQ(intervalCalls, 0);
}

}  // namespace
