// Ledger benchmark (not a test): with movement rows stored (1,000,000 for
// the goals, over 10,000 items), the median time of one append (stock-out, stock-in), of one
// correction of the first row of P00000 (1,000 rows at 1,000,000), and of
// GetAvgInPrice, each next to a floor measured in the same run: the bare
// statements of that operation sent by the `mariadb` client in one transaction.
//
// Run it with:   bash bench/run_ledger.sh
// (builds the target, starts a private MariaDB, loads the rows, runs this and
// stops the server). The data it expects (bench/lib.sh): P00000 has a
// thousandth of the rows, the next items 100 rows each (three stock-ins of 2
// at 1.50, then a stock-out of 3, repeated), the last few none.
#include "bench/BenchSupport.h"
#include "client/stock/Ledger.h"
#include "tests/support/LedgerInvariants.h"
#include "tests/support/TestDb.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double timeUs(const std::function<void()>& f) {
    const auto t0 = Clock::now();
    f();
    return std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
}

// Runs the statements of each operation through the mariadb client, one
// statement per round trip as the client sends them, and returns the time
// the server saw from the first to the last one of each operation.
std::vector<double> clientTimes(const QStringList& ops) {
    QString script;
    for (const QString& op : ops)
        script += QStringLiteral("SET @t0=NOW(6);\n") + op +
                  QStringLiteral("\nSELECT TIMESTAMPDIFF(MICROSECOND, @t0, NOW(6));\n");
    QProcess p;
    p.start(QStringLiteral("mariadb"), bench::clientCommand({QStringLiteral("verezover")}));
    p.write(script.toUtf8());
    p.closeWriteChannel();
    p.waitForFinished(-1);
    if (p.exitCode() != 0)
        std::fprintf(stderr, "mariadb client failed: %s\n", p.readAllStandardError().constData());
    std::vector<double> out;
    for (const QByteArray& line : p.readAllStandardOutput().split('\n'))
        if (!line.trimmed().isEmpty())
            out.push_back(line.trimmed().toDouble());
    return out;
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
        s.localPrice = 1.5f;
        s.localMoney = ledger::Round2(1.5 * qty);
        m.stockIn = s;
    }
    return m;
}

QString appendFloor(const QString& p, int kind) {
    QString s = QStringLiteral(
                    "BEGIN;\n"
                    "SELECT part_no INTO @p FROM tb_part WHERE part_no='%1' FOR UPDATE;\n"
                    "SELECT id, balance INTO @id, @b FROM tb_store WHERE balance_key='%1' FOR UPDATE;\n"
                    "UPDATE tb_store SET isBalance='N' WHERE id=@id;\n")
                    .arg(p);
    if (kind == 2)
        s += QStringLiteral(
                 "SELECT SUM(local_money)/SUM(min_qty) INTO @c FROM tb_store WHERE part_no='%1' AND actions=1"
                 " GROUP BY part_no;\n"
                 "INSERT INTO tb_store (part_no, t_date, staff, actions, min_qty, menu, balance, filler,"
                 " fill_date, isBalance, ori_bz, ori_price, ori_bz_rate, local_price, local_money, aj_rsn)"
                 " VALUES ('%1','2026-3-7 09:05','u1',2,1,'BENCH',@b-1,'u1','2026-3-7 09:05','Y',NULL,NULL,"
                 "NULL,@c,@c,NULL);\n")
                 .arg(p);
    else
        s += QStringLiteral(
                 "INSERT INTO tb_store (part_no, t_date, staff, actions, min_qty, menu, balance, filler,"
                 " fill_date, isBalance, ori_bz, ori_price, ori_bz_rate, local_price, local_money, aj_rsn)"
                 " VALUES ('%1','2026-3-7 09:05','u1',1,2,'BENCH',@b+2,'u1','2026-3-7 09:05','Y','人民币',"
                 "1.5,1,1.5,3,NULL);\n")
                 .arg(p);
    return s + QStringLiteral("COMMIT;");
}

QString correctFloor(const QString& p, qint64 id, int newQty, int d) {
    return QStringLiteral(
               "SELECT part_no INTO @p FROM tb_store WHERE id=%2;\n"
               "BEGIN;\n"
               "SELECT part_no INTO @q FROM tb_part WHERE part_no='%1' FOR UPDATE;\n"
               "SELECT part_no, actions, min_qty, balance, isBalance INTO @a, @b, @c, @d, @e FROM tb_store"
               " WHERE id=%2 FOR UPDATE;\n"
               "SELECT SUM(local_money)/SUM(min_qty) INTO @avg FROM tb_store WHERE part_no='%1' AND actions=1"
               " GROUP BY part_no;\n"
               "UPDATE tb_store SET min_qty=%3, menu='K', local_money=@avg*%3 WHERE id=%2;\n"
               "SELECT MIN(balance), MAX(balance) INTO @lo, @hi FROM tb_store WHERE part_no='%1' AND id>=%2;\n"
               "UPDATE tb_store SET balance=balance+%4 WHERE part_no='%1' AND id>=%2;\n"
               "COMMIT;")
        .arg(p)
        .arg(id)
        .arg(newQty)
        .arg(d);
}

// Alternates batches of our operation and of the client's statements, so that
// both meet the same load of a shared machine. Each client batch also times
// empty operations: the clock's own cost, subtracted from the floor.
struct Figure {
    double ours, floor;
    double ratio() const { return ours / floor; }
};

Figure compare(const char* what, int n, const std::function<void(int)>& ours,
               const std::function<QString(int)>& floorOp) {
    constexpr int kBatch = 10;
    std::vector<double> mine, floor, clock;
    for (int start = 0; start < n; start += kBatch) {
        const int end = std::min(n, start + kBatch);
        for (int i = start; i < end; ++i)
            mine.push_back(timeUs([&] { ours(i); }));
        QStringList ops;
        for (int i = start; i < end; ++i)
            ops << floorOp(i) << QString();
        const std::vector<double> t = clientTimes(ops);
        for (size_t k = 0; k + 1 < t.size(); k += 2) {
            floor.push_back(t[k]);
            clock.push_back(t[k + 1]);
        }
    }
    const double m = bench::median(mine), f = std::max(1.0, bench::median(floor) - bench::median(clock));
    std::printf("%-44s median %9.1f us   floor %9.1f us   ratio %5.2f\n", what, m, f, m / f);
    return {m, f};
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    odbc::Connection c;
    try {
        // SKEV_BENCH_ODBC_OPTIONS adds driver options to compare (e.g. "NO_SSPS=1;").
        c.open(TestDb::connectionString() + qEnvironmentVariable("SKEV_BENCH_ODBC_OPTIONS"));
    } catch (const odbc::DbError& e) {
        std::fprintf(stderr, "cannot connect: %s\n", qPrintable(e.description()));
        return 1;
    }
    const qint64 rows = c.scalar(QStringLiteral("SELECT COUNT(*) FROM tb_store")).toLongLong();
    const qint64 items = c.scalar(QStringLiteral("SELECT COUNT(*) FROM tb_part")).toLongLong();
    std::printf("tb_store rows %lld, tb_part items %lld\n", rows, items);

    const int kAppends = 400, kCorrections = 80, kAvg = 600;
    std::mt19937 rng(42);
    // P00001..P<used> have 100 rows each (bench/lib.sh).
    const int used = int(c.scalar(QStringLiteral("SELECT COUNT(DISTINCT part_no) FROM tb_store")).toLongLong()) - 1;
    auto randomItem = [&] { return part(std::uniform_int_distribution<int>(1, used)(rng)); };

    // Warm up both paths.
    for (int i = 0; i < 20; ++i)
        ledger::appendMovement(c, movement(randomItem(), ledger::Kind::StockIn, 2));
    {
        QStringList w;
        for (int i = 0; i < 20; ++i)
            w << appendFloor(randomItem(), 1);
        clientTimes(w);
    }

    const Figure out = compare(
        "append (stock-out, valued at the average)", kAppends,
        [&](int) { ledger::appendMovement(c, movement(randomItem(), ledger::Kind::StockOut, 1)); },
        [&](int) { return appendFloor(randomItem(), 2); });
    const Figure in = compare(
        "append (stock-in)", kAppends,
        [&](int) { ledger::appendMovement(c, movement(randomItem(), ledger::Kind::StockIn, 2)); },
        [&](int) { return appendFloor(randomItem(), 1); });

    // Correction of the first row of the item with 1,000 rows (shifts them all);
    // the quantity goes 2, 3, 2, ... on both sides.
    const QString big = part(0);
    const qint64 first = c.scalar(QStringLiteral("SELECT MIN(id) FROM tb_store WHERE part_no=?"), {big}).toLongLong();
    const qint64 bigRows =
        c.scalar(QStringLiteral("SELECT COUNT(*) FROM tb_store WHERE part_no=?"), {big}).toLongLong();
    qint32 qty = c.scalar(QStringLiteral("SELECT min_qty FROM tb_store WHERE id=?"), {first}).toInt();
    std::printf("(item %s has %lld rows)\n", qPrintable(big), bigRows);
    const Figure corr = compare(
        "correction of the first row", kCorrections,
        [&](int) {
            const qint32 next = qty == 2 ? 3 : 2;
            ledger::correctMovement(c, {first, next, QStringLiteral("K"), std::nullopt});
            qty = next;
        },
        [&](int) {
            const int next = qty == 2 ? 3 : 2;
            const QString s = correctFloor(big, first, next, next - qty);
            qty = next;
            return s;
        });

    compare(
        "GetAvgInPrice", kAvg, [&](int) { ledger::GetAvgInPrice(c, randomItem()); },
        [&](int) {
            return QStringLiteral(
                       "SELECT SUM(local_money)/SUM(min_qty) INTO @c FROM tb_store WHERE part_no='%1'"
                       " AND actions=1 GROUP BY part_no;")
                .arg(randomItem());
        });

    const QStringList v = ledgerInvariantViolations(c, big);
    std::printf("invariants of %s after the run: %s\n", qPrintable(big),
                v.isEmpty() ? "hold" : qPrintable(v.join(QStringLiteral("; "))));
    bench::figure("append-stock-out", out.ratio(), 1.2);
    bench::figure("append-stock-in", in.ratio(), 1.2);
    bench::figure("correction-first-of-" + std::to_string(bigRows), corr.ratio(), 1.2);
    std::printf("growth: append-stock-out %lld %.1f flat\n", rows, out.ours);
    std::printf("growth: append-stock-in %lld %.1f flat\n", rows, in.ours);
    return v.isEmpty() ? 0 : 1;
}
