#pragma once
// A small ADO-like layer over the ODBC driver manager: one Connection, client-side
// Recordsets that hold the whole result, statements with bound parameters only.
//
// Values are QVariants: an invalid QVariant is SQL NULL; integers come back as
// qlonglong, exact and approximate numbers as double, date-times as QDateTime,
// everything else as QString (UTF-8 on the wire).

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace odbc {

// Driver errors are what ADO reports as the provider's general failure
// (E_FAIL, 0x80004005): server unreachable, bad login, duplicate key, syntax...
// Usage errors are our own: unknown field, no current record, not open.
class DbError : public std::runtime_error {
public:
    enum class Kind { Driver, Usage };
    DbError(Kind kind, const QString& description, QString sqlState = {}, int nativeCode = 0, QString statement = {});

    Kind kind() const { return kind_; }
    bool isGeneralFailure() const { return kind_ == Kind::Driver; }
    // The text the windows show as "the error's description".
    const QString& description() const { return description_; }
    const QString& sqlState() const { return sqlState_; }
    int nativeCode() const { return nativeCode_; }
    const QString& statement() const { return statement_; }
    // MariaDB's deadlock (1213) and lock-wait time-out (1205).
    bool isRetryableLockError() const { return nativeCode_ == 1213 || nativeCode_ == 1205; }
    // A write met a unique key that another row already holds (1062).
    bool isDuplicateKey() const { return nativeCode_ == 1062; }
    // The connection to the server is gone (server stopped or restarted,
    // network down): SQLSTATE class 08 or the client library's lost-server codes.
    bool isConnectionLost() const;
    // The link went after a write had reached the server, or at commit: it may
    // have been saved or not, and was not sent again.
    bool isOutcomeUnknown() const { return outcomeUnknown_; }
    // The same error with another description for the users.
    DbError withDescription(const QString& description) const;

private:
    friend class Connection;
    bool outcomeUnknown_ = false;
    Kind kind_;
    QString description_;
    QString sqlState_;
    int nativeCode_;
    QString statement_;
};

class Connection;

namespace detail {
// A kept statement's result columns, described and bound once (Odbc.cpp).
struct KeptResult;
}  // namespace detail

// A SELECT in the parts a paged fetch composes its pages from: the text is
// select + from + criteria + tail + " order by " and the order's items.
struct PagedSelect {
    // The select list with its SELECT and any modifier: "select straight_join
    // a.id as id, b.name as name". No DISTINCT (give that order in tail).
    QString select{};
    // The tables with their WHERE clause, which further conditions follow:
    // " from t a, u b where a.k = b.k".
    QString from{};
    // The search's own conditions: " AND c1 AND c2 ..." (may be empty).
    QString criteria{};
    // Whatever must follow the conditions as it stands (grouping, a limit, an
    // order of its own): such a statement is never split, it runs whole.
    QString tail{};
    struct OrderItem {
        QString column{};  // as the statement names it: "a.part_no"; an expression is never split by
        QString field{};   // the result field it is selected as: "Part_NO" (needed by ranges)
        bool desc = false;
    };
    std::vector<OrderItem> order{};
    // A column split and counted by in the leading column's stead, whose values
    // order and group the rows as its do (e.g. one equal to it through a join,
    // which the server counts in its own index order). Empty: the leading column.
    QString pageKey{};
    // Ranges of a whole-number key of the statement's first table to split by
    // instead: each page is the rows of one range in the statement's order, so
    // a plan that reads that table first (SELECT STRAIGHT_JOIN) keeps it in
    // every page, and the pages are merged here as the server orders (texts by
    // utf8mb4_general_ci). Every order item needs its field, and each key
    // value may give at most one row (the others joined by their keys).
    struct KeyRanges {
        QString column{};  // as the statement names it: "a.id"
        QString table{};   // the table it is the unique key of: "verezover.tb_store"
        bool isSet() const { return !column.isEmpty(); }
    };
    KeyRanges ranges{};
    // Fields that are columns of the row of another table the statement joins
    // by that table's unique key (a movement's goods). Pages by key ranges
    // select the key in their stead, and the fields are filled in from one
    // read of the table in the same snapshot: the server sorts and sends
    // narrower rows, the rows and their order stay its own. Each field
    // stands in the select list exactly as "<alias>.<column> as <name>".
    struct LookedUp {
        QString table{};  // "verezover.tb_part"
        QString alias{};  // its name in the statement: "b"
        QString key{};    // its unique key, which the statement joins by: "part_no"
        struct Field {
            QString column{};  // "part_name"
            QString name{};    // the result field: "Part_Name"
        };
        std::vector<Field> fields{};
        // Optional, for pages that leave the table out when nothing but the
        // fields names it: the field of the select list that is the column
        // the statement joins the table by ("Part_NO", a.part_no), and its
        // from without the table (" from t a where a.part_no is not null").
        // A row whose value is not exactly a key of the table has the pages
        // read again with it.
        QString joinedBy{};
        QString fromWithout{};
        bool isSet() const { return !fields.empty(); }
    };
    LookedUp lookedUp{};

    // " order by c1, c2 desc ..."; empty without order items.
    QString orderClause() const;
    QString text() const { return select + from + criteria + tail + orderClause(); }
};

// Column-wise storage of a fetched result: a text repeated on many rows is
// held once per column, the others share one UTF-8 buffer per column, so a
// million-row result costs less than its text.
class Recordset {
public:
    Recordset();
    ~Recordset();
    Recordset(Recordset&&) noexcept;
    Recordset& operator=(Recordset&&) noexcept;
    Recordset(const Recordset&) = delete;
    Recordset& operator=(const Recordset&) = delete;

    // Shape.
    int fieldCount() const;
    QString fieldName(int col) const;
    int fieldIndex(const QString& name) const;  // case-insensitive, -1 when absent

    // Rows visible through the current filter and sort.
    int recordCount() const;
    QVariant value(int row, int col) const;
    QVariant value(int row, const QString& name) const;  // throws Usage on unknown name
    // A decimal field's value as the database writes it ("60.00", "2.40"); a
    // null QString when the field is not a decimal or the value is NULL.
    QString decimalText(int row, int col) const;
    // A text field's UTF-8 as stored, without a copy (valid while the
    // recordset lives); data() is null when the field is not text or NULL.
    std::string_view utf8Text(int row, int col) const;
    // A date-time field's date and time of day, without the time-zone work
    // of a QDateTime; false when the field is not a date-time or NULL.
    bool dateTimeParts(int row, int col, QDate& date, QTime& time) const;
    // A number field's value as value() gives it, without a QVariant; false
    // when the field is not a number or NULL.
    bool number(int row, int col, double& v) const;
    // The fetched rows whatever the filter and sort (rawRow maps a visible row).
    int rawRecordCount() const;
    QVariant rawValue(int rawRow, int col) const;
    int rawRow(int row) const;

    // Cursor over the visible rows (ADO-style); field() reads the current row.
    bool eof() const;
    bool bof() const;
    void moveFirst();
    void moveNext();
    void moveLast();
    void move(int row);
    int position() const;
    QVariant field(const QString& name) const;  // throws Usage when eof/bof or unknown
    QVariant field(int col) const;

    // Filter: rows whose field equals value (texts compared case-insensitively,
    // as ADO does); cleared by clearFilter(). Sort: "field ASC" or "field DESC",
    // empty for the fetch order. Both keep each other and reset the cursor.
    void setFilter(const QString& fieldName, const QVariant& value);
    // Any condition over a fetched row (e.g. one of two fields equals a value).
    void setFilterIf(std::function<bool(const Recordset&, int rawRow)> pred);
    void clearFilter();
    void setSort(const QString& spec);
    QString sort() const;

    // Runs the same statement with the same values again on the same connection.
    void requery();

    const QString& statementText() const;
    const QVariantList& statementValues() const;

    // How the rows were read, for tests and benchmarks: the pages (1 when
    // the statement ran whole), the most rows room was made for at once
    // before they came, the times a paged read gave up its pages and ran the
    // statement whole instead, whether the pages were ranges of a key and
    // whether fields were filled in from their table beside the pages.
    struct FetchReport {
        int pages = 0;
        qint64 reservedRows = 0;
        int fallbacks = 0;
        bool byRanges = false;
        bool lookedUp = false;
    };
    const FetchReport& fetchReport() const;

private:
    friend class Connection;
    struct Data;
    std::unique_ptr<Data> d;
    void rebuildView();
};

class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Opens an ODBC connection string ("dsn=...;server=...;uid=...;pwd=...;").
    // The time-out goes to the driver as its own CONN_TIMEOUT option (the
    // standard ODBC time-out attributes are ignored by it), and so does the
    // link time-out: the longest wait for the server's reply to a statement,
    // or for it to take one, before the link counts as lost (READ_TIMEOUT,
    // WRITE_TIMEOUT). It is far above the longest statement the programs run.
    //
    // A link found lost is closed, so nothing more is sent on it. Outside a
    // transaction the statement is sent again on a connection opened once
    // more with the same settings when that cannot change data twice: a read,
    // or a statement that never reached the server; not when the link had
    // stopped answering (the reopen would wait again). A write whose reply was
    // lost is an unknown outcome (kLostReplyText). Otherwise the error says in
    // the users' words that the database cannot be reached, and the next
    // statement opens the connection again. Inside a transaction a lost
    // connection is reported (nothing of the transaction was saved), and at
    // commit it is reported as an unknown outcome.
    //
    // Each connection waits at most kLockWaitSeconds for another one's row
    // lock (set when it opens, so again after a reconnect).
    //
    // The server may keep the session of a lost link, with its transaction
    // and locks, until its own idle time-out: opened again, the connection
    // first ends that session (an account may end its own), so the
    // workstation's own lost link never holds its items.
    static constexpr int kLinkTimeoutSeconds = 30;
    static constexpr int kLockWaitSeconds = 5;
    void open(const QString& connectionString, int timeoutSeconds = 15, int linkTimeoutSeconds = kLinkTimeoutSeconds);
    // Closed on purpose: statements fail until the next open(), nothing reopens it.
    void close();
    bool isOpen() const;

    // Fetches the whole result of a statement. '?' marks each parameter.
    Recordset query(const QString& sql, const QVariantList& params = {});
    // The result of s.text() exactly as query() gives it, fetched in pages of
    // at most about pageRows rows; the driver holds at most two (one being
    // read while the next one runs). Pages split between values of the order's
    // leading column (or s.pageKey), never inside one, and are read in one
    // consistent snapshot; with s.ranges set, by ranges of that key instead,
    // sized by the table's rows, not by the span of its keys. A small result
    // (at most 20,000 rows or pageRows) is its one statement alone, with a
    // condition that fails it early when it finds more; one inside an open
    // transaction, one with a tail, or one whose order is not of columns runs
    // as one statement too. params fill the
    // '?' of s.from and s.criteria in turn. afterPage, when set, runs after
    // each page with the rows so far.
    static constexpr int kPageRows = 100000;
    Recordset queryPaged(const PagedSelect& s, const QVariantList& params = {}, int pageRows = kPageRows,
                         const std::function<void(int rows)>& afterPage = {});
    // Runs a statement and returns the number of rows it changed.
    long long execute(const QString& sql, const QVariantList& params = {});
    // execute() for a write outside a transaction whose effect a read can
    // find: when its reply is lost, landedSql (a count) is asked; a row found
    // is the truth (1 is returned), none leaves the unknown outcome. Not
    // asked when the link had stopped answering: that reopen would wait too.
    long long executeFindingOut(const QString& sql, const QVariantList& params, const QString& landedSql,
                                const QVariantList& landedParams);
    // First column of the first row, or an invalid QVariant when no row came back.
    QVariant scalar(const QString& sql, const QVariantList& params = {});
    // LAST_INSERT_ID() of this connection.
    long long lastInsertId();

    // A deadlock (1213) ends the transaction on the server, which has rolled
    // it back whole; it stays open here, and every statement and the commit
    // are refused as usage errors until rollback(). A lock-wait time-out
    // (1205) undoes its statement only: the transaction goes on.
    void begin();
    void commit();
    void rollback();
    bool inTransaction() const { return inTransaction_; }

    // For benchmarks and tests: called after each statement that query(),
    // scalar() or execute() ran (begin, commit and rollback among them), with
    // its text, its values and its result (null for execute()). Off (empty)
    // by default; the statements run the same either way.
    using StatementObserver =
        std::function<void(const QString& sql, const QVariantList& params, const Recordset* result)>;
    void setStatementObserver(StatementObserver observer) { observer_ = std::move(observer); }

    // The users' texts of a lost connection.
    static const QString kUnreachableText;
    static const QString kLostInTransactionText;
    static const QString kLostAtCommitText;
    // kLostAtCommitText of a rate's save: the rate window shows the rates.
    static const QString kRateLostAtCommitText;
    static const QString kLostReplyText;

private:
    friend class Recordset;
    void fetchInto(Recordset& rs, const QString& sql, const QVariantList& params);
    void fetchPagedInto(Recordset& rs, const PagedSelect& s, const QVariantList& params, int pageRows,
                        const std::function<void(int)>& afterPage);
    // Appends one statement's rows; false when a value came back cut in
    // block mode (x then holds part of them).
    bool appendRows(Recordset::Data& x, const QString& sql, const QVariantList& params, bool rowMode,
                    size_t expectRows);
    // Reads the rows of a statement that has run (handle: its SQLHSTMT) into
    // x; it talks only to the driver's copy of the result, never to the server.
    static bool readRows(Recordset::Data& x, void* handle, const QString& sql, bool rowMode, size_t expectRows,
                         detail::KeptResult* kept = nullptr);
    void appendWhole(Recordset::Data& x, const QString& sql, const QVariantList& params, size_t expectRows = 0);
    void appendPages(Recordset::Data& x, const QVariantList& params, int pageRows,
                     const std::function<void(int)>& afterPage);
    // The statement alone when it finds few enough rows to run as one
    // statement; false (x untouched) when it finds more.
    bool appendSmall(Recordset::Data& x, const QVariantList& params, int pageRows);
    void appendRanges(Recordset::Data& x, const QVariantList& params, int pageRows,
                      const std::function<void(int)>& afterPage);
    struct Page {
        QString sql;
        QVariantList values;
    };
    // Runs the pages in turn, each while the one before it is read; false
    // when a value came back cut. ends, when given, gets each page's last row + 1;
    // afterRead runs on the reading thread after each page's rows; once it
    // says false, no further page is read.
    bool readPages(Recordset::Data& x, const std::vector<Page>& pages, size_t expectRows,
                   const std::function<void(int)>& afterPage, std::vector<int>* ends = nullptr,
                   const std::function<bool()>& afterRead = {});
    static void finishResult(Recordset::Data& x);
    // A statement without parameters or result (START TRANSACTION...).
    void runPlain(const QString& sql);
    // Runs one statement's work, opening a lost connection again once; a
    // write (mayResend false) only when it never reached the server.
    void runReconnecting(const std::function<void()>& work, bool mayResend = true);
    long long run(const QString& sql, const QVariantList& params, bool mayResend);
    // Closes the handles of a lost link and keeps the settings for a reopen.
    void dropLostLink();
    // Asks the server whether the link still holds; throws a lost link if not.
    void checkLink();
    // A session on the server: its CONNECTION_ID() and the server's start
    // (seconds since the epoch, on the server's clock). A server counts its
    // sessions from 1 again when it restarts, so an id alone may name
    // another program's session.
    struct Session {
        qint64 id = 0;
        qint64 serverStart = 0;
    };
    // This connection's session, read when it opens.
    void readSession();
    // Ends on the server the sessions of links lost before this open, and
    // waits (bounded) until they are gone.
    void endLostSessions();
    Session session_;
    std::vector<Session> lostSessions_;
    struct Handles;
    std::unique_ptr<Handles> h;
    bool inTransaction_ = false;
    // The server ended the open transaction (a deadlock rolls it back whole):
    // statements and the commit are refused until rollback().
    bool endedByServer_ = false;
    QString connectionString_;
    int timeoutSeconds_ = 15;
    int linkTimeoutSeconds_ = kLinkTimeoutSeconds;
    StatementObserver observer_;
};

// Whether a value is bound as a whole number (a 64-bit integer).
bool isWholeNumber(const QVariant& v);

// A value for a connection string: braced when it holds ';', '{' or '}'.
QString connectionValue(const QString& value);
// "socket=<socket>;" when serverName is localhost and the installation names
// its database's socket, else "". The data source names no socket, because the
// driver would then use it whatever server= says.
QString localSocketOption(const QString& serverName, const QString& socket);

// Rolls back on scope exit unless commit() was called.
class Transaction {
public:
    explicit Transaction(Connection& c);
    ~Transaction();
    void commit();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

private:
    Connection& c_;
    bool done_ = false;
};

}  // namespace odbc
