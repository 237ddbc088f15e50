// The goods register under the goods windows: the archive and delete standing
// or falling whole whichever of its writes fails, a gone item refused without
// a write or a held lock, and the safety stock read from a box's text.

#include "client/stock/Goods.h"
#include "tests/stock/test_corrections_support.h"

namespace {

const QString P = QStringLiteral("P-100");
const QString Q = QStringLiteral("P-200");

// P gets two movement rows (ids 10 and 20) and Q gets one (id 30), so a delete of P can be checked
// against Q staying.
class GoodsUnitTest : public StockWindowDbTest {
protected:
    void SetUp() override {
        StockWindowDbTest::SetUp();
        addPart(P, QStringLiteral("螺丝"), 1);
        addPart(Q, QStringLiteral("垫片"));
        addRow(10, P, 1, 2, 2, false);
        addRow(20, P, 1, 3, 5, true);
        addRow(30, Q, 1, 1, 1, true);
    }
    // What the delete touches, as counts: the item, its rows, both archives.
    std::array<long long, 4> state() {
        // In order: P's goods rows, P's movement rows, rows in tb_part_old, rows in tb_store_old.
        return {count(QStringLiteral("SELECT count(*) FROM tb_part WHERE part_no=?"), {P}),
                count(QStringLiteral("SELECT count(*) FROM tb_store WHERE part_no=?"), {P}),
                count(QStringLiteral("SELECT count(*) FROM tb_part_old")),
                count(QStringLiteral("SELECT count(*) FROM tb_store_old"))};
    }
};

// Each of three writes is broken in turn: the goods archive table, the movement archive table, and
// a trigger refusing deletes from tb_store. Every case must throw, leave no transaction open and
// restore the counts. A final unbroken run then moves everything.
TEST_F(GoodsUnitTest, ArchiveAndDeleteStandWholeOrNotAtAll) {
    // Each write of the delete fails in turn; none may leave the others done.
    struct Case {
        const char* what;
        const char* breakIt;
        const char* mendIt;
    };
    const Case cases[] = {
        {"goods archive", "RENAME TABLE tb_part_old TO tb_part_old_away",
         "RENAME TABLE tb_part_old_away TO tb_part_old"},
        {"movement archive", "RENAME TABLE tb_store_old TO tb_store_old_away",
         "RENAME TABLE tb_store_old_away TO tb_store_old"},
        {"movement delete, the last write",
         "CREATE TRIGGER test_refuse_store_delete BEFORE DELETE ON tb_store FOR EACH ROW "
         "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'",
         "DROP TRIGGER test_refuse_store_delete"},
    };
    // One goods row and two movement rows for P, with both archives empty.
    const std::array<long long, 4> before{1, 2, 0, 0};
    ASSERT_EQ(state(), before);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        st.gConn.execute(QString::fromLatin1(c.breakIt));
        EXPECT_ANY_THROW(goods::removeWithArchive(st.gConn, P, QStringLiteral("2026-5-1 10:00"), st.gUserID));
        // Mended before checking, so the next case meets an intact schema.
        st.gConn.execute(QString::fromLatin1(c.mendIt));
        EXPECT_FALSE(st.gConn.inTransaction());
        EXPECT_EQ(state(), before);
    }

    goods::removeWithArchive(st.gConn, P, QStringLiteral("2026-5-1 10:00"), st.gUserID);
    // The goods row and both movements now sit in the archives.
    const std::array<long long, 4> after{0, 0, 1, 2};
    EXPECT_EQ(state(), after);
    // Both archived movements carry the delete time and the user that were passed in.
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM tb_store_old WHERE part_no=? AND whodelete=? AND "
                                   "deldate='2026-5-1 10:00'"),
                    {P, st.gUserID}),
              2);
    // The other item and its row stay.
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM tb_store WHERE part_no=?"), {Q}), 1);
    EXPECT_TRUE(goods::exists(st.gConn, Q));
}

// With P and its rows removed directly, update and removeWithArchive must throw GoodsError with
// UnknownItem. Neither may open a transaction or write an archive, and load must return an empty
// optional.
TEST_F(GoodsUnitTest, AGoneItemIsRefusedWithoutAWriteOrAHeldLock) {
    st.gConn.execute(QStringLiteral("DELETE FROM tb_store WHERE part_no=?"), {P});
    st.gConn.execute(QStringLiteral("DELETE FROM tb_part WHERE part_no=?"), {P});
    const goods::Details d{QStringLiteral("新名"), {}, {}, {}, 3, QStringLiteral("B1")};
    // Fails if the call returns normally. A GoodsError with another code fails the EXPECT, and
    // other exception types leave the test.
    auto expectUnknown = [](const std::function<void()>& f) {
        try {
            f();
            ADD_FAILURE() << "no error";
        } catch (const goods::GoodsError& e) {
            EXPECT_EQ(e.code(), goods::GoodsError::Code::UnknownItem);
        }
    };
    expectUnknown([&] { goods::update(st.gConn, P, d); });
    expectUnknown([&] { goods::removeWithArchive(st.gConn, P, QStringLiteral("2026-5-1 10:00"), st.gUserID); });
    EXPECT_FALSE(st.gConn.inTransaction());
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM tb_part_old")), 0);
    // Only Q remains.
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM tb_part")), 1);
    EXPECT_FALSE(goods::load(st.gConn, P).has_value());

    // The edit of an item on file writes its details only.
    goods::update(st.gConn, Q, d);
    const auto q = goods::load(st.gConn, Q);
    ASSERT_TRUE(q.has_value());
    EXPECT_EQ(q->details.partName, QStringLiteral("新名"));
    // Details with no description store an empty one.
    EXPECT_EQ(q->details.partDesc, QString());
    EXPECT_EQ(q->details.safetyNum, 3);
    EXPECT_EQ(q->details.location, QStringLiteral("B1"));
    // update leaves filler as "admin".
    EXPECT_EQ(value(QStringLiteral("SELECT filler FROM tb_part WHERE part_no=?"), {Q}).toString(),
              QStringLiteral("admin"));
}

// The leading number is rounded half to even: 2.5→2, 3.5→4, -1.5→-2. Trailing text is ignored
// (12abc→12), and no number gives 0 (empty, abc, .5). 1e999 gives 1, so reading stops at the e.
TEST(GoodsText, SafetyStockIsTheLeadingNumberRoundedHalvesToEven) {
    const std::pair<const char*, int> cases[] = {{"", 0},       {"7", 7},   {"2.5", 2}, {"3.5", 4},  {"-1.5", -2},
                                                 {"12abc", 12}, {"abc", 0}, {".5", 0},  {"1e999", 1}};
    for (const auto& [text, stored] : cases)
        EXPECT_EQ(goods::safetyValue(QString::fromLatin1(text)), stored) << text;
    // A comma becomes ， and an apostrophe becomes ’.
    EXPECT_EQ(goods::cleanText(QStringLiteral("a,b'c")), QStringLiteral("a，b’c"));
}

}  // namespace
