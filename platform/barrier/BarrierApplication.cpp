/*
 * Every exception that escapes an event handler is caught in notify, logged to the barrier
 * category and passed as text to report. report shows it in a critical box with the stored title,
 * one box at a time. reporting_ is the guard that keeps the box's own event loop from opening a
 * second box.
 */
#include "platform/barrier/BarrierApplication.h"

#include "platform/prompt/Prompt.h"

#include <QLoggingCategory>
#include <QtGlobal>

#include <exception>
#include <utility>

namespace {
Q_LOGGING_CATEGORY(lcBarrier, "skev.platform.barrier")
}  // namespace

BarrierApplication::BarrierApplication(int& argc, char** argv, QString title)
    : QApplication(argc, argv), title_(std::move(title)) {}

bool BarrierApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        qCWarning(lcBarrier) << "an event handler failed:" << e.what();
        report(QString::fromUtf8(e.what()));
    } catch (...) {
        qCWarning(lcBarrier) << "an event handler failed with an exception that is not std::exception";
        report(QStringLiteral("未知错误"));
    }
    // Reached only after an exception was caught; the event then counts as not handled.
    return false;
}

void BarrierApplication::report(const QString& description) {
    // The box runs its own event loop; a handler that fails again meanwhile (a
    // paint, a timer) must not stack boxes without end.
    if (reporting_) {
        qCWarning(lcBarrier) << "not shown, a box is open already:" << description;
        return;
    }
    reporting_ = true;
    try {
        prompt::message(description, title_, prompt::Icon::Critical);
    } catch (const std::exception& e) {
        qCWarning(lcBarrier) << "the box failed:" << e.what() << "; it had to say:" << description;
    } catch (...) {
        qCWarning(lcBarrier) << "the box failed; it had to say:" << description;
    }
    // Cleared after a failed box as well, so later failures can still be shown.
    reporting_ = false;
}
