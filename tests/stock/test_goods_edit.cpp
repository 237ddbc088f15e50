// The goods edit and delete window on the test database: the load, the change
// test, the checks, the save on the loaded code, the archiving delete in one
// transaction, and the goods list refresh.

#include "client/stock/FrmPtUpdDel.h"
#include "tests/stock/test_corrections_support.h"
#include "tests/support/BoxProbe.h"

#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

using prompt::Answer;
using prompt::Icon;

namespace {

// The item code that every test in this file loads unless it opens another. SetUp registers it
// with safety stock 1, and the load test expects model M3, maker 厂甲, location A1 and description
// 描述 from that same row.
const QString P = QStringLiteral("P-100");
// Window title, and also the title of every refusal box that expectRefused checks.
const QString kCaption = QStringLiteral("物品资料修改与删除");
// Title of the success box, which expectDone checks after a save or a delete.
const QString kDone = QStringLiteral("物品资料修改与删除成功！");

class GoodsEditTest : public StockWindowDbTest {
protected:
    // The window under test, built over the shared state st. TearDown unloads it, so each test
    // starts from a fresh load of the item.
    FrmPtUpdDel form{st};
    // Counts calls to the window's goods list refresh. A save or delete that succeeds must raise
    // it to exactly 1, and a refusal must leave it at 0.
    int refreshes = 0;

    void SetUp() override {
        StockWindowDbTest::SetUp();
        addPart(P, QStringLiteral("螺丝"), 1);
        // Replaces the list refresh with this counter, so a test can tell whether a save or delete
        // got as far as refreshing.
        form.refreshGoodsList = [this] { ++refreshes; };
    }
    void TearDown() override {
        form.unload();
        StockWindowDbTest::TearDown();
    }
    void open(const QString& code = P) {
        // The window takes the item to load from st.gEditPartNo when it is shown, so this must be
        // set before show. Passing another code loads that item instead of P.
        st.gEditPartNo = code;
        show(form);
    }
    // Controls are found by object name, so these strings must match the window's widget names.
    QLineEdit* box(const char* name) { return form.control<QLineEdit>(QString::fromLatin1(name)); }
    QPlainTextEdit* desc() { return form.control<QPlainTextEdit>(QStringLiteral("txtPartDesc")); }
    void click(const char* name) { form.control<QPushButton>(QString::fromLatin1(name))->click(); }
    // Reads one tb_part column for a code, as text. The column name is spliced into the SQL and
    // the code is bound as a parameter. After SetUp, part("safety_num") gives "1".
    QString part(const char* c, const QString& code = P) {
        return value(QStringLiteral("SELECT %1 FROM tb_part WHERE part_no=?").arg(QLatin1String(c)), {code}).toString();
    }
    // Checks only the last box, so the delete's confirmation box may come before it. Success means
    // message 292 with kDone, an information icon, an unloaded window and exactly one refresh.
    void expectDone() {
        ASSERT_FALSE(boxes->boxes.empty());
        EXPECT_EQ(boxes->last().text, msg(292));
        EXPECT_EQ(boxes->last().title, kDone);
        EXPECT_EQ(boxes->last().icon, Icon::Information);
        EXPECT_FALSE(form.isLoaded());
        EXPECT_EQ(refreshes, 1);
    }
    // A refusal must be the only box: message text as given, caption title, exclamation icon, and
    // the window still loaded with no refresh.
    void expectRefused(const QString& text) {
        ASSERT_EQ(boxes->boxes.size(), 1u);
        EXPECT_EQ(boxes->last().text, text);
        EXPECT_EQ(boxes->last().title, kCaption);
        EXPECT_EQ(boxes->last().icon, Icon::Exclamation);
        EXPECT_TRUE(form.isLoaded());
        EXPECT_EQ(refreshes, 0);
    }
};

// The load fills every box from the row, makes the code box read-only, remembers the code in
// loadedPartNo, and puts focus in the name box.
TEST_F(GoodsEditTest, LoadsTheItemWithTheCodeBoxReadOnly) {
    open();
    EXPECT_EQ(form.widget()->windowTitle(), kCaption);
    EXPECT_EQ(box("txtPartNo")->text(), P);
    EXPECT_TRUE(box("txtPartNo")->isReadOnly());
    EXPECT_EQ(box("txtPartName")->text(), QStringLiteral("螺丝"));
    EXPECT_EQ(box("txtMchMod")->text(), QStringLiteral("M3"));
    EXPECT_EQ(box("txtMkName")->text(), QStringLiteral("厂甲"));
    EXPECT_EQ(box("txtSfStore")->text(), QStringLiteral("1"));
    EXPECT_EQ(box("txtLocation")->text(), QStringLiteral("A1"));
    EXPECT_EQ(desc()->toPlainText(), QStringLiteral("描述"));
    EXPECT_EQ(form.loadedPartNo(), P);
    EXPECT_EQ(QApplication::focusWidget(), box("txtPartName"));
}

// A save with nothing changed is refused with message 314. Adding only leading or trailing blanks
// to the name and description gets the same refusal, so the change test compares trimmed texts.
TEST_F(GoodsEditTest, UnchangedOrOnlyBlanksChangedIsNoChange) {
    open();
    click("cmdSave");
    expectRefused(msg(314));
    // Empties the record so the second expectRefused again sees exactly one box.
    boxes->clear();
    box("txtPartName")->setText(QStringLiteral("  螺丝 "));
    desc()->setPlainText(QStringLiteral("描述 "));
    click("cmdSave");
    expectRefused(msg(314));
}

// A comma and an apostrophe are stored as full-width ， and ’. A safety stock of 2.5 is stored as
// 2. Untouched columns keep their values, and filler stays "admin" from the row SetUp wrote
// instead of becoming the current user.
TEST_F(GoodsEditTest, SaveStoresSubstitutedTextsAndRefreshesTheList) {
    open();
    box("txtPartName")->setText(QStringLiteral("螺丝,M4"));
    box("txtLocation")->setText(QStringLiteral("B'2"));
    box("txtSfStore")->setText(QStringLiteral("2.5"));
    desc()->setPlainText(QStringLiteral("新描述"));
    click("cmdSave");
    expectDone();
    EXPECT_EQ(part("part_name"), QStringLiteral("螺丝，M4"));
    EXPECT_EQ(part("location"), QStringLiteral("B’2"));
    EXPECT_EQ(part("safety_num").toInt(), 2);
    EXPECT_EQ(part("part_desc"), QStringLiteral("新描述"));
    EXPECT_EQ(part("goods_model"), QStringLiteral("M3"));
    EXPECT_EQ(part("status"), QStringLiteral("Y"));
    EXPECT_EQ(part("filler"), QStringLiteral("admin"));
    EXPECT_FALSE(part("indate").isEmpty());
}

// Both the save and the delete act on the code remembered at load, not on the code box. With the
// box forced to P-200, only P is renamed and then only P is deleted, while P-200 keeps its name
// and its row.
TEST_F(GoodsEditTest, StatementsAddressTheLoadedItemWhateverTheCodeBoxShows) {
    addPart(QStringLiteral("P-200"), QStringLiteral("垫片"));
    open();
    box("txtPartNo")->setText(QStringLiteral("P-200"));  // read-only for the user; forced here
    box("txtPartName")->setText(QStringLiteral("新名"));
    click("cmdSave");
    expectDone();
    EXPECT_EQ(part("part_name"), QStringLiteral("新名"));
    EXPECT_EQ(part("part_name", QStringLiteral("P-200")), QStringLiteral("垫片"));

    // Resets both counters so the second half's expectDone again expects exactly one refresh and
    // looks only at new boxes.
    refreshes = 0;
    boxes->clear();
    open();
    box("txtPartNo")->setText(QStringLiteral("P-200"));
    // Queued answer for the delete's Yes/No confirmation.
    boxes->answers.push_back(Answer::Yes);
    click("cmdDel");
    expectDone();
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM tb_part WHERE part_no=?"), {P}), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM tb_part WHERE part_no='P-200'")), 1);
}

// A two-character code, inserted straight into the table, is refused first with message 293 and
// focus on the code box. A full code with too few filled boxes is then refused with message 294.
TEST_F(GoodsEditTest, ChecksRefuseShortCodeThenTooFewFilledBoxes) {
    st.gConn.execute(
        QStringLiteral("INSERT INTO tb_part (part_no, part_name, location, status) VALUES ('AB', 'x', 'y', 'Y')"));
    open(QStringLiteral("AB"));
    click("cmdSave");
    expectRefused(msg(293));
    EXPECT_EQ(QApplication::focusWidget(), box("txtPartNo"));
    // Unloads so that the next open() loads P afresh.
    form.unload();

    boxes->clear();
    open();
    for (const char* b : {"txtPartName", "txtMchMod", "txtMkName", "txtSfStore", "txtLocation"})
        box(b)->clear();
    desc()->clear();
    box("txtLocation")->setText(QStringLiteral("C3"));  // code and location: two boxes
    click("cmdSave");
    expectRefused(msg(294));
    // The refused save wrote nothing: location is still A1.
    EXPECT_EQ(part("location"), QStringLiteral("A1"));
}

// The row is deleted after the load, so the save must report failure (message 296, critical icon)
// instead of success. The window must stay loaded, with no refresh.
TEST_F(GoodsEditTest, SaveOfAnItemDeletedMeanwhileIsNotReportedAsDone) {
    open();
    st.gConn.execute(QStringLiteral("DELETE FROM tb_part WHERE part_no=?"), {P});
    box("txtPartName")->setText(QStringLiteral("新名"));
    // While the box waits, another workstation can register that code again:
    // the failed save holds no lock.
    bool freeAtBox = false;
    // The probe runs this while the failure box is up. The save must have ended its transaction by
    // then, so another connection can write the same code without waiting.
    BoxProbe probe([&](const prompt::Box&) {
        EXPECT_FALSE(st.gConn.inTransaction());
        freeAtBox = otherConnectionWritesAtOnce(
            QStringLiteral("INSERT INTO tb_part (part_no, part_name) VALUES (?, 'x')"), {P});
    });
    click("cmdSave");
    EXPECT_TRUE(freeAtBox);
    ASSERT_EQ(probe.boxes.size(), 1u);
    EXPECT_EQ(probe.last().text, msg(296));
    EXPECT_EQ(probe.last().icon, Icon::Critical);
    EXPECT_TRUE(form.isLoaded());
    EXPECT_EQ(refreshes, 0);
    // tb_part ends empty, so the failed save created no row for P.
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM tb_part")), 0);
}

// Limits count characters, not UTF-16 units. Each box keeps n emoji (2n units) and cuts a paste of
// n+1 down to n, and the description keeps 100. Full-length texts then save and read back whole.
TEST_F(GoodsEditTest, BoxesHoldTheirLengthsInCharacters) {
    open();
    const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80");  // one character, two UTF-16 units
    const std::pair<const char*, int> limits[] = {
        {"txtPartName", 100}, {"txtMchMod", 30}, {"txtMkName", 100}, {"txtLocation", 100}};
    for (const auto& [name, n] : limits) {
        box(name)->clear();
        box(name)->insert(smile.repeated(n + 1));  // a paste one character too long
        EXPECT_EQ(box(name)->text(), smile.repeated(n)) << name;
    }
    desc()->setPlainText(smile.repeated(101));
    EXPECT_EQ(desc()->toPlainText(), smile.repeated(100));
    click("cmdSave");
    expectDone();
    EXPECT_EQ(part("mk_name"), smile.repeated(100));
    EXPECT_EQ(part("part_desc"), smile.repeated(100));
}

// The delete copies P's goods row to tb_part_old and each of its five movement rows to
// tb_store_old, stamped with the delete time and user. It then removes them and leaves P-200 and
// its row alone.
TEST_F(GoodsEditTest, DeleteArchivesTheItemAndEachMovementRow) {
    addPart(QStringLiteral("P-200"), QStringLiteral("垫片"));
    addRow(3, QStringLiteral("P-200"), 1, 1, 1, true);
    // Five rows with gapped ids, so the archive read ORDER BY id can be matched against ids[i].
    // Balances accumulate as 2, 4, 6, 8, 10, and only the last row is flagged as the balance row.
    const QList<int> ids{10, 20, 30, 40, 50};
    int bal = 0;
    for (int i = 0; i < ids.size(); ++i) {
        bal += 2;
        addRow(ids[i], P, 1, 2, bal, i == ids.size() - 1, QStringLiteral("u1"), QStringLiteral("2026-3-7 09:05"), 4,
               QStringLiteral("RK-%1").arg(i));
    }
    open();
    boxes->answers.push_back(Answer::Yes);
    click("cmdDel");
    ASSERT_EQ(boxes->boxes.size(), 2u);
    // The confirmation puts "part_no=" and the code in front of message 313, with Yes/No buttons
    // under the caption.
    EXPECT_EQ(boxes->boxes[0].text, QStringLiteral("part_no=") + P + msg(313));
    EXPECT_EQ(boxes->boxes[0].icon, Icon::Question);
    EXPECT_EQ(boxes->boxes[0].buttons, prompt::Buttons::YesNo);
    EXPECT_EQ(boxes->boxes[0].title, kCaption);
    // The second box is the success box.
    expectDone();

    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM tb_part WHERE part_no=?"), {P}), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM tb_store WHERE part_no=?"), {P}), 0);
    const odbc::Recordset po = st.gConn.query(
        QStringLiteral("SELECT part_no, part_name, safety_num, filler, indate, deldate, whodelete FROM tb_part_old"));
    ASSERT_EQ(po.recordCount(), 1);
    EXPECT_EQ(po.value(0, QStringLiteral("part_name")).toString(), QStringLiteral("螺丝"));
    EXPECT_EQ(po.value(0, QStringLiteral("safety_num")).toInt(), 1);
    EXPECT_EQ(po.value(0, QStringLiteral("filler")).toString(), QStringLiteral("admin"));
    EXPECT_TRUE(po.value(0, QStringLiteral("indate")).toDateTime().isValid());
    EXPECT_TRUE(po.value(0, QStringLiteral("deldate")).toDateTime().isValid());
    // whodelete is the signed-in user, while filler keeps the item's original registrant.
    EXPECT_EQ(po.value(0, QStringLiteral("whodelete")).toString(), QStringLiteral("clerk1"));

    const odbc::Recordset so = st.gConn.query(QStringLiteral(
        "SELECT id, part_no, balance, menu, isBalance, local_money, deldate, whodelete FROM tb_store_old ORDER BY id"));
    ASSERT_EQ(so.recordCount(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(so.value(i, 0).toInt(), ids[i]);
        EXPECT_EQ(so.value(i, 1).toString(), P);
        // Row i was added with balance 2*(i+1), for example 6 for i=2.
        EXPECT_EQ(so.value(i, 2).toInt(), 2 * (i + 1));
        EXPECT_EQ(so.value(i, 3).toString(), QStringLiteral("RK-%1").arg(i));
        EXPECT_EQ(so.value(i, 4).toString(), i == 4 ? QStringLiteral("Y") : QStringLiteral("N"));
        EXPECT_DOUBLE_EQ(so.value(i, 5).toDouble(), 4.0);
        EXPECT_TRUE(so.value(i, 6).toDateTime().isValid());
        EXPECT_EQ(so.value(i, 7).toString(), QStringLiteral("clerk1"));
    }
    // The other item is untouched.
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM tb_store WHERE part_no='P-200'")), 1);
}

// Answering No changes nothing and keeps the window open. Answering Yes for an item without
// movements archives only its goods row.
TEST_F(GoodsEditTest, DeleteWithoutMovementsArchivesOnlyTheGoodsRowAndNoChangesNothing) {
    open();
    boxes->answers.push_back(Answer::No);
    click("cmdDel");
    EXPECT_EQ(boxes->boxes.size(), 1u);
    EXPECT_TRUE(form.isLoaded());
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM tb_part")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM tb_part_old")), 0);

    boxes->answers.push_back(Answer::Yes);
    click("cmdDel");
    expectDone();
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM tb_part")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM tb_part_old")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM tb_store_old")), 0);
}

// With tb_store_old renamed away the movement archive cannot be written. The whole delete must
// roll back: the goods row and both movements stay, tb_part_old stays empty, and a critical box
// follows the confirmation.
TEST_F(GoodsEditTest, FailedArchiveLeavesItemAndMovementsInPlace) {
    addRow(10, P, 1, 2, 2, false);
    addRow(20, P, 1, 3, 5, true);
    open();
    // The movement archive cannot be written: nothing of the delete may stand.
    st.gConn.execute(QStringLiteral("RENAME TABLE tb_store_old TO tb_store_old_away"));
    boxes->answers.push_back(Answer::Yes);
    click("cmdDel");
    // Restored before any ASSERT can end the test, so a failure does not leave the schema broken
    // for the tests that follow.
    st.gConn.execute(QStringLiteral("RENAME TABLE tb_store_old_away TO tb_store_old"));
    ASSERT_EQ(boxes->boxes.size(), 2u);
    EXPECT_EQ(boxes->last().icon, Icon::Critical);
    EXPECT_TRUE(form.isLoaded());
    EXPECT_EQ(refreshes, 0);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM tb_part WHERE part_no=?"), {P}), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM tb_part_old")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM tb_store WHERE part_no=?"), {P}), 2);
}

// Entering the empty box by Tab presets "1" and selects it. A letter is refused with message 295
// and not inserted. Return moves focus on from safety stock to location to description, and in the
// description it moves on without adding a line.
TEST_F(GoodsEditTest, SafetyStockBoxPresetsOneAndFiltersKeys) {
    open();
    box("txtSfStore")->clear();
    box("txtSfStore")->setFocus(Qt::TabFocusReason);
    // Lets the focus-in handling run before the box is read.
    QApplication::processEvents();
    EXPECT_EQ(box("txtSfStore")->text(), QStringLiteral("1"));
    EXPECT_EQ(box("txtSfStore")->selectedText(), QStringLiteral("1"));
    QTest::keyClicks(box("txtSfStore"), QStringLiteral("a"));
    ASSERT_EQ(boxes->boxes.size(), 1u);
    EXPECT_EQ(boxes->last().text, msg(295));
    EXPECT_EQ(boxes->last().icon, Icon::Critical);
    EXPECT_EQ(box("txtSfStore")->text(), QStringLiteral("1"));
    QTest::keyClick(box("txtSfStore"), Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), box("txtLocation"));
    QTest::keyClick(box("txtLocation"), Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), desc());
    QTest::keyClick(desc(), Qt::Key_Return);  // moves on, no new line
    EXPECT_EQ(desc()->toPlainText(), QStringLiteral("描述"));
    EXPECT_NE(QApplication::focusWidget(), desc());
}

// boxes.reset() drops the recorder, so the window shows a real modal QMessageBox.
TEST_F(GoodsEditTest, TypingGoesOnAfterTheRefusedKeysBox) {
    // The real box, closed with Enter: coming back from it is not entering
    // the safety-stock box again, so nothing gets selected.
    boxes.reset();
    open();
    QLineEdit* sf = box("txtSfStore");
    sf->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    QTest::keyClicks(sf, QStringLiteral("10"));
    QString seen;
    // The modal box blocks keyClicks until it closes. This timer polls every 10 ms for it, records
    // its text, presses Return on it, then stops and deletes itself.
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, &seen] {
        if (auto* mb = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            seen = mb->text();
            QTest::keyClick(mb, Qt::Key_Return);
        }
    });
    timer->start(10);
    // Returns only after the timer has closed the box.
    QTest::keyClicks(sf, QStringLiteral("x"));
    EXPECT_EQ(seen, msg(295));
    // The desktop gives the window back its activation once the box is gone.
    form.widget()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.widget()));
    // Focus is back without reselecting, so the 5 appends to "10" and gives "105". A reselect
    // would have replaced the text with "5".
    ASSERT_EQ(QApplication::focusWidget(), sf);
    QTest::keyClicks(sf, QStringLiteral("5"));
    EXPECT_EQ(sf->text(), QStringLiteral("105"));
}

// Every text that is not a number is refused with critical message 295, with focus on the box and
// the stored 1 untouched. This includes nan, inf, an overflowing 1e999, a lone sign and a lone
// point. The valid 2.5 then saves as 2.
TEST_F(GoodsEditTest, SafetyStockThatIsNotANumberIsRefusedWith295) {
    open();
    for (const QString& text :
         {QStringLiteral("abc"), QStringLiteral("1/2"), QStringLiteral("nan"), QStringLiteral("inf"),
          QStringLiteral("-inf"), QStringLiteral("1e999"), QStringLiteral("-"), QStringLiteral(".")}) {
        SCOPED_TRACE(text.toStdString());
        boxes->clear();
        box("txtSfStore")->setText(text);
        click("cmdSave");
        ASSERT_EQ(boxes->boxes.size(), 1u);
        EXPECT_EQ(boxes->last().text, msg(295));
        EXPECT_EQ(boxes->last().title, kCaption);
        EXPECT_EQ(boxes->last().icon, Icon::Critical);
        ASSERT_TRUE(form.isLoaded());
        EXPECT_EQ(QApplication::focusWidget(), box("txtSfStore"));
        EXPECT_EQ(part("safety_num"), QStringLiteral("1"));
    }
    boxes->clear();
    box("txtSfStore")->setText(QStringLiteral("2.5"));
    click("cmdSave");
    expectDone();
    EXPECT_EQ(part("safety_num"), QStringLiteral("2"));
}

}  // namespace
