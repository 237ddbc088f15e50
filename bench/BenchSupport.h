#pragma once
// What the benchmark programs share: the median, the process's memory
// figures, and a client state logged in to the benchmark's database.

#include "client/foundation/AppState.h"
#include "tests/support/TestDb.h"

#include <QFile>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace bench {

inline double median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// A kB figure of /proc/self/status ("VmRSS:", "VmHWM:"), -1 when unreadable.
inline long statusKb(const char* key) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').first().toLong();
    return -1;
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

}  // namespace bench
