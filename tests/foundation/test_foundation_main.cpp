// The main window: level rules, menus through the registry, the correction
// time limit, log-out and exit, the warning blink, and the language table.
#include "test_foundation_support.h"

#include "client/foundation/Language.h"
#include "platform/desktop/Opener.h"
#include "platform/instance/SingleInstance.h"

#include <QCheckBox>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>

using prompt::Answer;
using prompt::Icon;

namespace {

// Exercises the client's main window against a test database. Each test logs in through the shell
// as one of four users whose level matches their role number, calls menu and timer handlers
// directly, and then checks four things: menu and toolbar state, the boxes and inputs recorded by
// the scripted prompter pr, the windows opened through the registry reg, and the shared AppState
// st. The MainWindow fixture saves role 3's correction limit before tests rewrite it and restores
// it in TearDown. It also registers factories, so opening those window names yields FakeForm
// objects that count their loads. The LanguageTable fixture owns tb_lang ids 1090 to 1099,
// deleting that range before and after each test, and checks caption loading on the small widget
// tree built by TestForm.
class MainWindow : public ClientFixture {
protected:
    // Role 3's limit as read before any test changes it; it stays invalid when SetUp is skipped,
    // and then TearDown leaves the row alone.
    QVariant savedDays;

    // The limit is read before tb_user is reset so TearDown can put it back. The four users get
    // levels 1 to 4 in the same order MenusByLevel indexes them.
    void SetUp() override {
        ClientFixture::SetUp();
        if (IsSkipped())
            return;
        started("admin");
        savedDays = st.gConn.scalar("select chgErrDays from tb_role where role_id=3");
        TestDb::reset(st.gConn, {"tb_user"});
        addUser("admin", "管理员", "Secret", "Y", 1);
        addUser("mgr", "Manager", "m", "Y", 2);
        addUser("clerk", "Clerk", "c", "Y", 3);
        addUser("guest", "Guest", "g", "Y", 4);
        // The lambda captures the pointer to a string literal, so the name it passes to each
        // FakeForm outlives the registry entry.
        for (const char* name : {"FrmPtSchListMH", "FrmSchInfoINa", "FrmPtIN", "FrmChgPwd", "DrWarning"})
            reg.registerWindow(name, [name](AppState& s) { return std::make_unique<FakeForm>(s, name); });
    }
    // Writes back only with an open connection and a saved value, so a skipped setup cannot write
    // an invalid value into the role row.
    void TearDown() override {
        if (st.gConn.isOpen() && savedDays.isValid())
            st.gConn.execute("update tb_role set chgErrDays=? where role_id=3", {savedDays});
    }

    // A box during login fails the test without stopping it and prints the last box's text.
    // Pending deletions are flushed before the shell is asked for its main window, which is null
    // when login did not reach it.
    MdiFrmMain* loggedIn(const QString& id, const QString& pw) {
        logIn(id, pw);
        flushDeletes();
        EXPECT_TRUE(pr.boxes.empty()) << (pr.boxes.empty() ? QString() : pr.last().text);
        return shell.mainWindow();
    }
    // Null both when no window of that name is open and when the open one is not a FakeForm, since
    // dynamic_cast yields null for another type.
    FakeForm* form(const QString& name) { return dynamic_cast<FakeForm*>(reg.find(name)); }
};

}  // namespace

// For each level the matching user logs in, every rule is checked, and a confirmed log-out returns
// to the login window for the next level. The rule arrays are indexed by level - 1: for level 4
// (guest), visible[3] and enabled[3] leave mnuInfoInput shown but disabled, and hide mnuSysConfg.
TEST_F(MainWindow, MenusByLevel) {
    // visible, enabled for levels 1..4 (1 = shown/enabled)
    struct Rule {
        const char* item;
        bool visible[4];
        bool enabled[4];
    } rules[] = {
        {"mnuInfoInput", {1, 1, 1, 1}, {1, 1, 1, 0}},     {"mnuInfoSchEditDel", {1, 1, 1, 1}, {1, 1, 1, 1}},
        {"mnuInData", {1, 1, 1, 1}, {1, 1, 1, 0}},        {"mnuInSch", {1, 1, 1, 1}, {1, 1, 1, 1}},
        {"mnuOutData", {1, 1, 1, 1}, {1, 1, 1, 0}},       {"mnuBackData", {1, 1, 1, 1}, {1, 1, 1, 0}},
        {"mnuAdjustData", {1, 1, 1, 1}, {1, 1, 0, 0}},    {"mnuAdjustSch", {1, 1, 1, 1}, {1, 1, 1, 1}},
        {"mnuStkStakLeft", {1, 1, 1, 1}, {1, 1, 1, 1}},   {"MnuStkStatnn", {1, 1, 1, 1}, {1, 1, 1, 1}},
        {"mnuMoneyTotalSch", {1, 1, 0, 0}, {1, 1, 1, 1}}, {"mnuMoneyListSch", {1, 1, 0, 0}, {1, 1, 1, 1}},
        {"mnuWarning", {1, 1, 1, 1}, {1, 1, 1, 1}},       {"mnuSysConfg", {1, 1, 1, 0}, {1, 1, 1, 1}},
        {"mnuUserRight", {1, 1, 0, 0}, {1, 1, 1, 1}},     {"mnuRgTime", {1, 1, 0, 0}, {1, 1, 1, 1}},
        {"mnuExchange", {1, 1, 0, 0}, {1, 1, 1, 1}},      {"mnubar0022", {1, 1, 0, 0}, {1, 1, 1, 1}},
        {"mnuchgPwd", {1, 1, 1, 1}, {1, 1, 1, 1}},        {"mnuLanguage", {1, 1, 1, 1}, {1, 1, 1, 1}},
        {"mnuLang1", {1, 1, 1, 1}, {0, 0, 0, 0}},         {"mnuLang2", {1, 1, 1, 1}, {1, 1, 1, 1}},
        {"mnuLang3", {1, 1, 1, 1}, {0, 0, 0, 0}},         {"mnuLogOut", {1, 1, 1, 1}, {1, 1, 1, 1}},
        {"mnuStarExit", {1, 1, 1, 1}, {1, 1, 1, 1}},
    };
    // Row order must follow the levels given in SetUp: admin 1, mgr 2, clerk 3, guest 4.
    const char* users[4][2] = {{"admin", "Secret"}, {"mgr", "m"}, {"clerk", "c"}, {"guest", "g"}};
    for (int level = 1; level <= 4; ++level) {
        SCOPED_TRACE(level);
        MdiFrmMain* w = loggedIn(users[level - 1][0], users[level - 1][1]);
        ASSERT_NE(w, nullptr);
        // Confirms the role came from tb_user, so each pass checks the rules of the intended
        // level.
        EXPECT_EQ(st.gUserRole, level);
        for (const Rule& r : rules) {
            QAction* a = item(r.item);
            ASSERT_NE(a, nullptr) << r.item;
            EXPECT_EQ(a->isVisible(), r.visible[level - 1]) << r.item;
            if (r.visible[level - 1]) {  // a hidden action counts as disabled too
                EXPECT_EQ(a->isEnabled(), r.enabled[level - 1]) << r.item;
            }
        }
        // Toolbar button 1 follows the entry menus: enabled for every level but 4.
        EXPECT_EQ(w->toolbarButton(1)->isEnabled(), level != 4);
        EXPECT_TRUE(w->toolbarButton(3)->isEnabled());
        // mnuLang2 is the checked language at every level, while the rules keep mnuLang1 and
        // mnuLang3 disabled.
        EXPECT_TRUE(item("mnuLang2")->isChecked());
        EXPECT_EQ(w->toolbarButton(1)->toolTip(), "增加");
        EXPECT_EQ(w->toolbarButton(3)->toolTip(), "查询");
        EXPECT_EQ(w->toolbarButton(4)->toolTip(), "预警");
        // Log out and back to the login window for the next level.
        pr.answers.push_back(Answer::Ok);
        w->mnuLogOut_Click();
        flushDeletes();
        // After an Ok on log-out the shell holds no main window; pr.clear drops the confirmation
        // box so the next loggedIn starts with no boxes.
        ASSERT_EQ(shell.mainWindow(), nullptr);
        pr.clear();
    }
}

TEST_F(MainWindow, MenusOpenWindowsThroughTheRegistry) {
    MdiFrmMain* w = loggedIn("admin", "Secret");
    ASSERT_NE(w, nullptr);
    // Menu handlers open windows through reg, so the registry must be using this window's MDI
    // area.
    ASSERT_EQ(reg.mdiArea(), w->mdiArea());

    w->mnuInSch_Click();
    FakeForm* list = form("FrmPtSchListMH");
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->isLoaded());
    EXPECT_EQ(list->schKindAtLoad, 0);
    // Open already: brought to the front, not loaded again; the kind is set all the same.
    w->mnuOutSch_Click();
    EXPECT_EQ(st.gSchKind, 1);
    EXPECT_EQ(list->loads, 1);
    EXPECT_EQ(list->schKindAtLoad, 0);
    EXPECT_EQ(w->mdiArea()->activeSubWindow(), reg.subWindow("FrmPtSchListMH"));

    // The goods list is closed and opened afresh each time; gPickFor stays.
    st.gPickFor = 2;
    // Two clicks give two loads because each click closes the open copy before opening a new one.
    // flushDeletes removes the closed copy before form() looks the name up.
    w->mnuInfoSchEditDel_Click();
    w->mnuInfoSchEditDel_Click();
    flushDeletes();
    EXPECT_EQ(form("FrmSchInfoINa")->loads, 2);
    EXPECT_EQ(st.gPickFor, 2);

    // Set beforehand so the test can see that mnuchgPwd clears it before opening the password
    // window.
    st.gPwdForOther = true;
    w->mnuchgPwd_Click();
    EXPECT_FALSE(st.gPwdForOther);
    EXPECT_TRUE(reg.isOpen("FrmChgPwd"));

    w->MnuTolbar(4);
    EXPECT_TRUE(reg.isOpen("DrWarning"));
    // Index 2 is the separator; the empty box list below covers both this call and the
    // unregistered window.
    w->MnuTolbar(2);          // the separator does nothing
    w->mnuInfoInput_Click();  // a window not registered: nothing happens
    EXPECT_TRUE(pr.boxes.empty());
}

// A window the toolbar cannot open says why in a box, as the menus do.
TEST_F(MainWindow, AToolbarButtonWhoseWindowFailsToOpenShowsTheFailure) {
    // This factory throws, so opening fails inside the toolbar handler. The exception text must
    // reach one Critical box titled with the main window's caption instead of leaving the handler.
    reg.registerWindow("FrmPtNewIN", [](AppState&) -> std::unique_ptr<MdiForm> {
        throw std::runtime_error("the form cannot be made");
    });
    MdiFrmMain* w = loggedIn("admin", "Secret");
    ASSERT_NE(w, nullptr);
    w->Toolbar1_ButtonClick(w->toolbarButton(1));
    ASSERT_EQ(pr.boxes.size(), 1u);
    EXPECT_TRUE(pr.last().text.contains("the form cannot be made")) << pr.last().text.toStdString();
    EXPECT_EQ(pr.last().icon, Icon::Critical);
    EXPECT_EQ(pr.last().title, w->windowTitle());
}

TEST_F(MainWindow, WindowMenuArrangesTheChildWindows) {
    MdiFrmMain* w = loggedIn("admin", "Secret");
    ASSERT_NE(w, nullptr);
    // Sized and shown so the MDI viewport has a real size for tiling to divide.
    w->resize(1000, 700);
    w->show();
    w->mnuInSch_Click();
    w->mnuInData_Click();
    QMdiSubWindow* a = reg.subWindow("FrmPtSchListMH");
    QMdiSubWindow* b = reg.subWindow("FrmPtIN");
    ASSERT_TRUE(a && b);
    // Tiled sizes are compared with the viewport's full width and height.
    const QRect area = w->mdiArea()->viewport()->rect();
    w->mnuWindow1_Click();  // one above another
    EXPECT_EQ(a->width(), area.width());
    EXPECT_EQ(b->width(), area.width());
    EXPECT_NE(a->y(), b->y());
    // Non-intersecting geometry shows the two windows were tiled and not merely moved apart.
    EXPECT_FALSE(a->geometry().intersects(b->geometry()));
    w->mnuWindow2_Click();  // side by side
    EXPECT_EQ(a->height(), area.height());
    EXPECT_EQ(b->height(), area.height());
    EXPECT_NE(a->x(), b->x());
    EXPECT_FALSE(a->geometry().intersects(b->geometry()));
    w->mnuWindow0_Click();  // cascade: overlapping again
    EXPECT_TRUE(a->geometry().intersects(b->geometry()));
}

// holder acquires the name first, and st.instanceGuard is given a guard for the same name. The
// main window's load then finds the other instance, shows one Exclamation box with numbered text
// 286 under the client title, and ends the program once.
TEST_F(MainWindow, AnotherInstanceFoundAtTheMainWindowsLoadEndsTheProgram) {
    const QString name = opt.instanceName + "_other";
    instance::SingleInstance holder(name);
    ASSERT_TRUE(holder.acquire());
    st.instanceGuard = std::make_shared<instance::SingleInstance>(name);
    logIn("admin", "Secret");
    ASSERT_EQ(pr.boxes.size(), 1u);
    EXPECT_EQ(pr.last().text, langText(286));
    EXPECT_EQ(pr.last().icon, Icon::Exclamation);
    EXPECT_EQ(pr.last().title, AppState::kClientTitle);
    EXPECT_EQ(ended, 1);
}

// The accepted range is 0 to 30000 inclusive. A decimal is cut to its integer part ("12.4" stores
// 12), and surrounding spaces are ignored (" 7 " stores 7). Exponents, "nan", "inf" and trailing
// letters count as not a number and change nothing without a box. A 400-digit string still
// compares as far out of range and gets the matching box.
TEST_F(MainWindow, CorrectionTimeLimitAnswers) {
    struct Case {
        QString answer;
        QString box;  // empty: no box
        int stored;   // -1: unchanged
    } cases[] = {
        {"30000", "ok", 30000},
        {"30001", "Too large！", -1},
        {"-1", "Too Little！", -1},
        {"abc", "", -1},
        {"", "", -1},
        {"12.4", "ok", 12},
        {" 7 ", "ok", 7},
        {"0", "ok", 0},
        // Not numbers: nothing happens, as for "abc".
        {"nan", "", -1},
        {"inf", "", -1},
        {"-inf", "", -1},
        {"1e999", "", -1},
        {"1e3", "", -1},
        {"12abc", "", -1},
        // Numbers too long for a double are still numbers, far out of range.
        {QString(400, '9'), "Too large！", -1},
        {"-" + QString(400, '9'), "Too Little！", -1},
    };
    MdiFrmMain* w = loggedIn("admin", "Secret");
    ASSERT_NE(w, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer.toStdString());
        // Every case starts from 5 in both the table and st, so "unchanged" means 5 in both places
        // and the input box must come preset with "5".
        st.gConn.execute("update tb_role set chgErrDays=5 where role_id=3");
        st.gChgErrDays = 5;
        pr.clear();
        pr.typed.push_back(c.answer);
        w->mnuRgTime_Click();
        ASSERT_EQ(pr.inputs.size(), 1u);
        // The prompt is two numbered texts joined by a newline.
        EXPECT_EQ(pr.inputs[0].prompt, langText(474) + "\n" + langText(475));
        EXPECT_EQ(pr.inputs[0].title, w->windowTitle());
        EXPECT_EQ(pr.inputs[0].preset, "5");
        // A stored value of -1 maps to 5. For example, "30001" expects 5 together with the Too
        // large box, while "12.4" expects 12 and the success box.
        const int expected = c.stored < 0 ? 5 : c.stored;
        EXPECT_EQ(st.gChgErrDays, expected);
        EXPECT_EQ(st.gConn.scalar("select chgErrDays from tb_role where role_id=3").toInt(), expected);
        if (c.box.isEmpty()) {
            EXPECT_TRUE(pr.boxes.empty());
        } else if (c.box == "ok") {
            ASSERT_EQ(pr.boxes.size(), 1u);
            EXPECT_EQ(pr.last().text, langText(292));
            EXPECT_EQ(pr.last().title, "改错时限修改成功！");
            EXPECT_EQ(pr.last().icon, Icon::Information);
        } else {
            ASSERT_EQ(pr.boxes.size(), 1u);
            EXPECT_EQ(pr.last().text, c.box);
            EXPECT_EQ(pr.last().title, w->windowTitle());
            EXPECT_EQ(pr.last().icon, Icon::Critical);
        }
    }
}

// With role 3 deleted, the update finds no row, so gChgErrDays must stay 5 and the single box must
// be a Critical one, not the success box.
TEST_F(MainWindow, CorrectionTimeLimitWithoutItsRowIsNotReportedSaved) {
    MdiFrmMain* w = loggedIn("admin", "Secret");
    ASSERT_NE(w, nullptr);
    st.gConn.execute("delete from tb_role where role_id=3");
    st.gChgErrDays = 5;
    pr.typed.push_back("9");
    w->mnuRgTime_Click();
    // The row is put back before any assertion can stop the test; TearDown later writes the saved
    // limit over this 5.
    st.gConn.execute("insert into tb_role (role_id, chgErrDays) values (3, 5)");
    EXPECT_EQ(st.gChgErrDays, 5);
    ASSERT_EQ(pr.boxes.size(), 1u);
    EXPECT_NE(pr.last().title, "改错时限修改成功！");
    EXPECT_EQ(pr.last().icon, Icon::Critical);
}

TEST_F(MainWindow, LogOutAndExitAskFirstAndCloseTheChildWindows) {
    MdiFrmMain* w = loggedIn("admin", "Secret");
    ASSERT_NE(w, nullptr);
    w->mnuInSch_Click();
    ASSERT_TRUE(reg.isOpen("FrmPtSchListMH"));

    // Log-out cancelled: the main window stays, without its child windows.
    pr.answers.push_back(Answer::Cancel);
    w->mnuLogOut_Click();
    flushDeletes();
    ASSERT_EQ(pr.boxes.size(), 1u);
    EXPECT_EQ(pr.last().text, langText(289));
    EXPECT_EQ(pr.last().icon, Icon::Question);
    EXPECT_EQ(pr.last().buttons, prompt::Buttons::OkCancel);
    EXPECT_EQ(pr.last().preselected, Answer::Cancel);
    EXPECT_EQ(pr.last().title, w->windowTitle());
    ASSERT_EQ(shell.mainWindow(), w);
    EXPECT_FALSE(reg.isOpen("FrmPtSchListMH"));
    EXPECT_FALSE(st.gLoggingOut);

    // The close box then asks the exit question; Cancel keeps the window.
    pr.clear();
    pr.answers.push_back(Answer::Cancel);
    // close() goes through the close event, which asks numbered text 290; Cancel keeps the window
    // and ended stays 0.
    w->close();
    flushDeletes();
    ASSERT_EQ(pr.boxes.size(), 1u);
    EXPECT_EQ(pr.last().text, langText(290));
    EXPECT_EQ(pr.last().preselected, Answer::Cancel);
    ASSERT_EQ(shell.mainWindow(), w);
    EXPECT_EQ(ended, 0);

    // Exit confirmed ends the program.
    pr.clear();
    pr.answers.push_back(Answer::Ok);
    // A confirmed exit ends the program once and leaves the shell without a main window.
    w->mnuStarExit_Click();
    flushDeletes();
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(shell.mainWindow(), nullptr);
}

TEST_F(MainWindow, LogOutThenAnotherUserGetsAFreshMainWindow) {
    MdiFrmMain* w = loggedIn("admin", "Secret");
    ASSERT_NE(w, nullptr);
    pr.answers.push_back(Answer::Ok);
    w->mnuLogOut_Click();
    flushDeletes();
    // After a confirmed log-out: the login window is visible again with the last id filled in, the
    // program has not ended, and the registry holds no MDI area.
    EXPECT_EQ(shell.mainWindow(), nullptr);
    ASSERT_NE(shell.loginIfLoaded(), nullptr);
    EXPECT_TRUE(shell.loginIfLoaded()->isVisible());
    EXPECT_EQ(shell.loginIfLoaded()->txtUserID()->text(), "admin");
    EXPECT_EQ(ended, 0);
    EXPECT_EQ(reg.mdiArea(), nullptr);

    pr.clear();
    // A second login builds a new main window whose menus and status bar reflect the guest.
    MdiFrmMain* w2 = loggedIn("guest", "g");
    ASSERT_NE(w2, nullptr);
    EXPECT_FALSE(item("mnuSysConfg")->isVisible());
    // Panel 2 shows numbered text 287 followed by the user id.
    EXPECT_EQ(w2->panel(2)->text(), langText(287) + "guest");
    // After a log-out and a new login, the close box asks the exit question.
    pr.answers.push_back(Answer::Ok);
    // On the new window the close box still asks the exit question, and Ok ends the program.
    w2->close();
    EXPECT_EQ(pr.last().text, langText(290));
    EXPECT_EQ(ended, 1);
}

TEST_F(MainWindow, NoLowStockLeavesButtonFourDisabledAndTheMenuItemUsable) {
    // No low-stock items at login: gHasWarning is false, the timer stays idle on image 61 and
    // button 4 is disabled, yet the menu item stays enabled and opens DrWarning.
    lowCount = 0;
    MdiFrmMain* w = loggedIn("clerk", "c");
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(st.gHasWarning);
    EXPECT_FALSE(w->Timer1()->isActive());
    EXPECT_EQ(w->warnImage(), 61);
    EXPECT_FALSE(w->toolbarButton(4)->isEnabled());
    EXPECT_TRUE(item("mnuWarning")->isEnabled());
    w->mnuWarning_Click();
    EXPECT_TRUE(reg.isOpen("DrWarning"));
}

TEST_F(MainWindow, BlinkAlternatesForAboutOneSecondAndEndsLit) {
    lowCount = 1;
    MdiFrmMain* w = loggedIn("admin", "Secret");
    ASSERT_NE(w, nullptr);
    double now = 1000.0;
    // The window's clock is replaced so the test sets the time of day through now.
    w->secondsOfDay = [&] { return now; };
    ASSERT_TRUE(st.gHasWarning);

    struct Start {
        const char* what;
        double at;
        double step;  // tick spacing
        int ticksWithin;
    } starts[] = {{"day time", 1000.0, 0.1, 9}, {"just before midnight", 86399.6, 0.1, 9}, {"restart", 2000.0, 0.1, 9}};
    for (const Start& s : starts) {
        SCOPED_TRACE(s.what);
        now = s.at;
        // setInterval starts a 100 ms timer and records the start both in the window and under
        // runtime/bgTimer in the ini file.
        w->setInterval();
        EXPECT_TRUE(w->Timer1()->isActive());
        EXPECT_EQ(w->Timer1()->interval(), 100);
        EXPECT_DOUBLE_EQ(w->warnStart(), s.at);
        EXPECT_DOUBLE_EQ(ini("runtime", "bgTimer").toDouble(), s.at);
        w->Timer1()->setInterval(3600 * 1000);  // only the direct ticks below run
        int lastImage = 0;
        for (int i = 1; i <= s.ticksWithin; ++i) {
            // fmod keeps now within one day, as a time-of-day clock reads.
            now = std::fmod(s.at + i * s.step, 86400.0);
            w->Timer1_Timer();
            EXPECT_EQ(w->warnImage(), w->blinkOn() ? 61 : 62) << "tick " << i;
            if (i > 1) {
                EXPECT_NE(w->warnImage(), lastImage) << "tick " << i;
            }
            lastImage = w->warnImage();
            EXPECT_TRUE(w->toolbarButton(4)->isEnabled());
            EXPECT_TRUE(item("mnuWarning")->isEnabled());
            EXPECT_TRUE(w->Timer1()->isActive());
        }
        now = std::fmod(s.at + 1.2, 86400.0);
        w->Timer1_Timer();
        EXPECT_EQ(w->warnImage(), 62);
        EXPECT_FALSE(w->Timer1()->isActive());
        EXPECT_TRUE(w->toolbarButton(4)->isEnabled());
    }

    // The flag cleared while blinking: the next tick stops and disables both.
    w->setInterval();
    // Clearing the flag mid-blink makes the next tick stop the timer and disable both button 4 and
    // the menu item.
    st.gHasWarning = false;
    w->Timer1_Timer();
    EXPECT_FALSE(w->Timer1()->isActive());
    EXPECT_FALSE(w->toolbarButton(4)->isEnabled());
    EXPECT_FALSE(item("mnuWarning")->isEnabled());

    // setInterval with the flag false: image 61, disabled; the menu item is not touched.
    item("mnuWarning")->setEnabled(true);
    w->setInterval();
    EXPECT_EQ(w->warnImage(), 61);
    EXPECT_FALSE(w->toolbarButton(4)->isEnabled());
    EXPECT_TRUE(item("mnuWarning")->isEnabled());
    // The entry windows reach it through the module state.
    st.gHasWarning = true;
    now = 3000;
    // st.setInterval reaches the main window's timer, restarting it with start 3000.
    st.setInterval();
    EXPECT_TRUE(w->Timer1()->isActive());
    EXPECT_DOUBLE_EQ(w->warnStart(), 3000);
}

// With no start held by the window, the first tick reads runtime/bgTimer. A comma counts as the
// decimal point ("500,5" gives 500.5). Text that does not parse, "0", or an empty value falls back
// to now, 501.
TEST_F(MainWindow, FirstTickWithoutAStartTakesItFromConfig) {
    struct Case {
        QString saved;
        double expected;  // 0: the current time
    } cases[] = {{"500.5", 500.5}, {"500,5", 500.5}, {"abc", 0}, {"0", 0}, {"", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.saved.toStdString());
        lowCount = 0;  // no blink at login, so the window holds no start time
        pr.clear();
        MdiFrmMain* w = loggedIn("admin", "Secret");
        ASSERT_NE(w, nullptr);
        ASSERT_EQ(w->warnStart(), 0);
        profile::writeValue(configPath(), "runtime", "bgTimer", c.saved);
        const double now = 501.0;
        w->secondsOfDay = [&] { return now; };
        st.gHasWarning = true;
        w->Timer1_Timer();
        EXPECT_DOUBLE_EQ(w->warnStart(), c.expected == 0 ? now : c.expected);
        EXPECT_TRUE(w->toolbarButton(4)->isEnabled());
        // The window is deleted and the login window shown again, so the next case logs in to a
        // fresh window whose start is 0.
        delete w;
        shell.showLogin();
    }
}

TEST_F(MainWindow, OnlineHelpOpensTheInstallationsAddress) {
    MdiFrmMain* w = loggedIn("admin", "Secret");
    ASSERT_NE(w, nullptr);
    QStringList opened;
    bool browserOpens = true;
    // The opener records each address and returns browserOpens, and the previous opener is kept
    // for restoring.
    const desktop::Opener previous = desktop::setOpener([&](const QString& url, QString*) {
        opened << url;
        return browserOpens;
    });
    pr.clear();
    w->mnuHelpOnLine_Click();
    EXPECT_EQ(opened, QStringList{"https://help.example.test/support"});
    EXPECT_TRUE(pr.boxes.empty());

    // No browser takes the address: the box says so and shows it.
    browserOpens = false;
    w->mnuHelpOnLine_Click();
    // Restored before the ASSERT, so a failure cannot leave the recording opener in place for
    // later tests.
    desktop::setOpener(previous);
    ASSERT_EQ(pr.boxes.size(), 1u);
    // When no browser takes the address, an Exclamation box shows it after a CRLF.
    EXPECT_EQ(pr.last().text, "没有浏览器能打开在线帮助的网址：\r\nhttps://help.example.test/support");
    EXPECT_EQ(pr.last().icon, Icon::Exclamation);
    EXPECT_EQ(pr.last().title, QStringLiteral("公司TovrikV5.0 Client"));
}

TEST_F(MainWindow, LanguageRowsOfTheMainWindowApplyAtSimplifiedChinese) {
    const QVariant caption =
        st.gConn.scalar("select chs from tb_lang where formname='MdiFrmMain' and ctrlname='MdiFrmMain'");
    const QVariant input =
        st.gConn.scalar("select chs from tb_lang where formname='MdiFrmMain' and ctrlname='mnuInfoInput'");
    ASSERT_TRUE(caption.isValid());
    ASSERT_TRUE(input.isValid());
    // Both rows are changed before login and restored before the first ASSERT, so tb_lang is left
    // as found even when the test fails.
    st.gConn.execute("update tb_lang set chs='测试标题' where formname='MdiFrmMain' and ctrlname='MdiFrmMain'");
    st.gConn.execute("update tb_lang set chs='新录入' where formname='MdiFrmMain' and ctrlname='mnuInfoInput'");
    MdiFrmMain* w = loggedIn("admin", "Secret");
    // w may be null here, so reads are guarded; the ASSERT comes only after the rows are restored.
    const QString titleAtLoad = w ? w->windowTitle() : QString();
    const QString inputAtLoad = w ? item("mnuInfoInput")->text() : QString();
    // Set true so the test can see that mnuLang2 clears all three flags.
    st.gStockCapsSet = st.gMoneyListCapsSet = st.gMoneyTotalCapsSet = true;
    st.gLastUser = "admin";
    if (w)
        w->mnuLang2_Click();
    st.gConn.execute("update tb_lang set chs=? where formname='MdiFrmMain' and ctrlname='MdiFrmMain'", {caption});
    st.gConn.execute("update tb_lang set chs=? where formname='MdiFrmMain' and ctrlname='mnuInfoInput'", {input});
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(titleAtLoad, AppState::kClientTitle);  // the load sets its own caption last
    EXPECT_EQ(inputAtLoad, "新录入");
    EXPECT_EQ(w->windowTitle(), "测试标题");
    EXPECT_FALSE(st.gStockCapsSet || st.gMoneyListCapsSet || st.gMoneyTotalCapsSet);
    // The login window is not loaded any more: it is loaded hidden for the status bar.
    ASSERT_NE(shell.loginIfLoaded(), nullptr);
    EXPECT_FALSE(shell.loginIfLoaded()->isVisible());
    // Panel 2 is read from the login window loaded hidden, and panel 1 holds the short title.
    EXPECT_EQ(w->panel(2)->text(), langText(287) + "admin");
    EXPECT_EQ(w->panel(1)->text(), AppState::kShortTitle);
}

// ---------------------------------------------------------------------------

namespace {

class LanguageTable : public ClientFixture {
protected:
    void SetUp() override {
        ClientFixture::SetUp();
        if (IsSkipped())
            return;
        started();
        clean();
    }
    void TearDown() override {
        if (st.gConn.isOpen())
            clean();
    }
    // Ids 1090 to 1099 belong to these tests; deleting the range leaves other rows untouched.
    void clean() { st.gConn.execute("delete from tb_lang where id between 1090 and 1099"); }
    // Only chs varies; a null QVariant stores NULL, and the other language columns get fixed text.
    void row(int id, const QString& form, const QString& ctrl, const QVariant& chs) {
        st.gConn.execute("insert into tb_lang (id, eng, chs, cht, formname, ctrlname) values (?,?,?,?,?,?)",
                         {id, "e", chs, "t", form, ctrl});
    }
};

// A widget named TestLangForm holding one control of each kind the language loader handles, named
// after the ctrlname values used in the rows. The layout reparents the child widgets to w, and
// addTab reparents the tab pages, so destroying w deletes them all.
struct TestForm {
    QWidget w;
    QPushButton* cmdA = new QPushButton("A");
    QLabel* lblB = new QLabel("B");
    QRadioButton* optC = new QRadioButton("C");
    QCheckBox* chkD = new QCheckBox("D");
    QTabWidget* tabF = new QTabWidget;
    QAction* mnuG = new QAction("G", &w);
    TestForm() {
        w.setObjectName("TestLangForm");
        w.setWindowTitle("design");
        auto* l = new QVBoxLayout(&w);
        for (QWidget* c : std::initializer_list<QWidget*>{cmdA, lblB, optC, chkD, tabF})
            l->addWidget(c);
        cmdA->setObjectName("cmdA");
        lblB->setObjectName("lblB");
        optC->setObjectName("optC");
        chkD->setObjectName("chkD");
        tabF->setObjectName("tabF");
        mnuG->setObjectName("mnuG");
        for (const char* t : {"t0", "t1", "t2"})
            tabF->addTab(new QWidget, t);
        tabF->setCurrentIndex(0);
    }
};

}  // namespace

// Only a control with exactly one row under its own form name changes. lblB has two rows and keeps
// "B"; a NULL chs empties optC; check boxes keep their text; the row under OtherForm is ignored.
// Tabs are named tabF_ plus their index, so tabs 0 and 2 change while tab 1 keeps "t1", and the
// current tab ends at index 2.
TEST_F(LanguageTable, CaptionsComeFromTheOneRowOfEachControl) {
    row(1090, "TestLangForm", "TestLangForm", "窗口标题");
    row(1091, "TestLangForm", "cmdA", "按钮");
    row(1092, "TestLangForm", "lblB", "标签一");
    row(1093, "TestLangForm", "lblB", "标签二");    // two rows: unchanged
    row(1094, "TestLangForm", "optC", QVariant());  // NULL: emptied
    row(1095, "TestLangForm", "chkD", "不变");      // check boxes keep their text
    row(1096, "TestLangForm", "tabF_0", "第一");
    row(1097, "TestLangForm", "tabF_2", "第三");
    row(1098, "TestLangForm", "mnuG", "菜单");
    row(1099, "OtherForm", "cmdA", "别的");
    TestForm f;
    LoadFormLanguage(st, &f.w);
    EXPECT_EQ(f.w.windowTitle(), "窗口标题");
    EXPECT_EQ(f.cmdA->text(), "按钮");
    EXPECT_EQ(f.lblB->text(), "B");
    EXPECT_EQ(f.optC->text(), "");
    EXPECT_EQ(f.chkD->text(), "D");
    EXPECT_EQ(f.tabF->tabText(0), "第一");
    EXPECT_EQ(f.tabF->tabText(1), "t1");
    EXPECT_EQ(f.tabF->tabText(2), "第三");
    EXPECT_EQ(f.tabF->currentIndex(), 2);
    EXPECT_EQ(f.mnuG->text(), "菜单");
}

// Without rows nothing changes. A column argument that is not a plain identifier, or a column that
// does not exist, sets no caption, and tb_lang still has rows afterwards.
TEST_F(LanguageTable, NoRowsOrAnErrorChangeNothing) {
    TestForm f;
    LoadFormLanguage(st, &f.w);
    EXPECT_EQ(f.w.windowTitle(), "design");
    EXPECT_EQ(f.cmdA->text(), "A");
    row(1091, "TestLangForm", "cmdA", "按钮");
    // A column name that is not an identifier runs no statement.
    LoadFormLanguage(st.gConn, &f.w, "tb_lang", "formname", "ctrlname", "chs; drop table tb_lang");
    EXPECT_EQ(f.cmdA->text(), "A");
    LoadFormLanguage(st.gConn, &f.w, "tb_lang", "formname", "ctrlname", "no_such_column");
    EXPECT_EQ(f.cmdA->text(), "A");
    EXPECT_TRUE(st.gConn.scalar("select count(*) from tb_lang").toInt() > 0);
}

TEST_F(LanguageTable, NumberedTextsByIdAndTheirFaults) {
    EXPECT_EQ(LangText(st, 283), langText(283));
    EXPECT_FALSE(LangText(st, 283).isEmpty());
    row(1090, "", "", QVariant());  // numbered, but its text is NULL
    // requery makes the shared recordset see row 1090. A NULL text or a missing id throws DbError,
    // yet a later lookup of id 284 still works. An AppState without a recordset throws too.
    st.gLangRs->requery();
    EXPECT_THROW(LangText(st, 1090), odbc::DbError);
    EXPECT_THROW(LangText(st, 1091), odbc::DbError);  // no such row
    EXPECT_EQ(LangText(st, 284), langText(284));      // the filter moves on
    AppState none;
    EXPECT_THROW(LangText(none, 283), odbc::DbError);
}
