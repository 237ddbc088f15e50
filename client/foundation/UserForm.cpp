#include "client/foundation/UserForm.h"

#include "client/foundation/AppState.h"
#include "client/foundation/Codes.h"
#include "client/foundation/FormUtil.h"
#include "client/foundation/Language.h"
#include "client/foundation/Log.h"
#include "client/foundation/frmSplash.h"
#include "platform/prompt/Prompt.h"

#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QShortcut>

namespace {

// The columns of tb_user: a box holds no more than its column does.
constexpr int kLoginIdMax = 30;  // user_id
constexpr int kDescMax = 255;    // user_desc

bool refuse(const QString& text, const QString& caption, QWidget* owner) {
    prompt::message(text, caption, prompt::Icon::Exclamation, prompt::Buttons::Ok, prompt::Answer::Ok, owner);
    return false;
}

bool hasQuoteOrComma(const QString& s) { return s.contains(QLatin1Char('\'')) || s.contains(QLatin1Char(',')); }

}  // namespace

void UserBoxes::setUp() {
    for (QLineEdit* box : {txtLoginId, txtUserName, txtPwd1, txtpwd2})
        installEnterAsTab(box);
    for (QLineEdit* box : {txtPwd1, txtpwd2})
        box->setAttribute(Qt::WA_InputMethodEnabled, false);
    for (QLineEdit* box : {txtUserName, txtPwd1, txtpwd2})
        limitChars(box);  // their designed 16 (user_name; the password's own rule)
    limitChars(txtLoginId, kLoginIdMax);
    limitChars(txtUserDesc, kDescMax);
}

QString UserBoxes::desc() const { return txtUserDesc->toPlainText().trimmed(); }

bool UserBoxes::check(AppState& st, const QString& caption, QWidget* owner, bool passwordRequired) const {
    try {
        if (hasQuoteOrComma(txtLoginId->text()))
            return refuse(LangText(st, msgid::kLoginIdQuoteComma), caption, owner);
        if (hasQuoteOrComma(txtUserName->text()))
            return refuse(LangText(st, msgid::kUserNameQuoteComma), caption, owner);
        QString d = txtUserDesc->toPlainText();
        if (d.contains(QLatin1Char('\''))) {
            txtUserDesc->setPlainText(d.replace(QLatin1Char('\''), QLatin1Char('|')));
            return false;
        }
        if (d.contains(QLatin1Char(','))) {
            txtUserDesc->setPlainText(d.replace(QLatin1Char(','), QChar(0xFF0C)));
            return false;
        }
        if (txtUserName->text().trimmed().isEmpty())
            return refuse(LangText(st, msgid::kUserNameEmpty), caption, owner);
        // Both boxes left empty keep the stored password (edit window only).
        if (!passwordRequired && txtPwd1->text().isEmpty() && txtpwd2->text().isEmpty())
            return true;
        if (txtPwd1->text() != txtpwd2->text())
            return refuse(LangText(st, msgid::kPasswordsDiffer), caption, owner);
        const QString pw = txtPwd1->text().trimmed();
        if (pw.isEmpty())
            return refuse(LangText(st, msgid::kPasswordEmpty), caption, owner);
        if (charCount(pw) < 3)
            return refuse(LangText(st, msgid::kPasswordTooShort), caption, owner);
        return true;
    } catch (const std::exception& e) {
        qCWarning(lcClient) << "user input check:" << e.what();
        return false;
    }
}

// ---------------------------------------------------------------------------

void UserForm::showPicture(QLabel* picture) { picture->setPixmap(productPicture(picture->minimumSize())); }

QShortcut* UserForm::escapeShortcut(QWidget* top) {
    return new QShortcut(QKeySequence(Qt::Key_Escape), top, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
}

QString UserForm::caption() const { return widget() ? widget()->windowTitle() : QString(); }

void UserForm::showDone(const QString& title) const {
    prompt::message(LangText(st_, msgid::kDone), title, prompt::Icon::Information, prompt::Buttons::Ok,
                    prompt::Answer::Ok, widget());
}

void UserForm::showFailure(const std::exception& e) const {
    const auto* db = dynamic_cast<const odbc::DbError*>(&e);
    prompt::message(db ? db->description() : QString::fromUtf8(e.what()), caption(), prompt::Icon::Critical,
                    prompt::Buttons::Ok, prompt::Answer::Ok, widget());
}
