// The ODBC layer against the real MariaDB through the real driver.
#include "platform/odbc/Odbc.h"
#include "platform/odbc/RecordsetModel.h"
#include "tests/support/TestDb.h"

#include <gtest/gtest.h>

#include <QFile>

#include <initializer_list>
#include <map>
#include <tuple>
#include <utility>
#include <vector>

namespace {

class OdbcTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestDb::connect(c);
        c.execute("DROP TABLE IF EXISTS t_odbc");
        c.execute(
            "CREATE TABLE t_odbc (id INT PRIMARY KEY, name VARCHAR(40), amount DECIMAL(12,2), "
            "ratio DOUBLE, at DATETIME, note TEXT)");
    }
    void TearDown() override {
        if (c.isOpen())
            c.execute("DROP TABLE IF EXISTS t_odbc");
    }
    odbc::Connection c;
};

TEST_F(OdbcTest, ParametersRoundTripEveryType) {
    const QString chinese = QStringLiteral("螺丝刀，（大）");
    c.execute("INSERT INTO t_odbc VALUES (?,?,?,?,?,?)",
              {1, chinese, 12.5, 0.25, QDateTime(QDate(2009, 3, 7), QTime(14, 5)), QString(5000, 'x')});
    c.execute("INSERT INTO t_odbc VALUES (?,?,?,?,?,?)",
              {2, QVariant(), QVariant(), QVariant(), QVariant(), QVariant()});
    odbc::Recordset rs = c.query("SELECT * FROM t_odbc ORDER BY id");
    ASSERT_EQ(rs.recordCount(), 2);
    EXPECT_EQ(rs.field("NAME").toString(), chinese);  // field names are case-insensitive
    EXPECT_EQ(rs.field("id").toLongLong(), 1);
    EXPECT_DOUBLE_EQ(rs.field("amount").toDouble(), 12.5);
    EXPECT_DOUBLE_EQ(rs.field("ratio").toDouble(), 0.25);
    EXPECT_EQ(rs.field("at").toDateTime(), QDateTime(QDate(2009, 3, 7), QTime(14, 5)));
    EXPECT_EQ(rs.field("note").toString().size(), 5000);
    rs.moveNext();
    for (const char* f : {"name", "amount", "ratio", "at", "note"})
        EXPECT_FALSE(rs.field(f).isValid()) << f;
    rs.moveNext();
    EXPECT_TRUE(rs.eof());
    EXPECT_THROW(rs.field("name"), odbc::DbError);
}

TEST_F(OdbcTest, ValuesAreNeverSplicedIntoTheStatement) {
    const QString nasty = QStringLiteral("x' OR '1'='1");
    c.execute("INSERT INTO t_odbc (id, name) VALUES (1, 'a'), (2, ?)", {nasty});
    EXPECT_EQ(c.scalar("SELECT count(*) FROM t_odbc WHERE name = ?", {nasty}).toInt(), 1);
    EXPECT_EQ(c.scalar("SELECT name FROM t_odbc WHERE id = 2").toString(), nasty);
}

TEST_F(OdbcTest, FilterSortAndRequery) {
    c.execute("INSERT INTO t_odbc (id, name, ratio) VALUES (1,'b',3),(2,'A',1),(3,'a',NULL),(4,'c',2)");
    odbc::Recordset rs = c.query("SELECT id, name, ratio FROM t_odbc WHERE id > ? ORDER BY id", {0});
    rs.setFilter("name", "a");  // texts match regardless of case
    ASSERT_EQ(rs.recordCount(), 2);
    EXPECT_EQ(rs.value(0, "id").toInt(), 2);
    EXPECT_EQ(rs.value(1, "id").toInt(), 3);
    rs.clearFilter();
    rs.setSort("ratio DESC");
    EXPECT_EQ(rs.value(0, "id").toInt(), 1);
    EXPECT_EQ(rs.value(3, "id").toInt(), 3);  // NULL is the smallest value
    rs.setSort("ratio ASC");
    EXPECT_EQ(rs.value(0, "id").toInt(), 3);
    EXPECT_THROW(rs.setSort("nosuch ASC"), odbc::DbError);

    c.execute("INSERT INTO t_odbc (id, name, ratio) VALUES (5,'d',9)");
    rs.requery();
    EXPECT_EQ(rs.recordCount(), 5);
    EXPECT_EQ(rs.value(4, "id").toInt(), 5);  // the sort survives the requery
    EXPECT_EQ(rs.statementValues(), QVariantList{0});
}

TEST_F(OdbcTest, TransactionGuardRollsBackUnlessCommitted) {
    {
        odbc::Transaction t(c);
        c.execute("INSERT INTO t_odbc (id) VALUES (1)");
    }
    EXPECT_EQ(c.scalar("SELECT count(*) FROM t_odbc").toInt(), 0);
    {
        odbc::Transaction t(c);
        c.execute("INSERT INTO t_odbc (id) VALUES (2)");
        t.commit();
    }
    EXPECT_EQ(c.scalar("SELECT count(*) FROM t_odbc").toInt(), 1);
    EXPECT_FALSE(c.inTransaction());
}

TEST_F(OdbcTest, DriverFailuresCarryStateNativeCodeAndStatement) {
    c.execute("INSERT INTO t_odbc (id) VALUES (1)");
    try {
        c.execute("INSERT INTO t_odbc (id) VALUES (?)", {1});
        FAIL() << "duplicate key accepted";
    } catch (const odbc::DbError& e) {
        EXPECT_TRUE(e.isGeneralFailure());
        EXPECT_EQ(e.nativeCode(), 1062);
        EXPECT_EQ(e.sqlState(), "23000");
        EXPECT_TRUE(e.description().contains("Duplicate")) << e.description().toStdString();
        EXPECT_TRUE(e.statement().startsWith("INSERT"));
    }
    EXPECT_THROW(c.query("SELECT nosuch FROM t_odbc"), odbc::DbError);
}

TEST(OdbcOpen, UnreachableServerIsAGeneralFailure) {
    odbc::Connection c;
    try {
        c.open("driver=" SKEV_ODBC_DRIVER ";server=127.0.0.1;port=1;uid=root;pwd=x;", 2);
        FAIL() << "opened a connection to a closed port";
    } catch (const odbc::DbError& e) {
        EXPECT_TRUE(e.isGeneralFailure());
        EXPECT_FALSE(c.isOpen());
    }
    EXPECT_THROW(c.query("SELECT 1"), odbc::DbError);
}

TEST_F(OdbcTest, LargeResultFetchesEveryRowIntact) {
    c.execute(
        "INSERT INTO t_odbc (id, name, ratio) "
        "SELECT seq, CONCAT('名', seq), seq / 4 FROM seq_1_to_3000");
    odbc::Recordset rs = c.query(
        "SELECT id, name, ratio, CONCAT(name, REPEAT('z', id % 7)) AS x "
        "FROM t_odbc ORDER BY id");
    ASSERT_EQ(rs.recordCount(), 3000);
    EXPECT_EQ(rs.value(2999, "name").toString(), QStringLiteral("名3000"));
    EXPECT_DOUBLE_EQ(rs.value(2999, "ratio").toDouble(), 750.0);
    EXPECT_EQ(rs.value(12, "x").toString(), QStringLiteral("名13zzzzzz"));
}

}  // namespace

// Commands the server counted for this connection while work ran, less what
// reading the counters costs.
class CommandCount {
public:
    explicit CommandCount(odbc::Connection& c) : c_(c) {
        const auto s0 = read();
        const auto s1 = read();
        for (const auto& [k, v] : s1)
            probe_[k] = v - s0.at(k);
        start_ = read();
    }
    // The counts since construction, by lower-case name.
    std::map<std::string, qint64> since() {
        std::map<std::string, qint64> d;
        for (const auto& [k, v] : read())
            d[k] = v - start_.at(k) - probe_.at(k);
        return d;
    }

private:
    std::map<std::string, qint64> read() {
        std::map<std::string, qint64> m;
        const odbc::Recordset r = c_.query(
            "SELECT LOWER(VARIABLE_NAME), VARIABLE_VALUE FROM information_schema.SESSION_STATUS WHERE VARIABLE_NAME "
            "IN ('COM_STMT_PREPARE','COM_STMT_EXECUTE','COM_STMT_CLOSE','COM_STMT_RESET','COM_SET_OPTION',"
            "'COM_BEGIN','COM_COMMIT','COM_ROLLBACK','QUESTIONS')");
        for (int i = 0; i < r.recordCount(); ++i)
            m[r.value(i, 0).toString().toStdString()] = r.value(i, 1).toLongLong();
        return m;
    }
    odbc::Connection& c_;
    std::map<std::string, qint64> probe_, start_;
};

TEST_F(OdbcTest, RepeatedStatementsAndTransactionsCostOneCommandEach) {
    CommandCount count(c);
    for (int i = 1; i <= 5; ++i) {
        odbc::Transaction t(c);
        c.execute("INSERT INTO t_odbc (id, name) VALUES (?, ?)", {i, "x"});
        EXPECT_EQ(c.scalar("SELECT name FROM t_odbc WHERE id=?", {i}).toString(), "x");
        t.commit();
    }
    {
        odbc::Transaction t(c);
        c.execute("UPDATE t_odbc SET name=? WHERE id=?", {"y", 1});
    }  // rolled back
    EXPECT_EQ(c.scalar("SELECT name FROM t_odbc WHERE id=?", {1}).toString(), "x");
    auto n = count.since();
    EXPECT_EQ(n["com_stmt_prepare"], 3);  // each text once
    EXPECT_EQ(n["com_stmt_execute"], 12);
    EXPECT_EQ(n["com_stmt_close"] + n["com_stmt_reset"] + n["com_set_option"], 0);
    EXPECT_EQ(n["com_begin"], 6);
    EXPECT_EQ(n["com_commit"], 5);
    EXPECT_EQ(n["com_rollback"], 1);
}

// A kept statement keeps its buffers bound from one use to the next: each use
// still sends its own values, whatever their type, size or NULL, and reads
// its own rows, few or many, after a use of another shape.
TEST_F(OdbcTest, AKeptStatementSendsEachUsesValuesAndReadsEachUsesRows) {
    const QString longer(40, QChar(0x87BA));  // 120 bytes, past the room the earlier uses left
    const QVariantList names = {"a", QVariant(), longer, "bc", 42, QVariant(), 2.5, QStringLiteral("螺丝刀"), ""};
    for (int i = 0; i < names.size(); ++i)
        c.execute("INSERT INTO t_odbc (id, name) VALUES (?, ?)", {i + 1, names[i]});
    for (int i = 0; i < names.size(); ++i) {
        const QVariant got = c.scalar("SELECT name FROM t_odbc WHERE id=?", {i + 1});
        EXPECT_EQ(got, names[i].isValid() ? QVariant(names[i].toString()) : QVariant()) << i;
    }
    for (int i = 100; i < 140; ++i)
        c.execute("INSERT INTO t_odbc (id, name) VALUES (?, ?)", {i, QString::number(i)});
    // One row, forty, none, two and one again through the same text.
    for (const auto& [from, rows] : std::vector<std::pair<int, int>>{{100, 1}, {100, 40}, {200, 0}, {138, 2}, {3, 1}}) {
        const odbc::Recordset rs = c.query("SELECT id, name FROM t_odbc WHERE id>=? ORDER BY id LIMIT ?", {from, rows});
        ASSERT_EQ(rs.recordCount(), rows) << from;
        for (int r = 0; r < rows; ++r) {
            EXPECT_EQ(rs.value(r, 0).toInt(), from == 3 ? 3 : from + r);
            EXPECT_EQ(rs.value(r, 1).toString(), from == 3 ? longer : QString::number(from + r));
        }
    }
}

// The benchmarks replay what the client sent: the observer sees every
// statement in order with its values and its result, and nothing once removed.
TEST_F(OdbcTest, TheObserverSeesEachStatementWithItsValuesAndResult) {
    struct Seen {
        QString sql;
        QVariantList params;
        QVariantList row;
        bool hasResult;
    };
    std::vector<Seen> seen;
    c.setStatementObserver([&](const QString& sql, const QVariantList& params, const odbc::Recordset* r) {
        Seen s{sql, params, {}, r != nullptr};
        for (int i = 0; r && r->recordCount() > 0 && i < r->fieldCount(); ++i)
            s.row << r->value(0, i);
        seen.push_back(s);
    });
    {
        odbc::Transaction t(c);
        c.execute("INSERT INTO t_odbc (id, name) VALUES (?, ?)", {7, "x"});
        EXPECT_EQ(c.scalar("SELECT name, id + 1 FROM t_odbc WHERE id=?", {7}).toString(), "x");
        t.commit();
    }
    c.setStatementObserver({});
    c.execute("DELETE FROM t_odbc WHERE id=?", {7});
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].sql, "START TRANSACTION");
    EXPECT_EQ(seen[1].sql, "INSERT INTO t_odbc (id, name) VALUES (?, ?)");
    EXPECT_EQ(seen[1].params, (QVariantList{7, "x"}));
    EXPECT_FALSE(seen[1].hasResult);
    EXPECT_EQ(seen[2].params, QVariantList{7});
    EXPECT_EQ(seen[2].row, (QVariantList{"x", qlonglong(8)}));
    EXPECT_EQ(seen[3].sql, "COMMIT");
}

// The header sort orders text as the server's ORDER BY does (the statements'
// collation), equal texts staying in fetch order.
TEST_F(OdbcTest, TextSortsAsTheDatabaseOrdersIt) {
    const QStringList names = {"C00001", "a00003", "b00002", "B00002", "物品10",  "物品2", "物品", "螺丝刀",
                               "éclair", "Eclair", "eclair", "straße", "strasse", "a",     "a ",   "a\t",
                               "a b",    "",       "😀",      "😃",      "\uFFFD",  "Zz",    "zZ",   "_x",
                               "ä",      "Å",      "[",      "1",      "10",      "9"};
    int id = 0;
    for (const QString& n : names)
        c.execute("INSERT INTO t_odbc (id, name) VALUES (?, ?)", {++id, n});
    c.execute("INSERT INTO t_odbc (id, name) VALUES (?, NULL)", {++id});
    for (const char* dir : {"ASC", "DESC"}) {
        odbc::Recordset rs = c.query("SELECT id, name FROM t_odbc ORDER BY id");
        rs.setSort(QStringLiteral("name %1").arg(dir));
        const odbc::Recordset want =
            c.query(QStringLiteral("SELECT id, name FROM t_odbc ORDER BY name %1, id").arg(dir));
        QStringList got, expected;
        for (int i = 0; i < rs.recordCount(); ++i) {
            got << rs.value(i, 1).toString();
            expected << want.value(i, 1).toString();
        }
        EXPECT_EQ(got.join('|').toStdString(), expected.join('|').toStdString()) << dir;
    }
}

// The grid shows decimals with the database's own text; the value stays a
// number for arithmetic and the export. Wider ones than 18 digits keep their
// text. Integers keep their value whatever width they come in.
TEST_F(OdbcTest, DecimalsKeepTheDatabaseTextAndNumbersTheirValue) {
    c.execute(
        "INSERT INTO t_odbc (id, amount) VALUES (1, 60), (2, 2.4), (3, -0.5), (4, NULL), (5, 1234567890.12), "
        "(6, 0.07)");
    odbc::Recordset rs = c.query(
        "SELECT id, amount, amount * 3 AS tripled, CAST(amount AS DECIMAL(12,0)) AS whole, "
        "IF(id = 5, CAST('123456789012345678901.5' AS DECIMAL(30,2)), amount) AS wide "
        "FROM t_odbc WHERE id > ? ORDER BY id",
        {0});
    const QStringList amount = {"60.00", "2.40", "-0.50", QString(), "1234567890.12", "0.07"};
    const QStringList tripled = {"180.00", "7.20", "-1.50", QString(), "3703703670.36", "0.21"};
    const QStringList whole = {"60", "2", "-1", QString(), "1234567890", "0"};
    const QStringList wide = {"60.00", "2.40", "-0.50", QString(), "123456789012345678901.50", "0.07"};
    for (int r = 0; r < 6; ++r) {
        EXPECT_EQ(rs.decimalText(r, 1), amount[r]) << r;
        EXPECT_EQ(rs.decimalText(r, 2), tripled[r]) << r;
        EXPECT_EQ(rs.decimalText(r, 3), whole[r]) << r;
        EXPECT_EQ(rs.decimalText(r, 4), wide[r]) << r;
    }
    EXPECT_TRUE(rs.decimalText(0, 0).isNull());  // not a decimal
    EXPECT_EQ(rs.value(1, 1).typeId(), QMetaType::Double);
    EXPECT_EQ(rs.value(1, 1).toDouble(), 2.4);
    EXPECT_EQ(rs.value(5, 1).toDouble(), 0.07);
    EXPECT_EQ(rs.value(4, 4).toDouble(), 123456789012345678901.5);
    EXPECT_FALSE(rs.value(3, 1).isValid());

    odbc::RecordsetModel m;
    m.setRecordset(std::make_shared<odbc::Recordset>(std::move(rs)));
    EXPECT_EQ(m.data(m.index(0, 1)).toString(), "60.00");
    EXPECT_EQ(m.data(m.index(3, 1)).toString(), "");
    EXPECT_EQ(m.data(m.index(0, 1), Qt::EditRole).toDouble(), 60.0);

    auto& sorted = *m.recordset();
    for (int col : {1, 4}) {
        sorted.setSort(sorted.fieldName(col) + " ASC");
        QList<int> ids;
        for (int r = 0; r < sorted.recordCount(); ++r)
            ids << sorted.value(r, 0).toInt();
        EXPECT_EQ(ids, (QList<int>{4, 3, 6, 2, 1, 5})) << col;
    }

    const odbc::Recordset ints = c.query("SELECT 1 AS v UNION ALL SELECT 5000000000 UNION ALL SELECT -3");
    EXPECT_EQ(ints.value(0, 0).toLongLong(), 1);
    EXPECT_EQ(ints.value(1, 0).toLongLong(), 5000000000LL);
    EXPECT_EQ(ints.value(2, 0).toLongLong(), -3);
}

namespace {

// Every value of every row, as text, in the recordset's order.
QStringList rowsOf(const odbc::Recordset& rs) {
    QStringList out;
    for (int r = 0; r < rs.recordCount(); ++r) {
        QStringList row;
        for (int c = 0; c < rs.fieldCount(); ++c) {
            const QVariant v = rs.value(r, c);
            row << (v.isValid() ? v.toString() : QStringLiteral("<null>"));
        }
        out << row.join(u'|');
    }
    return out;
}

// Texts repeated on many rows and texts that all differ (more of them than
// two-byte dictionary numbers reach) come back intact,
// and sort as the server orders them, also with case variants and NULLs.
TEST_F(OdbcTest, RepeatedAndDistinctTextsKeepTheirValuesAndTheServersOrder) {
    c.execute(
        "INSERT INTO t_odbc (id, name, note) "
        "SELECT seq, IF(seq % 13 = 0, NULL, CONCAT(IF(seq % 2, 'k', 'K'), seq % 300)), CONCAT('单', seq) "
        "FROM seq_1_to_70000");
    odbc::Recordset rs = c.query("SELECT id, name, note FROM t_odbc ORDER BY id");
    ASSERT_EQ(rs.recordCount(), 70000);
    int wrong = 0;
    for (int r = 0; r < 70000; ++r) {
        const int id = r + 1;
        const QVariant name = rs.value(r, "name");
        const QString want = QString(id % 2 ? "k" : "K") + QString::number(id % 300);
        wrong += id % 13 == 0 ? name.isValid() : name.toString() != want;
        wrong += rs.value(r, "note").toString() != QStringLiteral("单") + QString::number(id);
    }
    EXPECT_EQ(wrong, 0);
    for (const char* order : {"name", "note"}) {
        for (const char* dir : {"ASC", "DESC"}) {
            rs.setSort(QStringLiteral("%1 %2").arg(order, dir));
            // The sort is stable: ties keep the fetched order, by id.
            const QString byServer =
                QStringLiteral("SELECT id, name, note FROM t_odbc ORDER BY %1 %2, id").arg(order, dir);
            EXPECT_EQ(rowsOf(rs), rowsOf(c.query(byServer))) << order << " " << dir;
        }
    }
}

class PagedFetch : public OdbcTest {
protected:
    // The layer's warnings: a paged fetch that had to fall back to one
    // statement says so, and none of these tests should.
    static QStringList& warnings() {
        static QStringList w;
        return w;
    }
    void SetUp() override {
        warnings().clear();
        previous_ = qInstallMessageHandler([](QtMsgType, const QMessageLogContext& ctx, const QString& msg) {
            if (qstrcmp(ctx.category, "skev.platform.odbc") == 0)
                warnings() << msg;
        });
        OdbcTest::SetUp();
        // 60 rows: names in 7 groups that hold case variants ('k1', 'K1')
        // and NULLs; times with ties and NULLs too.
        c.execute(
            "INSERT INTO t_odbc (id, name, amount, at) "
            "SELECT seq, IF(seq % 9 = 0, NULL, CONCAT(IF(seq % 2, 'k', 'K'), seq % 7)), seq / 4, "
            "IF(seq % 11 = 0, NULL, TIMESTAMP('2026-01-01') + INTERVAL (seq % 5) HOUR) FROM seq_1_to_60");
    }
    void TearDown() override {
        qInstallMessageHandler(previous_);
        EXPECT_EQ(warnings().join('\n').toStdString(), "");
        OdbcTest::TearDown();
    }
    static constexpr const char* kFields = "SELECT id, name, amount, at";
    static constexpr const char* kFrom = " FROM t_odbc WHERE id > ?";
    static constexpr const char* kSelect = "SELECT id, name, amount, at FROM t_odbc WHERE id > ?";
    using Order = std::vector<odbc::PagedSelect::OrderItem>;
    static odbc::PagedSelect parts(const char* select, const char* from, Order order = {}, const char* tail = "") {
        return {.select = select, .from = from, .tail = tail, .order = std::move(order)};
    }
    static odbc::PagedSelect parts(Order order) { return parts(kFields, kFrom, std::move(order)); }
    static inline const Order kByName{{"name", "name"}, {"id", "id"}};
    QtMessageHandler previous_ = nullptr;
};

// The paged result is the single statement's: same rows, same order, same
// count, whatever the page size, direction or key type, with equal keys
// (under the collation) around every page border.
TEST_F(PagedFetch, PagesGiveTheSingleStatementsRowsInItsOrder) {
    const Order byNameDesc{{"name", "name", true}, {"id", "id", true}}, byAt{{"at", "at"}, {"id", "id"}},
        byAtDesc{{"at", "at", true}, {"id", "id"}}, byIdDesc{{"id", "id", true}}, byId{{"id", "id"}};
    const struct {
        const char* order;
        const Order& items;
        int pageRows;
        int minPages;
    } cases[] = {
        {" order by name, id", kByName, 1, 8},  // a page per group (7 names and NULL)
        {" order by name, id", kByName, 5, 8},
        {" order by name, id", kByName, 20, 3},
        {" order by name desc, id desc", byNameDesc, 7, 8},
        {" order by at, id", byAt, 9, 6},
        {" order by at desc, id", byAtDesc, 13, 5},
        {" order by id desc", byIdDesc, 25, 3},
        {" order by id", byId, 59, 2},
        {" order by name, id", kByName, 60, 1},  // exactly one page
        {" order by name, id", kByName, 1000, 1},
    };
    for (const auto& k : cases) {
        int pages = 0;
        const odbc::Recordset paged = c.queryPaged(parts(k.items), {0}, k.pageRows, [&](int) { ++pages; });
        const odbc::Recordset whole = c.query(QString::fromLatin1(kSelect) + k.order, {0});
        EXPECT_EQ(rowsOf(paged), rowsOf(whole)) << k.order << " by " << k.pageRows;
        EXPECT_EQ(paged.recordCount(), 60);
        EXPECT_GE(pages, k.minPages) << k.order << " by " << k.pageRows;
        EXPECT_EQ(paged.statementText(), QString::fromLatin1(kSelect) + k.order);
    }
    const odbc::Recordset none = c.queryPaged(parts(kByName), {1000}, 1);
    EXPECT_EQ(none.recordCount(), 0);
    EXPECT_EQ(none.fieldCount(), 4);
}

// A page key named by the caller (here equal to the leading column through a
// join) splits and counts the result in its stead; the rows stay the
// statement's own.
TEST_F(PagedFetch, ANamedPageKeyEqualToTheLeadingColumnGivesTheSameRows) {
    const char* fields = "SELECT a.id, a.name, a.at";
    const char* from = " FROM t_odbc a, t_odbc b WHERE a.id = b.id AND a.name = b.name AND a.id > ?";
    const QString joined = QString::fromLatin1(fields) + from;
    const auto keyed = [&](Order order, const char* key) {
        odbc::PagedSelect s = parts(fields, from, std::move(order));
        s.pageKey = key;
        return s;
    };
    const Order byName{{"a.name", "name"}, {"a.id", "id"}};
    for (const auto& [order, items] : std::initializer_list<std::pair<const char*, Order>>{
             {" order by a.name, a.id", byName},
             {" order by a.name desc, a.id", {{"a.name", "name", true}, {"a.id", "id"}}}}) {
        int pages = 0;
        const odbc::Recordset rs = c.queryPaged(keyed(items, "b.name"), {0}, 9, [&](int) { ++pages; });
        EXPECT_EQ(rowsOf(rs), rowsOf(c.query(joined + order, {0}))) << order;
        EXPECT_GE(pages, 6) << order;  // 7 names under the collation; NULL names do not join
    }
    // The named key is what is counted: one the statement does not know
    // leaves it whole, said in the log and counted in the result; one that
    // is not a column is refused.
    const odbc::Recordset unknownKey = c.queryPaged(keyed(byName, "c.name"), {0}, 9);
    EXPECT_EQ(rowsOf(unknownKey), rowsOf(c.query(joined + " order by a.name, a.id", {0})));
    EXPECT_EQ(unknownKey.fetchReport().fallbacks, 1);
    ASSERT_EQ(warnings().size(), 1);
    EXPECT_TRUE(warnings().first().contains("fetched whole")) << warnings().first().toStdString();
    warnings().clear();
    EXPECT_THROW(c.queryPaged(keyed(byName, "b.name; DROP TABLE t_odbc"), {0}, 9), odbc::DbError);
}

// Pages by ranges of the first table's key, each in the statement's order,
// merged here: the single statement's rows in its order, with ties under the
// collation, NULLs and both directions, whatever the page size.
TEST_F(PagedFetch, RangesOfTheFirstTablesKeyGiveTheSingleStatementsRowsInItsOrder) {
    const char* fields = "SELECT STRAIGHT_JOIN a.id, a.name AS nm, a.at, b.amount, a.ratio";
    const char* from = " FROM t_odbc a, t_odbc b WHERE a.id = b.id AND a.id > ?";
    const QString joined = QString::fromLatin1(fields) + from;
    const auto ranged = [&](Order order) {
        odbc::PagedSelect s = parts(fields, from, std::move(order));
        s.ranges = {"a.id", "t_odbc"};
        return s;
    };
    // Spans too wide for one 64-bit key together (times a millennium apart,
    // the largest amounts of both signs), and doubles, merged field by field.
    c.execute("UPDATE t_odbc SET at = IF(id = 7, '1000-01-01', '9999-12-31 23:59:59') WHERE id IN (7, 8)");
    c.execute("UPDATE t_odbc SET amount = IF(id = 5, -9999999999.99, 9999999999.99) WHERE id IN (5, 6)");
    c.execute("UPDATE t_odbc SET ratio = IF(id % 6 = 0, NULL, (id % 5) / 4)");
    const odbc::PagedSelect::OrderItem name{"a.name", "nm"}, at{"a.at", "at"}, id{"a.id", "id"},
        amount{"b.amount", "amount"};
    const struct {
        const char* order;
        Order items;
        int pageRows;
        int minPages;
    } cases[] = {
        {" order by a.name, a.at, a.id", {name, at, id}, 1, 60},
        {" order by a.name, a.at, a.id", {name, at, id}, 7, 9},
        {" order by a.at desc, a.name, a.id", {{"a.at", "at", true}, name, id}, 13, 5},
        {" order by a.name desc, a.id desc", {{"a.name", "nm", true}, {"a.id", "id", true}}, 25, 3},
        {" order by a.at, a.id", {at, id}, 59, 2},
        {" order by a.id desc", {{"a.id", "id", true}}, 1000, 1},
        {" order by a.at, b.amount, a.id", {at, amount, id}, 6, 9},
        {" order by b.amount desc, a.id", {{"b.amount", "amount", true}, id}, 11, 5},
        {" order by a.ratio, a.id desc", {{"a.ratio", "ratio"}, {"a.id", "id", true}}, 8, 7},
    };
    for (const auto& k : cases) {
        int pages = 0;
        const odbc::Recordset paged = c.queryPaged(ranged(k.items), {0}, k.pageRows, [&](int) { ++pages; });
        EXPECT_EQ(rowsOf(paged), rowsOf(c.query(joined + k.order, {0}))) << k.order << " by " << k.pageRows;
        EXPECT_EQ(paged.statementText(), joined + k.order);
        EXPECT_EQ(paged.fetchReport().byRanges, k.pageRows < 60) << k.order << " by " << k.pageRows;
        EXPECT_EQ(paged.fetchReport().fallbacks, 0);
        EXPECT_GE(pages, k.minPages) << k.order << " by " << k.pageRows;
    }
    // A criterion that leaves some ranges empty.
    EXPECT_EQ(rowsOf(c.queryPaged(ranged({name, id}), {40}, 4)),
              rowsOf(c.query(joined + " order by a.name, a.id", {40})));
}

// The process's address space in bytes: what it has reserved, touched or not.
qint64 virtualBytes() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmSize:"))
            return line.mid(7).trimmed().split(' ').first().toLongLong() * 1024;
    return -1;
}

// What a read by key ranges costs follows the rows it finds, never the gaps
// between their keys: the statements the server runs, the pages and the room
// made for the rows are those of the same rows with keys one after another,
// and a result small enough for one statement is that one statement alone.
TEST_F(PagedFetch, RangesCostFollowTheRowsNotTheGapsBetweenTheirKeys) {
    const char* fields = "SELECT STRAIGHT_JOIN a.id, a.name AS nm, b.amount";
    const char* from = " FROM t_odbc a, t_odbc b WHERE a.id = b.id AND a.id > ?";
    odbc::PagedSelect s = parts(fields, from, {{"a.name", "nm"}, {"a.id", "id"}});
    s.ranges = {"a.id", "t_odbc"};
    const QString joined = QString::fromLatin1(fields) + from + " order by a.name, a.id";
    struct Cost {
        qint64 statements, pages, reservedRows, addressSpace;
    };
    const auto read = [&](int from, int pageRows) {
        const qint64 before = virtualBytes();
        qint64 most = before;
        CommandCount count(c);
        const odbc::Recordset rs =
            c.queryPaged(s, {from}, pageRows, [&](int) { most = std::max(most, virtualBytes()); });
        const Cost cost{count.since()["questions"], rs.fetchReport().pages, rs.fetchReport().reservedRows,
                        most - before};
        EXPECT_EQ(rowsOf(rs), rowsOf(c.query(joined, {from}))) << from << " by " << pageRows;
        return cost;
    };
    // The 60 rows with their ids one after another, two apart (as the
    // ledger's appends leave them), and two million apart.
    std::vector<Cost> costs;
    for (const char* ids : {"id", "id * 2", "id * 1000000"}) {
        c.execute(QStringLiteral("UPDATE t_odbc SET id = %1 + 1000000000").arg(ids));
        c.execute("UPDATE t_odbc SET id = id - 1000000000");
        costs.push_back(read(0, 5));
        SCOPED_TRACE(ids);
        EXPECT_EQ(costs.back().pages, 12);
        EXPECT_EQ(costs.back().statements, costs.front().statements);
        EXPECT_LE(costs.back().reservedRows, 60);
    }
    // One statement for no row, one row, all 60, whatever the gaps.
    for (const int from : {1000000000, 118000000, 0}) {
        const Cost cost = read(from, odbc::Connection::kPageRows);
        EXPECT_EQ(cost.statements, 1) << from;
        EXPECT_EQ(cost.pages, 1) << from;
    }
    EXPECT_EQ(read(0, 60).statements, 1);  // exactly the most one statement reads
    // Two rows two billion apart: one statement, room for two rows.
    c.execute("DELETE FROM t_odbc WHERE id NOT IN (2000000, 4000000)");
    c.execute("UPDATE t_odbc SET id = IF(id = 2000000, 1, 2000000000)");
    const Cost apart = read(0, odbc::Connection::kPageRows);
    EXPECT_EQ(apart.statements, 1);
    EXPECT_LE(apart.reservedRows, 2);
    EXPECT_LT(apart.addressSpace, qint64(1) << 30);
}

// A paged read by the order's leading column counts its rows first; a result
// small enough for one statement is that statement alone.
TEST_F(PagedFetch, ASmallResultIsOneStatement) {
    for (const int from : {1000, 59, 0}) {
        CommandCount count(c);
        const odbc::Recordset rs = c.queryPaged(parts(kByName), {from});
        EXPECT_EQ(count.since()["questions"], 1) << from;
        EXPECT_EQ(rs.fetchReport().pages, 1);
        EXPECT_EQ(rowsOf(rs), rowsOf(c.query(QString::fromLatin1(kSelect) + " order by name, id", {from})));
    }
}

// Fields of a joined table filled in by its key rather than sent on every
// page's row, the table left out of the pages where nothing else names it:
// the single statement's rows, fields and types in its order, with keys that
// join under the collation only ('K3' to 'k3'), keys the table lacks, NULL
// fields of every type, and a table row no page shows.
TEST_F(PagedFetch, LookedUpFieldsGiveTheSingleStatementsRows) {
    c.execute("DROP TABLE IF EXISTS t_goods");
    c.execute(
        "CREATE TABLE t_goods (k VARCHAR(10) PRIMARY KEY, g_name VARCHAR(40), g_num INT, g_amount DECIMAL(9,3), "
        "g_at DATETIME, g_ratio DOUBLE)");
    c.execute(
        "INSERT INTO t_goods SELECT CONCAT('k', seq), IF(seq = 2, NULL, CONCAT('货', seq % 3)), "
        "IF(seq = 4, NULL, seq * 10), IF(seq = 5, NULL, seq / 8), IF(seq = 1, NULL, '2026-02-03 04:05:06'), "
        "IF(seq = 6, NULL, seq / 4) FROM seq_0_to_7");
    const char* fields =
        "SELECT STRAIGHT_JOIN a.id as id, g.g_name as gn, a.name as nm, g.g_num as num, g.g_amount as amt, "
        "g.g_at as gat, a.at as at, g.g_ratio as ratio";
    const char* from = " FROM t_odbc a, t_goods g WHERE a.name = g.k AND a.id > ?";
    const auto lookedUp = [&](Order order, const char* select, const char* criteria = "") {
        odbc::PagedSelect s = parts(select, from, std::move(order));
        s.criteria = criteria;
        s.ranges = {"a.id", "t_odbc"};
        s.lookedUp = {
            .table = "t_goods",
            .alias = "g",
            .key = "k",
            .fields = {{"g_name", "gn"}, {"g_num", "num"}, {"g_amount", "amt"}, {"g_at", "gat"}, {"g_ratio", "ratio"}},
            .joinedBy = "nm",
            .fromWithout = " FROM t_odbc a WHERE a.name IS NOT NULL AND a.id > ?"};
        return s;
    };
    const auto shape = [](const odbc::Recordset& rs) {
        QStringList out;
        for (int f = 0; f < rs.fieldCount(); ++f)
            for (int r = 0; r < rs.recordCount(); ++r)
                if (rs.value(r, f).isValid()) {
                    out << rs.fieldName(f) + QLatin1Char(':') + QString::fromLatin1(rs.value(r, f).typeName());
                    break;
                }
        return out;
    };
    // The goods' key look-ups of the connection: a page joined with the
    // table looks up each of its rows' goods, one without it none.
    const auto keyReads = [&] {
        return c
            .scalar(
                "SELECT VARIABLE_VALUE FROM information_schema.SESSION_STATUS "
                "WHERE VARIABLE_NAME = 'HANDLER_READ_KEY'")
            .toLongLong();
    };
    const Order byName{{"a.name", "nm"}, {"a.id", "id"}};
    const Order byGoods{{"g.g_name", "gn", true}, {"a.at", "at"}, {"a.id", "id"}};
    const struct {
        const char* data;  // what is changed first
        const char* criteria;
        bool joined;  // whether the pages need the table (an order by its field does too)
    } cases[] = {
        {"", "", true},  // 'K1' matches 'k1' only under the collation
        {"UPDATE t_odbc SET name = LOWER(name)", "", false},
        {"", " AND g.g_num > 20", true},                   // a criterion on the table
        {"DELETE FROM t_goods WHERE k = 'k6'", "", true},  // the join drops k6's rows
    };
    for (const auto& k : cases) {
        if (*k.data)
            c.execute(k.data);
        for (const auto& [order, items, byTable] : std::initializer_list<std::tuple<const char*, Order, bool>>{
                 {" order by a.name, a.id", byName, false}, {" order by g.g_name desc, a.at, a.id", byGoods, true}}) {
            const QString joined = QString::fromLatin1(fields) + from + k.criteria + order;
            int pages = 0;
            const qint64 before = keyReads();
            const odbc::Recordset paged =
                c.queryPaged(lookedUp(items, fields, k.criteria), {0}, 7, [&](int) { ++pages; });
            const qint64 reads = keyReads() - before;
            const odbc::Recordset whole = c.query(joined, {0});
            const std::string trace = std::string(k.data) + k.criteria + order;
            EXPECT_GT(whole.recordCount(), 20) << trace;
            EXPECT_EQ(rowsOf(paged), rowsOf(whole)) << trace;
            EXPECT_EQ(shape(paged), shape(whole)) << trace;
            EXPECT_EQ(shape(paged).size(), 8) << trace;
            EXPECT_EQ(paged.statementText(), joined);
            EXPECT_GE(pages, 7) << trace;
            EXPECT_TRUE(paged.fetchReport().lookedUp) << trace;
            EXPECT_EQ(paged.fetchReport().fallbacks, 0) << trace;
            EXPECT_EQ(reads >= whole.recordCount(), k.joined || byTable) << trace << ": " << reads << " key reads";
        }
    }
    // A field not in the select list as said is refused, not guessed at.
    EXPECT_THROW(c.queryPaged(lookedUp({{"a.id", "id"}}, "SELECT STRAIGHT_JOIN a.id as id, g.g_name AS gn"), {0}, 7),
                 odbc::DbError);
    c.execute("DROP TABLE t_goods");
}

// An order the pages cannot be merged by (an expression) runs as one
// statement, said in the log.
TEST_F(PagedFetch, RangesWithAnOrderOfExpressionsRunWhole) {
    odbc::PagedSelect s = parts({{"LOWER(name)", {}}, {"id", "id"}});
    s.ranges = {"id", "t_odbc"};
    int pages = 0;
    const odbc::Recordset rs = c.queryPaged(s, {0}, 5, [&](int) { ++pages; });
    EXPECT_EQ(rowsOf(rs), rowsOf(c.query(QString::fromLatin1(kSelect) + " order by LOWER(name), id", {0})));
    EXPECT_EQ(rs.fetchReport().fallbacks, 1);
    EXPECT_EQ(rs.fetchReport().pages, 1);
    ASSERT_EQ(warnings().size(), 1);
    EXPECT_TRUE(warnings().first().contains("fetched whole")) << warnings().first().toStdString();
    warnings().clear();
}

// A page that fails while the one before it is being read ends the search
// with the server's error, and leaves the connection as it was.
TEST_F(PagedFetch, AFailingLaterPageThrowsAndLeavesTheConnectionUsable) {
    // The correlated subquery has several rows only for the rows named k6 or
    // K6, which sort last: the earlier pages succeed.
    const char* failing =
        "SELECT id, name, CASE WHEN t_odbc.name = 'k6' THEN (SELECT x.id FROM t_odbc x WHERE x.name = t_odbc.name) "
        "ELSE 0 END AS boom";
    int pages = 0;
    try {
        c.queryPaged(parts(failing, kFrom, kByName), {0}, 5, [&](int) { ++pages; });
        ADD_FAILURE() << "no error";
    } catch (const odbc::DbError& e) {
        EXPECT_EQ(e.nativeCode(), 1242) << e.what();  // subquery returns more than 1 row
    }
    EXPECT_GE(pages, 2);
    EXPECT_FALSE(c.inTransaction());
    c.execute("INSERT INTO t_odbc (id, name) VALUES (300, 'after')");
    odbc::Connection other;
    TestDb::connect(other);  // committed, so no snapshot was left open around it
    EXPECT_EQ(other.scalar("SELECT name FROM t_odbc WHERE id = 300").toString(), "after");
    EXPECT_EQ(rowsOf(c.queryPaged(parts(kByName), {0}, 5)),
              rowsOf(c.query(QString::fromLatin1(kSelect) + " order by name, id", {0})));
}

// Rows written by others while the pages are read belong to a later search.
TEST_F(PagedFetch, AConcurrentInsertDuringPagingIsNotSeen) {
    const QStringList before = rowsOf(c.query(QString::fromLatin1(kSelect) + " order by name, id", {0}));
    odbc::Connection other;
    TestDb::connect(other);
    int pages = 0;
    odbc::Recordset rs = c.queryPaged(parts(kByName), {0}, 10, [&](int) {
        if (++pages == 1)  // before the first name and after the last one
            other.execute("INSERT INTO t_odbc (id, name) VALUES (100, 'a'), (101, 'z'), (102, 'k6')");
    });
    EXPECT_GT(pages, 1);
    EXPECT_EQ(rowsOf(rs), before);
    rs.requery();  // pages again, in a new snapshot
    EXPECT_EQ(rs.recordCount(), 63);
    EXPECT_EQ(rowsOf(rs), rowsOf(c.query(QString::fromLatin1(kSelect) + " order by name, id", {0})));
}

// One snapshot for every page whatever isolation the session or the server
// defaults to: under READ COMMITTED each page would see the writes before it.
TEST_F(PagedFetch, PagesKeepOneSnapshotUnderReadCommitted) {
    const QStringList before = rowsOf(c.query(QString::fromLatin1(kSelect) + " order by name, id", {0}));
    QString global = c.scalar("SELECT @@GLOBAL.tx_isolation").toString();
    odbc::Connection other;
    TestDb::connect(other);
    for (const char* scope : {"SESSION", "GLOBAL"}) {
        odbc::Connection reader;
        if (QLatin1String(scope) == QLatin1String("GLOBAL"))
            c.execute("SET GLOBAL TRANSACTION ISOLATION LEVEL READ COMMITTED");
        TestDb::connect(reader);  // a new session takes the server's default
        if (QLatin1String(scope) == QLatin1String("SESSION"))
            reader.execute("SET SESSION TRANSACTION ISOLATION LEVEL READ COMMITTED");
        ASSERT_EQ(reader.scalar("SELECT @@tx_isolation").toString(), "READ-COMMITTED") << scope;
        int pages = 0;
        const odbc::Recordset rs = reader.queryPaged(parts(kByName), {0}, 10, [&](int) {
            if (++pages == 1) {
                other.execute("INSERT INTO t_odbc (id, name) VALUES (100, 'z'), (101, 'k6')");
                other.execute("UPDATE t_odbc SET amount = -1 WHERE name = 'k5'");
            }
        });
        c.execute(QStringLiteral("SET GLOBAL TRANSACTION ISOLATION LEVEL %1").arg(global.replace('-', ' ')));
        EXPECT_GT(pages, 1) << scope;
        EXPECT_EQ(rowsOf(rs), before) << scope;
        other.execute("DELETE FROM t_odbc WHERE id >= 100");
        other.execute("UPDATE t_odbc SET amount = id / 4 WHERE name = 'k5'");
    }
}

// Inside a transaction the statement runs whole: a snapshot of its own would
// commit the open work and hide its rows.
TEST_F(PagedFetch, InsideATransactionItIsOneStatementThatSeesTheOpenWork) {
    c.begin();
    c.execute("INSERT INTO t_odbc (id, name) VALUES (200, 'k1')");
    int pages = 0;
    const odbc::Recordset rs = c.queryPaged(parts(kByName), {0}, 5, [&](int) { ++pages; });
    EXPECT_EQ(rs.recordCount(), 61);
    EXPECT_EQ(pages, 1);
    EXPECT_TRUE(c.inTransaction());
    c.rollback();
    EXPECT_EQ(c.scalar("SELECT COUNT(*) FROM t_odbc WHERE id = 200").toInt(), 0);
}

// What cannot be split between key values runs as one statement.
TEST_F(PagedFetch, StatementsThatCannotBeSplitRunWhole) {
    // Grouping, DISTINCT and a limit come as a tail, which keeps the statement whole.
    for (const auto& [whole, select] : std::initializer_list<std::pair<const char*, odbc::PagedSelect>>{
             {"SELECT name, COUNT(*) AS n FROM t_odbc WHERE id > ? GROUP BY name order by name",
              parts("SELECT name, COUNT(*) AS n", kFrom, {{"name", "name"}}, " GROUP BY name")},
             {"SELECT DISTINCT name FROM t_odbc WHERE id > ? order by name",
              parts("SELECT DISTINCT name", kFrom, {}, " order by name")},
             {"SELECT id, name, amount, at FROM t_odbc WHERE id > ? order by amount, id",
              parts({{"amount", "amount"}, {"id", "id"}})},  // decimals: no exact bound
             {"SELECT id, name, amount, at FROM t_odbc WHERE id > ? order by LOWER(name), id",
              parts({{"LOWER(name)", {}}, {"id", "id"}})},  // an expression
             {"SELECT id, name, amount, at FROM t_odbc WHERE id > ? order by name limit 10",
              parts(kFields, kFrom, {}, " order by name limit 10")},
             {kSelect, parts({})}}) {
        int pages = 0;
        const odbc::Recordset paged = c.queryPaged(select, {0}, 3, [&](int) { ++pages; });
        EXPECT_EQ(paged.statementText(), whole);
        EXPECT_EQ(rowsOf(paged), rowsOf(c.query(whole, {0}))) << whole;
        EXPECT_EQ(pages, 1) << whole;
    }
    // An alias of the select list cannot be counted by; said in the log.
    const odbc::Recordset byAlias =
        c.queryPaged(parts("SELECT id, name AS nm", kFrom, {{"nm", "nm"}, {"id", "id"}}), {0}, 3);
    EXPECT_EQ(rowsOf(byAlias), rowsOf(c.query("SELECT id, name AS nm FROM t_odbc WHERE id > ? order by nm, id", {0})));
    EXPECT_EQ(byAlias.fetchReport().fallbacks, 1);
    ASSERT_EQ(warnings().size(), 1);
    EXPECT_TRUE(warnings().first().contains("fetched whole")) << warnings().first().toStdString();
    warnings().clear();
}

}  // namespace
