// The login window: matching by id or name, passwords, the boxes, and what a
// successful login records and opens.
#include "test_foundation_support.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

using prompt::Icon;

namespace {

// Each test starts logged in as admin, on an emptied tb_user with rows for a disabled user, null
// passwords and roles, and one user whose id is another user's name.
class Login : public ClientFixture {
protected:
    void SetUp() override {
        ClientFixture::SetUp();
        if (IsSkipped())
            return;
        started("admin");
        TestDb::reset(st.gConn, {"tb_user"});
        addUser("admin", "管理员", "Secret", "Y", 1);
        addUser("bob", "Bob", "pw2", "Y", 2);
        addUser("nopwd", "NoPwd", QVariant(), "Y", 4);
        addUser("norole", "NoRole", "x", "Y", QVariant());
        addUser("norole2", "NoRole2", QVariant(), "Y", QVariant());
        addUser("gone", "Gone", "d", "N", 1);
        addUser("twin", "Alice", "t", "Y", 3);   // one user's id ...
        addUser("alice2", "twin", "t", "Y", 3);  // ... is another user's name
    }
};

}  // namespace

// The table shows that the login text and the password are trimmed and the password is compared
// without case. Text that is one user's id and another's name logs no one in and shows nothing, as
// do disabled and unknown users. A null password accepts only a blank box, a null role becomes 3,
// a blank id gives message 283 and a wrong password gives 284.
TEST_F(Login, Cases) {
    enum Outcome { LoggedIn, Nothing, Msg283, Msg284 };
    struct Case {
        const char* what;
        QString id, pw;
        Outcome outcome;
        QString userId;
        short role;
    } cases[] = {
        {"blank login box", "   ", "Secret", Msg283, {}, 0},
        {"blanks around the id, other case", "  admin  ", " SECRET ", LoggedIn, "admin", 1},
        {"by name", "管理员", "secret", LoggedIn, "admin", 1},
        {"wrong password", "admin", "wrong", Msg284, {}, 0},
        {"id of one, name of another", "twin", "t", Nothing, {}, 0},
        {"disabled user", "gone", "d", Nothing, {}, 0},
        {"unknown user", "nobody", "x", Nothing, {}, 0},
        {"null password, empty box", "nopwd", "", LoggedIn, "nopwd", 4},
        {"null password, typed text", "nopwd", "abc", Msg284, {}, 0},
        {"null role", "NoRole", "X", LoggedIn, "norole", 3},
        {"null role and password", "norole2", "  ", LoggedIn, "norole2", 3},
        {"level 2", "bob", "pw2", LoggedIn, "bob", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pr.clear();
        st.gUserID.clear();
        st.gUserRole = 0;
        // lastUser is set to admin before each attempt, so a failed attempt can be checked to
        // leave it there while a login records the id.
        writeConfig("[ServerInfo]\r\nserverName=localhost\r\n[LoginInfo]\r\nlastUser=admin\r\n");
        logIn(c.id, c.pw);
        flushDeletes();
        switch (c.outcome) {
            case LoggedIn: {
                EXPECT_TRUE(pr.boxes.empty()) << (pr.boxes.empty() ? QString() : pr.last().text);
                EXPECT_EQ(st.gUserID, c.userId);
                EXPECT_EQ(st.gUserRole, c.role);
                EXPECT_EQ(st.gLastUser, c.userId);
                EXPECT_EQ(ini("LoginInfo", "lastUser"), c.userId);  // the id, even after a login by name
                ASSERT_NE(shell.mainWindow(), nullptr);
                EXPECT_TRUE(shell.mainWindow()->isVisible());
                EXPECT_EQ(shell.loginIfLoaded(), nullptr);  // the login window unloaded itself
                // Back to a login window for the next case.
                delete shell.mainWindow();
                break;
            }
            case Nothing:
                EXPECT_TRUE(pr.boxes.empty());
                EXPECT_EQ(st.gUserID, "");
                EXPECT_EQ(shell.mainWindow(), nullptr);
                EXPECT_EQ(ini("LoginInfo", "lastUser"), "admin");
                break;
            case Msg283:
            case Msg284: {
                ASSERT_EQ(pr.boxes.size(), 1u);
                EXPECT_EQ(pr.last().text, langText(c.outcome == Msg283 ? 283 : 284));
                EXPECT_EQ(pr.last().icon, Icon::Exclamation);
                EXPECT_EQ(pr.last().title, AppState::kClientTitle);
                EXPECT_EQ(st.gUserID, "");
                EXPECT_EQ(shell.mainWindow(), nullptr);
                // A failed attempt leaves both boxes as they were.
                ASSERT_NE(shell.loginIfLoaded(), nullptr);
                EXPECT_EQ(shell.loginIfLoaded()->txtUserID()->text(), c.id);
                EXPECT_EQ(shell.loginIfLoaded()->TxtPwd()->text(), c.pw);
                break;
            }
        }
    }
}

// A nonzero lowCount sets gHasWarning and starts Timer1 at login. With zero the flag is cleared,
// Timer1 stays stopped and toolbar button 4 is disabled.
TEST_F(Login, LowStockCountSetsTheWarningFlag) {
    lowCount = 2;
    logIn("bob", "pw2");
    EXPECT_TRUE(st.gHasWarning);
    ASSERT_NE(shell.mainWindow(), nullptr);
    EXPECT_TRUE(shell.mainWindow()->Timer1()->isActive());
    delete shell.mainWindow();
    shell.showLogin();
    lowCount = 0;
    logIn("bob", "pw2");
    EXPECT_FALSE(st.gHasWarning);
    EXPECT_FALSE(shell.mainWindow()->Timer1()->isActive());
    EXPECT_FALSE(shell.mainWindow()->toolbarButton(4)->isEnabled());
}

// With the connection closed, the login query fails. Its description shows with the Information
// icon rather than the Exclamation of 283 and 284, and the login window stays.
TEST_F(Login, DatabaseErrorShowsItsDescriptionWithTheInformationIcon) {
    st.gConn.close();
    logIn("admin", "Secret");
    ASSERT_EQ(pr.boxes.size(), 1u);
    EXPECT_EQ(pr.last().icon, Icon::Information);
    EXPECT_EQ(pr.last().title, AppState::kClientTitle);
    EXPECT_FALSE(pr.last().text.isEmpty());
    EXPECT_NE(shell.loginIfLoaded(), nullptr);
    EXPECT_EQ(shell.mainWindow(), nullptr);
}

// Focus moves need an active window. Return in the id box moves to the password box, and Return
// there logs in.
TEST_F(Login, EnterMovesToThePasswordBoxThenLogsIn) {
    frmLogin* login = shell.showLogin();
    QApplication::setActiveWindow(login);
    ASSERT_TRUE(QTest::qWaitForWindowActive(login));
    login->txtUserID()->setFocus();
    login->txtUserID()->setText("bob");
    QTest::keyClick(login->txtUserID(), Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), login->TxtPwd());
    QTest::keyClicks(login->TxtPwd(), "pw2");
    QTest::keyClick(login->TxtPwd(), Qt::Key_Return);
    EXPECT_EQ(st.gUserID, "bob");
    EXPECT_NE(shell.mainWindow(), nullptr);
}

// With OK focused, Escape neither ends the program, since ended stays 0, nor logs in; Return then
// presses OK.
TEST_F(Login, EnterOnTheFocusedOkButtonLogsIn) {
    frmLogin* login = shell.showLogin();
    QApplication::setActiveWindow(login);
    ASSERT_TRUE(QTest::qWaitForWindowActive(login));
    login->txtUserID()->setText("bob");
    login->TxtPwd()->setText("pw2");
    auto* ok = login->findChild<QPushButton*>("cmdOk");
    ASSERT_NE(ok, nullptr);
    ok->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);  // no button takes Esc
    EXPECT_EQ(ended, 0);
    EXPECT_EQ(shell.mainWindow(), nullptr);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(st.gUserID, "bob");
    EXPECT_NE(shell.mainWindow(), nullptr);
}

// ended counts how often the program was ended, and Cancel and closing the window each add one.
TEST_F(Login, CancelAndTheCloseBoxEndTheProgram) {
    frmLogin* login = shell.showLogin();
    login->cmdCancel_Click();
    EXPECT_EQ(ended, 1);
    login->close();
    EXPECT_EQ(ended, 2);
    EXPECT_EQ(shell.mainWindow(), nullptr);
}

// Panel 2 shows the login text as typed, blanks kept, not the trimmed id; panel 3 ends with a time
// in NowText's form.
TEST_F(Login, MainWindowShowsTheTypedLoginTextAndTheTime) {
    logIn("  bob ", "pw2");
    MdiFrmMain* w = shell.mainWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), AppState::kClientTitle);
    EXPECT_EQ(w->panel(1)->text(), AppState::kShortTitle);
    EXPECT_EQ(w->panel(2)->text(), langText(287) + "  bob ");
    EXPECT_TRUE(w->panel(3)->text().startsWith(langText(288)));
    EXPECT_TRUE(w->panel(3)->text().contains(QRegularExpression("\\d{4}-\\d{1,2}-\\d{1,2} \\d{2}:\\d{2}$")));
    EXPECT_EQ(ini("LoginInfo", "language"), "2");
}
