#include "platform/barrier/BarrierApplication.h"

#include "platform/prompt/Prompt.h"

#include <QtGlobal>

#include <exception>
#include <utility>

BarrierApplication::BarrierApplication(int& argc, char** argv, QString title)
    : QApplication(argc, argv), title_(std::move(title)) {}

bool BarrierApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        report(QString::fromUtf8(e.what()));
    } catch (...) {
        report(QStringLiteral("未知错误"));
    }
    return false;
}

void BarrierApplication::report(const QString& description) {
    // The box runs its own event loop; a handler that fails again meanwhile (a
    // paint, a timer) must not stack boxes without end.
    if (reporting_) {
        qWarning("%s", qUtf8Printable(description));
        return;
    }
    reporting_ = true;
    try {
        prompt::message(description, title_, prompt::Icon::Critical);
    } catch (...) {
        qWarning("%s", qUtf8Printable(description));
    }
    reporting_ = false;
}
