// Shared form routines: full-width clean-up, time stamp, placement, Enter-as-Tab
// and the quantity key filter.
#include "client/foundation/FormUtil.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QLocale>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QVBoxLayout>

TEST(ToFullWidth, ReplacesTheFourCharactersAndLeavesTheResultInTheArgument) {
    struct Case {
        QString in, out;
    } cases[] = {
        {"a,b'c(d)", "a，b“c（d）"},
        {"", ""},
        {"已有，和（不变", "已有，和（不变"},
        {" ,, ", " ，， "},          // no trimming, every occurrence
        {"\"x\"", "\"x\""},          // double quotes are not touched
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

TEST(NowText, IsYearFirstWithoutSecondsWhateverTheLocale) {
    const QDateTime at(QDate(2009, 3, 7), QTime(14, 5, 59));
    EXPECT_EQ(NowText(at), "2009-3-7 14:05");
    EXPECT_EQ(NowText(QDateTime(QDate(2026, 12, 31), QTime(0, 0))), "2026-12-31 00:00");
    EXPECT_EQ(NowText(QDateTime()), "2000-1-1");

    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const QString now = NowText();
    QLocale::setDefault(saved);
    EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d{1,2}-\\d{1,2} \\d{2}:\\d{2}$").match(now).hasMatch())
        << now.toStdString();
}

TEST(LeadingNumber, ReadsTheNumberAtTheStart) {
    struct Case {
        const char* in;
        double out;
    } cases[] = {{"12abc", 12}, {"-3.5/2", -3.5}, {"abc", 0}, {".", 0}, {"", 0},
                 {"  7", 7},    {"2.5", 2.5},     {"-", 0},   {"1.2.3", 1.2}, {".5", 0.5}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(leadingNumber(QString::fromUtf8(c.in)), c.out) << c.in;
}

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
    EXPECT_GE(w->width(), 420 + 300);   // the left margin mirrored on the right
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

TEST(QuantityKeyFilter, EnterFollowsTheWindowsOwnRuleWhenGiven) {
    Boxes b;
    int refused = 0;
    bool lookupDone = false;
    installQuantityKeyFilter(b.first, [&] { ++refused; }, [&] { return lookupDone; });
    b.first->setText("5");
    QTest::keyClick(b.first, Qt::Key_Return);
    EXPECT_EQ(refused, 1);
    EXPECT_EQ(QApplication::focusWidget(), b.first);
    lookupDone = true;
    QTest::keyClick(b.first, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), b.second);
}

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
