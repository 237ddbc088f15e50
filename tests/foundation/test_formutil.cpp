// Shared form routines: full-width clean-up, time stamp, placement, Enter-as-Tab
// and the quantity key filter.
#include "client/foundation/FormUtil.h"
#include "platform/odbc/RecordsetModel.h"

#include <gtest/gtest.h>

#include <limits>

#include <QApplication>
#include <QLineEdit>
#include <QLocale>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QVBoxLayout>

// ToFullWidth rewrites its argument in place and also returns it, so each case checks both, then
// checks that ToFullWidthCopy leaves the result as it is. The table shows every comma, single
// quote and parenthesis replaced, while double quotes and blanks are kept and full-width text is
// unchanged.
TEST(ToFullWidth, ReplacesTheFourCharactersAndLeavesTheResultInTheArgument) {
    struct Case {
        QString in, out;
    } cases[] = {
        {"a,b'c(d)", "a，b“c（d）"}, {"", ""}, {"已有，和（不变", "已有，和（不变"},
        {" ,, ", " ，， "},  // no trimming, every occurrence
        {"\"x\"", "\"x\""},  // double quotes are not touched
        {"A(B)C", "A（B）C"},
    };
    for (const Case& c : cases) {
        QString t = c.in;
        EXPECT_EQ(ToFullWidth(t), c.out) << c.in.toStdString();
        EXPECT_EQ(t, c.out);
        // A second run changes nothing.
        EXPECT_EQ(ToFullWidthCopy(c.out), c.out);
    }
}

// NowText puts the year first, leaves month and day unpadded, gives hour and minute two digits and
// drops the seconds, so 14:05:59 on 2009-3-7 gives 2009-3-7 14:05. A null QDateTime gives
// 2000-1-1.
TEST(NowText, IsYearFirstWithoutSecondsWhateverTheLocale) {
    const QDateTime at(QDate(2009, 3, 7), QTime(14, 5, 59));
    EXPECT_EQ(NowText(at), "2009-3-7 14:05");
    EXPECT_EQ(NowText(QDateTime(QDate(2026, 12, 31), QTime(0, 0))), "2026-12-31 00:00");
    EXPECT_EQ(NowText(QDateTime()), "2000-1-1");

    // The programs make Chinese the default locale; time stamps, the grids'
    // date-times and the date boxes stay year-first under it and under English.
    const QLocale saved;
    for (const QLocale& l :
         {QLocale(QLocale::English, QLocale::UnitedStates), QLocale(QLocale::Chinese, QLocale::China)}) {
        QLocale::setDefault(l);
        // Without an argument NowText reads the clock, so only the shape of its text can be
        // matched.
        const QString now = NowText();
        EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d{1,2}-\\d{1,2} \\d{2}:\\d{2}$").match(now).hasMatch())
            << now.toStdString();
        EXPECT_EQ(NowText(at), "2009-3-7 14:05");
        EXPECT_EQ(odbc::RecordsetModel::displayText(at), "2009-3-7 14:05");
        // Unlike NowText, displayText drops a midnight time, so the same date at 00:00 shows as
        // 2009-3-7 alone.
        EXPECT_EQ(odbc::RecordsetModel::displayText(QDateTime(QDate(2009, 3, 7), QTime(0, 0))), "2009-3-7");
        EXPECT_EQ(QDate(2009, 3, 7).toString(QStringLiteral("yyyy-MM-dd")), "2009-03-07");  // the picker's date box
    }
    QLocale::setDefault(saved);
}

// leadingNumber reads the longest number at the start, after blanks, and ignores the rest: -3.5/2
// gives -3.5 and 1.2.3 gives 1.2. Text with no digit there, such as abc, a lone dot or a lone
// minus, gives 0.
TEST(LeadingNumber, ReadsTheNumberAtTheStart) {
    struct Case {
        const char* in;
        double out;
    } cases[] = {{"12abc", 12}, {"-3.5/2", -3.5}, {"abc", 0}, {".", 0},       {"", 0},
                 {"  7", 7},    {"2.5", 2.5},     {"-", 0},   {"1.2.3", 1.2}, {".5", 0.5}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(leadingNumber(QString::fromUtf8(c.in)), c.out) << c.in;
}

// readNumber gives the leading value and plain, which holds only when the whole text, blanks
// aside, is a signed decimal without exponent; usable also needs a finite value. So 1e3 reads only
// its 1, and nan and inf give 0. Four hundred nines overflow to infinity and are plain but not
// usable, while a fraction with four hundred zeros before its 1 comes out as 0 and stays usable.
TEST(ReadNumber, OnlyAPlainDecimalNumberIsUsable) {
    const QString huge = QString(400, QLatin1Char('9'));
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        QString in;
        double value;
        bool plain;
        bool usable;
    } cases[] = {
        {"12", 12, true, true},
        {" -3 ", -3, true, true},
        {"+1.5", 1.5, true, true},
        {".5", 0.5, true, true},
        {"5.", 5, true, true},
        {"0", 0, true, true},
        {"12abc", 12, false, false},
        {"1/2", 1, false, false},
        {"abc", 0, false, false},
        {"", 0, false, false},
        {".", 0, false, false},
        {"-", 0, false, false},
        {"nan", 0, false, false},
        {"inf", 0, false, false},
        {"-inf", 0, false, false},
        {"1e999", 1, false, false},
        {"1e3", 1, false, false},
        {"1.2.3", 1.2, false, false},
        {huge, inf, true, false},
        {"-" + huge, -inf, true, false},
        {"0." + QString(400, QLatin1Char('0')) + "1", 0, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in.left(20).toStdString());
        const TypedNumber n = readNumber(c.in);
        EXPECT_EQ(n.value, c.value);
        EXPECT_EQ(n.plain, c.plain);
        EXPECT_EQ(n.usable(), c.usable);
        // In every case leadingNumber returns the same value as readNumber.
        EXPECT_EQ(leadingNumber(c.in), c.value);
    }
}

// placeWindow moves the sub-window to 1000 twips across and 600 down, at 1440 twips per inch of
// the sub-window's logical DPI. At 96 DPI that is 66.7 and 40, rounded to (67, 40).
TEST(Placement, MovesTheSubWindowToTheFixedOffsetInTwips) {
    QMdiArea area;
    area.resize(800, 600);
    auto* w = new QWidget;
    QMdiSubWindow* sub = area.addSubWindow(w);
    sub->move(300, 300);
    area.show();
    placeWindow(w);
    const double dpiX = sub->logicalDpiX(), dpiY = sub->logicalDpiY();
    EXPECT_EQ(sub->pos(), QPoint(qRound(1000 * dpiX / 1440), qRound(600 * dpiY / 1440)));
    EXPECT_EQ(twipsToPixelsX(1440, sub), qRound(dpiX));
}

// An 80 by 40 sub-window holding a box whose right edge is at 420 and bottom at 224 grows to fit
// the box, with a margin equal to the box's own offset: at least 720 wide and 424 high.
TEST(Placement, AFormLaidOutByPositionsGetsRoomForItsControls) {
    QMdiArea area;
    area.resize(900, 700);
    auto* w = new QWidget;
    auto* far = new QLineEdit(w);
    far->setGeometry(300, 200, 120, 24);  // right edge 420, bottom 224
    QMdiSubWindow* sub = area.addSubWindow(w);
    area.show();
    sub->resize(80, 40);
    placeWindow(w);
    EXPECT_GE(w->width(), 420 + 300);  // the left margin mirrored on the right
    EXPECT_GE(w->height(), 224 + 200);
    // A form with room already is not changed.
    const QSize before = sub->size();
    fitToControls(w);
    EXPECT_EQ(sub->size(), before);
}

namespace {

// A small window with two boxes and a third to check where the focus goes.
struct Boxes {
    QWidget window;
    QLineEdit* first;
    QLineEdit* second;
    QLineEdit* third;
    // The focus tests need an active window, so the constructor shows it, makes it active and
    // waits for that before focusing the first box. The third box gives Enter in the second box
    // somewhere to go.
    Boxes() {
        auto* l = new QVBoxLayout(&window);
        first = new QLineEdit;
        second = new QLineEdit;
        third = new QLineEdit;
        l->addWidget(first);
        l->addWidget(second);
        l->addWidget(third);
        window.show();
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        first->setFocus();
    }
};

}  // namespace

// With a predicate, installEnterAsTab moves the focus on Return only while the predicate returns
// true; without one it always moves. Return and the keypad's Enter both count, and other keys
// still reach the box.
TEST(EnterAsTab, EnterMovesToTheNextBoxOnlyWhenAllowed) {
    Boxes b;
    bool allowed = false;
    installEnterAsTab(b.first, [&] { return allowed; });
    installEnterAsTab(b.second);
    QTest::keyClick(b.first, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), b.first);
    allowed = true;
    QTest::keyClick(b.first, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), b.second);
    QTest::keyClicks(b.second, "x");
    EXPECT_EQ(b.second->text(), "x");  // other keys pass
    QTest::keyClick(b.second, Qt::Key_Enter);
    EXPECT_EQ(QApplication::focusWidget(), b.third);
}

// The callback runs once for each refused key, Backspace among them, while navigation keys pass
// without a call. Return is refused while the leading value is 0 or less, so 0 and -2 each add
// one; a leading number is enough, so 3abc moves the focus on without a call.
TEST(QuantityKeyFilter, TakesOnlyDigitsMinusDotSlashAndRefusesEveryOtherKey) {
    Boxes b;
    int refused = 0;
    installQuantityKeyFilter(b.first, [&] { ++refused; });

    QTest::keyClicks(b.first, "-1./9");
    EXPECT_EQ(b.first->text(), "-1./9");
    EXPECT_EQ(refused, 0);

    QTest::keyClicks(b.first, "a");
    QTest::keyClicks(b.first, " ");
    QTest::keyClicks(b.first, "+");
    EXPECT_EQ(refused, 3);
    EXPECT_EQ(b.first->text(), "-1./9");

    QTest::keyClick(b.first, Qt::Key_Backspace);
    EXPECT_EQ(refused, 4);
    EXPECT_EQ(b.first->text(), "-1./9");

    // Navigation keys make no character and pass.
    QTest::keyClick(b.first, Qt::Key_Left);
    QTest::keyClick(b.first, Qt::Key_Home);
    EXPECT_EQ(refused, 4);

    // Enter moves on only with a value above 0.
    b.first->setText("0");
    QTest::keyClick(b.first, Qt::Key_Return);
    EXPECT_EQ(refused, 5);
    EXPECT_EQ(QApplication::focusWidget(), b.first);
    b.first->setText("-2");
    QTest::keyClick(b.first, Qt::Key_Return);
    EXPECT_EQ(refused, 6);
    b.first->setText("3abc");
    QTest::keyClick(b.first, Qt::Key_Return);
    EXPECT_EQ(refused, 6);
    EXPECT_EQ(QApplication::focusWidget(), b.second);
}

// Given a third argument, the filter lets that rule decide Return instead of the value: 5 is
// refused and reported while lookupDone is false, and the same Return moves on once it is true.
TEST(QuantityKeyFilter, EnterFollowsTheWindowsOwnRuleWhenGiven) {
    Boxes b;
    int refused = 0;
    bool lookupDone = false;
    installQuantityKeyFilter(
        b.first, [&] { ++refused; }, [&] { return lookupDone; });
    b.first->setText("5");
    QTest::keyClick(b.first, Qt::Key_Return);
    EXPECT_EQ(refused, 1);
    EXPECT_EQ(QApplication::focusWidget(), b.first);
    lookupDone = true;
    QTest::keyClick(b.first, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), b.second);
}

namespace {
const QString kSmile = QString::fromUtf8("\xF0\x9F\x98\x80");  // one character, two UTF-16 units
QString smiles(int n) { return kSmile.repeated(n); }
}  // namespace

// charCount counts code points, a surrogate pair as one, and leftChars keeps the first n without
// cutting a pair. So 99 letters plus two pairs cut to 100 keep one pair, n of 0 gives empty text,
// and a lone high surrogate counts as one and is kept.
TEST(CharacterCount, CountsAndCutsCodePointsNeverSplittingOne) {
    struct Case {
        QString text;
        int count;
        int n;
        QString left;
    } cases[] = {
        {"", 0, 3, ""},
        {"abc", 3, 2, "ab"},
        {smiles(16), 16, 30, smiles(16)},
        {QString(99, 'a') + kSmile, 100, 100, QString(99, 'a') + kSmile},
        {QString(99, 'a') + smiles(2), 101, 100, QString(99, 'a') + kSmile},
        {QStringLiteral("库") + kSmile + "x", 3, 2, QStringLiteral("库") + kSmile},
        {kSmile, 1, 0, ""},
        {QString(QChar(0xD83D)) + "a", 2, 1, QString(QChar(0xD83D))},  // a lone half counts as one
    };
    for (const Case& c : cases) {
        EXPECT_EQ(charCount(c.text), c.count) << c.text.toStdString();
        EXPECT_EQ(leftChars(c.text, c.n), c.left) << c.text.toStdString();
    }
}

// limitChars reads the box's maxLength as a count of characters, not UTF-16 units, so five pairs
// fit in a limit of 5.
TEST(CharacterLimit, LineEditTakesItsDesignedLengthInCharacters) {
    QLineEdit box;
    box.setMaxLength(5);
    limitChars(&box);
    box.insert(smiles(5));  // ten units: the designed limit of 5 would take two and a half
    EXPECT_EQ(box.text(), smiles(5));
    box.clear();
    box.insert("ab");
    box.insert(smiles(6));  // a paste: its end goes
    EXPECT_EQ(box.text(), "ab" + smiles(3));
    box.setCursorPosition(1);
    box.insert("X");  // full: the typed character is refused, the rest stays
    EXPECT_EQ(box.text(), "ab" + smiles(3));
    box.setText(smiles(4) + "xyz");
    EXPECT_EQ(box.text(), smiles(4) + "x");
    // Backspace after the first pair removes it, leaving three pairs and x with the cursor at 0.
    // Only one character of 库存 then fits, so 存 is cut and the cursor stops after 库, at 1.
    box.setCursorPosition(2);  // after the first smile
    box.backspace();
    box.insert(QStringLiteral("库存"));
    EXPECT_EQ(box.text(), QStringLiteral("库") + smiles(3) + "x");
    EXPECT_EQ(box.cursorPosition(), 1);

    QLineEdit given;  // an explicit limit; typed keys are held to it too
    limitChars(&given, 3);
    QTest::keyClicks(&given, "abcd");
    EXPECT_EQ(given.text(), "abc");
}

// A multi-line box keeps its first 100 characters: an insert at the end of a full box is dropped
// whole, and text set over the limit loses its end.
TEST(CharacterLimit, MultiLineBoxKeepsItsFirstCharacters) {
    QPlainTextEdit box;
    limitChars(&box, 100);
    box.setPlainText(QString(99, 'a') + kSmile);
    EXPECT_EQ(box.toPlainText(), QString(99, 'a') + kSmile);
    box.moveCursor(QTextCursor::End);
    box.insertPlainText(kSmile + "b");
    EXPECT_EQ(box.toPlainText(), QString(99, 'a') + kSmile);
    box.setPlainText(QString(100, 'a') + kSmile);
    EXPECT_EQ(box.toPlainText(), QString(100, 'a'));
}

// After pressFocusedButtonsByEnter, Return, the keypad's Enter and Space each click only the
// focused button, so OK counts three. Escape clicks nothing, and Return in the line box presses no
// button.
TEST(ButtonKeys, EnterAndSpacePressOnlyTheFocusedButtonAndEscPressesNone) {
    QWidget window;
    auto* l = new QVBoxLayout(&window);
    auto* box = new QLineEdit;
    auto* ok = new QPushButton(QStringLiteral("确定"));
    auto* cancel = new QPushButton(QStringLiteral("取消"));
    l->addWidget(box);
    l->addWidget(ok);
    l->addWidget(cancel);
    int okPressed = 0, cancelPressed = 0;
    QObject::connect(ok, &QPushButton::clicked, [&] { ++okPressed; });
    QObject::connect(cancel, &QPushButton::clicked, [&] { ++cancelPressed; });
    pressFocusedButtonsByEnter(&window);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    ok->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter);  // the keypad's Enter
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_EQ(okPressed, 3);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(okPressed, 3);

    box->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(okPressed, 3);
    EXPECT_EQ(cancelPressed, 0);
}
