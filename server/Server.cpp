/*
 * The server's main window shows a fixed text about the server and owns the notification-area
 * icon, the pop-up menu and a one-minute timer. It routes button and menu clicks to the service
 * functions of DbService. The constructor builds the widgets and connections, and Form_Load must
 * follow it to set up the icon, start the timer and show the window. Closing the window only hides
 * or minimises it. The program ends through the confirmed exit command, or through the timer once
 * the database is marked out of service, and both paths call the state's endProgram.
 */
#include "server/Server.h"

#include "platform/desktop/Opener.h"
#include "platform/prompt/Prompt.h"
#include "server/AppIcon.h"
#include "server/DbService.h"
#include "server/Log.h"
#include "server/frmAbout.h"
#include "ui_Server.h"

#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QTimer>
#include <QUrl>

namespace server {

namespace {
const QString kCrLf = QStringLiteral("\r\n");
}

Server::Server(ServerState& st, QWidget* parent) : QMainWindow(parent), st_(st), ui(std::make_unique<Ui::Server>()) {
    ui->setupUi(this);
    // Only the title and close button are requested together with the fixed-size hint, so the
    // window has no maximise or minimise button and cannot be resized.
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setWindowIcon(appIcon());
    // A separator with a text draws the text as a section heading.
    ui->mnu0001->setText(QString());
    ui->mnu0001->setSeparator(true);

    QFont f(QStringLiteral("宋体"));
    f.setPointSizeF(15.75);
    ui->txtInfo->setFont(f);
    ui->txtInfo->setPlainText(infoLines().join(u'\n'));

    timer_ = new QTimer(this);
    timer_->setObjectName(QStringLiteral("Timer1"));
    // picHook_ is never shown: it only holds the 32-pixel icon that Form_Load hands to the tray
    // icon.
    picHook_ = new QLabel(this);
    picHook_->setObjectName(QStringLiteral("picHook"));
    picHook_->setPixmap(appIcon().pixmap(32, 32));
    picHook_->setVisible(false);
    tray_ = new QSystemTrayIcon(this);
    tray_->setObjectName(QStringLiteral("trayIcon"));

    connect(ui->cmdHide, &QPushButton::clicked, this, &Server::cmdHide_Click);
    connect(ui->cmdEnd, &QPushButton::clicked, this, &Server::cmdEnd_Click);
    connect(ui->mnuOpenMain, &QAction::triggered, this, &Server::mnuOpenMain_Click);
    connect(ui->mnuExit, &QAction::triggered, this, &Server::mnuExit_Click);
    connect(ui->mnuStartDb, &QAction::triggered, this, &Server::mnuStartDb_Click);
    connect(ui->mnuCloseDB, &QAction::triggered, this, &Server::mnuCloseDB_Click);
    connect(ui->mnuAboutServer, &QAction::triggered, this, &Server::mnuAboutServer_Click);
    connect(ui->mnuHelpOnline, &QAction::triggered, this, &Server::mnuHelpOnline_Click);
    connect(timer_, &QTimer::timeout, this, &Server::Timer1_Timer);
    connect(tray_, &QSystemTrayIcon::activated, this, &Server::trayActivated);

    // 7200 x 3510 twips outside; the frame and caption take their share.
    setFixedSize(twipsToPixels(7200) - 8, twipsToPixels(3510) - 30);
}

// Destruction hides the icon so it does not linger in the notification area.
Server::~Server() { removeIcon(); }

QStringList Server::infoLines() {
    return {QString(), QStringLiteral("服务端主要负责处理数据，以及响应客"), QStringLiteral("户端发送的数据请求:"),
            QString(), QStringLiteral("1)服务端必须处于工作状态，客户端才"), QStringLiteral("能正常使用。")};
}

QString Server::exitQuestion() {
    return QStringLiteral("如果退出,客户端将无法正常使用本系统。") + kCrLf + QStringLiteral("确实要退出吗?") + kCrLf +
           kCrLf + QStringLiteral("点击[ok]退出；点击[Cancel]取消操作。") + kCrLf + kCrLf;
}

void Server::Form_Load() {
    // The tray takes its icon from picHook_'s pixmap, so the constructor must have set that pixmap
    // first.
    tray_->setIcon(QIcon(picHook_->pixmap()));
    // The tooltip is cut to at most 63 characters.
    tray_->setToolTip(kServerTitle.left(63));
    // Without a notificationAreaAvailable callback the area counts as missing.
    trayAvailable_ = st_.notificationAreaAvailable ? st_.notificationAreaAvailable() : false;
    if (trayAvailable_) {
        tray_->show();
        iconAdded_ = true;
    } else {
        qInfo(
            "Skev_Server: no notification area on this desktop; the icon is not shown, "
            "the window offers every command");
    }
    // The pop-up menu's entry in the menu bar stays hidden; the menu is only shown as a context
    // menu.
    ui->mnuPop->menuAction()->setVisible(false);
    setWindowTitle(kServerTitle);
    // The check runs every 60000 ms, see Timer1_Timer.
    timer_->setInterval(60000);
    timer_->start();
    // The window is centred in the available area of the primary screen; with no screen it stays
    // where it is.
    if (const QScreen* s = QGuiApplication::primaryScreen()) {
        const QRect r = s->availableGeometry();
        move(r.center() - QPoint(width() / 2, height() / 2));
    }
    show();
}

void Server::removeIcon() {
    // Only an icon that was shown is hidden, and the flag is cleared so that a second call does
    // nothing.
    if (iconAdded_)
        tray_->hide();
    iconAdded_ = false;
}

void Server::closeEvent(QCloseEvent* e) {
    // The close is refused: closing never ends the program, it only puts the window away.
    e->ignore();
    putAway();
}

void Server::putAway() {
    // Hidden, the window comes back only through the icon: without one it
    // stays on the task bar, minimised.
    if (trayAvailable_)
        hide();
    else
        showMinimized();
}

void Server::changeEvent(QEvent* e) {
    // Becoming the active window restores the default cursor.
    if (e->type() == QEvent::ActivationChange && isActiveWindow())
        unsetCursor();
    QMainWindow::changeEvent(e);
}

void Server::cmdHide_Click() { putAway(); }

void Server::cmdEnd_Click() { mnuExit_Click(); }

void Server::mnuOpenMain_Click() {
    ui->mnuPop->menuAction()->setVisible(false);
    // Only the minimised bit is cleared, so the window comes back in its earlier state.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void Server::mnuExit_Click() {
    // The default answer is Ok; any other answer keeps the program running.
    const auto answer = prompt::message(exitQuestion(), kServerTitle, prompt::Icon::Question, prompt::Buttons::OkCancel,
                                        prompt::Answer::Ok, this);
    if (answer != prompt::Answer::Ok)
        return;
    // The service is stopped silently before the icon and the timer go and the program is told to
    // end.
    StopDbService(st_, false);
    removeIcon();
    timer_->stop();
    st_.endProgram();
}

void Server::mnuStartDb_Click() {
    // The flag is set before the restart, so the timer keeps the program alive even when the
    // restart fails.
    st_.gDbInService = true;
    try {
        // A silent stop comes first to clear a running or registered service; only the start shows
        // its success message.
        StopDbService(st_, false);
        StartDbService(st_, true);
    } catch (...) {
        logCaught("mnuStartDb_Click:");
    }
}

void Server::mnuCloseDB_Click() {
    // The flag is cleared before the stop, so the next timer tick ends the program whatever the
    // stop's result.
    st_.gDbInService = false;
    try {
        StopDbService(st_, true);
    } catch (...) {
        logCaught("mnuCloseDB_Click:");
    }
}

void Server::mnuAboutServer_Click() {
    // One about box at a time: the QPointer turns null when the box, deleted on close, goes away,
    // and the next click makes a new one.
    if (!about_) {
        about_ = new frmAbout(this);
        about_->setAttribute(Qt::WA_DeleteOnClose);
    }
    about_->show();
    about_->raise();
    about_->activateWindow();
}

void Server::mnuHelpOnline_Click() {
    // An empty help address does nothing.
    const QString url = st_.inst.helpUrl.trimmed();
    if (url.isEmpty())
        return;
    // fromUserInput adds a scheme to a bare host name before it is opened; when nothing opens it,
    // the user is told, with the address as entered.
    if (!desktop::openWithDefaultApp(QUrl::fromUserInput(url).toString()))
        prompt::message(desktop::addressNotOpenedText(url), kServerTitle, prompt::Icon::Exclamation,
                        prompt::Buttons::Ok, prompt::Answer::Ok, this);
}

void Server::trayActivated(QSystemTrayIcon::ActivationReason reason) {
    // A double click and a context request on the icon are translated into the message numbers
    // that picHook_MouseDown understands; other activations are ignored.
    switch (reason) {
        case QSystemTrayIcon::DoubleClick:
            picHook_MouseDown(kWmLButtonDblClk);
            break;
        case QSystemTrayIcon::Context:
            picHook_MouseDown(kWmRButtonUp);
            break;
        default:
            break;
    }
}

void Server::picHook_MouseDown(int message) {
    if (message == kWmLButtonDblClk) {
        unsetCursor();
        mnuOpenMain_Click();
    } else if (message == kWmRButtonUp) {
        // Each right click opens the pop-up at the mouse position while its menu-bar entry stays
        // hidden.
        ui->mnuPop->menuAction()->setVisible(false);
        ui->mnuPop->popup(QCursor::pos());
    }
}

void Server::Timer1_Timer() {
    try {
        // When the flag is false, because the startup connection never opened or the database was
        // closed from the menu, the next tick ends the program.
        if (st_.gDbInService)
            return;
        removeIcon();
        timer_->stop();
        st_.endProgram();
    } catch (...) {
        logCaught("Timer1_Timer:");
    }
}

}  // namespace server
