#pragma once
// Private to platform/odbc: nothing outside this folder includes it.

#include "platform/odbc/internal/Errors.h"

#include <algorithm>
#include <string>
#include <unordered_map>

namespace odbc {

// The statements with parameters that a connection has prepared, by their
// text: each is prepared once and then only executed with new values, which
// spares the server a prepare and a close per statement. Bounded; the least
// recently used goes first. The handles die with the connection.
class StatementCache {
public:
    ~StatementCache() { clear(); }
    // The prepared handle of sql, or SQL_NULL_HSTMT when it is not kept yet.
    // Parameters stay bound from its last use, which bound params of them;
    // a use with another count drops them first.
    SQLHSTMT find(const QString& sql, qsizetype params) {
        auto it = map_.find(sql);
        if (it == map_.end())
            return SQL_NULL_HSTMT;
        it->second.used = ++tick_;
        if (it->second.params != params) {
            it->second.params = params;
            if (!SQL_SUCCEEDED(SQLFreeStmt(it->second.h, SQL_RESET_PARAMS)))
                fail(SQL_HANDLE_STMT, it->second.h, sql);
        }
        return it->second.h;
    }
    void keep(const QString& sql, SQLHSTMT h, qsizetype params) {
        if (map_.size() >= kMax) {
            auto oldest = std::min_element(map_.begin(), map_.end(),
                                           [](const auto& a, const auto& b) { return a.second.used < b.second.used; });
            SQLFreeHandle(SQL_HANDLE_STMT, oldest->second.h);
            map_.erase(oldest);
        }
        map_[sql] = {h, ++tick_, params};
    }
    // Forgets sql's handle (the caller frees it).
    void forget(const QString& sql) { map_.erase(sql); }
    void clear() {
        for (auto& [sql, e] : map_)
            SQLFreeHandle(SQL_HANDLE_STMT, e.h);
        map_.clear();
    }

private:
    static constexpr size_t kMax = 64;
    struct Entry {
        SQLHSTMT h;
        quint64 used;
        qsizetype params;
    };
    std::unordered_map<QString, Entry> map_;
    quint64 tick_ = 0;
};

// One statement's use of a handle. A kept handle is closed (its result
// dropped) for its next use, which binds every parameter and, fetching in
// blocks, every column again before it runs; a fetch row by row drops the
// bound columns first (readRows). One that failed, or one of a statement
// without parameters, is freed.
struct Stmt {
    SQLHSTMT h = SQL_NULL_HSTMT;
    StatementCache* cache = nullptr;  // set while h is a kept handle
    QString sql;
    bool ok = false;
    ~Stmt() {
        if (!h)
            return;
        if (cache && ok) {
            if (SQL_SUCCEEDED(SQLFreeStmt(h, SQL_CLOSE)))
                return;
            // Not fit for its next use: prepared again then.
            qCWarning(lcOdbc) << "a kept statement could not be reset; dropped:" << sql;
        }
        if (cache)
            cache->forget(sql);
        SQLFreeHandle(SQL_HANDLE_STMT, h);
    }
};

// Parameter buffers must outlive SQLExecute.
struct ParamBuf {
    std::string text;
    qint64 i = 0;
    double d = 0;
    SQLLEN ind = 0;
};

// Runs sql with params on dbc: a statement without parameters directly on a
// new handle, one with parameters on the handle the cache keeps prepared (on
// a handle of its own without a cache).
void runStatement(SQLHDBC dbc, StatementCache* cache, Stmt& st, const QString& sql, const QVariantList& params);

// The connection's driver handles and its prepared statements.
struct Connection::Handles {
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    bool open = false;
    StatementCache statements;
};

}  // namespace odbc
