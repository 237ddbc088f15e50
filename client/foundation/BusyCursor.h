#pragma once
// The wait cursor for work that runs on the window's thread and can take long
// (a search, an export, a report, a save). It is on the screen before the work
// starts and goes away when the scope ends, also through an exception.
// Nested scopes stack: the outermost one restores the cursor.

#include <QCursor>
#include <QGuiApplication>

class BusyCursor {
public:
    BusyCursor() : shown_(qGuiApp != nullptr) {
        if (!shown_)
            return;
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        // The work blocks the event loop: hand the change to the display now.
        QGuiApplication::sync();
    }
    ~BusyCursor() {
        if (shown_)
            QGuiApplication::restoreOverrideCursor();
    }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

private:
    bool shown_;
};
