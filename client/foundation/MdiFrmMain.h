#pragma once
// The client's main window: the MDI frame with the menus, the toolbar, the
// status bar and the low-stock warning blink. Top-level; owned by the
// ClientShell, created at the first login after a start or a log-out.

#include "client/foundation/Codes.h"
#include "client/foundation/MdiForm.h"

#include <QIcon>
#include <QMainWindow>

#include <functional>

class ClientShell;
class QAction;
class QLabel;
class QMdiArea;
class QTimer;
struct AppState;

namespace Ui {
class MdiFrmMain;
}

class MdiFrmMain : public QMainWindow {
    Q_OBJECT
public:
    MdiFrmMain(AppState& st, ClientShell& shell);
    ~MdiFrmMain() override;

    void MDIForm_Load();

    // Starts or stops the warning blink from gHasWarning.
    void setInterval();
    // Toolbar actions by index: 1 new goods, 3 balance list, 4 low-stock report.
    void MnuTolbar(short Index);

    QMdiArea* mdiArea() const;
    QTimer* Timer1() const { return timer_; }
    QAction* toolbarButton(int index) const;  // 1, 3, 4 (2 is the separator)
    QLabel* panel(int index) const;           // status-bar panels 1 to 3

    // The blink's state: image index of button 4 (61 plain, 62 warning).
    int warnImage() const { return warnImage_; }
    bool blinkOn() const { return blinkOn_; }
    double warnStart() const { return warnStart_; }
    // Seconds since midnight (with fraction); tests put a fixed clock here.
    std::function<double()> secondsOfDay;

public slots:
    void Timer1_Timer();
    void Toolbar1_ButtonClick(QAction* button);

    void mnuInfoInput_Click();
    void mnuInfoSchEditDel_Click();
    void mnuInData_Click();
    void mnuInSch_Click();
    void mnuOutData_Click();
    void mnuOutSch_Click();
    void mnuBackData_Click();
    void mnuBackSch_Click();
    void mnuAdjustData_Click();
    void mnuAdjustSch_Click();
    void mnuStkStakLeft_Click();
    void MnuStkStatnn_Click();
    void mnuMoneyTotalSch_Click();
    void mnuMoneyListSch_Click();
    void mnuWarning_Click();
    void mnuUserRight_Click();
    void mnuRgTime_Click();
    void mnuExchange_Click();
    void mnuchgPwd_Click();
    void mnuLang2_Click();
    void mnuWindow0_Click();
    void mnuWindow1_Click();
    void mnuWindow2_Click();
    void mnuHelpOnLine_Click();
    void mnuLogOut_Click();
    void mnuStarExit_Click();

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void ApplyRoleMenus();
    void SetToolbarLanguage(short langIdx);
    void writeStatusBar();
    void showWarnImage(int index);
    void openWindow(const QString& name);
    void fillWindowList();
    QString langTextOr(int id, const QString& fallback = {});

    AppState& st_;
    ClientShell& shell_;
    FormUi<Ui::MdiFrmMain> ui;
    QTimer* timer_ = nullptr;
    QLabel* panels_[3] = {nullptr, nullptr, nullptr};
    QIcon image61_, image62_;
    int warnImage_ = image::kWarnPlain;
    bool blinkOn_ = false;
    double warnStart_ = 0;
    QList<QAction*> windowListActions_;
};
