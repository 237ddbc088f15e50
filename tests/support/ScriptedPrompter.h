#pragma once
// Test double for the prompt layer: records every box, answers from queues (an
// empty queue answers the preselected button, or the empty text for an input
// box). It installs itself while it lives.

#include "platform/prompt/Prompt.h"

#include <QString>

#include <deque>
#include <vector>

namespace prompt {

class ScriptedPrompter : public Prompter {
public:
    ScriptedPrompter();            // installs itself
    ~ScriptedPrompter() override;  // restores the previous prompter

    Answer show(const Box& box, QWidget* owner) override;
    QString input(const InputBox& box, QWidget* owner) override;

    std::vector<Box> boxes;
    std::vector<InputBox> inputs;
    std::deque<Answer> answers;
    std::deque<QString> typed;

    const Box& last() const;  // throws std::logic_error when no box was shown
    void clear() {
        boxes.clear();
        inputs.clear();
    }

private:
    Prompter* previous_ = nullptr;
};

}  // namespace prompt
