// The return window on the test database: the stored row, the checks in their
// order, the return limit (the person's latest stock-out row), the account
// that records for others, the quantity box.

#include "client/stock/FrmPtBACK.h"
#include "tests/stock/test_entry_back_adjust_support.h"
#include "tests/stock/test_entry_form.h"

#include <QDate>

using ledger::Kind;
using prompt::Icon;

namespace {

const QString kCaption = QStringLiteral("退库");
const QString kAppTitle = QStringLiteral("公司Tovrik_客户端");

// Drives FrmPtBACK. Combo1 is the item code, and Combo2 is the person list, which is shown only to
// the recording account.
class BackTest : public EntryFormTest<MovementWindowTest, FrmPtBACK> {
protected:
    // Code, quantity and document number as a user leaves them before pressing 确定.
    void enter(const QString& code, const QString& qty, const QString& ref) {
        // Sets the boxes directly, so the quantity box's key rules are bypassed and only save()
        // applies the checks.
        pickCode(combo("Combo1"), code);
        box("txtQty")->setText(qty);
        box("txtRefNo")->setText(ref);
    }
    // One return through the window; true when it was stored.
    bool returns(const QString& qty, const QString& ref = QStringLiteral("R1")) {
        boxes->clear();
        const long long before = rows();
        enter(QStringLiteral("P-0001"), qty, ref);
        save();
        // A stored row alone is not enough: the last box must also carry the success title.
        return rows() == before + 1 && !boxes->boxes.empty() &&
               boxes->last().title == QStringLiteral("退库单录入成功！");
    }
};

TEST_F(BackTest, TypedReturnIsStoredAndTheWindowEmptiesForTheNext) {
    addPart(QStringLiteral("P-0002"), QStringLiteral("垫片"), 100);  // low before and after
    // P-0002 starts at 5 against a safety of 100, so the warning stays on. For P-0001, 10 in for
    // 100 gives a unit price of 10, and clerk1 takes 5 out, leaving 5. That stock-out of 5 is this
    // user's return limit.
    move(Kind::StockIn, 5, QStringLiteral("keeper"), QStringLiteral("2026-1-5 09:00"), QStringLiteral("P-0002"), 5);
    stockIn(10, 100);  // average 10 per unit
    const qint64 out = stockOut(5, QStringLiteral("clerk1"), QStringLiteral("2026-1-6 10:00"));
    const ClientFontScope font;
    open();
    EXPECT_EQ(w->windowTitle(), kCaption);
    EXPECT_LE(largestEmptyBand(w), 32) << "laid out like the entry windows, without an empty band";
    // Ordinary users see their own name in txtUser, and the person combo stays hidden.
    EXPECT_TRUE(box("txtUser")->isVisible());
    EXPECT_FALSE(combo("Combo2")->isVisible());
    EXPECT_EQ(focused(), combo("Combo1"));

    QComboBox* c1 = combo("Combo1");
    c1->setEditText(QStringLiteral("P-0001"));
    QTest::keyClick(c1, Qt::Key_Return);  // 6 characters: looked up, focus moves on
    ASSERT_EQ(focused(), box("txtQty"));
    EXPECT_EQ(box("txtPartName")->text(), QStringLiteral("六角螺栓"));
    EXPECT_EQ(box("txtBalance")->text(), QStringLiteral("5"));
    EXPECT_EQ(box("txtUser")->text(), QStringLiteral("王小明"));
    EXPECT_EQ(box("txtOutDate")->text(), QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    typeText(box("txtQty"), QStringLiteral("5"));
    QTest::keyClick(box("txtQty"), Qt::Key_Return);
    ASSERT_EQ(focused(), box("txtRefNo"));
    // These ASCII marks are stored in menu as full-width forms, as checked below.
    typeText(box("txtRefNo"), QStringLiteral("R(1),a'b"));
    QTest::keyClick(box("txtRefNo"), Qt::Key_Return);  // moves on to the save button
    ASSERT_EQ(focused(), form.control<QPushButton>(QStringLiteral("cmdSave")));
    EXPECT_TRUE(boxes->boxes.empty());
    QTest::keyClick(focused(), Qt::Key_Return);  // Enter presses the focused 确定

    ASSERT_EQ(boxes->boxes.size(), 1u);
    EXPECT_EQ(boxes->last().text, msg(292));
    EXPECT_EQ(boxes->last().title, QStringLiteral("退库单录入成功！"));
    EXPECT_EQ(boxes->last().icon, Icon::Information);

    // Selects only rows after the stock-out's id, so exactly the new return row should come back.
    auto rs = st.gConn.query(
        QStringLiteral(
            "SELECT actions, min_qty, balance, menu, staff, filler, isBalance, local_price, local_money, ori_bz, "
            "aj_rsn, t_date = fill_date AS same_time, TIMESTAMPDIFF(MINUTE, t_date, NOW()) AS age "
            "FROM tb_store WHERE id > ?"),
        {out});
    ASSERT_EQ(rs.recordCount(), 1);
    // Kind 3 with a quantity of 5 raises the balance from 5 to 10. It is valued at the stock-in
    // price of 10, giving 50.
    EXPECT_EQ(rs.field("actions").toInt(), 3);
    EXPECT_EQ(rs.field("min_qty").toInt(), 5);
    EXPECT_EQ(rs.field("balance").toInt(), 10);
    EXPECT_EQ(rs.field("menu").toString(), QStringLiteral("R（1），a“b"));
    EXPECT_EQ(rs.field("staff").toString(), QStringLiteral("clerk1"));
    EXPECT_EQ(rs.field("filler").toString(), QStringLiteral("clerk1"));
    EXPECT_EQ(rs.field("isBalance").toString(), QStringLiteral("Y"));
    EXPECT_DOUBLE_EQ(rs.field("local_price").toDouble(), 10.0);
    EXPECT_DOUBLE_EQ(rs.field("local_money").toDouble(), 50.0);
    EXPECT_FALSE(rs.field("ori_bz").isValid());
    EXPECT_FALSE(rs.field("aj_rsn").isValid());
    EXPECT_EQ(rs.field("same_time").toInt(), 1);
    // Checks that t_date lies within a minute of the database clock.
    EXPECT_LE(qAbs(rs.field("age").toInt()), 1);
    expectInvariants();

    // Every box and the code are cleared, and focus returns to the code.
    for (const char* n : {"txtQty", "txtRefNo", "txtPartName", "txtBalance", "txtUser", "txtOutDate"})
        EXPECT_TRUE(box(n)->text().isEmpty()) << n;
    EXPECT_TRUE(c1->currentText().isEmpty());
    EXPECT_EQ(focused(), c1);
    EXPECT_EQ(intervalCalls, 1);
    EXPECT_TRUE(st.gHasWarning);  // P-0002 is below its safety stock
}

// The cases show the check order: code, quantity, document number, whether the person has any
// stock-out, then the limit.
TEST_F(BackTest, ChecksRunInOrderAndWriteNothing) {
    stockIn(10, 100);
    stockOut(5, QStringLiteral("clerk1"), QStringLiteral("2026-1-6 10:00"));
    addPart(QStringLiteral("P-0009"), QStringLiteral("never out"));
    open();
    struct Case {
        QString code, qty, ref;
        QString text, title;
        Icon icon;
        const char* focus;  // nullptr: not checked
        QString refAfter;   // the document number box after the check
    };
    const QString longRef(200, QLatin1Char('9'));
    // Quantities must be positive here: '0.4' and 'inf' count as empty. Three blanks and a
    // 200-character number fail on the document number. P-0009 never went out, so it fails with
    // message 481. A return of 6 exceeds clerk1's latest stock-out of 5 and is shown under its own
    // title.
    const std::vector<Case> cases = {
        {"NOPE01", "1", "R", msg(296), kCaption, Icon::Critical, nullptr, "R"},
        {"P-0001", "", "a,b", "请填写退库数量！", kCaption, Icon::Exclamation, "txtQty", "a，b"},
        {"P-0001", "0", "R", "请填写退库数量！", kCaption, Icon::Exclamation, "txtQty", "R"},
        {"P-0001", "-", "R", "请填写退库数量！", kCaption, Icon::Exclamation, "txtQty", "R"},
        {"P-0001", "abc", "R", "请填写退库数量！", kCaption, Icon::Exclamation, "txtQty", "R"},
        {"P-0001", "0.4", "R", "请填写退库数量！", kCaption, Icon::Exclamation, "txtQty", "R"},
        {"P-0001", "1/2", "R", "数量必须是一个数字（如 12 或 1.5）！", kCaption, Icon::Exclamation, "txtQty", "R"},
        {"P-0001", "inf", "R", "请填写退库数量！", kCaption, Icon::Exclamation, "txtQty", "R"},
        {"P-0001", "1e999", "R", "数量必须是一个数字（如 12 或 1.5）！", kCaption, Icon::Exclamation, "txtQty", "R"},
        {"P-0001", "2", "   ", "请填写退库单编码！", kCaption, Icon::Exclamation, "txtRefNo", "   "},
        {"P-0001", "2", longRef, "退库单编码不能超过30个字符！", kCaption, Icon::Exclamation, "txtRefNo", longRef},
        {"P-0009", "1", "R", msg(481), kCaption, Icon::Critical, nullptr, "R"},
        {"P-0001", "6", "R", "退库数量多于最后一次出库！", "退库单数量有误！", Icon::Critical, "txtQty", "R"},
    };
    // Taken once. No refused case may add a row.
    const long long before = rows();
    for (const Case& c : cases) {
        SCOPED_TRACE((c.code + "|" + c.qty + "|" + c.ref.left(10)).toStdString());
        boxes->clear();
        enter(c.code, c.qty, c.ref);
        save();
        ASSERT_EQ(boxes->boxes.size(), 1u);
        EXPECT_EQ(boxes->last().text, c.text);
        EXPECT_EQ(boxes->last().title, c.title);
        EXPECT_EQ(boxes->last().icon, c.icon);
        if (c.focus) {
            EXPECT_EQ(focused(), box(c.focus));
        }
        EXPECT_EQ(box("txtQty")->text(), c.qty);
        EXPECT_EQ(box("txtRefNo")->text(), c.refAfter);
        EXPECT_EQ(rows(), before);
    }
    // The quantity above the limit is selected for retyping.
    EXPECT_EQ(box("txtQty")->selectedText(), QStringLiteral("6"));
}

TEST_F(BackTest, DocumentNumberLimitCountsCharacters) {
    stockIn(10, 100);
    stockOut(5, QStringLiteral("clerk1"), QStringLiteral("2026-1-6 10:00"));
    open();
    const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80");  // one character, two UTF-16 units
    // The 30-character limit counts characters: 31 emoji (62 UTF-16 units) are refused, and 30 (60
    // units) are stored whole.
    EXPECT_FALSE(returns(QStringLiteral("1"), smile.repeated(31)));
    EXPECT_EQ(boxes->last().text, QStringLiteral("退库单编码不能超过30个字符！"));
    EXPECT_TRUE(returns(QStringLiteral("1"), smile.repeated(30)));
    EXPECT_EQ(st.gConn.scalar(QStringLiteral("SELECT menu FROM tb_store ORDER BY id DESC LIMIT 1")).toString(),
              smile.repeated(30));
}

TEST_F(BackTest, LimitIsThePersonsLatestStockOutRow) {
    stockIn(100, 100);
    stockOut(10, QStringLiteral("clerk1"), QStringLiteral("2026-1-6 10:00"));
    stockOut(2, QStringLiteral("clerk1"), QStringLiteral("2026-1-7 10:00"));
    stockOut(50, QStringLiteral("other"), QStringLiteral("2026-1-8 10:00"));  // someone else's
    open();
    // clerk1 went out with 10, then 2. The later row of 2 sets the limit, and other's 50 is
    // ignored.
    EXPECT_FALSE(returns(QStringLiteral("3")));  // 12 went out, but the latest was 2
    EXPECT_EQ(boxes->last().text, QStringLiteral("退库数量多于最后一次出库！"));
    EXPECT_TRUE(returns(QStringLiteral("2")));
    // Returns made do not lower the limit; statement text is stored as text.
    EXPECT_TRUE(returns(QStringLiteral("2"), QStringLiteral("x'; DROP TABLE tb_store;--")));
    // The stored document number has its quote replaced by a full-width one, so the query matches
    // that form.
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM tb_store WHERE menu=?"),
                    {QStringLiteral("x“; DROP TABLE tb_store;--")}),
              1);
    EXPECT_TRUE(returns(QStringLiteral("1.5")));  // rounded once, halves to even: 2
    EXPECT_EQ(count(QStringLiteral("SELECT min_qty FROM tb_store ORDER BY id DESC LIMIT 1")), 2);

    // Two stock-outs in one minute: the later row is the limit. A stock-in of
    // the same person in that minute does not count.
    stockOut(4, QStringLiteral("clerk1"), QStringLiteral("2026-1-9 10:00"));
    stockOut(1, QStringLiteral("clerk1"), QStringLiteral("2026-1-9 10:00"));
    move(Kind::StockIn, 40, QStringLiteral("clerk1"), QStringLiteral("2026-1-9 10:00"), QStringLiteral("P-0001"), 40);
    // Both stock-outs share one time, so the later id, with a quantity of 1, sets the limit: a
    // return of 2 is refused and 1 is accepted.
    EXPECT_FALSE(returns(QStringLiteral("2")));
    EXPECT_TRUE(returns(QStringLiteral("1")));
    expectInvariants();
}

// A stock-out by someone else gives the current user no row to return against. The save therefore
// fails with message 481, not the quantity limit.
TEST_F(BackTest, AnotherUsersStockOutAllowsNoReturn) {
    stockIn(10, 10);
    stockOut(5, QStringLiteral("other"), QStringLiteral("2026-1-6 10:00"));
    open();
    EXPECT_FALSE(returns(QStringLiteral("1")));
    EXPECT_EQ(boxes->last().text, msg(481));
    EXPECT_EQ(boxes->last().icon, Icon::Critical);
}

// The balance is 2 − 2 − 3 = -3, and a return of 2 gives -1. Because the stock-in carried no
// money, the return row is valued 0.
TEST_F(BackTest, ReturnRaisesABalanceThatIsZeroOrBelow) {
    stockIn(2, 0);
    stockOut(2, QStringLiteral("clerk1"), QStringLiteral("2026-1-6 10:00"));
    move(Kind::Adjust, -3, QStringLiteral("keeper"), QStringLiteral("2026-1-6 11:00"));
    open();
    pickCode(combo("Combo1"), QStringLiteral("P-0001"));
    EXPECT_EQ(box("txtBalance")->text(), QStringLiteral("-3"));
    EXPECT_TRUE(returns(QStringLiteral("2")));
    EXPECT_EQ(balance(), -1);
    // No stock-in money: the row is valued 0.
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM tb_store WHERE actions=3 AND local_money=0 "
                                   "AND local_price=0")),
              1);
    expectInvariants();
}

TEST_F(BackTest, BalanceBeyond32BitsIsRefusedWithAMessageAndNothingChanges) {
    // A stock-out of 10 by clerk1, then an adjustment up to 7 below the limit.
    st.gConn.execute(QStringLiteral(
        "INSERT INTO tb_store (part_no, t_date, staff, actions, min_qty, menu, balance, filler, fill_date, "
        "isBalance) VALUES ('P-0001', '2026-1-6 10:00', 'clerk1', 1, 100, 'x', 100, 'clerk1', '2026-1-6 10:00', 'N'), "
        "('P-0001', '2026-1-6 10:00', 'clerk1', 2, 10, 'x', 90, 'clerk1', '2026-1-6 10:00', 'N'), "
        "('P-0001', '2026-1-6 10:00', 'clerk1', 4, 2147483550, NULL, 2147483640, 'clerk1', '2026-1-6 10:00', 'Y')"));
    open();
    // clerk1's latest stock-out is 10, so a return of 10 passes the limit. But 2147483640 + 10
    // exceeds 2147483647, so the save is refused under the application title.
    EXPECT_FALSE(returns(QStringLiteral("10")));
    ASSERT_EQ(boxes->boxes.size(), 1u);
    EXPECT_EQ(boxes->last().icon, Icon::Critical);
    EXPECT_EQ(boxes->last().title, kAppTitle);
    EXPECT_FALSE(boxes->last().text.isEmpty());
    // Only the three inserted rows remain, and the balance keeps its value.
    EXPECT_EQ(rows(), 3);
    EXPECT_EQ(balance(), 2147483640);
    EXPECT_EQ(box("txtQty")->text(), QStringLiteral("10"));  // the input stays
}

TEST_F(BackTest, RecordingAccountChoosesThePersonWhoseStockOutLimitsTheReturn) {
    // The checks below expect Combo2 to list only users with status Y and role 2 or 3, excluding
    // engrecord.
    const std::vector<std::tuple<QString, QVariant, QString>> users = {
        {"t_xia", 3, "Y"},    {"t_yan", 2, "Y"},  {"t_guest", 4, "Y"},
        {"t_boss", 1, "Y"},   {"t_gone", 3, "N"}, {"t_norole", QVariant(), "Y"},
        {"engrecord", 3, "Y"}};
    for (const auto& [id, role, status] : users)
        st.gConn.execute(QStringLiteral("REPLACE INTO tb_user (user_id, user_name, status, role) VALUES (?,?,?,?)"),
                         {id, id, status, role});
    // Deletes the inserted users at scope exit, even when an assertion returns early. In the LIKE
    // pattern '!' escapes the underscore, so it matches ids starting with t_. Cleanup errors are
    // swallowed so the destructor never throws.
    struct DropUsers {
        odbc::Connection& c;
        ~DropUsers() {
            try {
                c.execute(
                    QStringLiteral("DELETE FROM tb_user WHERE user_id LIKE 't!_%' ESCAPE '!' OR "
                                   "user_id='engrecord'"));
            } catch (...) {
            }
        }
    } drop{st.gConn};
    // Switching to the recording account before opening makes the window show the person combo
    // instead of the user box.
    st.gUserID = QStringLiteral("engrecord");
    stockIn(20, 20);
    // t_xia's stock-out of 5 becomes the limit once t_xia is chosen. engrecord's own stock-out of
    // 1 gives no limit, as the first return shows.
    stockOut(5, QStringLiteral("t_xia"), QStringLiteral("2026-1-6 10:00"));
    stockOut(1, QStringLiteral("engrecord"), QStringLiteral("2026-1-6 11:00"));
    open();
    EXPECT_FALSE(box("txtUser")->isVisible());
    QComboBox* staff = combo("Combo2");
    ASSERT_TRUE(staff->isVisible());
    QStringList listed;
    for (int i = 0; i < staff->count(); ++i)
        listed << staff->itemText(i);
    EXPECT_TRUE(listed.contains("t_xia"));
    EXPECT_TRUE(listed.contains("t_yan"));
    for (const char* no : {"t_guest", "t_boss", "t_gone", "t_norole", "engrecord"})
        EXPECT_FALSE(listed.contains(QString::fromLatin1(no))) << no;
    // No person is selected at first.
    EXPECT_EQ(staff->currentIndex(), -1);

    // No one chosen: nobody's stock-out limits the return.
    EXPECT_FALSE(returns(QStringLiteral("1")));
    EXPECT_EQ(boxes->last().text, msg(481));

    staff->setCurrentText(QStringLiteral("t_xia"));
    EXPECT_FALSE(returns(QStringLiteral("6")));
    EXPECT_EQ(boxes->last().title, QStringLiteral("退库单数量有误！"));
    EXPECT_TRUE(returns(QStringLiteral("5")));
    // The row names the recording account as staff and filler, while t_xia's stock-out set the
    // limit.
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM tb_store WHERE actions=3 AND staff='engrecord' AND "
                                   "filler='engrecord' AND min_qty=5")),
              1);
    EXPECT_EQ(staff->currentText(), QStringLiteral("t_xia"));  // the choice stays for the next return
}

// Unlike the adjustment box, a refused key here selects the whole text. A negative is cleared when
// focus leaves, while a lone minus is left as typed.
TEST_F(BackTest, QuantityBoxTakesOnlyNumberCharactersAndDropsANegative) {
    open();
    QLineEdit* qty = box("txtQty");
    type(qty, QStringLiteral("12"));
    for (int key : {int(Qt::Key_A), int(Qt::Key_Backspace)}) {
        boxes->clear();
        if (key == Qt::Key_A)
            QTest::keyClick(qty, 'a');
        else
            QTest::keyClick(qty, Qt::Key_Backspace);
        ASSERT_EQ(boxes->boxes.size(), 1u);
        EXPECT_EQ(boxes->last().text, QStringLiteral("请输入一个正数！"));
        EXPECT_EQ(boxes->last().icon, Icon::Critical);
        EXPECT_EQ(boxes->last().title, kCaption);
        EXPECT_EQ(qty->text(), QStringLiteral("12"));
        EXPECT_EQ(qty->selectedText(), QStringLiteral("12"));
        EXPECT_EQ(focused(), qty);
    }
    boxes->clear();
    // 0 is refused on Enter with one box, and focus stays in the box.
    qty->setText(QStringLiteral("0"));
    QTest::keyClick(qty, Qt::Key_Return);
    EXPECT_EQ(boxes->boxes.size(), 1u);
    EXPECT_EQ(focused(), qty);

    qty->setText(QStringLiteral("-3"));
    QTest::keyClick(qty, Qt::Key_Tab);
    EXPECT_TRUE(qty->text().isEmpty());
    focusTo(qty);
    qty->setText(QStringLiteral("-"));
    QTest::keyClick(qty, Qt::Key_Tab);
    EXPECT_EQ(qty->text(), QStringLiteral("-"));
}

// The search button marks the pick for window 3. receivePickedPartNo then writes the code into the
// combo and focuses it.
TEST_F(BackTest, GoodsListPickPutsTheCodeIntoTheBox) {
    open();
    form.control<QPushButton>(QStringLiteral("cmdSch"))->click();
    EXPECT_EQ(st.gPickFor, 3);
    form.receivePickedPartNo(QStringLiteral("P-0001"));
    EXPECT_EQ(combo("Combo1")->currentText(), QStringLiteral("P-0001"));
    EXPECT_EQ(focused(), combo("Combo1"));
}

}  // namespace

#include "client/foundation/FormUtil.h"
#include "client/foundation/WindowRegistry.h"
#include "client/stock/FrmPtAdjust.h"
#include "client/stock/FrmPtNewIN.h"

#include <QMdiArea>
#include <QMdiSubWindow>

namespace {

// The three windows opened by name in the main window's MDI area: placed
// 1000/600 twips into it, one object per run, brought back on a second opening.
TEST_F(MovementWindowTest, WindowsOpenByNamePlacedInTheMdiArea) {
    QMdiArea area;
    area.resize(1000, 700);
    area.show();
    WindowRegistry reg(st);
    // The registry is attached to the shared state for the forms. It is detached at the end
    // because reg lives on this test's stack.
    st.windows = &reg;
    reg.setMdiArea(&area);
    // Each factory builds its form on the shared state.
    reg.registerWindow("FrmPtNewIN",
                       [](AppState& s) -> std::unique_ptr<MdiForm> { return std::make_unique<FrmPtNewIN>(s); });
    reg.registerWindow("FrmPtBACK",
                       [](AppState& s) -> std::unique_ptr<MdiForm> { return std::make_unique<FrmPtBACK>(s); });
    reg.registerWindow("FrmPtAdjust",
                       [](AppState& s) -> std::unique_ptr<MdiForm> { return std::make_unique<FrmPtAdjust>(s); });
    for (const char* n : {"FrmPtNewIN", "FrmPtBACK", "FrmPtAdjust"}) {
        SCOPED_TRACE(n);
        const QString name = QString::fromLatin1(n);
        MdiForm* f = reg.open(name);
        ASSERT_NE(f, nullptr);
        QMdiSubWindow* sub = reg.subWindow(name);
        ASSERT_NE(sub, nullptr);
        // The subwindow sits 1000 twips across and 600 down, converted to pixels for that
        // subwindow.
        EXPECT_EQ(sub->pos(), QPoint(twipsToPixelsX(1000, sub), twipsToPixelsY(600, sub)));
        // Opening a window that is already open returns the same form.
        EXPECT_EQ(reg.open(name), f);
        reg.close(name);
        // Events are processed before checking, so any close work queued on the event loop has
        // run.
        QApplication::processEvents();
        EXPECT_FALSE(f->isLoaded());
        EXPECT_EQ(reg.open(name), f);  // the same object, loaded afresh
        EXPECT_TRUE(f->isLoaded());
        reg.close(name);
    }
    st.windows = nullptr;
}

}  // namespace
