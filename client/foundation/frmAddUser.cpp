#include "client/foundation/frmAddUser.h"

#include "ui_frmAddUser.h"

#include "client/foundation/AppState.h"
#include "client/foundation/FormUtil.h"
#include "client/foundation/Language.h"
#include "client/foundation/Password.h"
#include "client/foundation/WindowRegistry.h"
#include "client/foundation/frmSplash.h"
#include "platform/prompt/Prompt.h"

#include <QApplication>
#include <QKeySequence>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QShortcut>

namespace {

constexpr int kDescMax = 255;

bool refuse(const QString& text, const QString& caption, QWidget* owner) {
    prompt::message(text, caption, prompt::Icon::Exclamation, prompt::Buttons::Ok, prompt::Answer::Ok, owner);
    return false;
}

bool hasQuoteOrComma(const QString& s) { return s.contains(QLatin1Char('\'')) || s.contains(QLatin1Char(',')); }

}  // namespace

void UserBoxes::setUp() {
    for (QLineEdit* box : {txtLoginId, txtUserName, txtPwd1, txtpwd2})
        installEnterAsTab(box);
    for (QLineEdit* box : {txtPwd1, txtpwd2})
        box->setAttribute(Qt::WA_InputMethodEnabled, false);
    for (QLineEdit* box : {txtUserName, txtPwd1, txtpwd2})
        limitChars(box);
    limitChars(txtUserDesc, kDescMax);
}

QString UserBoxes::desc() const { return txtUserDesc->toPlainText().trimmed(); }

bool UserBoxes::check(AppState& st, const QString& caption, QWidget* owner, bool passwordRequired) const {
    try {
        if (hasQuoteOrComma(txtLoginId->text()))
            return refuse(LangText(st, 302), caption, owner);
        if (hasQuoteOrComma(txtUserName->text()))
            return refuse(LangText(st, 303), caption, owner);
        QString d = txtUserDesc->toPlainText();
        if (d.contains(QLatin1Char('\''))) {
            txtUserDesc->setPlainText(d.replace(QLatin1Char('\''), QLatin1Char('|')));
            return false;
        }
        if (d.contains(QLatin1Char(','))) {
            txtUserDesc->setPlainText(d.replace(QLatin1Char(','), QChar(0xFF0C)));
            return false;
        }
        if (txtUserName->text().trimmed().isEmpty())
            return refuse(LangText(st, 283), caption, owner);
        // Both boxes left empty keep the stored password (edit window only).
        if (!passwordRequired && txtPwd1->text().isEmpty() && txtpwd2->text().isEmpty())
            return true;
        if (txtPwd1->text() != txtpwd2->text())
            return refuse(LangText(st, 307), caption, owner);
        const QString pw = txtPwd1->text().trimmed();
        if (pw.isEmpty())
            return refuse(LangText(st, 304), caption, owner);
        if (charCount(pw) < 3)
            return refuse(LangText(st, 305), caption, owner);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

frmAddUser::frmAddUser(AppState& st) : MdiForm(st, QStringLiteral("frmAddUser")) {}
frmAddUser::~frmAddUser() = default;

QWidget* frmAddUser::createControls() {
    auto* w = new QWidget;
    ui = std::make_unique<Ui::frmAddUser>();
    ui->setupUi(w);
    boxes_ = {ui->txtLoginId, ui->txtUserName, ui->txtPwd1, ui->txtpwd2, ui->txtUserDesc};
    boxes_.setUp();
    ui->Picture1->setPixmap(productPicture(ui->Picture1->minimumSize()));
    connect(ui->cmdSave, &QPushButton::clicked, this, &frmAddUser::cmdSave_Click);
    connect(ui->cmdCancel, &QPushButton::clicked, this, &frmAddUser::cmdCancel_Click);
    auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), w, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(esc, &QShortcut::activated, this, &frmAddUser::cmdCancel_Click);
    return w;
}

QString frmAddUser::caption() const { return widget() ? widget()->windowTitle() : QString(); }

void frmAddUser::Form_Load() {
    LoadFormLanguage(st_, widget());
    placeWindow(*this);
}

bool frmAddUser::CheckInput() {
    if (!boxes_.check(st_, caption(), widget(), true))
        return false;
    try {
        const long long n = st_.gConn.scalar(QStringLiteral("SELECT count(*) FROM tb_user WHERE user_id=?"),
                                             {ui->txtLoginId->text().trimmed()})
                                .toLongLong();
        if (n > 0)
            return refuse(LangText(st_, 306), caption(), widget());
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void frmAddUser::cmdSave_Click() {
    if (!CheckInput())
        return;
    try {
        st_.gConn.execute(QStringLiteral("INSERT INTO tb_user (user_id, user_name, user_desc, pwd, status, filler) "
                                         "VALUES (?,?,?,?,'Y',?)"),
                          {ui->txtLoginId->text().trimmed(), ui->txtUserName->text().trimmed(), boxes_.desc(),
                           hashPassword(ui->txtPwd1->text()), st_.gUserID});
        prompt::message(LangText(st_, 292), QStringLiteral("添加用户成功！"), prompt::Icon::Information,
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
    QApplication::processEvents();
    unload();
    // The level window loads afresh so that it lists the new user.
    if (st_.windows && st_.windows->isRegistered(QStringLiteral("FrmUserRight"))) {
        st_.windows->close(QStringLiteral("FrmUserRight"));
        st_.windows->open(QStringLiteral("FrmUserRight"));
    }
}

void frmAddUser::cmdCancel_Click() { unload(); }
