#include "client/foundation/frmAddUser.h"

#include "ui_frmAddUser.h"

#include "client/foundation/AppState.h"
#include "client/foundation/Codes.h"
#include "client/foundation/FormUtil.h"
#include "client/foundation/Language.h"
#include "client/foundation/Log.h"
#include "client/foundation/Password.h"
#include "client/foundation/WindowRegistry.h"
#include "platform/prompt/Prompt.h"

#include <QApplication>

template class UserRecordForm<Ui::frmAddUser>;

frmAddUser::frmAddUser(AppState& st) : UserRecordForm(st, QStringLiteral("frmAddUser")) {}
frmAddUser::~frmAddUser() = default;

void frmAddUser::Form_Load() {
    LoadFormLanguage(st_, widget());
    placeWindow(*this);
}

bool frmAddUser::CheckInput() {
    if (!boxes_.check(st_, caption(), widget(), true))
        return false;
    try {
        const long long n = st_.gConn
                                .scalar(QStringLiteral("SELECT count(*) FROM tb_user WHERE user_id=?"),
                                        {ui->txtLoginId->text().trimmed()})
                                .toLongLong();
        if (n > 0) {
            prompt::message(LangText(st_, msgid::kLoginIdExists), caption(), prompt::Icon::Exclamation,
                            prompt::Buttons::Ok, prompt::Answer::Ok, widget());
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        qCWarning(lcClient) << "frmAddUser::CheckInput:" << e.what();
        return false;
    }
}

void frmAddUser::cmdSave_Click() {
    if (!ui || !CheckInput())
        return;
    try {
        // The hash has a salt of its own: a lost reply is answered by the row.
        const QString id = ui->txtLoginId->text().trimmed(), hash = hashPassword(ui->txtPwd1->text());
        st_.gConn.executeFindingOut(
            QStringLiteral("INSERT INTO tb_user (user_id, user_name, user_desc, pwd, status, filler) "
                           "VALUES (?,?,?,?,'Y',?)"),
            {id, ui->txtUserName->text().trimmed(), boxes_.desc(), hash, st_.gUserID},
            QStringLiteral("SELECT count(*) FROM tb_user WHERE user_id=? AND pwd=?"), {id, hash});
        showDone(QStringLiteral("添加用户成功！"));
    } catch (const std::exception& e) {
        showFailure(e);
        return;
    }
    QApplication::processEvents();
    unload();
    // The level window loads afresh so that it lists the new user.
    if (st_.windows && st_.windows->isRegistered(QStringLiteral("FrmUserRight"))) {
        st_.windows->close(QStringLiteral("FrmUserRight"));
        st_.windows->open(QStringLiteral("FrmUserRight"));
    }
}
