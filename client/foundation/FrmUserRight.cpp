#include "client/foundation/FrmUserRight.h"

#include "ui_FrmUserRight.h"

#include "client/foundation/AppState.h"
#include "client/foundation/Codes.h"
#include "client/foundation/Feedback.h"
#include "client/foundation/FormUtil.h"
#include "client/foundation/Language.h"
#include "client/foundation/WindowNames.h"
#include "client/foundation/WindowRegistry.h"

#include <QListWidget>

#include <algorithm>

namespace {

// The success box's title after a level saved and after a user deleted.
const QString kLevelsSaved = QStringLiteral("用户级别设置成功！");

// List2 holds the four levels in order, then "Invalid".
constexpr int itemOf(short level) { return level - userlevel::kAdmin; }
constexpr int kInvalid = itemOf(userlevel::kGuest) + 1;

}  // namespace

FrmUserRight::FrmUserRight(AppState& st) : UserForm(st, wnd::FrmUserRight) {}
FrmUserRight::~FrmUserRight() = default;

const QStringList& FrmUserRight::levelNames() {
    static const QStringList names{QStringLiteral("Admin"), QStringLiteral("Manager"), QStringLiteral("Normal"),
                                   QStringLiteral("Guest"), QStringLiteral("Invalid")};
    return names;
}

QWidget* FrmUserRight::createControls() {
    auto* w = new QWidget;
    ui.setUp(*this, w);
    setUpFrame(w, ui->Picture1, ui->cmdExit, &FrmUserRight::cmdExit_Click);
    connect(ui->List1, &QListWidget::currentRowChanged, this, &FrmUserRight::List1_Click);
    // The current level is the marked one, however it became current: a
    // click, the arrow keys, Home, End or a typed letter.
    connect(ui->List2, &QListWidget::currentRowChanged, this, &FrmUserRight::List2_Click);
    connect(ui->cmdSave, &QPushButton::clicked, this, &FrmUserRight::cmdSave_Click);
    connect(ui->cmdDel, &QPushButton::clicked, this, &FrmUserRight::cmdDel_Click);
    connect(ui->cmdUpd, &QPushButton::clicked, this, &FrmUserRight::cmdUpd_Click);
    connect(ui->cmdadd, &QPushButton::clicked, this, &FrmUserRight::cmdadd_Click);
    return w;
}

void FrmUserRight::Form_Load() {
    clearLists();
    LoadUserList();
    LoadFormLanguage(st_, widget());
    placeWindow(*this);
    const bool admin = st_.gUserRole == userlevel::kAdmin;
    ui->cmdDel->setVisible(admin);
    ui->cmdUpd->setVisible(admin);
}

void FrmUserRight::clearLists() {
    const QSignalBlocker block(ui->List1);
    ui->List1->clear();
    ui->List2->clear();
}

void FrmUserRight::LoadUserList() {
    try {
        rsUser = users::manageableUsers(st_.gConn, st_.gUserRole);
        {
            const QSignalBlocker block(ui->List1);
            for (const users::ListedUser& u : rsUser) {
                // Padded to 50 characters, not UTF-16 units.
                const QString pad(std::max(0, 50 - charCount(u.name)), QLatin1Char(' '));
                auto* item = new QListWidgetItem(u.name + pad + QStringLiteral(" login_id=") + u.id);
                // The id travels beside the text, so a name holding "login_id"
                // still addresses its own user.
                item->setData(Qt::UserRole, u.id);
                ui->List1->addItem(item);
            }
        }
        fitListToLines(ui->List1);
        for (const QString& level : levelNames()) {
            auto* item = new QListWidgetItem(level);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            item->setCheckState(Qt::Unchecked);
            ui->List2->addItem(item);
        }
        if (ui->List1->count() > 0)
            ui->List1->setCurrentRow(0);
    } catch (const std::exception& e) {
        feedback::logFailure(e, "FrmUserRight::LoadUserList");
    }
    if (st_.gUserRole > userlevel::kManager) {
        ui->cmdadd->setEnabled(false);
        ui->cmdSave->setEnabled(false);
    }
}

QString FrmUserRight::chosenId() const {
    if (!ui || !isLoaded())
        return {};
    QListWidgetItem* item = ui->List1->currentItem();
    return item ? item->data(Qt::UserRole).toString() : QString();
}

void FrmUserRight::markOnly(int item) {
    for (int i = 0; i < ui->List2->count(); ++i)
        ui->List2->item(i)->setCheckState(i == item ? Qt::Checked : Qt::Unchecked);
}

void FrmUserRight::showLevel(int item) {
    // Current and marked together, so that the keys move on from the shown level.
    // Set through the view, so that with no level the list takes no current
    // item of its own when the focus comes in (that would mark "Admin").
    QListWidget* l = ui->List2;
    l->setCurrentIndex(item >= 0 ? l->model()->index(item, 0) : QModelIndex());
    markOnly(item);
}

void FrmUserRight::List1_Click() {
    if (!ui)
        return;
    try {
        const QString id = chosenId();
        const users::ListedUser* chosen = nullptr;
        int matches = 0;
        for (const users::ListedUser& u : rsUser)
            if (u.id == id && ++matches == 1)
                chosen = &u;
        showLevel(-1);
        if (matches != 1)
            return;
        if (chosen->status != QLatin1String("Y")) {
            showLevel(kInvalid);
            return;
        }
        std::optional<int> role = chosen->role;
        if (!role) {
            // An active user without a level gets Normal as soon as chosen.
            users::giveDefaultLevel(st_.gConn, id);
            role = userlevel::kNormal;
        }
        const int level = *role;
        if (level >= userlevel::kAdmin && level <= userlevel::kGuest)
            showLevel(itemOf(short(level)));
    } catch (const std::exception& e) {
        feedback::logFailure(e, "FrmUserRight::List1_Click");
    }
}

void FrmUserRight::List2_Click() {
    if (ui)
        markOnly(ui->List2->currentRow());
}

void FrmUserRight::cmdSave_Click() {
    if (!ui)
        return;
    int marked = -1;
    for (int i = 0; i < ui->List2->count(); ++i)
        if (ui->List2->item(i)->checkState() == Qt::Checked) {
            marked = i;
            break;
        }
    const int current = ui->List2->currentRow();
    // A Manager never hands out Admin or Manager, whichever way the item got marked.
    const auto managerOrAbove = [](int item) {
        return item == itemOf(userlevel::kAdmin) || item == itemOf(userlevel::kManager);
    };
    if (st_.gUserRole == userlevel::kManager && (managerOrAbove(current) || managerOrAbove(marked))) {
        try {
            feedback::refuse(*this, nullptr, LangText(st_, msgid::kManagerLevelRefused), caption());
        } catch (const std::exception& e) {
            feedback::logFailure(e, "FrmUserRight::cmdSave_Click");
        }
        return;
    }
    if (marked < 0)
        return;  // nothing marked: nothing to write
    const QString id = chosenId();
    try {
        // The unit's transaction is over when it returns or throws, so no lock waits with a box.
        if (marked == kInvalid)
            users::disable(st_.gConn, id);
        else
            users::setLevel(st_.gConn, id, short(marked + userlevel::kAdmin));
        showDone(kLevelsSaved);
    } catch (const users::UsersError&) {  // the user is gone
        feedback::showFailure(QStringLiteral("error！"), caption(), *this, "FrmUserRight::cmdSave_Click");
        return;
    } catch (const std::exception& e) {
        feedback::logFailure(e, "FrmUserRight::cmdSave_Click");
        return;
    }
    clearLists();
    LoadUserList();
}

void FrmUserRight::cmdDel_Click() {
    if (!ui || !ui->List1->currentItem())
        return;
    try {
        users::deleteUser(st_.gConn, chosenId());
        showDone(kLevelsSaved);
    } catch (const std::exception& e) {
        feedback::showFailure(e, caption(), *this, "FrmUserRight::cmdDel_Click");
        return;
    }
    clearLists();
    LoadUserList();
}

void FrmUserRight::cmdUpd_Click() {
    st_.gPwdForOther = true;
    st_.gPwdUserID = chosenId();
    if (!st_.windows)
        return;
    // The edit window always loads afresh for the user it is asked to edit.
    st_.windows->close(wnd::FrmChgPwd);
    st_.windows->open(wnd::FrmChgPwd);
}

void FrmUserRight::cmdadd_Click() {
    if (st_.windows)
        st_.windows->open(wnd::frmAddUser);
}

void FrmUserRight::cmdExit_Click() { unload(); }
