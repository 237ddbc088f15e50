#pragma once
// The shared window-test state (tests/support/WindowTestBase.h) with tb_store
// and tb_part emptied, for the goods and entry window tests.

#include "client/foundation/MdiForm.h"
#include "tests/support/WindowTestBase.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <ostream>

// Readable QStrings in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

class EntryWindowTest : public WindowTestBase {
protected:
    void SetUp() override { setUpState({QStringLiteral("tb_store"), QStringLiteral("tb_part")}); }
};

inline QWidget* focused() { return QApplication::focusWidget(); }

// Types text key by key; characters beyond ASCII arrive as keys carrying
// their text, as a committed input method would deliver them.
inline void typeText(QWidget* w, const QString& text) {
    for (QChar c : text) {
        if (c.unicode() < 128) {
            QTest::keyClick(w, char(c.unicode()));
        } else {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(w, &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(w, &release);
        }
    }
}
