// Movement-list benchmark (not a test): with the movement rows stored, the
// time from pressing 查询 in FrmPtSchListMH to its grid model holding every
// row, with no criterion and with a goods-name criterion, each next to its
// floor measured in the same run: the `mariadb` client (--quick, streaming)
// fetching to /dev/null the same rows in the same order on the best plan the
// server has for them: with no criterion the movements read first (tb_store
// before tb_part, what the list's own statement asks for), by name the goods
// first. Then the memory the client grew by to hold the result, and at its
// peak, next to the size of the text the `mariadb` client fetched. Every
// figure's name ends in the number of movement rows.
//
// Run it with:   bash bench/run_lists.sh
// (builds the target, starts a private MariaDB, loads the rows at each size,
// runs this and stops the server).
#include "bench/BenchSupport.h"
#include "client/foundation/AppState.h"
#include "client/queries/FrmPtSchListMH.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

namespace {

// CPU time of the process so far, all its threads, user and system.
double cpuMs() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

struct Run {
    double ms;
    int rows;
};

Run press(FrmPtSchListMH& f) {
    auto* b = f.control<QAbstractButton>(QStringLiteral("cmdSch"));
    QElapsedTimer t;
    t.start();
    b->click();
    const double ms = double(t.nsecsElapsed()) / 1e6;
    return {ms, f.control<QTableView>(QStringLiteral("DataGrid1"))->model()->rowCount()};
}

int run(int argc, char** argv, AppState& st, prompt::ScriptedPrompter& boxes) {
    if (argc > 1 && qstrcmp(argv[1], "--recordset") == 0) {
        // For comparison: the same statement into a bare Recordset, no window.
        struct Probe : FrmPtSchListMH {
            using FrmPtSchListMH::FrmPtSchListMH;
            QString sql() const { return statement().text(); }
        } probe(st);
        const LastSearch s{probe.sql(), {}, {}};
        const long before = bench::statusKb("VmRSS:");
        QElapsedTimer t;
        t.start();
        odbc::Recordset rs = st.gConn.query(s.sql, s.values);
        const double ms = double(t.nsecsElapsed()) / 1e6;
        const long holding = bench::statusKb("VmRSS:");
        const long peak = bench::statusKb("VmHWM:");
        const qint64 bytes = bench::clientBytes(bench::literal(s));
        std::printf("bare Recordset of the no-criterion statement (%d rows, %.0f ms)\n", rs.recordCount(), ms);
        std::printf("  resident growth holding it : %8.1f MB  ratio %.2f of the fetched text\n",
                    double(holding - before) * 1024 / 1e6, double(holding - before) * 1024 / double(bytes));
        std::printf("  peak growth during fetch   : %8.1f MB  ratio %.2f of the fetched text\n",
                    double(peak - before) * 1024 / 1e6, double(peak - before) * 1024 / double(bytes));
        return 0;
    }

    if (argc > 1 && qstrcmp(argv[1], "--pages") == 0) {
        // For choosing the pages: the no-criterion statement fetched by the
        // window's key ranges with each pageRows, and whole, interleaved: the
        // wall time, the client's own CPU time (all its threads) and the peak
        // over the resident size before it (run it against a loaded server
        // with SKEV_TEST_* and ODBCINI set as bench/lib.sh sets them).
        struct Probe : FrmPtSchListMH {
            using FrmPtSchListMH::FrmPtSchListMH;
            odbc::PagedSelect parts() const { return statement(); }
        } probe(st);
        // "--pages N [times]": only pages of N rows, twenty times (for perf).
        std::vector<int> sizes = {10000, 30000, 100000, 0};  // 0: one statement
        int reps = 5;
        if (argc > 2) {
            sizes = {std::atoi(argv[2])};
            reps = argc > 3 ? std::max(1, std::atoi(argv[3])) : 20;
        }
        std::vector<std::vector<double>> ms(sizes.size()), cpu(sizes.size()), peak(sizes.size());
        for (int rep = 0; rep < reps; ++rep) {
            for (size_t i = 0; i < sizes.size(); ++i) {
                bench::resetPeak();
                const long before = bench::statusKb("VmRSS:");
                const double cpu0 = cpuMs();
                QElapsedTimer t;
                t.start();
                odbc::Recordset rs =
                    sizes[i] ? st.gConn.queryPaged(probe.parts(), {}, sizes[i]) : st.gConn.query(probe.parts().text());
                ms[i].push_back(double(t.nsecsElapsed()) / 1e6);
                cpu[i].push_back(cpuMs() - cpu0);
                peak[i].push_back(double(bench::statusKb("VmHWM:") - before) / 1024);
            }
        }
        for (size_t i = 0; i < sizes.size(); ++i)
            std::printf("  pages <= %7d rows: %6.0f ms, client CPU %6.0f ms, peak growth %6.1f MB (median of %d)\n",
                        sizes[i], bench::median(ms[i]), bench::median(cpu[i]), bench::median(peak[i]), reps);
        return 0;
    }

    FrmPtSchListMH f(st);
    f.load();

    // Memory first, in a process that has held no result yet.
    const long rssBefore = bench::statusKb("VmRSS:");
    const Run first = press(f);
    const long rssHolding = bench::statusKb("VmRSS:");
    const long peak = bench::statusKb("VmHWM:");
    if (!boxes.boxes.empty()) {
        std::fprintf(stderr, "search failed: %s\n", boxes.last().text.toUtf8().constData());
        return 1;
    }
    const QString allSql = bench::literal(f.kmxSql());
    const qint64 bytes = bench::clientBytes(allSql);
    // The same statement on the plan the server picks by itself, for the record.
    QString serverPlan = allSql;
    serverPlan.replace(QStringLiteral("select straight_join "), QStringLiteral("select "));

    // Ours and the floor alternate, so that both meet the same load of a
    // shared machine, and the figure is the median over the turns of ours
    // over the floor's in the same turn: a slow moment of the machine meets
    // both sides of a turn alike. The first press above was the warm-up.
    const int reps = 9;
    std::vector<double> appAll, floorAll, serverPlanAll, allTurns;
    for (int i = 0; i < reps; ++i) {
        floorAll.push_back(bench::clientMs(allSql));
        appAll.push_back(press(f).ms);
        allTurns.push_back(appAll.back() / floorAll.back());
        serverPlanAll.push_back(bench::clientMs(serverPlan));
    }

    f.control<QAbstractButton>(QStringLiteral("chkPartName"))->setChecked(true);
    f.control<QLineEdit>(QStringLiteral("txtPartName"))->setText(QStringLiteral("物品1"));
    Run byName = press(f);
    const QString nameSql = bench::literal(f.kmxSql());
    // A third of a second each: more runs, so that one slow moment of a
    // shared machine does not decide the median.
    const int nameReps = 15;
    std::vector<double> appName, floorName, nameTurns;
    for (int i = 0; i < nameReps; ++i) {
        floorName.push_back(bench::clientMs(nameSql));
        byName = press(f);
        appName.push_back(byName.ms);
        nameTurns.push_back(appName.back() / floorName.back());
    }

    // Header sort of the held result: a text column, a number, back to text.
    auto* grid = f.control<QTableView>(QStringLiteral("DataGrid1"));
    std::vector<double> sortText, sortNumber;
    f.control<QAbstractButton>(QStringLiteral("chkPartName"))->setChecked(false);
    press(f);
    for (int i = 0; i < reps; ++i) {
        for (auto [col, out] : {std::pair{1, &sortText}, std::pair{4, &sortNumber}}) {
            QElapsedTimer t;
            t.start();
            emit grid->horizontalHeader()->sectionClicked(col);
            out->push_back(double(t.nsecsElapsed()) / 1e6);
        }
    }

    const double a = bench::median(appAll), fa = bench::median(floorAll);
    const double n = bench::median(appName), fn = bench::median(floorName);
    const double held = double(rssHolding - rssBefore) * 1024, peakGrowth = double(peak - rssBefore) * 1024;
    const double ra = bench::median(allTurns), rn = bench::median(nameTurns);
    std::printf("movement list, median of %d runs (%d by name; button press to the model holding every row)\n", reps,
                nameReps);
    std::printf(
        "  no criterion  : %8d rows  client %8.0f ms  mariadb %8.0f ms  (x%.2f)  by turn x%.2f"
        "  (mariadb on the server's own plan %.0f ms)\n",
        first.rows, a, fa, a / fa, ra, bench::median(serverPlanAll));
    std::printf("  name '物品1'  : %8d rows  client %8.0f ms  mariadb %8.0f ms  (x%.2f)  by turn x%.2f\n", byName.rows,
                n, fn, n / fn, rn);
    std::printf("  header sort   : text column %6.0f ms, number column %6.0f ms\n", bench::median(sortText),
                bench::median(sortNumber));
    std::printf("memory of the client holding the no-criterion result (%d rows)\n", first.rows);
    std::printf("  fetched text (mariadb -B)  : %8.1f MB\n", double(bytes) / 1e6);
    std::printf("  resident growth holding it : %8.1f MB  ratio %.2f\n", held / 1e6, held / double(bytes));
    std::printf("  peak growth during search  : %8.1f MB  ratio %.2f\n", peakGrowth / 1e6, peakGrowth / double(bytes));
    const std::string size = "-" + std::to_string(first.rows);
    bench::figure("search-no-criterion-vs-best-plan" + size, ra, 1.1);
    bench::figure("search-name" + size, rn, 1.2);
    bench::figure("search-memory-held" + size, held / double(bytes), 0.8);
    bench::figure("search-memory-peak" + size, peakGrowth / double(bytes), 0.8);
    std::printf("growth: search-time %d %.0f\n", first.rows, a);
    std::printf("growth: search-memory %d %.1f\n", first.rows, held / 1e6);
    return 0;
}

}  // namespace

int main(int argc, char** argv) { return bench::listMain(argc, argv, run); }
