#pragma once
// Shared pieces of the benchmarks: medians, the process's memory figures, a
// client state logged in to the benchmark's database, the `mariadb` client
// as the floor (its time and the text it fetches), and the figure line.

#include "client/foundation/AppState.h"
#include "client/queries/CriteriaBuilder.h"
#include "platform/prompt/Prompt.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TestDb.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace bench {

inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// kB figures of /proc/self/status ("VmRSS:", "VmHWM:").
inline long statusKb(const char* key) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').first().toLong();
    return -1;
}

// Starts VmHWM again from the current resident size.
inline void resetPeak() {
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

// st connected to the benchmark's database as an administrator with the
// Chinese texts, the list windows set to every kind; false (said) on failure.
inline bool openListState(AppState& st) {
    try {
        st.gConn.open(TestDb::connectionString());
        st.gLangCol = {QStringLiteral("eng"), QStringLiteral("chs"), QStringLiteral("cht")};
        st.gLangIdx = 2;
        st.gLangRs = std::make_unique<odbc::Recordset>(
            st.gConn.query(QStringLiteral("select id,eng,chs from tb_lang where id>280")));
    } catch (const odbc::DbError& e) {
        std::fprintf(stderr, "no database: %s\n", e.description().toUtf8().constData());
        return false;
    }
    st.gUserRole = 1;
    st.gSchKind = 9;  // all kinds
    return true;
}

// A list benchmark's main(): run(argc, argv, st, boxes) in an offscreen
// application, any box recorded instead of shown, st logged in (1, said, if
// it cannot be).
using ListRun = int (*)(int argc, char** argv, AppState& st, prompt::ScriptedPrompter& boxes);
inline int listMain(int argc, char** argv, ListRun run) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    prompt::ScriptedPrompter boxes;
    AppState st;
    if (!openListState(st))
        return 1;
    return run(argc, argv, st, boxes);
}

// The statement with its values written in as literals, for the mariadb client.
inline QString literal(const LastSearch& s) {
    QString out;
    int v = 0;
    for (const QChar c : s.sql) {
        if (c == QLatin1Char('?') && v < s.values.size()) {
            const QVariant& x = s.values[v++];
            if (x.typeId() == QMetaType::QString) {
                QString t = x.toString();
                t.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('\''), QStringLiteral("''"));
                out += QLatin1Char('\'') + t + QLatin1Char('\'');
            } else {
                out += x.toString();
            }
        } else {
            out += c;
        }
    }
    return out;
}

// The mariadb client on the benchmark's server, tab-separated with no
// headers, then the given arguments.
inline QStringList clientCommand(const QStringList& more) {
    return QStringList{QStringLiteral("--defaults-file=") + TestDb::clientOptions(),
                       QStringLiteral("--socket=") + qEnvironmentVariable("SKEV_TEST_SOCKET"),
                       QStringLiteral("--default-character-set=utf8mb4"), QStringLiteral("-N"), QStringLiteral("-B")} +
           more;
}

inline QStringList clientArgs(const QString& sql) {
    return clientCommand({QStringLiteral("--quick"), QStringLiteral("verezover"), QStringLiteral("-e"), sql});
}

// Wall time of the mariadb client fetching the statement to /dev/null.
inline double clientMs(const QString& sql) {
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    p.start(QStringLiteral("mariadb"), clientArgs(sql));
    p.waitForFinished(-1);
    const double ms = double(t.nsecsElapsed()) / 1e6;
    if (p.exitCode() != 0)
        std::fprintf(stderr, "mariadb failed: %s\n", p.readAllStandardError().constData());
    return ms;
}

// Bytes of text the mariadb client fetches for the statement.
inline qint64 clientBytes(const QString& sql) {
    QProcess p;
    p.start(QStringLiteral("mariadb"), clientArgs(sql));
    qint64 n = 0;
    while (p.waitForReadyRead(-1))
        n += p.readAllStandardOutput().size();
    p.waitForFinished(-1);
    return n + p.readAllStandardOutput().size();
}

// The figure line every benchmark prints (the run scripts read it).
inline void figure(const std::string& name, double ratio, double goal) {
    std::printf("bench: %s ratio %.2f goal <= %g\n", name.c_str(), ratio, goal);
}

}  // namespace bench
