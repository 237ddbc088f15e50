/*
 * Turns caught failures and refused inputs into the client's log lines and message boxes.
 * failureText and logFailure pick a database error's description or the exception's UTF-8 text.
 * Each showFailure logs first and then shows its box, and the MdiForm versions only log once the
 * form is no longer loaded. refuse shows its box and then, through refuseThen, gives the focus
 * back to the control only if both it and its window outlived the modal box.
 */
#include "client/foundation/Feedback.h"

#include "client/foundation/Log.h"
#include "client/foundation/MdiForm.h"
#include "platform/odbc/Odbc.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QWidget>

#include <exception>
#include <functional>

namespace feedback {

QString failureText(const std::exception& e) {
    // A database error is tested first so that its description is shown instead of what().
    if (auto* db = dynamic_cast<const odbc::DbError*>(&e))
        return db->description();
    // The rules' refusals carry their text as UTF-8 in what().
    return QString::fromUtf8(e.what());
}

void logFailure(const std::exception& e, const char* where) {
    if (auto* db = dynamic_cast<const odbc::DbError*>(&e))
        qCWarning(lcClient).noquote() << where << "failed:" << db->description() << "SQLSTATE" << db->sqlState()
                                      << "native" << db->nativeCode();
    else
        qCWarning(lcClient).noquote() << where << "failed:" << QString::fromUtf8(e.what());
}

void logFailure(const char* where) {
    // Rethrowing the current exception recovers its type; outside any catch there is none, and
    // only "failed" is logged.
    try {
        if (std::exception_ptr caught = std::current_exception())
            std::rethrow_exception(caught);
        qCWarning(lcClient).noquote() << where << "failed";
    } catch (const std::exception& e) {
        logFailure(e, where);
    } catch (...) {
        qCWarning(lcClient).noquote() << where << "failed: unknown error";
    }
}

namespace {

// An editable combo box is selected through its line edit; a non-editable one, or any other kind
// of control, is left as it is.
void selectAllOf(QWidget* w) {
    if (auto* line = qobject_cast<QLineEdit*>(w))
        line->selectAll();
    else if (auto* combo = qobject_cast<QComboBox*>(w); combo && combo->lineEdit())
        combo->lineEdit()->selectAll();
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(w))
        plain->selectAll();
    else if (auto* spin = qobject_cast<QAbstractSpinBox*>(w))
        spin->selectAll();
}

}  // namespace

void showFailure(const std::exception& e, const QString& title, QWidget* owner, const char* where, prompt::Icon icon) {
    logFailure(e, where);
    prompt::message(failureText(e), title, icon, prompt::Buttons::Ok, prompt::Answer::Ok, owner);
}

void showFailure(const std::exception& e, const QString& title, MdiForm& form, const char* where, prompt::Icon icon) {
    // A closed form gets no box over its vanished controls, only the log line.
    if (!form.isLoaded()) {
        logFailure(e, where);
        return;
    }
    showFailure(e, title, form.widget(), where, icon);
}

void showFailure(const QString& text, const QString& title, QWidget* owner, const char* where, prompt::Icon icon) {
    qCWarning(lcClient).noquote() << where << "failed:" << text;
    prompt::message(text, title, icon, prompt::Buttons::Ok, prompt::Answer::Ok, owner);
}

void showFailure(const QString& text, const QString& title, MdiForm& form, const char* where, prompt::Icon icon) {
    if (!form.isLoaded()) {
        qCWarning(lcClient).noquote() << where << "failed:" << text;
        return;
    }
    showFailure(text, title, form.widget(), where, icon);
}

namespace {

// The box, then the focus back in the control if it and its window are still there.
void refuseThen(QWidget* owner, QWidget* control, const QString& text, const QString& title, prompt::Icon icon,
                Select select, const std::function<bool()>& stillThere) {
    // The control may be gone once the modal box returns (the window closed).
    QPointer<QWidget> guard(control);
    prompt::message(text, title, icon, prompt::Buttons::Ok, prompt::Answer::Ok, owner);
    // If either check fails, the focus is left alone: the control was deleted, or its window
    // closed, while the box was up.
    if (!guard || !stillThere())
        return;
    guard->setFocus();
    if (select == Select::Text)
        selectAllOf(guard);
}

}  // namespace

void refuse(MdiForm& form, QWidget* control, const QString& text, const QString& title, prompt::Icon icon,
            Select select) {
    // The form is taken by reference; the check runs only once the box returns, while this call is
    // still on the stack.
    refuseThen(form.widget(), control, text, title, icon, select, [&form] { return form.isLoaded(); });
}

void refuse(QWidget* owner, QWidget* control, const QString& text, const QString& title, prompt::Icon icon,
            Select select) {
    // A QPointer to the owner lets the check see a window that was deleted during the modal box.
    QPointer<QWidget> window(owner);
    refuseThen(owner, control, text, title, icon, select, [window] { return !window.isNull(); });
}

}  // namespace feedback
