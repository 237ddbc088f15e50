// Printed-report benchmark (not a test): with 300,000 movement rows stored,
// the movement list searches with no criterion, then 报表 opens its report.
// Measured, in interleaved rounds: the time from pressing 查询 to the grid
// model holding every row, beside the time from pressing 报表 to the report's
// first page drawn; the memory the client grew by while the preview is open,
// and what it still holds once the preview window is closed, both as a ratio
// of the text the `mariadb` client fetches for the same statement.
//
// Run it with:   bash bench/run_report.sh
#include "bench/BenchSupport.h"
#include "client/foundation/AppState.h"
#include "client/foundation/WindowRegistry.h"
#include "client/queries/FrmPtSchListMH.h"
#include "client/queries/ListReports.h"

#include <QAbstractButton>
#include <QTableView>

#include <malloc.h>

using namespace bench;

namespace {

// Deferred deletes done, and the heap's free memory given back, so that the
// resident size counts only what is in use.
void settle() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    malloc_trim(0);
}

int run(int argc, char** argv, AppState& st, prompt::ScriptedPrompter& boxes) {
    WindowRegistry windows(st);
    st.windows = &windows;
    windows.registerWindow(QStringLiteral("FrmPtSchListMH"),
                           [](AppState& s) -> std::unique_ptr<MdiForm> { return std::make_unique<FrmPtSchListMH>(s); });
    registerReportWindows(windows);
    auto* list = windows.get<FrmPtSchListMH>(QStringLiteral("FrmPtSchListMH"));
    windows.open(QStringLiteral("FrmPtSchListMH"));
    auto click = [](MdiForm* f, const char* name) { f->control<QAbstractButton>(QString::fromLatin1(name))->click(); };

    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    std::vector<double> searchMs, firstPageMs, openRatio, keptRatio;
    int rows = 0, pages = 0;
    qint64 bytes = 0;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer t;
        t.start();
        click(list, "cmdSch");
        searchMs.push_back(double(t.nsecsElapsed()) / 1e6);
        if (!boxes.boxes.empty()) {
            std::fprintf(stderr, "search failed: %s\n", boxes.last().text.toUtf8().constData());
            return 1;
        }
        rows = list->control<QTableView>(QStringLiteral("DataGrid1"))->model()->rowCount();
        if (bytes == 0)
            bytes = clientBytes(literal(list->kmxSql()));
        settle();

        const long before = statusKb("VmRSS:");
        t.restart();
        click(list, "cmdDrjc");
        auto* rep = dynamic_cast<ReportWindow*>(windows.find(QStringLiteral("Drkmx")));
        if (!rep || !rep->preview()) {
            std::fprintf(stderr, "no report window\n");
            return 1;
        }
        if (rep->report()->rowCount() != rows) {
            std::fprintf(stderr, "the report holds %d rows, the list %d\n", rep->report()->rowCount(), rows);
            return 1;
        }
        rep->preview()->pageView()->grab();  // the first page, drawn
        firstPageMs.push_back(double(t.nsecsElapsed()) / 1e6);
        pages = rep->preview()->pageCount();
        const long open = statusKb("VmRSS:");
        windows.close(QStringLiteral("Drkmx"));
        settle();
        const long closed = statusKb("VmRSS:");
        openRatio.push_back(double(open - before) * 1024 / double(bytes));
        keptRatio.push_back(double(std::max(0L, closed - before)) * 1024 / double(bytes));
        std::printf("  round %d: search %7.0f ms  first page %7.0f ms  open +%6.1f MB  after close +%5.1f MB\n", i + 1,
                    searchMs.back(), firstPageMs.back(), double(open - before) * 1024 / 1e6,
                    double(closed - before) * 1024 / 1e6);
    }

    const double s = median(searchMs), f = median(firstPageMs);
    std::printf("movement list report, %d rows, %d pages, median of %d rounds\n", rows, pages, rounds);
    std::printf("  list search (查询 to the grid holding every row) : %8.0f ms\n", s);
    std::printf("  report (报表 to its first page drawn)            : %8.0f ms  ratio %.2f\n", f, f / s);
    std::printf("  fetched text (mariadb -B)                        : %8.1f MB\n", double(bytes) / 1e6);
    std::printf("  memory grown while the preview is open           : ratio %.2f of the fetched text\n",
                median(openRatio));
    std::printf("  memory still held after the preview closed       : ratio %.2f of the fetched text\n",
                median(keptRatio));
    figure("report-first-page", f / s, 2);
    figure("report-memory-open", median(openRatio), 3);
    figure("report-memory-after-close", median(keptRatio), 0.05);
    return 0;
}

}  // namespace

int main(int argc, char** argv) { return bench::listMain(argc, argv, run); }
