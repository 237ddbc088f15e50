#pragma once
// What the three user windows (adding a user, editing one, the levels) share:
// the product picture, the close handler on its button and on Esc, the caption
// as the boxes' title, and the done box. The add and the edit
// window also share the boxes of one user record and their checks.

#include "client/foundation/MdiForm.h"

#include <QObject>
#include <QPushButton>
#include <QShortcut>

class QLabel;
class QLineEdit;
class QPlainTextEdit;

// The boxes of a user record and the checks both windows run in order.
struct UserBoxes {
    QLineEdit* txtLoginId = nullptr;
    QLineEdit* txtUserName = nullptr;
    QLineEdit* txtPwd1 = nullptr;
    QLineEdit* txtpwd2 = nullptr;
    QPlainTextEdit* txtUserDesc = nullptr;

    // The boxes of a window's Ui, wired: Enter-as-Tab on the single-line
    // boxes, the limits of their columns (the login id 30 characters, the
    // description 255).
    template <class U>
    static UserBoxes of(U& ui) {
        UserBoxes b{ui.txtLoginId, ui.txtUserName, ui.txtPwd1, ui.txtpwd2, ui.txtUserDesc};
        b.setUp();
        return b;
    }

    // The common checks; shows the failing rule's message (exclamation, the
    // form's caption as title) and returns false. A quote or comma in the description is
    // corrected in the box and returns false without a message. With
    // passwordRequired false, both password boxes left empty pass (the edit
    // window then keeps the stored password).
    bool check(MdiForm& form, bool passwordRequired) const;
    // The description as stored: trimmed.
    QString desc() const;

private:
    void setUp();
};

class UserForm : public MdiForm {
    Q_OBJECT
public:
    using MdiForm::MdiForm;

protected:
    // The product picture in picture; close (the window's cancel or exit) on
    // closeButton and on Esc anywhere in top.
    template <class F>
    void setUpFrame(QWidget* top, QLabel* picture, QPushButton* closeButton, void (F::*close)()) {
        showPicture(picture);
        F* self = static_cast<F*>(this);
        QObject::connect(closeButton, &QPushButton::clicked, self, close);
        QObject::connect(escapeShortcut(top), &QShortcut::activated, self, close);
    }
    // The window's title, the title of its boxes ("" when unloaded).
    QString caption() const;
    // "Done" with the given title (information).
    void showDone(const QString& title) const;

private:
    static void showPicture(QLabel* picture);
    static QShortcut* escapeShortcut(QWidget* top);
};

// The add and the edit window: one user's record in the boxes of the form's Ui
// U, Save, and Cancel (also on Esc), which closes the window.
template <class U>
class UserRecordForm : public UserForm {
public:
    using UserForm::UserForm;

    virtual void cmdSave_Click() = 0;
    void cmdCancel_Click() { unload(); }

protected:
    QWidget* createControls() override;

    FormUi<U> ui;
    UserBoxes boxes_;
};

// Needs the complete Ui: each window's file instantiates it after its
// generated header; elsewhere it is only declared.
template <class U>
QWidget* UserRecordForm<U>::createControls() {
    auto* top = new QWidget;
    U& u = ui.setUp(*this, top);
    boxes_ = UserBoxes::of(u);
    setUpFrame(top, u.Picture1, u.cmdCancel, &UserRecordForm::cmdCancel_Click);
    QObject::connect(u.cmdSave, &QPushButton::clicked, this, &UserRecordForm::cmdSave_Click);
    return top;
}

namespace Ui {
class frmAddUser;
class FrmChgPwd;
}  // namespace Ui
extern template class UserRecordForm<Ui::frmAddUser>;
extern template class UserRecordForm<Ui::FrmChgPwd>;
