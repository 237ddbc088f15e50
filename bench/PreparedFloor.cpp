/*
 * Replays statements captured from the client's connection on a separate libmariadb connection.
 * Capture hooks the client's statement observer and collects each statement's text, values and
 * non-text first-row cells until take() hands them over. plan() turns such an operation into
 * steps: statements without values are kept as UTF-8 text, and the rest are bound to statements
 * prepared once per text and cached in stmts_. Along the way it swaps the goods code and links
 * whole-number values to an earlier step's first row. run() sends the steps in order, filling
 * linked values from the first rows the floor itself just read.
 */
#include "bench/PreparedFloor.h"

#include <mysql.h>

#include <QDateTime>

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

namespace bench {

Capture::Capture(odbc::Connection& c) : c_(c) {
    c_.setStatementObserver([this](const QString& sql, const QVariantList& params, const odbc::Recordset* r) {
        // This runs inside the client's timing: it allocates no more than it must.
        Sent s{sql, params, {}};
        // A statement with no result, or an empty one, leaves firstRow empty, so plan() never
        // matches a value against it.
        if (r && r->recordCount() > 0) {
            s.firstRow.reserve(r->fieldCount());
            for (int i = 0; i < r->fieldCount(); ++i)
                // Only numbers are ever taken (an id), so a text is not copied.
                s.firstRow << (r->utf8Text(0, i).data() ? QVariant() : r->value(0, i));
        }
        // Statements pile up in order until take(), and plan() relies on that order to look back
        // only at earlier ones.
        sent_.push_back(std::move(s));
    });
}

// The observer captures this, so it is removed before the Capture goes away; otherwise a later
// statement would call into a destroyed object.
Capture::~Capture() { c_.setStatementObserver({}); }

Operation Capture::take() {
    Operation out;
    out.swap(sent_);
    // The swap hands the filled buffer out and leaves sent_ with no capacity; reserving again
    // keeps the observer's first push_backs from allocating inside the client's timing.
    sent_.reserve(8);  // an operation's statements
    return out;
}

namespace {

[[noreturn]] void failed(MYSQL* m, const QString& sql) {
    throw std::runtime_error(std::string("floor: ") + mysql_error(m) + " in " + sql.toStdString());
}
[[noreturn]] void failed(MYSQL_STMT* s, const QString& sql) {
    throw std::runtime_error(std::string("floor: ") + mysql_stmt_error(s) + " in " + sql.toStdString());
}

// These integer column types are read into 64-bit buffers; a column of any other type is never
// offered as a number to take.
bool isWholeType(enum_field_types t) {
    return t == MYSQL_TYPE_TINY || t == MYSQL_TYPE_SHORT || t == MYSQL_TYPE_LONG || t == MYSQL_TYPE_INT24 ||
           t == MYSQL_TYPE_LONGLONG;
}

// One bound value and the storage it points at.
struct Value {
    // kind picks which member the bind points at. Once bound, a Value must not move, since its
    // MYSQL_BIND holds the addresses of whole, number, text's bytes and length.
    enum class Kind { Null, Whole, Number, Text } kind = Kind::Null;
    long long whole = 0;
    double number = 0;
    std::string text;
    unsigned long length = 0;
    my_bool isNull = 0;
};

Value valueOf(const QVariant& v) {
    Value x;
    if (!v.isValid() || v.isNull()) {
        x.isNull = 1;
    } else if (odbc::isWholeNumber(v)) {
        x.kind = Value::Kind::Whole;
        x.whole = v.toLongLong();
    } else if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float) {
        x.kind = Value::Kind::Number;
        x.number = v.toDouble();
    } else {
        x.kind = Value::Kind::Text;
        // Dates as the client's binding writes them.
        const QString t = v.typeId() == QMetaType::QDateTime
                              ? v.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))
                          : v.typeId() == QMetaType::QDate ? v.toDate().toString(QStringLiteral("yyyy-MM-dd"))
                                                           : v.toString();
        // length counts UTF-8 bytes, not QChars: the three characters of 人民币 make nine bytes.
        x.text = t.toStdString();
        x.length = (unsigned long)x.text.size();
    }
    return x;
}

void bindValue(MYSQL_BIND& b, Value& x) {
    // Zeroing first leaves every field not set below at zero, so is_unsigned stays zero and whole
    // numbers are bound as signed.
    std::memset(&b, 0, sizeof b);
    b.is_null = &x.isNull;
    switch (x.kind) {
        case Value::Kind::Null:
            b.buffer_type = MYSQL_TYPE_NULL;
            break;
        case Value::Kind::Whole:
            b.buffer_type = MYSQL_TYPE_LONGLONG;
            b.buffer = &x.whole;
            break;
        case Value::Kind::Number:
            b.buffer_type = MYSQL_TYPE_DOUBLE;
            b.buffer = &x.number;
            break;
        case Value::Kind::Text:
            b.buffer_type = MYSQL_TYPE_STRING;
            b.buffer = x.text.data();
            b.buffer_length = x.length;
            b.length = &x.length;
            break;
    }
}

}  // namespace

// A statement prepared on the floor's connection, with buffers for one row
// of its result: whole numbers as 64-bit integers, the rest as text.
struct PreparedFloor::Prepared {
    MYSQL_STMT* stmt = nullptr;
    QString sql;
    unsigned params = 0;
    // out holds one result bind per column, each pointing into the parallel vectors below at the
    // same index; these are sized once in prepared() and never resized, which keeps the pointers
    // valid.
    std::vector<MYSQL_BIND> out;
    std::vector<long long> wholes;
    std::vector<std::string> texts;
    std::vector<unsigned long> lengths;
    std::vector<my_bool> nulls;
    // whole[i] marks a column bound as a 64-bit integer; run() counts its value only when that
    // row's null flag is clear.
    std::vector<bool> whole;
    ~Prepared() {
        if (stmt)
            mysql_stmt_close(stmt);
    }
};

struct PreparedFloor::Plan {
    struct Step {
        Prepared* prepared = nullptr;  // null: sent as text
        QByteArray text;
        std::vector<Value> values;
        std::vector<MYSQL_BIND> binds;
        // Values taken from an earlier step's first row: {value, step, column}.
        struct From {
            // value indexes this step's values; step and column locate the source cell in an
            // earlier step's firstRow.
            size_t value, step, column;
        };
        std::vector<From> from;
        std::vector<long long> firstRow;  // this step's whole numbers, when it ran
        // rowWhole[i] says whether firstRow[i] came from a non-null integer column; a null or text
        // cell is stored as 0 but cannot be taken.
        std::vector<bool> rowWhole;
    };
    std::vector<Step> steps;
};

PreparedFloor::PreparedFloor() = default;

PreparedFloor::~PreparedFloor() {
    // Statements are closed while their connection is still open; clearing stmts_ after
    // mysql_close would close them on a freed handle.
    stmts_.clear();
    if (m_)
        mysql_close(m_);
}

bool PreparedFloor::open(QString& error) {
    m_ = mysql_init(nullptr);
    mysql_optionsv(m_, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    const QByteArray socket = qgetenv("SKEV_TEST_SOCKET"), pw = qgetenv("SKEV_TEST_DBPASSWORD");
    // CLIENT_MULTI_RESULTS lets the connection receive the several result sets a CALL returns,
    // which run() and exec() drain with mysql_next_result.
    if (!mysql_real_connect(m_, "localhost", "root", pw.constData(), "verezover", 0, socket.constData(),
                            CLIENT_MULTI_RESULTS)) {
        error = QString::fromUtf8(mysql_error(m_));
        return false;
    }
    return true;
}

PreparedFloor::Prepared& PreparedFloor::prepared(const QString& sql) {
    // operator[] makes an empty slot on first use, and the slot is filled only at the end, so a
    // statement whose prepare throws is prepared again on the next request.
    auto& slot = stmts_[sql];
    if (slot)
        return *slot;
    auto p = std::make_unique<Prepared>();
    p->sql = sql;
    p->stmt = mysql_stmt_init(m_);
    const QByteArray text = sql.toUtf8();
    if (!p->stmt)
        failed(m_, sql);
    if (mysql_stmt_prepare(p->stmt, text.constData(), (unsigned long)text.size()))
        failed(p->stmt, sql);
    p->params = mysql_stmt_param_count(p->stmt);
    // A statement without a result, such as an INSERT, gives no metadata and keeps out empty, so
    // run() fetches nothing for it.
    if (MYSQL_RES* meta = mysql_stmt_result_metadata(p->stmt)) {
        const unsigned n = mysql_num_fields(meta);
        MYSQL_FIELD* f = mysql_fetch_fields(meta);
        p->out.assign(n, MYSQL_BIND{});
        p->wholes.assign(n, 0);
        p->texts.assign(n, std::string(1024, '\0'));
        p->lengths.assign(n, 0);
        p->nulls.assign(n, 0);
        p->whole.assign(n, false);
        for (unsigned i = 0; i < n; ++i) {
            MYSQL_BIND& b = p->out[i];
            b.is_null = &p->nulls[i];
            b.length = &p->lengths[i];
            if (isWholeType(f[i].type)) {
                p->whole[i] = true;
                b.buffer_type = MYSQL_TYPE_LONGLONG;
                b.buffer = &p->wholes[i];
            } else {
                b.buffer_type = MYSQL_TYPE_STRING;
                b.buffer = p->texts[i].data();
                b.buffer_length = (unsigned long)p->texts[i].size();
            }
        }
        mysql_free_result(meta);
        // Results are bound once here and reused by every execute.
        if (mysql_stmt_bind_result(p->stmt, p->out.data()))
            failed(p->stmt, sql);
    }
    slot = std::move(p);
    return *slot;
}

// Example: step 0 read a row starting with id 57, and step 2 carries 57 as a value. Step 2 gets
// From{its value index, 0, 0}, and run() later replaces that value with column 0 of the floor's
// own step 0 row.
std::shared_ptr<PreparedFloor::Plan> PreparedFloor::plan(const Operation& op, const QString& from, const QString& to) {
    auto plan = std::make_shared<Plan>();
    plan->steps.resize(op.size());
    for (size_t k = 0; k < op.size(); ++k) {
        const Sent& s = op[k];
        Plan::Step& st = plan->steps[k];
        if (s.params.isEmpty()) {
            st.text = s.sql.toUtf8();
        } else {
            st.prepared = &prepared(s.sql);
            // A value count that differs from the statement's markers throws before anything is
            // bound.
            if (st.prepared->params != unsigned(s.params.size()))
                throw std::runtime_error("floor: the values do not match the statement: " + s.sql.toStdString());
        }
        for (qsizetype i = 0; i < s.params.size(); ++i) {
            const QVariant& v = s.params[i];
            // A text equal to from is bound as to, and the continue keeps it out of the search of
            // earlier rows.
            if (v.typeId() == QMetaType::QString && v.toString() == from) {
                st.values.push_back(valueOf(to));
                continue;
            }
            st.values.push_back(valueOf(v));
            if (!odbc::isWholeNumber(v))
                continue;
            // The latest earlier statement whose first row holds this number.
            bool found = false;
            // The search looks from step k-1 back to step 0, column by column, and the first match
            // wins: the latest step and its leftmost equal cell. The match is by value alone.
            for (size_t j = k; j-- > 0 && !found;)
                for (qsizetype c = 0; c < op[j].firstRow.size() && !found; ++c) {
                    const QVariant& cell = op[j].firstRow[c];
                    if (odbc::isWholeNumber(cell) && cell.toLongLong() == v.toLongLong()) {
                        st.from.push_back({size_t(i), j, size_t(c)});
                        found = true;
                    }
                }
        }
        // Binds are made only after every value is pushed, because push_back can move the values
        // whose addresses the binds hold.
        st.binds.resize(st.values.size());
        for (size_t i = 0; i < st.values.size(); ++i)
            bindValue(st.binds[i], st.values[i]);
    }
    return plan;
}

void PreparedFloor::run(Plan& p) {
    for (Plan::Step& st : p.steps) {
        for (const auto& f : st.from) {
            const Plan::Step& src = p.steps[f.step];
            // A source step that gave no row, a null cell or a text column cannot supply the
            // value, so the run stops by throwing.
            if (f.column >= src.firstRow.size() || !src.rowWhole[f.column])
                throw std::runtime_error("floor: an earlier statement gave no number to take");
            st.values[f.value].whole = src.firstRow[f.column];
        }
        // firstRow is rebuilt on each run, so linked values follow this run's rows.
        st.firstRow.clear();
        st.rowWhole.clear();
        if (!st.prepared) {
            if (mysql_real_query(m_, st.text.constData(), (unsigned long)st.text.size()))
                failed(m_, QString::fromUtf8(st.text));
            do {
                // With mysql_use_result the rows stream, and every row of every result must be
                // read before the connection accepts the next statement.
                if (MYSQL_RES* r = mysql_use_result(m_)) {
                    const unsigned n = mysql_num_fields(r);
                    bool first = true;
                    while (MYSQL_ROW row = mysql_fetch_row(r)) {
                        if (first)
                            for (unsigned i = 0; i < n; ++i) {
                                st.firstRow.push_back(row[i] ? std::strtoll(row[i], nullptr, 10) : 0);
                                st.rowWhole.push_back(row[i] && isWholeType(mysql_fetch_field_direct(r, i)->type));
                            }
                        first = false;
                    }
                    mysql_free_result(r);
                }
            } while (mysql_next_result(m_) == 0);
            // mysql_next_result ends the loop with -1 when no results remain, or with a positive
            // value on an error; mysql_errno tells the two apart.
            if (mysql_errno(m_))
                failed(m_, QString::fromUtf8(st.text));
            continue;
        }
        MYSQL_STMT* s = st.prepared->stmt;
        // Parameters are rebound before every execute because several plans can share one prepared
        // statement, each with its own value storage.
        if ((!st.binds.empty() && mysql_stmt_bind_param(s, st.binds.data())) || mysql_stmt_execute(s))
            failed(s, st.prepared->sql);
        if (!st.prepared->out.empty()) {
            bool first = true;
            // Only rc 1 is an error; any other code except MYSQL_NO_DATA still delivers a row.
            for (int rc; (rc = mysql_stmt_fetch(s)) != MYSQL_NO_DATA;) {
                if (rc == 1)
                    failed(s, st.prepared->sql);
                if (first)
                    for (size_t i = 0; i < st.prepared->out.size(); ++i) {
                        st.firstRow.push_back(st.prepared->wholes[i]);
                        // A null cell leaves its buffer as it was, and rowWhole keeps that stale
                        // number from being taken.
                        st.rowWhole.push_back(st.prepared->whole[i] && !st.prepared->nulls[i]);
                    }
                first = false;
            }
        }
        // Further results, such as those a CALL sends, are skipped so that the statement can
        // execute again.
        while (mysql_stmt_next_result(s) == 0) {
        }
        mysql_stmt_free_result(s);
    }
}

// Stores and frees every result of the statement and throws only when the statement itself is
// rejected.
void PreparedFloor::exec(const QString& sql) {
    const QByteArray text = sql.toUtf8();
    if (mysql_real_query(m_, text.constData(), (unsigned long)text.size()))
        failed(m_, sql);
    do {
        if (MYSQL_RES* r = mysql_store_result(m_))
            mysql_free_result(r);
    } while (mysql_next_result(m_) == 0);
}

long long PreparedFloor::serverThread() {
    // sizeof counts the string's terminating zero, hence the minus one.
    if (mysql_real_query(m_, kServerThreadQuery, sizeof kServerThreadQuery - 1))
        failed(m_, QString::fromLatin1(kServerThreadQuery));
    long long tid = 0;
    if (MYSQL_RES* r = mysql_store_result(m_)) {
        // tid stays 0 when there is no row or the cell is null.
        if (MYSQL_ROW row = mysql_fetch_row(r); row && row[0])
            tid = std::atoll(row[0]);
        mysql_free_result(r);
    }
    return tid;
}

// This builds a one-step plan with no goods code to replace; the prepared statement is cached, but
// the plan and its binds are built anew on each call.
void PreparedFloor::call(const QString& sql, const QVariantList& values) {
    Operation op{{sql, values, {}}};
    std::shared_ptr<Plan> p = plan(op, QString(), QString());
    p->steps[0].from.clear();
    run(*p);
}

}  // namespace bench
