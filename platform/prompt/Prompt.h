#pragma once
// Every message and input box of both programs goes through here, so tests can
// install (see install()) a prompter that records each box and answers from a queue.

#include <QString>

#include <vector>

class QWidget;

namespace prompt {

enum class Icon { None, Critical, Exclamation, Information, Question };
enum class Buttons { Ok, OkCancel, YesNo };
enum class Answer { Ok, Cancel, Yes, No };

struct Box {
    QString text;
    QString title;
    Icon icon = Icon::None;
    Buttons buttons = Buttons::Ok;
    Answer preselected = Answer::Ok;
};

struct InputBox {
    QString prompt;
    QString title;
    QString preset;
};

class Prompter {
public:
    virtual ~Prompter() = default;
    virtual Answer show(const Box& box, QWidget* owner) = 0;
    // The typed text; the empty text after Cancel (as the platform's input box).
    virtual QString input(const InputBox& box, QWidget* owner) = 0;
};

// The prompter in use; the program's default shows real Qt boxes.
Prompter& current();
// Installs p (not owned) and returns the previous one; nullptr restores the default.
Prompter* install(Prompter* p);

// Shorthands over current().
Answer message(const QString& text, const QString& title, Icon icon, Buttons buttons = Buttons::Ok,
               Answer preselected = Answer::Ok, QWidget* owner = nullptr);
QString input(const QString& promptText, const QString& title, const QString& preset = {}, QWidget* owner = nullptr);

// The answers a box with these buttons can give, in button order.
std::vector<Answer> answersOf(Buttons buttons);

}  // namespace prompt
