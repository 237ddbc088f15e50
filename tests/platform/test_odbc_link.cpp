// The connection through a proxy of the test's own: a link that stops
// answering gives the users' text within the link time-out and the next
// statement opens it again; a write whose reply was lost is never sent again.
#include "platform/odbc/Odbc.h"
#include "tests/support/LinkProxy.h"
#include "tests/support/TestDb.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <functional>
#include <future>
#include <memory>

namespace {

constexpr int kLinkSeconds = 2;  // the tests' link time-out; the programs' is Connection's own

class Link : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_GT(proxy.port(), 0);
        TestDb::connect(direct);
        direct.execute("DROP TABLE IF EXISTS t_link");
        direct.execute("CREATE TABLE t_link (id INT PRIMARY KEY) ENGINE=InnoDB");
        c.open(TestDb::tcpConnectionString(proxy.port()), 15, kLinkSeconds);
    }
    void TearDown() override {
        proxy.thaw();
        direct.execute("DROP TABLE IF EXISTS t_link");
    }
    struct Outcome {
        QString text;  // empty when it succeeded
        bool unknown = false;
        qint64 ms = 0;
    };
    // Runs f on a thread of its own. Past limitMs the test fails and the
    // link goes on again, so that f ends and the test with it.
    Outcome within(qint64 limitMs, const std::function<void()>& f) {
        QElapsedTimer t;
        t.start();
        auto run = std::async(std::launch::async, [&] {
            Outcome o;
            try {
                f();
            } catch (const odbc::DbError& e) {
                o.text = e.description();
                o.unknown = e.isOutcomeUnknown();
            }
            o.ms = t.elapsed();
            return o;
        });
        if (run.wait_for(std::chrono::milliseconds(limitMs)) != std::future_status::ready) {
            ADD_FAILURE() << "still waiting after " << limitMs << " ms";
            proxy.thaw();
        }
        return run.get();
    }
    long long rows() { return direct.scalar("SELECT COUNT(*) FROM t_link").toLongLong(); }

    LinkProxy proxy{qEnvironmentVariableIntValue("SKEV_TEST_PORT")};
    odbc::Connection direct, c;
};

// Whatever the statement, a frozen link ends it with the users' text once
// the time-out has passed (not a second time-out for a reopen), and the next
// statement, with the link back, opens the connection again.
TEST_F(Link, AFrozenLinkGivesTheUsersTextWithinTheTimeOutAndTheNextStatementReconnects) {
    // A save's own guard: its rollback, in the measured time, must not wait again.
    std::unique_ptr<odbc::Transaction> tx;
    const auto begin = [&] { tx = std::make_unique<odbc::Transaction>(c); };
    const auto guarded = [&](const std::function<void()>& f) {
        try {
            f();
        } catch (...) {
            tx.reset();
            throw;
        }
    };
    const struct {
        const char* what;
        std::function<void()> before, action;
        QString text;
        bool unknown;
    } cases[] = {
        {"a read", {}, [&] { c.query("SELECT id FROM t_link"); }, odbc::Connection::kUnreachableText, false},
        // The write is never sent: its link is found frozen first.
        {"a write",
         {},
         [&] { c.execute("INSERT INTO t_link VALUES (?)", {1}); },
         odbc::Connection::kUnreachableText,
         false},
        {"a write in a transaction", begin, [&] { guarded([&] { c.execute("INSERT INTO t_link VALUES (?)", {2}); }); },
         odbc::Connection::kLostInTransactionText, false},
        {"a commit",
         [&] {
             begin();
             c.execute("INSERT INTO t_link VALUES (?)", {3});
         },
         [&] { guarded([&] { tx->commit(); }); }, odbc::Connection::kLostAtCommitText, true},
    };
    for (const auto& k : cases) {
        const long long session = c.scalar("SELECT CONNECTION_ID()").toLongLong();
        if (k.before)
            k.before();
        proxy.freeze();
        const Outcome o = within(kLinkSeconds * 1000 + 8000, k.action);
        EXPECT_EQ(o.text, k.text) << k.what;
        EXPECT_EQ(o.unknown, k.unknown) << k.what;
        EXPECT_FALSE(o.text.contains("ma-")) << k.what;
        EXPECT_GE(o.ms, kLinkSeconds * 1000 - 100) << k.what;  // the time-out ended it
        EXPECT_LT(o.ms, kLinkSeconds * 1000 + 1500) << k.what;
        EXPECT_FALSE(c.inTransaction()) << k.what;
        tx.reset();
        proxy.thaw();
        EXPECT_NE(c.scalar("SELECT CONNECTION_ID()").toLongLong(), session) << k.what;
        c.execute("DELETE FROM t_link");
    }
}

// The reply of a write is lost on the wire after the server ran it: the
// write is not sent again and its outcome is unknown, whether the link then
// closes or stops answering; a read is sent again and gives its rows.
TEST_F(Link, AWriteWhoseReplyWasLostIsNotSentAgain) {
    for (const LinkProxy::Then then : {LinkProxy::Then::Close, LinkProxy::Then::Freeze}) {
        direct.execute("DELETE FROM t_link");
        proxy.dropReplyTo("INSERT INTO t_link", then);
        const int before = proxy.countStatements("INSERT INTO t_link");
        const Outcome o = within(kLinkSeconds * 1000 + 8000, [&] { c.execute("INSERT INTO t_link VALUES (?)", {7}); });
        EXPECT_TRUE(proxy.dropped());
        EXPECT_EQ(o.text, odbc::Connection::kLostReplyText);
        EXPECT_TRUE(o.unknown);
        EXPECT_FALSE(o.text.contains("Duplicate entry"));
        EXPECT_EQ(proxy.countStatements("INSERT INTO t_link") - before, 1);
        EXPECT_EQ(rows(), 1);  // it did run
        proxy.thaw();
        // The next statement opens the connection again.
        EXPECT_EQ(c.execute("INSERT INTO t_link VALUES (?)", {8}), 1);
        EXPECT_EQ(rows(), 2);
    }
    proxy.dropReplyTo("SELECT id FROM t_link", LinkProxy::Then::Close);
    EXPECT_EQ(c.query("SELECT id FROM t_link").recordCount(), 2);
    EXPECT_TRUE(proxy.dropped());
    EXPECT_EQ(proxy.countStatements("SELECT id FROM t_link"), 2);
}

// A session the server ended while idle (killed, timed out, restarted) is
// found out before a write, which then runs once on a new session.
TEST_F(Link, AWriteAfterTheServerEndedAnIdleSessionRunsOnce) {
    direct.execute(QStringLiteral("KILL %1").arg(c.scalar("SELECT CONNECTION_ID()").toLongLong()));
    const Outcome o = within(10000, [&] { c.execute("INSERT INTO t_link VALUES (?)", {1}); });
    EXPECT_EQ(o.text, QString());
    EXPECT_EQ(rows(), 1);
    EXPECT_EQ(proxy.countStatements("INSERT INTO t_link"), 1);
}

// Finding out: a lost reply of a write that landed is answered by its row;
// one that did not land stays an unknown outcome.
TEST_F(Link, AWriteWhoseReplyWasLostIsFoundOutByItsRow) {
    proxy.dropReplyTo("INSERT INTO t_link", LinkProxy::Then::Close);
    EXPECT_EQ(c.executeFindingOut("INSERT INTO t_link VALUES (?)", {5}, "SELECT COUNT(*) FROM t_link WHERE id=?", {5}),
              1);
    EXPECT_EQ(proxy.countStatements("INSERT INTO t_link"), 1);
    proxy.dropReplyTo("INSERT INTO t_link", LinkProxy::Then::Close);
    try {
        c.executeFindingOut("INSERT INTO t_link VALUES (?)", {6}, "SELECT COUNT(*) FROM t_link WHERE id=?", {-6});
        ADD_FAILURE() << "a lost reply reported as saved without its row";
    } catch (const odbc::DbError& e) {
        EXPECT_TRUE(e.isOutcomeUnknown());
        EXPECT_EQ(e.description(), odbc::Connection::kLostReplyText);
    }
    EXPECT_EQ(rows(), 2);
}

}  // namespace
