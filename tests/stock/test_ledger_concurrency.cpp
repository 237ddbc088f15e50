// The ledger under several workstations at once, and with a connection killed
// in the middle of an operation.
#include "client/stock/Ledger.h"
#include "tests/support/LedgerInvariants.h"
#include "tests/support/LinkProxy.h"
#include "tests/support/TestDb.h"

#include <gtest/gtest.h>

#include <iostream>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <thread>

using namespace ledger;

namespace {

void addPart(odbc::Connection& c, const QString& p) {
    c.execute(QStringLiteral("INSERT INTO tb_part (part_no, part_name, safety_num, location, status, indate, filler)"
                             " VALUES (?, ?, 0, 'A1', 'Y', NOW(), 'admin')"),
              {p, p});
}

NewMovement movement(const QString& p, Kind kind, qint32 qty) {
    NewMovement m;
    m.partNo = p;
    m.kind = kind;
    m.qty = qty;
    m.staff = m.filler = QStringLiteral("u1");
    m.timeStamp = QStringLiteral("2026-3-7 09:05");
    if (kind == Kind::Adjust)
        m.reason = QStringLiteral("盘点");
    else
        m.menu = QStringLiteral("D-1");
    if (kind == Kind::StockIn) {
        StockInPrice s;
        s.currency = QStringLiteral("人民币");
        s.price = 3;
        s.rate = 1;
        m.stockIn = s;
    }
    return m;
}

std::set<qint64> storedIds(odbc::Connection& c) {
    std::set<qint64> ids;
    const odbc::Recordset r = c.query(QStringLiteral("SELECT id FROM tb_store"));
    for (int i = 0; i < r.recordCount(); ++i)
        ids.insert(r.value(i, 0).toLongLong());
    return ids;
}

long long globalStatus(odbc::Connection& c, const char* name) {
    return c.query(QStringLiteral("SHOW GLOBAL STATUS LIKE '%1'").arg(QLatin1String(name))).value(0, 1).toLongLong();
}

// One operation of a workstation. Appends and corrections write their own tag
// as the document number, so every row shows which operation last wrote it.
struct Op {
    enum What { Append, Correct, Delete } what = Append;
    qint64 id = 0;  // the row appended, corrected or deleted
    QString tag;
    qint32 qty = 0;
    QString failedIn;  // statement a failed operation was in; empty at COMMIT
};

// What one workstation saw of its own operations.
struct Outcome {
    std::vector<Op> done, refused, failed;
    qint64 startedAt = 0, endedAt = 0;  // ms, steady clock
    QStringList log;                    // each operation in turn, as it ended
};

qint64 nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Random appends, corrections and deletions on the items, kOps of them or
// until an operation fails (not a refusal): then the workstation stops.
void workstation(odbc::Connection& w, int t, const QStringList& items, int ops, Outcome& o,
                 std::atomic<int>* successes = nullptr) {
    std::mt19937 rng(1234 + t);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    o.startedAt = nowMs();
    for (int i = 0; i < ops; ++i) {
        const QString p = items[pick(0, int(items.size()) - 1)];
        const int what = pick(0, 9);
        Op op;
        op.tag = QStringLiteral("t%1-%2").arg(t).arg(i);
        QString detail;  // what the log line says of the operation
        const auto logAs = [&](const QString& result) {
            o.log << QStringLiteral("%1 ms %2 %3 %4 id %5 qty %6: %7")
                         .arg(nowMs() - o.startedAt)
                         .arg(op.tag, p, detail)
                         .arg(op.id)
                         .arg(op.qty)
                         .arg(result);
        };
        try {
            if (what < 5) {
                op.what = Op::Append;
                const Kind kind = Kind(pick(1, 4));
                op.qty = kind == Kind::Adjust ? pick(-10, 10) : pick(1, 25);
                if (i % 17 == 0)
                    op.qty = kind == Kind::Adjust ? 0 : -op.qty;  // what no window may store
                NewMovement m = movement(p, kind, op.qty);
                m.menu = op.tag;
                detail = QStringLiteral("append of kind %1").arg(int(kind));
                const Appended a = appendMovement(w, m);
                op.id = a.id;
                detail += QStringLiteral(", balance %1").arg(a.balance);
            } else {
                const odbc::Recordset r =
                    w.query(QStringLiteral("SELECT id FROM tb_store WHERE part_no=? ORDER BY RAND() LIMIT 1"), {p});
                if (r.recordCount() == 0)
                    continue;
                op.id = r.value(0, 0).toLongLong();
                if (what < 8) {
                    op.what = Op::Correct;
                    op.qty = pick(1, 30);
                    detail = QStringLiteral("correction");
                    // Stock-outs that would take their row below 0 are refused.
                    correctMovement(w, {op.id, op.qty, op.tag, std::nullopt, true});
                } else {
                    op.what = Op::Delete;
                    detail = QStringLiteral("deletion");
                    deleteMovement(w, op.id);
                }
            }
            o.done.push_back(op);
            logAs(QStringLiteral("done"));
            if (successes)
                ++*successes;
        } catch (const LedgerError& e) {
            if (e.code() == LedgerError::Code::Busy) {
                op.failedIn = QStringLiteral("every attempt rolled back");
                o.failed.push_back(op);
                logAs(QStringLiteral("busy"));
                break;
            }
            o.refused.push_back(op);
            logAs(QStringLiteral("refused: ") + e.text());
        } catch (const odbc::DbError& e) {
            op.failedIn = e.statement();
            o.failed.push_back(op);
            logAs(QStringLiteral("failed (native %1) in [%2]: %3")
                      .arg(e.nativeCode())
                      .arg(e.statement(), e.description()));
            break;
        }
    }
    o.endedAt = nowMs();
}

// Runs f(0) to f(n - 1) on threads of their own, all starting at once.
void atOnce(int n, const std::function<void(int)>& f) {
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < n; ++t)
        threads.emplace_back([&, t] {
            ++ready;
            while (ready < n)
                std::this_thread::yield();
            f(t);
        });
    for (std::thread& th : threads)
        th.join();
}

// Workstations, each on a connection of its own, all starting at once on the
// items (each registered with a stock-in of 50); started() runs just before.
std::vector<Outcome> burst(const QStringList& items, int workstations, int ops, int seed,
                           const std::function<void()>& started) {
    odbc::Connection c;
    TestDb::connect(c);
    TestDb::reset(c, {QStringLiteral("tb_store"), QStringLiteral("tb_part")});
    for (const QString& p : items) {
        addPart(c, p);
        appendMovement(c, movement(p, Kind::StockIn, 50));
    }
    std::vector<std::unique_ptr<odbc::Connection>> conns;
    for (int t = 0; t < workstations; ++t) {
        conns.push_back(std::make_unique<odbc::Connection>());
        TestDb::connect(*conns.back());
    }
    started();
    std::vector<Outcome> out(workstations);
    atOnce(workstations, [&](int t) { workstation(*conns[t], seed + t, items, ops, out[t]); });
    return out;
}

// Checks the rows against what the workstations saw: every deletion done once
// and gone, every append there unless deleted, every row's document number and
// quantity those of the last operation that wrote it, and nothing written by a
// refused operation or by a failed one that never reached COMMIT.
void expectRowsMatchOutcomes(odbc::Connection& c, const std::vector<Outcome>& out) {
    std::map<qint64, int> deletions;
    std::map<QString, const Op*> doneByTag, unknownByTag;
    std::set<QString> wroteNothing;
    std::set<qint64> appended, failedDeletes, maybeDeleted;
    for (const Outcome& o : out) {
        for (const Op& op : o.done) {
            if (op.what == Op::Delete)
                ++deletions[op.id];
            else
                doneByTag[op.tag] = &op;
            if (op.what == Op::Append)
                appended.insert(op.id);
        }
        for (const Op& op : o.refused)
            wroteNothing.insert(op.tag);
        for (const Op& op : o.failed) {
            if (!op.failedIn.isEmpty() && op.what == Op::Delete)
                failedDeletes.insert(op.id);
            if (op.failedIn.isEmpty()) {
                // The outcome of a failed COMMIT is unknown.
                unknownByTag[op.tag] = &op;
                if (op.what == Op::Delete)
                    maybeDeleted.insert(op.id);
            } else
                wroteNothing.insert(op.tag);
        }
    }
    const std::set<qint64> now = storedIds(c);
    for (const auto& [id, n] : deletions) {
        EXPECT_EQ(n, 1) << "row " << id << " reported deleted " << n << " times";
        EXPECT_FALSE(now.count(id)) << "row " << id << " reported deleted but still there";
    }
    for (qint64 id : appended) {
        if (!deletions.count(id) && !maybeDeleted.count(id)) {
            EXPECT_TRUE(now.count(id)) << "appended row " << id << " is missing";
        }
    }
    for (qint64 id : failedDeletes) {
        if (!deletions.count(id) && !maybeDeleted.count(id)) {
            EXPECT_TRUE(now.count(id)) << "row " << id << " gone by a deletion that failed";
        }
    }

    const odbc::Recordset r = c.query(QStringLiteral("SELECT id, menu, min_qty FROM tb_store"));
    for (int i = 0; i < r.recordCount(); ++i) {
        const qint64 id = r.value(i, 0).toLongLong();
        const QString tag = r.value(i, 1).toString();
        if (!tag.startsWith('t'))
            continue;  // a row of the fixture, never written since
        EXPECT_FALSE(wroteNothing.count(tag))
            << "row " << id << " written by " << tag.toStdString() << ", which was refused or failed";
        const auto d = doneByTag.find(tag);
        const Op* op = d != doneByTag.end() ? d->second : nullptr;
        if (!op) {
            const auto u = unknownByTag.find(tag);
            op = u != unknownByTag.end() ? u->second : nullptr;
        }
        if (!op) {
            ADD_FAILURE() << "row " << id << " carries " << tag.toStdString() << ", which no operation wrote";
            continue;
        }
        if (op->id) {  // an append whose COMMIT failed never learnt its id
            EXPECT_EQ(op->id, id) << tag.toStdString() << " wrote row " << op->id;
        }
        EXPECT_EQ(r.value(i, 2).toLongLong(), op->qty) << "row " << id << " of " << tag.toStdString();
    }
}

}  // namespace

TEST(LedgerConcurrency, WorkstationsOnTheSameItemsKeepTheInvariants) {
    odbc::Connection c;
    TestDb::connect(c);
    long long waitsBefore = 0;
    const std::vector<Outcome> out = burst({QStringLiteral("C1"), QStringLiteral("C2"), QStringLiteral("C3")}, 4, 60, 0,
                                           [&] { waitsBefore = globalStatus(c, "Innodb_row_lock_waits"); });

    // They ran at the same time: each started before every other one ended,
    // and some operations had to wait for another one's locks.
    for (const Outcome& a : out)
        for (const Outcome& b : out)
            EXPECT_LT(a.startedAt, b.endedAt);
    EXPECT_GT(globalStatus(c, "Innodb_row_lock_waits"), waitsBefore) << "no operation ever waited for another";

    size_t done = 0, refused = 0;
    for (const Outcome& o : out) {
        EXPECT_TRUE(o.failed.empty()) << o.failed.size() << " failed, first " << o.failed[0].tag.toStdString();
        done += o.done.size();
        refused += o.refused.size();
    }
    EXPECT_GT(refused, 0u);  // the workload includes refusals, to check they write nothing
    expectRowsMatchOutcomes(c, out);
    const QStringList v = ledgerInvariantViolations(c);
    EXPECT_TRUE(v.isEmpty()) << v.join('\n').toStdString();
    std::cout << done << " done, " << refused << " refused\n";
}

namespace {

// The rows of a table, one line each, its fields joined by '|'.
QString tableText(odbc::Connection& c, const QString& sql) {
    const odbc::Recordset r = c.query(sql);
    QStringList lines;
    QStringList names;
    for (int k = 0; k < r.fieldCount(); ++k)
        names << r.fieldName(k);
    lines << names.join('|');
    for (int i = 0; i < r.recordCount(); ++i) {
        QStringList f;
        for (int k = 0; k < r.fieldCount(); ++k)
            f << (r.value(i, k).isValid() ? r.value(i, k).toString() : QStringLiteral("NULL"));
        lines << f.join('|');
    }
    return lines.join('\n') + '\n';
}

// On any failure of the test it guards: the private server's folder is kept
// (its data directory, the server's log mysqld.err) and gets beside them the
// rows, tb_store_current, the invariants found broken and each workstation's
// operations; the path is printed.
struct EvidenceOnFailure {
    TestDb::PrivateServer& server;
    const std::vector<Outcome>& out;
    ~EvidenceOnFailure() {
        if (!::testing::Test::HasFailure())
            return;
        const QDir dir(server.keep());
        const auto write = [&](const char* name, const QString& text) {
            QFile f(dir.filePath(QLatin1String(name)));
            if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
                f.write(text.toUtf8());
        };
        QString ops;
        for (size_t t = 0; t < out.size(); ++t)
            ops += QStringLiteral("workstation %1\n  ").arg(t) + out[t].log.join(QStringLiteral("\n  ")) + '\n';
        write("operations.txt", ops);
        try {
            odbc::Connection c;
            c.open(server.connectionString(), 5);
            write("tb_store.txt", tableText(c, QStringLiteral("SELECT * FROM tb_store ORDER BY part_no, id")));
            write("tb_store_current.txt", tableText(c, QStringLiteral("SELECT * FROM tb_store_current")));
            write("violations.txt", ledgerInvariantViolations(c, {}, 1000).join('\n') + '\n');
        } catch (const std::exception& e) {
            write("tb_store.txt", QStringLiteral("not read: ") + QString::fromUtf8(e.what()) + '\n');
        }
        std::cout << "evidence kept in " << dir.path().toStdString()
                  << ": data/, mysqld.err, tb_store.txt, tb_store_current.txt, violations.txt, operations.txt\n";
    }
};

}  // namespace

TEST(LedgerFault, ServerKilledInABurstLeavesTheInvariantsAfterRestart) {
    TestDb::PrivateServer server;
    ASSERT_TRUE(server.error().isEmpty()) << server.error().toStdString();
    std::vector<Outcome> out;
    const EvidenceOnFailure evidence{server, out};
    const QStringList items{QStringLiteral("K1"), QStringLiteral("K2"), QStringLiteral("K3")};
    {
        odbc::Connection c;
        c.open(server.connectionString());
        for (const QString& p : items) {
            addPart(c, p);
            appendMovement(c, movement(p, Kind::StockIn, 50));
        }
    }
    constexpr int kThreads = 4, kEnough = 40;  // operations each before the kill
    std::vector<std::unique_ptr<odbc::Connection>> conns;
    for (int t = 0; t < kThreads; ++t) {
        conns.push_back(std::make_unique<odbc::Connection>());
        conns.back()->open(server.connectionString());
    }
    out.resize(kThreads);
    std::vector<std::atomic<int>> successes(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] { workstation(*conns[t], t, items, 1000000, out[t], &successes[t]); });
    auto fewest = [&] {
        int n = kEnough;
        for (const std::atomic<int>& s : successes)
            n = std::min(n, s.load());
        return n;
    };
    QElapsedTimer wait;
    wait.start();
    while (fewest() < kEnough && wait.elapsed() < 60000)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const bool killed = server.kill();
    for (std::thread& th : threads)
        th.join();
    ASSERT_TRUE(killed) << server.error().toStdString();
    // Killed in the middle: every workstation was still at work and failed.
    for (const Outcome& o : out) {
        EXPECT_EQ(o.failed.size(), 1u);
        EXPECT_FALSE(o.done.empty());
    }

    ASSERT_TRUE(server.restart()) << server.error().toStdString();
    odbc::Connection c;
    c.open(server.connectionString());
    const QStringList v = ledgerInvariantViolations(c);
    EXPECT_TRUE(v.isEmpty()) << v.join('\n').toStdString();
    expectRowsMatchOutcomes(c, out);
    // The ledger goes on from the balances that survived.
    for (const QString& p : items) {
        const qint32 before = currentBalance(c, p);
        EXPECT_EQ(appendMovement(c, movement(p, Kind::StockIn, 3)).balance, before + 3);
    }
    EXPECT_TRUE(ledgerInvariantViolations(c).isEmpty());
}

// The server's main thread ends at once on SIGKILL, its others may go on
// writing its files for a while: a server started on them meanwhile would
// work on files the old one still changes.
TEST(LedgerFault, AKilledServerHoldsNoFileWhenKillReturnsAndOnlyThenRestarts) {
    TestDb::PrivateServer server;
    ASSERT_TRUE(server.error().isEmpty()) << server.error().toStdString();
    {
        odbc::Connection c;
        c.open(server.connectionString());
        addPart(c, QStringLiteral("K1"));
        for (int i = 0; i < 20; ++i)
            appendMovement(c, movement(QStringLiteral("K1"), Kind::StockIn, 1));
    }
    const long long pid = server.pid();
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(server.kill()) << server.error().toStdString();
    // No thread is left to hold the locks of its data files.
    QFile locks(QStringLiteral("/proc/locks"));
    ASSERT_TRUE(locks.open(QIODevice::ReadOnly));
    for (const QByteArray& line : locks.readAll().split('\n'))
        EXPECT_NE(line.simplified().split(' ').value(4), QByteArray::number(pid)) << line.toStdString();
    ASSERT_TRUE(server.restart()) << server.error().toStdString();
    EXPECT_NE(server.pid(), pid);
    odbc::Connection c;
    c.open(server.connectionString());
    EXPECT_EQ(currentBalance(c, QStringLiteral("K1")), 20);
    EXPECT_FALSE(server.restart()) << "started again while it runs";
    EXPECT_TRUE(server.error().contains(QLatin1String("running threads"))) << server.error().toStdString();
}

namespace {

struct FaultCase {
    const char* name;
    // Takes a lock on the blocker connection that the operation meets after it wrote.
    std::function<void(odbc::Connection& blocker, const std::vector<qint64>& ids)> block;
    std::function<void(odbc::Connection& victim, const std::vector<qint64>& ids)> op;
    const char* waitsIn;  // the statement the victim waits in when it is killed
};

// (id, qty, balance, flag, menu) of every row, to compare before and after.
QStringList snapshot(odbc::Connection& c) {
    const odbc::Recordset r =
        c.query(QStringLiteral("SELECT id, min_qty, balance, isBalance, menu, local_money FROM tb_store ORDER BY id"));
    QStringList s;
    for (int i = 0; i < r.recordCount(); ++i) {
        QStringList f;
        for (int k = 0; k < r.fieldCount(); ++k)
            f << r.value(i, k).toString();
        s << f.join('|');
    }
    return s;
}

}  // namespace

TEST(LedgerFault, KilledConnectionMidOperationLeavesTheLedgerAsItWas) {
    const FaultCase cases[] = {
        {"append after clearing the flag",
         [](odbc::Connection& b, const std::vector<qint64>& ids) {
             // The gap above the last id: the new row's insert waits for it.
             b.query(QStringLiteral("SELECT id FROM tb_store FORCE INDEX (PRIMARY) WHERE id>? FOR UPDATE"),
                     {ids.back()});
         },
         [](odbc::Connection& a, const std::vector<qint64>&) {
             appendMovement(a, movement(QStringLiteral("F1"), Kind::StockOut, 2));
         },
         "INSERT INTO tb_store"},
        {"correction after updating the row",
         [](odbc::Connection& b, const std::vector<qint64>& ids) {
             b.query(QStringLiteral("SELECT id FROM tb_store WHERE id=? FOR UPDATE"), {ids.back()});
         },
         [](odbc::Connection& a, const std::vector<qint64>& ids) {
             correctMovement(a, {ids.front(), 20, QStringLiteral("NEW"), std::nullopt});
         },
         "SET STATEMENT sql_mode='STRICT_ALL_TABLES' FOR UPDATE tb_store SET balance"},
        {"deletion of the current-balance row before passing the flag",
         [](odbc::Connection& b, const std::vector<qint64>& ids) {
             b.query(QStringLiteral("SELECT id FROM tb_store WHERE id=? FOR UPDATE"), {ids[1]});
         },
         [](odbc::Connection& a, const std::vector<qint64>& ids) { deleteMovement(a, ids.back()); },
         "UPDATE tb_store SET isBalance='Y'"},
    };
    for (const FaultCase& fc : cases) {
        SCOPED_TRACE(fc.name);
        odbc::Connection c, a, b;
        TestDb::connect(c);
        TestDb::connect(a);
        TestDb::connect(b);
        TestDb::reset(c, {QStringLiteral("tb_store"), QStringLiteral("tb_part")});
        // Above the ids of deleted rows that the server may not have purged yet,
        // so that the blocker's locks cover nothing but what each case needs.
        c.execute(QStringLiteral("ALTER TABLE tb_store AUTO_INCREMENT = 1000000"));
        addPart(c, QStringLiteral("F1"));
        std::vector<qint64> ids;
        ids.push_back(appendMovement(c, movement(QStringLiteral("F1"), Kind::StockIn, 10)).id);
        ids.push_back(appendMovement(c, movement(QStringLiteral("F1"), Kind::StockOut, 3)).id);
        ids.push_back(appendMovement(c, movement(QStringLiteral("F1"), Kind::StockIn, 5)).id);
        const QStringList before = snapshot(c);
        const qint64 victim = a.scalar(QStringLiteral("SELECT CONNECTION_ID()")).toLongLong();

        b.begin();
        fc.block(b, ids);
        QString failure;
        bool threw = false;
        std::thread worker([&] {
            try {
                fc.op(a, ids);
            } catch (const odbc::DbError& e) {
                threw = true;
                failure = e.description();
            } catch (const std::exception& e) {
                failure = QStringLiteral("unexpected: ") + QString::fromUtf8(e.what());
            }
        });

        // Wait until the victim runs the statement that comes after its first
        // write and that waits for the blocker's lock.
        bool midway = false;
        QString seen;
        QElapsedTimer t;
        t.start();
        while (!midway && t.elapsed() < 20000) {
            const odbc::Recordset r =
                c.query(QStringLiteral("SELECT STATE, INFO FROM information_schema.PROCESSLIST WHERE ID=?"), {victim});
            midway = r.recordCount() == 1 && r.value(0, 1).toString().startsWith(QLatin1String(fc.waitsIn));
            if (r.recordCount() == 1)
                seen = r.value(0, 0).toString() + QLatin1Char(' ') + r.value(0, 1).toString();
            if (!midway)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_TRUE(midway) << "the operation never reached the expected wait; last seen: " << seen.toStdString();
        c.execute(QStringLiteral("KILL %1").arg(victim));
        worker.join();
        b.rollback();

        EXPECT_TRUE(threw) << failure.toStdString();
        EXPECT_EQ(snapshot(c), before);
        const QStringList v = ledgerInvariantViolations(c);
        EXPECT_TRUE(v.isEmpty()) << v.join('\n').toStdString();
        EXPECT_EQ(currentBalance(c, QStringLiteral("F1")), 12);
    }
}

TEST(LedgerConcurrency, FirstMovementsOfANewItemAreSerialised) {
    odbc::Connection c;
    TestDb::connect(c);
    TestDb::reset(c, {QStringLiteral("tb_store"), QStringLiteral("tb_part")});
    addPart(c, QStringLiteral("N1"));
    constexpr int kThreads = 4, kEach = 10;
    std::vector<std::unique_ptr<odbc::Connection>> conns;
    for (int t = 0; t < kThreads; ++t) {
        conns.push_back(std::make_unique<odbc::Connection>());
        TestDb::connect(*conns.back());
    }
    std::vector<QStringList> errors(kThreads);
    atOnce(kThreads, [&](int t) {
        for (int i = 0; i < kEach; ++i) {
            try {
                appendMovement(*conns[t], movement(QStringLiteral("N1"), Kind::StockIn, 1));
            } catch (const std::exception& e) {
                errors[t] << QString::fromUtf8(e.what());
            }
        }
    });
    for (const QStringList& e : errors)
        EXPECT_TRUE(e.isEmpty()) << e.join('\n').toStdString();
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT COUNT(*) FROM tb_store")).toInt(), kThreads * kEach);
    EXPECT_EQ(currentBalance(c, QStringLiteral("N1")), kThreads * kEach);
    const QStringList v = ledgerInvariantViolations(c);
    EXPECT_TRUE(v.isEmpty()) << v.join('\n').toStdString();
}

namespace {

// Three workstations' connections, and one item with a stock-in of 10.
struct ThreeOnOneItem {
    odbc::Connection c, a, b;
    explicit ThreeOnOneItem(const QString& p) {
        TestDb::connect(c);
        TestDb::connect(a);
        TestDb::connect(b);
        TestDb::reset(c, {QStringLiteral("tb_store"), QStringLiteral("tb_part")});
        addPart(c, p);
        appendMovement(c, movement(p, Kind::StockIn, 10));
    }
};

}  // namespace

TEST(LedgerConcurrency, LockWaitTimeOutsAreRetriedThenReported) {
    ThreeOnOneItem f(QStringLiteral("W1"));
    odbc::Connection &c = f.c, &a = f.a, &b = f.b;
    a.execute(QStringLiteral("SET SESSION innodb_lock_wait_timeout=1"));

    // Another workstation holds the item for 1.5 s: the first attempt times
    // out after 1 s, a later one goes through.
    b.begin();
    b.query(QStringLiteral("SELECT part_no FROM tb_part WHERE part_no='W1' FOR UPDATE"));
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        b.commit();
    });
    QElapsedTimer t;
    t.start();
    EXPECT_NO_THROW(appendMovement(a, movement(QStringLiteral("W1"), Kind::StockOut, 4)));
    release.join();
    EXPECT_GE(t.elapsed(), 1000);
    EXPECT_EQ(currentBalance(c, QStringLiteral("W1")), 6);

    // Held for longer than every attempt: the caller gets a clear refusal, not
    // the server's lock text, and nothing is written.
    b.begin();
    b.query(QStringLiteral("SELECT part_no FROM tb_part WHERE part_no='W1' FOR UPDATE"));
    try {
        appendMovement(a, movement(QStringLiteral("W1"), Kind::StockOut, 1));
        ADD_FAILURE() << "no error";
    } catch (const LedgerError& e) {
        EXPECT_EQ(e.code(), LedgerError::Code::Busy) << e.text().toStdString();
    }
    b.rollback();
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT COUNT(*) FROM tb_store")).toInt(), 2);
    EXPECT_EQ(currentBalance(c, QStringLiteral("W1")), 6);
    const QStringList v = ledgerInvariantViolations(c);
    EXPECT_TRUE(v.isEmpty()) << v.join('\n').toStdString();
}

// A real deadlock: a workstation's transaction of its own holds D1 and asks
// for D2 while the ledger's transaction holds D2 and waits for D1. The server
// rolls the smaller one, the ledger's, back whole; the ledger runs it again
// from its start once the other one has committed.
TEST(LedgerConcurrency, ADeadlockedLedgerTransactionIsRunAgainWhole) {
    odbc::Connection c, heavy, w;
    TestDb::connect(c);
    TestDb::connect(heavy);
    TestDb::connect(w);
    TestDb::reset(c, {QStringLiteral("tb_store"), QStringLiteral("tb_part")});
    const QString d1 = QStringLiteral("D1"), d2 = QStringLiteral("D2");
    for (const QString& p : {d1, d2}) {
        addPart(c, p);
        appendMovement(c, movement(p, Kind::StockIn, 10));
    }
    const long long deadlocksBefore = globalStatus(c, "Innodb_deadlocks");
    heavy.begin();
    for (int i = 0; i < 5; ++i)  // outweighs the ledger's attempt
        appendMovement(heavy, movement(d1, Kind::StockIn, 1));
    int attempts = 0;
    QString failure;
    std::thread ledgerSide([&] {
        try {
            inLedgerTransaction(w, [&] {
                ++attempts;
                appendMovement(w, movement(d2, Kind::StockOut, 1));
                appendMovement(w, movement(d1, Kind::StockOut, 1));
            });
        } catch (const std::exception& e) {
            failure = QString::fromUtf8(e.what());
        }
    });
    QElapsedTimer waited;
    waited.start();
    while (c.scalar(QStringLiteral("SELECT COUNT(*) FROM information_schema.INNODB_TRX WHERE trx_state='LOCK WAIT'"))
                   .toInt() == 0 &&
           waited.elapsed() < 4000)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_NO_THROW(appendMovement(heavy, movement(d2, Kind::StockIn, 1)));
    heavy.commit();
    ledgerSide.join();
    EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
    EXPECT_EQ(globalStatus(c, "Innodb_deadlocks") - deadlocksBefore, 1);
    EXPECT_EQ(attempts, 2);
    EXPECT_FALSE(w.inTransaction());
    EXPECT_EQ(currentBalance(c, d1), 14);
    EXPECT_EQ(currentBalance(c, d2), 10);
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT COUNT(*) FROM tb_store")).toInt(), 10);
    const QStringList v = ledgerInvariantViolations(c);
    EXPECT_TRUE(v.isEmpty()) << v.join('\n').toStdString();
}

TEST(LedgerConcurrency, AChangeHeldOpenOnOneItemBlocksNoAppendToAnother) {
    // Rows of R1, R2 and R3 interleave in id order; R0 sorts before them all and
    // R25, without movements, between R2 and R3.
    enum Which { First, Middle, Last };
    struct Case {
        const char* name;
        Which row;
        bool del;
    };
    const Case cases[] = {{"correct the first row", First, false},
                          {"correct a middle row", Middle, false},
                          {"correct the last row", Last, false},
                          {"delete a middle row", Middle, true}};
    const QStringList others{QStringLiteral("R0"), QStringLiteral("R1"), QStringLiteral("R25"), QStringLiteral("R3")};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        odbc::Connection c, holder, other;
        TestDb::connect(c);
        TestDb::connect(holder);
        TestDb::connect(other);
        TestDb::reset(c, {QStringLiteral("tb_store"), QStringLiteral("tb_part")});
        for (const char* p : {"R0", "R1", "R2", "R25", "R3"})
            addPart(c, QString::fromLatin1(p));
        std::vector<qint64> r2;
        for (int round = 0; round < 3; ++round)
            for (const char* p : {"R1", "R2", "R3"}) {
                const qint64 id = appendMovement(c, movement(QString::fromLatin1(p), Kind::StockIn, 5)).id;
                if (p[1] == '2')
                    r2.push_back(id);
            }
        const qint64 id = k.row == First ? r2.front() : k.row == Middle ? r2[1] : r2.back();

        holder.begin();
        if (k.del)
            deleteMovement(holder, id);
        else
            correctMovement(holder, {id, 9, QStringLiteral("K"), std::nullopt});
        // The holder keeps its locks throughout: an append that met one of them
        // would time out at every attempt and be refused as Busy.
        other.execute(QStringLiteral("SET SESSION innodb_lock_wait_timeout=1"));
        for (const QString& p : others)
            EXPECT_NO_THROW(appendMovement(other, movement(p, Kind::StockIn, 1))) << p.toStdString();
        holder.commit();
        const QStringList v = ledgerInvariantViolations(c);
        EXPECT_TRUE(v.isEmpty()) << v.join('\n').toStdString();
    }
}

namespace {

// Items XA, XB, XC (neighbours in code order) with three rows each,
// interleaved in id order, and XBB, between XB and XC, without rows.
// Returns each item's row ids.
std::map<QString, std::vector<qint64>> neighbours(odbc::Connection& c) {
    TestDb::reset(c, {QStringLiteral("tb_store"), QStringLiteral("tb_part")});
    std::map<QString, std::vector<qint64>> ids;
    for (const char* p : {"XA", "XB", "XBB", "XC"})
        addPart(c, QString::fromLatin1(p));
    for (int round = 0; round < 3; ++round)
        for (const char* p : {"XA", "XB", "XC"}) {
            const QString code = QString::fromLatin1(p);
            ids[code].push_back(appendMovement(c, movement(code, round == 1 ? Kind::StockOut : Kind::StockIn, 5)).id);
        }
    return ids;
}

}  // namespace

TEST(LedgerLocks, AnOperationHeldOpenOnOneItemBlocksNothingOnItsNeighbours) {
    using Ids = std::map<QString, std::vector<qint64>>;
    using Operation = std::function<void(odbc::Connection&, Ids&, const QString&)>;
    struct Case {
        const char* name;
        Operation op;
    };
    // Each takes the ids of an item and works on its rows as listed.
    const Case ops[] = {
        {"append",
         [](odbc::Connection& w, Ids&, const QString& p) { appendMovement(w, movement(p, Kind::StockOut, 1)); }},
        {"correction of a middle row",
         [](odbc::Connection& w, Ids& ids, const QString& p) {
             correctMovement(w, {ids[p][1], 7, QStringLiteral("K"), std::nullopt});
         }},
        {"deletion of the latest row",
         [](odbc::Connection& w, Ids& ids, const QString& p) {
             deleteMovement(w, ids[p].back());
             ids[p].pop_back();
         }},
    };
    for (const Case& held : ops) {
        SCOPED_TRACE(std::string("held on XB: ") + held.name);
        odbc::Connection c, holder, other;
        TestDb::connect(c);
        TestDb::connect(holder);
        TestDb::connect(other);
        Ids ids = neighbours(c);
        // A lock met would show as a wait, then as Busy after 1 s.
        other.execute(QStringLiteral("SET SESSION innodb_lock_wait_timeout=1"));
        holder.begin();
        held.op(holder, ids, QStringLiteral("XB"));
        const long long waitsBefore = globalStatus(c, "Innodb_row_lock_waits");
        for (const QString& p : {QStringLiteral("XA"), QStringLiteral("XC")})
            for (const Case& k : ops)
                EXPECT_NO_THROW(k.op(other, ids, p)) << k.name << " on " << p.toStdString();
        // An item without movements between the held one and its neighbour.
        EXPECT_NO_THROW(appendMovement(other, movement(QStringLiteral("XBB"), Kind::StockIn, 2)));
        EXPECT_EQ(globalStatus(c, "Innodb_row_lock_waits"), waitsBefore);
        holder.commit();
        const QStringList v = ledgerInvariantViolations(c);
        EXPECT_TRUE(v.isEmpty()) << v.join('\n').toStdString();
    }
}

TEST(LedgerLocks, ABurstOnFiveItemsHasNoDeadlockAndNoValidOperationRefusedAsBusy) {
    odbc::Connection c;
    TestDb::connect(c);
    long long deadlocksBefore = 0;
    const std::vector<Outcome> out = burst(
        {QStringLiteral("XA"), QStringLiteral("XB"), QStringLiteral("XC"), QStringLiteral("XD"), QStringLiteral("XE")},
        8, 80, 100, [&] { deadlocksBefore = globalStatus(c, "Innodb_deadlocks"); });
    // Every writer of an item takes the item first, and no lock reaches into
    // another item: nothing can deadlock, nothing waits out its time.
    EXPECT_EQ(globalStatus(c, "Innodb_deadlocks"), deadlocksBefore);
    size_t done = 0;
    for (const Outcome& o : out) {
        EXPECT_TRUE(o.failed.empty()) << o.failed.size() << " failed, first " << o.failed[0].tag.toStdString() << " in "
                                      << o.failed[0].failedIn.toStdString();
        done += o.done.size();
    }
    expectRowsMatchOutcomes(c, out);
    const QStringList v = ledgerInvariantViolations(c);
    EXPECT_TRUE(v.isEmpty()) << v.join('\n').toStdString();
    std::cout << done << " done, " << globalStatus(c, "Innodb_deadlocks") - deadlocksBefore << " deadlocks\n";
}

TEST(LedgerLocks, ASaveWaitingOnAHungWorkstationIsRefusedWithinTwentySeconds) {
    ThreeOnOneItem f(QStringLiteral("H1"));
    odbc::Connection &c = f.c, &hung = f.a, &w = f.b;
    // Each connection bounds its own wait, again after it was opened anew.
    const QString wait = QStringLiteral("SELECT @@session.innodb_lock_wait_timeout");
    ASSERT_EQ(w.scalar(wait).toInt(), odbc::Connection::kLockWaitSeconds);
    c.execute(QStringLiteral("KILL %1").arg(w.scalar(QStringLiteral("SELECT CONNECTION_ID()")).toLongLong()));
    ASSERT_EQ(w.scalar(wait).toInt(), odbc::Connection::kLockWaitSeconds);

    // The hung workstation stopped in the middle of a save of H1.
    hung.begin();
    appendMovement(hung, movement(QStringLiteral("H1"), Kind::StockOut, 1));
    QElapsedTimer t;
    t.start();
    try {
        appendMovement(w, movement(QStringLiteral("H1"), Kind::StockOut, 2));
        ADD_FAILURE() << "saved while the item was held";
    } catch (const LedgerError& e) {
        EXPECT_EQ(e.code(), LedgerError::Code::Busy) << e.text().toStdString();
    }
    const qint64 ms = t.elapsed();
    EXPECT_LT(ms, 20000);
    std::cout << "refused after " << ms / 1000.0 << " s\n";
    hung.rollback();
    EXPECT_EQ(currentBalance(c, QStringLiteral("H1")), 10);
}

// A workstation's link goes dead after its save took the item's lock: the
// server keeps that session, and the lock, until its idle time-out. The
// workstation's retry ends its own lost session first, so it is saved at
// once, and so is another workstation's save of the item. The workstation
// has the workstations' rights only.
TEST(LedgerLocks, AWorkstationsRetryAfterItsOwnLostLinkIsSavedAtOnce) {
    ThreeOnOneItem f(QStringLiteral("L1"));
    odbc::Connection &c = f.c, &other = f.b;
    LinkProxy proxy(qEnvironmentVariableIntValue("SKEV_TEST_PORT"));
    ASSERT_GT(proxy.port(), 0);
    for (const char* sql : {"CREATE OR REPLACE USER 'skev_ws'@'127.0.0.1' IDENTIFIED BY 'ws-pw'",
                            "GRANT SELECT, INSERT, UPDATE, DELETE ON verezover.* TO 'skev_ws'@'127.0.0.1'"})
        c.execute(QString::fromLatin1(sql));
    // Above the lock wait, as the programs' own is: a wait on the lock is
    // refused as such, not as a lost link.
    constexpr int kLinkSeconds = odbc::Connection::kLockWaitSeconds + 1;
    odbc::Connection ws;
    ws.open(QStringLiteral("dsn=radivod;server=127.0.0.1;port=%1;uid=skev_ws;pwd=ws-pw;").arg(proxy.port()), 15,
            kLinkSeconds);
    const qint64 lostId = ws.scalar(QStringLiteral("SELECT CONNECTION_ID()")).toLongLong();

    proxy.dropReplyTo("FOR UPDATE", LinkProxy::Then::Freeze);
    QElapsedTimer t;
    t.start();
    try {
        appendMovement(ws, movement(QStringLiteral("L1"), Kind::StockOut, 1));
        ADD_FAILURE() << "saved over a dead link";
    } catch (const odbc::DbError& e) {
        EXPECT_EQ(e.description(), odbc::Connection::kLostInTransactionText) << e.description().toStdString();
    }
    ASSERT_TRUE(proxy.dropped());
    const qint64 lostAfter = t.elapsed();
    // The server still holds the item for the dead session.
    ASSERT_EQ(c.scalar(QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID=?"), {lostId})
                  .toLongLong(),
              1);

    t.restart();
    try {
        EXPECT_EQ(appendMovement(ws, movement(QStringLiteral("L1"), Kind::StockOut, 2)).balance, 8);
    } catch (const std::exception& e) {
        ADD_FAILURE() << "the retry was refused: " << e.what();
    }
    const qint64 retryMs = t.elapsed();
    EXPECT_LT(retryMs, odbc::Connection::kLockWaitSeconds * 1000);
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID=?"), {lostId})
                  .toLongLong(),
              0);
    t.restart();
    EXPECT_EQ(appendMovement(other, movement(QStringLiteral("L1"), Kind::StockOut, 3)).balance, 5);
    EXPECT_LT(t.elapsed(), odbc::Connection::kLockWaitSeconds * 1000);
    std::cout << "link lost after " << lostAfter / 1000.0 << " s (link time-out " << kLinkSeconds
              << " s); the retry saved after " << retryMs / 1000.0 << " s more\n";
    const QStringList v = ledgerInvariantViolations(c);
    EXPECT_TRUE(v.isEmpty()) << v.join('\n').toStdString();
    ws.close();
    c.execute(QStringLiteral("DROP USER 'skev_ws'@'127.0.0.1'"));
}

TEST(LedgerLocks, TheServerEndsATransactionLeftIdleAndTheSaveIsNotReportedDone) {
    ThreeOnOneItem f(QStringLiteral("I1"));
    odbc::Connection &c = f.c, &hung = f.a, &w = f.b;
    // The installation's server ends idle transactions on its own.
    const int configured = c.scalar(QStringLiteral("SELECT @@global.idle_transaction_timeout")).toInt();
    EXPECT_GT(configured, 0);
    EXPECT_LE(configured, 300);

    // A workstation hangs between its statements, past a short time-out.
    hung.execute(QStringLiteral("SET SESSION idle_transaction_timeout=1"));
    QElapsedTimer t;
    t.start();
    qint64 freedAfter = -1;
    try {
        inLedgerTransaction(hung, [&] {
            appendMovement(hung, movement(QStringLiteral("I1"), Kind::StockOut, 3));
            // Meanwhile another workstation gets the item once the server has
            // ended the hung transaction.
            appendMovement(w, movement(QStringLiteral("I1"), Kind::StockIn, 1));
            freedAfter = t.elapsed();
        });
        ADD_FAILURE() << "reported as saved";
    } catch (const odbc::DbError& e) {
        EXPECT_TRUE(e.description() == odbc::Connection::kLostAtCommitText ||
                    e.description() == odbc::Connection::kLostInTransactionText)
            << e.description().toStdString();
    }
    EXPECT_GE(freedAfter, 1000);
    EXPECT_LT(freedAfter, 1000 + odbc::Connection::kLockWaitSeconds * 1000);
    std::cout << "item freed after " << freedAfter / 1000.0 << " s (idle_transaction_timeout 1 s; configured "
              << configured << " s)\n";
    EXPECT_EQ(currentBalance(c, QStringLiteral("I1")), 11);
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT COUNT(*) FROM tb_store")).toInt(), 2);
    // The workstation goes on once the link is opened again.
    EXPECT_EQ(appendMovement(hung, movement(QStringLiteral("I1"), Kind::StockOut, 1)).balance, 10);
}

TEST(LedgerRoundTrips, EachOperationSendsTheFewestStatementsItsRulesNeed) {
    odbc::Connection c, w;
    TestDb::connect(c);
    TestDb::connect(w);
    TestDb::reset(c, {QStringLiteral("tb_store"), QStringLiteral("tb_part")});
    addPart(c, QStringLiteral("Q1"));
    for (int n = 0; n < 3; ++n)
        addPart(c, QStringLiteral("N%1").arg(n));
    std::vector<qint64> ids;
    for (int i = 0; i < 12; ++i)
        ids.push_back(appendMovement(c, movement(QStringLiteral("Q1"), Kind::StockIn, 5)).id);
    const auto append = [&](Kind kind, qint32 qty) {
        ids.push_back(appendMovement(w, movement(QStringLiteral("Q1"), kind, qty)).id);
    };
    qint32 qty = 6;  // a new quantity each time, so the balances move
    const auto correct = [&](qint64 id, bool listedCode) {
        correctMovement(
            w, {id, ++qty, QStringLiteral("K"), std::nullopt, false, listedCode ? QStringLiteral("Q1") : QString()});
    };
    int fresh = 0;
    struct Case {
        const char* name;
        int statements;
        std::function<void()> op;
    };
    const Case cases[] = {
        {"first movement of an item", 4,
         [&] { appendMovement(w, movement(QStringLiteral("N%1").arg(fresh++), Kind::StockIn, 1)); }},
        {"stock-in", 4, [&] { append(Kind::StockIn, 2); }},
        {"stock-out", 4, [&] { append(Kind::StockOut, 1); }},
        {"return", 4, [&] { append(Kind::Return, 1); }},
        {"adjustment", 4, [&] { append(Kind::Adjust, -1); }},
        {"correction of the first row", 5, [&] { correct(ids.front(), true); }},
        {"correction of the latest row", 4, [&] { correct(ids.back(), true); }},
        {"correction of a row read by its id", 6, [&] { correct(ids[1], false); }},
        {"deletion of the latest row", 5,
         [&] {
             deleteMovement(w, ids.back(), QStringLiteral("Q1"));
             ids.pop_back();
         }},
        {"deletion of an earlier row", 6,
         [&] {
             deleteMovement(w, ids[2], QStringLiteral("Q1"));
             ids.erase(ids.begin() + 2);
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        k.op();  // the statements are prepared once per connection
        k.op();
        // Each reading of the server-wide counter counts itself once.
        const long long before = globalStatus(c, "Questions");
        k.op();
        EXPECT_EQ(globalStatus(c, "Questions") - before - 1, k.statements);
    }
    const QStringList v = ledgerInvariantViolations(c);
    EXPECT_TRUE(v.isEmpty()) << v.join('\n').toStdString();
}

TEST(LedgerLocks, ACorrectionOrDeletionListedUnderAnotherCodeChangesTheRowsOwnItem) {
    odbc::Connection c;
    TestDb::connect(c);
    std::map<QString, std::vector<qint64>> ids = neighbours(c);
    correctMovement(c, {ids["XB"][0], 9, QStringLiteral("K"), std::nullopt, false, QStringLiteral("XA")});
    EXPECT_EQ(currentBalance(c, QStringLiteral("XB")), 9);
    EXPECT_EQ(currentBalance(c, QStringLiteral("XA")), 5);
    deleteMovement(c, ids["XB"][0], QStringLiteral("XC"));
    EXPECT_EQ(currentBalance(c, QStringLiteral("XB")), 0);
    EXPECT_EQ(currentBalance(c, QStringLiteral("XC")), 5);
    const QStringList v = ledgerInvariantViolations(c);
    EXPECT_TRUE(v.isEmpty()) << v.join('\n').toStdString();
}
