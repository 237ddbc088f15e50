#include "client/foundation/FrmUserRight.h"

#include "ui_FrmUserRight.h"

#include "client/foundation/AppState.h"
#include "client/foundation/Codes.h"
#include "client/foundation/FormUtil.h"
#include "client/foundation/Language.h"
#include "client/foundation/Log.h"
#include "client/foundation/WindowRegistry.h"
#include "platform/prompt/Prompt.h"

#include <QListWidget>

#include <algorithm>

namespace {

// List2 holds the four levels in order, then "Invalid".
constexpr int itemOf(short level) { return level - userlevel::kAdmin; }
constexpr int kInvalid = itemOf(userlevel::kGuest) + 1;

}  // namespace

FrmUserRight::FrmUserRight(AppState& st) : UserForm(st, QStringLiteral("FrmUserRight")) {}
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
        rsUser =
            st_.gUserRole == userlevel::kAdmin
                ? st_.gConn.query(QStringLiteral("SELECT user_id, user_name, status, role FROM tb_user"))
                : st_.gConn.query(QStringLiteral("SELECT user_id, user_name, status, role FROM tb_user WHERE role > ?"),
                                  {int(st_.gUserRole)});
        {
            const QSignalBlocker block(ui->List1);
            for (int r = 0; r < rsUser.recordCount(); ++r) {
                const QString id = rsUser.value(r, QStringLiteral("user_id")).toString();
                const QString name = rsUser.value(r, QStringLiteral("user_name")).toString();
                // Padded to 50 characters, not UTF-16 units.
                const QString pad(std::max(0, 50 - charCount(name)), QLatin1Char(' '));
                auto* item = new QListWidgetItem(name + pad + QStringLiteral(" login_id=") + id);
                // The id travels beside the text, so a name holding "login_id"
                // still addresses its own user.
                item->setData(Qt::UserRole, id);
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
        qCWarning(lcClient) << "FrmUserRight::LoadUserList:" << e.what();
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
        const int idCol = rsUser.fieldIndex(QStringLiteral("user_id"));
        rsUser.setFilterIf(
            [id, idCol](const odbc::Recordset& rs, int raw) { return rs.rawValue(raw, idCol).toString() == id; });
        showLevel(-1);
        if (rsUser.recordCount() != 1)
            return;
        if (rsUser.field(QStringLiteral("status")).toString() != QLatin1String("Y")) {
            showLevel(kInvalid);
            return;
        }
        QVariant role = rsUser.field(QStringLiteral("role"));
        if (role.isNull()) {
            // An active user without a level gets Normal as soon as chosen.
            st_.gConn.execute(QStringLiteral("UPDATE tb_user SET role=? WHERE user_id=? AND role IS NULL"),
                              {int(userlevel::kNormal), id});
            role = userlevel::kNormal;
        }
        const int level = role.toInt();
        if (level >= userlevel::kAdmin && level <= userlevel::kGuest)
            showLevel(itemOf(short(level)));
    } catch (const std::exception& e) {
        qCWarning(lcClient) << "FrmUserRight::List1_Click:" << e.what();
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
            prompt::message(LangText(st_, msgid::kManagerLevelRefused), caption(), prompt::Icon::Exclamation,
                            prompt::Buttons::Ok, prompt::Answer::Ok, widget());
        } catch (const std::exception& e) {
            qCWarning(lcClient) << "FrmUserRight::cmdSave_Click:" << e.what();
        }
        return;
    }
    if (marked < 0)
        return;  // nothing marked: nothing to write
    const QString id = chosenId();
    try {
        bool vanished = false;
        {
            odbc::Transaction t(st_.gConn);
            vanished = st_.gConn.scalar(QStringLiteral("SELECT count(*) FROM tb_user WHERE user_id=? FOR UPDATE"), {id})
                           .toLongLong() != 1;
            if (!vanished) {
                if (marked == kInvalid)
                    st_.gConn.execute(QStringLiteral("UPDATE tb_user SET status='N' WHERE user_id=?"), {id});
                else
                    st_.gConn.execute(QStringLiteral("UPDATE tb_user SET role=?, status='Y' WHERE user_id=?"),
                                      {marked + userlevel::kAdmin, id});
                t.commit();
            }
        }  // rolled back unless committed, so no lock waits with a box
        if (vanished) {
            prompt::message(QStringLiteral("error！"), caption(), prompt::Icon::Critical, prompt::Buttons::Ok,
                            prompt::Answer::Ok, widget());
            return;
        }
        showDone(QStringLiteral("用户级别设置成功！"));
    } catch (const std::exception& e) {
        qCWarning(lcClient) << "FrmUserRight::cmdSave_Click:" << e.what();
        return;
    }
    clearLists();
    LoadUserList();
}

void FrmUserRight::cmdDel_Click() {
    if (!ui || !ui->List1->currentItem())
        return;
    try {
        st_.gConn.execute(QStringLiteral("DELETE FROM tb_user WHERE user_id=?"), {chosenId()});
        showDone(QStringLiteral("用户级别设置成功！"));
    } catch (const std::exception& e) {
        showFailure(e);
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
    st_.windows->close(QStringLiteral("FrmChgPwd"));
    st_.windows->open(QStringLiteral("FrmChgPwd"));
}

void FrmUserRight::cmdadd_Click() {
    if (st_.windows)
        st_.windows->open(QStringLiteral("frmAddUser"));
}

void FrmUserRight::cmdExit_Click() { unload(); }
