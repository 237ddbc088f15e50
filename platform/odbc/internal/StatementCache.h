#pragma once
// Private to platform/odbc: nothing outside this folder includes it.

#include "platform/odbc/internal/Errors.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace odbc {

// A parameter's value where the driver reads it at SQLExecute, and how it is
// bound: a kept statement keeps its buffers bound from one use to the next,
// and binds a parameter again only when its type or its text's room changes.
struct ParamBuf {
    std::string text;
    qint64 i = 0;
    double d = 0;
    SQLLEN ind = 0;
    SQLSMALLINT ctype = 0;  // 0: not bound yet
    const void* bound = nullptr;
    SQLULEN room = 0;
};

namespace detail {

// A kept statement's result: its columns as described at its first use (a
// kept statement's text, and so its fields, stay as prepared), and buffers
// for a few rows bound to them, so that a use with a small result neither
// describes nor binds again. A larger result binds buffers of its own, and
// the next small one binds these again.
struct KeptResult {
    struct Field {
        QString name;
        SQLSMALLINT type = 0, digits = 0;
        SQLULEN size = 0;
    };
    static constexpr SQLULEN kRows = 16;
    std::vector<Field> fields;
    bool described = false, bound = false;
    std::vector<std::vector<char>> data;
    std::vector<std::vector<SQLLEN>> ind;
    SQLULEN fetched = 0;
};

}  // namespace detail

// The statements with parameters that a connection has prepared, by their
// text: each is prepared once and then only executed with new values, which
// spares the server a prepare and a close per statement. Bounded; the least
// recently used goes first. Beside them one handle for statements sent as
// text, so that a START TRANSACTION or a COMMIT does not make and free a
// handle each time. The handles die with the connection.
class StatementCache {
public:
    struct Entry {
        SQLHSTMT h = SQL_NULL_HSTMT;
        quint64 used = 0;
        std::vector<ParamBuf> params;  // bound to h
        detail::KeptResult result;
    };
    ~StatementCache() { clear(); }
    // The kept entry of sql, or null when it is not kept yet. Parameters
    // stay bound from its last use, which bound params of them; a use with
    // another count drops them first.
    Entry* find(const QString& sql, qsizetype params) {
        Node* node = nullptr;
        // A text its caller keeps (a statement made once) shares its buffer
        // with the key made from it: found by that, without hashing the text.
        if (auto f = byBuffer_.find(sql.constData()); f != byBuffer_.end() && f->second->first.size() == sql.size())
            node = f->second;
        if (!node) {
            auto it = map_.find(sql);
            if (it == map_.end())
                return nullptr;
            node = &*it;
        }
        Entry& e = node->second;
        e.used = ++tick_;
        if (e.params.size() != size_t(params)) {
            if (!SQL_SUCCEEDED(SQLFreeStmt(e.h, SQL_RESET_PARAMS)))
                fail(SQL_HANDLE_STMT, e.h, sql);
            e.params = std::vector<ParamBuf>(size_t(params));
        }
        return &e;
    }
    Entry& keep(const QString& sql, SQLHSTMT h, qsizetype params) {
        if (map_.size() >= kMax) {
            auto oldest = std::min_element(map_.begin(), map_.end(),
                                           [](const auto& a, const auto& b) { return a.second.used < b.second.used; });
            SQLFreeHandle(SQL_HANDLE_STMT, oldest->second.h);
            erase(oldest);
        }
        auto [it, added] = map_.try_emplace(sql);
        byBuffer_[it->first.constData()] = &*it;
        Entry& e = it->second;
        e.h = h;
        e.used = ++tick_;
        e.params = std::vector<ParamBuf>(size_t(params));
        return e;
    }
    // Forgets sql's handle (the caller frees it).
    void forget(const QString& sql) {
        if (auto it = map_.find(sql); it != map_.end())
            erase(it);
    }
    // The handle for statements sent as text, for one of them at a time:
    // SQL_NULL_HSTMT when it is in use (or not made yet). Given back closed.
    SQLHSTMT takeText() { return std::exchange(text_, SQLHSTMT(SQL_NULL_HSTMT)); }
    void giveText(SQLHSTMT h) {
        if (text_)
            SQLFreeHandle(SQL_HANDLE_STMT, h);
        else
            text_ = h;
    }
    void clear() {
        for (auto& [sql, e] : map_)
            SQLFreeHandle(SQL_HANDLE_STMT, e.h);
        map_.clear();
        byBuffer_.clear();
        if (text_)
            SQLFreeHandle(SQL_HANDLE_STMT, std::exchange(text_, SQLHSTMT(SQL_NULL_HSTMT)));
    }

private:
    static constexpr size_t kMax = 64;
    using Map = std::unordered_map<QString, Entry>;
    using Node = Map::value_type;
    void erase(Map::iterator it) {
        if (auto f = byBuffer_.find(it->first.constData()); f != byBuffer_.end() && f->second == &*it)
            byBuffer_.erase(f);
        map_.erase(it);
    }
    Map map_;
    std::unordered_map<const QChar*, Node*> byBuffer_;  // each key's own buffer
    quint64 tick_ = 0;
    SQLHSTMT text_ = SQL_NULL_HSTMT;
};

// One statement's use of a handle. A kept handle is closed (its result
// dropped) for its next use, which binds the parameters whose type or room
// changed and, fetching in blocks, every column again before it runs; a
// fetch row by row drops the bound columns first (readRows). The cache's
// handle for text goes back to it closed. One that failed, or one of a
// statement without parameters that is not the cache's, is freed.
struct Stmt {
    SQLHSTMT h = SQL_NULL_HSTMT;
    StatementCache* cache = nullptr;        // set while h is one of the cache's handles
    StatementCache::Entry* kept = nullptr;  // h's entry when it is a kept statement
    QString sql;
    bool ok = false;
    ~Stmt() {
        if (!h)
            return;
        if (cache && ok) {
            if (SQL_SUCCEEDED(SQLFreeStmt(h, SQL_CLOSE))) {
                if (!kept)
                    cache->giveText(h);
                return;
            }
            // Not fit for its next use: prepared again then.
            qCWarning(lcOdbc) << "a kept statement could not be reset; dropped:" << sql;
        }
        if (kept)
            cache->forget(sql);
        SQLFreeHandle(SQL_HANDLE_STMT, h);
    }
};

// Runs sql with params on dbc: a statement without parameters directly on a
// new handle (on the cache's handle for text when its result is not read:
// nothing binds columns to it), one with parameters on the handle the cache
// keeps prepared (on a handle of its own without a cache).
void runStatement(SQLHDBC dbc, StatementCache* cache, Stmt& st, const QString& sql, const QVariantList& params,
                  bool resultRead = true);

// The connection's driver handles and its prepared statements.
struct Connection::Handles {
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    bool open = false;
    StatementCache statements;
};

}  // namespace odbc
