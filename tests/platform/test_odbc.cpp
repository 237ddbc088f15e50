// The ODBC layer against the real MariaDB through the real driver.
#include "platform/odbc/Odbc.h"
#include "platform/odbc/RecordsetModel.h"
#include "tests/support/TestDb.h"

#include <gtest/gtest.h>

#include <map>

namespace {

class OdbcTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestDb::connect(c);
        c.execute("DROP TABLE IF EXISTS t_odbc");
        c.execute("CREATE TABLE t_odbc (id INT PRIMARY KEY, name VARCHAR(40), amount DECIMAL(12,2), "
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
    c.execute("INSERT INTO t_odbc VALUES (?,?,?,?,?,?)", {2, QVariant(), QVariant(), QVariant(), QVariant(), QVariant()});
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
    c.execute("INSERT INTO t_odbc (id, name, ratio) "
              "SELECT seq, CONCAT('名', seq), seq / 4 FROM seq_1_to_3000");
    odbc::Recordset rs = c.query("SELECT id, name, ratio, CONCAT(name, REPEAT('z', id % 7)) AS x "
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

// The header sort orders text as the server's ORDER BY does (the statements'
// collation), equal texts staying in fetch order.
TEST_F(OdbcTest, TextSortsAsTheDatabaseOrdersIt) {
    const QStringList names = {
        "C00001", "a00003", "b00002", "B00002", "物品10", "物品2", "物品", "螺丝刀", "éclair", "Eclair", "eclair",
        "straße", "strasse", "a", "a ", "a\t", "a b", "", "😀", "😃", "\uFFFD", "Zz", "zZ", "_x", "ä", "Å", "[",
        "1", "10", "9"};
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
    c.execute("INSERT INTO t_odbc (id, amount) VALUES (1, 60), (2, 2.4), (3, -0.5), (4, NULL), (5, 1234567890.12), "
              "(6, 0.07)");
    odbc::Recordset rs = c.query("SELECT id, amount, amount * 3 AS tripled, CAST(amount AS DECIMAL(12,0)) AS whole, "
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
