#pragma once
// How every window tells the user that it refused an input or that an action
// failed, so that the boxes, the focus and the log line are the same
// everywhere. The texts, titles and icons stay each window's own; these only
// carry them out.

#include "platform/prompt/Prompt.h"

#include <QString>

#include <exception>

class MdiForm;
class QWidget;

namespace feedback {

// The text a failure shows: a database error's description (the connection
// layer's own text when a write's outcome is unknown), a rule's refusal text,
// or the exception's message.
QString failureText(const std::exception& e);

// A failed action: its text (failureText) in a box of the given title and
// icon over the form, after a line in the client's log saying where it
// happened and what was caught. Never shown while a transaction is open: the
// callers catch outside it.
void showFailure(const std::exception& e, const QString& title, QWidget* owner, const char* where,
                 prompt::Icon icon = prompt::Icon::Critical);

// The same for a window: over its controls, and nothing shown once it is
// closed (only the log line).
void showFailure(const std::exception& e, const QString& title, MdiForm& form, const char* where,
                 prompt::Icon icon = prompt::Icon::Critical);

// A failure whose box says the window's own text instead of the error's (a
// row that vanished, a setting that was not saved, an address not opened):
// the log line with that text, then the box.
void showFailure(const QString& text, const QString& title, QWidget* owner, const char* where,
                 prompt::Icon icon = prompt::Icon::Critical);
void showFailure(const QString& text, const QString& title, MdiForm& form, const char* where,
                 prompt::Icon icon = prompt::Icon::Critical);

// A failure the window passes over without a box: only the log line.
void logFailure(const std::exception& e, const char* where);
// The same inside catch (...), whatever was thrown.
void logFailure(const char* where);

enum class Select { Text, None };

// Refuses an input: the box with the window's text, title and icon, then, if
// the window is still loaded and the control still there, the focus back in
// the control, its text selected unless told otherwise. Without a control
// (nullptr) the focus stays where it is.
void refuse(MdiForm& form, QWidget* control, const QString& text, const QString& title,
            prompt::Icon icon = prompt::Icon::Exclamation, Select select = Select::Text);
// The same for a top-level window of its own (the login, the main window).
void refuse(QWidget* owner, QWidget* control, const QString& text, const QString& title,
            prompt::Icon icon = prompt::Icon::Exclamation, Select select = Select::Text);

}  // namespace feedback
