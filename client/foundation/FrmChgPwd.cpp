/*
 * Loads one user's row into the form and saves the name, the description and, when one is given, a
 * new password through users::editUser. targetId picks the user from AppState, and LoadUser keeps
 * that id in loadedId_, which the save uses. The input check gets whether the row lacks a stored
 * password, and a save with both password boxes empty passes no password.
 */
#include "client/foundation/FrmChgPwd.h"

#include "ui_FrmChgPwd.h"

#include "client/foundation/AppState.h"
#include "client/foundation/Feedback.h"
#include "client/foundation/FormUtil.h"
#include "client/foundation/Language.h"
#include "client/foundation/Users.h"
#include "client/foundation/WindowNames.h"

#include <QLineEdit>
#include <QPlainTextEdit>

// Explicit instantiation of the shared form template for this window's Ui class.
template class UserRecordForm<Ui::FrmChgPwd>;

FrmChgPwd::FrmChgPwd(AppState& st) : UserRecordForm(st, wnd::FrmChgPwd) {}
FrmChgPwd::~FrmChgPwd() = default;

QString FrmChgPwd::targetId() const { return st_.gPwdForOther ? st_.gPwdUserID : st_.gUserID; }

void FrmChgPwd::Form_Load() {
    LoadUser();
    LoadFormLanguage(st_, widget());
    placeWindow(*this);
    ui->txtUserName->setFocus();
}

void FrmChgPwd::LoadUser() {
    loadedId_ = targetId();
    hasPassword_ = false;
    try {
        const std::optional<users::UserRecord> u = users::findUser(st_.gConn, loadedId_);
        // No row found: the boxes stay as they are and hasPassword_ stays false.
        if (!u)
            return;
        ui->txtLoginId->setText(u->id);
        ui->txtUserName->setText(u->name);
        ui->txtUserDesc->setPlainText(u->desc);
        // Only the hash is stored: the password boxes stay empty.
        hasPassword_ = u->hasPassword;
    } catch (const std::exception& e) {
        feedback::logFailure(e, "FrmChgPwd::LoadUser");
    }
}

// Passes true when the loaded row holds no stored password.
bool FrmChgPwd::CheckInput() { return boxes_.check(*this, !hasPassword_); }

void FrmChgPwd::cmdSave_Click() {
    if (!ui || !CheckInput())
        return;
    // Both boxes empty sends std::nullopt, which keeps the stored password.
    const bool keepPassword = ui->txtPwd1->text().isEmpty() && ui->txtpwd2->text().isEmpty();
    try {
        // A user deleted meanwhile is a failure, not a saved edit.
        users::editUser(st_.gConn, {loadedId_, ui->txtUserName->text().trimmed(), boxes_.desc(),
                                    keepPassword ? std::nullopt : std::optional<QString>(ui->txtPwd1->text())});
        showDone(QStringLiteral("密码修改成功！"));
    } catch (const users::UsersError&) {  // the user is gone
        feedback::showFailure(QStringLiteral("该用户已不存在，未保存！"), caption(), *this, "FrmChgPwd::cmdSave_Click");
        return;
    } catch (const std::exception& e) {
        feedback::showFailure(e, caption(), *this, "FrmChgPwd::cmdSave_Click");
        return;
    }
    // Reached only after a successful save; each failure path returns first and leaves the window
    // open.
    unload();
}
