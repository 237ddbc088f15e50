/*
 * Sets up the boxes of one user record, shared by the add and the edit window, and checks them; it
 * also holds the frame helpers of the user windows. check runs its rules in a fixed order and
 * stops at the first failure. A quote or comma in the login id or name is refused with a message.
 * In the description the same characters are replaced in the box and the save stops without a
 * message, so the user sees the corrected text and saves again. Any exception inside the checks is
 * logged and counts as a failed check.
 */
#include "client/foundation/UserForm.h"

#include "client/foundation/AppState.h"
#include "client/foundation/Codes.h"
#include "client/foundation/Feedback.h"
#include "client/foundation/FormUtil.h"
#include "client/foundation/Language.h"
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

// The rule's message over the form, the focus left where it is.
bool refuse(MdiForm& form, const QString& text) {
    // No widget is passed for the focus, and the window's title (empty when the form has no
    // widget) titles the message. Always false, so each rule can read return refuse(...).
    feedback::refuse(form, nullptr, text, form.widget() ? form.widget()->windowTitle() : QString());
    return false;
}

// True for an apostrophe or a comma anywhere in the text, leading or trailing blanks included.
bool hasQuoteOrComma(const QString& s) { return s.contains(QLatin1Char('\'')) || s.contains(QLatin1Char(',')); }

}  // namespace

void UserBoxes::setUp() {
    // The description is a multi-line box and is left out of Enter-as-Tab.
    for (QLineEdit* box : {txtLoginId, txtUserName, txtPwd1, txtpwd2})
        installEnterAsTab(box);
    for (QLineEdit* box : {txtPwd1, txtpwd2})
        box->setAttribute(Qt::WA_InputMethodEnabled, false);
    for (QLineEdit* box : {txtUserName, txtPwd1, txtpwd2})
        limitChars(box);  // their designed 16 (user_name; the password's own rule)
    // These explicit limits match the tb_user columns, while the three boxes above keep their
    // designed length.
    limitChars(txtLoginId, kLoginIdMax);
    limitChars(txtUserDesc, kDescMax);
}

// The trimmed text, as addUser and editUser store it.
QString UserBoxes::desc() const { return txtUserDesc->toPlainText().trimmed(); }

bool UserBoxes::check(MdiForm& form, bool passwordRequired) const {
    AppState& st = form.state();
    try {
        // The order matters: the id and name rules come before the description correction, which
        // comes before the name and password rules.
        if (hasQuoteOrComma(txtLoginId->text()))
            return refuse(form, LangText(st, msgid::kLoginIdQuoteComma));
        if (hasQuoteOrComma(txtUserName->text()))
            return refuse(form, LangText(st, msgid::kUserNameQuoteComma));
        QString d = txtUserDesc->toPlainText();
        if (d.contains(QLatin1Char('\''))) {
            // For example "a,b'c" becomes "a,b|c" on the first Save. The next Save replaces the
            // comma, and only the third Save gets past these two rules.
            txtUserDesc->setPlainText(d.replace(QLatin1Char('\''), QLatin1Char('|')));
            return false;
        }
        if (d.contains(QLatin1Char(','))) {
            // The comma becomes the full-width comma U+FF0C rather than being refused.
            txtUserDesc->setPlainText(d.replace(QLatin1Char(','), QChar(0xFF0C)));
            return false;
        }
        if (txtUserName->text().trimmed().isEmpty())
            return refuse(form, LangText(st, msgid::kUserNameEmpty));
        // Both boxes left empty keep the stored password (edit window only).
        if (!passwordRequired && txtPwd1->text().isEmpty() && txtpwd2->text().isEmpty())
            return true;
        // The boxes are compared before trimming, so "abc" and "abc " are refused as different
        // even though both would hash alike.
        if (txtPwd1->text() != txtpwd2->text())
            return refuse(form, LangText(st, msgid::kPasswordsDiffer));
        // Trimmed as the hash trims it, so a password of blanks only counts as empty.
        const QString pw = txtPwd1->text().trimmed();
        if (pw.isEmpty())
            return refuse(form, LangText(st, msgid::kPasswordEmpty));
        // Fewer than three characters, as charCount counts them, is refused; for example "ab".
        if (charCount(pw) < 3)
            return refuse(form, LangText(st, msgid::kPasswordTooShort));
        return true;
    } catch (const std::exception& e) {
        // A database or other failure during the checks is logged, and the save stops as if a rule
        // had failed.
        feedback::logFailure(e, "UserBoxes::check");
        return false;
    }
}

// ---------------------------------------------------------------------------

void UserForm::showPicture(QLabel* picture) { picture->setPixmap(productPicture(picture->minimumSize())); }

// With WidgetWithChildrenShortcut, Esc fires while the focus is anywhere inside top. Parented to
// top, the shortcut goes when top is deleted.
QShortcut* UserForm::escapeShortcut(QWidget* top) {
    return new QShortcut(QKeySequence(Qt::Key_Escape), top, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
}

// Empty when the form has no widget, that is, when it is not loaded.
QString UserForm::caption() const { return widget() ? widget()->windowTitle() : QString(); }

// An information box with a single OK button, which is also the default answer, parented to the
// form's widget.
void UserForm::showDone(const QString& title) const {
    prompt::message(LangText(st_, msgid::kDone), title, prompt::Icon::Information, prompt::Buttons::Ok,
                    prompt::Answer::Ok, widget());
}
