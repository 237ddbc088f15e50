#include "platform/odbc/internal/RecordsetData.h"
#include "platform/odbc/internal/StatementCache.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

namespace odbc {

bool Connection::appendRows(Recordset::Data& x, const QString& sql, const QVariantList& params, bool rowMode,
                            size_t expectRows) {
    Stmt st;
    runStatement(h->dbc, &h->statements, st, sql, params);
    const bool whole = readRows(x, st.h, sql, rowMode, expectRows, st.kept ? &st.kept->result : nullptr);
    st.ok = true;
    return whole;
}

bool Connection::readRows(Recordset::Data& x, void* handle, const QString& sql, bool rowMode, size_t expectRows,
                          detail::KeptResult* kept) {
    using detail::KeptResult;
    const SQLHSTMT stmt = static_cast<SQLHSTMT>(handle);
    SQLSMALLINT ncols = 0;
    check(SQLNumResultCols(stmt, &ncols), SQL_HANDLE_STMT, stmt, sql);
    const bool describe = x.cols.empty();
    if (describe)
        x.cols.assign(ncols, {});
    else if (size_t(ncols) != x.cols.size())
        usage(QStringLiteral("The pages of a result differ in their fields."));
    // A kept statement's columns are described at its first use only.
    if (kept && (!kept->described || kept->fields.size() != size_t(ncols))) {
        kept->described = kept->bound = false;
        kept->fields.assign(size_t(ncols), {});
        for (SQLSMALLINT c = 0; c < ncols; ++c) {
            SQLCHAR name[256];
            SQLSMALLINT nameLen = 0, nullable = 0;
            KeptResult::Field& f = kept->fields[size_t(c)];
            check(SQLDescribeCol(stmt, SQLUSMALLINT(c + 1), name, sizeof name, &nameLen, &f.type, &f.size, &f.digits,
                                 &nullable),
                  SQL_HANDLE_STMT, stmt, sql);
            f.name = QString::fromUtf8(reinterpret_cast<char*>(name));
        }
        kept->described = true;
    }
    // The driver holds the whole result before the first fetch, so it knows
    // how many rows came.
    SQLLEN known = -1;
    if (!SQL_SUCCEEDED(SQLRowCount(stmt, &known)))
        known = -1;
    // Room for the rows there are: those the caller counted, else these.
    const size_t room = expectRows ? expectRows : known > 0 ? size_t(known) : 0;
    if (describe)
        x.report.reservedRows = std::max(x.report.reservedRows, qint64(room));
    std::vector<SQLULEN> widths(ncols);
    bool wide = false;
    for (SQLSMALLINT c = 0; c < ncols; ++c) {
        SQLCHAR name[256];
        SQLSMALLINT nameLen = 0, type = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        if (kept) {
            const KeptResult::Field& f = kept->fields[size_t(c)];
            type = f.type;
            digits = f.digits;
            size = f.size;
        } else {
            check(SQLDescribeCol(stmt, SQLUSMALLINT(c + 1), name, sizeof name, &nameLen, &type, &size, &digits,
                                 &nullable),
                  SQL_HANDLE_STMT, stmt, sql);
        }
        if (describe) {
            x.cols[c].name = kept ? kept->fields[size_t(c)].name : QString::fromUtf8(reinterpret_cast<char*>(name));
            x.cols[c].type = typeOf(type);
            x.cols[c].scale = digits;
            x.cols[c].later = x.filledLater.contains(x.cols[c].name);
            if (!x.cols[c].later)
                x.cols[c].reserve(room);
        }
        widths[c] = size;
        if (x.cols[c].type == ColType::Text && !x.cols[c].later && (size == 0 || size > 4096))
            wide = true;
    }
    if (ncols == 0)
        return true;
    if (wide)
        rowMode = true;

    if (!rowMode) {
        struct Buf {
            char* data = nullptr;
            SQLLEN* ind = nullptr;
            SQLLEN width = 0;
            SQLSMALLINT ctype = SQL_C_CHAR;
        };
        std::vector<Buf> bufs(ncols);
        size_t rowBytes = 0;
        for (SQLSMALLINT c = 0; c < ncols; ++c) {
            Buf& b = bufs[c];
            if (x.cols[c].later)
                continue;  // left unbound: the driver writes it nowhere
            switch (x.cols[c].type) {
                case ColType::Int:
                    b.width = sizeof(qint64);
                    b.ctype = SQL_C_SBIGINT;
                    break;
                case ColType::Double:
                    b.width = sizeof(double);
                    b.ctype = SQL_C_DOUBLE;
                    break;
                case ColType::Decimal:
                    b.width = SQLLEN(widths[c] + 4);
                    break;
                case ColType::DateTime:
                    b.width = sizeof(SQL_TIMESTAMP_STRUCT);
                    b.ctype = SQL_C_TYPE_TIMESTAMP;
                    break;
                default:
                    b.width = SQLLEN(widths[c] * 4 + 1);
                    break;
            }
            rowBytes += size_t(b.width) + sizeof(SQLLEN);
        }
        // Blocks of up to 1,024 rows and about kBlockBytes, no larger than
        // the result when the driver knows its size (it holds the whole
        // result): a one-row result needs buffers for one row, and wide rows
        // (texts sized for their longest value) fetch fewer at a time.
        constexpr size_t kBlockBytes = size_t(128) << 10;
        // A kept statement's small result goes to the buffers bound at an
        // earlier use: nothing to allocate or bind.
        const bool small = kept && known >= 0 && SQLULEN(known) <= KeptResult::kRows;
        const SQLULEN kBlock =
            small ? KeptResult::kRows
                  : std::min<SQLULEN>(known > 0 && known < 1024 ? SQLULEN(known) : 1024,
                                      std::max<SQLULEN>(16, kBlockBytes / std::max<size_t>(1, rowBytes)));
        SQLULEN ownFetched = 0;
        SQLULEN& fetched = small ? kept->fetched : ownFetched;
        const bool bind = !small || !kept->bound;
        if (kept && !small)
            kept->bound = false;  // the columns go to this use's own buffers
        if (small && bind) {
            kept->data.assign(size_t(ncols), {});
            kept->ind.assign(size_t(ncols), std::vector<SQLLEN>(kBlock));
        }
        // Without the count of fetched rows every block would look empty.
        if (bind) {
            check(SQLSetStmtAttr(stmt, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQL_BIND_BY_COLUMN), 0),
                  SQL_HANDLE_STMT, stmt, sql);
            check(SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(kBlock), 0),
                  SQL_HANDLE_STMT, stmt, sql);
            check(SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0), SQL_HANDLE_STMT, stmt, sql);
        }
        std::vector<std::vector<SQLLEN>> ownInd(small ? 0 : size_t(ncols));
        // Kept for the next page of the result: made once, never cleared
        // (the driver writes each value before it is read).
        if (!small && x.blocks.size() < size_t(ncols))
            x.blocks.resize(size_t(ncols));
        for (SQLSMALLINT c = 0; c < ncols; ++c) {
            Buf& b = bufs[c];
            if (x.cols[c].later)
                continue;
            if (small) {
                std::vector<char>& block = kept->data[size_t(c)];
                if (block.size() < size_t(b.width) * kBlock)
                    block.resize(size_t(b.width) * kBlock);
                b.data = block.data();
                b.ind = kept->ind[size_t(c)].data();
            } else {
                ownInd[size_t(c)].resize(kBlock);
                b.ind = ownInd[size_t(c)].data();
                Recordset::Data::Block& block = x.blocks[size_t(c)];
                if (block.size < size_t(b.width) * kBlock) {
                    block.size = size_t(b.width) * kBlock;
                    block.data = std::make_unique_for_overwrite<char[]>(block.size);
                }
                b.data = block.data.get();
            }
            if (bind)
                check(SQLBindCol(stmt, SQLUSMALLINT(c + 1), b.ctype, b.data, b.width, b.ind), SQL_HANDLE_STMT, stmt,
                      sql);
        }
        if (small)
            kept->bound = true;
        for (SQLRETURN rc; (rc = fetchNext(stmt, sql)) != SQL_NO_DATA;) {
            if (rc == SQL_SUCCESS_WITH_INFO && hasTruncation(stmt))
                return false;
            for (SQLSMALLINT c = 0; c < ncols; ++c) {
                auto& col = x.cols[c];
                if (col.later)
                    continue;
                const Buf& b = bufs[c];
                // One switch per column and block, not per value.
                const auto each = [&](auto&& add) {
                    for (SQLULEN r = 0; r < fetched; ++r) {
                        const bool isNull = b.ind[r] == SQL_NULL_DATA;
                        col.nulls.push_back(isNull);
                        add(isNull, b.data + r * b.width, b.ind[r]);
                    }
                };
                const auto textOf = [&](const char* p, SQLLEN ind) {
                    return std::string_view(p, size_t(std::min<SQLLEN>(ind, b.width - 1)));
                };
                switch (col.type) {
                    case ColType::Int:
                        each([&](bool isNull, const char* p, SQLLEN) {
                            qint64 v = 0;
                            if (!isNull)
                                std::memcpy(&v, p, sizeof v);
                            col.addInt(v);
                        });
                        break;
                    case ColType::Double:
                        each([&](bool isNull, const char* p, SQLLEN) {
                            double v = 0;
                            if (!isNull)
                                std::memcpy(&v, p, sizeof v);
                            col.dbls.push_back(v);
                        });
                        break;
                    case ColType::Decimal:
                        each([&](bool isNull, const char* p, SQLLEN ind) {
                            col.addDecimal(isNull ? std::string_view("0") : textOf(p, ind));
                        });
                        break;
                    case ColType::DateTime:
                        each([&](bool isNull, const char* p, SQLLEN) {
                            SQL_TIMESTAMP_STRUCT t{};
                            if (!isNull)
                                std::memcpy(&t, p, sizeof t);
                            col.ints.push_back(isNull ? 0 : packTimestamp(t));
                        });
                        break;
                    case ColType::Text:
                        each([&](bool isNull, const char* p, SQLLEN ind) {
                            const std::string_view v = isNull ? std::string_view() : textOf(p, ind);
                            col.text.add(v.data(), v.size());
                        });
                        break;
                }
            }
            x.rows += int(fetched);
        }
        return true;
    }

    // Row by row with SQLGetData: any width. A kept handle may still hold
    // the columns and the block of an earlier use.
    if (kept)
        kept->bound = false;
    check(SQLFreeStmt(stmt, SQL_UNBIND), SQL_HANDLE_STMT, stmt, sql);
    check(SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, nullptr, 0), SQL_HANDLE_STMT, stmt, sql);
    check(SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(SQLULEN(1)), 0), SQL_HANDLE_STMT,
          stmt, sql);
    while (fetchNext(stmt, sql) != SQL_NO_DATA) {
        for (SQLSMALLINT c = 0; c < ncols; ++c) {
            auto& col = x.cols[c];
            if (col.later)
                continue;
            SQLLEN ind = 0;
            const SQLUSMALLINT n = SQLUSMALLINT(c + 1);
            switch (col.type) {
                case ColType::Int: {
                    qint64 v = 0;
                    check(SQLGetData(stmt, n, SQL_C_SBIGINT, &v, 0, &ind), SQL_HANDLE_STMT, stmt, sql);
                    col.nulls.push_back(ind == SQL_NULL_DATA);
                    col.addInt(ind == SQL_NULL_DATA ? 0 : v);
                    break;
                }
                case ColType::Double: {
                    double v = 0;
                    check(SQLGetData(stmt, n, SQL_C_DOUBLE, &v, 0, &ind), SQL_HANDLE_STMT, stmt, sql);
                    col.nulls.push_back(ind == SQL_NULL_DATA);
                    col.dbls.push_back(ind == SQL_NULL_DATA ? 0 : v);
                    break;
                }
                case ColType::Decimal: {
                    char buf[128];
                    check(SQLGetData(stmt, n, SQL_C_CHAR, buf, sizeof buf, &ind), SQL_HANDLE_STMT, stmt, sql);
                    col.nulls.push_back(ind == SQL_NULL_DATA);
                    col.addDecimal(ind == SQL_NULL_DATA ? std::string_view("0") : std::string_view(buf));
                    break;
                }
                case ColType::DateTime: {
                    SQL_TIMESTAMP_STRUCT t{};
                    check(SQLGetData(stmt, n, SQL_C_TYPE_TIMESTAMP, &t, 0, &ind), SQL_HANDLE_STMT, stmt, sql);
                    col.nulls.push_back(ind == SQL_NULL_DATA);
                    col.ints.push_back(ind == SQL_NULL_DATA ? 0 : packTimestamp(t));
                    break;
                }
                case ColType::Text: {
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
                        const size_t got =
                            (ind == SQL_NO_TOTAL || ind >= SQLLEN(sizeof buf)) ? sizeof buf - 1 : size_t(ind);
                        value.append(buf, got);
                        if (g == SQL_SUCCESS)
                            break;
                    }
                    col.nulls.push_back(isNull);
                    col.text.add(value.data(), value.size());
                    break;
                }
            }
        }
        ++x.rows;
    }
    return true;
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
