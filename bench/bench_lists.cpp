// Movement-list benchmark (not a test): with the movement rows stored, the
// time from pressing 查询 in FrmPtSchListMH to its grid model holding every
// row, with no criterion and with a goods-name criterion, each next to its
// floor measured in the same run: the `mariadb` client (--quick, streaming)
// fetching to /dev/null the same rows in the same order on the best plan the
// server has for them: with no criterion the movements read first (tb_store
// before tb_part, what the list's own statement asks for), by name the goods
// first. A window's first search is measured apart, against the floor's run
// in the same turn, in a few fresh processes. Then the memory the client grew
// by to hold the result, at the first search's peak and at the peak over a
// window's first three searches, next to the size of the text the `mariadb`
// client fetched. Every figure's name ends in the number of movement rows.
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
#include <QProcess>
#include <QTableView>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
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

// A press of the search, then the mariadb client on the same statement (sql,
// its values written in). The client goes first, as it must in a window's
// first turn (the statement is known once it ran), so the floor never warms
// the server for it.
struct Turn {
    double ms, floorMs;
    int rows;
    double ratio() const { return ms / floorMs; }
};

Turn turn(FrmPtSchListMH& f, const QString& sql) {
    const Run r = press(f);
    return {r.ms, bench::clientMs(sql), r.rows};
}

// Medians of turns: each side's time, and the client over the floor by turn
// (a slow moment of a shared machine meets both sides of a turn alike).
struct Summary {
    double ms, floorMs, ratio;
};

Summary summary(const std::vector<Turn>& turns) {
    std::vector<double> ms, floorMs, ratio;
    for (const Turn& t : turns) {
        ms.push_back(t.ms);
        floorMs.push_back(t.floorMs);
        ratio.push_back(t.ratio());
    }
    return {bench::median(ms), bench::median(floorMs), bench::median(ratio)};
}

// A fresh window's first three no-criterion searches, each in a turn with its
// floor: the first in a process that has held no result yet, as a user's
// first search; the next two while the grid still shows the last result (it
// keeps it until the new one is read), so that two may be held. Memory in kB
// over the resident size before the first press.
struct FirstSearches {
    std::vector<Turn> turns;
    long heldKb = 0, firstPeakKb = 0, peakKb = 0;  // after the first; the peak over the three
    QString sql;                                   // its values written in
};

// The processes whose first searches are measured, this one among them.
constexpr int kFreshProcesses = 3;

std::optional<FirstSearches> firstSearches(FrmPtSchListMH& f, const prompt::ScriptedPrompter& boxes) {
    FirstSearches s;
    bench::resetPeak();
    const long before = bench::statusKb("VmRSS:");
    const Run first = press(f);
    s.heldKb = bench::statusKb("VmRSS:") - before;
    s.firstPeakKb = bench::statusKb("VmHWM:") - before;
    if (!boxes.boxes.empty()) {
        std::fprintf(stderr, "search failed: %s\n", boxes.last().text.toUtf8().constData());
        return std::nullopt;
    }
    s.sql = bench::literal(f.kmxSql());
    s.turns.push_back({first.ms, bench::clientMs(s.sql), first.rows});
    for (int i = 0; i < 2; ++i)
        s.turns.push_back(turn(f, s.sql));
    s.peakKb = bench::statusKb("VmHWM:") - before;
    return s;
}

int run(int argc, char** argv, AppState& st, prompt::ScriptedPrompter& boxes) {
    if (argc > 1 && qstrcmp(argv[1], "--recordset") == 0) {
        // For comparison: the same statement into a bare Recordset, no window.
        struct Probe : FrmPtSchListMH {
            using FrmPtSchListMH::FrmPtSchListMH;
            QString sql() const { return statement().text(); }
        } probe(st);
        LastSearch s;
        s.sql = probe.sql();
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

    if (argc > 1 && qstrcmp(argv[1], "--first-searches") == 0) {
        // One fresh process's first searches, for the main run to read.
        FrmPtSchListMH f(st);
        f.load();
        const auto s = firstSearches(f, boxes);
        if (!s)
            return 1;
        std::printf("first-searches: %.3f %.3f %ld\n", s->turns[0].ms, s->turns[0].floorMs, s->peakKb);
        return 0;
    }

    FrmPtSchListMH f(st);
    f.load();
    const auto mine = firstSearches(f, boxes);
    if (!mine)
        return 1;
    const QString& allSql = mine->sql;
    // The first search again in other fresh processes: one first press is
    // one sample of a shared machine's moment.
    std::vector<double> firstTurns{mine->turns[0].ratio()};
    long threePeakKb = mine->peakKb;
    for (int i = 1; i < kFreshProcesses; ++i) {
        QProcess p;
        p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--first-searches")});
        p.waitForFinished(-1);
        const QList<QByteArray> w = p.readAllStandardOutput().trimmed().split(' ');
        if (p.exitCode() != 0 || w.size() != 4 || w[0] != "first-searches:") {
            std::fprintf(stderr, "a fresh process's searches failed: %s\n", p.readAllStandardError().constData());
            return 1;
        }
        firstTurns.push_back(w[1].toDouble() / w[2].toDouble());
        threePeakKb = std::max(threePeakKb, w[3].toLong());
    }
    const qint64 bytes = bench::clientBytes(allSql);
    // The same statement on the plan the server picks by itself, for the record.
    QString serverPlan = allSql;
    serverPlan.replace(QStringLiteral("select straight_join "), QStringLiteral("select "));

    // The warm turns: the first window's second and third, then more.
    const int reps = 9;
    std::vector<Turn> all(mine->turns.begin() + 1, mine->turns.end());
    std::vector<double> serverPlanAll;
    while (int(all.size()) < reps) {
        all.push_back(turn(f, allSql));
        serverPlanAll.push_back(bench::clientMs(serverPlan));
    }

    f.control<QAbstractButton>(QStringLiteral("chkPartName"))->setChecked(true);
    f.control<QLineEdit>(QStringLiteral("txtPartName"))->setText(QStringLiteral("物品1"));
    press(f);
    const QString nameSql = bench::literal(f.kmxSql());
    // A third of a second each: more runs, so that one slow moment of a
    // shared machine does not decide the median.
    const int nameReps = 15;
    std::vector<Turn> byName;
    for (int i = 0; i < nameReps; ++i)
        byName.push_back(turn(f, nameSql));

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

    const Summary a = summary(all), n = summary(byName);
    const int rows = all.back().rows;
    const double held = double(mine->heldKb) * 1024, peakGrowth = double(mine->firstPeakKb) * 1024;
    const double threePeak = double(threePeakKb) * 1024;
    std::printf("movement list, median of %d turns (%d by name; button press to the model holding every row)\n", reps,
                nameReps);
    std::printf(
        "  no criterion  : %8d rows  client %8.0f ms  mariadb %8.0f ms  (x%.2f)  by turn x%.2f"
        "  (mariadb on the server's own plan %.0f ms)\n",
        rows, a.ms, a.floorMs, a.ms / a.floorMs, a.ratio, bench::median(serverPlanAll));
    std::printf("  name '物品1'  : %8d rows  client %8.0f ms  mariadb %8.0f ms  (x%.2f)  by turn x%.2f\n",
                byName.back().rows, n.ms, n.floorMs, n.ms / n.floorMs, n.ratio);
    std::printf("  first search  : client %8.0f ms  mariadb's first run %8.0f ms  by process", mine->turns[0].ms,
                mine->turns[0].floorMs);
    for (const double r : firstTurns)
        std::printf(" x%.2f", r);
    std::printf("  (%d fresh processes)\n", kFreshProcesses);
    std::printf("  header sort   : text column %6.0f ms, number column %6.0f ms\n", bench::median(sortText),
                bench::median(sortNumber));
    std::printf("memory of the client holding the no-criterion result (%d rows)\n", rows);
    std::printf("  fetched text (mariadb -B)  : %8.1f MB\n", double(bytes) / 1e6);
    std::printf("  resident growth holding it : %8.1f MB  ratio %.2f\n", held / 1e6, held / double(bytes));
    std::printf("  peak growth during search  : %8.1f MB  ratio %.2f\n", peakGrowth / 1e6, peakGrowth / double(bytes));
    std::printf("  peak over three searches   : %8.1f MB  ratio %.2f  (the largest of the processes)\n",
                threePeak / 1e6, threePeak / double(bytes));
    const std::string size = "-" + std::to_string(rows);
    bench::figure("search-no-criterion-vs-best-plan" + size, a.ratio, 1.1);
    bench::figure("search-first-press-vs-best-plan" + size, bench::median(firstTurns), 1.1);
    bench::figure("search-name" + size, n.ratio, 1.2);
    bench::figure("search-memory-held" + size, held / double(bytes), 0.8);
    bench::figure("search-memory-peak" + size, peakGrowth / double(bytes), 0.8);
    bench::figure("search-memory-peak-three-searches" + size, threePeak / double(bytes), 1.6);
    std::printf("growth: search-time %d %.0f\n", rows, a.ms);
    std::printf("growth: search-memory %d %.1f\n", rows, held / 1e6);
    return 0;
}

}  // namespace

int main(int argc, char** argv) { return bench::listMain(argc, argv, run); }
