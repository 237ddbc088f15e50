#pragma once
// A fresh client module state on the test database for window tests: a
// logged-in user, the message rows, scripted boxes, counted setInterval and
// low-stock calls, and small helpers to show a window and type into it.

#include "client/foundation/AppState.h"
#include "client/foundation/MdiForm.h"
#include "platform/prompt/Prompt.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TestDb.h"

#include <QFont>
#include <QLineEdit>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

class WindowTestBase : public ::testing::Test {
protected:
    AppState st;
    std::unique_ptr<prompt::ScriptedPrompter> boxes;
    int intervalCalls = 0;
    int lowCountCalls = 0;

    // Empties `tables`, opens gLangRs, logs in `clerk1` at level 2.
    void setUpState(const QStringList& tables);
    void TearDown() override { boxes.reset(); }

    // Numbered text as the windows fetch it.
    QString msg(int id);
    // Loads the window as an active top-level widget (focus behaves as on a desktop).
    QWidget* show(MdiForm& f);
    static void focusTo(QWidget* w);
    static void type(QLineEdit* box, const QString& text);
    // Input the window system queued for the control's window: it reaches the
    // control only when events are next processed, through its window as a
    // real click or key does (a blocked window drops it).
    static void queueClick(QWidget* target);
    static void queueKey(QWidget* to, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // The tallest strip of the shown window, top and bottom included, that no
    // visible control covers (a label by its text's height): an empty band.
    static int largestEmptyBand(const QWidget* form);
    // The program's window font for the test's scope (layouts are judged in it).
    struct ClientFontScope {
        ClientFontScope();
        ~ClientFontScope();
        QFont previous;
    };

    void addPart(const QString& no, const QString& name = QStringLiteral("螺丝"), int safety = 0);
    long long count(const QString& sql, const QVariantList& params = {});
};
