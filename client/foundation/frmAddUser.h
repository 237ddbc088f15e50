#pragma once
// Adding a user. The input checks here are shared with the edit window
// FrmChgPwd, which shows the same boxes.

#include "client/foundation/UserForm.h"

namespace Ui {
class frmAddUser;
}

class frmAddUser : public UserRecordForm<Ui::frmAddUser> {
    Q_OBJECT
public:
    explicit frmAddUser(AppState& st);
    ~frmAddUser() override;
    void cmdSave_Click() override;

protected:
    void Form_Load() override;

private:
    bool CheckInput();
    // Message 306 over the window.
    void refuseExistingId();
};
