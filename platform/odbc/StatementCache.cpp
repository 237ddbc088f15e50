/*
 * Runs one SQL statement through ODBC, reusing handles from a connection's StatementCache. A
 * parameterised statement finds or keeps a prepared handle together with its parameter buffers. A
 * statement without parameters whose result is not read takes a spare handle and runs by
 * SQLExecDirect. Each parameter is bound into a buffer, and a kept buffer is bound again only when
 * its C type, address or size changes. Every ODBC return code goes through check, with st carrying
 * the handle and the cache it came from.
 */
#include "platform/odbc/internal/StatementCache.h"

namespace odbc {

void runStatement(SQLHDBC dbc, StatementCache* cache, Stmt& st, const QString& sql, const QVariantList& params,
                  bool resultRead) {
    if (cache) {
        st.sql = sql;
        if (!params.isEmpty()) {
            // Keyed by text and parameter count, so a hit skips SQLPrepare entirely.
            st.kept = cache->find(sql, params.size());
            if (st.kept) {
                st.h = st.kept->h;
                st.cache = cache;
            }
        } else if (!resultRead) {
            st.h = cache->takeText();
            if (st.h)
                st.cache = cache;
        }
    }
    if (!st.h) {
        check(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st.h), SQL_HANDLE_DBC, dbc, sql);
        // A freshly allocated handle for a plain, unread statement is tied to the cache; one whose
        // result is read is not.
        if (cache && params.isEmpty() && !resultRead)
            st.cache = cache;
    }
    if (params.isEmpty() || !st.kept) {
        const QByteArray text = sql.toUtf8();
        auto* s = reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.constData()));
        if (params.isEmpty()) {
            check(SQLExecDirect(st.h, s, SQL_NTS), SQL_HANDLE_STMT, st.h, sql);
            return;
        }
        check(SQLPrepare(st.h, s, SQL_NTS), SQL_HANDLE_STMT, st.h, sql);
        if (cache) {
            // Keeping the prepared handle lets the next call with the same text and count reuse it
            // and its buffers.
            st.kept = &cache->keep(sql, st.h, params.size());
            st.cache = cache;
        }
    }
    // Local buffers must live until SQLExecute below, because the driver reads bound addresses
    // only at execute time.
    std::vector<ParamBuf> own;
    if (!st.kept)
        own.resize(size_t(params.size()));
    std::vector<ParamBuf>& bufs = st.kept ? st.kept->params : own;
    for (int i = 0; i < params.size(); ++i) {
        const QVariant& v = params[i];
        ParamBuf& b = bufs[size_t(i)];
        const SQLUSMALLINT n = SQLUSMALLINT(i + 1);
        // Bound again only when the type or the buffer changed.
        const auto bind = [&](SQLSMALLINT ctype, SQLSMALLINT sqlType, SQLULEN room, void* data) -> SQLRETURN {
            // On a repeat run with an integer, only b.i and b.ind change, and the binding is left
            // as it is.
            if (b.ctype == ctype && b.bound == data && b.room == room)
                return SQL_SUCCESS;
            // Cleared first so a failed bind leaves nothing recorded, forcing a fresh bind next
            // time.
            b.ctype = 0;
            const SQLRETURN rc =
                SQLBindParameter(st.h, n, SQL_PARAM_INPUT, ctype, sqlType, room, 0, data, SQLLEN(room), &b.ind);
            if (SQL_SUCCEEDED(rc)) {
                b.ctype = ctype;
                b.bound = data;
                b.room = room;
            }
            return rc;
        };
        // Dates, times and everything else go as the text the server parses,
        // in the buffer of the last use while it has the room.
        const auto bindText = [&](const QString& text) {
            const QByteArray utf8 = text.toUtf8();
            b.text.assign(utf8.constData(), size_t(utf8.size()));
            b.ind = SQLLEN(b.text.size());
            // Room is the string's capacity, so a shorter later text reuses the same buffer and
            // address without rebinding; b.ind gives the real byte length, and the minimum of 1
            // covers an empty text.
            return bind(SQL_C_CHAR, SQL_VARCHAR, std::max<size_t>(1, b.text.capacity()), b.text.data());
        };
        SQLRETURN rc;
        if (!v.isValid() || v.isNull()) {
            // Any binding takes a NULL.
            b.ind = SQL_NULL_DATA;
            // A parameter already bound under any type just takes the NULL indicator; an unbound
            // one gets a one-byte VARCHAR binding with no data.
            rc = b.ctype ? SQL_SUCCESS : bind(SQL_C_CHAR, SQL_VARCHAR, 1, nullptr);
        } else {
            // Bool, char and every integer width go as SQL_BIGINT, so true binds as 1.
            switch (isWholeNumber(v) ? int(QMetaType::LongLong) : v.typeId()) {
                case QMetaType::LongLong:
                    b.i = v.toLongLong();
                    b.ind = 0;
                    rc = bind(SQL_C_SBIGINT, SQL_BIGINT, 0, &b.i);
                    break;
                case QMetaType::Double:
                case QMetaType::Float:
                    b.d = v.toDouble();
                    b.ind = 0;
                    rc = bind(SQL_C_DOUBLE, SQL_DOUBLE, 0, &b.d);
                    break;
                case QMetaType::QDateTime:
                    rc = bindText(v.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
                    break;
                case QMetaType::QDate:
                    rc = bindText(v.toDate().toString(QStringLiteral("yyyy-MM-dd")));
                    break;
                default:
                    rc = bindText(v.toString());
                    break;
            }
        }
        check(rc, SQL_HANDLE_STMT, st.h, sql);
    }
    check(SQLExecute(st.h), SQL_HANDLE_STMT, st.h, sql);
}

void Connection::runPlain(const QString& sql) {
    Stmt st;
    runStatement(h->dbc, &h->statements, st, sql, {}, false);
    // Set only once runStatement has returned normally.
    st.ok = true;
}

bool isWholeNumber(const QVariant& v) {
    // True for bool, every char type and every integer width, signed or unsigned.
    switch (v.typeId()) {
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::UChar:
            return true;
        default:
            return false;
    }
}

}  // namespace odbc
