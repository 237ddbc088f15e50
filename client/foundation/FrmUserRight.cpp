#include "client/foundation/FrmUserRight.h"

#include "ui_FrmUserRight.h"

#include "client/foundation/AppState.h"
#include "client/foundation/FormUtil.h"
#include "client/foundation/Language.h"
#include "client/foundation/WindowRegistry.h"
#include "client/foundation/frmSplash.h"
#include "platform/prompt/Prompt.h"

#include <QKeySequence>
#include <QListWidget>
#include <QShortcut>

#include <algorithm>

namespace {

constexpr int kInvalid = 4;

}  // namespace

FrmUserRight::FrmUserRight(AppState& st) : MdiForm(st, QStringLiteral("FrmUserRight")) {}
FrmUserRight::~FrmUserRight() = default;

const QStringList& FrmUserRight::levelNames() {
    static const QStringList names{QStringLiteral("Admin"), QStringLiteral("Manager"), QStringLiteral("Normal"),
                                   QStringLiteral("Guest"), QStringLiteral("Invalid")};
    return names;
}

QWidget* FrmUserRight::createControls() {
    auto* w = new QWidget;
    ui = std::make_unique<Ui::FrmUserRight>();
    ui->setupUi(w);
    ui->Picture1->setPixmap(productPicture(ui->Picture1->minimumSize()));
    connect(ui->List1, &QListWidget::currentRowChanged, this, &FrmUserRight::List1_Click);
    // The current level is the marked one, however it became current: a
    // click, the arrow keys, Home, End or a typed letter.
    connect(ui->List2, &QListWidget::currentRowChanged, this, &FrmUserRight::List2_Click);
    connect(ui->cmdSave, &QPushButton::clicked, this, &FrmUserRight::cmdSave_Click);
    connect(ui->cmdDel, &QPushButton::clicked, this, &FrmUserRight::cmdDel_Click);
    connect(ui->cmdUpd, &QPushButton::clicked, this, &FrmUserRight::cmdUpd_Click);
    connect(ui->cmdadd, &QPushButton::clicked, this, &FrmUserRight::cmdadd_Click);
    connect(ui->cmdExit, &QPushButton::clicked, this, &FrmUserRight::cmdExit_Click);
    auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), w, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(esc, &QShortcut::activated, this, &FrmUserRight::cmdExit_Click);
    return w;
}

QString FrmUserRight::caption() const { return widget() ? widget()->windowTitle() : QString(); }

void FrmUserRight::Form_Load() {
    clearLists();
    LoadUserList();
    LoadFormLanguage(st_, widget());
    placeWindow(*this);
    const bool admin = st_.gUserRole == 1;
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
        rsUser = st_.gUserRole == 1
                     ? st_.gConn.query(QStringLiteral("SELECT user_id, user_name, status, role FROM tb_user"))
                     : st_.gConn.query(
                           QStringLiteral("SELECT user_id, user_name, status, role FROM tb_user WHERE role > ?"),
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
    } catch (const std::exception&) {
    }
    if (st_.gUserRole > 2) {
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
    try {
        const QString id = chosenId();
        const int idCol = rsUser.fieldIndex(QStringLiteral("user_id"));
        rsUser.setFilterIf([id, idCol](const odbc::Recordset& rs, int raw) {
            return rs.rawValue(raw, idCol).toString() == id;
        });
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
            st_.gConn.execute(QStringLiteral("UPDATE tb_user SET role=3 WHERE user_id=? AND role IS NULL"), {id});
            role = 3;
        }
        const int level = role.toInt();
        if (level >= 1 && level <= 4)
            showLevel(level - 1);
    } catch (const std::exception&) {
    }
}

void FrmUserRight::List2_Click() { markOnly(ui->List2->currentRow()); }

void FrmUserRight::cmdSave_Click() {
    int marked = -1;
    for (int i = 0; i < ui->List2->count(); ++i)
        if (ui->List2->item(i)->checkState() == Qt::Checked) {
            marked = i;
            break;
        }
    const int current = ui->List2->currentRow();
    // A Manager never hands out Admin or Manager, whichever way the item got marked.
    if (st_.gUserRole == 2 && (current == 0 || current == 1 || marked == 0 || marked == 1)) {
        try {
            prompt::message(LangText(st_, 301), caption(), prompt::Icon::Exclamation, prompt::Buttons::Ok,
                            prompt::Answer::Ok, widget());
        } catch (const std::exception&) {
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
            vanished = st_.gConn
                           .scalar(QStringLiteral("SELECT count(*) FROM tb_user WHERE user_id=? FOR UPDATE"), {id})
                           .toLongLong() != 1;
            if (!vanished) {
                if (marked == kInvalid)
                    st_.gConn.execute(QStringLiteral("UPDATE tb_user SET status='N' WHERE user_id=?"), {id});
                else
                    st_.gConn.execute(QStringLiteral("UPDATE tb_user SET role=?, status='Y' WHERE user_id=?"),
                                      {marked + 1, id});
                t.commit();
            }
        }  // rolled back unless committed, so no lock waits with a box
        if (vanished) {
            prompt::message(QStringLiteral("error！"), caption(), prompt::Icon::Critical, prompt::Buttons::Ok,
                            prompt::Answer::Ok, widget());
            return;
        }
        prompt::message(LangText(st_, 292), QStringLiteral("用户级别设置成功！"), prompt::Icon::Information,
                        prompt::Buttons::Ok, prompt::Answer::Ok, widget());
    } catch (const std::exception&) {
        return;
    }
    clearLists();
    LoadUserList();
}

void FrmUserRight::cmdDel_Click() {
    if (!ui->List1->currentItem())
        return;
    try {
        st_.gConn.execute(QStringLiteral("DELETE FROM tb_user WHERE user_id=?"), {chosenId()});
        prompt::message(LangText(st_, 292), QStringLiteral("用户级别设置成功！"), prompt::Icon::Information,
                        prompt::Buttons::Ok, prompt::Answer::Ok, widget());
    } catch (const odbc::DbError& e) {
        prompt::message(e.description(), caption(), prompt::Icon::Critical, prompt::Buttons::Ok, prompt::Answer::Ok,
                        widget());
        return;
    } catch (const std::exception& e) {
        prompt::message(QString::fromUtf8(e.what()), caption(), prompt::Icon::Critical, prompt::Buttons::Ok,
                        prompt::Answer::Ok, widget());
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
