/*
 * The add-user window: instantiates UserRecordForm for its generated Ui and inserts one user. Save
 * runs the shared box checks, with the password required, then the duplicate-id check, then
 * users::addUser. A LoginIdExists from the insert, which happens when the id was added after the
 * check, gets the same message as the check. After a successful save the window unloads and the
 * level window is reloaded if it is registered.
 */
#include "client/foundation/frmAddUser.h"

#include "ui_frmAddUser.h"

#include "client/foundation/AppState.h"
#include "client/foundation/Codes.h"
#include "client/foundation/Feedback.h"
#include "client/foundation/FormUtil.h"
#include "client/foundation/Language.h"
#include "client/foundation/Users.h"
#include "client/foundation/WindowNames.h"
#include "client/foundation/WindowRegistry.h"

#include <QApplication>

// The instantiation comes after ui_frmAddUser.h, since the shared createControls needs the
// complete Ui.
template class UserRecordForm<Ui::frmAddUser>;

frmAddUser::frmAddUser(AppState& st) : UserRecordForm(st, wnd::frmAddUser) {}
frmAddUser::~frmAddUser() = default;

void frmAddUser::Form_Load() {
    LoadFormLanguage(st_, widget());
    placeWindow(*this);
}

bool frmAddUser::CheckInput() {
    // With passwordRequired true, two empty password boxes are refused rather than passed.
    if (!boxes_.check(*this, true))
        return false;
    try {
        // The id is trimmed here just as the insert trims it, so both look up the same value.
        if (users::loginIdExists(st_.gConn, ui->txtLoginId->text().trimmed())) {
            refuseExistingId();
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        feedback::logFailure(e, "frmAddUser::CheckInput");
        return false;
    }
}

void frmAddUser::refuseExistingId() {
    feedback::refuse(*this, nullptr, LangText(st_, msgid::kLoginIdExists), caption());
}

void frmAddUser::cmdSave_Click() {
    // Without a loaded Ui there are no boxes to read.
    if (!ui || !CheckInput())
        return;
    try {
        users::addUser(st_.gConn, {ui->txtLoginId->text().trimmed(), ui->txtUserName->text().trimmed(), boxes_.desc(),
                                   ui->txtPwd1->text(), st_.gUserID});
        showDone(QStringLiteral("添加用户成功！"));
    } catch (const std::exception& e) {
        // Added elsewhere between the check and the insert: the key refused it.
        if (auto* u = dynamic_cast<const users::UsersError*>(&e); u && u->code() == users::UsersCode::LoginIdExists)
            refuseExistingId();
        else
            feedback::showFailure(e, caption(), *this, "frmAddUser::cmdSave_Click");
        return;
    }
    QApplication::processEvents();
    unload();
    // The level window loads afresh so that it lists the new user.
    if (st_.windows && st_.windows->isRegistered(wnd::FrmUserRight)) {
        // Closing and reopening makes the level window load afresh, which a plain open of a loaded
        // window would not do.
        st_.windows->close(wnd::FrmUserRight);
        st_.windows->open(wnd::FrmUserRight);
    }
}
