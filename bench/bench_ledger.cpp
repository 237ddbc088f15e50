// Ledger benchmark (not a test): with movement rows stored (100 rows an item,
// P00000 with 1,000), the median time of one append (stock-out, stock-in)
// and of one correction of the first row of P00000, each op by op beside its
// floor in the same run: the very statements the client sent for that
// operation (captured from its connection), sent again on one libmariadb
// connection, server-side prepared (bench/PreparedFloor.h). The figure is
// the median over the turns of the client's time over the floor's in that
// turn. Also, as
// information: the same work in one stored procedure CALL (one round trip),
// the round trips of each operation (the server's Questions counter), and at
// 10,000 items the low-stock recount a save runs after its append.
//
// Run it with:   bash bench/run_ledger.sh
// (builds the target, starts a private MariaDB, loads the rows, runs this and
// stops the server). The data it expects (bench/lib.sh): P00000 has a
// thousandth of the rows, the next items 100 rows each (three stock-ins of 2
// at 1.50, then a stock-out of 3, repeated), the last few none.
//
// The floor's item is another one in the client's item's state: the items go
// in three equal ranges (the client's, the prepared floor's, the procedure's),
// and the items at one place of the first two ranges always get the same
// operations, so the client's statements with the goods code and the ids the
// floor reads itself are the floor's operation. The ranges lie apart, so that
// the floor never finds the pages of its item warm from the client's. The
// correction goes back and forth on one row (2, 3, 2, ...), client and floor
// taking turns, so each replays a capture made in the state it meets. The
// appends run first with every thread where the scheduler puts it, then, as
// everything after them, with the server's threads of both connections on
// one CPU and this program on another (pinSides).
#include "bench/BenchSupport.h"
#include "bench/PreparedFloor.h"
#include "client/stock/Ledger.h"
#include "tests/support/LedgerInvariants.h"
#include "tests/support/TestDb.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringList>

#include <sched.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double threadCpuUs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e6 + double(t.tv_nsec) / 1e3;
}

// The wall time of f; its CPU time on this thread goes to cpu when given.
double timeUs(const std::function<void()>& f, std::vector<double>* cpu = nullptr) {
    const double c0 = cpu ? threadCpuUs() : 0;
    const auto t0 = Clock::now();
    f();
    const double us = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
    if (cpu)
        cpu->push_back(threadCpuUs() - c0);
    return us;
}

QString part(int i) { return QStringLiteral("P%1").arg(i, 5, 10, QLatin1Char('0')); }

ledger::NewMovement movement(const QString& p, ledger::Kind kind, qint32 qty) {
    ledger::NewMovement m;
    m.partNo = p;
    m.kind = kind;
    m.qty = qty;
    m.menu = QStringLiteral("BENCH");
    m.staff = m.filler = QStringLiteral("u1");
    m.timeStamp = QStringLiteral("2026-3-7 09:05");
    if (kind == ledger::Kind::StockIn) {
        ledger::StockInPrice s;
        s.currency = QStringLiteral("人民币");
        s.price = 1.5;
        s.rate = 1;
        m.stockIn = s;
    }
    return m;
}

// The one-round-trip floor: the ledger's work for an append and for a
// correction, each in one stored procedure (only in the benchmark's server).
const char* const kProcedures[] = {
    "DROP PROCEDURE IF EXISTS skev_bench_append",
    "CREATE PROCEDURE skev_bench_append(IN p VARCHAR(30), IN k SMALLINT, IN q INT, IN ts VARCHAR(20),"
    " IN who VARCHAR(30), IN doc VARCHAR(30), IN bz VARCHAR(16), IN price DOUBLE, IN rate DOUBLE,"
    " IN lp DOUBLE, IN lm DOUBLE)\n"
    "BEGIN\n"
    "  DECLARE code VARCHAR(30); DECLARE oid INT DEFAULT NULL; DECLARE b INT DEFAULT 0; DECLARE c DOUBLE;\n"
    "  START TRANSACTION;\n"
    "  SELECT part_no INTO code FROM tb_part WHERE part_no=p FOR UPDATE;\n"
    "  SELECT id, balance INTO oid, b FROM tb_store WHERE balance_key=code FOR UPDATE;\n"
    "  UPDATE tb_store SET isBalance='N' WHERE id=oid;\n"
    "  IF k <> 1 THEN\n"
    "    SELECT SUM(local_money)/SUM(min_qty) INTO c FROM tb_store WHERE part_no=code AND actions=1"
    " GROUP BY part_no;\n"
    "    SET lp = ROUND(c, 2), lm = ROUND(c * q, 2);\n"
    "  END IF;\n"
    "  INSERT INTO tb_store (part_no, t_date, staff, actions, min_qty, menu, balance, filler, fill_date,"
    " isBalance, ori_bz, ori_price, ori_bz_rate, local_price, local_money, aj_rsn)"
    " VALUES (code, ts, who, k, q, doc, b + IF(k = 2, -q, q), who, ts, 'Y', bz, price, rate, lp, lm, NULL);\n"
    "  COMMIT;\n"
    "END",
    "DROP PROCEDURE IF EXISTS skev_bench_correct",
    "CREATE PROCEDURE skev_bench_correct(IN rid INT, IN nq INT, IN doc VARCHAR(30))\n"
    "BEGIN\n"
    "  DECLARE code VARCHAR(30); DECLARE x VARCHAR(30); DECLARE k SMALLINT; DECLARE oq INT; DECLARE c DOUBLE;\n"
    "  SELECT part_no INTO code FROM tb_store WHERE id=rid;\n"
    "  START TRANSACTION;\n"
    "  SELECT part_no INTO x FROM tb_part WHERE part_no=code FOR UPDATE;\n"
    "  SELECT actions, min_qty INTO k, oq FROM tb_store WHERE id=rid FOR UPDATE;\n"
    "  SELECT SUM(local_money)/SUM(min_qty) INTO c FROM tb_store WHERE part_no=code AND actions=1"
    " GROUP BY part_no;\n"
    "  UPDATE tb_store SET min_qty=nq, menu=doc, local_money=ROUND(c * nq, 2) WHERE id=rid;\n"
    "  UPDATE tb_store FORCE INDEX (ix_store_part_id) SET balance=balance+IF(k = 2, oq - nq, nq - oq)"
    " WHERE part_no=code AND id>=rid;\n"
    "  COMMIT;\n"
    "END",
};

qint64 questions(odbc::Connection& c) {
    return c
        .scalar(QStringLiteral(
            "SELECT VARIABLE_VALUE FROM information_schema.SESSION_STATUS WHERE VARIABLE_NAME='QUESTIONS'"))
        .toLongLong();
}

struct Figure {
    std::vector<double> ours, floor, call;
    std::vector<double> oursCpu, floorCpu;  // this process's CPU time of each
    // Client over floor for each turn of the two, run next to each other: a
    // burst of load from elsewhere meets both sides of a turn alike.
    std::vector<double> turns;
    double roundTrips = 0;
    double ratio() const { return bench::median(turns); }
    void print(const char* what) const {
        const double m = bench::median(ours), f = bench::median(floor), p = bench::median(call);
        std::printf(
            "%-34s client %8.1f us   prepared %8.1f us (x%4.2f)   one CALL %8.1f us (x%4.2f)   %4.1f round "
            "trips\n",
            what, m, f, m / f, p, m / p, roundTrips);
        std::printf("%-34s client CPU %5.1f us   prepared CPU %5.1f us   client over prepared by turn x%4.2f\n", "",
                    bench::median(oursCpu), bench::median(floorCpu), ratio());
    }
};

struct Bench {
    odbc::Connection& c;
    bench::Capture& cap;
    bench::PreparedFloor& floor;

    // Appends of one kind: the client on a random item of the first range,
    // then its statements for that of the second; the procedure on that of
    // the third runs before each of the two, so that both follow the same
    // work on the server (the side that went second found the server busy
    // with the first one's commit).
    Figure appends(ledger::Kind kind, int n, int range, std::mt19937& rng) {
        Figure fig;
        const qint32 qty = kind == ledger::Kind::StockIn ? 2 : 1;
        const QVariantList in = kind == ledger::Kind::StockIn
                                    ? QVariantList{1.5, 1.0, 1.5, 3.0}
                                    : QVariantList{QVariant(), QVariant(), QVariant(), QVariant()};
        const QVariant bz = kind == ledger::Kind::StockIn ? QVariant(QStringLiteral("人民币")) : QVariant();
        const qint64 q0 = questions(c);
        cap.take();
        for (int i = 0; i < n; ++i) {
            const int t = 1 + std::uniform_int_distribution<int>(0, range - 1)(rng);
            const QString mine = part(t), twin = part(range + t), third = part(2 * range + t);
            const QVariantList args =
                QVariantList{third, int(kind), qty, QStringLiteral("2026-3-7 09:05"), "u1", "BENCH", bz} + in;
            const auto call = [&] {
                fig.call.push_back(
                    timeUs([&] { floor.call(QStringLiteral("CALL skev_bench_append(?,?,?,?,?,?,?,?,?,?,?)"), args); }));
            };
            fig.ours.push_back(timeUs([&] { ledger::appendMovement(c, movement(mine, kind, qty)); }, &fig.oursCpu));
            const auto plan = floor.plan(cap.take(), mine, twin);
            call();
            fig.floor.push_back(timeUs([&] { floor.run(*plan); }, &fig.floorCpu));
            fig.turns.push_back(fig.ours.back() / fig.floor.back());
            call();
        }
        cap.take();
        fig.roundTrips = double(questions(c) - q0 - 1) / n;
        cap.take();
        return fig;
    }

    // Corrections of row `first` of `item`, its quantity going 2, 3, 2, ...
    Figure corrections(const QString& item, qint64 first, int rounds) {
        Figure fig;
        qint32 qty = c.scalar(QStringLiteral("SELECT min_qty FROM tb_store WHERE id=?"), {first}).toInt();
        const qint32 a = qty == 2 ? 3 : 2, b = qty;  // there and back
        const auto client = [&](qint32 to, std::vector<double>* cpu = nullptr) {
            return timeUs(
                [&] {
                    ledger::correctMovement(c, {first, to, QStringLiteral("K"), std::nullopt, false, item});
                },
                cpu);
        };
        const auto call = [&](qint32 to) {
            return timeUs([&] {
                floor.call(QStringLiteral("CALL skev_bench_correct(?,?,?)"), {first, to, QStringLiteral("K")});
            });
        };
        // A capture of each way, then in each round: the client there, the
        // floor back and there again, the client back; the procedure both ways.
        cap.take();
        client(a);
        auto there = floor.plan(cap.take(), item, item);
        client(b);
        auto back = floor.plan(cap.take(), item, item);
        const qint64 q0 = questions(c);
        cap.take();
        for (int i = 0; i < rounds; ++i) {
            fig.ours.push_back(client(a, &fig.oursCpu));
            there = floor.plan(cap.take(), item, item);
            fig.floor.push_back(timeUs([&] { floor.run(*back); }, &fig.floorCpu));
            fig.floor.push_back(timeUs([&] { floor.run(*there); }, &fig.floorCpu));
            fig.ours.push_back(client(b, &fig.oursCpu));
            const size_t k = fig.ours.size();
            fig.turns.push_back((fig.ours[k - 2] + fig.ours[k - 1]) / (fig.floor[k - 2] + fig.floor[k - 1]));
            back = floor.plan(cap.take(), item, item);
            fig.call.push_back(call(a));
            fig.call.push_back(call(b));
        }
        cap.take();
        fig.roundTrips = double(questions(c) - q0 - 1) / (2 * rounds);
        cap.take();
        return fig;
    }
};

// On a virtual machine a round trip's wake-up costs what the CPUs it crosses
// cost, and the server's threads of the two connections landed near or far
// from this process from one run to the next. So both go on the last CPU this
// process may use, this process on the one before it, and the server's other
// threads (the listener, purge, flushing) on the rest. Says what it did.
void pinSides(odbc::Connection& c, bench::PreparedFloor& floor) {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    std::vector<int> cpus;
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0)
        for (int i = 0; i < CPU_SETSIZE; ++i)
            if (CPU_ISSET(i, &allowed))
                cpus.push_back(i);
    if (cpus.size() < 3) {
        std::printf("not pinned: fewer than three CPUs\n");
        return;
    }
    const auto only = [](int cpu) {
        cpu_set_t s;
        CPU_ZERO(&s);
        CPU_SET(cpu, &s);
        return s;
    };
    const int connections = cpus.back(), self = cpus[cpus.size() - 2];
    cpu_set_t rest;
    CPU_ZERO(&rest);
    for (size_t i = 0; i + 2 < cpus.size(); ++i)
        CPU_SET(cpus[i], &rest);
    QFile pidFile(c.scalar(QStringLiteral("SELECT @@pid_file")).toString());
    const QString pid =
        pidFile.open(QIODevice::ReadOnly) ? QString::fromLatin1(pidFile.readAll()).trimmed() : QString();
    const QStringList tasks =
        QDir(QStringLiteral("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    bool ok = !pid.isEmpty() && !tasks.isEmpty();
    for (const QString& t : tasks)
        ok = sched_setaffinity(pid_t(t.toLongLong()), sizeof rest, &rest) == 0 && ok;
    const cpu_set_t one = only(connections), mine = only(self);
    const pid_t clientThread = pid_t(c.scalar(QString::fromLatin1(bench::kServerThreadQuery)).toLongLong());
    const pid_t floorThread = pid_t(floor.serverThread());
    ok = ok && sched_setaffinity(clientThread, sizeof one, &one) == 0 &&
         sched_setaffinity(floorThread, sizeof one, &one) == 0 && sched_setaffinity(0, sizeof mine, &mine) == 0;
    if (ok)
        std::printf(
            "pinned: the server's threads of both connections on CPU %d, this program on CPU %d, the rest "
            "of the server on the others\n",
            connections, self);
    else
        std::printf("not pinned: the server's threads could not be moved\n");
}

// Gives P00000 `want` rows when it has fewer, continuing its pattern (a
// stock-in of 2, every fourth row a stock-out of 3), so that the correction
// shifts as many rows at every size.
void growBigItem(odbc::Connection& c, const QString& big, int want) {
    const int have = int(c.scalar(QStringLiteral("SELECT COUNT(*) FROM tb_store WHERE part_no=?"), {big}).toLongLong());
    if (have >= want)
        return;
    odbc::Transaction t(c);
    c.execute(QStringLiteral("UPDATE tb_store SET isBalance='N' WHERE balance_key=?"), {big});
    c.execute(QStringLiteral("INSERT INTO tb_store (part_no, t_date, staff, actions, min_qty, menu, balance, filler,"
                             " fill_date, isBalance, ori_bz, ori_price, ori_bz_rate, local_price, local_money)"
                             " SELECT ?, '2026-03-01', 'u1', IF(seq % 4 = 0, 2, 1), IF(seq % 4 = 0, 3, 2),"
                             " CONCAT('G', seq), 2 * seq - 5 * FLOOR(seq / 4), 'u1', '2026-03-01',"
                             " IF(seq = ?, 'Y', 'N'), IF(seq % 4 = 0, NULL, '人民币'), IF(seq % 4 = 0, NULL, 1.5),"
                             " IF(seq % 4 = 0, NULL, 1), 1.5, IF(seq % 4 = 0, 4.5, 3)"
                             " FROM seq_%1_to_%2 ORDER BY seq")
                  .arg(have + 1)
                  .arg(want),
              {big, want});
    t.commit();
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    odbc::Connection c;
    bench::PreparedFloor floor;
    try {
        // SKEV_BENCH_ODBC_OPTIONS adds driver options to compare (e.g. "NO_SSPS=1;").
        c.open(TestDb::connectionString() + qEnvironmentVariable("SKEV_BENCH_ODBC_OPTIONS"));
    } catch (const odbc::DbError& e) {
        std::fprintf(stderr, "cannot connect: %s\n", qPrintable(e.description()));
        return 1;
    }
    QString error;
    if (!floor.open(error)) {
        std::fprintf(stderr, "the floor cannot connect: %s\n", qPrintable(error));
        return 1;
    }
    try {
        for (const char* s : kProcedures)
            floor.exec(QString::fromUtf8(s));
        // The size in the lines' names is the size loaded; P00000's rows up to
        // 1,000 come on top of it.
        const long long size = c.scalar(QStringLiteral("SELECT COUNT(*) FROM tb_store")).toLongLong();
        const QString big = part(0);
        growBigItem(c, big, 1000);
        const qint64 items = c.scalar(QStringLiteral("SELECT COUNT(*) FROM tb_part")).toLongLong();
        std::printf("tb_store rows %lld, tb_part items %lld\n", size, items);
        // P00001..P<used> have 100 rows each (bench/lib.sh).
        const int used = int(c.scalar(QStringLiteral("SELECT COUNT(DISTINCT part_no) FROM tb_store")).toLongLong()) - 1;
        const int range = used / 3;
        std::mt19937 rng(42);

        bench::Capture cap(c);
        Bench b{c, cap, floor};
        b.appends(ledger::Kind::StockIn, 20, range, rng);  // warm-up of every path
        b.appends(ledger::Kind::StockOut, 20, range, rng);

        // The appends first as the scheduler places the threads, then pinned.
        const int kAppends = 400, kRounds = 80;
        const Figure outFree = b.appends(ledger::Kind::StockOut, kAppends, range, rng);
        outFree.print("append (stock-out, unpinned)");
        const Figure inFree = b.appends(ledger::Kind::StockIn, kAppends, range, rng);
        inFree.print("append (stock-in, unpinned)");
        pinSides(c, floor);
        const Figure out = b.appends(ledger::Kind::StockOut, kAppends, range, rng);
        out.print("append (stock-out, at the average)");
        const Figure in = b.appends(ledger::Kind::StockIn, kAppends, range, rng);
        in.print("append (stock-in)");

        const qint64 first =
            c.scalar(QStringLiteral("SELECT MIN(id) FROM tb_store WHERE part_no=?"), {big}).toLongLong();
        const qint64 bigRows =
            c.scalar(QStringLiteral("SELECT COUNT(*) FROM tb_store WHERE part_no=?"), {big}).toLongLong();
        const Figure corr = b.corrections(big, first, kRounds);
        corr.print(qPrintable(QStringLiteral("correction (first of %1 rows)").arg(bigRows)));

        // The save's recount after its append, at 10,000 items.
        std::vector<double> appendUs, recountUs;
        if (items == 10000) {
            for (int i = 0; i < 100; ++i) {
                const QString p = part(1 + std::uniform_int_distribution<int>(0, range - 1)(rng));
                appendUs.push_back(timeUs([&] { ledger::appendMovement(c, movement(p, ledger::Kind::StockIn, 2)); }));
                recountUs.push_back(timeUs([&] { ledger::lowStockCount(c); }));
            }
            cap.take();
            std::printf("%-34s recount %8.1f us   append %8.1f us\n", "low-stock recount after a save",
                        bench::median(recountUs), bench::median(appendUs));
        }

        const QStringList v = ledgerInvariantViolations(c);
        std::printf("invariants after the run: %s\n", v.isEmpty() ? "hold" : qPrintable(v.join(QStringLiteral("; "))));
        const std::string at = "-vs-prepared-" + std::to_string(size);
        bench::figure("append-stock-in" + at, in.ratio(), 1.2);
        bench::figure("append-stock-out" + at, out.ratio(), 1.2);
        bench::figure("append-stock-in-unpinned" + at, inFree.ratio(), 1.2);
        bench::figure("append-stock-out-unpinned" + at, outFree.ratio(), 1.2);
        bench::figure("correction-first-of-" + std::to_string(bigRows) + at, corr.ratio(), 1.2);
        bench::figure("round-trips-stock-in", in.roundTrips, 4);
        bench::figure("round-trips-stock-out", out.roundTrips, 4);
        bench::figure("round-trips-correction", corr.roundTrips, 5);
        if (!recountUs.empty())
            bench::figure("save-recount-vs-append-10000-items", bench::median(recountUs) / bench::median(appendUs), 10);
        std::printf("growth: append-stock-out %lld %.1f flat\n", size, bench::median(out.ours));
        std::printf("growth: append-stock-in %lld %.1f flat\n", size, bench::median(in.ours));
        return v.isEmpty() ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
