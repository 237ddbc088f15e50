#pragma once
// User levels: lists the users the logged-in user may manage, shows and saves
// the chosen user's level (or disables the user), and leads to adding,
// editing and deleting users.

#include "client/foundation/UserForm.h"
#include "client/foundation/Users.h"

#include <vector>

class QListWidgetItem;

namespace Ui {
class FrmUserRight;
}

class FrmUserRight : public UserForm {
    Q_OBJECT
public:
    explicit FrmUserRight(AppState& st);
    ~FrmUserRight() override;

    // The five items of List2, in order.
    static const QStringList& levelNames();
    // The id of the chosen List1 item; empty with none chosen.
    QString chosenId() const;

public slots:
    void List1_Click();
    void List2_Click();
    void cmdSave_Click();
    void cmdDel_Click();
    void cmdUpd_Click();
    void cmdadd_Click();
    void cmdExit_Click();

protected:
    QWidget* createControls() override;
    void Form_Load() override;

private:
    void LoadUserList();
    void clearLists();
    void markOnly(int item);   // -1 unmarks all
    void showLevel(int item);  // makes the item current and the only marked one

    FormUi<Ui::FrmUserRight> ui;
    std::vector<users::ListedUser> rsUser;
};
