/*
 * The main window's constructor builds the menus' wiring, the toolbar icons, three status-bar
 * panels and the blink timer, and connects each menu action to a slot. Most slots go through
 * openWindow to the window registry in st_.windows. MDIForm_Load fills the status bar, hides or
 * disables items by user role, applies the language and ends the program when another instance is
 * running. setInterval and Timer1_Timer drive the low-stock warning blink, sharing its start time
 * between warnStart_ and the runtime/bgTimer key of the config file. closeEvent closes every child
 * window, asks for confirmation, then shows the login or ends the program depending on
 * gLoggingOut, which the log-out and exit items set before calling close().
 */
#include "client/foundation/MdiFrmMain.h"

#include "client/foundation/AppState.h"
#include "client/foundation/ClientStartup.h"
#include "client/foundation/Codes.h"
#include "client/foundation/Feedback.h"
#include "client/foundation/FormUtil.h"
#include "client/foundation/Language.h"
#include "client/foundation/Users.h"
#include "client/foundation/WindowNames.h"
#include "client/foundation/WindowRegistry.h"
#include "client/foundation/frmLogin.h"
#include "platform/desktop/Opener.h"
#include "platform/prompt/Prompt.h"
#include "ui_MdiFrmMain.h"

#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStyle>
#include <QTime>
#include <QTimer>
#include <QUrl>

#include <cmath>

namespace {

// The warning button's tool tip.
const QString kWarnTip = QStringLiteral("预警");

// Image 61: the plain warning sign; image 62: the lit one shown after a blink.
QIcon drawWarnImage(bool lit) {
    // Draws a 32x32 triangle with an exclamation mark: grey outline and fill for the plain sign,
    // red with a white mark for the lit one; the line from y 11 to 20 is the stroke and the point
    // at y 25 is the dot.
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath tri;
    tri.moveTo(16, 2);
    tri.lineTo(30, 29);
    tri.lineTo(2, 29);
    tri.closeSubpath();
    p.setPen(QPen(lit ? QColor(0x9c, 0x00, 0x06) : QColor(0x60, 0x60, 0x60), 2));
    p.setBrush(lit ? QColor(0xff, 0x30, 0x30) : QColor(0xd8, 0xd8, 0xd8));
    p.drawPath(tri);
    p.setPen(QPen(lit ? Qt::white : QColor(0x60, 0x60, 0x60), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(16, 11, 16, 20);
    p.drawPoint(16, 25);
    return QIcon(pm);
}

// Fractional seconds since midnight, e.g. 13:00:00.250 gives 46800.25; the blink compares such
// values and corrects for a wrap past midnight.
double nowSecondsOfDay() {
    const QTime t = QTime::currentTime();
    return t.msecsSinceStartOfDay() / 1000.0;
}

}  // namespace

// secondsOfDay starts as the real clock. ui.setUp(this) must come first, since every later line
// reaches the controls through ui. With WA_DeleteOnClose, an accepted close deletes this window.
MdiFrmMain::MdiFrmMain(AppState& st, ClientShell& shell)
    : QMainWindow(nullptr), secondsOfDay(nowSecondsOfDay), st_(st), shell_(shell) {
    ui.setUp(this);
    setAttribute(Qt::WA_DeleteOnClose);
    setCentralWidget(ui->mdiArea);

    // A menu's caption is its menuAction: give it the menu's Name so the
    // language table and the level rules reach it like any item.
    for (QMenu* m : findChildren<QMenu*>())
        m->menuAction()->setObjectName(m->objectName());

    // Created stopped and without an interval; setInterval gives it 100 ms and starts it.
    timer_ = new QTimer(this);
    timer_->setObjectName(QStringLiteral("Timer1"));
    connect(timer_, &QTimer::timeout, this, &MdiFrmMain::Timer1_Timer);

    // Panels are named Panel1 to Panel3; only the third gets stretch 1, so it takes the status
    // bar's spare width.
    for (int i = 0; i < 3; ++i) {
        panels_[i] = new QLabel(ui->StatusBar1);
        panels_[i]->setObjectName(QStringLiteral("Panel%1").arg(i + 1));
        panels_[i]->setMinimumWidth(160);
        ui->StatusBar1->addPermanentWidget(panels_[i], i == 2 ? 1 : 0);
    }

    // Both icons are drawn once here and swapped by showWarnImage; button 4 starts with the plain
    // sign.
    image61_ = drawWarnImage(false);
    image62_ = drawWarnImage(true);
    ui->tbButton1->setIcon(style()->standardIcon(QStyle::SP_FileDialogNewFolder));
    ui->tbButton3->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    ui->tbButton4->setIcon(image61_);
    // One handler serves the whole toolbar and maps the triggered action back to an index for
    // MnuTolbar.
    connect(ui->Toolbar1, &QToolBar::actionTriggered, this, &MdiFrmMain::Toolbar1_ButtonClick);

    // Pairs of menu action and member slot, all connected by the loop below; a new menu item needs
    // only a row here.
    const struct {
        QAction* action;
        void (MdiFrmMain::*slot)();
    } items[] = {
        {ui->mnuInfoInput, &MdiFrmMain::mnuInfoInput_Click},
        {ui->mnuInfoSchEditDel, &MdiFrmMain::mnuInfoSchEditDel_Click},
        {ui->mnuInData, &MdiFrmMain::mnuInData_Click},
        {ui->mnuInSch, &MdiFrmMain::mnuInSch_Click},
        {ui->mnuOutData, &MdiFrmMain::mnuOutData_Click},
        {ui->mnuOutSch, &MdiFrmMain::mnuOutSch_Click},
        {ui->mnuBackData, &MdiFrmMain::mnuBackData_Click},
        {ui->mnuBackSch, &MdiFrmMain::mnuBackSch_Click},
        {ui->mnuAdjustData, &MdiFrmMain::mnuAdjustData_Click},
        {ui->mnuAdjustSch, &MdiFrmMain::mnuAdjustSch_Click},
        {ui->mnuStkStakLeft, &MdiFrmMain::mnuStkStakLeft_Click},
        {ui->MnuStkStatnn, &MdiFrmMain::MnuStkStatnn_Click},
        {ui->mnuMoneyTotalSch, &MdiFrmMain::mnuMoneyTotalSch_Click},
        {ui->mnuMoneyListSch, &MdiFrmMain::mnuMoneyListSch_Click},
        {ui->mnuWarning, &MdiFrmMain::mnuWarning_Click},
        {ui->mnuUserRight, &MdiFrmMain::mnuUserRight_Click},
        {ui->mnuRgTime, &MdiFrmMain::mnuRgTime_Click},
        {ui->mnuExchange, &MdiFrmMain::mnuExchange_Click},
        {ui->mnuchgPwd, &MdiFrmMain::mnuchgPwd_Click},
        {ui->mnuLang2, &MdiFrmMain::mnuLang2_Click},
        {ui->mnuWindow0, &MdiFrmMain::mnuWindow0_Click},
        {ui->mnuWindow1, &MdiFrmMain::mnuWindow1_Click},
        {ui->mnuWindow2, &MdiFrmMain::mnuWindow2_Click},
        {ui->mnuHelpOnLine, &MdiFrmMain::mnuHelpOnLine_Click},
        {ui->mnuLogOut, &MdiFrmMain::mnuLogOut_Click},
        {ui->mnuStarExit, &MdiFrmMain::mnuStarExit_Click},
    };
    for (const auto& it : items)
        connect(it.action, &QAction::triggered, this, it.slot);
    // The open-window list at the end of the Window menu is rebuilt each time the menu is about to
    // show.
    connect(ui->mnuWindow, &QMenu::aboutToShow, this, &MdiFrmMain::fillWindowList);
}

MdiFrmMain::~MdiFrmMain() = default;

QMdiArea* MdiFrmMain::mdiArea() const { return ui->mdiArea; }

// Index 2 has no action (the separator), so it and any other unlisted index give nullptr.
QAction* MdiFrmMain::toolbarButton(int index) const {
    switch (index) {
        case 1:
            return ui->tbButton1;
        case 3:
            return ui->tbButton3;
        case 4:
            return ui->tbButton4;
        default:
            return nullptr;
    }
}

// Panels are counted from 1: panel(1) is panels_[0], and an index outside 1 to 3 gives nullptr.
QLabel* MdiFrmMain::panel(int index) const { return index >= 1 && index <= 3 ? panels_[index - 1] : nullptr; }

// Never throws: a failed lookup is logged with its id and the fallback, empty unless given, is
// returned instead.
QString MdiFrmMain::langTextOr(int id, const QString& fallback) {
    try {
        return LangText(st_, id);
    } catch (const std::exception& e) {
        feedback::logFailure(e, QByteArray("MdiFrmMain: text ").append(QByteArray::number(id)).constData());
        return fallback;
    }
}

// Panel 1 gets the short title, panel 2 the user caption followed by the login window's user id
// text, panel 3 the login-time caption followed by the current time.
void MdiFrmMain::writeStatusBar() {
    frmLogin* login = shell_.login();  // loaded hidden when it is not loaded
    panels_[0]->setText(AppState::kShortTitle);
    panels_[1]->setText(langTextOr(msgid::kStatusUser) + login->txtUserID()->text());
    panels_[2]->setText(langTextOr(msgid::kStatusLoginTime) + NowText());
}

void MdiFrmMain::MDIForm_Load() {
    writeStatusBar();
    ApplyRoleMenus();
    blinkOn_ = false;
    // lowStockCount may be unset; the count is then 0, so the warning is cleared and button 4
    // disabled.
    const int low = st_.lowStockCount ? st_.lowStockCount() : 0;
    if (low < 1) {
        st_.gHasWarning = false;
        ui->tbButton4->setEnabled(false);
    }
    // Applies the language, saves the choice and rewrites the status bar, which is why
    // writeStatusBar above is effectively run twice.
    mnuLang2_Click();
    ui->mnuLang1->setEnabled(false);
    ui->mnuLang3->setEnabled(false);
    // Checked after the window is prepared; a second instance is told so and the program ends,
    // with the title left unchanged.
    if (anotherInstanceRunning(st_)) {
        feedback::refuse(this, nullptr, langTextOr(msgid::kAlreadyRunning), windowTitle());
        endProgram(st_);
        return;
    }
    setWindowTitle(AppState::kClientTitle);
}

// Normal and guest users lose the money, user-rights, time-limit and exchange items and the
// separator mnubar0022, and the adjust item is disabled; guests additionally lose the whole system
// configuration menu, the data-entry items and toolbar button 1.
void MdiFrmMain::ApplyRoleMenus() {
    const short role = st_.gUserRole;
    if (role == userlevel::kNormal || role == userlevel::kGuest) {
        for (QAction* a : {ui->mnuMoneyTotalSch, ui->mnuMoneyListSch, ui->mnuUserRight, ui->mnuRgTime, ui->mnuExchange,
                           ui->mnubar0022})
            a->setVisible(false);
        ui->mnuAdjustData->setEnabled(false);
    }
    if (role == userlevel::kGuest) {
        ui->mnuSysConfg->menuAction()->setVisible(false);
        for (QAction* a : {ui->mnuInfoInput, ui->mnuInData, ui->mnuOutData, ui->mnuBackData, ui->tbButton1})
            a->setEnabled(false);
    }
}

// The index is ignored: all three language items are unchecked, then Lang2 checked, and the tool
// tips get fixed texts.
void MdiFrmMain::SetToolbarLanguage(short /*langIdx*/) {
    // Only Simplified Chinese is offered.
    ui->mnuLang1->setChecked(false);
    ui->mnuLang2->setChecked(false);
    ui->mnuLang3->setChecked(false);
    ui->mnuLang2->setChecked(true);
    ui->tbButton1->setToolTip(QStringLiteral("增加"));
    ui->tbButton3->setToolTip(QStringLiteral("查询"));
    ui->tbButton4->setToolTip(kWarnTip);
}

// Clears the three caption flags, selects language 2, replaces this window's captions from the
// language table, stores language 2 under LoginInfo in the config file and rewrites the status bar
// with the new texts.
void MdiFrmMain::mnuLang2_Click() {
    st_.gStockCapsSet = false;
    st_.gMoneyListCapsSet = false;
    st_.gMoneyTotalCapsSet = false;
    st_.gLangIdx = 2;
    SetToolbarLanguage(st_.gLangIdx);
    LoadFormLanguage(st_, this);
    WriteIniValue(QStringLiteral("LoginInfo"), QStringLiteral("language"), QStringLiteral("2"), st_.gConfigFile);
    ui->tbButton4->setToolTip(kWarnTip);
    writeStatusBar();
}

// ---------------------------------------------------------------------------
// The warning blink.

void MdiFrmMain::showWarnImage(int index) {
    // warnImage_ is what warnImage() reports; any index other than kWarnLit shows the plain sign.
    warnImage_ = index;
    ui->tbButton4->setIcon(index == image::kWarnLit ? image62_ : image61_);
}

// With a warning the timer ticks every 100 ms and the start time goes to warnStart_ and to
// runtime/bgTimer, written with the C locale and two decimals so Timer1_Timer's C-locale read
// parses it back; without one the timer stops and button 4 shows the plain sign, disabled.
void MdiFrmMain::setInterval() {
    if (st_.gHasWarning) {
        timer_->setInterval(100);
        timer_->start();
        warnStart_ = secondsOfDay();
        WriteIniValue(QStringLiteral("runtime"), QStringLiteral("bgTimer"), QLocale::c().toString(warnStart_, 'f', 2),
                      st_.gConfigFile);
    } else {
        timer_->stop();
        showWarnImage(image::kWarnPlain);
        ui->tbButton4->setEnabled(false);
    }
}

// A cleared warning stops the timer, but this tick still runs to disable the button and the menu
// item.
void MdiFrmMain::Timer1_Timer() {
    if (!st_.gHasWarning)
        timer_->stop();
    // processEvents may accept a close, and WA_DeleteOnClose then deletes this window; the
    // QPointer notices and the tick ends before touching any member.
    QPointer<MdiFrmMain> self(this);
    QCoreApplication::processEvents();
    if (!self)
        return;
    // Each tick flips blinkOn_: on shows the plain sign, off the lit one.
    blinkOn_ = !blinkOn_;
    showWarnImage(blinkOn_ ? image::kWarnPlain : image::kWarnLit);
    if (st_.gHasWarning) {
        const double now = secondsOfDay();
        // Zero means no start is known here: the saved value is read, with a comma accepted as
        // decimal mark, and now is used when it is missing, unparsable, infinite or zero.
        if (warnStart_ == 0) {
            QString saved =
                GetIniValue(QStringLiteral("runtime"), QStringLiteral("bgTimer"), st_.gConfigFile).trimmed();
            saved.replace(QLatin1Char(','), QLatin1Char('.'));
            bool ok = false;
            const double v = QLocale::c().toDouble(saved, &ok);
            warnStart_ = (ok && std::isfinite(v) && v != 0) ? v : now;
        }
        // Example: start 86399.5 and now 0.3 give -86399.2, plus 86400 makes 0.8, still inside the
        // blink.
        double elapsed = now - warnStart_;
        if (elapsed < 0)
            elapsed += 24 * 3600;  // the blink ran over midnight
        // The blink lasts one second from its start: inside it the button and menu item are
        // enabled; after it the lit sign stays and the timer stops.
        if (elapsed <= 1) {
            ui->tbButton4->setEnabled(true);
            ui->mnuWarning->setEnabled(true);
        } else {
            showWarnImage(image::kWarnLit);
            timer_->stop();
        }
    } else {
        ui->tbButton4->setEnabled(false);
        ui->mnuWarning->setEnabled(false);
    }
}

// ---------------------------------------------------------------------------
// Menus and toolbar.

void MdiFrmMain::openWindow(const QString& name) {
    // No registry or an unregistered name does nothing; an exception while opening is shown to the
    // user under the window's title.
    if (!st_.windows || !st_.windows->isRegistered(name))
        return;
    try {
        st_.windows->open(name);
    } catch (const std::exception& e) {
        feedback::showFailure(e, windowTitle(), this, "MdiFrmMain::openWindow");
    }
}

// Indexes other than 1, 3 and 4 do nothing; anything escaping openWindow is only logged.
void MdiFrmMain::MnuTolbar(short Index) {
    try {
        switch (Index) {
            case 1:
                openWindow(wnd::FrmPtNewIN);
                break;
            case 3:
                openWindow(wnd::FrmPtSchTotalMH);
                break;
            case 4:
                openWindow(wnd::DrWarning);
                break;
            default:
                break;
        }
    } catch (...) {
        feedback::logFailure("MdiFrmMain::MnuTolbar");
    }
}

void MdiFrmMain::Toolbar1_ButtonClick(QAction* button) {
    if (button == ui->tbButton1)
        MnuTolbar(1);
    else if (button == ui->tbButton3)
        MnuTolbar(3);
    else if (button == ui->tbButton4)
        MnuTolbar(4);
}

void MdiFrmMain::mnuInfoInput_Click() { openWindow(wnd::FrmPtNewIN); }

// Closing first makes the search window load afresh instead of only coming to the front.
void MdiFrmMain::mnuInfoSchEditDel_Click() {
    if (st_.windows && st_.windows->isOpen(wnd::FrmSchInfoINa))
        st_.windows->close(wnd::FrmSchInfoINa);
    openWindow(wnd::FrmSchInfoINa);
}

void MdiFrmMain::mnuInData_Click() { openWindow(wnd::FrmPtIN); }
void MdiFrmMain::mnuOutData_Click() { openWindow(wnd::FrmPtOUT); }
void MdiFrmMain::mnuBackData_Click() { openWindow(wnd::FrmPtBACK); }
void MdiFrmMain::mnuAdjustData_Click() { openWindow(wnd::FrmPtAdjust); }

// The four search items share one list window and differ only in the gSchKind they set before
// opening it.
void MdiFrmMain::mnuInSch_Click() {
    st_.gSchKind = schkind::kStockIn;
    openWindow(wnd::FrmPtSchListMH);
}
void MdiFrmMain::mnuOutSch_Click() {
    st_.gSchKind = schkind::kStockOut;
    openWindow(wnd::FrmPtSchListMH);
}
void MdiFrmMain::mnuBackSch_Click() {
    st_.gSchKind = schkind::kReturn;
    openWindow(wnd::FrmPtSchListMH);
}
void MdiFrmMain::mnuAdjustSch_Click() {
    st_.gSchKind = schkind::kAdjust;
    openWindow(wnd::FrmPtSchListMH);
}

void MdiFrmMain::mnuStkStakLeft_Click() { openWindow(wnd::FrmPtSchTotalMH); }
void MdiFrmMain::MnuStkStatnn_Click() { openWindow(wnd::FrmStkStaknnf); }
void MdiFrmMain::mnuMoneyTotalSch_Click() { openWindow(wnd::FrmMoneySchTotalMH); }
void MdiFrmMain::mnuMoneyListSch_Click() { openWindow(wnd::FrmMoneySchListMH); }
void MdiFrmMain::mnuWarning_Click() { openWindow(wnd::DrWarning); }
void MdiFrmMain::mnuUserRight_Click() { openWindow(wnd::FrmUserRight); }
void MdiFrmMain::mnuExchange_Click() { openWindow(wnd::FrmSettingRate); }

void MdiFrmMain::mnuchgPwd_Click() {
    st_.gPwdForOther = false;
    // An open edit window may hold another user's record (opened from the
    // level window): load it afresh for the logged-in user.
    if (st_.windows)
        st_.windows->close(wnd::FrmChgPwd);
    openWindow(wnd::FrmChgPwd);
}

// Offers the current gChgErrDays as default; an empty answer, anything not a plain number, a value
// above kCorrectionDaysMax or below 0 leaves everything unchanged.
void MdiFrmMain::mnuRgTime_Click() {
    const QString caption = windowTitle();
    QString question;
    try {
        question =
            LangText(st_, msgid::kCorrectDaysPrompt) + QLatin1Char('\n') + LangText(st_, msgid::kCorrectDaysRange);
    } catch (const std::exception& e) {
        feedback::showFailure(e, caption, this, "MdiFrmMain::mnuRgTime_Click");
        return;
    }
    const QString answer = prompt::input(question, caption, QString::number(st_.gChgErrDays), this).trimmed();
    if (answer.isEmpty())
        return;
    // "nan", "inf" and "1e999" are no number; 400 digits are one, too large.
    const TypedNumber n = readNumber(answer);
    if (!n.plain)
        return;
    const double v = n.value;
    if (v > users::kCorrectionDaysMax) {
        feedback::refuse(this, nullptr, QStringLiteral("Too large！"), caption, prompt::Icon::Critical);
        return;
    }
    if (v < 0) {
        feedback::refuse(this, nullptr, QStringLiteral("Too Little！"), caption, prompt::Icon::Critical);
        return;
    }
    // Rounded to nearest in the default rounding mode, ties to even: 2.5 becomes 2, 2.6 becomes 3.
    const int days = static_cast<int>(std::nearbyint(v));
    try {
        // gChgErrDays changes only after the database took the value; a UsersError is shown, any
        // other failure only logged.
        users::setCorrectionDays(st_.gConn, days);
    } catch (const users::UsersError& e) {  // no row to hold it: not saved
        feedback::showFailure(e, caption, this, "MdiFrmMain::mnuRgTime_Click");
        return;
    } catch (...) {
        feedback::logFailure("MdiFrmMain::mnuRgTime_Click");
        return;
    }
    st_.gChgErrDays = static_cast<short>(days);
    prompt::message(langTextOr(msgid::kDone), QStringLiteral("改错时限修改成功！"), prompt::Icon::Information,
                    prompt::Buttons::Ok, prompt::Answer::Ok, this);
}

void MdiFrmMain::mnuWindow0_Click() { cascadeKeepingSizes(ui->mdiArea); }

namespace {

// Only visible, non-minimized sub-windows take part in tiling.
QList<QMdiSubWindow*> tileable(QMdiArea* area) {
    QList<QMdiSubWindow*> out;
    for (QMdiSubWindow* w : area->subWindowList())
        if (w->isVisible() && !w->isMinimized())
            out << w;
    return out;
}

}  // namespace

// Example: three windows in a 600-pixel-high viewport get 200 each at y 0, 200 and 400; integer
// division can leave up to n-1 pixels unused at the bottom. showNormal comes first so a maximized
// window can be resized.
void MdiFrmMain::mnuWindow1_Click() {
    // One above another, each the area's full width.
    const QList<QMdiSubWindow*> ws = tileable(ui->mdiArea);
    if (ws.isEmpty())
        return;
    const QRect r = ui->mdiArea->viewport()->rect();
    const int h = r.height() / int(ws.size());
    for (int i = 0; i < ws.size(); ++i) {
        ws[i]->showNormal();
        ws[i]->setGeometry(0, i * h, r.width(), h);
    }
}

// Example: four windows in a 1000-pixel-wide viewport get 250 each at x 0, 250, 500 and 750.
void MdiFrmMain::mnuWindow2_Click() {
    // Side by side, each the area's full height.
    const QList<QMdiSubWindow*> ws = tileable(ui->mdiArea);
    if (ws.isEmpty())
        return;
    const QRect r = ui->mdiArea->viewport()->rect();
    const int w = r.width() / int(ws.size());
    for (int i = 0; i < ws.size(); ++i) {
        ws[i]->showNormal();
        ws[i]->setGeometry(i * w, 0, w, r.height());
    }
}

// Last opening's actions are removed and deleted first so the list never doubles; then comes a
// separator and "&1 title", "&2 title"… with the active window checked. The QPointer makes a click
// on a window closed meanwhile do nothing.
void MdiFrmMain::fillWindowList() {
    for (QAction* a : windowListActions_) {
        ui->mnuWindow->removeAction(a);
        delete a;
    }
    windowListActions_.clear();
    const QList<QMdiSubWindow*> ws = ui->mdiArea->subWindowList();
    if (ws.isEmpty())
        return;
    windowListActions_ << ui->mnuWindow->addSeparator();
    int n = 1;
    for (QMdiSubWindow* w : ws) {
        QAction* a = ui->mnuWindow->addAction(QStringLiteral("&%1 %2").arg(n++).arg(w->windowTitle()));
        a->setCheckable(true);
        a->setChecked(w == ui->mdiArea->activeSubWindow());
        QPointer<QMdiSubWindow> target(w);
        connect(a, &QAction::triggered, this, [this, target] {
            if (target)
                ui->mdiArea->setActiveSubWindow(target);
        });
        windowListActions_ << a;
    }
}

// An empty help address does nothing; fromUserInput gives a bare host name a scheme, and a failed
// open is shown as an exclamation.
void MdiFrmMain::mnuHelpOnLine_Click() {
    const QString url = st_.settings.helpUrl.trimmed();
    if (url.isEmpty())
        return;
    if (!desktop::openWithDefaultApp(QUrl::fromUserInput(url).toString()))
        feedback::showFailure(desktop::addressNotOpenedText(url), windowTitle(), this,
                              "MdiFrmMain::mnuHelpOnLine_Click", prompt::Icon::Exclamation);
}

// gLoggingOut decides what closeEvent does once the user confirms.
void MdiFrmMain::mnuLogOut_Click() {
    st_.gLoggingOut = true;
    close();
}

void MdiFrmMain::mnuStarExit_Click() {
    st_.gLoggingOut = false;
    close();
}

// The flag is read before the question and cleared after it, so a cancelled log-out does not turn
// a later exit into one. Cancel keeps the window open, though its children are already closed; OK
// stops the blink, then shows the login or ends the program.
void MdiFrmMain::closeEvent(QCloseEvent* e) {
    // The child windows close first, whatever the answer.
    if (st_.windows)
        st_.windows->closeAll();
    ui->mdiArea->closeAllSubWindows();

    const bool loggingOut = st_.gLoggingOut;
    const QString text = loggingOut ? langTextOr(msgid::kAskLogOut, QStringLiteral("确定要登出吗？"))
                                    : langTextOr(msgid::kAskExit, QStringLiteral("确定要退出系统吗？"));
    const prompt::Answer a = prompt::message(text, windowTitle(), prompt::Icon::Question, prompt::Buttons::OkCancel,
                                             prompt::Answer::Cancel, this);
    st_.gLoggingOut = false;
    if (a != prompt::Answer::Ok) {
        e->ignore();
        return;
    }
    timer_->stop();
    e->accept();
    if (loggingOut)
        shell_.showLogin();
    else
        endProgram(st_);
}
