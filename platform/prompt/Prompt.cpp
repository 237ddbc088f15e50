#include "platform/prompt/Prompt.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>

#include <algorithm>

namespace prompt {

std::vector<Answer> answersOf(Buttons buttons) {
    switch (buttons) {
        case Buttons::Ok:
            return {Answer::Ok};
        case Buttons::OkCancel:
            return {Answer::Ok, Answer::Cancel};
        case Buttons::YesNo:
            return {Answer::Yes, Answer::No};
    }
    return {Answer::Ok};
}

namespace {

QMessageBox::Icon qtIcon(Icon icon) {
    switch (icon) {
        case Icon::Critical:
            return QMessageBox::Critical;
        case Icon::Exclamation:
            return QMessageBox::Warning;
        case Icon::Information:
            return QMessageBox::Information;
        case Icon::Question:
            return QMessageBox::Question;
        case Icon::None:
            break;
    }
    return QMessageBox::NoIcon;
}

QWidget* ownerOr(QWidget* owner) { return owner ? owner : QApplication::activeWindow(); }

// The box a user closes without pressing a button answers like its Cancel or No
// button, as the platform's boxes do.
Answer dismissed(Buttons buttons) { return answersOf(buttons).back(); }

// The window manager cuts a title longer than its box, and it draws the title
// in its own font, which Qt cannot ask for. The estimate is conservative: the
// title in a bold face 3 points larger than the box's font, in the box's own
// family and in the desktop's sans-serif (the wider of the two), plus room for
// the window's icon and three buttons of the title bar and the bar's ends.
constexpr int kTitlePointsLarger = 3;
constexpr int kTitleBarExtras = 4 * 28 + 16;

int titleWidth(const QWidget& box) {
    QFont own = box.font();
    own.setBold(true);
    own.setPointSizeF(QFontInfo(box.font()).pointSizeF() + kTitlePointsLarger);  // a pixel-sized font too
    QFont sans(QString(), -1, QFont::Bold);
    sans.setStyleHint(QFont::SansSerif);
    sans.setPointSizeF(own.pointSizeF());
    const QString title = box.windowTitle();
    return std::max(QFontMetrics(own).horizontalAdvance(title), QFontMetrics(sans).horizontalAdvance(title)) +
           kTitleBarExtras;
}

// A message box sizes itself from its text and buttons (a fixed size), so the
// title's width goes in as a spacer of its layout.
void fitTitle(QMessageBox& mb) {
    auto* grid = qobject_cast<QGridLayout*>(mb.layout());
    if (!grid)
        return;
    const QMargins m = grid->contentsMargins();
    const int w = titleWidth(mb) - m.left() - m.right();
    grid->addItem(new QSpacerItem(w, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                  grid->columnCount());
}

class QtPrompter : public Prompter {
public:
    Answer show(const Box& box, QWidget* owner) override {
        QMessageBox mb(qtIcon(box.icon), box.title, box.text, QMessageBox::NoButton, ownerOr(owner));
        struct Choice {
            Answer answer;
            QPushButton* button;
        };
        std::vector<Choice> choices;
        for (Answer a : answersOf(box.buttons)) {
            QPushButton* b = nullptr;
            switch (a) {
                case Answer::Ok:
                    b = mb.addButton(QStringLiteral("确定"), QMessageBox::AcceptRole);
                    break;
                case Answer::Cancel:
                    b = mb.addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
                    break;
                case Answer::Yes:
                    b = mb.addButton(QStringLiteral("是(&Y)"), QMessageBox::YesRole);
                    break;
                case Answer::No:
                    b = mb.addButton(QStringLiteral("否(&N)"), QMessageBox::NoRole);
                    break;
            }
            choices.push_back({a, b});
        }
        for (const Choice& c : choices)
            if (c.answer == box.preselected)
                mb.setDefaultButton(c.button);
        mb.setEscapeButton(choices.back().button);
        fitTitle(mb);
        mb.exec();
        for (const Choice& c : choices)
            if (mb.clickedButton() == c.button)
                return c.answer;
        return dismissed(box.buttons);
    }

    QString input(const InputBox& box, QWidget* owner) override {
        QInputDialog dlg(ownerOr(owner));
        dlg.setInputMode(QInputDialog::TextInput);
        dlg.setWindowTitle(box.title);
        dlg.setLabelText(box.prompt);
        dlg.setTextValue(box.preset);
        dlg.setOkButtonText(QStringLiteral("确定"));
        dlg.setCancelButtonText(QStringLiteral("取消"));
        // The dialog's layout keeps it at its contents' size: widen the prompt.
        if (auto* label = dlg.findChild<QLabel*>())
            label->setMinimumWidth(titleWidth(dlg));
        if (dlg.exec() != QDialog::Accepted)
            return {};
        return dlg.textValue();
    }
};

QtPrompter& qtPrompter() {
    static QtPrompter p;
    return p;
}

Prompter* installed = nullptr;

}  // namespace

Prompter& current() { return installed ? *installed : qtPrompter(); }

Prompter* install(Prompter* p) {
    Prompter* previous = installed;
    installed = p;
    return previous;
}

Answer message(const QString& text, const QString& title, Icon icon, Buttons buttons, Answer preselected,
               QWidget* owner) {
    return current().show(Box{text, title, icon, buttons, preselected}, owner);
}

QString input(const QString& promptText, const QString& title, const QString& preset, QWidget* owner) {
    return current().input(InputBox{promptText, title, preset}, owner);
}

}  // namespace prompt
