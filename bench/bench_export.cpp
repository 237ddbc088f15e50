// Export benchmark (not a test): with 100,000 movement rows stored, the time
// from pressing 转Excel in FrmPtSchListMH (after a no-criterion search) to the
// finished workbook, next to the floor measured in the same run: bench/
// floor_xlsx writing the same cells with libxlsxwriter alone. Runs alternate.
//
// Run it with:   bash bench/run_export.sh
// (builds the targets, starts a private MariaDB, loads the rows, runs this and
// stops the server). FLOOR_XLSX names the floor program.
#include "bench/BenchSupport.h"
#include "client/foundation/AppState.h"
#include "client/queries/FrmPtSchListMH.h"
#include "platform/desktop/Opener.h"

#include <QAbstractButton>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTableView>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

namespace {

// The cells ExportToExcel writes (captions, then the fields of every row), as
// floor_xlsx reads them.
void writeCells(const odbc::Recordset& rs, const QStringList& captions, int fields, const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return;
    QByteArray kinds, out;
    for (int c = 0; c < fields; ++c) {
        char k = 't';
        for (int r = 0; r < rs.recordCount(); ++r) {
            const QVariant v = rs.value(r, c);
            if (!v.isValid())
                continue;
            const int t = v.typeId();
            k = t == QMetaType::QDateTime ? 'd' : (t == QMetaType::LongLong || t == QMetaType::Double) ? 'n' : 't';
            break;
        }
        kinds += (c ? "\t" : "") + QByteArray(1, k);
    }
    out += kinds + '\n';
    for (int c = 0; c < fields; ++c)
        out += (c ? "\t" : "") + captions[c].trimmed().toUtf8();
    out += '\n';
    for (int r = 0; r < rs.recordCount(); ++r) {
        for (int c = 0; c < fields; ++c) {
            const QVariant v = rs.value(r, c);
            if (c)
                out += '\t';
            if (!v.isValid())
                out += "\\N";
            else if (v.typeId() == QMetaType::QDateTime)
                out += v.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")).toUtf8();
            else
                out += v.toString().toUtf8();
        }
        out += '\n';
    }
    f.write(out);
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
    QTemporaryDir dir;
    const QString cells = dir.filePath(QStringLiteral("cells.tsv"));
    writeCells(*rs, FrmPtSchListMH::captionList(), int(FrmPtSchListMH::fieldList().size()), cells);

    QString written;
    desktop::setOpener([&](const QString& path, QString*) {
        written = path;
        return true;
    });
    const QString floorBin = qEnvironmentVariable("FLOOR_XLSX");
    const int reps = 5;
    std::vector<double> ours, floor;
    for (int i = 0; i < reps; ++i) {
        QElapsedTimer t;
        t.start();
        f.control<QAbstractButton>(QStringLiteral("cmdExl"))->click();
        ours.push_back(double(t.nsecsElapsed()) / 1e6);
        if (written.isEmpty() || !boxes.boxes.empty()) {
            std::fprintf(stderr, "export failed: %s\n",
                         boxes.boxes.empty() ? "no workbook" : boxes.last().text.toUtf8().constData());
            return 1;
        }
        QFile::remove(written);
        written.clear();

        QProcess p;
        p.start(floorBin, {cells, dir.filePath(QStringLiteral("floor.xlsx"))});
        p.waitForFinished(-1);
        if (p.exitCode() != 0) {
            std::fprintf(stderr, "floor failed: %s\n", p.readAllStandardError().constData());
            return 1;
        }
        floor.push_back(p.readAllStandardOutput().trimmed().toDouble());
    }
    const double m = bench::median(ours), fl = bench::median(floor);
    std::printf("spreadsheet export of the movement list, median of %d runs\n", reps);
    std::printf("  %d rows x %d fields  client %8.0f ms  libxlsxwriter alone %8.0f ms  ratio %.2f\n", rs->recordCount(),
                int(FrmPtSchListMH::fieldList().size()), m, fl, m / fl);
    bench::figure("export-100000", m / fl, 1.2);
    return 0;
}

}  // namespace

int main(int argc, char** argv) { return bench::listMain(argc, argv, run); }
