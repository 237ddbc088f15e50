#include "client/foundation/frmLogin.h"

#include "client/foundation/AppState.h"
#include "client/foundation/ClientStartup.h"
#include "client/foundation/Codes.h"
#include "client/foundation/FormUtil.h"
#include "client/foundation/Language.h"
#include "client/foundation/MdiFrmMain.h"
#include "client/foundation/Password.h"
#include "client/foundation/frmSplash.h"
#include "platform/prompt/Prompt.h"
#include "ui_frmLogin.h"

#include <QCloseEvent>
#include <QProxyStyle>
#include <QTimer>

namespace {

// The password box shows "#" for each typed character.
class HashMaskStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == QStyle::SH_LineEdit_PasswordCharacter)
            return '#';
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

}  // namespace

frmLogin::frmLogin(AppState& st, ClientShell& shell)
    : QWidget(nullptr), st_(st), shell_(shell), ui(std::make_unique<Ui::frmLogin>()) {
    ui->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    auto* mask = new HashMaskStyle;
    mask->setParent(ui->TxtPwd);
    ui->TxtPwd->setStyle(mask);
    ui->Picture1->setPixmap(productPicture(ui->Picture1->minimumSize()));

    pressFocusedButtonsByEnter(this);
    installEnterAsTab(ui->txtUserID);                                              // txtUserID_KeyPress
    connect(ui->TxtPwd, &QLineEdit::returnPressed, this, &frmLogin::cmdOK_Click);  // TxtPwd_KeyPress
    connect(ui->cmdOk, &QPushButton::clicked, this, &frmLogin::cmdOK_Click);
    connect(ui->cmdCancel, &QPushButton::clicked, this, &frmLogin::cmdCancel_Click);
    ui->txtUserID->installEventFilter(this);
    ui->TxtPwd->installEventFilter(this);
}

frmLogin::~frmLogin() = default;

QLineEdit* frmLogin::txtUserID() const { return ui->txtUserID; }
QLineEdit* frmLogin::TxtPwd() const { return ui->TxtPwd; }

void frmLogin::Form_Load() {
    st_.gLangIdx = 2;
    ui->txtUserID->setText(st_.gLastUser);
    setWindowTitle(AppState::kClientTitle);
}

bool frmLogin::eventFilter(QObject* o, QEvent* e) {
    // txtUserID_GotFocus, TxtPwd_GotFocus: the whole text selected (after the
    // click that gave the focus has placed the cursor).
    if (e->type() == QEvent::FocusIn && (o == ui->txtUserID || o == ui->TxtPwd)) {
        auto* box = static_cast<QLineEdit*>(o);
        box->selectAll();
        QTimer::singleShot(0, box, [box] { box->selectAll(); });
    }
    return QWidget::eventFilter(o, e);
}

void frmLogin::NewUserRecordset() {
    gUserRs = std::make_unique<odbc::Recordset>(
        st_.gConn.query(QStringLiteral("select * from tb_user where status='Y' order by user_name desc")));
}

void frmLogin::cmdOK_Click() {
    const QString id = ui->txtUserID->text().trimmed();
    const QString pw = ui->TxtPwd->text().trimmed();
    try {
        if (id.isEmpty()) {
            prompt::message(LangText(st_, msgid::kUserNameEmpty), windowTitle(), prompt::Icon::Exclamation,
                            prompt::Buttons::Ok, prompt::Answer::Ok, this);
            return;
        }
        NewUserRecordset();
        odbc::Recordset& rs = *gUserRs;
        const int nameCol = rs.fieldIndex(QStringLiteral("user_name"));
        const int idCol = rs.fieldIndex(QStringLiteral("user_id"));
        // Compared as values, without regard to letter case (as the recordset filter does).
        rs.setFilterIf([&](const odbc::Recordset& r, int raw) {
            const QVariant n = r.rawValue(raw, nameCol);
            const QVariant u = r.rawValue(raw, idCol);
            return (!n.isNull() && n.toString().compare(id, Qt::CaseInsensitive) == 0) ||
                   (!u.isNull() && u.toString().compare(id, Qt::CaseInsensitive) == 0);
        });
        if (rs.recordCount() != 1)
            return;
        rs.moveFirst();
        if (!verifyPassword(pw, rs.field(QStringLiteral("pwd")))) {
            prompt::message(LangText(st_, msgid::kWrongPassword), windowTitle(), prompt::Icon::Exclamation,
                            prompt::Buttons::Ok, prompt::Answer::Ok, this);
            ui->TxtPwd->setFocus();
            ui->TxtPwd->selectAll();
            return;
        }
        st_.gUserID = rs.field(QStringLiteral("user_id")).toString();
        st_.gUserName = rs.field(QStringLiteral("user_name")).toString();
        const QVariant role = rs.field(QStringLiteral("role"));
        st_.gUserRole = (role.isNull() || !role.isValid()) ? userlevel::kNormal : static_cast<short>(role.toInt());

        const int low = st_.lowStockCount ? st_.lowStockCount() : 0;
        st_.gHasWarning = low >= 1;

        shell_.mainSetInterval();

        st_.gLastUser = st_.gUserID;
        WriteIniValue(QStringLiteral("LoginInfo"), QStringLiteral("lastUser"), st_.gUserID, st_.gConfigFile);

        if (MdiFrmMain* main = shell_.mainWindow())
            main->show();
        unloadAfterLogin();
    } catch (const odbc::DbError& e) {
        prompt::message(e.description(), windowTitle(), prompt::Icon::Information, prompt::Buttons::Ok,
                        prompt::Answer::Ok, this);
    } catch (const std::exception& e) {
        prompt::message(QString::fromUtf8(e.what()), windowTitle(), prompt::Icon::Information, prompt::Buttons::Ok,
                        prompt::Answer::Ok, this);
    }
}

void frmLogin::unloadAfterLogin() {
    loggedIn_ = true;
    close();  // deletes the window (WA_DeleteOnClose)
}

void frmLogin::cmdCancel_Click() { endProgram(st_); }

void frmLogin::closeEvent(QCloseEvent* e) {
    // The close box is the cancel: the program ends, unless the login just
    // succeeded or the main window is on screen.
    if (!loggedIn_ && !(shell_.mainWindow() && shell_.mainWindow()->isVisible()) && isVisible()) {
        endProgram(st_);
    }
    e->accept();
}
