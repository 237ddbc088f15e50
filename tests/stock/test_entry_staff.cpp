// The staff list of the account that records on behalf of others: which
// users it offers.

#include "client/stock/Staff.h"
#include "tests/stock/test_entry_in_out_support.h"

namespace {

// Reuses InOutTest's database so users can be added with addUser.
class StaffTest : public InOutTest {};

// Needs no database: this is a plain TEST, not a fixture test.
TEST(Staff, TheAccountRecordingForOthersIsMatchedExactly) {
    EXPECT_TRUE(staff::recordsForOthers(QStringLiteral("engrecord")));
    // Case, surrounding spaces, a suffix and the empty string each fail the match.
    for (const char* other : {"Engrecord", "ENGRECORD", "engrecord ", " engrecord", "engrecord2", ""})
        EXPECT_FALSE(staff::recordsForOthers(QString::fromLatin1(other))) << other;
}

TEST_F(StaffTest, OffersActiveManagersAndClerksOnlyInTheDatabasesOrder) {
    struct Case {
        const char* id;
        QVariant role;
        const char* status;
        bool offered;
    };
    // Only active users with role 2 or 3 are offered, and engrecord itself is excluded even with
    // role 3.
    const Case cases[] = {
        {"boss", 1, "Y", false},
        {"mgr", 2, "Y", true},
        {"clerk", 3, "Y", true},
        {"gone", 3, "N", false},
        {"norole", QVariant(), "Y", false},
        {"engrecord", 3, "Y", false},
        {"other", 4, "Y", false},
    };
    QStringList expected;
    for (const Case& c : cases) {
        addUser(QString::fromLatin1(c.id), c.role, QString::fromLatin1(c.status));
        if (c.offered)
            expected << QString::fromLatin1(c.id);
    }
    // Takes the database's own unsorted order of active users, filtered down to the expected ids,
    // so the test does not assume any particular sort.
    const odbc::Recordset order = st.gConn.query("select user_id from tb_user where status='Y' ");
    QStringList inOrder;
    for (int i = 0; i < order.recordCount(); ++i)
        if (expected.contains(order.value(i, "user_id").toString()))
            inOrder << order.value(i, "user_id").toString();
    EXPECT_EQ(staff::bookable(st.gConn), inOrder);
    // Checks that no expected user was lost from that order.
    EXPECT_EQ(QSet<QString>(inOrder.begin(), inOrder.end()), QSet<QString>(expected.begin(), expected.end()));
}

}  // namespace
