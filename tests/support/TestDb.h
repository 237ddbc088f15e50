#pragma once
// The private test database that scripts/test starts: connection settings come
// from the environment it exports (SKEV_TEST_DBPASSWORD, ODBCINI for `radivod`).

#include "platform/odbc/Odbc.h"

#include <QString>
#include <QStringList>

namespace TestDb {

// The client's connection string for the test server: dsn=radivod;server=localhost;...
QString connectionString();
QString password();
// The test server's socket (the data source names none).
QString socket();
// Opens c on the test database; fails the current test (and throws) when it cannot.
void connect(odbc::Connection& c);
// Empties the tables (DELETE, so AUTO_INCREMENT restarts from 1 via ALTER TABLE).
void reset(odbc::Connection& c, const QStringList& tables);
// True when scripts/test started a server for this run.
bool available();

}  // namespace TestDb
