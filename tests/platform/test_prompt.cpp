// The real Qt boxes (driven offscreen) and the scripted test prompter.
#include "platform/prompt/Prompt.h"
#include "tests/support/ScriptedPrompter.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace prompt;

namespace {

// Runs act on the next modal box once it is up (the box's exec() blocks).
void whenBoxIsUp(std::function<void(QWidget*)> act) {
    // exec() of a box blocks the caller, so the callback runs from a timer that fires inside the
    // box's own event loop every 10 ms. It must be set up before the call that shows the box, and
    // it stops and deletes itself only once a modal widget is found.
    auto* timer = new QTimer;
    // timer and act are captured by value because the lambda outlives this function.
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            timer->stop();
            // deleteLater() rather than delete, since this code is running inside the timer's own
            // timeout slot.
            timer->deleteLater();
            act(w);
        }
    });
    timer->start(10);
}

// A snapshot taken inside the callback, because the box no longer exists once message() returns.
struct SeenBox {
    QString title, text, defaultText;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
};

// Anything that is not a QMessageBox gives an empty SeenBox, so the comparisons fail instead of
// crashing. The button texts are sorted so that their layout order does not matter; the expected
// lists are sorted to match.
SeenBox look(QWidget* w) {
    SeenBox s;
    auto* mb = qobject_cast<QMessageBox*>(w);
    if (!mb)
        return s;
    s.title = mb->windowTitle();
    s.text = mb->text();
    s.icon = mb->icon();
    // A box may have no default button, and then defaultText stays empty.
    if (mb->defaultButton())
        s.defaultText = mb->defaultButton()->text();
    for (QAbstractButton* b : mb->buttons())
        s.buttons << b->text();
    s.buttons.sort();
    return s;
}

// install(nullptr) answers null only when no ScriptedPrompter was left installed by another test,
// so these tests really drive the Qt boxes.
class QtBoxes : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(install(nullptr), nullptr) << "a prompter was left installed"; }
};

// preselected is at once the expected default button and the answer Return gives; onEscape is the
// answer Escape gives. buttonTexts must be sorted, as look() sorts them.
struct BoxCase {
    Icon icon;
    QMessageBox::Icon qtIcon;
    Buttons buttons;
    Answer preselected;
    QString defaultText;
    QStringList buttonTexts;  // sorted
    Answer onEscape;
};

class QtBoxKinds : public QtBoxes, public ::testing::WithParamInterface<BoxCase> {};

// Return presses the default button, so the first answer must equal preselected. Escape does not
// depend on preselection: Ok-only boxes give Ok, OkCancel boxes give Cancel and YesNo boxes give
// No, as the rows show.
TEST_P(QtBoxKinds, ShowsIconButtonsAndPreselection) {
    const BoxCase& c = GetParam();
    SeenBox seen;
    whenBoxIsUp([&](QWidget* w) {
        seen = look(w);
        QTest::keyClick(w, Qt::Key_Return);  // the preselected button
    });
    EXPECT_EQ(message("库存不足", "公司Tovrik_客户端", c.icon, c.buttons, c.preselected), c.preselected);
    EXPECT_EQ(seen.title, "公司Tovrik_客户端");
    EXPECT_EQ(seen.text, "库存不足");
    EXPECT_EQ(seen.icon, c.qtIcon);
    EXPECT_EQ(seen.buttons, c.buttonTexts);
    EXPECT_EQ(seen.defaultText, c.defaultText);

    whenBoxIsUp([](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); });
    EXPECT_EQ(message("x", "t", c.icon, c.buttons, c.preselected), c.onEscape);
}

// Qt keeps '&' in a button's text as it was given, so the mnemonic markers take part in the
// comparison.
const QStringList kOk{"确定"};
const QStringList kOkCancel{"取消", "确定"};
const QStringList kYesNo{"否(&N)", "是(&Y)"};

// Exclamation is the one icon whose Qt counterpart has another name, Warning.
INSTANTIATE_TEST_SUITE_P(
    Kinds, QtBoxKinds,
    ::testing::Values(
        BoxCase{Icon::Critical, QMessageBox::Critical, Buttons::Ok, Answer::Ok, "确定", kOk, Answer::Ok},
        BoxCase{Icon::Exclamation, QMessageBox::Warning, Buttons::Ok, Answer::Ok, "确定", kOk, Answer::Ok},
        BoxCase{Icon::Information, QMessageBox::Information, Buttons::Ok, Answer::Ok, "确定", kOk, Answer::Ok},
        BoxCase{Icon::None, QMessageBox::NoIcon, Buttons::Ok, Answer::Ok, "确定", kOk, Answer::Ok},
        BoxCase{Icon::Question, QMessageBox::Question, Buttons::OkCancel, Answer::Cancel, "取消", kOkCancel,
                Answer::Cancel},
        BoxCase{Icon::Question, QMessageBox::Question, Buttons::OkCancel, Answer::Ok, "确定", kOkCancel,
                Answer::Cancel},
        BoxCase{Icon::Question, QMessageBox::Question, Buttons::YesNo, Answer::Yes, "是(&Y)", kYesNo, Answer::No},
        BoxCase{Icon::Question, QMessageBox::Question, Buttons::YesNo, Answer::No, "否(&N)", kYesNo, Answer::No}));

TEST_F(QtBoxes, ClickedButtonGivesItsAnswer) {
    const struct {
        Buttons buttons;
        QString press;
        Answer expected;
    } cases[] = {
        {Buttons::OkCancel, "确定", Answer::Ok},
        {Buttons::OkCancel, "取消", Answer::Cancel},
        {Buttons::YesNo, "是(&Y)", Answer::Yes},
        {Buttons::YesNo, "否(&N)", Answer::No},
    };
    for (const auto& c : cases) {
        whenBoxIsUp([&](QWidget* w) {
            for (QAbstractButton* b : qobject_cast<QMessageBox*>(w)->buttons())
                if (b->text() == c.press)
                    b->click();
        });
        // The preselected button is the other one, so only the click can give the answer.
        const Answer other = c.expected == Answer::Ok       ? Answer::Cancel
                             : c.expected == Answer::Cancel ? Answer::Ok
                             : c.expected == Answer::Yes    ? Answer::No
                                                            : Answer::Yes;
        EXPECT_EQ(message("q", "t", Icon::Question, c.buttons, other), c.expected) << c.press.toStdString();
    }
}

// The owner is shown before the box opens, and parentWidget() is read inside the callback, while
// the box still exists.
TEST_F(QtBoxes, BoxBelongsToItsOwner) {
    QWidget owner;
    owner.show();
    QWidget* parent = nullptr;
    whenBoxIsUp([&](QWidget* w) {
        parent = w->parentWidget();
        QTest::keyClick(w, Qt::Key_Return);
    });
    message("x", "t", Icon::Information, Buttons::Ok, Answer::Ok, &owner);
    EXPECT_EQ(parent, &owner);
}

// selectAll() before typing makes "15" replace the preset "3" rather than be added to it. Escape
// answers an empty QString even when a preset is given, and Return with nothing typed gives the
// preset back unchanged.
TEST_F(QtBoxes, InputBoxShowsPresetAndReturnsTypedText) {
    QString title, label, preset;
    whenBoxIsUp([&](QWidget* w) {
        auto* dlg = qobject_cast<QInputDialog*>(w);
        ASSERT_NE(dlg, nullptr);
        title = dlg->windowTitle();
        label = dlg->labelText();
        preset = dlg->textValue();
        QLineEdit* edit = dlg->findChild<QLineEdit*>();
        edit->selectAll();
        QTest::keyClicks(edit, "15");
        QTest::keyClick(edit, Qt::Key_Return);
    });
    // The prompt reaches the label with its "\r\n" untouched.
    EXPECT_EQ(input("改错时限\r\n(天)", "公司TovrikV5.0 Client", "3"), "15");
    EXPECT_EQ(title, "公司TovrikV5.0 Client");
    EXPECT_EQ(label, "改错时限\r\n(天)");
    EXPECT_EQ(preset, "3");

    whenBoxIsUp([](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); });
    EXPECT_EQ(input("p", "t", "keep me"), QString()) << "Cancel answers the empty text";

    QStringList buttons;
    whenBoxIsUp([&](QWidget* w) {
        for (auto* b : w->findChildren<QPushButton*>())
            buttons << b->text();
        QTest::keyClick(w, Qt::Key_Return);
    });
    EXPECT_EQ(input("p", "t", "as is"), "as is");
    buttons.sort();
    EXPECT_EQ(buttons, kOkCancel);
}

// need() estimates the title bar: the title in a bold sans-serif font 3 points larger than the
// box's font, plus 4 × 24 px for the icon and three buttons, so a title 400 px wide needs a box at
// least 496 px wide.
TEST_F(QtBoxes, BoxesAreAtLeastAsWideAsTheirTitle) {
    // A short text under a long title: the box's own size would cut the title.
    const QString title = QStringLiteral("公司TovrikV5.0 Client 改错时限修改成功！新物品录入成功！");
    // The window manager draws the title in its own, wider font: at least a
    // bold sans-serif face 3 points larger than the box's, and the bar holds
    // the window's icon and three buttons too.
    auto need = [&](QWidget* w) {
        QFont f(QString(), -1, QFont::Bold);
        f.setStyleHint(QFont::SansSerif);
        f.setPointSizeF(w->font().pointSizeF() + 3);
        return QFontMetrics(f).horizontalAdvance(title) + 4 * 24;
    };
    int width = 0, needed = 0;
    whenBoxIsUp([&](QWidget* w) {
        width = w->width();
        needed = need(w);
        QTest::keyClick(w, Qt::Key_Return);
    });
    message(QStringLiteral("好"), title, Icon::Information);
    EXPECT_GE(width, needed);

    whenBoxIsUp([&](QWidget* w) {
        width = w->width();
        needed = need(w);
        QTest::keyClick(w, Qt::Key_Escape);
    });
    input(QStringLiteral("天"), title);
    EXPECT_GE(width, needed);

    // The log-out question's title, with a text narrower than it.
    whenBoxIsUp([&](QWidget* w) {
        width = w->width();
        needed = need(w);
        QTest::keyClick(w, Qt::Key_Escape);
    });
    const QString main = QStringLiteral("公司TovrikV5.0 Client");
    message(QStringLiteral("Too large！"), main, Icon::Critical);
    // This last check measures with the application's font rather than the box's.
    QFont f(QString(), -1, QFont::Bold);
    f.setStyleHint(QFont::SansSerif);
    f.setPointSizeF(QApplication::font().pointSizeF() + 3);
    EXPECT_GE(width, QFontMetrics(f).horizontalAdvance(main) + 4 * 24);
}

// answers and typed are used up in order; once a queue is empty, message() gives the preselected
// button and input() gives the empty text. boxes holds the three boxes and inputs the two inputs,
// and last() throws when clear() has emptied them.
TEST(ScriptedPrompt, RecordsBoxesAndAnswersFromTheQueue) {
    ScriptedPrompter sp;
    sp.answers = {Answer::Ok, Answer::No};
    sp.typed = {"7"};
    EXPECT_EQ(message("a", "t1", Icon::Question, Buttons::OkCancel, Answer::Cancel), Answer::Ok);
    EXPECT_EQ(message("b", "t2", Icon::Question, Buttons::YesNo, Answer::Yes), Answer::No);
    // Empty queues: the preselected button, the empty text.
    EXPECT_EQ(message("c", "t3", Icon::Question, Buttons::OkCancel, Answer::Cancel), Answer::Cancel);
    EXPECT_EQ(input("p", "ti", "3"), "7");
    EXPECT_EQ(input("p2", "ti", "3"), QString());

    ASSERT_EQ(sp.boxes.size(), 3u);
    EXPECT_EQ(sp.boxes[1].text, "b");
    EXPECT_EQ(sp.boxes[1].title, "t2");
    EXPECT_EQ(sp.boxes[1].icon, Icon::Question);
    EXPECT_EQ(sp.boxes[1].buttons, Buttons::YesNo);
    EXPECT_EQ(sp.boxes[1].preselected, Answer::Yes);
    EXPECT_EQ(sp.last().text, "c");
    ASSERT_EQ(sp.inputs.size(), 2u);
    EXPECT_EQ(sp.inputs[0].prompt, "p");
    EXPECT_EQ(sp.inputs[0].title, "ti");
    EXPECT_EQ(sp.inputs[0].preset, "3");
    sp.clear();
    EXPECT_TRUE(sp.boxes.empty());
    EXPECT_TRUE(sp.inputs.empty());
    EXPECT_THROW(sp.last(), std::logic_error);
}

// An answer from the queue that the box has no button for is an error in the script: Yes for an
// OkCancel box, Cancel for an Ok-only box.
TEST(ScriptedPrompt, AnswerThatTheBoxCannotGiveIsAScriptError) {
    ScriptedPrompter sp;
    sp.answers = {Answer::Yes};
    EXPECT_THROW(message("x", "t", Icon::Question, Buttons::OkCancel, Answer::Ok), std::logic_error);
    sp.answers = {Answer::Cancel};
    EXPECT_THROW(message("x", "t", Icon::Critical, Buttons::Ok, Answer::Ok), std::logic_error);
}

// Constructing a prompter installs it and destroying it puts back the one before, so nested
// prompters unwind in order. At the end nothing is left installed, which QtBoxes::SetUp relies on.
TEST(ScriptedPrompt, InstallsItselfAndRestoresThePrevious) {
    Prompter* before = &current();
    {
        ScriptedPrompter outer;
        EXPECT_EQ(&current(), &outer);
        {
            ScriptedPrompter inner;
            EXPECT_EQ(&current(), &inner);
            message("inner", "t", Icon::Information);
            EXPECT_EQ(inner.boxes.size(), 1u);
        }
        EXPECT_EQ(&current(), &outer);
        message("outer", "t", Icon::Information);
        ASSERT_EQ(outer.boxes.size(), 1u);
        EXPECT_EQ(outer.boxes[0].text, "outer");
    }
    EXPECT_EQ(&current(), before);
    EXPECT_EQ(install(nullptr), nullptr);
}

}  // namespace
