#pragma once
// The ledger benchmark's floor: what the client sent for one operation, sent
// again on one libmariadb connection. A statement with values goes as a
// server-side prepared statement (prepared once per text, then only executed,
// as the client's statement cache does); one without values goes as text, as
// the client sends it. Nothing of the ledger's statements is written here:
// Capture records them from the client's own connection, so the floor follows
// any change of the client's statements.

#include "platform/odbc/Odbc.h"

#include <QString>
#include <QVariantList>

#include <memory>
#include <unordered_map>
#include <vector>

struct st_mysql;
struct st_mysql_stmt;

namespace bench {

// One statement the client ran: its text, its values and the first row of
// its result (empty when it had none; its texts left out as nulls).
struct Sent {
    QString sql;
    QVariantList params;
    QVariantList firstRow;
};
using Operation = std::vector<Sent>;

// Records what a connection runs while it lives (the connection's statement
// observer; the client's statements themselves run unchanged).
class Capture {
public:
    explicit Capture(odbc::Connection& c);
    ~Capture();
    // The statements since the last take().
    Operation take();

private:
    odbc::Connection& c_;
    Operation sent_;
};

// The operating system's id of the server thread serving the connection
// that sends it.
inline constexpr char kServerThreadQuery[] = "SELECT TID FROM information_schema.PROCESSLIST WHERE ID=CONNECTION_ID()";

class PreparedFloor {
public:
    PreparedFloor();
    ~PreparedFloor();
    PreparedFloor(const PreparedFloor&) = delete;
    PreparedFloor& operator=(const PreparedFloor&) = delete;

    // Connects as the benchmark's client does (socket, root, verezover,
    // utf8mb4); false with the reason in error.
    bool open(QString& error);

    // An operation made ready to run for another item: each value bound as
    // the client bound it (whole numbers as 64-bit integers, numbers as
    // doubles, the rest as text), the goods code `from` replaced by `to`, and
    // a whole number equal to one of an earlier statement's first row (an id
    // the client read, e.g. the current row's) taken from the floor's own row
    // of that statement when it runs. The statements are prepared here, once
    // per text, outside any timing.
    struct Plan;
    std::shared_ptr<Plan> plan(const Operation& op, const QString& from, const QString& to);
    // Runs a plan, reading every row of every result; throws on a failure.
    void run(Plan& p);

    // A statement with no values and no result wanted (setup).
    void exec(const QString& sql);
    // The server's thread serving this connection (its thread id in the
    // operating system), read with kServerThreadQuery.
    long long serverThread();
    // Prepares sql once and runs it with these values (whole numbers, numbers,
    // texts), reading its results; throws on a failure.
    void call(const QString& sql, const QVariantList& values);

private:
    struct Prepared;
    Prepared& prepared(const QString& sql);
    st_mysql* m_ = nullptr;
    std::unordered_map<QString, std::unique_ptr<Prepared>> stmts_;
};

}  // namespace bench
