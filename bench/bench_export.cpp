// Export benchmark (not a test): with 100,000 movement rows stored, the time
// from pressing 转Excel in FrmPtSchListMH (after a no-criterion search) to the
// finished workbook, next to the floor measured in the same run and the same
// process: libxlsxwriter alone writing the same cells (bench/XlsxFloor.h).
// Both are warm: a turn of each goes first, uncounted; then they take turns.
//
// Run it with:   bash bench/run_export.sh
// (builds the target, starts a private MariaDB, loads the rows, runs this and
// stops the server).
#include "bench/BenchSupport.h"
#include "bench/XlsxFloor.h"
#include "client/foundation/AppState.h"
#include "client/queries/FrmPtSchListMH.h"
#include "platform/desktop/Opener.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The cells ExportToExcel writes, each of the kind it writes it as, held as
// a program of libxlsxwriter alone would hold them.
std::vector<std::vector<bench::XlsxCell>> cellsOf(const odbc::Recordset& rs, int fields) {
    std::vector<std::vector<bench::XlsxCell>> rows(size_t(rs.recordCount()), std::vector<bench::XlsxCell>(fields));
    for (int r = 0; r < rs.recordCount(); ++r) {
        for (int c = 0; c < fields; ++c) {
            const QVariant v = rs.value(r, c);
            bench::XlsxCell& x = rows[size_t(r)][size_t(c)];
            if (!v.isValid() || v.isNull())
                continue;
            // The kinds a recordset's values come in.
            const int t = v.typeId();
            if (t == QMetaType::QDateTime) {
                const QDateTime when = v.toDateTime();
                x.kind = bench::XlsxCell::DateTime;
                x.year = when.date().year();
                x.month = when.date().month();
                x.day = when.date().day();
                x.hour = when.time().hour();
                x.minute = when.time().minute();
                x.second = when.time().second();
            } else if (t == QMetaType::LongLong || t == QMetaType::Double) {
                x.kind = bench::XlsxCell::Number;
                x.number = v.toDouble();
            } else {
                x.kind = bench::XlsxCell::Text;
                x.text = v.toString().toStdString();
            }
        }
    }
    return rows;
}

int run(int, char**, AppState& st, prompt::ScriptedPrompter& boxes) {
    FrmPtSchListMH f(st);
    f.load();
    f.control<QAbstractButton>(QStringLiteral("cmdSch"))->click();
    const auto rs = f.result();
    if (!boxes.boxes.empty() || !rs) {
        std::fprintf(stderr, "search failed\n");
        return 1;
    }
    const int fields = int(FrmPtSchListMH::fieldList().size());
    const auto rows = cellsOf(*rs, fields);
    std::vector<std::string> captions;
    for (int c = 0; c < fields; ++c)
        captions.push_back(FrmPtSchListMH::captionList()[c].trimmed().toStdString());
    // The floor's workbook beside the client's, in the temporary folder.
    QTemporaryDir dir;
    const QString floorPath = dir.filePath(QStringLiteral("floor.xlsx"));

    QString written;
    desktop::setOpener([&](const QString& path, QString*) {
        written = path;
        return true;
    });
    const auto timed = [](const auto& work) {
        QElapsedTimer t;
        t.start();
        const bool ok = work();
        return ok ? double(t.nsecsElapsed()) / 1e6 : -1;
    };
    const auto client = [&] {
        f.control<QAbstractButton>(QStringLiteral("cmdExl"))->click();
        return !written.isEmpty() && boxes.boxes.empty();
    };
    std::string error;
    const auto floor = [&] { return bench::writeXlsx(captions, rows, floorPath.toStdString(), error); };

    const int reps = 5;
    std::vector<double> ours, floorMs, turns;
    for (int i = 0; i <= reps; ++i) {  // the first turn warms both up
        const double m = timed(client);
        if (m < 0) {
            std::fprintf(stderr, "export failed: %s\n",
                         boxes.boxes.empty() ? "no workbook" : boxes.last().text.toUtf8().constData());
            return 1;
        }
        QFile::remove(written);
        written.clear();
        const double fl = timed(floor);
        if (fl < 0) {
            std::fprintf(stderr, "floor failed: %s\n", error.c_str());
            return 1;
        }
        QFile::remove(floorPath);
        if (i == 0)
            continue;
        ours.push_back(m);
        floorMs.push_back(fl);
        turns.push_back(m / fl);
    }
    const double m = bench::median(ours), fl = bench::median(floorMs), r = bench::median(turns);
    std::printf("spreadsheet export of the movement list, median of %d turns after one to warm up, in one process\n",
                reps);
    std::printf("  %d rows x %d fields  client %8.0f ms  libxlsxwriter alone %8.0f ms  (x%.2f)  by turn x%.2f\n",
                rs->recordCount(), fields, m, fl, m / fl, r);
    bench::figure("export-100000", r, 1.2);
    return 0;
}

}  // namespace

int main(int argc, char** argv) { return bench::listMain(argc, argv, run); }
