#pragma once
// Adding a user. The input checks here are shared with the edit window
// FrmChgPwd, which shows the same boxes.

#include "client/foundation/MdiForm.h"

#include <memory>

class QLineEdit;
class QPlainTextEdit;
struct AppState;

namespace Ui {
class frmAddUser;
}

// The boxes of a user window and the checks both windows run in order.
struct UserBoxes {
    QLineEdit* txtLoginId = nullptr;
    QLineEdit* txtUserName = nullptr;
    QLineEdit* txtPwd1 = nullptr;
    QLineEdit* txtpwd2 = nullptr;
    QPlainTextEdit* txtUserDesc = nullptr;

    // The common checks; shows the failing rule's message (exclamation, title
    // caption) and returns false. A quote or comma in the description is
    // corrected in the box and returns false without a message. With
    // passwordRequired false, both password boxes left empty pass (the edit
    // window then keeps the stored password).
    bool check(AppState& st, const QString& caption, QWidget* owner, bool passwordRequired) const;
    // The description as stored: trimmed.
    QString desc() const;
    // Wires Enter-as-Tab on the single-line boxes and the 255-character limit
    // of the description.
    void setUp();
};

class frmAddUser : public MdiForm {
    Q_OBJECT
public:
    explicit frmAddUser(AppState& st);
    ~frmAddUser() override;

public slots:
    void cmdSave_Click();
    void cmdCancel_Click();

protected:
    QWidget* createControls() override;
    void Form_Load() override;

private:
    bool CheckInput();
    QString caption() const;

    std::unique_ptr<Ui::frmAddUser> ui;
    UserBoxes boxes_;
};
