#pragma once
// A window closed while one of its boxes is up, as a timer or another window
// could close it during the box's event loop.

#include "client/foundation/MdiForm.h"
#include "platform/prompt/Prompt.h"
#include "tests/support/ScriptedPrompter.h"

#include <QCoreApplication>
#include <QEvent>
#include <QString>

// Answers every box as the scripted prompter does; the first box whose text
// is `at` closes the window and deletes its controls, as an event loop would.
class ClosingPrompter : public prompt::ScriptedPrompter {
public:
    ClosingPrompter(MdiForm& form, QString at) : form_(form), at_(std::move(at)) {}
    prompt::Answer show(const prompt::Box& box, QWidget* owner) override {
        if (!closed && box.text == at_) {
            closed = true;
            form_.unload();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        return ScriptedPrompter::show(box, owner);
    }
    bool closed = false;

private:
    MdiForm& form_;
    QString at_;
};
