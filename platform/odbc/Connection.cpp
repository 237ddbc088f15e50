#include "platform/odbc/internal/RecordsetData.h"
#include "platform/odbc/internal/StatementCache.h"

#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <cstdlib>

namespace odbc {

const QString Connection::kUnreachableText =
    QStringLiteral("无法连接数据库服务器，请检查网络连接和数据库服务器是否启动。");
const QString Connection::kLostInTransactionText =
    QStringLiteral("与数据库服务器的连接已断开，这次操作没有保存。请稍后重试。");
const QString Connection::kLostAtCommitText = QStringLiteral(
    "保存时与数据库服务器的连接断开，无法确定这次操作是否已经保存。"
    "请先在库存明细查询中查看，确认没有保存后再重新录入。");
const QString Connection::kRateLostAtCommitText = QStringLiteral(
    "保存时与数据库服务器的连接断开，无法确定这次汇率是否已经保存。"
    "请关闭汇率设置窗口后重新打开，查看当前汇率，确认没有保存后再重新录入。");
const QString Connection::kLostReplyText = QStringLiteral(
    "保存时与数据库服务器的连接断开，无法确定这次操作是否已经保存。"
    "请重新打开这个窗口或在查询中查看刚才保存的资料，确认没有保存后再重试。");

Connection::Connection() : h(std::make_unique<Handles>()) {}

Connection::~Connection() { close(); }

void Connection::open(const QString& connectionString, int timeoutSeconds, int linkTimeoutSeconds) {
    // Copies first: close() forgets the settings.
    const QString settings = connectionString;
    close();
    connectionString_ = settings;
    timeoutSeconds_ = timeoutSeconds;
    linkTimeoutSeconds_ = linkTimeoutSeconds;
    check(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &h->env), SQL_HANDLE_ENV, h->env);
    check(SQLSetEnvAttr(h->env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0), SQL_HANDLE_ENV,
          h->env);
    check(SQLAllocHandle(SQL_HANDLE_DBC, h->env, &h->dbc), SQL_HANDLE_ENV, h->env);
    // The driver ignores SQL_ATTR_LOGIN_TIMEOUT; its own option bounds the
    // connect and the server's greeting. A later key wins over the data source's.
    QString withTimeout = settings;
    if (!withTimeout.isEmpty() && !withTimeout.endsWith(QLatin1Char(';')))
        withTimeout += QLatin1Char(';');
    withTimeout += QStringLiteral("CONN_TIMEOUT=%1;").arg(std::max(0, timeoutSeconds));
    // Without them a link that stops answering waits on its reply for ever.
    withTimeout += QStringLiteral("READ_TIMEOUT=%1;WRITE_TIMEOUT=%1;").arg(std::max(0, linkTimeoutSeconds));
    withTimeout += QStringLiteral("INITSTMT={SET SESSION innodb_lock_wait_timeout=%1};").arg(kLockWaitSeconds);
    const QByteArray cs = withTimeout.toUtf8();
    SQLCHAR out[1024];
    SQLSMALLINT outLen = 0;
    const SQLRETURN rc =
        SQLDriverConnect(h->dbc, nullptr, reinterpret_cast<SQLCHAR*>(const_cast<char*>(cs.constData())), SQL_NTS, out,
                         sizeof out, &outLen, SQL_DRIVER_NOPROMPT);
    if (!SQL_SUCCEEDED(rc)) {
        try {
            fail(SQL_HANDLE_DBC, h->dbc);
        } catch (...) {
            close();
            throw;
        }
    }
    h->open = true;
    inTransaction_ = false;
    endedByServer_ = false;
    readSession();
}

void Connection::readSession() {
    session_ = {};
    try {
        Recordset rs;
        fetchInto(rs,
                  QStringLiteral("SELECT CONNECTION_ID(), UNIX_TIMESTAMP() - VARIABLE_VALUE "
                                 "FROM information_schema.GLOBAL_STATUS WHERE VARIABLE_NAME='UPTIME'"),
                  {});
        if (rs.recordCount() == 1)
            session_ = {rs.value(0, 0).toLongLong(), rs.value(0, 1).toLongLong()};
    } catch (const DbError& e) {
        // Only a lost link's session is left to the server's idle time-out.
        qCWarning(lcOdbc) << "reading this connection's session failed:" << e.sqlState() << e.nativeCode() << e.what();
    }
}

void Connection::endLostSessions() {
    static const QString stillThere = QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID=?");
    while (!lostSessions_.empty()) {
        const Session s = lostSessions_.back();
        // The start read by the two sessions: the same to the second, give or take one.
        const bool sameServer = session_.id != 0 && std::abs(s.serverStart - session_.serverStart) <= 1;
        try {
            if (sameServer && s.id != session_.id) {
                bool ended = false;
                try {
                    runPlain(QStringLiteral("KILL CONNECTION %1").arg(s.id));
                } catch (const DbError& e) {
                    if (e.nativeCode() != 1094)  // unknown thread: gone already
                        throw;
                    ended = true;
                }
                // The session rolls its transaction back as it goes; its
                // locks hold until then.
                QElapsedTimer waited;
                waited.start();
                while (!ended) {
                    Recordset rs;
                    fetchInto(rs, stillThere, {s.id});
                    ended = rs.value(0, 0).toLongLong() == 0;
                    if (!ended && waited.elapsed() >= kLockWaitSeconds * 1000) {
                        qCWarning(lcOdbc) << "the lost session" << s.id << "is still ending; going on";
                        break;
                    }
                    if (!ended)
                        QThread::msleep(5);
                }
            }
        } catch (const DbError& e) {
            if (e.isConnectionLost()) {
                qCWarning(lcOdbc) << "connection lost while ending a lost session:" << e.sqlState() << e.nativeCode()
                                  << e.what();
                dropLostLink();
                throw DbError(DbError::Kind::Driver, kUnreachableText, e.sqlState(), e.nativeCode());
            }
            qCWarning(lcOdbc) << "ending the lost session" << s.id << "failed:" << e.sqlState() << e.nativeCode()
                              << e.what();
        }
        lostSessions_.pop_back();
    }
}

void Connection::close() {
    h->statements.clear();
    if (h->dbc) {
        if (h->open && !SQL_SUCCEEDED(SQLDisconnect(h->dbc)))
            qCWarning(lcOdbc) << "disconnect failed; the handle is freed anyway";
        SQLFreeHandle(SQL_HANDLE_DBC, h->dbc);
        h->dbc = SQL_NULL_HDBC;
    }
    if (h->env) {
        SQLFreeHandle(SQL_HANDLE_ENV, h->env);
        h->env = SQL_NULL_HENV;
    }
    h->open = false;
    inTransaction_ = false;
    endedByServer_ = false;
    connectionString_.clear();  // closed on purpose: nothing reopens it
    session_ = {};
    lostSessions_.clear();
}

bool Connection::isOpen() const { return h->open; }

void Connection::checkLink() {
    // The driver pings the server for it.
    SQLUINTEGER dead = SQL_CD_FALSE;
    check(SQLGetConnectAttr(h->dbc, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr), SQL_HANDLE_DBC, h->dbc);
    if (dead == SQL_CD_TRUE)
        throw DbError(DbError::Kind::Driver, QStringLiteral("the server has ended this session"),
                      QStringLiteral("08S01"), 2006);
}

void Connection::dropLostLink() {
    const QString settings = connectionString_;
    std::vector<Session> lost = std::move(lostSessions_);
    if (session_.id != 0)
        lost.push_back(session_);
    close();
    connectionString_ = settings;     // kept, so that the next statement opens it again
    lostSessions_ = std::move(lost);  // and ends these first
}

void Connection::runReconnecting(const std::function<void()>& work, bool mayResend) {
    const auto reopen = [this] {
        const QString settings = connectionString_;
        const int timeout = timeoutSeconds_, linkTimeout = linkTimeoutSeconds_;
        std::vector<Session> lost = lostSessions_;
        try {
            close();
            open(settings, timeout, linkTimeout);
        } catch (const DbError& e) {
            qCWarning(lcOdbc) << "opening the lost connection again failed:" << e.sqlState() << e.nativeCode()
                              << e.what();
            // Kept, so that the next statement tries again.
            connectionString_ = settings;
            timeoutSeconds_ = timeout;
            linkTimeoutSeconds_ = linkTimeout;
            lostSessions_ = std::move(lost);
            throw DbError(DbError::Kind::Driver, kUnreachableText, e.sqlState(), e.nativeCode());
        }
        lostSessions_ = std::move(lost);
        endLostSessions();
    };
    // A write that may have run is never sent again.
    const auto lostReply = [](const DbError& e) {
        DbError unknown(DbError::Kind::Driver, kLostReplyText, e.sqlState(), e.nativeCode(), e.statement());
        unknown.outcomeUnknown_ = true;
        return unknown;
    };
    if (endedByServer_)
        usage(
            QStringLiteral("The server rolled this transaction back after a deadlock; nothing of it was saved. "
                           "Roll it back before running further statements."));
    if (!isOpen()) {
        // Never opened, or closed on purpose: a usage error. Lost earlier and
        // not yet reopened: try again now, the server may be back.
        if (connectionString_.isEmpty())
            usage(QStringLiteral("Operation is not allowed when the object is closed."));
        reopen();
    } else {
        QElapsedTimer took;
        took.start();
        try {
            work();
            return;
        } catch (const DbError& e) {
            if (!e.isConnectionLost()) {
                // A deadlock rolls the whole transaction back and the session
                // leaves it: whatever came next would commit on its own.
                if (inTransaction_ && e.nativeCode() == 1213)
                    endedByServer_ = true;
                throw;
            }
            const bool wasInTransaction = inTransaction_;
            // Cut by the link time-out: a reopen now would wait as long again.
            const bool stoppedAnswering =
                linkTimeoutSeconds_ > 0 && took.elapsed() >= qint64(linkTimeoutSeconds_) * 1000 - 100;
            qCWarning(lcOdbc) << "connection lost"
                              << (wasInTransaction ? "in a transaction:" : "outside a transaction:") << e.sqlState()
                              << e.nativeCode() << e.what();
            // The server ends the session's transaction on its own; nothing
            // more goes over this link, not even a rollback.
            dropLostLink();
            if (wasInTransaction)
                throw DbError(DbError::Kind::Driver, kLostInTransactionText, e.sqlState(), e.nativeCode(),
                              e.statement());
            if (!mayResend && !neverRan(e))
                throw lostReply(e);
            if (stoppedAnswering)
                throw DbError(DbError::Kind::Driver, kUnreachableText, e.sqlState(), e.nativeCode(), e.statement());
        }
        reopen();
    }
    try {
        work();
    } catch (const DbError& e) {
        if (!e.isConnectionLost())
            throw;
        qCWarning(lcOdbc) << "connection lost again after opening it:" << e.sqlState() << e.nativeCode() << e.what();
        dropLostLink();
        if (!mayResend && !neverRan(e))
            throw lostReply(e);
        throw DbError(DbError::Kind::Driver, kUnreachableText, e.sqlState(), e.nativeCode(), e.statement());
    }
}

Recordset Connection::query(const QString& sql, const QVariantList& params) {
    Recordset rs;
    runReconnecting([&] { fetchInto(rs, sql, params); });
    if (observer_)
        observer_(sql, params, &rs);
    return rs;
}

Recordset Connection::queryPaged(const PagedSelect& s, const QVariantList& params, int pageRows,
                                 const std::function<void(int rows)>& afterPage) {
    Recordset rs;
    runReconnecting([&] { fetchPagedInto(rs, s, params, pageRows, afterPage); });
    return rs;
}

long long Connection::execute(const QString& sql, const QVariantList& params) { return run(sql, params, false); }

long long Connection::executeFindingOut(const QString& sql, const QVariantList& params, const QString& landedSql,
                                        const QVariantList& landedParams) {
    QElapsedTimer took;
    took.start();
    try {
        return execute(sql, params);
    } catch (const DbError& e) {
        if (!e.isOutcomeUnknown() ||
            (linkTimeoutSeconds_ > 0 && took.elapsed() >= qint64(linkTimeoutSeconds_) * 1000 - 100))
            throw;
        try {
            if (scalar(landedSql, landedParams).toLongLong() > 0) {
                qCWarning(lcOdbc) << "the reply of a write was lost; it was found saved";
                return 1;
            }
        } catch (const DbError& check) {
            qCWarning(lcOdbc) << "finding out whether a write was saved failed:" << check.what();
        }
        throw;
    }
}

long long Connection::run(const QString& sql, const QVariantList& params, bool mayResend) {
    // A session the server ended while it was idle (a restart, the idle
    // time-out) would fail the write as a lost reply: found out first, by a
    // ping that may be sent again.
    if (!mayResend && !inTransaction_ && isOpen())
        runReconnecting([this] { checkLink(); });
    SQLLEN n = 0;
    runReconnecting(
        [&] {
            Stmt st;
            runStatement(h->dbc, &h->statements, st, sql, params, false);
            if (!SQL_SUCCEEDED(SQLRowCount(st.h, &n)))
                qCWarning(lcOdbc) << "no row count for a statement:" << sql;
            st.ok = true;
        },
        mayResend);
    if (observer_)
        observer_(sql, params, nullptr);
    return n;
}

QVariant Connection::scalar(const QString& sql, const QVariantList& params) {
    Recordset rs = query(sql, params);
    if (rs.recordCount() == 0 || rs.fieldCount() == 0)
        return QVariant();
    return rs.value(0, 0);
}

long long Connection::lastInsertId() { return scalar(QStringLiteral("SELECT LAST_INSERT_ID()")).toLongLong(); }

void Connection::begin() {
    // A second START TRANSACTION would commit the open work on the server.
    if (inTransaction_)
        usage(QStringLiteral("A transaction is already open on this connection; transactions do not nest."));
    // One statement each way, as a client typing them would send: switching
    // autocommit off and on again costs two more round trips. Nothing is open
    // yet, so a lost link is opened again first, and it changes no data.
    run(QStringLiteral("START TRANSACTION"), {}, true);
    inTransaction_ = true;
}

void Connection::commit() {
    if (!inTransaction_)
        usage(QStringLiteral("No transaction is active."));
    try {
        execute(QStringLiteral("COMMIT"));
    } catch (const DbError& e) {
        if (!e.isConnectionLost())
            throw;
        qCWarning(lcOdbc) << "connection lost at commit:" << e.sqlState() << e.nativeCode() << e.what();
        // The server may have committed before the link went.
        inTransaction_ = false;
        DbError unknown(DbError::Kind::Driver, kLostAtCommitText, e.sqlState(), e.nativeCode());
        unknown.outcomeUnknown_ = true;
        throw unknown;
    }
    inTransaction_ = false;
}

void Connection::rollback() {
    if (!inTransaction_)
        return;
    inTransaction_ = false;
    if (endedByServer_) {
        endedByServer_ = false;  // the server has rolled it back already
        return;
    }
    run(QStringLiteral("ROLLBACK"), {}, true);
}

QString connectionValue(const QString& value) {
    if (!value.contains(u';') && !value.contains(u'{') && !value.contains(u'}'))
        return value;
    return u'{' + QString(value).replace(u'}', QStringLiteral("}}")) + u'}';
}

QString localSocketOption(const QString& serverName, const QString& socket) {
    if (socket.isEmpty() || serverName.trimmed().compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0)
        return {};
    return QStringLiteral("socket=") + connectionValue(socket) + u';';
}

Transaction::Transaction(Connection& c) : c_(c) { c_.begin(); }

Transaction::~Transaction() {
    if (!done_) {
        try {
            c_.rollback();
        } catch (const std::exception& e) {
            // The connection is gone; the server rolls back on its own.
            qCWarning(lcOdbc) << "rollback of a transaction failed:" << e.what();
        }
    }
}

void Transaction::commit() {
    c_.commit();
    done_ = true;
}

}  // namespace odbc
