// The goods-code picker on the test database, hosted by the stock-out window:
// the two lookups, the keys of the code box with the 6-character threshold,
// leaving the box, the "..." button and a pick from the goods list.

#include "client/stock/FrmPtIN.h"
#include "client/stock/FrmPtOUT.h"
#include "tests/stock/test_entry_in_out_support.h"

#include "client/foundation/FormUtil.h"
#include "client/foundation/WindowRegistry.h"

#include <QAbstractItemView>
#include <QDate>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>

using ledger::Kind;
using prompt::Icon;

namespace {

class PickerTest : public InOutTest {
protected:
    FrmPtOUT form{st};
    QWidget* w = nullptr;

    void SetUp() override {
        InOutTest::SetUp();
        for (const char* code : {"ABCDE1", "ABCDE", "AB%1", "ABX1", "b-low"})
            addPart(QString::fromLatin1(code), QStringLiteral("件") + QString::fromLatin1(code));
        w = show(form);
    }
    void TearDown() override {
        if (combo()->view()->isVisible())
            combo()->hidePopup();
        form.unload();
        InOutTest::TearDown();
    }

    QComboBox* combo() { return form.control<QComboBox>(QStringLiteral("Combo1")); }
    QLineEdit* box(const char* name) { return form.control<QLineEdit>(QString::fromLatin1(name)); }
    QStringList shownBoxes() {
        return {box("txtPartName")->text(), box("txtBalance")->text(), box("txtUser")->text(),
                box("txtOutDate")->text()};
    }
    void typeInto(const QString& text) {
        focusTo(combo());
        combo()->clearEditText();
        QTest::keyClicks(combo(), text);
    }
    bool popupShown() { return combo()->view()->isVisible(); }
    // Closing the list gives the focus back to the window, as on a desktop.
    void closePopup() {
        combo()->hidePopup();
        w->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(w));
    }
};

TEST_F(PickerTest, LookupsMatchExactlyAndListPrefixesInOrder) {
    EXPECT_EQ(goods::exactLookup(st.gConn, QStringLiteral("ABCDE1"))->partName, QStringLiteral("件ABCDE1"));
    EXPECT_EQ(goods::exactLookup(st.gConn, QStringLiteral("ABCDE"))->partNo, QStringLiteral("ABCDE"));
    // The code comes back as stored, whatever case the database matched.
    EXPECT_EQ(goods::exactLookup(st.gConn, QStringLiteral("p-0001"))->partNo, QStringLiteral("P-0001"));
    EXPECT_FALSE(goods::exactLookup(st.gConn, QStringLiteral("ABCDE1'")).has_value());
    EXPECT_FALSE(goods::exactLookup(st.gConn, QStringLiteral("NOPE01")).has_value());

    const QStringList all = {"AB%1", "ABCDE", "ABCDE1", "ABX1", "b-low", "P-0001"};
    struct Case {
        const char* typed;
        QStringList codes;
    };
    const Case cases[] = {
        {"", all},         {"   ", all}, {"AB", {"AB%1", "ABCDE", "ABCDE1", "ABX1"}}, {"ABCDE", {"ABCDE", "ABCDE1"}},
        {"AB%", {"AB%1"}},  // "%" is a character of the code, not a wildcard
        {"A_", {}},         // nor is "_"
        {"P,", all},        // a comma or an apostrophe lists every code
        {"x'", all},       {"zz", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(goods::prefixList(st.gConn, QString::fromLatin1(c.typed)), c.codes) << c.typed;
}

TEST_F(PickerTest, EnterOnAFoundCodeShowsItsDetailsAndMovesOn) {
    seed(Kind::StockIn, 12, 120);
    typeInto(QStringLiteral("P-0001"));
    QTest::keyClick(combo(), Qt::Key_Return);
    EXPECT_TRUE(boxes->boxes.empty());
    EXPECT_EQ(shownBoxes(), (QStringList{QStringLiteral("六角螺栓"), QStringLiteral("12"), QStringLiteral("王小明"),
                                         QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))}));
    // Combo2 is hidden for this account, so the quantity box is next.
    EXPECT_EQ(focusedWidget(), box("txtQty"));
    EXPECT_EQ(combo()->currentText(), QStringLiteral("P-0001"));
    EXPECT_EQ(form.picker()->shown()->partNo, QStringLiteral("P-0001"));
}

TEST_F(PickerTest, EnterOnASixCharacterMissWarnsAndKeepsTheBoxes) {
    typeCode(combo(), QStringLiteral("P-0001"));  // leaving the box fills them
    const QStringList before = shownBoxes();
    typeInto(QStringLiteral("NOPE01"));
    QTest::keyClick(combo(), Qt::Key_Return);
    ASSERT_EQ(boxes->boxes.size(), 1u);
    EXPECT_EQ(boxes->last().text, msg(296));
    EXPECT_EQ(boxes->last().icon, Icon::Critical);
    EXPECT_EQ(boxes->last().title, QStringLiteral("出库"));
    EXPECT_EQ(focusedWidget(), combo());
    EXPECT_EQ(shownBoxes(), before);
}

TEST_F(PickerTest, EnterOnAShortTextListsTheCodesThatBeginWithIt) {
    // A 5-character code that exists is listed, not looked up.
    typeInto(QStringLiteral("ABCDE"));
    QTest::keyClick(combo(), Qt::Key_Return);
    EXPECT_EQ(items(combo()), (QStringList{"ABCDE", "ABCDE1"}));
    EXPECT_EQ(combo()->currentText(), QString());
    EXPECT_TRUE(popupShown());
    closePopup();
    EXPECT_EQ(box("txtPartName")->text(), QString());
    EXPECT_TRUE(boxes->boxes.empty());

    // Nothing begins with it: text and list stay as they were.
    typeInto(QStringLiteral("zz"));
    QTest::keyClick(combo(), Qt::Key_Return);
    EXPECT_EQ(combo()->currentText(), QStringLiteral("zz"));
    EXPECT_EQ(items(combo()), (QStringList{"ABCDE", "ABCDE1"}));
    EXPECT_FALSE(popupShown());
    EXPECT_EQ(focusedWidget(), combo());

    // An empty box lists every code in ascending order.
    typeInto(QString());
    QTest::keyClick(combo(), Qt::Key_Return);
    EXPECT_EQ(items(combo()), (QStringList{"AB%1", "ABCDE", "ABCDE1", "ABX1", "b-low", "P-0001"}));
    combo()->hidePopup();
}

TEST_F(PickerTest, ArrowsClearTheBoxesAndLookUpLongCodes) {
    typeInto(QStringLiteral("ABCDE"));
    QTest::keyClick(combo(), Qt::Key_Return);  // list: ABCDE, ABCDE1
    closePopup();
    focusTo(combo());
    QTest::keyClick(combo(), Qt::Key_Down);  // -> ABCDE (5 characters): boxes only emptied
    EXPECT_EQ(combo()->currentText(), QStringLiteral("ABCDE"));
    EXPECT_EQ(shownBoxes(), (QStringList{"", "", "", ""}));
    QTest::keyClick(combo(), Qt::Key_Down);  // -> ABCDE1: looked up
    EXPECT_EQ(combo()->currentText(), QStringLiteral("ABCDE1"));
    EXPECT_EQ(box("txtPartName")->text(), QStringLiteral("件ABCDE1"));
    EXPECT_EQ(box("txtBalance")->text(), QStringLiteral("0"));  // no movement yet
    QTest::keyClick(combo(), Qt::Key_Up);
    EXPECT_EQ(shownBoxes(), (QStringList{"", "", "", ""}));
    EXPECT_TRUE(boxes->boxes.empty());

    // A long text that is not on file: message 296 after the boxes were emptied.
    combo()->setCurrentIndex(-1);
    combo()->setEditText(QStringLiteral("NOPE01"));
    form.picker()->Combo1_KeyUp(40);
    ASSERT_EQ(boxes->boxes.size(), 1u);
    EXPECT_EQ(boxes->last().text, msg(296));
    EXPECT_EQ(boxes->last().icon, Icon::Critical);
    // Three emoji are three characters (six UTF-16 units): short, no lookup.
    combo()->setEditText(QString::fromUtf8("\xF0\x9F\x98\x80").repeated(3));
    form.picker()->Combo1_KeyUp(40);
    EXPECT_EQ(boxes->boxes.size(), 1u);
}

// With the list dropped down the keys reach its view first; they keep the
// box's rules: the text follows the highlight, the arrows clear and look up,
// Enter takes the highlighted code, looks it up and moves on.
TEST_F(PickerTest, KeysOnTheDroppedDownListKeepTheBoxRules) {
    seed(Kind::StockIn, 9, 90);
    typeCode(combo(), QStringLiteral("P-0001"));  // the boxes show the previous item
    ASSERT_EQ(box("txtBalance")->text(), QStringLiteral("9"));
    typeInto(QStringLiteral("AB"));
    QTest::keyClick(combo(), Qt::Key_Return);  // AB%1, ABCDE, ABCDE1, ABX1
    ASSERT_TRUE(popupShown());
    QWidget* view = QApplication::focusWidget();
    ASSERT_EQ(view, combo()->view());
    EXPECT_EQ(box("txtPartName")->text(), QStringLiteral("六角螺栓"));

    struct Step {
        Qt::Key key;
        const char* text;
        const char* name;  // empty: the boxes are empty
    };
    const Step steps[] = {
        {Qt::Key_Down, "AB%1", ""}, {Qt::Key_Down, "ABCDE", ""},          {Qt::Key_Down, "ABCDE1", "件ABCDE1"},
        {Qt::Key_Up, "ABCDE", ""},  {Qt::Key_Down, "ABCDE1", "件ABCDE1"},
    };
    for (const Step& s : steps) {
        QTest::keyClick(QApplication::focusWidget(), s.key);
        EXPECT_EQ(combo()->currentText(), QString::fromUtf8(s.text)) << s.text;
        EXPECT_EQ(box("txtPartName")->text(), QString::fromUtf8(s.name)) << s.text;
        EXPECT_EQ(box("txtBalance")->text(), QString::fromLatin1(*s.name ? "0" : "")) << s.text;
        EXPECT_TRUE(popupShown()) << s.text;
    }
    box("txtPartName")->clear();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_FALSE(popupShown());
    EXPECT_EQ(combo()->currentText(), QStringLiteral("ABCDE1"));
    EXPECT_EQ(box("txtPartName")->text(), QStringLiteral("件ABCDE1"));
    EXPECT_EQ(focusedWidget(), box("txtQty"));
    EXPECT_TRUE(boxes->boxes.empty());

    // Enter on a highlighted code of 5 characters lists the codes beginning with it.
    typeInto(QStringLiteral("AB"));
    QTest::keyClick(combo(), Qt::Key_Return);
    ASSERT_TRUE(popupShown());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(items(combo()), (QStringList{"ABCDE", "ABCDE1"}));
    EXPECT_EQ(combo()->currentText(), QString());
    EXPECT_TRUE(popupShown());
    EXPECT_TRUE(boxes->boxes.empty());
}

TEST_F(PickerTest, LeavingTheBoxLooksUpWhateverItHolds) {
    seed(Kind::StockIn, 7, 70);
    typeCode(combo(), QStringLiteral("P-0001"));
    EXPECT_EQ(box("txtBalance")->text(), QStringLiteral("7"));
    EXPECT_EQ(focusedWidget(), box("txtQty"));

    // A short code that exists shows its details when the focus leaves.
    typeCode(combo(), QStringLiteral("AB%1"));
    EXPECT_EQ(box("txtPartName")->text(), QStringLiteral("件AB%1"));
    EXPECT_EQ(box("txtBalance")->text(), QStringLiteral("0"));

    // A miss empties the boxes without a message; so does an empty box.
    typeCode(combo(), QStringLiteral("P-0001 x"));
    EXPECT_EQ(shownBoxes(), (QStringList{"", "", "", ""}));
    typeCode(combo(), QStringLiteral("P-0001"));
    typeCode(combo(), QString());
    EXPECT_EQ(shownBoxes(), (QStringList{"", "", "", ""}));
    EXPECT_TRUE(boxes->boxes.empty());

    // Typing alone does not touch what the last lookup showed.
    typeCode(combo(), QStringLiteral("P-0001"));
    focusTo(combo());
    QTest::keyClicks(combo(), QStringLiteral("zz"));
    EXPECT_EQ(box("txtBalance")->text(), QStringLiteral("7"));

    // A failed statement on leaving leaves the boxes as they were.
    st.gConn.close();
    QTest::keyClick(combo(), Qt::Key_Tab);
    EXPECT_EQ(box("txtBalance")->text(), QStringLiteral("7"));
    EXPECT_TRUE(boxes->boxes.empty());
}

// The handlers end silently for the user; the log keeps where and what.
QStringList warnings;
void keepWarning(QtMsgType type, const QMessageLogContext& ctx, const QString& text) {
    if (type == QtWarningMsg && QLatin1String(ctx.category) == QLatin1String("skev.client"))
        warnings << text;
}

TEST_F(PickerTest, SwallowedLookupErrorsLeaveALogLine) {
    typeInto(QStringLiteral("P-0001"));
    st.gConn.close();
    warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(keepWarning);
    QTest::keyClick(combo(), Qt::Key_Return);  // the key handler's lookup fails
    QTest::keyClick(combo(), Qt::Key_Tab);     // and the one on leaving the box
    qInstallMessageHandler(previous);
    EXPECT_TRUE(boxes->boxes.empty());
    ASSERT_EQ(warnings.size(), 2) << warnings.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(warnings[0].contains(QStringLiteral("goods-code key in 出库"))) << warnings[0].toStdString();
    EXPECT_TRUE(warnings[1].contains(QStringLiteral("leaving the box"))) << warnings[1].toStdString();
    for (const QString& w : warnings)
        EXPECT_FALSE(w.contains(QStringLiteral("PWD"), Qt::CaseInsensitive)) << w.toStdString();
}

TEST_F(PickerTest, EngrecordKeepsTheHiddenUserBoxOfThisWindowUntouched) {
    form.unload();
    st.gUserID = QStringLiteral("engrecord");
    w = show(form);
    typeCode(combo(), QStringLiteral("P-0001"));
    EXPECT_EQ(box("txtPartName")->text(), QStringLiteral("六角螺栓"));
    EXPECT_EQ(box("txtUser")->text(), QString());
    EXPECT_FALSE(box("txtUser")->isVisible());
}

TEST_F(PickerTest, SearchButtonNamesTheWindowAndAPickFillsOnlyTheCode) {
    st.gPickFor = 0;
    form.control<QPushButton>(QStringLiteral("cmdSch"))->click();
    EXPECT_EQ(st.gPickFor, 2);

    FrmPtIN in{st};
    in.load();
    in.control<QPushButton>(QStringLiteral("cmdSch"))->click();
    EXPECT_EQ(st.gPickFor, 1);
    in.unload();

    PartCodeReceiver& receiver = form;
    receiver.receivePickedPartNo(QStringLiteral("P-0001"));
    EXPECT_EQ(combo()->currentText(), QStringLiteral("P-0001"));
    EXPECT_EQ(focusedWidget(), combo());
    EXPECT_EQ(box("txtPartName")->text(), QString());
    QTest::keyClick(combo(), Qt::Key_Return);
    EXPECT_EQ(box("txtPartName")->text(), QStringLiteral("六角螺栓"));
}

// As in the program: the window opened by name in the main window's MDI area,
// the goods list's pick arriving through the registry.
class PickerInMdiTest : public InOutTest {};

TEST_F(PickerInMdiTest, TabStaysInTheWindowAndBoxesCarryItsCaption) {
    QMainWindow main;
    auto* area = new QMdiArea;
    main.setCentralWidget(area);
    main.resize(900, 700);
    main.show();
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    WindowRegistry reg(st);
    st.windows = &reg;
    reg.setMdiArea(area);
    reg.registerWindow(QStringLiteral("FrmPtOUT"), [](AppState& s) { return std::make_unique<FrmPtOUT>(s); });

    auto* form = dynamic_cast<FrmPtOUT*>(reg.open(QStringLiteral("FrmPtOUT")));
    ASSERT_NE(form, nullptr);
    QMdiSubWindow* sub = reg.subWindow(QStringLiteral("FrmPtOUT"));
    ASSERT_NE(sub, nullptr);
    // Placed 1000 twips from the left and 600 from the top of the client area.
    EXPECT_EQ(sub->pos(), QPoint(twipsToPixelsX(1000, sub), twipsToPixelsY(600, sub)));
    QComboBox* combo = form->control<QComboBox>(QStringLiteral("Combo1"));

    // The pick goes in through the registry's window object.
    auto* receiver = dynamic_cast<PartCodeReceiver*>(reg.get(QStringLiteral("FrmPtOUT")));
    ASSERT_NE(receiver, nullptr);
    receiver->receivePickedPartNo(QStringLiteral("P-0001"));
    QApplication::processEvents();
    EXPECT_EQ(combo->currentText(), QStringLiteral("P-0001"));
    EXPECT_EQ(focusedWidget(), combo);
    QTest::keyClick(combo, Qt::Key_Return);
    EXPECT_EQ(form->control<QLineEdit>(QStringLiteral("txtPartName"))->text(), QStringLiteral("六角螺栓"));
    EXPECT_EQ(focusedWidget(), form->control<QLineEdit>(QStringLiteral("txtQty")));

    focusTo(combo);
    combo->setEditText(QStringLiteral("NOPE01"));
    QTest::keyClick(combo, Qt::Key_Return);
    ASSERT_EQ(boxes->boxes.size(), 1u);
    EXPECT_EQ(boxes->last().title, QStringLiteral("出库"));

    // "..." names the window; the goods list is not registered here, so nothing opens.
    form->control<QPushButton>(QStringLiteral("cmdSch"))->click();
    EXPECT_EQ(st.gPickFor, 2);
    EXPECT_EQ(area->subWindowList().size(), 1);
    reg.closeAll();
    st.windows = nullptr;
}

}  // namespace
