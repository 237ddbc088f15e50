// The user windows: add, edit (own record and another user's), user levels.
#include "client/foundation/FrmChgPwd.h"
#include "client/foundation/FrmUserRight.h"
#include "client/foundation/Password.h"
#include "client/foundation/WindowRegistry.h"
#include "client/foundation/frmAddUser.h"
#include "tests/support/BoxProbe.h"
#include "tests/support/LinkProxy.h"
#include "tests/support/WindowTestBase.h"

#include <QApplication>
#include <QKeySequence>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

namespace {

// Each test starts from the seven users added in SetUp, with the three user windows registered
// under their names.
class UserWindowsTest : public WindowTestBase {
protected:
    void SetUp() override {
        setUpState({"tb_user"});
        st.windows = &reg;
        reg.registerWindow("frmAddUser", [](AppState& s) { return std::make_unique<frmAddUser>(s); });
        reg.registerWindow("FrmChgPwd", [](AppState& s) { return std::make_unique<FrmChgPwd>(s); });
        reg.registerWindow("FrmUserRight", [](AppState& s) { return std::make_unique<FrmUserRight>(s); });
        // admin, mgr, clerk and guest hold roles 1 to 4 and are active. gone and oldadm are
        // disabled (status N), and norole has NULL pwd and NULL role. Counts such as 7 in the
        // tests below depend on these rows.
        addUser("admin", "管理员", "Secret", "Y", 1);
        addUser("mgr", "经理", "mgrpw", "Y", 2);
        addUser("clerk", "职员", "clerkpw", "Y", 3);
        addUser("guest", "客人", "guestpw", "Y", 4);
        addUser("gone", "离职", "gonepw", "N", 3);
        addUser("oldadm", "前管理员", "x", "N", 1);
        addUser("norole", "无级别", QVariant(), "Y", QVariant());
    }
    void TearDown() override {
        reg.closeAll();
        QApplication::processEvents();
        WindowTestBase::TearDown();
    }
    void addUser(const QString& id, const QString& name, const QVariant& pwd, const QString& status,
                 const QVariant& role) {
        // Unlike the support header's helper, this one writes user_desc 'd' and leaves filler
        // unset; pwd is hashed unless it is null.
        st.gConn.execute(
            "INSERT INTO tb_user (user_id, user_name, user_desc, pwd, status, role) VALUES (?,?,'d',?,?,?)",
            {id, name, pwd.isNull() ? QVariant() : QVariant(hashPassword(pwd.toString())), status, role});
    }
    QVariant col(const QString& id, const char* column) {
        // The column name is put into the SQL text rather than bound, so callers pass a literal
        // column name.
        return st.gConn.scalar(QStringLiteral("SELECT %1 FROM tb_user WHERE user_id=?").arg(column), {id});
    }
    template <class T>
    static T* ctl(MdiForm* f, const char* name) {
        T* c = f->control<T>(name);
        // A missing control fails the test with its name printed, and the test does not stop
        // there.
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    static void fill(MdiForm* f, const QString& id, const QString& name, const QString& p1, const QString& p2,
                     const QString& desc) {
        // The login id box is read-only in the edit window, so fill skips it there and one helper
        // serves both windows.
        if (!ctl<QLineEdit>(f, "txtLoginId")->isReadOnly())
            ctl<QLineEdit>(f, "txtLoginId")->setText(id);
        ctl<QLineEdit>(f, "txtUserName")->setText(name);
        ctl<QLineEdit>(f, "txtPwd1")->setText(p1);
        ctl<QLineEdit>(f, "txtpwd2")->setText(p2);
        ctl<QPlainTextEdit>(f, "txtUserDesc")->setPlainText(desc);
    }
    static void click(MdiForm* f, const char* name) { ctl<QPushButton>(f, name)->click(); }
    // Ids of List1's items, read back from the shown texts.
    static QStringList listed(MdiForm* f) {
        QStringList ids;
        auto* l = ctl<QListWidget>(f, "List1");
        for (int i = 0; i < l->count(); ++i) {
            const QString t = l->item(i)->text();
            // Each item's text ends with "login_id=<id>"; the id starts 9 characters after
            // "login_id", which skips the "=". For example "Tom   login_id=clerk" gives "clerk".
            // The result is sorted, so comparisons ignore list order.
            ids << t.mid(t.indexOf("login_id") + 9).trimmed();
        }
        ids.sort();
        return ids;
    }
    // Returns the rows of List2 whose check box is ticked; the tests expect at most one.
    static QList<int> marks(MdiForm* f) {
        QList<int> m;
        auto* l = ctl<QListWidget>(f, "List2");
        for (int i = 0; i < l->count(); ++i)
            if (l->item(i)->checkState() == Qt::Checked)
                m << i;
        return m;
    }
    static void choose(MdiForm* f, const QString& id) {
        auto* l = ctl<QListWidget>(f, "List1");
        for (int i = 0; i < l->count(); ++i)
            if (l->item(i)->data(Qt::UserRole).toString() == id)
                l->setCurrentRow(i);
    }
    static void clickLevel(MdiForm* f, int item) {
        auto* l = ctl<QListWidget>(f, "List2");
        // Clicks the centre of the item's rectangle in the viewport, so the list's own mouse
        // handling runs as it would for a user's click.
        QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, l->visualItemRect(l->item(item)).center());
    }
    // Shown as on a desktop, so that clicks and keys reach the lists.
    FrmUserRight* openLevels() {
        // show() puts the window up as on a desktop, so clicks and keys reach its lists.
        auto* f = dynamic_cast<FrmUserRight*>(reg.open("FrmUserRight"));
        EXPECT_TRUE(f && f->isLoaded());
        if (f)
            show(*f);
        return f;
    }

    WindowRegistry reg{st};
};

TEST_F(UserWindowsTest, AddWindowChecksRunInOrderWithTheirMessages) {
    struct Case {
        const char* id;
        const char* name;
        const char* p1;
        const char* p2;
        int msgId;
    };
    // Each case trips several checks, and the expected message is that of the first check in
    // order. For example "a'b"/"x'y" has a quote in both id and name and gets 302. With the id
    // "ab" the name's 303 comes next, and with a good name the password checks follow.
    const Case cases[] = {
        {"a'b", "x'y", "1", "2", 302},
        {"a,b", "x'y", "1", "2", 302},
        {"ab", "x'y", "1", "2", 303},
        {"ab", "x,y", "", "", 303},
        {"ab", "   ", "1", "2", 283},
        {"ab", "Tom", "abc ", "abc", 307},  // untrimmed texts differ
        {"ab", "Tom", "abc", "ABC", 307},   // case counts here
        {"ab", "Tom", "   ", "   ", 304},
        {"ab", "Tom", "xy  ", "xy  ", 305},  // two characters plus blanks
        {"ab", "Tom", "\xF0\x9F\x98\x80\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80\xF0\x9F\x98\x80", 305},  // two emoji
        {"clerk", "Tom", "abc", "abc", 306},
        {" clerk ", "Tom", "abc", "abc", 306},  // the id is compared trimmed
    };
    MdiForm* f = reg.open("frmAddUser");
    for (const Case& c : cases) {
        fill(f, c.id, QString::fromUtf8(c.name), c.p1, c.p2, "");
        boxes->clear();
        click(f, "cmdSave");
        ASSERT_EQ(boxes->boxes.size(), 1u) << c.id << "/" << c.name;
        EXPECT_EQ(boxes->last().text, msg(c.msgId)) << c.id << "/" << c.name;
        EXPECT_EQ(boxes->last().icon, prompt::Icon::Exclamation);
        EXPECT_EQ(boxes->last().title, QStringLiteral("添加用户"));
        EXPECT_TRUE(f->isLoaded());
    }
    // The seven seeded rows are still the only ones, so no case saved anything.
    EXPECT_EQ(count("SELECT count(*) FROM tb_user"), 7);
}

// Another workstation adds the login id between the save's check and its
// insert: the key refuses it, and the box says so in the check's words.
TEST_F(UserWindowsTest, ALoginIdAddedElsewhereAtTheSaveIsRefusedInTheChecksWords) {
    MdiForm* f = reg.open("frmAddUser");
    fill(f, "racer", "Tom", "abc", "abc", "");
    bool done = false;
    // The observer sees each statement run on the window's connection. When the window's existence
    // check for the id runs, a second connection inserts the same id, so the window's own insert
    // meets the key. done limits this to one insert.
    st.gConn.setStatementObserver([&](const QString& sql, const QVariantList&, const odbc::Recordset*) {
        if (!done && sql.startsWith("SELECT count(*) FROM tb_user WHERE user_id=?")) {
            done = true;
            odbc::Connection other;
            TestDb::connect(other);
            other.execute("INSERT INTO tb_user (user_id, user_name, status) VALUES ('racer', 'theirs', 'Y')");
        }
    });
    click(f, "cmdSave");
    // Cleared before the checks, so later statements of the test do not trigger it.
    st.gConn.setStatementObserver({});
    ASSERT_EQ(boxes->boxes.size(), 1u);
    EXPECT_EQ(boxes->last().text, msg(306));
    EXPECT_EQ(boxes->last().icon, prompt::Icon::Exclamation);
    EXPECT_EQ(boxes->last().title, QStringLiteral("添加用户"));
    EXPECT_TRUE(f->isLoaded());
    // The row stays the one written by the other connection, not the window's.
    EXPECT_EQ(col("racer", "user_name").toString(), "theirs");
}

TEST_F(UserWindowsTest, DescriptionQuoteAndCommaAreCorrectedOnePressEach) {
    MdiForm* f = reg.open("frmAddUser");
    fill(f, "new1", "Tom", "abc", "abc", "a'b,c");
    auto* desc = ctl<QPlainTextEdit>(f, "txtUserDesc");
    // The first save turns the quote into "|" and stops. The second turns the comma into a
    // full-width comma and stops. Neither shows a box, and only the third save, with nothing left
    // to change, stores the row.
    click(f, "cmdSave");
    EXPECT_EQ(desc->toPlainText(), "a|b,c");
    click(f, "cmdSave");
    EXPECT_EQ(desc->toPlainText(), QStringLiteral("a|b，c"));
    EXPECT_TRUE(boxes->boxes.empty());
    EXPECT_EQ(count("SELECT count(*) FROM tb_user WHERE user_id='new1'"), 0);
    click(f, "cmdSave");
    EXPECT_EQ(col("new1", "user_desc").toString(), QStringLiteral("a|b，c"));
}

TEST_F(UserWindowsTest, AddStoresTheHashedTrimmedRowAndReloadsTheLevelWindow) {
    st.gUserRole = 1;
    MdiForm* levels = openLevels();
    // Opened through the level window's add button, so that after the save the level window
    // reloads and lists the new user.
    click(levels, "cmdadd");
    MdiForm* f = reg.find("frmAddUser");
    ASSERT_TRUE(f && f->isLoaded());
    // Surrounding blanks in every box show that each value is trimmed before it is stored.
    fill(f, "  newbie ", " 新人 ", "Pass1 ", "Pass1 ", "  说明  ");
    click(f, "cmdSave");
    ASSERT_EQ(boxes->boxes.size(), 1u);
    EXPECT_EQ(boxes->last().text, msg(292));
    EXPECT_EQ(boxes->last().title, QStringLiteral("添加用户成功！"));
    EXPECT_EQ(boxes->last().icon, prompt::Icon::Information);
    EXPECT_EQ(col("newbie", "user_name").toString(), QStringLiteral("新人"));
    EXPECT_EQ(col("newbie", "user_desc").toString(), QStringLiteral("说明"));
    EXPECT_EQ(col("newbie", "status").toString(), "Y");
    EXPECT_EQ(col("newbie", "filler").toString(), "clerk1");
    // The add window leaves role NULL; a level is set later in the level window.
    EXPECT_TRUE(col("newbie", "role").isNull());
    const QVariant pwd = col("newbie", "pwd");
    EXPECT_FALSE(pwd.toString().contains("Pass1", Qt::CaseInsensitive));
    EXPECT_TRUE(verifyPassword("pass1", pwd));  // stored without the blank, any case
    EXPECT_FALSE(verifyPassword("Pass2", pwd));
    // The add window is gone only once pending events have run.
    QApplication::processEvents();
    EXPECT_FALSE(reg.isOpen("frmAddUser"));
    ASSERT_TRUE(reg.isOpen("FrmUserRight"));
    EXPECT_TRUE(listed(reg.find("FrmUserRight")).contains("newbie"));
}

// The reply of the save is lost on the wire after the server stored the
// user: the INSERT is not sent again (no duplicate key shown), and the window
// finds the row and says it was saved.
TEST_F(UserWindowsTest, ALostReplyOfTheAddIsNotSentAgainAndTheRowTellsTheTruth) {
    // The proxy relays the test port, and the connection is opened over TCP through it so that a
    // reply can be dropped.
    LinkProxy proxy(qEnvironmentVariableIntValue("SKEV_TEST_PORT"));
    ASSERT_GT(proxy.port(), 0);
    st.gConn.open(TestDb::tcpConnectionString(proxy.port()), 15, 2);
    MdiForm* f = reg.open("frmAddUser");
    ASSERT_TRUE(f && f->isLoaded());
    fill(f, "lostreply", "新人", "Pass1", "Pass1", "d");
    // The server runs the INSERT, but its reply is dropped and the link closed, so the client sees
    // a failure for a statement that did take effect.
    proxy.dropReplyTo("INSERT INTO tb_user", LinkProxy::Then::Close);
    click(f, "cmdSave");
    EXPECT_TRUE(proxy.dropped());
    // Exactly one INSERT reached the wire, so the client did not resend it.
    EXPECT_EQ(proxy.countStatements("INSERT INTO tb_user"), 1);
    for (const auto& b : boxes->boxes) {
        EXPECT_FALSE(b.text.contains("Duplicate entry")) << b.text.toStdString();
        EXPECT_FALSE(b.text.contains("[ma-")) << b.text.toStdString();
    }
    // The single box reports success, because the window found the stored row.
    ASSERT_EQ(boxes->boxes.size(), 1u);
    EXPECT_EQ(boxes->last().title, QStringLiteral("添加用户成功！"));
    EXPECT_TRUE(verifyPassword("pass1", col("lostreply", "pwd")));
}

TEST_F(UserWindowsTest, BoxesHoldTheirLengthsInCharacters) {
    const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80");  // one character, two UTF-16 units
    st.gUserID = "clerk";
    st.gUserRole = 1;
    for (const char* window : {"FrmChgPwd", "frmAddUser"}) {
        MdiForm* f = reg.open(window);
        // Each box holds what its column holds (tb_user.user_id 30, user_name 16).
        for (auto [name, max] : {std::pair{"txtLoginId", 30}, std::pair{"txtUserName", 16}, std::pair{"txtPwd1", 16},
                                 std::pair{"txtpwd2", 16}}) {
            ctl<QLineEdit>(f, name)->clear();
            // Each emoji is two UTF-16 units; getting back exactly max emoji shows the limit
            // counts characters. For example the name box gets 17 and keeps 16, which is 32 units.
            ctl<QLineEdit>(f, name)->insert(smile.repeated(max + 1));  // a paste one character too long
            EXPECT_EQ(ctl<QLineEdit>(f, name)->text(), smile.repeated(max)) << window << " " << name;
        }
        // The description holds 255 characters, so 256 emoji are cut to 255.
        ctl<QPlainTextEdit>(f, "txtUserDesc")->setPlainText(smile.repeated(256));
        EXPECT_EQ(ctl<QPlainTextEdit>(f, "txtUserDesc")->toPlainText(), smile.repeated(255)) << window;
    }
    MdiForm* add = reg.find("frmAddUser");
    // A login id typed past its column is held to it and saved, with no box
    // from the database.
    const QString id(30, 'w');
    ctl<QLineEdit>(add, "txtLoginId")->clear();
    // keyClicks types the 36 characters one by one, so the 30-character limit holds for typing as
    // well as for insert().
    QTest::keyClicks(ctl<QLineEdit>(add, "txtLoginId"), QString(36, 'w'));
    EXPECT_EQ(ctl<QLineEdit>(add, "txtLoginId")->text(), QString(30, 'w'));
    click(add, "cmdSave");
    ASSERT_EQ(boxes->boxes.size(), 1u);
    EXPECT_EQ(boxes->last().text, msg(292));
    // The name and description left above are saved whole, so the columns take them in characters.
    EXPECT_EQ(col(id, "user_name").toString(), smile.repeated(16));
    EXPECT_EQ(col(id, "user_desc").toString(), smile.repeated(255));
    // The level list pads the name to 50 characters, not UTF-16 units.
    QApplication::processEvents();
    MdiForm* levels = openLevels();  // reloaded by the save
    choose(levels, id);
    EXPECT_EQ(ctl<QListWidget>(levels, "List1")->currentItem()->text(),
              smile.repeated(16) + QString(34, ' ') + " login_id=" + id);
}

TEST_F(UserWindowsTest, EmptyLoginIdIsStoredOnceAndSameNameIsAllowed) {
    for (int round = 0; round < 2; ++round) {
        MdiForm* f = reg.open("frmAddUser");
        // A blank id trims to the empty id. The first round stores it, and the second gets the
        // same duplicate message as "clerk" above, while the repeated name is accepted.
        fill(f, "  ", QStringLiteral("职员"), "abc", "abc", "");
        boxes->clear();
        click(f, "cmdSave");
        ASSERT_EQ(boxes->boxes.size(), 1u);
        EXPECT_EQ(boxes->last().text, msg(round == 0 ? 292 : 306));
        // Closing and running events lets the next open build a fresh window.
        reg.close("frmAddUser");
        QApplication::processEvents();
    }
    EXPECT_EQ(count("SELECT count(*) FROM tb_user WHERE user_id=''"), 1);
    EXPECT_EQ(count("SELECT count(*) FROM tb_user WHERE user_name='职员'"), 2);
}

TEST_F(UserWindowsTest, OwnRecordOpensWithEmptyPasswordsAndKeepsTheHashWhenLeftEmpty) {
    st.gUserID = "gone";  // a disabled user's record: the save activates it
    // With gPwdForOther false the window edits gUserID's record; gPwdUserID is set to another user
    // and, as the checks show, is not used in that case.
    st.gPwdForOther = false;
    st.gPwdUserID = "clerk";
    const QString before = col("gone", "pwd").toString();
    MdiForm* f = reg.open("FrmChgPwd");
    EXPECT_EQ(ctl<QLineEdit>(f, "txtLoginId")->text(), "gone");
    EXPECT_TRUE(ctl<QLineEdit>(f, "txtLoginId")->isReadOnly());
    EXPECT_EQ(ctl<QLineEdit>(f, "txtUserName")->text(), QStringLiteral("离职"));
    EXPECT_EQ(ctl<QPlainTextEdit>(f, "txtUserDesc")->toPlainText(), "d");
    EXPECT_TRUE(ctl<QLineEdit>(f, "txtPwd1")->text().isEmpty());
    EXPECT_TRUE(ctl<QLineEdit>(f, "txtpwd2")->text().isEmpty());
    ctl<QLineEdit>(f, "txtUserName")->setText(" 回来 ");
    click(f, "cmdSave");
    ASSERT_EQ(boxes->boxes.size(), 1u);
    EXPECT_EQ(boxes->last().title, QStringLiteral("密码修改成功！"));
    // Empty password boxes leave the stored hash as it was.
    EXPECT_EQ(col("gone", "pwd").toString(), before);
    EXPECT_EQ(col("gone", "user_name").toString(), QStringLiteral("回来"));
    EXPECT_EQ(col("gone", "status").toString(), "Y");
    QApplication::processEvents();
    EXPECT_FALSE(reg.isOpen("FrmChgPwd"));
}

TEST_F(UserWindowsTest, EditChecksAndNewPasswordIsHashed) {
    st.gUserID = "clerk";
    MdiForm* f = reg.open("FrmChgPwd");
    // One box typed: the checks apply as in the add window.
    fill(f, "", QStringLiteral("职员"), "new", "", "");
    click(f, "cmdSave");
    ASSERT_EQ(boxes->boxes.size(), 1u);
    EXPECT_EQ(boxes->last().text, msg(307));
    EXPECT_EQ(boxes->last().title, QStringLiteral("更改密码"));
    fill(f, "", QStringLiteral("职员"), " ", " ", "");
    click(f, "cmdSave");
    EXPECT_EQ(boxes->last().text, msg(304));
    fill(f, "", QStringLiteral("职员"), "NewPw", "NewPw", "");
    click(f, "cmdSave");
    EXPECT_EQ(boxes->last().title, QStringLiteral("密码修改成功！"));
    // Checked in lower case: the new hash ignores case like every other.
    EXPECT_TRUE(verifyPassword("newpw", col("clerk", "pwd")));
    EXPECT_FALSE(verifyPassword("clerkpw", col("clerk", "pwd")));
}

TEST_F(UserWindowsTest, NullPasswordMustBeGivenOnEdit) {
    st.gPwdForOther = true;
    st.gPwdUserID = "norole";
    // norole has a NULL pwd, so unlike a user with a hash, empty boxes are refused here and the
    // column stays NULL.
    MdiForm* f = reg.open("FrmChgPwd");
    EXPECT_EQ(ctl<QLineEdit>(f, "txtLoginId")->text(), "norole");
    click(f, "cmdSave");
    ASSERT_EQ(boxes->boxes.size(), 1u);
    EXPECT_EQ(boxes->last().text, msg(304));
    EXPECT_TRUE(col("norole", "pwd").isNull());
}

TEST_F(UserWindowsTest, EditOfAVanishedUserReportsFailure) {
    st.gUserID = "clerk";
    MdiForm* f = reg.open("FrmChgPwd");
    // The row is deleted after the window has loaded it, so the save finds nothing to update and
    // shows a Critical box while the window stays open.
    st.gConn.execute("DELETE FROM tb_user WHERE user_id='clerk'");
    click(f, "cmdSave");
    ASSERT_EQ(boxes->boxes.size(), 1u);
    EXPECT_EQ(boxes->last().icon, prompt::Icon::Critical);
    EXPECT_EQ(boxes->last().title, QStringLiteral("更改密码"));
    EXPECT_NE(boxes->last().text, msg(292));
    EXPECT_TRUE(f->isLoaded());
    EXPECT_EQ(count("SELECT count(*) FROM tb_user WHERE user_id='clerk'"), 0);
}

TEST_F(UserWindowsTest, UpdEditsTheChosenUserAndReloadsAnOpenEditWindow) {
    st.gUserRole = 1;
    st.gUserID = "admin";
    // The edit window is already open on admin's record. cmdUpd sets gPwdForOther and gPwdUserID
    // and reloads that same window on guest, so the save writes guest only.
    reg.open("FrmChgPwd");  // open on the own record first
    MdiForm* levels = openLevels();
    choose(levels, "guest");
    click(levels, "cmdUpd");
    EXPECT_TRUE(st.gPwdForOther);
    EXPECT_EQ(st.gPwdUserID, "guest");
    MdiForm* f = reg.find("FrmChgPwd");
    ASSERT_TRUE(f && f->isLoaded());
    EXPECT_EQ(ctl<QLineEdit>(f, "txtLoginId")->text(), "guest");
    fill(f, "", QStringLiteral("来宾"), "", "", "");
    click(f, "cmdSave");
    EXPECT_EQ(col("guest", "user_name").toString(), QStringLiteral("来宾"));
    EXPECT_EQ(col("admin", "user_name").toString(), QStringLiteral("管理员"));
}

TEST_F(UserWindowsTest, WhoIsListedAndWhichButtonsEachLevelGets) {
    struct Case {
        short role;
        QStringList ids;
        bool canSave;
        bool adminButtons;
    };
    // Role 1 sees all seven users. Each other role sees only users whose role number is larger
    // than its own: role 2 sees roles 3 and 4, role 3 sees guest, and role 4 sees no one. Disabled
    // users are listed as well.
    const Case cases[] = {
        {1, {"admin", "clerk", "gone", "guest", "mgr", "norole", "oldadm"}, true, true},
        {2, {"clerk", "gone", "guest"}, true, false},
        {3, {"guest"}, false, false},
        {4, {}, false, false},
    };
    for (const Case& c : cases) {
        st.gUserRole = c.role;
        MdiForm* f = openLevels();
        EXPECT_EQ(listed(f), c.ids) << c.role;
        // List2 always holds five levels, whoever looks at it.
        EXPECT_EQ(ctl<QListWidget>(f, "List2")->count(), 5);
        EXPECT_EQ(ctl<QPushButton>(f, "cmdadd")->isEnabled(), c.canSave) << c.role;
        EXPECT_EQ(ctl<QPushButton>(f, "cmdSave")->isEnabled(), c.canSave) << c.role;
        EXPECT_EQ(!ctl<QPushButton>(f, "cmdDel")->isHidden(), c.adminButtons) << c.role;
        EXPECT_EQ(!ctl<QPushButton>(f, "cmdUpd")->isHidden(), c.adminButtons) << c.role;
        reg.close("FrmUserRight");
        QApplication::processEvents();
    }
}

TEST_F(UserWindowsTest, EachWholeLineOfTheUserListShows) {
    // Chinese takes two cells of the list's monospace font: the padded lines
    // are wider than their 50 characters.
    addUser("longname_user_id", "一个名字很长的用户名字很长很长", "pw", "Y", 3);
    const ClientFontScope font;
    st.gUserRole = 1;
    MdiForm* f = openLevels();
    f->widget()->show();
    QApplication::processEvents();
    auto* l = ctl<QListWidget>(f, "List1");
    ASSERT_GT(l->count(), 7);
    for (int i = 0; i < l->count(); ++i)
        EXPECT_LE(l->fontMetrics().horizontalAdvance(l->item(i)->text()), l->viewport()->width())
            << l->item(i)->text().toStdString();
    EXPECT_EQ(l->horizontalScrollBar()->maximum(), 0) << "no line needs scrolling";
}

TEST_F(UserWindowsTest, ChoosingAUserMarksItsLevel) {
    st.gUserRole = 1;
    MdiForm* f = openLevels();
    struct Case {
        const char* id;
        QList<int> marked;
    };
    // Rows 0 to 3 mark roles 1 to 4 for active users. A disabled user is marked on row 4 whatever
    // its role (oldadm has role 1, gone role 3), and an active user with a NULL role gets row 2.
    const Case cases[] = {{"admin", {0}},  {"mgr", {1}},  {"guest", {3}},
                          {"oldadm", {4}}, {"gone", {4}}, {"norole", {2}}};
    for (const Case& c : cases) {
        choose(f, c.id);
        EXPECT_EQ(marks(f), c.marked) << c.id;
    }
    // An active user without a level is given Normal at once.
    EXPECT_EQ(col("norole", "role").toInt(), 3);
    choose(f, "clerk");
    // Clicking row 0 and then row 3 leaves only row 3 ticked: one mark at a time.
    clickLevel(f, 0);
    clickLevel(f, 3);
    EXPECT_EQ(marks(f), QList<int>{3});
    EXPECT_EQ(col("clerk", "role").toInt(), 3);  // nothing written before 保存
}

TEST_F(UserWindowsTest, SavingLevelsAndInvalid) {
    st.gUserRole = 1;
    MdiForm* f = openLevels();
    choose(f, "mgr");
    // Row 4 on mgr disables the user; below, status becomes N and role 2 stays.
    clickLevel(f, 4);
    click(f, "cmdSave");
    ASSERT_EQ(boxes->boxes.size(), 1u);
    EXPECT_EQ(boxes->last().text, msg(292));
    EXPECT_EQ(boxes->last().title, QStringLiteral("用户级别设置成功！"));
    EXPECT_EQ(col("mgr", "status").toString(), "N");
    EXPECT_EQ(col("mgr", "role").toInt(), 2);  // the level is kept
    // The lists are rebuilt with the first user chosen again.
    EXPECT_EQ(ctl<QListWidget>(f, "List1")->currentRow(), 0);
    EXPECT_EQ(ctl<QListWidget>(f, "List2")->count(), 5);
    choose(f, "gone");
    // Row 2 on a disabled user activates it with role 3.
    clickLevel(f, 2);
    click(f, "cmdSave");
    EXPECT_EQ(col("gone", "status").toString(), "Y");
    EXPECT_EQ(col("gone", "role").toInt(), 3);
    // A user deleted after the list was built.
    choose(f, "guest");
    clickLevel(f, 2);
    // The user is chosen and marked before the delete, so the save's update finds no row.
    st.gConn.execute("DELETE FROM tb_user WHERE user_id='guest'");
    boxes->clear();
    click(f, "cmdSave");
    ASSERT_EQ(boxes->boxes.size(), 1u);
    EXPECT_EQ(boxes->last().text, QStringLiteral("error！"));
    EXPECT_EQ(boxes->last().icon, prompt::Icon::Critical);
    EXPECT_EQ(boxes->last().title, QStringLiteral("用户级别设置"));
}

TEST_F(UserWindowsTest, KeysAndClicksInTheLevelListMoveTheMarkThatIsSaved) {
    st.gUserRole = 1;
    FrmUserRight* f = openLevels();
    auto* levels = ctl<QListWidget>(f, "List2");
    choose(f, "clerk");                  // Normal
    EXPECT_EQ(levels->currentRow(), 2);  // the keys start from the marked level
    focusTo(levels);
    struct Step {
        Qt::Key key;
        int marked;
    };
    // From row 2: Down gives 3, Up 2, Home 0, End 4 and Up 3. The mark follows the current row at
    // each key, and saving row 3 stores role 4.
    const Step steps[] = {{Qt::Key_Down, 3}, {Qt::Key_Up, 2}, {Qt::Key_Home, 0}, {Qt::Key_End, 4}, {Qt::Key_Up, 3}};
    for (const Step& s : steps) {
        QTest::keyClick(levels, s.key);
        EXPECT_EQ(marks(f), QList<int>{s.marked}) << QKeySequence(s.key).toString().toStdString();
        EXPECT_EQ(levels->currentRow(), s.marked);
    }
    click(f, "cmdSave");
    ASSERT_EQ(boxes->boxes.size(), 1u);
    EXPECT_EQ(boxes->last().title, QStringLiteral("用户级别设置成功！"));
    EXPECT_EQ(col("clerk", "role").toInt(), 4);  // Guest, as marked by the last key

    choose(f, "mgr");
    // Row 0 and then two Down keys end on row 2, which is saved as role 3.
    clickLevel(f, 0);
    EXPECT_EQ(marks(f), QList<int>{0});
    focusTo(levels);
    QTest::keyClick(levels, Qt::Key_Down);
    QTest::keyClick(levels, Qt::Key_Down);
    click(f, "cmdSave");
    EXPECT_EQ(col("mgr", "role").toInt(), 3);
}

TEST_F(UserWindowsTest, TabIntoTheLevelListMarksNothingUntilAKeyIsPressed) {
    st.gUserRole = 1;
    // Role 7 has no row in the level list, so choosing clerk marks nothing.
    st.gConn.execute("UPDATE tb_user SET role=7 WHERE user_id='clerk'");  // no level of the list
    FrmUserRight* f = openLevels();
    choose(f, "clerk");
    auto* users = ctl<QListWidget>(f, "List1");
    auto* levels = ctl<QListWidget>(f, "List2");
    focusTo(users);
    // Tab moves focus into the list without making a row current, so nothing is marked and the
    // save writes nothing.
    QTest::keyClick(users, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), levels);
    EXPECT_TRUE(marks(f).isEmpty());
    click(f, "cmdSave");
    EXPECT_EQ(col("clerk", "role").toInt(), 7);  // nothing marked: nothing written
    QTest::keyClick(levels, Qt::Key_Down);       // the first key makes the first level current
    EXPECT_EQ(marks(f), QList<int>{0});
    QTest::keyClick(levels, Qt::Key_End);
    EXPECT_EQ(marks(f), QList<int>{4});
}

TEST_F(UserWindowsTest, ManagerCannotGiveAdminOrManager) {
    st.gUserRole = 2;
    MdiForm* f = openLevels();
    // A manager (role 2) giving row 0 or 1, that is role 1 or 2, gets 301 and nothing is written;
    // row 3, role 4, is then saved.
    for (int level : {0, 1}) {
        choose(f, "clerk");
        clickLevel(f, level);
        boxes->clear();
        click(f, "cmdSave");
        ASSERT_EQ(boxes->boxes.size(), 1u);
        EXPECT_EQ(boxes->last().text, msg(301));
        EXPECT_EQ(boxes->last().icon, prompt::Icon::Exclamation);
        EXPECT_EQ(boxes->last().title, QStringLiteral("用户级别设置"));
    }
    EXPECT_EQ(col("clerk", "role").toInt(), 3);
    clickLevel(f, 3);
    click(f, "cmdSave");
    EXPECT_EQ(col("clerk", "role").toInt(), 4);
}

TEST_F(UserWindowsTest, VanishedUserBoxWaitsWithNoTransactionOpen) {
    // While the box waits, another workstation can add the very user that was
    // looked for: no lock of the failed save is left.
    st.gUserRole = 1;
    st.gUserID = "clerk";
    QString vanished;
    std::vector<bool> freeAtBox;
    // While each box is up, the probe checks that the window's connection has no transaction open,
    // then records the result of otherConnectionWritesAtOnce for an insert of the id that save
    // looked for.
    BoxProbe probe([&](const prompt::Box&) {
        EXPECT_FALSE(st.gConn.inTransaction());
        freeAtBox.push_back(otherConnectionWritesAtOnce(
            "INSERT INTO tb_user (user_id, user_name, status) VALUES (?, 'x', 'Y')", {vanished}));
    });
    MdiForm* edit = reg.open("FrmChgPwd");
    MdiForm* levels = openLevels();
    choose(levels, "guest");
    clickLevel(levels, 2);
    st.gConn.execute("DELETE FROM tb_user WHERE user_id IN ('clerk', 'guest')");
    // vanished is set before each click, so the probe inserts the id of the user that click failed
    // to find.
    vanished = "clerk";
    click(edit, "cmdSave");
    vanished = "guest";
    click(levels, "cmdSave");
    ASSERT_EQ(probe.boxes.size(), 2u);
    EXPECT_EQ(probe.boxes[0].title, QStringLiteral("更改密码"));
    EXPECT_EQ(probe.boxes[1].text, QStringLiteral("error！"));
    EXPECT_EQ(freeAtBox, (std::vector<bool>{true, true}));
    EXPECT_EQ(count("SELECT count(*) FROM tb_user WHERE user_id IN ('clerk', 'guest')"), 0);
}

TEST_F(UserWindowsTest, DeleteRemovesTheChosenUserAtOnce) {
    st.gUserRole = 1;
    st.gUserID = "admin";
    MdiForm* f = openLevels();
    // The own account is removed the same way as any other, and only a success box is shown.
    for (const char* id : {"clerk", "admin"}) {  // the own account too
        choose(f, id);
        boxes->clear();
        click(f, "cmdDel");
        ASSERT_EQ(boxes->boxes.size(), 1u);
        EXPECT_EQ(boxes->last().title, QStringLiteral("用户级别设置成功！"));
        EXPECT_EQ(count("SELECT count(*) FROM tb_user WHERE user_id=?", {QString(id)}), 0);
        EXPECT_FALSE(listed(f).contains(id));
    }
    // Seven rows less the two deleted ones leaves 5.
    EXPECT_EQ(count("SELECT count(*) FROM tb_user"), 5);
}

}  // namespace

namespace {

// A handler that runs after its window closed (a queued click, a late signal)
// finds no controls: it does nothing, shows nothing and writes nothing.
TEST_F(UserWindowsTest, HandlersRunAfterTheWindowClosedDoNothing) {
    st.gUserRole = 1;
    const long long rowsBefore = count("SELECT count(*) FROM tb_user");
    auto* add = dynamic_cast<frmAddUser*>(reg.open("frmAddUser"));
    auto* edit = dynamic_cast<FrmChgPwd*>(reg.open("FrmChgPwd"));
    FrmUserRight* levels = openLevels();
    ASSERT_TRUE(add && edit && levels);
    fill(add, "late", "迟到", "abc", "abc", "d");
    fill(edit, "", "改名", "newpw", "newpw", "d");
    reg.closeAll();
    ASSERT_FALSE(add->isLoaded() || edit->isLoaded() || levels->isLoaded());
    boxes->clear();

    // The handlers are called directly because closeAll removed the buttons. Each must show no box
    // and write no row.
    add->cmdSave_Click();
    add->cmdCancel_Click();
    edit->cmdSave_Click();
    levels->List1_Click();
    levels->List2_Click();
    levels->cmdSave_Click();
    levels->cmdDel_Click();
    EXPECT_TRUE(boxes->boxes.empty()) << boxes->last().text.toStdString();
    EXPECT_EQ(count("SELECT count(*) FROM tb_user"), rowsBefore);
    EXPECT_EQ(count("SELECT count(*) FROM tb_user WHERE user_name='改名'"), 0);
}

}  // namespace
