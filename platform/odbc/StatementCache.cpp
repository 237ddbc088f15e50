#include "platform/odbc/internal/StatementCache.h"

namespace odbc {

void runStatement(SQLHDBC dbc, StatementCache* cache, Stmt& st, const QString& sql, const QVariantList& params) {
    if (!params.isEmpty() && cache) {
        st.sql = sql;
        st.h = cache->find(sql, params.size());
        if (st.h)
            st.cache = cache;
    }
    if (!st.h) {
        check(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st.h), SQL_HANDLE_DBC, dbc, sql);
        const QByteArray text = sql.toUtf8();
        auto* s = reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.constData()));
        if (params.isEmpty()) {
            check(SQLExecDirect(st.h, s, SQL_NTS), SQL_HANDLE_STMT, st.h, sql);
            return;
        }
        check(SQLPrepare(st.h, s, SQL_NTS), SQL_HANDLE_STMT, st.h, sql);
        if (cache) {
            cache->keep(sql, st.h, params.size());
            st.cache = cache;
        }
    }
    std::vector<ParamBuf> bufs(params.size());
    for (int i = 0; i < params.size(); ++i) {
        const QVariant& v = params[i];
        ParamBuf& b = bufs[i];
        const SQLUSMALLINT n = SQLUSMALLINT(i + 1);
        // Dates, times and everything else go as the text the server parses.
        const auto bindText = [&](const QString& text) {
            b.text = text.toStdString();
            b.ind = SQLLEN(b.text.size());
            return SQLBindParameter(st.h, n, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR,
                                    std::max<size_t>(1, b.text.size()), 0, b.text.data(), b.ind, &b.ind);
        };
        SQLRETURN rc;
        if (!v.isValid() || v.isNull()) {
            b.ind = SQL_NULL_DATA;
            rc = SQLBindParameter(st.h, n, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 1, 0, nullptr, 0, &b.ind);
        } else {
            switch (isWholeNumber(v) ? int(QMetaType::LongLong) : v.typeId()) {
                case QMetaType::LongLong:
                    b.i = v.toLongLong();
                    b.ind = 0;
                    rc = SQLBindParameter(st.h, n, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0, &b.i, 0, &b.ind);
                    break;
                case QMetaType::Double:
                case QMetaType::Float:
                    b.d = v.toDouble();
                    b.ind = 0;
                    rc = SQLBindParameter(st.h, n, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, &b.d, 0, &b.ind);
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
    runStatement(h->dbc, &h->statements, st, sql, {});
    st.ok = true;
}

bool isWholeNumber(const QVariant& v) {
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
