#include "client/foundation/FrmChgPwd.h"

#include "ui_FrmChgPwd.h"

#include "client/foundation/AppState.h"
#include "client/foundation/FormUtil.h"
#include "client/foundation/Language.h"
#include "client/foundation/Log.h"
#include "client/foundation/Password.h"
#include "platform/prompt/Prompt.h"

#include <QLineEdit>
#include <QPlainTextEdit>

template class UserRecordForm<Ui::FrmChgPwd>;

FrmChgPwd::FrmChgPwd(AppState& st) : UserRecordForm(st, QStringLiteral("FrmChgPwd")) {}
FrmChgPwd::~FrmChgPwd() = default;

QString FrmChgPwd::targetId() const { return st_.gPwdForOther ? st_.gPwdUserID : st_.gUserID; }

void FrmChgPwd::Form_Load() {
    LoadUser();
    LoadFormLanguage(st_, widget());
    placeWindow(*this);
    ui->txtUserName->setFocus();
}

void FrmChgPwd::LoadUser() {
    loadedId_ = targetId();
    hasPassword_ = false;
    try {
        odbc::Recordset rs = st_.gConn.query(
            QStringLiteral("SELECT user_id, user_name, user_desc, pwd FROM tb_user WHERE user_id=?"), {loadedId_});
        if (rs.recordCount() != 1)
            return;
        ui->txtLoginId->setText(rs.field(QStringLiteral("user_id")).toString());
        ui->txtUserName->setText(rs.field(QStringLiteral("user_name")).toString());
        ui->txtUserDesc->setPlainText(rs.field(QStringLiteral("user_desc")).toString());
        // Only the hash is stored: the password boxes stay empty.
        const QVariant pwd = rs.field(QStringLiteral("pwd"));
        hasPassword_ = !pwd.isNull() && !pwd.toString().trimmed().isEmpty();
    } catch (const std::exception& e) {
        qCWarning(lcClient) << "FrmChgPwd::LoadUser:" << e.what();
    }
}

bool FrmChgPwd::CheckInput() { return boxes_.check(st_, caption(), widget(), !hasPassword_); }

void FrmChgPwd::cmdSave_Click() {
    if (!ui || !CheckInput())
        return;
    const bool keepPassword = ui->txtPwd1->text().isEmpty() && ui->txtpwd2->text().isEmpty();
    try {
        QString sql = QStringLiteral("UPDATE tb_user SET user_name=?, user_desc=?, status='Y'");
        QVariantList values{ui->txtUserName->text().trimmed(), boxes_.desc()};
        if (!keepPassword) {
            sql += QStringLiteral(", pwd=?");
            values << hashPassword(ui->txtPwd1->text());
        }
        sql += QStringLiteral(" WHERE user_id=?");
        values << loadedId_;
        bool vanished = false;
        {
            odbc::Transaction t(st_.gConn);
            // An unchanged row reports no changed rows, so the row is looked for
            // first: a user deleted meanwhile is a failure, not a saved edit.
            vanished =
                st_.gConn.scalar(QStringLiteral("SELECT count(*) FROM tb_user WHERE user_id=? FOR UPDATE"), {loadedId_})
                    .toLongLong() != 1;
            if (!vanished) {
                st_.gConn.execute(sql, values);
                t.commit();
            }
        }  // rolled back unless committed, so no lock waits with a box
        if (vanished) {
            prompt::message(QStringLiteral("该用户已不存在，未保存！"), caption(), prompt::Icon::Critical,
                            prompt::Buttons::Ok, prompt::Answer::Ok, widget());
            return;
        }
        showDone(QStringLiteral("密码修改成功！"));
    } catch (const std::exception& e) {
        showFailure(e);
        return;
    }
    unload();
}
