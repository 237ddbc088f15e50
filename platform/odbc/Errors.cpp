#include "platform/odbc/internal/Errors.h"

#include <cstring>

namespace odbc {

Q_LOGGING_CATEGORY(lcOdbc, "skev.platform.odbc")

DbError::DbError(Kind kind, const QString& description, QString sqlState, int nativeCode, QString statement)
    : std::runtime_error(description.toStdString()),
      kind_(kind),
      description_(description),
      sqlState_(std::move(sqlState)),
      nativeCode_(nativeCode),
      statement_(std::move(statement)) {}

DbError DbError::withDescription(const QString& description) const {
    DbError e(kind_, description, sqlState_, nativeCode_, statement_);
    e.outcomeUnknown_ = outcomeUnknown_;
    return e;
}

bool DbError::isConnectionLost() const {
    if (kind_ != Kind::Driver)
        return false;
    if (sqlState_.startsWith(QLatin1String("08")))
        return true;
    switch (nativeCode_) {
        case 1053:  // server shutdown in progress
        case 1927:  // connection killed
        case 2002:
        case 2003:  // cannot connect
        case 2006:  // server has gone away
        case 2013:  // lost connection during query
        case 2055:  // lost connection, system error
        case 4031:  // disconnected for inactivity
        case 5013:
        case 5014:  // read or write error on the link
            return true;
        default:
            return false;
    }
}

[[noreturn]] void usage(const QString& what) { throw DbError(DbError::Kind::Usage, what); }

// Lost before the statement could run: the client library could not send it
// or connect, or the server had ended the session and its notice came back
// as the reply. Any other loss may have come after the server ran it.
bool neverRan(const DbError& e) {
    switch (e.nativeCode()) {
        case 1053:  // server shutdown in progress
        case 1927:  // connection killed
        case 2002:
        case 2003:  // cannot connect
        case 2006:  // server has gone away: not sent
        case 4031:  // disconnected for inactivity
            return true;
        default:
            return false;
    }
}

// The first diagnostic record of a handle as a driver error.
[[noreturn]] void fail(SQLSMALLINT type, SQLHANDLE handle, const QString& statement) {
    SQLCHAR state[6] = {0};
    SQLINTEGER native = 0;
    SQLCHAR msg[SQL_MAX_MESSAGE_LENGTH * 2] = {0};
    SQLSMALLINT len = 0;
    QString text = QStringLiteral("Unknown database error");
    QString st;
    if (handle && SQL_SUCCEEDED(SQLGetDiagRec(type, handle, 1, state, &native, msg, sizeof msg, &len))) {
        text = QString::fromUtf8(reinterpret_cast<const char*>(msg));
        st = QString::fromLatin1(reinterpret_cast<const char*>(state));
    }
    throw DbError(DbError::Kind::Driver, text, st, static_cast<int>(native), statement);
}

void check(SQLRETURN rc, SQLSMALLINT type, SQLHANDLE handle, const QString& statement) {
    if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA)
        fail(type, handle, statement);
}

// The next row or block of rows: SQL_NO_DATA at the end; a failure throws.
SQLRETURN fetchNext(SQLHSTMT h, const QString& sql) {
    const SQLRETURN rc = SQLFetch(h);
    if (rc != SQL_NO_DATA && !SQL_SUCCEEDED(rc))
        fail(SQL_HANDLE_STMT, h, sql);
    return rc;
}

bool hasTruncation(SQLHSTMT h) {
    SQLCHAR state[6] = {0};
    SQLINTEGER native = 0;
    SQLSMALLINT len = 0;
    for (SQLSMALLINT i = 1;; ++i) {
        SQLCHAR msg[256];
        if (!SQL_SUCCEEDED(SQLGetDiagRec(SQL_HANDLE_STMT, h, i, state, &native, msg, sizeof msg, &len)))
            return false;
        if (std::strcmp(reinterpret_cast<char*>(state), "01004") == 0)
            return true;
    }
}

}  // namespace odbc
