#pragma once
// The server's main window: what the server is for, the notification-area
// icon, the service menus and the 60-second check.

#include "server/ServerState.h"
#include "server/frmAbout.h"

#include <QMainWindow>
#include <QPointer>
#include <QSystemTrayIcon>

#include <memory>

class QLabel;
class QTimer;

namespace Ui {
class Server;
}

namespace server {

// Mouse messages the icon reports, as the notification area numbers them.
constexpr int kWmLButtonDblClk = 0x203;
constexpr int kWmRButtonUp = 0x205;

class Server : public QMainWindow {
    Q_OBJECT
public:
    explicit Server(ServerState& st, QWidget* parent = nullptr);
    ~Server() override;

    void Form_Load();

    Ui::Server* form() const { return ui.get(); }
    QTimer* Timer1() const { return timer_; }
    QLabel* picHook() const { return picHook_; }
    QSystemTrayIcon* trayIcon() const { return tray_; }
    frmAbout* aboutBox() const { return about_.data(); }
    // False where the desktop has no notification area (e.g. offscreen): the
    // program then works from its window alone, and closing it minimises it.
    bool trayAvailable() const { return trayAvailable_; }
    bool iconAdded() const { return iconAdded_; }

    static QStringList infoLines();
    static QString exitQuestion();

public slots:
    void cmdHide_Click();
    void cmdEnd_Click();
    void mnuOpenMain_Click();
    void mnuExit_Click();
    void mnuStartDb_Click();
    void mnuCloseDB_Click();
    void mnuAboutServer_Click();
    void mnuHelpOnline_Click();
    void picHook_MouseDown(int message);
    void Timer1_Timer();

protected:
    void closeEvent(QCloseEvent* e) override;  // Form_Unload
    void changeEvent(QEvent* e) override;      // Form_Activate

private:
    void trayActivated(QSystemTrayIcon::ActivationReason reason);
    // Closing and 隐藏主窗口: hide where the icon can bring the window back.
    void putAway();
    void removeIcon();

    ServerState& st_;
    std::unique_ptr<Ui::Server> ui;
    QTimer* timer_ = nullptr;
    QLabel* picHook_ = nullptr;
    QSystemTrayIcon* tray_ = nullptr;
    QPointer<frmAbout> about_;
    bool trayAvailable_ = false;
    bool iconAdded_ = false;
};

}  // namespace server
