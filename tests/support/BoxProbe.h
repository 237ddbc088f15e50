#pragma once
// A scripted prompter that runs a check at every box before it answers: the
// tests use it to see what the database looks like while a box waits, e.g.
// that no transaction of the window still holds a lock.

#include "platform/prompt/Prompt.h"
#include "tests/support/ScriptedPrompter.h"

#include <QString>
#include <QVariantList>

#include <functional>

class BoxProbe : public prompt::ScriptedPrompter {
public:
    // Installs itself over the current prompter until destroyed.
    explicit BoxProbe(std::function<void(const prompt::Box&)> atBox) : atBox_(std::move(atBox)) {}
    prompt::Answer show(const prompt::Box& box, QWidget* owner) override {
        atBox_(box);
        return ScriptedPrompter::show(box, owner);
    }

private:
    std::function<void(const prompt::Box&)> atBox_;
};

// True when a second connection runs `sql` within a second of lock waiting,
// i.e. no other connection holds a lock in its way; its change is rolled back.
// Errors other than a lock wait are thrown.
bool otherConnectionWritesAtOnce(const QString& sql, const QVariantList& values = {});
