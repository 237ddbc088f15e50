#include "platform/odbc/internal/RecordsetData.h"
#include "platform/odbc/internal/StatementCache.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>

namespace odbc {

bool Connection::appendRows(Recordset::Data& x, const QString& sql, const QVariantList& params, bool rowMode,
                            size_t expectRows) {
    Stmt st;
    runStatement(h->dbc, &h->statements, st, sql, params);
    const bool whole = readRows(x, st.h, sql, rowMode, expectRows, st.kept ? &st.kept->result : nullptr);
    st.ok = true;
    return whole;
}

namespace {

// The reading steps of Connection::readRows. Those that take the result are
// templates on its type (Recordset::Data), which only its class may name.

using detail::KeptResult;

// One field as the driver describes it.
KeptResult::Field describeField(SQLHSTMT stmt, const QString& sql, SQLSMALLINT c) {
    SQLCHAR name[256];
    SQLSMALLINT nameLen = 0, nullable = 0;
    KeptResult::Field f;
    check(
        SQLDescribeCol(stmt, SQLUSMALLINT(c + 1), name, sizeof name, &nameLen, &f.type, &f.size, &f.digits, &nullable),
        SQL_HANDLE_STMT, stmt, sql);
    f.name = QString::fromUtf8(reinterpret_cast<char*>(name));
    return f;
}

// A kept statement's columns are described at its first use only.
void describeKept(SQLHSTMT stmt, const QString& sql, KeptResult& kept, SQLSMALLINT ncols) {
    if (kept.described && kept.fields.size() == size_t(ncols))
        return;
    kept.described = kept.bound = false;
    kept.fields.assign(size_t(ncols), {});
    for (SQLSMALLINT c = 0; c < ncols; ++c)
        kept.fields[size_t(c)] = describeField(stmt, sql, c);
    kept.described = true;
}

// The result's columns (when x has none yet, with room for room rows) and
// each one's size; true when a text is too wide to fetch in blocks.
template <class Data>
bool describeColumns(Data& x, SQLHSTMT stmt, const QString& sql, const KeptResult* kept, SQLSMALLINT ncols,
                     bool describe, size_t room, std::vector<SQLULEN>& widths) {
    widths.assign(size_t(ncols), 0);
    bool wide = false;
    for (SQLSMALLINT c = 0; c < ncols; ++c) {
        const KeptResult::Field f = kept ? kept->fields[size_t(c)] : describeField(stmt, sql, c);
        Column& col = x.cols[size_t(c)];
        if (describe) {
            col.name = f.name;
            col.type = typeOf(f.type);
            col.scale = f.digits;
            col.later = x.filledLater.contains(col.name);
            if (!col.later)
                col.reserve(room);
        }
        widths[size_t(c)] = f.size;
        if (col.type == ColType::Text && !col.later && (f.size == 0 || f.size > 4096))
            wide = true;
    }
    return wide;
}

// The C type the driver writes a column's values in.
SQLSMALLINT cTypeOf(ColType t) {
    switch (t) {
        case ColType::Int:
            return SQL_C_SBIGINT;
        case ColType::Double:
            return SQL_C_DOUBLE;
        case ColType::DateTime:
            return SQL_C_TYPE_TIMESTAMP;
        case ColType::Decimal:
        case ColType::Text:
            break;
    }
    return SQL_C_CHAR;
}

// The bytes of a text the driver wrote into a buffer of width bytes.
size_t textBytes(SQLLEN ind, SQLLEN width) {
    return (ind == SQL_NO_TOTAL || ind >= width) ? size_t(width - 1) : size_t(ind);
}

// The one conversion from what the driver wrote at p (n bytes, for texts and
// decimals) to the column store, for a column of type T.
template <ColType T>
void append(Column& col, bool isNull, const char* p, size_t n) {
    col.nulls.push_back(isNull);
    if constexpr (T == ColType::Int) {
        qint64 v = 0;
        if (!isNull)
            std::memcpy(&v, p, sizeof v);
        col.addInt(v);
    } else if constexpr (T == ColType::Double) {
        double v = 0;
        if (!isNull)
            std::memcpy(&v, p, sizeof v);
        col.dbls.push_back(v);
    } else if constexpr (T == ColType::Decimal) {
        col.addDecimal(isNull ? std::string_view("0") : std::string_view(p, n));
    } else if constexpr (T == ColType::DateTime) {
        SQL_TIMESTAMP_STRUCT t{};
        if (!isNull)
            std::memcpy(&t, p, sizeof t);
        col.ints.push_back(isNull ? 0 : packTimestamp(t));
    } else {
        const std::string_view v = isNull ? std::string_view() : std::string_view(p, n);
        col.text.add(v.data(), v.size());
    }
}

// f(std::integral_constant<ColType, t>) for the column type t.
template <class F>
void byType(ColType t, F&& f) {
    switch (t) {
        case ColType::Int:
            return f(std::integral_constant<ColType, ColType::Int>());
        case ColType::Double:
            return f(std::integral_constant<ColType, ColType::Double>());
        case ColType::Decimal:
            return f(std::integral_constant<ColType, ColType::Decimal>());
        case ColType::DateTime:
            return f(std::integral_constant<ColType, ColType::DateTime>());
        case ColType::Text:
            return f(std::integral_constant<ColType, ColType::Text>());
    }
}

// One column's buffer for a block of rows.
struct Buf {
    char* data = nullptr;
    SQLLEN* ind = nullptr;
    SQLLEN width = 0;
    SQLSMALLINT ctype = SQL_C_CHAR;
};

// Each bound column's C type and width; the bytes of one row.
template <class Data>
size_t layBuffers(const Data& x, const std::vector<SQLULEN>& widths, std::vector<Buf>& bufs) {
    size_t rowBytes = 0;
    for (size_t c = 0; c < bufs.size(); ++c) {
        Buf& b = bufs[c];
        const ColType t = x.cols[c].type;
        if (x.cols[c].later)
            continue;  // left unbound: the driver writes it nowhere
        b.ctype = cTypeOf(t);
        b.width = t == ColType::Int || t == ColType::Double ? SQLLEN(sizeof(qint64))
                  : t == ColType::DateTime                  ? SQLLEN(sizeof(SQL_TIMESTAMP_STRUCT))
                  : t == ColType::Decimal                   ? SQLLEN(widths[c] + 4)
                                                            : SQLLEN(widths[c] * 4 + 1);
        rowBytes += size_t(b.width) + sizeof(SQLLEN);
    }
    return rowBytes;
}

// The buffers of a block of rows: the kept statement's when small, else x's
// own (kept for the next page of the result: made once, never cleared, the
// driver writes each value before it is read); bound unless already bound.
template <class Data>
void bindBuffers(Data& x, SQLHSTMT stmt, const QString& sql, KeptResult* kept, bool small, SQLULEN rows,
                 SQLULEN& fetched, std::vector<Buf>& bufs, std::vector<std::vector<SQLLEN>>& ownInd) {
    const size_t ncols = bufs.size();
    const bool bind = !small || !kept->bound;
    if (kept && !small)
        kept->bound = false;  // the columns go to this use's own buffers
    if (small && bind) {
        kept->data.assign(ncols, {});
        kept->ind.assign(ncols, std::vector<SQLLEN>(rows));
    }
    // Without the count of fetched rows every block would look empty.
    if (bind) {
        check(SQLSetStmtAttr(stmt, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQL_BIND_BY_COLUMN), 0),
              SQL_HANDLE_STMT, stmt, sql);
        check(SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(rows), 0), SQL_HANDLE_STMT,
              stmt, sql);
        check(SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0), SQL_HANDLE_STMT, stmt, sql);
    }
    ownInd.assign(small ? 0 : ncols, {});
    if (!small && x.blocks.size() < ncols)
        x.blocks.resize(ncols);
    for (size_t c = 0; c < ncols; ++c) {
        Buf& b = bufs[c];
        if (x.cols[c].later)
            continue;
        const size_t bytes = size_t(b.width) * rows;
        if (small) {
            std::vector<char>& block = kept->data[c];
            if (block.size() < bytes)
                block.resize(bytes);
            b.data = block.data();
            b.ind = kept->ind[c].data();
        } else {
            ownInd[c].resize(rows);
            b.ind = ownInd[c].data();
            auto& block = x.blocks[c];
            if (block.size < bytes) {
                block.size = bytes;
                block.data = std::make_unique_for_overwrite<char[]>(block.size);
            }
            b.data = block.data.get();
        }
        if (bind)
            check(SQLBindCol(stmt, SQLUSMALLINT(c + 1), b.ctype, b.data, b.width, b.ind), SQL_HANDLE_STMT, stmt, sql);
    }
    if (small)
        kept->bound = true;
}

// Appends the rows of a fetched block, one switch per column and block, not
// per value.
template <class Data>
void appendBlock(Data& x, const std::vector<Buf>& bufs, SQLULEN fetched) {
    for (size_t c = 0; c < bufs.size(); ++c) {
        Column& col = x.cols[c];
        if (col.later)
            continue;
        const Buf& b = bufs[c];
        byType(col.type, [&](auto t) {
            constexpr ColType T = decltype(t)::value;
            for (SQLULEN r = 0; r < fetched; ++r) {
                const SQLLEN ind = b.ind[r];
                const bool text = T == ColType::Decimal || T == ColType::Text;
                append<T>(col, ind == SQL_NULL_DATA, b.data + r * b.width, text ? textBytes(ind, b.width) : 0);
            }
        });
    }
    x.rows += int(fetched);
}

// Blocks of rows into bound buffers; false when a value came back cut.
template <class Data>
bool readBlocks(Data& x, SQLHSTMT stmt, const QString& sql, KeptResult* kept, SQLLEN known,
                const std::vector<SQLULEN>& widths) {
    std::vector<Buf> bufs(widths.size());
    const size_t rowBytes = layBuffers(x, widths, bufs);
    // Blocks of up to 1,024 rows and about kBlockBytes, no larger than
    // the result when the driver knows its size (it holds the whole
    // result): a one-row result needs buffers for one row, and wide rows
    // (texts sized for their longest value) fetch fewer at a time.
    constexpr size_t kBlockBytes = size_t(128) << 10;
    // A kept statement's small result goes to the buffers bound at an
    // earlier use: nothing to allocate or bind.
    const bool small = kept && known >= 0 && SQLULEN(known) <= KeptResult::kRows;
    const SQLULEN rows = small ? KeptResult::kRows
                               : std::min<SQLULEN>(known > 0 && known < 1024 ? SQLULEN(known) : 1024,
                                                   std::max<SQLULEN>(16, kBlockBytes / std::max<size_t>(1, rowBytes)));
    SQLULEN ownFetched = 0;
    SQLULEN& fetched = small ? kept->fetched : ownFetched;
    std::vector<std::vector<SQLLEN>> ownInd;
    bindBuffers(x, stmt, sql, kept, small, rows, fetched, bufs, ownInd);
    for (SQLRETURN rc; (rc = fetchNext(stmt, sql)) != SQL_NO_DATA;) {
        if (rc == SQL_SUCCESS_WITH_INFO && hasTruncation(stmt))
            return false;
        appendBlock(x, bufs, fetched);
    }
    return true;
}

// The value of field n of the current row, any width, appended to col.
void appendFetched(Column& col, SQLHSTMT stmt, const QString& sql, SQLUSMALLINT n) {
    SQLLEN ind = 0;
    if (col.type != ColType::Text) {
        alignas(SQL_TIMESTAMP_STRUCT) alignas(qint64) char buf[128] = {};
        const SQLSMALLINT ctype = cTypeOf(col.type);
        const SQLLEN room = ctype == SQL_C_CHAR ? SQLLEN(sizeof buf) : 0;
        check(SQLGetData(stmt, n, ctype, buf, room, &ind), SQL_HANDLE_STMT, stmt, sql);
        const bool isNull = ind == SQL_NULL_DATA;
        const size_t n = col.type == ColType::Decimal && !isNull ? std::strlen(buf) : 0;
        byType(col.type, [&](auto t) { append<decltype(t)::value>(col, isNull, buf, n); });
        return;
    }
    char buf[4096];
    std::string value;
    bool isNull = false;
    for (;;) {
        const SQLRETURN g = SQLGetData(stmt, n, SQL_C_CHAR, buf, sizeof buf, &ind);
        if (g == SQL_NO_DATA)
            break;
        check(g, SQL_HANDLE_STMT, stmt, sql);
        if (ind == SQL_NULL_DATA) {
            isNull = true;
            break;
        }
        value.append(buf, textBytes(ind, SQLLEN(sizeof buf)));
        if (g == SQL_SUCCESS)
            break;
    }
    append<ColType::Text>(col, isNull, value.data(), value.size());
}

// Row by row with SQLGetData: any width. A kept handle may still hold the
// columns and the block of an earlier use.
template <class Data>
void readByRow(Data& x, SQLHSTMT stmt, const QString& sql, KeptResult* kept) {
    if (kept)
        kept->bound = false;
    check(SQLFreeStmt(stmt, SQL_UNBIND), SQL_HANDLE_STMT, stmt, sql);
    check(SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, nullptr, 0), SQL_HANDLE_STMT, stmt, sql);
    check(SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(SQLULEN(1)), 0), SQL_HANDLE_STMT,
          stmt, sql);
    while (fetchNext(stmt, sql) != SQL_NO_DATA) {
        for (size_t c = 0; c < x.cols.size(); ++c)
            if (!x.cols[c].later)
                appendFetched(x.cols[c], stmt, sql, SQLUSMALLINT(c + 1));
        ++x.rows;
    }
}

}  // namespace

bool Connection::readRows(Recordset::Data& x, void* handle, const QString& sql, bool rowMode, size_t expectRows,
                          detail::KeptResult* kept) {
    const SQLHSTMT stmt = static_cast<SQLHSTMT>(handle);
    SQLSMALLINT ncols = 0;
    check(SQLNumResultCols(stmt, &ncols), SQL_HANDLE_STMT, stmt, sql);
    const bool describe = x.cols.empty();
    if (describe)
        x.cols.assign(ncols, {});
    else if (size_t(ncols) != x.cols.size())
        usage(QStringLiteral("The pages of a result differ in their fields."));
    if (kept)
        describeKept(stmt, sql, *kept, ncols);
    // The driver holds the whole result before the first fetch, so it knows
    // how many rows came.
    SQLLEN known = -1;
    if (!SQL_SUCCEEDED(SQLRowCount(stmt, &known)))
        known = -1;
    // Room for the rows there are: those the caller counted, else these.
    const size_t room = expectRows ? expectRows : known > 0 ? size_t(known) : 0;
    if (describe)
        x.report.reservedRows = std::max(x.report.reservedRows, qint64(room));
    std::vector<SQLULEN> widths;
    const bool wide = describeColumns(x, stmt, sql, kept, ncols, describe, room, widths);
    if (ncols == 0)
        return true;
    if (rowMode || wide) {
        readByRow(x, stmt, sql, kept);
        return true;
    }
    return readBlocks(x, stmt, sql, kept, known, widths);
}

void Connection::appendWhole(Recordset::Data& x, const QString& sql, const QVariantList& params, size_t expectRows) {
    x.released = false;
    x.report.pages = 1;
    for (bool rowMode : {false, true}) {
        x.cols.clear();
        x.rows = 0;
        if (appendRows(x, sql, params, rowMode, expectRows))
            return;
    }
}

void Connection::finishResult(Recordset::Data& x) {
    std::vector<Recordset::Data::Block>().swap(x.blocks);
    // Growth left spare capacity behind; give it back.
    for (auto& col : x.cols) {
        col.text.shrink();
        col.ints.shrink_to_fit();
        col.ints32.shrink_to_fit();
        col.dbls.shrink_to_fit();
        col.nulls.shrink_to_fit();
    }
    if (x.rows >= kTrimAfterRows && !x.released)
        releaseFreedPages();
}

void Connection::fetchInto(Recordset& rs, const QString& sql, const QVariantList& params) {
    if (!isOpen())
        usage(QStringLiteral("Operation is not allowed when the object is closed."));
    auto fresh = std::make_unique<Recordset::Data>();
    Recordset::Data& x = *fresh;
    x.conn = this;
    x.sql = sql;
    x.params = params;
    appendWhole(x, sql, params);
    finishResult(x);
    rs.d = std::move(fresh);
    rs.d->pos = 0;
}

}  // namespace odbc
