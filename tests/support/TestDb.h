#pragma once
// The private test database that scripts/test starts: connection settings come
// from the environment it exports (SKEV_TEST_DBPASSWORD, ODBCINI for `radivod`).

#include "platform/odbc/Odbc.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace TestDb {

// The client's connection string for the test server: dsn=radivod;server=localhost;...
QString connectionString();
// The same database over TCP on 127.0.0.1:port (the test server's own port
// when 0), e.g. through a proxy: the socket is never used.
QString tcpConnectionString(int port = 0);
QString password();
// The project's source folder: SKEV_ROOT (scripts/test exports it), else the
// folder the build was configured from (never __FILE__, which a compiler
// cache may make relative).
QString sourceRoot();
// The test server's socket (the data source names none).
QString socket();
// Opens c on the test database; fails the current test (and throws) when it cannot.
void connect(odbc::Connection& c);
// Empties the tables (DELETE, so AUTO_INCREMENT restarts from 1 via ALTER TABLE).
void reset(odbc::Connection& c, const QStringList& tables);
// True when scripts/test started a server for this run.
bool available();
// Writes an option file (mode 0600) that logs the mariadb programs in as root
// with `password`, for their --defaults-file=: a password on a command line or
// in the environment is seen by other processes. False when it cannot.
bool writeClientOptions(const QString& path, const QString& password);
// The test server's option file of that kind (scripts/test writes it).
QString clientOptions();

// A MariaDB of a test's own, for what the shared server must not go through
// (being killed, restarted): a fresh data directory with the schema, reached
// through its socket only (no TCP port to collide with other runs). Made with
// the scripts' own routines; the server is ended when the object goes.
class PrivateServer {
public:
    PrivateServer();
    ~PrivateServer();
    PrivateServer(const PrivateServer&) = delete;
    PrivateServer& operator=(const PrivateServer&) = delete;

    // Empty when the server runs; otherwise what went wrong.
    const QString& error() const { return error_; }
    QString connectionString() const;
    // SIGKILL, as a crash would end it; returns once every thread of it has
    // ended and its data files are unlocked (false, with error(), when that
    // takes over 30 s).
    bool kill();
    // Starts it again on the same data directory and waits until it answers;
    // refused while any thread of the old one runs.
    bool restart();
    // The server's process id, from its pid file; 0 when there is none.
    long long pid() const;
    // Leaves the folder (data directory, the server's log mysqld.err) on
    // disk when the object goes, for a failed test's evidence; its path.
    QString keep();

private:
    // No thread of the server's process runs and its files are unlocked;
    // otherwise error() says what is left.
    bool gone();
    bool script(const QString& body);
    QTemporaryDir dir_;
    QString password_, driver_, error_;
};

}  // namespace TestDb
