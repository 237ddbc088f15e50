#pragma once
// The login window: a user logs in by login id or name with a password.
// Top-level (not an MDI child); owned by the ClientShell.

#include "client/foundation/MdiForm.h"

#include <QWidget>

class ClientShell;
class QLineEdit;
struct AppState;

namespace Ui {
class frmLogin;
}

class frmLogin : public QWidget {
    Q_OBJECT
public:
    frmLogin(AppState& st, ClientShell& shell);
    ~frmLogin() override;

    void Form_Load();

    QLineEdit* txtUserID() const;
    QLineEdit* TxtPwd() const;

public slots:
    void cmdOK_Click();
    void cmdCancel_Click();

protected:
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void unloadAfterLogin();

    AppState& st_;
    ClientShell& shell_;
    FormUi<Ui::frmLogin> ui;
    bool loggedIn_ = false;
};
