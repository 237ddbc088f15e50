#include "client/foundation/BusyCursor.h"

#include <QCursor>
#include <QGuiApplication>

#include <xcb/xcb.h>

namespace {

// The work blocks the event loop, so the cursor change has to reach the
// display now: flush it, which reads and delivers no event (the xcb plugin
// flushes a window's new cursor itself as well). Without an X display
// (offscreen) there is nothing to send.
void sendToDisplay() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (xcb_connection_t* c = x11 ? x11->connection() : nullptr)
        xcb_flush(c);
}

}  // namespace

BusyCursor::BusyCursor() : shown_(qGuiApp != nullptr) {
    if (!shown_)
        return;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    sendToDisplay();
}

BusyCursor::~BusyCursor() {
    if (shown_)
        QGuiApplication::restoreOverrideCursor();
}
