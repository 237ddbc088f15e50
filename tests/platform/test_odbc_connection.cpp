// The connection against servers of the test's own: the driver's time-out
// against a port that never answers, and what a statement does when the
// server went away (reconnect outside a transaction, clear texts otherwise).
#include "platform/odbc/Odbc.h"
#include "tests/support/ScratchServer.h"
#include "tests/support/TestDb.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <vector>

namespace {

const QString kDriver = QStringLiteral("driver=" SKEV_ODBC_DRIVER ";");

// A port on 127.0.0.1 that takes the connection into its backlog and never
// sends the server's greeting.
class SilentPort {
public:
    SilentPort() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 8) != 0)
            return;
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
    }
    ~SilentPort() { ::close(fd_); }
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

TEST(OdbcTimeout, SilentServerFailsWithinTheTimeOut) {
    SilentPort silent;
    ASSERT_GT(silent.port(), 0);
    odbc::Connection c;
    QElapsedTimer t;
    t.start();
    EXPECT_THROW(c.open(kDriver + QStringLiteral("server=127.0.0.1;port=%1;uid=root;pwd=x;").arg(silent.port()), 15),
                 odbc::DbError);
    // Without the driver's own option this waits for minutes.
    EXPECT_LT(t.elapsed(), 20000);
    EXPECT_GE(t.elapsed(), 14000);  // it is the time-out that ended it
    EXPECT_FALSE(c.isOpen());
}

class Reconnect : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(db.ok()) << db.error().toStdString();
        ASSERT_TRUE(db.sql("CREATE TABLE verezover.t_conn (id INT PRIMARY KEY) ENGINE=InnoDB;"));
        c.open(settings());
    }
    QString settings() const {
        return kDriver + QStringLiteral("server=localhost;socket=%1;database=verezover;uid=root;pwd={%2};")
                             .arg(db.socket(), db.password());
    }
    void restart() {
        ASSERT_TRUE(db.stop());
        ASSERT_TRUE(db.start());
    }
    long long rows() {
        odbc::Connection other;
        other.open(settings());
        return other.scalar("SELECT COUNT(*) FROM t_conn").toLongLong();
    }
    ScratchServer db;
    odbc::Connection c;
};

TEST_F(Reconnect, StatementsOutsideATransactionSurviveARestart) {
    const auto id = c.scalar("SELECT CONNECTION_ID()").toLongLong();
    restart();
    EXPECT_EQ(c.execute("INSERT INTO t_conn VALUES (1)"), 1);
    EXPECT_NE(c.scalar("SELECT CONNECTION_ID()").toLongLong(), id);  // a new session
    restart();
    EXPECT_EQ(c.query("SELECT id FROM t_conn").recordCount(), 1);
    odbc::Recordset rs = c.query("SELECT id FROM t_conn");
    restart();
    ASSERT_TRUE(c.execute("INSERT INTO t_conn VALUES (2)"));
    restart();
    rs.requery();
    EXPECT_EQ(rs.recordCount(), 2);
    restart();
    {
        odbc::Transaction tx(c);  // begin reconnects too
        c.execute("INSERT INTO t_conn VALUES (3)");
        tx.commit();
    }
    EXPECT_EQ(rows(), 3);
}

// A reconnect ends the lost session on the server, but after a restart the
// server counts its sessions from the start again: the lost session's id may
// now be another program's connection, which is left alone.
TEST_F(Reconnect, AfterARestartTheLostSessionsIdIsLeftToWhoeverHasItNow) {
    const qint64 lostId = c.scalar("SELECT CONNECTION_ID()").toLongLong();
    restart();
    std::vector<std::unique_ptr<odbc::Connection>> others;
    qint64 id = 0;
    while (id < lostId && others.size() < 200) {
        others.push_back(std::make_unique<odbc::Connection>());
        others.back()->open(settings());
        id = others.back()->scalar("SELECT CONNECTION_ID()").toLongLong();
    }
    ASSERT_EQ(id, lostId) << "no connection took the lost session's id after the restart";
    EXPECT_EQ(c.execute("INSERT INTO t_conn VALUES (1)"), 1);  // lost, opened again
    EXPECT_EQ(others.back()->scalar("SELECT CONNECTION_ID()").toLongLong(), lostId) << "another's session was ended";
}

TEST_F(Reconnect, ServerDownGivesTheUsersTextUntilItIsBack) {
    ASSERT_TRUE(db.stop());
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            c.query("SELECT 1");
            FAIL() << "a statement ran with the server down";
        } catch (const odbc::DbError& e) {
            EXPECT_EQ(e.description().toStdString(), odbc::Connection::kUnreachableText.toStdString());
            EXPECT_FALSE(e.description().contains("ma-"));
            EXPECT_TRUE(e.isGeneralFailure());
        }
    }
    ASSERT_TRUE(db.start());
    EXPECT_EQ(c.scalar("SELECT 7").toInt(), 7);
}

// The users see only their text; the driver's detail goes to the log, one
// line per caught failure, never with the password or the connection string.
TEST_F(Reconnect, LostAndFailedReopensLeaveLogLinesWithoutThePassword) {
    static QStringList lines;
    lines.clear();
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext& ctx, const QString& msg) {
            if (qstrcmp(ctx.category, "skev.platform.odbc") == 0)
                lines << msg;
        });
    restart();
    c.execute("INSERT INTO t_conn VALUES (1)");  // lost, opened again
    ASSERT_TRUE(db.stop());
    EXPECT_THROW(c.query("SELECT 1"), odbc::DbError);  // lost, cannot open again
    qInstallMessageHandler(previous);
    ASSERT_TRUE(db.start());
    EXPECT_GE(lines.size(), 3) << lines.join('\n').toStdString();
    for (const QString& l : lines) {
        EXPECT_FALSE(l.contains(db.password())) << l.toStdString();
        EXPECT_FALSE(l.contains(QLatin1String("pwd"), Qt::CaseInsensitive)) << l.toStdString();
        EXPECT_FALSE(l.contains(QLatin1String("uid="), Qt::CaseInsensitive)) << l.toStdString();
    }
}

TEST_F(Reconnect, LostInsideATransactionIsReportedAndNothingIsKept) {
    try {
        odbc::Transaction tx(c);
        c.execute("INSERT INTO t_conn VALUES (1)");
        restart();
        c.execute("INSERT INTO t_conn VALUES (2)");  // never run again on a new session
        tx.commit();
        FAIL() << "the transaction went on after the connection was lost";
    } catch (const odbc::DbError& e) {
        EXPECT_EQ(e.description().toStdString(), odbc::Connection::kLostInTransactionText.toStdString());
    }
    EXPECT_FALSE(c.inTransaction());
    EXPECT_EQ(c.scalar("SELECT COUNT(*) FROM t_conn").toLongLong(), 0);  // and the next one works
}

TEST_F(Reconnect, LostAtCommitIsAnUnknownOutcome) {
    try {
        odbc::Transaction tx(c);
        c.execute("INSERT INTO t_conn VALUES (1)");
        restart();
        tx.commit();
        FAIL() << "commit on a lost connection reported success";
    } catch (const odbc::DbError& e) {
        EXPECT_EQ(e.description().toStdString(), odbc::Connection::kLostAtCommitText.toStdString());
        EXPECT_TRUE(e.description().contains(QStringLiteral("库存明细查询")));
    }
    EXPECT_FALSE(c.inTransaction());
    EXPECT_EQ(c.scalar("SELECT COUNT(*) FROM t_conn").toLongLong(), 0);
}

TEST_F(Reconnect, OtherErrorsAreNotRetried) {
    c.execute("INSERT INTO t_conn VALUES (1)");
    try {
        c.execute("INSERT INTO t_conn VALUES (1)");
        FAIL() << "duplicate key accepted";
    } catch (const odbc::DbError& e) {
        EXPECT_EQ(e.nativeCode(), 1062);
        EXPECT_FALSE(e.isConnectionLost());
    }
    EXPECT_EQ(rows(), 1);
}

// A second begin would commit the first one's work on the server: refused,
// the outer transaction stays open and still rolls back whole.
TEST(OdbcTransactions, ASecondBeginIsRefusedAndTheOuterWorkStaysOpen) {
    odbc::Connection c;
    TestDb::connect(c);
    c.execute("DROP TABLE IF EXISTS t_nest");
    c.execute("CREATE TABLE t_nest (id INT PRIMARY KEY) ENGINE=InnoDB");
    {
        odbc::Transaction outer(c);
        c.execute("INSERT INTO t_nest VALUES (1)");
        try {
            odbc::Transaction inner(c);
            c.execute("INSERT INTO t_nest VALUES (2)");
            inner.commit();
            FAIL() << "a nested transaction was begun";
        } catch (const odbc::DbError& e) {
            EXPECT_EQ(e.kind(), odbc::DbError::Kind::Usage);
            EXPECT_TRUE(e.description().contains("already open")) << e.description().toStdString();
        }
        EXPECT_TRUE(c.inTransaction());
    }  // rolled back
    EXPECT_FALSE(c.inTransaction());
    EXPECT_EQ(c.scalar("SELECT COUNT(*) FROM t_nest").toInt(), 0);
    c.execute("DROP TABLE t_nest");
}

// A deadlock rolls the whole transaction back on the server and ends it there:
// a caller that went on would have each further statement committed on its
// own. The connection refuses them, and the commit, until the rollback.
TEST(OdbcTransactions, StatementsAfterADeadlockAreRefusedUntilTheRollback) {
    odbc::Connection a, b, check;
    TestDb::connect(a);
    TestDb::connect(b);
    TestDb::connect(check);
    check.execute("DROP TABLE IF EXISTS t_dead");
    check.execute("CREATE TABLE t_dead (id INT PRIMARY KEY, v INT NOT NULL) ENGINE=InnoDB");
    check.execute("INSERT INTO t_dead VALUES (1, 0), (2, 0)");
    a.begin();
    a.execute("UPDATE t_dead SET v=v+1 WHERE id=1");
    b.begin();
    b.execute("UPDATE t_dead SET v=v+1 WHERE id=2");
    // b waits for a's row, then a asks for b's: one of them is rolled back.
    int bCode = 0;
    std::thread waiter([&] {
        try {
            b.execute("UPDATE t_dead SET v=v+1 WHERE id=1");
        } catch (const odbc::DbError& e) {
            bCode = e.nativeCode();
        }
    });
    QElapsedTimer waited;
    waited.start();
    while (check.scalar("SELECT COUNT(*) FROM information_schema.INNODB_TRX WHERE trx_state='LOCK WAIT'").toInt() ==
               0 &&
           waited.elapsed() < 4000)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    int aCode = 0;
    try {
        a.execute("UPDATE t_dead SET v=v+1 WHERE id=2");
    } catch (const odbc::DbError& e) {
        aCode = e.nativeCode();
    }
    waiter.join();
    ASSERT_TRUE((aCode == 1213) != (bCode == 1213)) << "a: " << aCode << ", b: " << bCode;
    odbc::Connection& victim = aCode == 1213 ? a : b;
    odbc::Connection& survivor = aCode == 1213 ? b : a;

    EXPECT_TRUE(victim.inTransaction());
    for (const char* sql : {"INSERT INTO t_dead VALUES (3, 0)", "SELECT COUNT(*) FROM t_dead"}) {
        try {
            victim.execute(sql);
            ADD_FAILURE() << sql << " ran after the deadlock";
        } catch (const odbc::DbError& e) {
            EXPECT_EQ(e.kind(), odbc::DbError::Kind::Usage);
            EXPECT_TRUE(e.description().contains("deadlock")) << e.description().toStdString();
        }
    }
    EXPECT_THROW(victim.commit(), odbc::DbError);
    EXPECT_TRUE(victim.inTransaction());
    victim.rollback();
    EXPECT_FALSE(victim.inTransaction());
    survivor.commit();
    EXPECT_EQ(check.scalar("SELECT COUNT(*) FROM t_dead WHERE id=3").toInt(), 0);
    EXPECT_EQ(check.scalar("SELECT SUM(v) FROM t_dead").toInt(), 2);  // the survivor's two updates only
    // The connection goes on as before.
    victim.begin();
    victim.execute("INSERT INTO t_dead VALUES (4, 0)");
    victim.commit();
    EXPECT_EQ(check.scalar("SELECT COUNT(*) FROM t_dead").toInt(), 3);
    check.execute("DROP TABLE t_dead");
}

}  // namespace
