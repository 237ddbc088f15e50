#pragma once
// Private to platform/odbc: nothing outside this folder includes it.

#include "platform/odbc/Odbc.h"

#include <sql.h>
#include <sqlext.h>

#include <QLoggingCategory>

namespace odbc {

Q_DECLARE_LOGGING_CATEGORY(lcOdbc)

[[noreturn]] void usage(const QString& what);

// Lost before the statement could run: the client library could not send it
// or connect, or the server had ended the session and its notice came back
// as the reply. Any other loss may have come after the server ran it.
bool neverRan(const DbError& e);

// The first diagnostic record of a handle as a driver error.
[[noreturn]] void fail(SQLSMALLINT type, SQLHANDLE handle, const QString& statement = {});

void check(SQLRETURN rc, SQLSMALLINT type, SQLHANDLE handle, const QString& statement = {});

// The next row or block of rows: SQL_NO_DATA at the end; a failure throws.
SQLRETURN fetchNext(SQLHSTMT h, const QString& sql);

bool hasTruncation(SQLHSTMT h);

}  // namespace odbc
