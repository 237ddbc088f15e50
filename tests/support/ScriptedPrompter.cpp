/*
 * Records every box and input box and answers from the test's queues. Construction installs it and
 * destruction puts back whatever it replaced, so nested instances must end in reverse order.
 */
#include "tests/support/ScriptedPrompter.h"

#include <algorithm>
#include <stdexcept>

namespace prompt {

ScriptedPrompter::ScriptedPrompter() : previous_(install(this)) {}

ScriptedPrompter::~ScriptedPrompter() { install(previous_); }

Answer ScriptedPrompter::show(const Box& box, QWidget*) {
    // The box is recorded first, so a box whose scripted answer throws is still in boxes.
    boxes.push_back(box);
    if (answers.empty())
        return box.preselected;
    Answer a = answers.front();
    answers.pop_front();
    // A queued answer the box cannot give is a mistake in the test script.
    const std::vector<Answer> possible = answersOf(box.buttons);
    if (std::find(possible.begin(), possible.end(), a) == possible.end())
        throw std::logic_error("scripted answer does not fit the buttons of box: " + box.text.toStdString());
    return a;
}

QString ScriptedPrompter::input(const InputBox& box, QWidget*) {
    inputs.push_back(box);
    if (typed.empty())
        return {};
    QString t = typed.front();
    typed.pop_front();
    return t;
}

const Box& ScriptedPrompter::last() const {
    if (boxes.empty())
        throw std::logic_error("no box was shown");
    return boxes.back();
}

}  // namespace prompt
