#pragma once
// Editing one user's name, description and password: the logged-in user's
// own record, or (gPwdForOther) the user chosen in the level window.
// Passwords are stored only as hashes, so the password boxes open empty;
// a save with both left empty keeps the stored password.

#include "client/foundation/MdiForm.h"
#include "client/foundation/frmAddUser.h"

#include <memory>

namespace Ui {
class FrmChgPwd;
}

class FrmChgPwd : public MdiForm {
    Q_OBJECT
public:
    explicit FrmChgPwd(AppState& st);
    ~FrmChgPwd() override;

    // The user the window edits: gPwdUserID when gPwdForOther, else gUserID.
    QString targetId() const;

public slots:
    void cmdSave_Click();
    void cmdCancel_Click();

protected:
    QWidget* createControls() override;
    void Form_Load() override;

private:
    void LoadUser();
    bool CheckInput();
    QString caption() const;

    std::unique_ptr<Ui::FrmChgPwd> ui;
    UserBoxes boxes_;
    QString loadedId_;
    bool hasPassword_ = false;  // the loaded row holds a stored password
};
