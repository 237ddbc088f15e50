#include "platform/odbc/Odbc.h"

#include <sql.h>
#include <sqlext.h>

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QRegularExpression>

#include <malloc.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <future>
#include <limits>
#include <numeric>
#include <string>
#include <unordered_map>

namespace odbc {

Q_LOGGING_CATEGORY(lcOdbc, "skev.platform.odbc")

DbError::DbError(Kind kind, const QString& description, QString sqlState, int nativeCode, QString statement)
    : std::runtime_error(description.toStdString()),
      kind_(kind),
      description_(description),
      sqlState_(std::move(sqlState)),
      nativeCode_(nativeCode),
      statement_(std::move(statement)) {}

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

namespace {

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
[[noreturn]] void fail(SQLSMALLINT type, SQLHANDLE handle, const QString& statement = {}) {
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

void check(SQLRETURN rc, SQLSMALLINT type, SQLHANDLE handle, const QString& statement = {}) {
    if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA)
        fail(type, handle, statement);
}

// The texts of one column, stored in chunks of at most 1 MiB that never move
// once written: fetching a large result costs little more than its text.
// A value never straddles two chunks; one above 1 MiB gets a chunk of its own.
class TextStore {
public:
    void add(const char* p, size_t n) {
        if (chunks_.empty() || chunks_.back().size() + n > kChunk || chunks_.back().size() >= kChunk ||
            chunks_.back().size() + n > chunks_.back().capacity()) {
            if (chunks_.size() >= kMaxChunks)
                throw DbError(DbError::Kind::Usage, QStringLiteral("Result too large"));
            const size_t prev = chunks_.empty() ? 0 : chunks_.back().capacity();
            chunks_.emplace_back();
            chunks_.back().reserve(std::max(n, std::min<size_t>(kChunk, std::max<size_t>(4096, prev * 2))));
        }
        std::string& c = chunks_.back();
        starts_.push_back(quint32((chunks_.size() - 1) << kBits | c.size()));
        c.append(p, n);
    }
    std::string_view at(size_t r) const {
        const quint32 s = starts_[r];
        const size_t chunk = s >> kBits, from = s & (kChunk - 1);
        const std::string& c = chunks_[chunk];
        size_t to = c.size();
        if (r + 1 < starts_.size() && (starts_[r + 1] >> kBits) == chunk)
            to = starts_[r + 1] & (kChunk - 1);
        return std::string_view(c.data() + from, to - from);
    }
    void reserve(size_t n) { starts_.reserve(n); }
    void shrink() {
        if (!chunks_.empty())
            chunks_.back().shrink_to_fit();
        starts_.shrink_to_fit();
    }

private:
    static constexpr unsigned kBits = 20;
    static constexpr size_t kChunk = size_t(1) << kBits;
    static constexpr size_t kMaxChunks = size_t(1) << (32 - kBits);
    std::vector<std::string> chunks_;
    std::vector<quint32> starts_;
};

// The texts of one column. A text repeated on many rows (a goods name on
// every movement of its item) is held once: each row keeps the number of its
// text in the column's dictionary, one, two or four bytes wide as the
// dictionary grows. A column whose texts mostly differ (a document number)
// keeps them one after another instead, with no dictionary beside them.
class TextColumn {
public:
    void add(const char* p, size_t n) {
        if (!coded_) {
            plain_.add(p, n);
            ++rows_;
            return;
        }
        const std::string_view v(p, n);
        if (slots_.empty())
            rehash(64);
        const size_t mask = slots_.size() - 1;
        size_t s = std::hash<std::string_view>()(v) & mask;
        for (; slots_[s] != 0; s = (s + 1) & mask)
            if (dict_.at(slots_[s] - 1) == v)
                break;
        if (slots_[s] == 0) {
            dict_.add(p, n);
            slots_[s] = quint32(distinct_++) + 1;
        }
        pushCode(slots_[s] - 1);
        if (distinct_ * 2 > slots_.size())
            rehash(slots_.size() * 2);
        ++rows_;
        // Decided once the dictionary has outgrown two-byte numbers: a result
        // read out of its order (by key ranges) meets most of its items early.
        if (distinct_ > kMostlyDistinctFrom && distinct_ * 2 > rows_)
            uncode();
    }
    std::string_view at(size_t r) const { return coded_ ? dict_.at(code(r)) : plain_.at(r); }
    size_t size() const { return rows_; }
    // The dictionary: its number of each row's text, and its texts.
    bool coded() const { return coded_; }
    quint32 code(size_t r) const { return width_ == 1 ? c8_[r] : width_ == 2 ? c16_[r] : c32_[r]; }
    size_t distinct() const { return distinct_; }
    std::string_view entry(size_t i) const { return dict_.at(i); }
    void reserve(size_t n) {
        if (coded_)
            c8_.reserve(n);
        else
            plain_.reserve(n);
    }
    void shrink() {
        plain_.shrink();
        dict_.shrink();
        c8_.shrink_to_fit();
        c16_.shrink_to_fit();
        c32_.shrink_to_fit();
        std::vector<quint32>().swap(slots_);  // made again if a row is added
    }

private:
    static constexpr size_t kMostlyDistinctFrom = 0x10000;
    void rehash(size_t n) {
        slots_.assign(n, 0);
        for (size_t i = 0; i < distinct_; ++i) {
            size_t s = std::hash<std::string_view>()(dict_.at(i)) & (n - 1);
            while (slots_[s] != 0)
                s = (s + 1) & (n - 1);
            slots_[s] = quint32(i) + 1;
        }
    }
    void pushCode(quint32 c) {
        if (width_ == 1 && c > 0xFF) {
            c16_.reserve(std::max(c8_.capacity(), c8_.size() + 1));
            c16_.assign(c8_.begin(), c8_.end());
            std::vector<quint8>().swap(c8_);
            width_ = 2;
        } else if (width_ == 2 && c > 0xFFFF) {
            c32_.reserve(std::max(c16_.capacity(), c16_.size() + 1));
            c32_.assign(c16_.begin(), c16_.end());
            std::vector<quint16>().swap(c16_);
            width_ = 4;
        }
        width_ == 1 ? c8_.push_back(quint8(c)) : width_ == 2 ? c16_.push_back(quint16(c)) : c32_.push_back(c);
    }
    // From the dictionary to the texts one after another.
    void uncode() {
        TextStore out;
        out.reserve(std::max(rows_, c8_.capacity() + c16_.capacity() + c32_.capacity()));
        for (size_t r = 0; r < rows_; ++r) {
            const std::string_view v = at(r);
            out.add(v.data(), v.size());
        }
        plain_ = std::move(out);
        dict_ = TextStore();
        std::vector<quint8>().swap(c8_);
        std::vector<quint16>().swap(c16_);
        std::vector<quint32>().swap(c32_);
        std::vector<quint32>().swap(slots_);
        distinct_ = 0;
        coded_ = false;
    }
    TextStore plain_, dict_;
    std::vector<quint8> c8_;
    std::vector<quint16> c16_;
    std::vector<quint32> c32_;
    int width_ = 1;
    std::vector<quint32> slots_;  // open addressing: dictionary number + 1, 0 free
    size_t distinct_ = 0, rows_ = 0;
    bool coded_ = true;
};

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

// The statements with parameters that a connection has prepared, by their
// text: each is prepared once and then only executed with new values, which
// spares the server a prepare and a close per statement. Bounded; the least
// recently used goes first. The handles die with the connection.
class StatementCache {
public:
    ~StatementCache() { clear(); }
    // The prepared handle of sql, or SQL_NULL_HSTMT when it is not kept yet.
    // Parameters stay bound from its last use, which bound params of them;
    // a use with another count drops them first.
    SQLHSTMT find(const QString& sql, qsizetype params) {
        auto it = map_.find(sql);
        if (it == map_.end())
            return SQL_NULL_HSTMT;
        it->second.used = ++tick_;
        if (it->second.params != params) {
            it->second.params = params;
            if (!SQL_SUCCEEDED(SQLFreeStmt(it->second.h, SQL_RESET_PARAMS)))
                fail(SQL_HANDLE_STMT, it->second.h, sql);
        }
        return it->second.h;
    }
    void keep(const QString& sql, SQLHSTMT h, qsizetype params) {
        if (map_.size() >= kMax) {
            auto oldest = std::min_element(map_.begin(), map_.end(),
                                           [](const auto& a, const auto& b) { return a.second.used < b.second.used; });
            SQLFreeHandle(SQL_HANDLE_STMT, oldest->second.h);
            map_.erase(oldest);
        }
        map_[sql] = {h, ++tick_, params};
    }
    // Forgets sql's handle (the caller frees it).
    void forget(const QString& sql) { map_.erase(sql); }
    void clear() {
        for (auto& [sql, e] : map_)
            SQLFreeHandle(SQL_HANDLE_STMT, e.h);
        map_.clear();
    }

private:
    static constexpr size_t kMax = 64;
    struct Entry {
        SQLHSTMT h;
        quint64 used;
        qsizetype params;
    };
    std::unordered_map<QString, Entry> map_;
    quint64 tick_ = 0;
};

// One statement's use of a handle. A kept handle is closed (its result
// dropped) for its next use, which binds every parameter and, fetching in
// blocks, every column again before it runs; a fetch row by row drops the
// bound columns first (readRows). One that failed, or one of a statement
// without parameters, is freed.
struct Stmt {
    SQLHSTMT h = SQL_NULL_HSTMT;
    StatementCache* cache = nullptr;  // set while h is a kept handle
    QString sql;
    bool ok = false;
    ~Stmt() {
        if (!h)
            return;
        if (cache && ok) {
            if (SQL_SUCCEEDED(SQLFreeStmt(h, SQL_CLOSE)))
                return;
            // Not fit for its next use: prepared again then.
            qCWarning(lcOdbc) << "a kept statement could not be reset; dropped:" << sql;
        }
        if (cache)
            cache->forget(sql);
        SQLFreeHandle(SQL_HANDLE_STMT, h);
    }
};

// Parameter buffers must outlive SQLExecute.
struct ParamBuf {
    std::string text;
    qint64 i = 0;
    double d = 0;
    SQLLEN ind = 0;
};

enum class ColType { Int, Double, Decimal, DateTime, Text };

ColType typeOf(SQLSMALLINT sqlType) {
    switch (sqlType) {
        case SQL_TINYINT:
        case SQL_SMALLINT:
        case SQL_INTEGER:
        case SQL_BIGINT:
        case SQL_BIT:
            return ColType::Int;
        case SQL_DECIMAL:
        case SQL_NUMERIC:
            return ColType::Decimal;
        case SQL_REAL:
        case SQL_FLOAT:
        case SQL_DOUBLE:
            return ColType::Double;
        case SQL_TYPE_TIMESTAMP:
        case SQL_TYPE_DATE:
        case SQL_TIMESTAMP:
        case SQL_DATE:
            return ColType::DateTime;
        default:
            return ColType::Text;
    }
}

// A decimal's text ("-12.50") as an integer scaled by 10^scale (-1250); false
// when it has more decimals than scale or does not fit in 63 bits.
bool parseScaled(std::string_view t, int scale, qint64& out) {
    size_t i = 0;
    const bool negative = !t.empty() && t[0] == '-';
    if (negative || (!t.empty() && t[0] == '+'))
        ++i;
    quint64 v = 0;
    int decimals = -1, digits = 0;
    for (; i < t.size(); ++i) {
        const char ch = t[i];
        if (ch == '.' && decimals < 0) {
            decimals = 0;
            continue;
        }
        if (ch < '0' || ch > '9' || ++digits > 18)
            return false;
        v = v * 10 + quint64(ch - '0');
        if (decimals >= 0)
            ++decimals;
    }
    if (digits == 0 || std::max(decimals, 0) > scale)
        return false;
    for (int k = std::max(decimals, 0); k < scale; ++k) {
        if (v > quint64(std::numeric_limits<qint64>::max()) / 10)
            return false;
        v *= 10;
    }
    out = negative ? -qint64(v) : qint64(v);
    return true;
}

// The text the server writes for a scaled decimal: all scale decimals.
std::string formatScaled(qint64 v, int scale) {
    std::string digits = std::to_string(v < 0 ? -quint64(v) : quint64(v));
    if (scale > 0) {
        if (digits.size() <= size_t(scale))
            digits.insert(0, size_t(scale) + 1 - digits.size(), '0');
        digits.insert(digits.size() - size_t(scale), 1, '.');
    }
    return v < 0 ? "-" + digits : digits;
}

// Date-times are kept packed as yyyyMMddhhmmss, which sorts like the value.
qint64 packTimestamp(const SQL_TIMESTAMP_STRUCT& t) {
    return ((((qint64(t.year) * 100 + t.month) * 100 + t.day) * 100 + t.hour) * 100 + t.minute) * 100 + t.second;
}

void unpackTimestamp(qint64 v, QDate& date, QTime& time) {
    const int s = v % 100;
    v /= 100;
    const int mi = v % 100;
    v /= 100;
    const int h = v % 100;
    v /= 100;
    const int d = v % 100;
    v /= 100;
    const int mo = v % 100;
    v /= 100;
    date = QDate(int(v), mo, d);
    time = QTime(h, mi, s);
}

QDateTime unpackTimestamp(qint64 v) {
    QDate date;
    QTime time;
    unpackTimestamp(v, date, time);
    return QDateTime(date, time);
}

}  // namespace

// ---------------------------------------------------------------- Recordset

struct Recordset::Data {
    struct Column {
        QString name;
        ColType type = ColType::Text;
        std::vector<qint64> ints;    // DateTime, and Int once a value needs 64 bits
        std::vector<qint32> ints32;  // Int while every value fits in 32 bits
        // Decimal: the value times 10^scale in ints, so its text is the
        // server's own; texts that do not fit so are kept as text instead.
        int scale = 0;
        bool decimalAsText = false;
        std::vector<double> dbls;  // Double
        TextColumn text;           // Text
        std::vector<bool> nulls;

        void addInt(qint64 v) {
            if (ints.empty() && v >= std::numeric_limits<qint32>::min() && v <= std::numeric_limits<qint32>::max()) {
                ints32.push_back(qint32(v));
                return;
            }
            if (ints.empty()) {
                ints.assign(ints32.begin(), ints32.end());
                std::vector<qint32>().swap(ints32);
            }
            ints.push_back(v);
        }
        qint64 intAt(size_t r) const { return ints.empty() ? ints32[r] : ints[r]; }
        // Room for n values, so that a result of known size never grows by copying.
        void reserve(size_t n) {
            nulls.reserve(n);
            switch (type) {
                case ColType::Int:
                    ints32.reserve(n);
                    break;
                case ColType::Double:
                    dbls.reserve(n);
                    break;
                case ColType::Decimal:
                case ColType::DateTime:
                    ints.reserve(n);
                    break;
                case ColType::Text:
                    text.reserve(n);
                    break;
            }
        }

        void addDecimal(std::string_view t) {
            qint64 v = 0;
            if (!decimalAsText && !parseScaled(t, scale, v)) {
                decimalAsText = true;
                for (qint64 old : ints) {
                    const std::string o = formatScaled(old, scale);
                    text.add(o.data(), o.size());
                }
                std::vector<qint64>().swap(ints);
            }
            if (decimalAsText)
                text.add(t.data(), t.size());
            else
                ints.push_back(v);
        }
        std::string decimalText(size_t r) const {
            return decimalAsText ? std::string(text.at(r)) : formatScaled(ints[r], scale);
        }
        double decimalValue(size_t r) const {
            if (!decimalAsText && scale <= 22) {
                // Both exact in a double: the quotient is the nearest double to the text.
                const qint64 v = ints[r];
                if (v > -(qint64(1) << 53) && v < (qint64(1) << 53)) {
                    static constexpr double kTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                      1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                      1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
                    return double(v) / kTen[scale];
                }
            }
            const std::string t = decimalText(r);
            double d = 0;
            std::from_chars(t.data(), t.data() + t.size(), d);
            return d;
        }
    };
    // The rows of one column compared as the statements' ORDER BY compares
    // them: nulls first, texts by the collation's weights.
    class Order {
    public:
        Order(const Column& col, int rows);
        int compare(int a, int b) const;

    private:
        const Column& col_;
        std::vector<quint32> ranks_;    // a coded text: each dictionary entry's place
        std::vector<quint16> weights_;  // other texts: each row's weights...
        std::vector<quint32> from_;     // ...from here
        std::vector<double> decimals_;  // decimals kept as text
    };
    // The order of the rows of runs that are each sorted by keys (field,
    // descending), ends[i] the end of run i: order[i] is the raw row that
    // comes i-th. False when a run is not in that order as compared here.
    bool mergeOrder(const std::vector<int>& ends, const std::vector<std::pair<int, bool>>& keys,
                    std::vector<quint32>& order) const;
    std::vector<Column> cols;
    int rows = 0;
    // The block buffers the driver writes into, per field, while fetching.
    std::vector<std::vector<char>> blocks;

    // Visible rows (filter and sort) as raw row numbers; empty + !viewActive = all.
    std::vector<int> view;
    bool viewActive = false;
    QString filterField;
    QVariant filterValue;
    std::function<bool(const Recordset&, int)> filterPred;
    QString sortSpec;
    int pos = 0;

    Connection* conn = nullptr;
    QString sql;
    QVariantList params;
    // Fetched in pages (Connection::queryPaged): sql is pagedWhere + pagedOrder.
    bool paged = false;
    QString pagedWhere, pagedOrder, pageKey;
    Connection::KeyRanges ranges;
    int pageRows = 0;

    // Where a fetched row is stored: merged pages keep their rows where they
    // were read and their order here (empty: in the fetched order).
    std::vector<quint32> order;
    int stored(int raw) const { return order.empty() ? raw : int(order[size_t(raw)]); }

    int raw(int row) const { return viewActive ? view[row] : row; }
    int count() const { return viewActive ? int(view.size()) : rows; }
    // Where a visible row's field is stored, both checked.
    int rawOf(int row, int col) const {
        if (row < 0 || row >= count() || col < 0 || col >= int(cols.size()))
            usage(QStringLiteral("Row %1, field %2 out of range").arg(row).arg(col));
        return stored(raw(row));
    }

    QVariant get(int r, int c) const {
        const Column& col = cols[c];
        if (col.nulls[r])
            return QVariant();
        switch (col.type) {
            case ColType::Int:
                return QVariant(qlonglong(col.intAt(r)));
            case ColType::Double:
                return QVariant(col.dbls[r]);
            case ColType::Decimal:
                return QVariant(col.decimalValue(r));
            case ColType::DateTime:
                return QVariant(unpackTimestamp(col.ints[r]));
            case ColType::Text: {
                const std::string_view v = col.text.at(r);
                return QVariant(QString::fromUtf8(v.data(), qsizetype(v.size())));
            }
        }
        return QVariant();
    }
};

Recordset::Recordset() : d(std::make_unique<Data>()) {}
Recordset::~Recordset() = default;
Recordset::Recordset(Recordset&&) noexcept = default;
Recordset& Recordset::operator=(Recordset&&) noexcept = default;

int Recordset::fieldCount() const { return int(d->cols.size()); }

QString Recordset::fieldName(int col) const {
    if (col < 0 || col >= fieldCount())
        usage(QStringLiteral("Field index %1 out of range").arg(col));
    return d->cols[col].name;
}

int Recordset::fieldIndex(const QString& name) const {
    for (int i = 0; i < fieldCount(); ++i)
        if (d->cols[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int Recordset::recordCount() const { return d->count(); }
int Recordset::rawRecordCount() const { return d->rows; }

QVariant Recordset::value(int row, int col) const { return d->get(d->rawOf(row, col), col); }

QVariant Recordset::value(int row, const QString& name) const {
    const int c = fieldIndex(name);
    if (c < 0)
        usage(QStringLiteral("Item cannot be found: %1").arg(name));
    return value(row, c);
}

QString Recordset::decimalText(int row, int col) const {
    const int r = d->rawOf(row, col);
    const Data::Column& c = d->cols[col];
    if (c.type != ColType::Decimal || c.nulls[r])
        return QString();
    return QString::fromStdString(c.decimalText(r));
}

std::string_view Recordset::utf8Text(int row, int col) const {
    const int r = d->rawOf(row, col);
    const Data::Column& c = d->cols[col];
    if (c.type != ColType::Text || c.nulls[r])
        return {};
    return c.text.at(r);
}

bool Recordset::dateTimeParts(int row, int col, QDate& date, QTime& time) const {
    const int r = d->rawOf(row, col);
    const Data::Column& c = d->cols[col];
    if (c.type != ColType::DateTime || c.nulls[r])
        return false;
    unpackTimestamp(c.ints[r], date, time);
    return true;
}

bool Recordset::number(int row, int col, double& v) const {
    const int r = d->rawOf(row, col);
    const Data::Column& c = d->cols[col];
    if (c.nulls[r])
        return false;
    switch (c.type) {
        case ColType::Int:
            v = double(c.intAt(r));
            return true;
        case ColType::Double:
            v = c.dbls[r];
            return true;
        case ColType::Decimal:
            v = c.decimalValue(r);
            return true;
        case ColType::DateTime:
        case ColType::Text:
            break;
    }
    return false;
}

QVariant Recordset::rawValue(int rawRow, int col) const {
    if (rawRow < 0 || rawRow >= d->rows || col < 0 || col >= fieldCount())
        usage(QStringLiteral("Row %1, field %2 out of range").arg(rawRow).arg(col));
    return d->get(d->stored(rawRow), col);
}

int Recordset::rawRow(int row) const {
    if (row < 0 || row >= recordCount())
        usage(QStringLiteral("Row %1 out of range").arg(row));
    return d->raw(row);
}

bool Recordset::eof() const { return d->pos >= recordCount(); }
bool Recordset::bof() const { return d->pos < 0 || recordCount() == 0; }
void Recordset::moveFirst() { d->pos = 0; }
void Recordset::moveNext() {
    if (d->pos < recordCount())
        ++d->pos;
}
void Recordset::moveLast() { d->pos = std::max(0, recordCount() - 1); }
void Recordset::move(int row) { d->pos = std::clamp(row, -1, recordCount()); }
int Recordset::position() const { return d->pos; }

QVariant Recordset::field(const QString& name) const {
    const int c = fieldIndex(name);
    if (c < 0)
        usage(QStringLiteral("Item cannot be found: %1").arg(name));
    return field(c);
}

QVariant Recordset::field(int col) const {
    if (eof() || d->pos < 0)
        usage(QStringLiteral("Either BOF or EOF is True, or the current record has been deleted."));
    return value(d->pos, col);
}

namespace {

// Text sorts as the statements' collation utf8mb4_general_ci orders it: each
// code point by its weight (case and accents folded, Chinese by code point,
// everything above the basic plane alike), the shorter text padded with spaces.
const quint16* generalCiWeights() {
    static const std::vector<quint16> table = [] {
        std::vector<quint16> t(0x10000);
        for (size_t i = 0; i < t.size(); ++i)
            t[i] = quint16(i);
        static const quint16 folded[][2] = {
#include "platform/odbc/GeneralCiWeights.inc"
        };
        for (const auto& f : folded)
            t[f[0]] = f[1];
        return t;
    }();
    return table.data();
}

// The collation weights of a UTF-8 text, without its trailing spaces.
void appendWeights(std::string_view s, const quint16* table, std::vector<quint16>& out) {
    const size_t start = out.size();
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const auto* end = p + s.size();
    while (p < end) {
        const unsigned char c = *p;
        char32_t cp;
        int n;
        if (c < 0x80) {
            cp = c;
            n = 1;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F;
            n = 2;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F;
            n = 3;
        } else {
            cp = 0x10000;
            n = (c & 0xF8) == 0xF0 ? 4 : 1;
        }
        if (end - p < n)
            n = int(end - p);
        if (n < 4)
            for (int i = 1; i < n; ++i)
                cp = cp << 6 | (p[i] & 0x3F);
        out.push_back(cp > 0xFFFF ? quint16(0xFFFD) : table[cp]);
        p += n;
    }
    while (out.size() > start && out.back() == 0x20)
        out.pop_back();
}

// <0, 0 or >0 as a sorts before, with or after b (both without trailing spaces).
int compareWeights(const quint16* a, size_t na, const quint16* b, size_t nb) {
    const size_t n = std::min(na, nb);
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
    // The longer one goes on against spaces: it ends in something else.
    const quint16* rest = na > nb ? a + n : b + n;
    const size_t left = na > nb ? na - n : nb - n;
    for (size_t i = 0; i < left; ++i)
        if (rest[i] != 0x20)
            return (rest[i] < 0x20) == (na > nb) ? -1 : 1;
    return 0;
}

bool variantEquals(const QVariant& a, const QVariant& b) {
    if (!a.isValid() || !b.isValid())
        return !a.isValid() && !b.isValid();
    const int ta = a.typeId(), tb = b.typeId();
    if (ta == QMetaType::QString || tb == QMetaType::QString)
        return a.toString().compare(b.toString(), Qt::CaseInsensitive) == 0;
    if (ta == QMetaType::QDateTime || tb == QMetaType::QDateTime)
        return a.toDateTime() == b.toDateTime();
    return a.toDouble() == b.toDouble();
}

}  // namespace

Recordset::Data::Order::Order(const Column& col, int rows) : col_(col) {
    if (col.type == ColType::Text) {
        const quint16* table = generalCiWeights();
        if (col.text.coded()) {
            // Each distinct text is weighed once; the rows compare by its place.
            const size_t n = col.text.distinct();
            std::vector<quint16> w;
            std::vector<quint32> f;
            f.reserve(n + 1);
            for (size_t i = 0; i < n; ++i) {
                f.push_back(quint32(w.size()));
                appendWeights(col.text.entry(i), table, w);
            }
            f.push_back(quint32(w.size()));
            const auto cmp = [&](quint32 a, quint32 b) {
                return compareWeights(w.data() + f[a], f[a + 1] - f[a], w.data() + f[b], f[b + 1] - f[b]);
            };
            std::vector<quint32> byWeight(n);
            std::iota(byWeight.begin(), byWeight.end(), 0);
            std::sort(byWeight.begin(), byWeight.end(), [&](quint32 a, quint32 b) { return cmp(a, b) < 0; });
            ranks_.assign(n, 0);
            for (size_t i = 1; i < n; ++i)
                ranks_[byWeight[i]] = ranks_[byWeight[i - 1]] + (cmp(byWeight[i - 1], byWeight[i]) < 0);
        } else {
            from_.reserve(size_t(rows) + 1);
            for (int r = 0; r < rows; ++r) {
                from_.push_back(quint32(weights_.size()));
                if (!col.nulls[r])
                    appendWeights(col.text.at(r), table, weights_);
            }
            from_.push_back(quint32(weights_.size()));
        }
    }
    if (col.type == ColType::Decimal && col.decimalAsText) {
        decimals_.reserve(size_t(rows));
        for (int r = 0; r < rows; ++r)
            decimals_.push_back(col.nulls[r] ? 0 : col.decimalValue(r));
    }
}

bool Recordset::Data::mergeOrder(const std::vector<int>& ends, const std::vector<std::pair<int, bool>>& keys,
                                 std::vector<quint32>& order) const {
    std::vector<Order> by;
    by.reserve(keys.size());
    for (const auto& k : keys)
        by.emplace_back(cols[size_t(k.first)], rows);
    const auto cmp = [&](int a, int b) {
        for (size_t i = 0; i < by.size(); ++i)
            if (const int c = by[i].compare(a, b))
                return keys[i].second ? -c : c;
        return 0;
    };
    struct Head {
        int row, end;
    };
    std::vector<Head> heads;
    for (size_t i = 0, from = 0; i < ends.size(); from = size_t(ends[i++]))
        if (int(from) < ends[i])
            heads.push_back({int(from), ends[i]});
    // A heap of the runs' next rows, least first; equal rows in run order.
    const auto later = [&](const Head& a, const Head& b) {
        const int c = cmp(a.row, b.row);
        return c > 0 || (c == 0 && a.row > b.row);
    };
    std::make_heap(heads.begin(), heads.end(), later);
    order.clear();
    order.reserve(size_t(rows));
    while (!heads.empty()) {
        std::pop_heap(heads.begin(), heads.end(), later);
        Head& h = heads.back();
        order.push_back(quint32(h.row));
        if (++h.row < h.end) {
            if (cmp(h.row - 1, h.row) > 0)
                return false;
            std::push_heap(heads.begin(), heads.end(), later);
        } else {
            heads.pop_back();
        }
    }
    return order.size() == size_t(rows);
}

int Recordset::Data::Order::compare(int a, int b) const {
    const Column& col = col_;
    const bool na = col.nulls[a], nb = col.nulls[b];
    if (na || nb)
        return int(nb) - int(na);
    const auto three = [](auto u, auto v) { return u < v ? -1 : v < u ? 1 : 0; };
    switch (col.type) {
        case ColType::Int:
            return three(col.intAt(a), col.intAt(b));
        case ColType::DateTime:
            return three(col.ints[a], col.ints[b]);
        case ColType::Double:
            return three(col.dbls[a], col.dbls[b]);
        case ColType::Decimal:
            return col.decimalAsText ? three(decimals_[a], decimals_[b]) : three(col.ints[a], col.ints[b]);
        case ColType::Text:
            if (col.text.coded())
                return three(ranks_[col.text.code(a)], ranks_[col.text.code(b)]);
            return compareWeights(weights_.data() + from_[a], from_[a + 1] - from_[a], weights_.data() + from_[b],
                                  from_[b + 1] - from_[b]);
    }
    return 0;
}

void Recordset::setFilter(const QString& fieldName, const QVariant& value) {
    if (fieldIndex(fieldName) < 0)
        usage(QStringLiteral("Item cannot be found: %1").arg(fieldName));
    d->filterPred = nullptr;
    d->filterField = fieldName;
    d->filterValue = value;
    rebuildView();
}

void Recordset::setFilterIf(std::function<bool(const Recordset&, int rawRow)> pred) {
    d->filterField.clear();
    d->filterPred = std::move(pred);
    rebuildView();
}

void Recordset::clearFilter() {
    d->filterField.clear();
    d->filterPred = nullptr;
    rebuildView();
}

void Recordset::setSort(const QString& spec) {
    const QStringList parts = spec.simplified().split(' ', Qt::SkipEmptyParts);
    if (!parts.isEmpty()) {
        if (fieldIndex(parts[0]) < 0)
            usage(QStringLiteral("Item cannot be found: %1").arg(parts[0]));
        if (parts.size() > 2 || (parts.size() == 2 && parts[1].compare("ASC", Qt::CaseInsensitive) != 0 &&
                                 parts[1].compare("DESC", Qt::CaseInsensitive) != 0))
            usage(QStringLiteral("Bad sort order: %1").arg(spec));
    }
    d->sortSpec = spec.simplified();
    rebuildView();
}

QString Recordset::sort() const { return d->sortSpec; }

void Recordset::rebuildView() {
    Data& x = *d;
    const bool filtering = !x.filterField.isEmpty() || bool(x.filterPred);
    const QStringList parts = x.sortSpec.split(' ', Qt::SkipEmptyParts);
    const bool sorting = !parts.isEmpty();
    x.viewActive = filtering || sorting;
    x.view.clear();
    x.pos = 0;
    if (!x.viewActive)
        return;
    x.view.reserve(x.rows);
    const int fc = filtering && x.filterPred ? -1 : fieldIndex(x.filterField);
    for (int r = 0; r < x.rows; ++r) {
        if (filtering) {
            const bool keep =
                x.filterPred ? x.filterPred(*this, r) : variantEquals(x.get(x.stored(r), fc), x.filterValue);
            if (!keep)
                continue;
        }
        x.view.push_back(r);
    }
    if (!sorting)
        return;
    const int c = fieldIndex(parts[0]);
    const bool desc = parts.size() == 2 && parts[1].compare("DESC", Qt::CaseInsensitive) == 0;
    const Data::Column& col = x.cols[c];
    const Data::Order order(col, x.rows);
    const auto less = [&](int a, int b) { return order.compare(x.stored(a), x.stored(b)) < 0; };
    if (desc)
        std::stable_sort(x.view.begin(), x.view.end(), [&](int a, int b) { return less(b, a); });
    else
        std::stable_sort(x.view.begin(), x.view.end(), less);
}

void Recordset::requery() {
    if (!d->conn)
        usage(QStringLiteral("The recordset is not open."));
    Connection* c = d->conn;
    const QString sql = d->sql;
    const QVariantList params = d->params;
    const QString sortSpec = d->sortSpec;
    if (d->paged) {
        const QString where = d->pagedWhere, order = d->pagedOrder, key = d->pageKey;
        const Connection::KeyRanges ranges = d->ranges;
        const int pageRows = d->pageRows;
        c->runReconnecting([&] { c->fetchPagedInto(*this, where, order, params, pageRows, {}, key, ranges); });
    } else {
        c->runReconnecting([&] { c->fetchInto(*this, sql, params); });
    }
    if (!sortSpec.isEmpty() && fieldIndex(sortSpec.split(' ').first()) >= 0)
        setSort(sortSpec);
}

const QString& Recordset::statementText() const { return d->sql; }
const QVariantList& Recordset::statementValues() const { return d->params; }

// ---------------------------------------------------------------- Connection

struct Connection::Handles {
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    bool open = false;
    StatementCache statements;
};

const QString Connection::kUnreachableText =
    QStringLiteral("无法连接数据库服务器，请检查网络连接和数据库服务器是否启动。");
const QString Connection::kLostInTransactionText =
    QStringLiteral("与数据库服务器的连接已断开，这次操作没有保存。请稍后重试。");
const QString Connection::kLostAtCommitText = QStringLiteral(
    "保存时与数据库服务器的连接断开，无法确定这次操作是否已经保存。"
    "请先在库存明细查询中查看，确认没有保存后再重新录入。");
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
    connectionString_.clear();  // closed on purpose: nothing reopens it
}

bool Connection::isOpen() const { return h->open; }

namespace {

// Runs sql with params on dbc: a statement without parameters directly on a
// new handle, one with parameters on the handle the cache keeps prepared (on
// a handle of its own without a cache).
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

}  // namespace

namespace {
constexpr int kTrimAfterRows = 10000;
// Below this a page costs more in its own statement than its overlap saves.
constexpr qint64 kMinPageRows = 2500;
// Up to this a result runs as one statement: the driver's copy of it is small.
constexpr qint64 kOneStatementRows = 20000;

// The rows of each page of a result of total rows: all pages alike. The
// driver's copy of a row costs about twice its place in a Recordset, and it
// holds two pages, the one being read and the next; freed, their memory is
// what the next two take. So sized, the two stay a small part of the result.
qint64 pageShare(qint64 total, int pageRows) {
    constexpr qint64 kPages = 32;
    return std::min<qint64>(pageRows, std::max(kMinPageRows, (total + kPages - 1) / kPages));
}

// Once the driver's copy of many rows is freed: the C library keeps the
// pages unless asked, so hand them back to the system.
void releaseFreedPages() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

// The leading item of an ORDER BY clause when the clause lists only columns:
// that column and its direction; a null column when the clause is anything
// else (an expression, GROUP BY, LIMIT...).
struct PageKey {
    QString column;
    bool desc = false;
};

PageKey leadingKey(const QString& orderBy) {
    static const QString item =
        QStringLiteral(R"([A-Za-z_][A-Za-z0-9_]*(?:\.[A-Za-z_][A-Za-z0-9_]*)?(?:\s+(?:asc|desc))?)");
    static const QRegularExpression clause(QStringLiteral(R"(^\s*order\s+by\s+(%1)(?:\s*,\s*%1)*\s*$)").arg(item),
                                           QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = clause.match(orderBy);
    if (!m.hasMatch())
        return {};
    const QStringList words = m.captured(1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return {words.first(), words.size() > 1 && words.last().compare(QLatin1String("desc"), Qt::CaseInsensitive) == 0};
}

// selectWhere with the key as its first field "skev_page_key", or a null
// string when the statement is not a plain SELECT ... WHERE that further
// conditions can follow.
// Whether a SELECT ... WHERE takes further " AND ..." conditions that bound
// its rows (no grouping, limit or union after them).
bool takesConditions(const QString& selectWhere) {
    static const QRegularExpression other(
        QStringLiteral(R"(\b(group\s+by|having|limit|union|for\s+update|procedure|into)\b)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression where(QStringLiteral(R"(\bwhere\b)"), QRegularExpression::CaseInsensitiveOption);
    return selectWhere.contains(where) && !selectWhere.contains(other);
}

QString withPageKey(const QString& selectWhere, const PageKey& key) {
    static const QRegularExpression head(
        QStringLiteral(R"(^\s*select\s+(?!(distinct|distinctrow|all|high_priority|straight_join|sql_\w+)\b))"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = head.match(selectWhere);
    if (key.column.isEmpty() || !m.hasMatch() || !takesConditions(selectWhere))
        return {};
    return selectWhere.left(m.capturedEnd()) + key.column + QStringLiteral(" AS skev_page_key, ") +
           selectWhere.mid(m.capturedEnd());
}

// The result fields an ORDER BY of columns sorts by, each with its direction:
// the field a column is selected as (its alias, or its own name); empty when
// an item is not a selected column.
std::vector<std::pair<QString, bool>> orderFields(const QString& selectWhere, const QString& orderBy) {
    static const QRegularExpression clause(
        QStringLiteral(R"(^\s*order\s+by\s+(.*)$)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression item(
        QStringLiteral(R"(^\s*([A-Za-z_][A-Za-z0-9_]*(?:\.[A-Za-z_][A-Za-z0-9_]*)?)(?:\s+(asc|desc))?\s*$)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression from(QStringLiteral(R"(\bfrom\b)"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch c = clause.match(orderBy);
    if (!c.hasMatch())
        return {};
    const QString fields = selectWhere.left(selectWhere.indexOf(from));
    std::vector<std::pair<QString, bool>> out;
    for (const QString& part : c.captured(1).split(QLatin1Char(','))) {
        const QRegularExpressionMatch m = item.match(part);
        if (!m.hasMatch())
            return {};
        const QString column = m.captured(1);
        const QRegularExpression selected(
            QStringLiteral(R"((?:^|[\s,])%1(?:\s+as)?(?:\s+([A-Za-z_][A-Za-z0-9_]*))?\s*(?:,|$))")
                .arg(QRegularExpression::escape(column)),
            QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch f = selected.match(fields.trimmed());
        if (!f.hasMatch())
            return {};
        const QString alias = f.captured(1);
        out.emplace_back(alias.isEmpty() || alias.compare(QLatin1String("from"), Qt::CaseInsensitive) == 0
                             ? column.section(QLatin1Char('.'), -1)
                             : alias,
                         m.captured(2).compare(QLatin1String("desc"), Qt::CaseInsensitive) == 0);
    }
    return out;
}

}  // namespace

bool Connection::appendRows(Recordset::Data& x, const QString& sql, const QVariantList& params, bool rowMode,
                            size_t expectRows) {
    Stmt st;
    runStatement(h->dbc, &h->statements, st, sql, params);
    const bool whole = readRows(x, st.h, sql, rowMode, expectRows);
    st.ok = true;
    return whole;
}

bool Connection::readRows(Recordset::Data& x, void* handle, const QString& sql, bool rowMode, size_t expectRows) {
    const SQLHSTMT stmt = static_cast<SQLHSTMT>(handle);
    SQLSMALLINT ncols = 0;
    check(SQLNumResultCols(stmt, &ncols), SQL_HANDLE_STMT, stmt, sql);
    const bool describe = x.cols.empty();
    if (describe)
        x.cols.assign(ncols, {});
    else if (size_t(ncols) != x.cols.size())
        usage(QStringLiteral("The pages of a result differ in their fields."));
    std::vector<SQLULEN> widths(ncols);
    bool wide = false;
    for (SQLSMALLINT c = 0; c < ncols; ++c) {
        SQLCHAR name[256];
        SQLSMALLINT nameLen = 0, type = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        check(SQLDescribeCol(stmt, SQLUSMALLINT(c + 1), name, sizeof name, &nameLen, &type, &size, &digits, &nullable),
              SQL_HANDLE_STMT, stmt, sql);
        if (describe) {
            x.cols[c].name = QString::fromUtf8(reinterpret_cast<char*>(name));
            x.cols[c].type = typeOf(type);
            x.cols[c].scale = digits;
            x.cols[c].reserve(expectRows);
        }
        widths[c] = size;
        if (x.cols[c].type == ColType::Text && (size == 0 || size > 4096))
            wide = true;
    }
    if (ncols == 0)
        return true;
    if (wide)
        rowMode = true;

    if (!rowMode) {
        // Blocks of up to 1,024 rows, no larger than the result when the
        // driver knows its size (it holds the whole result): a one-row
        // result needs buffers for one row.
        SQLLEN known = -1;
        if (!SQL_SUCCEEDED(SQLRowCount(stmt, &known)))
            known = -1;
        const SQLULEN kBlock = known > 0 && known < 1024 ? SQLULEN(known) : 1024;
        SQLULEN fetched = 0;
        // Without the count of fetched rows every block would look empty.
        check(SQLSetStmtAttr(stmt, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQL_BIND_BY_COLUMN), 0),
              SQL_HANDLE_STMT, stmt, sql);
        check(SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(kBlock), 0), SQL_HANDLE_STMT,
              stmt, sql);
        check(SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0), SQL_HANDLE_STMT, stmt, sql);
        struct Buf {
            char* data = nullptr;
            std::vector<SQLLEN> ind;
            SQLLEN width = 0;
        };
        std::vector<Buf> bufs(ncols);
        for (SQLSMALLINT c = 0; c < ncols; ++c) {
            Buf& b = bufs[c];
            b.ind.resize(kBlock);
            SQLSMALLINT ctype;
            switch (x.cols[c].type) {
                case ColType::Int:
                    b.width = sizeof(qint64);
                    ctype = SQL_C_SBIGINT;
                    break;
                case ColType::Double:
                    b.width = sizeof(double);
                    ctype = SQL_C_DOUBLE;
                    break;
                case ColType::Decimal:
                    b.width = SQLLEN(widths[c] + 4);
                    ctype = SQL_C_CHAR;
                    break;
                case ColType::DateTime:
                    b.width = sizeof(SQL_TIMESTAMP_STRUCT);
                    ctype = SQL_C_TYPE_TIMESTAMP;
                    break;
                default:
                    b.width = SQLLEN(widths[c] * 4 + 1);
                    ctype = SQL_C_CHAR;
                    break;
            }
            // Kept for the next page of the result: made and cleared once.
            if (x.blocks.size() < size_t(ncols))
                x.blocks.resize(size_t(ncols));
            std::vector<char>& block = x.blocks[size_t(c)];
            if (block.size() < size_t(b.width) * kBlock)
                block.resize(size_t(b.width) * kBlock);
            b.data = block.data();
            check(SQLBindCol(stmt, SQLUSMALLINT(c + 1), ctype, b.data, b.width, b.ind.data()), SQL_HANDLE_STMT, stmt,
                  sql);
        }
        for (SQLRETURN rc; (rc = fetchNext(stmt, sql)) != SQL_NO_DATA;) {
            if (rc == SQL_SUCCESS_WITH_INFO && hasTruncation(stmt))
                return false;
            for (SQLSMALLINT c = 0; c < ncols; ++c) {
                auto& col = x.cols[c];
                const Buf& b = bufs[c];
                // One switch per column and block, not per value.
                const auto each = [&](auto&& add) {
                    for (SQLULEN r = 0; r < fetched; ++r) {
                        const bool isNull = b.ind[r] == SQL_NULL_DATA;
                        col.nulls.push_back(isNull);
                        add(isNull, b.data + r * b.width, b.ind[r]);
                    }
                };
                const auto textOf = [&](const char* p, SQLLEN ind) {
                    return std::string_view(p, size_t(std::min<SQLLEN>(ind, b.width - 1)));
                };
                switch (col.type) {
                    case ColType::Int:
                        each([&](bool isNull, const char* p, SQLLEN) {
                            qint64 v = 0;
                            if (!isNull)
                                std::memcpy(&v, p, sizeof v);
                            col.addInt(v);
                        });
                        break;
                    case ColType::Double:
                        each([&](bool isNull, const char* p, SQLLEN) {
                            double v = 0;
                            if (!isNull)
                                std::memcpy(&v, p, sizeof v);
                            col.dbls.push_back(v);
                        });
                        break;
                    case ColType::Decimal:
                        each([&](bool isNull, const char* p, SQLLEN ind) {
                            col.addDecimal(isNull ? std::string_view("0") : textOf(p, ind));
                        });
                        break;
                    case ColType::DateTime:
                        each([&](bool isNull, const char* p, SQLLEN) {
                            SQL_TIMESTAMP_STRUCT t{};
                            if (!isNull)
                                std::memcpy(&t, p, sizeof t);
                            col.ints.push_back(isNull ? 0 : packTimestamp(t));
                        });
                        break;
                    case ColType::Text:
                        each([&](bool isNull, const char* p, SQLLEN ind) {
                            const std::string_view v = isNull ? std::string_view() : textOf(p, ind);
                            col.text.add(v.data(), v.size());
                        });
                        break;
                }
            }
            x.rows += int(fetched);
        }
        return true;
    }

    // Row by row with SQLGetData: any width. A kept handle may still hold
    // the columns and the block of an earlier use.
    check(SQLFreeStmt(stmt, SQL_UNBIND), SQL_HANDLE_STMT, stmt, sql);
    check(SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, nullptr, 0), SQL_HANDLE_STMT, stmt, sql);
    check(SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(SQLULEN(1)), 0), SQL_HANDLE_STMT,
          stmt, sql);
    while (fetchNext(stmt, sql) != SQL_NO_DATA) {
        for (SQLSMALLINT c = 0; c < ncols; ++c) {
            auto& col = x.cols[c];
            SQLLEN ind = 0;
            const SQLUSMALLINT n = SQLUSMALLINT(c + 1);
            switch (col.type) {
                case ColType::Int: {
                    qint64 v = 0;
                    check(SQLGetData(stmt, n, SQL_C_SBIGINT, &v, 0, &ind), SQL_HANDLE_STMT, stmt, sql);
                    col.nulls.push_back(ind == SQL_NULL_DATA);
                    col.addInt(ind == SQL_NULL_DATA ? 0 : v);
                    break;
                }
                case ColType::Double: {
                    double v = 0;
                    check(SQLGetData(stmt, n, SQL_C_DOUBLE, &v, 0, &ind), SQL_HANDLE_STMT, stmt, sql);
                    col.nulls.push_back(ind == SQL_NULL_DATA);
                    col.dbls.push_back(ind == SQL_NULL_DATA ? 0 : v);
                    break;
                }
                case ColType::Decimal: {
                    char buf[128];
                    check(SQLGetData(stmt, n, SQL_C_CHAR, buf, sizeof buf, &ind), SQL_HANDLE_STMT, stmt, sql);
                    col.nulls.push_back(ind == SQL_NULL_DATA);
                    col.addDecimal(ind == SQL_NULL_DATA ? std::string_view("0") : std::string_view(buf));
                    break;
                }
                case ColType::DateTime: {
                    SQL_TIMESTAMP_STRUCT t{};
                    check(SQLGetData(stmt, n, SQL_C_TYPE_TIMESTAMP, &t, 0, &ind), SQL_HANDLE_STMT, stmt, sql);
                    col.nulls.push_back(ind == SQL_NULL_DATA);
                    col.ints.push_back(ind == SQL_NULL_DATA ? 0 : packTimestamp(t));
                    break;
                }
                case ColType::Text: {
                    char buf[4096];
                    std::string value;
                    bool isNull = false;
                    for (;;) {
                        const SQLRETURN g = SQLGetData(stmt, n, SQL_C_CHAR, buf, sizeof buf, &ind);
                        if (g == SQL_NO_DATA)
                            break;
                        check(g, SQL_HANDLE_STMT, stmt, sql);
                        if (ind == SQL_NULL_DATA) {
                            isNull = true;
                            break;
                        }
                        const size_t got =
                            (ind == SQL_NO_TOTAL || ind >= SQLLEN(sizeof buf)) ? sizeof buf - 1 : size_t(ind);
                        value.append(buf, got);
                        if (g == SQL_SUCCESS)
                            break;
                    }
                    col.nulls.push_back(isNull);
                    col.text.add(value.data(), value.size());
                    break;
                }
            }
        }
        ++x.rows;
    }
    return true;
}

void Connection::appendWhole(Recordset::Data& x, const QString& sql, const QVariantList& params, size_t expectRows) {
    for (bool rowMode : {false, true}) {
        x.cols.clear();
        x.rows = 0;
        if (appendRows(x, sql, params, rowMode, expectRows))
            return;
    }
}

void Connection::runPlain(const QString& sql) {
    Stmt st;
    runStatement(h->dbc, &h->statements, st, sql, {});
    st.ok = true;
}

bool Connection::readPages(Recordset::Data& x, const std::vector<Page>& pages, size_t expectRows,
                           const std::function<void(int)>& afterPage, std::vector<int>* ends) {
    // While a page's rows are read on a helper thread, the next page runs on
    // the connection. Only this thread talks to the server: the driver does
    // not guard a connection against two threads, and a page's rows are
    // already held by the driver when they are read.
    const auto run = [&](const Page& page) {
        auto st = std::make_unique<Stmt>();
        runStatement(h->dbc, nullptr, *st, page.sql, page.values);
        return st;
    };
    std::unique_ptr<Stmt> current = run(pages.front());
    for (size_t i = 0; i < pages.size(); ++i) {
        std::future<bool> read = std::async(std::launch::async, [&x, &current, &page = pages[i], expectRows] {
            return readRows(x, current->h, page.sql, false, expectRows);
        });
        std::unique_ptr<Stmt> next;
        try {
            if (i + 1 < pages.size())
                next = run(pages[i + 1]);
        } catch (...) {
            read.wait();
            throw;
        }
        const bool whole = read.get();
        current = std::move(next);  // frees the page just read
        if (!whole) {
            current.reset();
            x.cols.clear();
            x.rows = 0;
            return false;
        }
        if (ends)
            ends->push_back(x.rows);
        if (afterPage)
            afterPage(x.rows);
    }
    return true;
}

void Connection::appendPages(Recordset::Data& x, const QString& keyed, const QVariantList& params, bool desc,
                             int pageRows, const std::function<void(int)>& afterPage) {
    const QString& sql = x.sql;
    const QString& column = x.pageKey;
    // Each value of the leading column with its rows, in the order's direction.
    Recordset::Data groups;
    try {
        appendWhole(groups,
                    QStringLiteral("SELECT skev_page_key, CAST(skev_page_key AS CHAR), COUNT(*) FROM (") + keyed +
                        QStringLiteral(") skev_pages GROUP BY skev_page_key ORDER BY skev_page_key") +
                        (desc ? QStringLiteral(" DESC") : QString()),
                    params);
    } catch (const DbError& e) {
        // E.g. an ORDER BY on an alias of the select list, which the count
        // cannot name: the statement itself says whether it is sound.
        if (e.isConnectionLost())
            throw;
        qCWarning(lcOdbc) << "cannot count the pages of a statement, fetched whole:" << e.what();
        appendWhole(x, sql, params);
        if (afterPage)
            afterPage(x.rows);
        return;
    }
    qint64 total = 0;
    for (int g = 0; g < groups.rows; ++g)
        total += groups.cols[2].intAt(size_t(g));
    const ColType type = groups.cols[0].type;
    // Approximate numbers and decimals would be bound by a rounded value.
    if (total <= std::min<qint64>(pageRows, kOneStatementRows) || total > std::numeric_limits<int>::max() ||
        (type != ColType::Int && type != ColType::Text && type != ColType::DateTime)) {
        appendWhole(x, sql, params, size_t(std::min<qint64>(total, std::numeric_limits<int>::max())));
        if (afterPage)
            afterPage(x.rows);
        return;
    }
    // A key is bound as the server wrote it: a date-time keeps its fraction.
    const auto bound = [&](int g) { return type == ColType::Int ? groups.get(g, 0) : groups.get(g, 1); };
    const QString& pageWhere = x.pagedWhere;
    const QString& orderBy = x.pagedOrder;
    std::vector<Page> pages;
    const qint64 share = pageShare(total, pageRows);
    qint64 before = 0;  // the rows of the pages so far
    for (int g = 0; g < groups.rows;) {
        // Whole groups (at least one): equal keys never part.
        const qint64 upTo = before + share;
        int end = g;
        qint64 rows = before;
        for (; end < groups.rows; ++end) {
            const qint64 n = groups.cols[2].intAt(size_t(end));
            if (end > g && (rows >= upTo || rows - before + n > pageRows))
                break;
            rows += n;
        }
        before = rows;
        int lo = g, hi = end - 1;
        const bool nullFirst = groups.cols[0].nulls[size_t(lo)], nullLast = groups.cols[0].nulls[size_t(hi)];
        lo += nullFirst;
        hi -= nullLast;
        QVariantList values = params;
        QString cond;
        if (lo <= hi) {
            cond = column + (desc ? QStringLiteral(" <= ? AND ") : QStringLiteral(" >= ? AND ")) + column +
                   (desc ? QStringLiteral(" >= ?") : QStringLiteral(" <= ?"));
            values << bound(lo) << bound(hi);
        }
        if (nullFirst || nullLast)
            cond = cond.isEmpty()
                       ? column + QStringLiteral(" IS NULL")
                       : QStringLiteral("(") + column + QStringLiteral(" IS NULL OR (") + cond + QStringLiteral("))");
        pages.push_back({pageWhere + QStringLiteral(" AND ") + cond + orderBy, std::move(values)});
        g = end;
    }
    if (!readPages(x, pages, size_t(total), afterPage)) {
        appendWhole(x, sql, params, size_t(total));  // a value came back cut: row by row
        return;
    }
    if (x.rows != total) {
        // The pages missed or repeated rows (a key the server compares
        // otherwise than it groups): the single statement is the result.
        qCWarning(lcOdbc) << "paged fetch got" << x.rows << "rows of" << total << "; fetched whole instead";
        appendWhole(x, sql, params, size_t(total));
    }
}

void Connection::appendRanges(Recordset::Data& x, const QVariantList& params, int pageRows,
                              const std::function<void(int)>& afterPage) {
    const QString& sql = x.sql;
    const auto whole = [&](size_t expectRows) {
        appendWhole(x, sql, params, expectRows);
        if (afterPage)
            afterPage(x.rows);
    };
    const QString& column = x.ranges.column;
    const QString bare = column.section(QLatin1Char('.'), -1);
    Recordset::Data bounds;
    appendWhole(bounds, QStringLiteral("SELECT MIN(%1), MAX(%1) FROM %2").arg(bare, x.ranges.table), {});
    if (bounds.rows != 1 || bounds.cols.size() != 2 || bounds.cols[0].type != ColType::Int || bounds.cols[0].nulls[0])
        return whole(0);
    const qint64 lo = bounds.cols[0].intAt(0), hi = bounds.cols[1].intAt(0);
    // A row at most per key value: the span bounds the rows.
    const qint64 span = hi - lo + 1;
    if (span <= std::min<qint64>(pageRows, kOneStatementRows))
        return whole(size_t(span));
    std::vector<Page> pages;
    const qint64 share = pageShare(span, pageRows);
    for (qint64 from = lo;;) {
        const qint64 to = from + share - 1;
        // The first and the last page are open below and above.
        QVariantList values = params;
        QString cond;
        if (pages.empty()) {
            cond = column + QStringLiteral(" <= ?");
            values << to;
        } else if (to >= hi) {
            cond = column + QStringLiteral(" >= ?");
            values << from;
        } else {
            cond = column + QStringLiteral(" >= ? AND ") + column + QStringLiteral(" <= ?");
            values << from << to;
        }
        pages.push_back({x.pagedWhere + QStringLiteral(" AND ") + cond + x.pagedOrder, std::move(values)});
        if (to >= hi)
            break;
        from = to + 1;
    }
    std::vector<int> ends;
    if (!readPages(x, pages, size_t(std::min<qint64>(span, std::numeric_limits<int>::max())), afterPage, &ends))
        return whole(size_t(span));  // a value came back cut: row by row
    // The pages' rows in the statement's order.
    std::vector<std::pair<int, bool>> keys;  // field, descending
    for (const auto& [name, desc] : orderFields(x.pagedWhere, x.pagedOrder)) {
        int c = -1;
        for (size_t i = 0; i < x.cols.size() && c < 0; ++i)
            if (x.cols[i].name.compare(name, Qt::CaseInsensitive) == 0)
                c = int(i);
        if (c < 0) {
            keys.clear();
            break;
        }
        keys.emplace_back(c, desc);
    }
    std::vector<quint32> order;
    if (keys.empty() || !x.mergeOrder(ends, keys, order)) {
        qCWarning(lcOdbc) << "cannot merge the ranges of a statement, fetched whole:" << sql;
        x.cols.clear();
        x.rows = 0;
        return whole(size_t(span));
    }
    x.order = std::move(order);
}

void Connection::fetchPagedInto(Recordset& rs, const QString& selectWhere, const QString& orderBy,
                                const QVariantList& params, int pageRows, const std::function<void(int)>& afterPage,
                                const QString& pageKey, const KeyRanges& ranges) {
    if (!isOpen())
        usage(QStringLiteral("Operation is not allowed when the object is closed."));
    auto fresh = std::make_unique<Recordset::Data>();
    Recordset::Data& x = *fresh;
    x.conn = this;
    x.sql = selectWhere + orderBy;
    x.params = params;
    x.paged = true;
    x.pagedWhere = selectWhere;
    x.pagedOrder = orderBy;
    x.pageRows = pageRows;
    PageKey key = leadingKey(orderBy);
    if (!key.column.isEmpty() && !pageKey.isEmpty()) {
        static const QRegularExpression column(
            QStringLiteral(R"(^[A-Za-z_][A-Za-z0-9_]*(\.[A-Za-z_][A-Za-z0-9_]*)?$)"));
        if (!column.match(pageKey).hasMatch())
            usage(QStringLiteral("A page key is a column: ") + pageKey);
        key.column = pageKey;
    }
    x.pageKey = key.column;
    if (ranges.isSet()) {
        static const QRegularExpression name(QStringLiteral(R"(^[A-Za-z_][A-Za-z0-9_]*(\.[A-Za-z_][A-Za-z0-9_]*)?$)"));
        if (!name.match(ranges.column).hasMatch() || !name.match(ranges.table).hasMatch())
            usage(QStringLiteral("A range key is a column of a table: ") + ranges.column + QLatin1Char(' ') +
                  ranges.table);
        x.ranges = ranges;
    }
    const QString keyed =
        ranges.isSet() ? (takesConditions(selectWhere) ? selectWhere : QString()) : withPageKey(selectWhere, key);
    // START TRANSACTION inside a transaction would commit it: there the
    // statement runs whole, as it sees the transaction's own writes anyway.
    if (keyed.isEmpty() || pageRows <= 0 || inTransaction_) {
        appendWhole(x, x.sql, params);
        if (afterPage)
            afterPage(x.rows);
    } else {
        // Under a server whose default is READ COMMITTED the snapshot would
        // be taken again for each page.
        runPlain(QStringLiteral("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ"));
        runPlain(QStringLiteral("START TRANSACTION WITH CONSISTENT SNAPSHOT, READ ONLY"));
        try {
            if (ranges.isSet())
                appendRanges(x, params, pageRows, afterPage);
            else
                appendPages(x, keyed, params, key.desc, pageRows, afterPage);
        } catch (const std::exception& e) {
            try {
                runPlain(QStringLiteral("ROLLBACK"));
            } catch (const DbError& r) {
                // Lost with the connection: the server ends it on its own.
                qCWarning(lcOdbc) << "rollback of a paged fetch failed:" << r.what();
            }
            throw;
        }
        runPlain(QStringLiteral("COMMIT"));
    }
    finishResult(x);
    rs.d = std::move(fresh);
    rs.d->pos = 0;
}

void Connection::finishResult(Recordset::Data& x) {
    std::vector<std::vector<char>>().swap(x.blocks);
    // Growth left spare capacity behind; give it back.
    for (auto& col : x.cols) {
        col.text.shrink();
        col.ints.shrink_to_fit();
        col.ints32.shrink_to_fit();
        col.dbls.shrink_to_fit();
        col.nulls.shrink_to_fit();
    }
    if (x.rows >= kTrimAfterRows)
        releaseFreedPages();
}

void Connection::fetchInto(Recordset& rs, const QString& sql, const QVariantList& params) {
    if (!isOpen())
        usage(QStringLiteral("Operation is not allowed when the object is closed."));
    auto fresh = std::make_unique<Recordset::Data>();
    Recordset::Data& x = *fresh;
    x.conn = this;
    x.sql = sql;
    x.params = params;
    appendWhole(x, sql, params);
    finishResult(x);
    rs.d = std::move(fresh);
    rs.d->pos = 0;
}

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
    close();
    connectionString_ = settings;  // kept, so that the next statement opens it again
}

void Connection::runReconnecting(const std::function<void()>& work, bool mayResend) {
    const auto reopen = [this] {
        const QString settings = connectionString_;
        const int timeout = timeoutSeconds_, linkTimeout = linkTimeoutSeconds_;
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
            throw DbError(DbError::Kind::Driver, kUnreachableText, e.sqlState(), e.nativeCode());
        }
    };
    // A write that may have run is never sent again.
    const auto lostReply = [](const DbError& e) {
        DbError unknown(DbError::Kind::Driver, kLostReplyText, e.sqlState(), e.nativeCode(), e.statement());
        unknown.outcomeUnknown_ = true;
        return unknown;
    };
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
            if (!e.isConnectionLost())
                throw;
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

Recordset Connection::queryPaged(const QString& selectWhere, const QString& orderBy, const QVariantList& params,
                                 int pageRows, const std::function<void(int rows)>& afterPage, const QString& pageKey,
                                 const KeyRanges& ranges) {
    Recordset rs;
    runReconnecting([&] { fetchPagedInto(rs, selectWhere, orderBy, params, pageRows, afterPage, pageKey, ranges); });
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
            runStatement(h->dbc, &h->statements, st, sql, params);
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
    run(QStringLiteral("ROLLBACK"), {}, true);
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
