#pragma once
// Editing one user's name, description and password: the logged-in user's
// own record, or (gPwdForOther) the user chosen in the level window.
// Passwords are stored only as hashes, so the password boxes open empty;
// a save with both left empty keeps the stored password.

#include "client/foundation/UserForm.h"

namespace Ui {
class FrmChgPwd;
}

class FrmChgPwd : public UserRecordForm<Ui::FrmChgPwd> {
    Q_OBJECT
public:
    explicit FrmChgPwd(AppState& st);
    ~FrmChgPwd() override;

    // The user the window edits: gPwdUserID when gPwdForOther, else gUserID.
    QString targetId() const;
    void cmdSave_Click() override;

protected:
    void Form_Load() override;

private:
    void LoadUser();
    bool CheckInput();

    QString loadedId_;
    bool hasPassword_ = false;  // the loaded row holds a stored password
};
