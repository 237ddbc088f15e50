// The exception barrier of both programs: a handler's exception becomes a
// critical box with the program's title, and events go on being handled.
//
// This program has its own main: the application object under test is the
// barrier itself (the shared test main would make a plain QApplication).
#include "platform/barrier/BarrierApplication.h"
#include "platform/prompt/Prompt.h"
#include "tests/support/ScriptedPrompter.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <stdexcept>

using namespace prompt;

namespace {

const QString kTitle = QStringLiteral("程序标题");

TEST(Barrier, AHandlersExceptionIsShownAndTheProgramGoesOn) {
    ScriptedPrompter boxes;
    QPushButton button(QStringLiteral("按钮"));
    button.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));
    int thrown = 0;
    QObject::connect(&button, &QPushButton::clicked, [&thrown] {
        switch (thrown++) {
            case 0:
                throw std::runtime_error("坏了");
            case 1:
                throw std::invalid_argument("rate is not finite");
            default:
                throw 42;
        }
    });
    for (const char* text : {"坏了", "rate is not finite", "未知错误"}) {
        SCOPED_TRACE(text);
        boxes.clear();
        QTest::mouseClick(&button, Qt::LeftButton);
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.last().text, QString::fromUtf8(text));
        EXPECT_EQ(boxes.last().title, kTitle);
        EXPECT_EQ(boxes.last().icon, Icon::Critical);
    }
    EXPECT_EQ(thrown, 3);

    // A timer's handler, run by the event loop itself.
    boxes.clear();
    bool later = false;
    QTimer::singleShot(0, [] { throw std::runtime_error("定时器"); });
    QTimer::singleShot(5, [&later] { later = true; });
    EXPECT_TRUE(QTest::qWaitFor([&later] { return later; }));
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.last().text, QStringLiteral("定时器"));
}

// A box during which another handler fails (as a paint would, again and again).
class FailingAgainPrompter : public Prompter {
public:
    QObject* target = nullptr;
    int shown = 0;
    Answer show(const Box&, QWidget*) override {
        ++shown;
        QEvent e(QEvent::User);
        QCoreApplication::sendEvent(target, &e);
        return Answer::Ok;
    }
    QString input(const InputBox&, QWidget*) override { return {}; }
};

class ThrowsOnUserEvent : public QObject {
public:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::User)
            throw std::runtime_error("again");
        return QObject::event(e);
    }
};

TEST(Barrier, AFailureWhileTheBoxIsOpenDoesNotStackBoxes) {
    FailingAgainPrompter p;
    ThrowsOnUserEvent target;
    p.target = &target;
    Prompter* previous = install(&p);
    QEvent e(QEvent::User);
    QCoreApplication::sendEvent(&target, &e);
    install(previous);
    EXPECT_EQ(p.shown, 1);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    BarrierApplication app(argc, argv, kTitle);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
