/*
 * Runs the login window: the password box masks input with '#', each box selects its whole text on
 * focus, and OK checks the trimmed id against the user records and the password with
 * verifyPassword. A successful login stores the user's id, name and role in AppState, sets the
 * low-stock warning flag, remembers the id in memory and in the config file, shows the main window
 * and closes this one. Cancel, or closing the window before a login, ends the program.
 */
#include "client/foundation/frmLogin.h"

#include "client/foundation/AppState.h"
#include "client/foundation/ClientStartup.h"
#include "client/foundation/Codes.h"
#include "client/foundation/Feedback.h"
#include "client/foundation/FormUtil.h"
#include "client/foundation/Language.h"
#include "client/foundation/MdiFrmMain.h"
#include "client/foundation/Password.h"
#include "client/foundation/Users.h"
#include "client/foundation/frmSplash.h"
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

frmLogin::frmLogin(AppState& st, ClientShell& shell) : QWidget(nullptr), st_(st), shell_(shell) {
    ui.setUp(this);
    setAttribute(Qt::WA_DeleteOnClose);
    // Parenting the style to the password box deletes it with the box, since setStyle does not
    // take ownership of the style.
    auto* mask = new HashMaskStyle;
    mask->setParent(ui->TxtPwd);
    ui->TxtPwd->setStyle(mask);
    ui->Picture1->setPixmap(productPicture(ui->Picture1->minimumSize()));

    pressFocusedButtonsByEnter(this);
    // Enter in the id box moves on like Tab; Enter in the password box submits, just as the OK
    // button does.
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
        // The deferred call runs after the pending mouse press has placed the cursor and cleared
        // the first selection; the immediate call covers focus given by the keyboard.
        QTimer::singleShot(0, box, [box] { box->selectAll(); });
    }
    return QWidget::eventFilter(o, e);
}

void frmLogin::cmdOK_Click() {
    const QString id = ui->txtUserID->text().trimmed();
    // The password is trimmed as well, so spaces at either end of it are never checked.
    const QString pw = ui->TxtPwd->text().trimmed();
    try {
        if (id.isEmpty()) {
            feedback::refuse(this, nullptr, LangText(st_, msgid::kUserNameEmpty), windowTitle());
            return;
        }
        const std::vector<users::LoginUser> found = users::loginMatches(st_.gConn, id);
        // Zero matches or several matches end here without a message, and the window stays open.
        if (found.size() != 1)
            return;
        const users::LoginUser& user = found.front();
        if (!verifyPassword(pw, user.pwd)) {
            feedback::refuse(this, ui->TxtPwd, LangText(st_, msgid::kWrongPassword), windowTitle());
            return;
        }
        st_.gUserID = user.id;
        st_.gUserName = user.name;
        st_.gUserRole = user.role;

        // lowStockCount may be empty; then the count is 0 and no warning is flagged, while one low
        // item or more sets the flag.
        const int low = st_.lowStockCount ? st_.lowStockCount() : 0;
        st_.gHasWarning = low >= 1;

        shell_.mainSetInterval();

        st_.gLastUser = st_.gUserID;
        WriteIniValue(QStringLiteral("LoginInfo"), QStringLiteral("lastUser"), st_.gUserID, st_.gConfigFile);

        if (MdiFrmMain* main = shell_.mainWindow())
            main->show();
        unloadAfterLogin();
    } catch (const std::exception& e) {
        feedback::showFailure(e, windowTitle(), this, "frmLogin::cmdOK_Click", prompt::Icon::Information);
    }
}

void frmLogin::unloadAfterLogin() {
    // The flag must be set before close(): closeEvent runs inside it and would otherwise end the
    // program.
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
