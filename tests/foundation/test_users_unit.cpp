// The users unit against the real database, without windows.
#include "client/foundation/Codes.h"
#include "client/foundation/Password.h"
#include "client/foundation/Users.h"
#include "tests/support/TestDb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

namespace {

class UsersUnit : public ::testing::Test {
protected:
    odbc::Connection c;

    void SetUp() override {
        TestDb::connect(c);
        // Only tb_user is reset; any other table keeps whatever state earlier runs left in it.
        TestDb::reset(c, {QStringLiteral("tb_user")});
        add("admin", "Boss", "Y", 1);
        add("mgr", "Anna", "Y", 2);
        add("clerk", "anna", "Y", 3);  // a name that differs from mgr's only in case
        add("Guest", "g", "Y", 4);
        // "gone" is the only row with status N, which lets later tests see whether a write
        // switches a user back to Y.
        add("gone", "Gone", "N", 3);
        // An empty QVariant binds SQL NULL, the "no level" case the login and listing tests rely
        // on.
        add("norole", "None", "Y", QVariant());
    }
    void add(const QString& id, const QString& name, const QString& status, const QVariant& role) {
        c.execute(QStringLiteral("INSERT INTO tb_user (user_id, user_name, pwd, status, role) VALUES (?,?,?,?,?)"),
                  {id, name, hashPassword(id + QStringLiteral("pw")), status, role});
    }
    // Reads one column of one user's row; the column name becomes part of the SQL text, while the
    // id is bound as a parameter.
    QVariant col(const QString& id, const char* column) {
        return c.scalar(QStringLiteral("SELECT %1 FROM tb_user WHERE user_id=?").arg(column), {id});
    }
    // Works with any list whose elements have an id member, so it serves both the login results
    // and the listing results, keeping their order.
    static QStringList idsOf(const auto& list) {
        QStringList ids;
        for (const auto& u : list)
            ids << u.id;
        return ids;
    }
};

TEST_F(UsersUnit, TheLoginFindsActiveUsersByNameOrIdIgnoringCase) {
    const struct {
        const char* typed;
        QStringList ids;  // by name descending
    } cases[] = {
        {"ADMIN", {"admin"}}, {"boss", {"admin"}},
        {"guest", {"Guest"}}, {"anna", {"clerk", "mgr"}},  // two matches: the login goes no further
        {"gone", {}},                                      // disabled
        {"Gone", {}},         {"admin ", {}},              // the window trims; the unit compares what it is given
        {"nobody", {}},
    };
    // Results are sorted only when there are two or more, so the expected lists for several
    // matches are given in ascending id order ("clerk" before "mgr") whatever order loginMatches
    // returns.
    for (const auto& k : cases) {
        QStringList got = idsOf(users::loginMatches(c, QString::fromUtf8(k.typed)));
        if (got.size() > 1)
            std::sort(got.begin(), got.end());
        EXPECT_EQ(got, k.ids) << k.typed;
    }
    // "None" matches the name of the norole user, whose role column is NULL.
    const std::vector<users::LoginUser> none = users::loginMatches(c, QStringLiteral("None"));
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(none[0].role, userlevel::kNormal);  // no level reads as Normal
    // The returned pwd is the stored hash, so it verifies against the id-plus-"pw" password
    // written by add.
    EXPECT_TRUE(verifyPassword(QStringLiteral("norolepw"), none[0].pwd));
    EXPECT_EQ(users::loginMatches(c, QStringLiteral("mgr"))[0].role, userlevel::kManager);
}

TEST_F(UsersUnit, EachLevelManagesTheLevelsBelowIt) {
    const struct {
        short viewer;
        QStringList ids;
    } cases[] = {
        {userlevel::kAdmin, {"Guest", "admin", "clerk", "gone", "mgr", "norole"}},
        {userlevel::kManager, {"Guest", "clerk", "gone"}},  // a user without a level is listed to Admins only
        {userlevel::kNormal, {"Guest"}},
        {userlevel::kGuest, {}},
    };
    for (const auto& k : cases) {
        QStringList got = idsOf(users::manageableUsers(c, k.viewer));
        // Case-sensitive sorting puts the uppercase "Guest" ahead of the lowercase ids, which is
        // why every expected list starts with it.
        got.sort(Qt::CaseSensitive);
        EXPECT_EQ(got, k.ids) << k.viewer;
    }
    // ListedUser keeps the role optional: for the NULL-role row it must stay empty rather than
    // read as Normal, as it does at login.
    bool listedNoRole = false;
    for (const users::ListedUser& u : users::manageableUsers(c, userlevel::kAdmin)) {
        if (u.id == QLatin1String("norole")) {
            listedNoRole = true;
            EXPECT_FALSE(u.role.has_value());
        }
    }
    EXPECT_TRUE(listedNoRole);
}

TEST_F(UsersUnit, LevelsAndDisablingKeepTheOtherColumns) {
    // "gone" starts with status N, so the status check that follows shows setLevel also makes the
    // user active.
    users::setLevel(c, QStringLiteral("gone"), userlevel::kGuest);
    EXPECT_EQ(col("gone", "role").toInt(), userlevel::kGuest);
    EXPECT_EQ(col("gone", "status").toString(), "Y");  // a level makes the user active again

    // disable changes only the status; the manager level is still there afterwards.
    users::disable(c, QStringLiteral("mgr"));
    EXPECT_EQ(col("mgr", "status").toString(), "N");
    EXPECT_EQ(col("mgr", "role").toInt(), userlevel::kManager);

    // giveDefaultLevel fills in a level only where the role is NULL: norole gets Normal, admin
    // keeps its own.
    users::giveDefaultLevel(c, QStringLiteral("norole"));
    users::giveDefaultLevel(c, QStringLiteral("admin"));  // has one: kept
    EXPECT_EQ(col("norole", "role").toInt(), userlevel::kNormal);
    EXPECT_EQ(col("admin", "role").toInt(), userlevel::kAdmin);
}

TEST_F(UsersUnit, WritesOfAVanishedUserAreRefusedAndWriteNothing) {
    // Gives true only when the write throws UsersError with code UserGone; a write that returns
    // normally, or a UsersError with any other code, gives false, and other exception types escape
    // the test.
    const auto gone = [](const std::function<void()>& write) {
        try {
            write();
        } catch (const users::UsersError& e) {
            return e.code() == users::UsersError::Code::UserGone;
        }
        return false;
    };
    // "ghost" is not among the six seeded ids.
    const QString id = QStringLiteral("ghost");
    EXPECT_TRUE(gone([&] { users::setLevel(c, id, userlevel::kNormal); }));
    EXPECT_TRUE(gone([&] { users::disable(c, id); }));
    EXPECT_TRUE(gone([&] {
        users::editUser(c, {id, QStringLiteral("n"), QStringLiteral("d"), QStringLiteral("pw")});
    }));
    // No transaction is left open and the row count still equals the seeded six, so none of the
    // refused writes took effect.
    EXPECT_FALSE(c.inTransaction());
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT count(*) FROM tb_user")).toInt(), 6);
    EXPECT_FALSE(users::findUser(c, id).has_value());
}

TEST_F(UsersUnit, AnEditKeepsOrReplacesThePasswordAndActivates) {
    const QString before = col("gone", "pwd").toString();
    // std::nullopt as the password keeps the stored hash unchanged.
    users::editUser(c, {QStringLiteral("gone"), QStringLiteral("Back"), QStringLiteral("again"), std::nullopt});
    EXPECT_EQ(col("gone", "pwd").toString(), before);
    EXPECT_EQ(col("gone", "status").toString(), "Y");
    // Saving what is stored changes no row and is still a save, not a vanished user.
    users::editUser(c, {QStringLiteral("gone"), QStringLiteral("Back"), QStringLiteral("again"), std::nullopt});

    // " NewPw " verifies as "newpw", so the password is stored trimmed and lowercased before
    // hashing; an empty third field is accepted.
    users::editUser(c, {QStringLiteral("gone"), QStringLiteral("Back"), QString(), QStringLiteral(" NewPw ")});
    EXPECT_TRUE(verifyPassword(QStringLiteral("newpw"), col("gone", "pwd")));
    const std::optional<users::UserRecord> r = users::findUser(c, QStringLiteral("gone"));
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->name, "Back");
    EXPECT_TRUE(r->hasPassword);

    // A pwd made only of blanks counts as no password for findUser.
    c.execute(QStringLiteral("UPDATE tb_user SET pwd='  ' WHERE user_id='gone'"));
    EXPECT_FALSE(users::findUser(c, QStringLiteral("gone"))->hasPassword);
}

TEST_F(UsersUnit, AnAddedUserIsActiveWithoutALevelAndItsIdIsTaken) {
    users::addUser(c, {QStringLiteral("new"), QStringLiteral("Neu"), QStringLiteral("d"), QStringLiteral("Abc"),
                       QStringLiteral("admin")});
    EXPECT_EQ(col("new", "status").toString(), "Y");
    EXPECT_TRUE(col("new", "role").isNull());
    EXPECT_EQ(col("new", "filler").toString(), "admin");
    // As with editUser, "Abc" verifies as "abc": the hash is taken from the lowercased password.
    EXPECT_TRUE(verifyPassword(QStringLiteral("abc"), col("new", "pwd")));
    // Taken as the database compares ids: letter case and trailing blanks aside.
    for (const char* id : {"new", "NEW", "new "})
        EXPECT_TRUE(users::loginIdExists(c, QString::fromLatin1(id))) << id;
    // A prefix of a taken id does not count as taken.
    EXPECT_FALSE(users::loginIdExists(c, QStringLiteral("ne")));
}

}  // namespace

// Each gate gives a level, a limit in days, the number of days between the row's day and today,
// and the expected answer; a negative age puts the row's day after today.
TEST(CorrectionTimeLimit, MovementsByTheRowsDay) {
    const QDate d(2024, 3, 1);
    struct G {
        short role, days;
        int age;  // today - row day
        bool opens;
    } gates[] = {
        {3, 0, 0, true},   {3, 0, 1, false},  {3, 2, 0, true},   {3, 2, 2, true},  {3, 2, 3, false},
        {1, 0, 400, true}, {2, 0, 400, true}, {4, 30, 0, false}, {3, 2, -1, true},
    };
    // Today is the row's day moved by age with addDays, so an age of 2 means two days later.
    for (const G& g : gates)
        EXPECT_EQ(users::mayCorrectMovement(g.role, g.days, d, d.addDays(g.age)), g.opens)
            << "level " << g.role << " limit " << g.days << " age " << g.age;
}

TEST(CorrectionTimeLimit, GoodsEditEndsAtMidnightOfTheLimitDay) {
    // The edit stays open until midnight of the creation day plus the limit, checked to the
    // minute: with a limit of 2, the first minute of that midnight still opens and the next one
    // does not.
    const QDateTime created(QDate(2024, 3, 1), QTime(15, 20));
    struct G {
        short role, days;
        QDateTime now;
        bool opens;
    } gates[] = {
        {3, 2, QDateTime(QDate(2024, 3, 3), QTime(0, 0)), true},
        {3, 2, QDateTime(QDate(2024, 3, 3), QTime(0, 0, 59)), true},  // minute resolution
        {3, 2, QDateTime(QDate(2024, 3, 3), QTime(0, 1)), false},
        {3, 0, QDateTime(QDate(2024, 3, 1), QTime(0, 0)), true},
        {3, 0, QDateTime(QDate(2024, 3, 1), QTime(15, 20)), false},
        {1, 0, QDateTime(QDate(2030, 1, 1), QTime(0, 0)), true},
        {2, 0, QDateTime(QDate(2030, 1, 1), QTime(0, 0)), true},
        {4, 9, QDateTime(QDate(2024, 3, 1), QTime(0, 0)), false},
    };
    for (const G& g : gates)
        EXPECT_EQ(users::mayEditGoods(g.role, g.days, created, g.now), g.opens)
            << "level " << g.role << " limit " << g.days << " at " << g.now.toString().toStdString();
}

// The test changes the stored setting, so it saves it first and writes it back at the end; all
// checks are EXPECT, so that restore still runs after a failed check.
TEST(CorrectionTimeLimit, StoredWithinItsRangeOnly) {
    odbc::Connection c;
    TestDb::connect(c);
    const short saved = users::correctionDays(c);
    users::setCorrectionDays(c, 7);
    EXPECT_EQ(users::correctionDays(c), 7);
    // Both one below zero and one above kCorrectionDaysMax throw invalid_argument and leave the
    // stored 7 untouched, while kCorrectionDaysMax itself is accepted.
    for (int days : {-1, users::kCorrectionDaysMax + 1})
        EXPECT_THROW(users::setCorrectionDays(c, days), std::invalid_argument) << days;
    EXPECT_EQ(users::correctionDays(c), 7);
    users::setCorrectionDays(c, users::kCorrectionDaysMax);
    EXPECT_EQ(users::correctionDays(c), users::kCorrectionDaysMax);
    users::setCorrectionDays(c, saved);
}
