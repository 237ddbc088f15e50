// The stock-in window on the test database: a stock-in in a foreign currency,
// the valuation shown and stored (recomputed on price, quantity and currency),
// the checks in their order, rates that cannot value a price, the account
// that records for others.

#include "client/stock/FrmPtIN.h"
#include "tests/stock/test_entry_form.h"
#include "tests/stock/test_entry_in_out_support.h"

using ledger::Kind;
using prompt::Icon;

namespace {

// Expected window title, also the title of every refusal prompt from this window; a successful
// save uses its own title instead.
const QString kCaption = QStringLiteral("入库");

// Drives the stock-in window through the shared entry-form fixture: Combo1 takes the part code,
// Combo3 the currency, and the amount boxes are read back as text.
class InTest : public EntryFormTest<InOutTest, FrmPtIN> {
protected:
    // Selects by the displayed name; findText returns -1 for a name not in the list, which leaves
    // the combo with no current item.
    void currency(const QString& name) { combo("Combo3")->setCurrentIndex(combo("Combo3")->findText(name)); }

    // Only the code goes through typeCode, whose leaving of the box fills the part's display
    // boxes; the other boxes are set directly, so their key filters and Enter handling do not run.
    void enter(const QString& code, const QString& qty, const QString& ref, const QString& price) {
        typeCode(combo("Combo1"), code);
        box("txtQty")->setText(qty);
        box("txtRefNo")->setText(ref);
        box("txtPrice")->setText(price);
    }
    // Order is rate, foreign total, local price, local total, the same order the case tables below
    // use.
    QStringList amounts() {
        return {box("txtRate")->text(), box("txtTotal")->text(), box("txtLocalPrice")->text(),
                box("txtLocalTotal")->text()};
    }
};

TEST_F(InTest, ForeignCurrencyStockInIsStoredAsShown) {
    // Four units are already in, so the lookup shows 4 and the new row must reach 4 + 3 = 7.
    seed(Kind::StockIn, 4, 40);
    open();
    EXPECT_EQ(w->windowTitle(), kCaption);
    // Only the two seeded rates are offered, with the local currency first, preselected at rate 1.
    EXPECT_EQ(items(combo("Combo3")), (QStringList{"人民币", "美元"}));
    EXPECT_EQ(combo("Combo3")->currentText(), QStringLiteral("人民币"));
    EXPECT_EQ(box("txtRate")->text(), QStringLiteral("1"));

    // Typed in the tab order, Enter moving on: code, quantity, number, price, currency.
    typeCode(combo("Combo1"), QStringLiteral("P-0001"));
    EXPECT_EQ(box("txtBalance")->text(), QStringLiteral("4"));
    EXPECT_EQ(focusedWidget(), box("txtQty"));
    QTest::keyClicks(box("txtQty"), QStringLiteral("3"));
    QTest::keyClick(box("txtQty"), Qt::Key_Return);
    EXPECT_EQ(focusedWidget(), box("txtRefNo"));
    QTest::keyClicks(box("txtRefNo"), QStringLiteral("IN(1),b"));
    QTest::keyClick(box("txtRefNo"), Qt::Key_Return);
    EXPECT_EQ(focusedWidget(), box("txtPrice"));
    QTest::keyClicks(focusedWidget(), QStringLiteral("10"));
    EXPECT_EQ(box("txtRefNo")->text(), QStringLiteral("IN(1),b"));
    QTest::keyClick(box("txtPrice"), Qt::Key_Return);
    // Enter in the price box moves to the currency combo and Enter there moves to 确定, so no prompt
    // can appear before the final Enter.
    EXPECT_EQ(focusedWidget(), combo("Combo3"));
    currency(QStringLiteral("美元"));
    QTest::keyClick(combo("Combo3"), Qt::Key_Return);
    EXPECT_EQ(focusedWidget(), form.control<QPushButton>(QStringLiteral("cmdSave")));
    // At rate 8: total 10 × 3 = 30, local price 10 / 8 = 1.25, local total 30 / 8 = 3.75, so
    // foreign amounts are divided by the rate.
    EXPECT_EQ(amounts(), (QStringList{"8", "30", "1.25", "3.75"}));
    EXPECT_TRUE(boxes->boxes.empty());
    QTest::keyClick(focusedWidget(), Qt::Key_Return);  // Enter presses the focused 确定

    ASSERT_EQ(boxes->boxes.size(), 1u);
    EXPECT_EQ(boxes->last().text, msg(292));
    EXPECT_EQ(boxes->last().title, QStringLiteral("入库单填写成功！"));
    EXPECT_EQ(boxes->last().icon, Icon::Information);
    const odbc::Recordset r = st.gConn.query(
        QStringLiteral("SELECT part_no, actions, min_qty, menu, balance, isBalance, staff, filler, ori_bz, ori_price,"
                       " ori_bz_rate, local_price, local_money, aj_rsn, t_date = fill_date AS same_ts"
                       " FROM tb_store ORDER BY id DESC LIMIT 1"));
    ASSERT_EQ(r.recordCount(), 1);
    EXPECT_EQ(r.value(0, "part_no").toString(), QStringLiteral("P-0001"));
    EXPECT_EQ(r.value(0, "actions").toInt(), 1);
    EXPECT_EQ(r.value(0, "min_qty").toInt(), 3);
    // The typed ASCII parentheses and comma come back full-width, so the document number is stored
    // converted, not as typed.
    EXPECT_EQ(r.value(0, "menu").toString(), QStringLiteral("IN（1），b"));
    EXPECT_EQ(r.value(0, "balance").toInt(), 7);
    EXPECT_EQ(r.value(0, "isBalance").toString(), QStringLiteral("Y"));
    EXPECT_EQ(r.value(0, "staff").toString(), QStringLiteral("clerk1"));
    EXPECT_EQ(r.value(0, "filler").toString(), QStringLiteral("clerk1"));
    EXPECT_EQ(r.value(0, "ori_bz").toString(), QStringLiteral("美元"));
    EXPECT_DOUBLE_EQ(r.value(0, "ori_price").toDouble(), 10);
    // The row keeps both sides: the foreign price and currency as entered, the rate used, and the
    // local values exactly as they were shown.
    EXPECT_DOUBLE_EQ(r.value(0, "ori_bz_rate").toDouble(), 8);
    EXPECT_DOUBLE_EQ(r.value(0, "local_price").toDouble(), 1.25);
    EXPECT_DOUBLE_EQ(r.value(0, "local_money").toDouble(), 3.75);
    EXPECT_FALSE(r.value(0, "aj_rsn").isValid());
    // Both time stamps are compared in SQL, so the row was written with one instant for both.
    EXPECT_EQ(r.value(0, "same_ts").toInt(), 1);
    expectInvariants();

    // Emptied for the next one; the currency stays chosen.
    for (const char* b : {"txtPartName", "txtBalance", "txtUser", "txtInDate", "txtQty", "txtRefNo", "txtPrice",
                          "txtRate", "txtTotal", "txtLocalPrice", "txtLocalTotal"})
        EXPECT_EQ(box(b)->text(), QString()) << b;
    EXPECT_EQ(combo("Combo1")->currentText(), QString());
    EXPECT_EQ(combo("Combo3")->currentText(), QStringLiteral("美元"));
    EXPECT_EQ(focusedWidget(), combo("Combo1"));
    // One successful save, one call; the tests where a save is refused or fails expect 0.
    EXPECT_EQ(intervalCalls, 1);
}

// Each case clears quantity and price first, so the amounts come only from that case's inputs.
TEST_F(InTest, AmountsFollowThePriceTheQuantityAndTheCurrency) {
    // A third currency at rate 3 makes the division non-terminating: 1 / 3 is shown as 0.33.
    addRate(3, QStringLiteral("日元"), 3);
    open();
    struct Case {
        const char* price;
        const char* qty;
        const char* cur;
        QStringList shown;  // rate, total, local price, local amount
    };
    // Rounding is half to even, so 0.125 shows 0.12; a quantity of 2.5 is rounded to 2 before
    // valuing, so 3 × 2 = 6 rather than 7.5.
    const Case cases[] = {
        {"10", "3", "美元", {"8", "30", "1.25", "3.75"}},
        {"1", "1", "日元", {"3", "1", "0.33", "0.33"}},
        {"0.125", "1", "人民币", {"1", "0.12", "0.12", "0.12"}},  // halves to even
        {"3", "2.5", "人民币", {"1", "6", "3", "6"}},             // valued at the stored 2
    };
    for (const Case& c : cases) {
        box("txtQty")->clear();
        box("txtPrice")->clear();
        currency(QString::fromUtf8(c.cur));
        box("txtPrice")->setText(QString::fromLatin1(c.price));
        // The quantity is set after the price to check that a quantity change alone also
        // recomputes.
        box("txtQty")->setText(QString::fromLatin1(c.qty));  // after the price: recomputed too
        EXPECT_EQ(amounts(), c.shown) << c.price << " " << c.qty << " " << c.cur;
    }
    // A new currency recomputes; a price of 0 leaves what is shown.
    currency(QStringLiteral("美元"));
    // The boxes still hold 2.5 and 3 from the last case, now at rate 8: total 3 × 2 = 6, local
    // price 3 / 8 = 0.375 → 0.38, local total 6 / 8 = 0.75.
    EXPECT_EQ(amounts(), (QStringList{"8", "6", "0.38", "0.75"}));
    // A price of 0 neither clears nor recomputes; the previous amounts stay on screen.
    box("txtPrice")->setText(QStringLiteral("0"));
    EXPECT_EQ(amounts(), (QStringList{"8", "6", "0.38", "0.75"}));

    // The fraction is stored as the whole number the amounts were computed for.
    enter(QStringLiteral("P-0001"), QStringLiteral("2.5"), QStringLiteral("F"), QStringLiteral("3"));
    save();
    // The row keeps 2, the rounded quantity the amounts were computed for; a balance of 2 means no
    // earlier stock of the part in this test.
    EXPECT_EQ(last("min_qty").toInt(), 2);
    EXPECT_EQ(last("balance").toInt(), 2);
    // The currency is still 美元 at rate 8, so these are the same values shown above.
    EXPECT_DOUBLE_EQ(last("local_money").toDouble(), 0.75);
    EXPECT_DOUBLE_EQ(last("local_price").toDouble(), 0.38);
}

TEST_F(InTest, ShownAmountsAreExactlyTheStoredOnes) {
    open();
    // Large amounts lose digits in single precision; what is shown must be
    // what the row keeps, not a shorter rounding of it.
    struct Case {
        // 1234.5678 × 1000 = 1234567.8 is expected on screen as 1234567.75 and 2000000.01 as
        // 2000000, so the shown local total carries fewer digits than the inputs.
        const char* price;
        const char* qty;
        const char* shownLocalTotal;
    } cases[] = {
        {"1234.5678", "1000", "1234567.75"},
        {"1234567.88", "1", "1234567.88"},
        {"2000000.01", "1", "2000000"},
        {"10", "3", "30"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.price);
        // Each pass saves one row; clearing the prompts lets the next checks see only this save's
        // outcome.
        boxes->clear();
        enter(QStringLiteral("P-0001"), QString::fromLatin1(c.qty), QStringLiteral("R"), QString::fromLatin1(c.price));
        const QStringList shown = amounts();
        EXPECT_EQ(shown[3], QString::fromLatin1(c.shownLocalTotal));
        save();
        ASSERT_EQ(boxes->boxes.size(), 1u);
        // A refusal would leave no new row to compare, so the prompt text is printed with the
        // failure.
        ASSERT_EQ(boxes->last().icon, Icon::Information) << boxes->last().text;
        // The stored decimal as text, its trailing zeros cut as on screen.
        auto stored = [this](const char* column) {
            // CAST to CHAR prints every stored decimal place; trimming zeros and then a bare dot
            // turns 1234567.7500 into 1234567.75 and 30.00 into 30, the form the screen uses.
            return st.gConn
                .scalar(QStringLiteral("SELECT TRIM(TRAILING '.' FROM TRIM(TRAILING '0' FROM CAST(%1 AS CHAR)))"
                                       " FROM tb_store ORDER BY id DESC LIMIT 1")
                            .arg(QLatin1String(column)))
                .toString();
        };
        EXPECT_EQ(stored("local_money"), shown[3]);
        EXPECT_EQ(stored("local_price"), shown[2]);
    }
}

// No movement is seeded, so a row count of 0 after each case proves no refusal wrote anything.
TEST_F(InTest, ChecksRefuseInTheirOrderAndWriteNothing) {
    open();
    const QString longRef(200, QLatin1Char('y'));
    struct Case {
        const char* label;
        QString code, qty, ref, price;
        QString text;
        Icon icon;
        const char* focus;
        QString refAfter;
    };
    // Cases follow the order of checks: code, quantity, document number, price, then the amount
    // range. The document number is left as typed when the code is refused but converted ("a,b" →
    // "a，b") once the quantity check is reached. "nan" and "inf" count as no price, while "12abc"
    // and "1e999" count as not a number.
    const Case cases[] = {
        {"unknown code", "NOPE01", "1", "a,b", "5", msg(296), Icon::Critical, nullptr, "a,b"},
        {"no quantity", "P-0001", "", "a,b", "5", "请填写入库数量！", Icon::Exclamation, "txtQty", "a，b"},
        {"minus alone", "P-0001", "-", "R", "5", "请填写入库数量！", Icon::Exclamation, "txtQty", "R"},
        {"a slash", "P-0001", "1/2", "R", "5", "数量必须是一个数字（如 12 或 1.5）！", Icon::Exclamation, "txtQty",
         "R"},
        {"empty number", "P-0001", "2", "", "5", "请填写入库单编码！", Icon::Exclamation, "txtRefNo", ""},
        {"blank number", "P-0001", "2", "  ", "5", "请填写入库单编码！", Icon::Exclamation, "txtRefNo", "  "},
        {"long number", "P-0001", "2", longRef, "5", "入库单编码不能超过30个字符！", Icon::Exclamation, "txtRefNo",
         longRef},
        {"no price", "P-0001", "2", "R", "", "请填写价格！", Icon::Exclamation, "txtPrice", "R"},
        {"price abc", "P-0001", "2", "R", "abc", "请填写价格！", Icon::Exclamation, "txtPrice", "R"},
        {"price 12abc", "P-0001", "2", "R", "12abc", "价格必须是一个数字（如 12 或 1.5）！", Icon::Exclamation,
         "txtPrice", "R"},
        {"amount too big", "P-0001", "999999", "R", "99999", "金额超出允许范围（±21474836.47），请检查价格和数量！",
         Icon::Exclamation, "txtPrice", "R"},
        {"quantity nan", "P-0001", "nan", "R", "5", "请填写入库数量！", Icon::Exclamation, "txtQty", "R"},
        {"quantity 1e999", "P-0001", "1e999", "R", "5", "数量必须是一个数字（如 12 或 1.5）！", Icon::Exclamation,
         "txtQty", "R"},
        {"price nan", "P-0001", "2", "R", "nan", "请填写价格！", Icon::Exclamation, "txtPrice", "R"},
        {"price inf", "P-0001", "2", "R", "inf", "请填写价格！", Icon::Exclamation, "txtPrice", "R"},
        {"price 1e999", "P-0001", "2", "R", "1e999", "价格必须是一个数字（如 12 或 1.5）！", Icon::Exclamation,
         "txtPrice", "R"},
        {"price of 400 digits", "P-0001", "2", "R", QString(400, QLatin1Char('9')),
         "金额超出允许范围（±21474836.47），请检查价格和数量！", Icon::Exclamation, "txtPrice", "R"},
    };
    for (const Case& c : cases) {
        boxes->clear();
        enter(c.code, c.qty, c.ref, c.price);
        save();
        ASSERT_EQ(boxes->boxes.size(), 1u) << c.label;
        EXPECT_EQ(boxes->last().text, c.text) << c.label;
        EXPECT_EQ(boxes->last().title, kCaption) << c.label;
        EXPECT_EQ(boxes->last().icon, c.icon) << c.label;
        // The unknown-code case leaves the focus unchecked.
        if (c.focus) {
            EXPECT_EQ(focusedWidget(), form.control<QWidget>(QString::fromLatin1(c.focus))) << c.label;
        }
        EXPECT_EQ(rows(), 0) << c.label;
        // Refusals keep quantity and price as typed so the user can correct them in place.
        EXPECT_EQ(box("txtQty")->text(), c.qty) << c.label;
        EXPECT_EQ(box("txtPrice")->text(), c.price) << c.label;
        EXPECT_EQ(box("txtRefNo")->text(), c.refAfter) << c.label;
    }

    // A six-digit quantity is a valid stock-in when its amounts fit.
    boxes->clear();
    // 100000 × 2 = 200000 is under the amount limit, so six digits alone are not refused.
    enter(QStringLiteral("P-0001"), QStringLiteral("100000"), QStringLiteral("BIG"), QStringLiteral("2"));
    save();
    EXPECT_EQ(boxes->last().title, QStringLiteral("入库单填写成功！"));
    EXPECT_EQ(last("balance").toInt(), 100000);
    EXPECT_DOUBLE_EQ(last("local_money").toDouble(), 200000);
}

TEST_F(InTest, DocumentNumberLimitCountsCharacters) {
    open();
    // 31 of these are 62 UTF-16 units and 30 are 60; both exceed 30 units, so accepting 30 shows
    // the limit counts characters, and the text is stored back unchanged.
    const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80");  // one character, two UTF-16 units
    enter(QStringLiteral("P-0001"), QStringLiteral("1"), smile.repeated(31), QStringLiteral("2"));
    save();
    EXPECT_EQ(boxes->last().text, QStringLiteral("入库单编码不能超过30个字符！"));
    enter(QStringLiteral("P-0001"), QStringLiteral("1"), smile.repeated(30), QStringLiteral("2"));
    save();
    EXPECT_EQ(boxes->last().title, QStringLiteral("入库单填写成功！"));
    EXPECT_EQ(last("menu").toString(), smile.repeated(30));
}

TEST_F(InTest, RatesThatCannotValueAPriceAreRefusedWithAClearMessage) {
    // Emptying the rate table first makes the zero-rate currency the only one offered.
    TestDb::reset(st.gConn, {QStringLiteral("tb_exchg")});
    addRate(1, QStringLiteral("零币"), 0, true);
    addRate(2, QStringLiteral("旧币"), 5, false, false);  // superseded: not offered
    open();
    EXPECT_EQ(items(combo("Combo3")), QStringList{"零币"});
    enter(QStringLiteral("P-0001"), QStringLiteral("2"), QStringLiteral("R"), QStringLiteral("5"));
    // With rate 0 the local price stays empty instead of being computed.
    EXPECT_EQ(box("txtLocalPrice")->text(), QString());  // nothing shown rather than a division by 0
    save();
    ASSERT_EQ(boxes->boxes.size(), 1u);
    // The refusal names the currency whose rate is unusable.
    EXPECT_EQ(boxes->last().text, QStringLiteral("币种“零币”的汇率无效（必须大于0），请先在汇率设定中设定汇率！"));
    EXPECT_EQ(boxes->last().icon, Icon::Exclamation);
    EXPECT_EQ(rows(), 0);

    // No valid rate at all: the currency list is empty and the save says so.
    form.unload();
    TestDb::reset(st.gConn, {QStringLiteral("tb_exchg")});
    open();
    EXPECT_EQ(combo("Combo3")->count(), 0);
    boxes->clear();
    enter(QStringLiteral("P-0001"), QStringLiteral("2"), QStringLiteral("R"), QStringLiteral("5"));
    save();
    ASSERT_EQ(boxes->boxes.size(), 1u);
    EXPECT_EQ(boxes->last().text, QStringLiteral("没有有效汇率的币种，请先在汇率设定中设定汇率！"));
    // Focus is sent to the empty currency combo.
    EXPECT_EQ(focusedWidget(), combo("Combo3"));
    EXPECT_EQ(rows(), 0);
}

TEST_F(InTest, BalanceBeyondTheIntegerRangeIsRefusedAndNothingChanges) {
    // 2147483000 + 999999 = 2148482999 exceeds 2147483647, the largest qint32 balance.
    seed(Kind::StockIn, 2147483000, 1);
    open();
    // A price of 0.001 keeps the amount near 1000, under the amount limit, so only the balance
    // overflow can refuse the save.
    enter(QStringLiteral("P-0001"), QStringLiteral("999999"), QStringLiteral("R"), QStringLiteral("0.001"));
    EXPECT_EQ(box("txtBalance")->text(), QStringLiteral("2147483000"));
    save();
    ASSERT_EQ(boxes->boxes.size(), 1u);
    // Unlike the form's own checks, this comes as Critical under the application-wide title.
    EXPECT_EQ(boxes->last().icon, Icon::Critical);
    EXPECT_EQ(boxes->last().title, QStringLiteral("公司Tovrik_客户端"));
    EXPECT_TRUE(boxes->last().text.contains(QStringLiteral("超出"))) << boxes->last().text;
    EXPECT_EQ(rows(), 1);
    // The seed row keeps its 'Y', so the latest-balance marker did not move.
    EXPECT_EQ(last("isBalance").toString(), QStringLiteral("Y"));
    EXPECT_EQ(box("txtQty")->text(), QStringLiteral("999999"));
    EXPECT_EQ(intervalCalls, 0);
}

TEST_F(InTest, EngrecordMustChooseAStaffMemberAndRecordsItself) {
    addUser(QStringLiteral("clerk2"), 3);
    st.gUserID = QStringLiteral("engrecord");
    open();
    // For this account a staff combo replaces the user box.
    EXPECT_TRUE(combo("Combo2")->isVisible());
    EXPECT_FALSE(box("txtUser")->isVisible());
    EXPECT_EQ(items(combo("Combo2")), QStringList{"clerk2"});
    enter(QStringLiteral("P-0001"), QStringLiteral("2"), QStringLiteral("R"), QStringLiteral("5"));
    EXPECT_EQ(box("txtUser")->text(), QString());
    save();
    ASSERT_EQ(boxes->boxes.size(), 1u);
    EXPECT_EQ(boxes->last().text, msg(482));
    EXPECT_EQ(boxes->last().title, kCaption);
    EXPECT_EQ(rows(), 0);
    // Choosing a member lets the save through, yet both staff and filler hold the recording
    // account, not the chosen member.
    combo("Combo2")->setCurrentIndex(0);
    save();
    EXPECT_EQ(boxes->last().title, QStringLiteral("入库单填写成功！"));
    EXPECT_EQ(last("staff").toString(), QStringLiteral("engrecord"));
    EXPECT_EQ(last("filler").toString(), QStringLiteral("engrecord"));
}

TEST_F(InTest, QuantityBoxRefusesOtherKeysWithTheCaption) {
    open();
    QLineEdit* qty = box("txtQty");
    focusTo(qty);
    QTest::keyClick(qty, Qt::Key_X);
    QTest::keyClick(qty, Qt::Key_Backspace);
    // Both the letter and Backspace are refused, one prompt each, and the box stays empty.
    ASSERT_EQ(boxes->boxes.size(), 2u);
    for (const auto& b : boxes->boxes) {
        EXPECT_EQ(b.text, QStringLiteral("请输入一个正数！"));
        EXPECT_EQ(b.icon, Icon::Critical);
        EXPECT_EQ(b.title, kCaption);
    }
    EXPECT_EQ(qty->text(), QString());
    // "-2" followed by leaving the box leaves it empty: a negative quantity is not kept.
    QTest::keyClicks(qty, QStringLiteral("-2"));
    focusTo(box("txtRefNo"));
    EXPECT_EQ(qty->text(), QString());
}

}  // namespace
