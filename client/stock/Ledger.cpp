#include "client/stock/Ledger.h"

#include "client/foundation/FormUtil.h"
#include "client/stock/Goods.h"

#include <QElapsedTimer>

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <thread>

namespace ledger {

namespace {

constexpr qint64 kMin32 = std::numeric_limits<qint32>::min();
constexpr qint64 kMax32 = std::numeric_limits<qint32>::max();

[[noreturn]] void outOfRange() {
    throw LedgerError(LedgerError::Code::QuantityOutOfRange,
                      QStringLiteral("数量或结存超出允许范围（-2147483648 至 2147483647），未保存！"));
}

[[noreturn]] void amountOutOfRange() {
    throw LedgerError(LedgerError::Code::QuantityOutOfRange,
                      QStringLiteral("金额超出允许范围（±21474836.47），未保存！"));
}

[[noreturn]] void rowGone() {
    throw LedgerError(LedgerError::Code::RowGone,
                      QStringLiteral("该记录已不存在（可能已被其他用户修改或删除），未保存！"));
}

[[noreturn]] void currentRowGone() {
    throw LedgerError(LedgerError::Code::RowGone,
                      QStringLiteral("该物品的当前库存记录已不存在（可能已被其他用户修改或删除），未保存！"));
}

[[noreturn]] void stockOutAboveBalance() {
    throw LedgerError(LedgerError::Code::StockOutAboveBalance, kStockOutAboveBalanceText);
}

[[noreturn]] void busy() {
    throw LedgerError(LedgerError::Code::Busy,
                      QStringLiteral("数据正被其他用户修改，多次重试仍未成功，未保存！请稍后再试。"));
}

[[noreturn]] void quantityNotAllowed(Kind kind) {
    throw LedgerError(LedgerError::Code::QuantityNotAllowed, kind == Kind::Adjust
                                                                 ? QStringLiteral("调整数量不能为0，未保存！")
                                                                 : QStringLiteral("数量必须大于0，未保存！"));
}

[[noreturn]] void unknownItem() { throw LedgerError(LedgerError::Code::UnknownItem, goods::kUnknownItemText); }

bool fits32(qint64 v) { return v >= kMin32 && v <= kMax32; }

QVariant textOrNull(const QString& s) { return s.isEmpty() ? QVariant() : QVariant(s); }

// The ledger's own operations return a value from inside the retried transaction.
template <class Body>
auto retried(odbc::Connection& c, Body body) -> decltype(body()) {
    std::optional<decltype(body())> result;
    inLedgerTransaction(c, [&] { result.emplace(body()); });
    return std::move(*result);
}

// The item's average stock-in price as a subquery over the item whose code is
// the expression part: the value GetAvgInPrice reads, NULL when there is none.
QString avgInPriceOf(const char* part) {
    return QStringLiteral(
               "(SELECT SUM(a.local_money)/SUM(a.min_qty) FROM tb_store a WHERE a.part_no=%1 AND a.actions=1)")
        .arg(QLatin1String(part));
}

// GetAvgInPrice's result from the value of its statement: no stock-in row,
// or stock-in quantities adding up to 0 (no average), give 0.
QVariant avgFromValue(const QVariant& v) {
    if (!v.isValid())
        return QVariant(int(0));
    return formatHashDotHash(v.toDouble());
}

// avgAsNumber(avgFromValue(v)), without the text between.
float averageNumber(const QVariant& v) { return v.isValid() ? float(roundedHashDotHash(v.toDouble())) : 0.0f; }

// Every writer of an item's movements locks its goods row first, so they run
// one after another per item, and only then the rows it changes. Other items'
// records are never locked: rows are locked by their ids, and the plain reads
// that find them (after the item lock, so they see every commit before it)
// lock nothing.

// Balances move only through these statements: a result outside 32 bits is
// refused whatever the server's sql_mode would do with it. Each is made once
// (a static text): the connection finds its kept statement by the text's
// buffer.
QString strict(const QString& sql) { return QStringLiteral("SET STATEMENT sql_mode='STRICT_ALL_TABLES' FOR ") + sql; }

// sql: a text made by strict().
long long shiftStatement(odbc::Connection& c, const QString& sql, const QVariantList& params) {
    try {
        return c.execute(sql, params);
    } catch (const odbc::DbError& e) {
        if (e.nativeCode() == 1264)  // out of range
            outOfRange();
        throw;
    }
}

// Shifts the balances of the item's rows strictly between two of its rows.
// A closed range of the (part_no, id) index, or an open one, locks the record
// after its end, another item's when the range reaches the item's last row;
// so the two end rows go by their ids and only the rows between by the index.
void shiftBetween(odbc::Connection& c, const QString& partNo, qint64 after, qint64 before, qint64 by) {
    if (by == 0 || before - after <= 1)
        return;
    static const QString shift = strict(QStringLiteral(
        "UPDATE tb_store FORCE INDEX (ix_store_part_id) SET balance=balance+? WHERE part_no=? AND id>? AND id<?"));
    shiftStatement(c, shift, {by, partNo, after, before});
}

// The row named belongs to another item than the code given with it.
struct OtherItem : std::logic_error {
    OtherItem() : std::logic_error("the movement row belongs to another goods item") {}
};

struct StoredRow {
    QString partNo;
    Kind kind = Kind::StockIn;
    qint64 qty = 0;
    qint64 balance = 0;
    bool isBalance = false;
    qint64 lastId = 0;  // the item's greatest id
    qint64 prevId = 0;  // the item's greatest id below the row's, 0 when none
    QVariant avg;       // avg_in as read (averageNumber takes it)
};

// The row's goods code, read before the transaction so that the first
// consistent read inside it comes after the item lock.
QString partOfRow(odbc::Connection& c, qint64 id) {
    const QVariant p = c.scalar(QStringLiteral("SELECT part_no FROM tb_store WHERE id=?"), {id});
    if (!p.isValid())
        rowGone();
    return p.toString();
}

StoredRow storedRow(const odbc::Recordset& r) {
    StoredRow s;
    s.partNo = r.value(0, QStringLiteral("part_no")).toString();
    s.kind = Kind(r.value(0, QStringLiteral("actions")).toInt());
    s.qty = r.value(0, QStringLiteral("min_qty")).toLongLong();
    s.balance = r.value(0, QStringLiteral("balance")).toLongLong();
    s.isBalance =
        r.value(0, QStringLiteral("isBalance")).toString().compare(QLatin1String("Y"), Qt::CaseInsensitive) == 0;
    s.lastId = r.value(0, QStringLiteral("last_id")).toLongLong();
    s.prevId = r.value(0, QStringLiteral("prev_id")).toLongLong();
    s.avg = r.value(0, QStringLiteral("avg_in"));
    return s;
}

// Locks the item (partNo, the row's code), then the row, in one statement;
// the row's stored values, the item's neighbouring ids and its average drive
// the change.
StoredRow lockRow(odbc::Connection& c, const QString& partNo, qint64 id) {
    static const QString fields = QStringLiteral(
                                      "s.part_no, s.actions, s.min_qty, s.balance, s.isBalance,"
                                      " (SELECT MAX(l.id) FROM tb_store l WHERE l.part_no=s.part_no) AS last_id,"
                                      " (SELECT MAX(l.id) FROM tb_store l WHERE l.part_no=s.part_no AND l.id<s.id)"
                                      " AS prev_id, %1 AS avg_in")
                                      .arg(avgInPriceOf("s.part_no"));
    static const QString withItem = QStringLiteral(
                                        "SELECT %1 FROM tb_part p STRAIGHT_JOIN tb_store s"
                                        " ON s.id=? AND s.part_no=p.part_no WHERE p.part_no=? FOR UPDATE")
                                        .arg(fields),
                         alone = QStringLiteral("SELECT %1 FROM tb_store s WHERE s.id=? FOR UPDATE").arg(fields);
    const odbc::Recordset r = c.query(withItem, {id, partNo});
    if (r.recordCount() == 1)
        return storedRow(r);
    // Gone, or a row whose goods item is gone (not made by the system): that
    // has no item lock to take, its own row lock still orders the writers.
    const odbc::Recordset o = c.query(alone, {id});
    if (o.recordCount() == 0)
        rowGone();
    StoredRow s = storedRow(o);
    if (s.partNo.compare(partNo, Qt::CaseInsensitive) != 0 &&
        c.scalar(QStringLiteral("SELECT 1 FROM tb_part WHERE part_no=?"), {s.partNo}).isValid())
        throw OtherItem();
    return s;
}

// Runs op(the row's goods code): the listed one, or the stored one when none
// is listed or the row turns out to belong to another item.
template <class Op>
void onRowsItem(odbc::Connection& c, qint64 id, const QString& listed, Op op) {
    if (!listed.isEmpty()) {
        try {
            op(listed);
            return;
        } catch (const OtherItem&) {
            // rolled back; nothing was written
        }
    }
    op(partOfRow(c, id));
}

}  // namespace

void inLedgerTransaction(odbc::Connection& c, const std::function<void()>& body) {
    if (c.inTransaction()) {
        body();
        return;
    }
    static thread_local std::minstd_rand jitter(unsigned(std::chrono::steady_clock::now().time_since_epoch().count()));
    QElapsedTimer spent;
    spent.start();
    bool waitedOut = false;
    for (int attempt = 1;; ++attempt) {
        try {
            odbc::Transaction tx(c);
            body();
            tx.commit();
            return;
        } catch (const odbc::DbError& e) {
            // The server has rolled the attempt back.
            if (!e.isRetryableLockError())
                throw;
            // A lock wait that ran out means a workstation holds the item:
            // one more try, never a wait per attempt, and no attempt that
            // could end after the user's bound.
            const bool timedOut = e.nativeCode() == 1205;
            if (attempt >= kLockRetries || (timedOut && waitedOut) ||
                spent.elapsed() + odbc::Connection::kLockWaitSeconds * 1000 > kBusyWithinMs)
                busy();
            waitedOut = waitedOut || timedOut;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(attempt * 5 + int(jitter() % 10)));
    }
}

qint64 signedStep(Kind kind, qint64 qty) { return kind == Kind::StockOut ? -qty : qty; }

qint32 roundQuantity(double typed) {
    if (!std::isfinite(typed))
        outOfRange();
    const double r = std::nearbyint(typed);  // default rounding mode: halves to even
    if (r < double(kMin32) || r > double(kMax32))
        outOfRange();
    return qint32(r);
}

qint32 currentBalance(odbc::Connection& c, const QString& partNo) {
    // balance_key holds part_no on the 'Y' row only, one row per item.
    const QVariant b = c.scalar(QStringLiteral("SELECT balance FROM tb_store WHERE balance_key=?"), {partNo});
    return b.isValid() ? qint32(b.toLongLong()) : 0;
}

Appended appendMovement(odbc::Connection& c, const NewMovement& m) {
    const int k = int(m.kind);
    if (k < 1 || k > 4)
        throw std::invalid_argument("appendMovement: unknown movement kind");
    if (m.kind == Kind::StockIn && !m.stockIn)
        throw std::invalid_argument("appendMovement: a stock-in needs its price");

    if (m.kind == Kind::Adjust ? m.qty == 0 : m.qty < 1)
        quantityNotAllowed(m.kind);

    const bool valued = m.kind != Kind::StockIn;
    return retried(c, [&] {
        // The item, then its current row and (kinds 2-4) its average, in one
        // statement. The row is found by a plain read of the flag.
        // Made once: the connection finds a kept statement by its text.
        static const QString lockItem = QStringLiteral(
            "SELECT p.part_no, s.id, s.balance%1 FROM tb_part p LEFT JOIN tb_store s ON s.id="
            "(SELECT f.id FROM tb_store f WHERE f.balance_key=p.part_no) WHERE p.part_no=? FOR UPDATE");
        static const QString lockPlain = lockItem.arg(QString()),
                             lockValued = lockItem.arg(QStringLiteral(", ") + avgInPriceOf("p.part_no") +
                                                       QStringLiteral(" AS avg_in"));
        const odbc::Recordset y = c.query(valued ? lockValued : lockPlain, {m.partNo});
        if (y.recordCount() == 0)
            unknownItem();
        const QString partNo = y.value(0, QStringLiteral("part_no")).toString();
        const qint64 oldId = y.value(0, QStringLiteral("id")).toLongLong();
        const qint64 stored = y.value(0, QStringLiteral("balance")).toLongLong();
        if (m.kind == Kind::StockOut && !coversStockOut(double(stored), m.qty))
            stockOutAboveBalance();
        const qint64 balance = stored + signedStep(m.kind, m.qty);
        if (!fits32(balance))
            outOfRange();

        Appended a;
        a.balance = qint32(balance);
        QVariant bz, oriPrice, rate, reason;
        if (m.kind == Kind::StockIn) {
            bz = m.stockIn->currency;
            oriPrice = m.stockIn->price;
            rate = m.stockIn->rate;
            const StockInValue v = valueStockIn(m.stockIn->price, m.qty, m.stockIn->rate);
            a.localPrice = v.localPrice;
            a.localMoney = double(v.localMoney);
        } else {
            // Read inside the lock: no other stock-in of the item can slip in.
            const float avg = averageNumber(y.value(0, QStringLiteral("avg_in")));
            a.localPrice = avg;
            a.localMoney = valueAtAverage(avg, m.qty);
        }
        if (m.kind == Kind::Adjust)
            reason = textOrNull(m.reason);
        const QVariant ts = textOrNull(m.timeStamp);
        const QVariantList row{partNo,   ts, m.staff, k,        m.qty, textOrNull(m.menu),   a.balance,
                               m.filler, ts, bz,      oriPrice, rate,  double(a.localPrice), a.localMoney,
                               reason};
        static const QString insert = QStringLiteral(
            "INSERT INTO tb_store (id, part_no, t_date, staff, actions, min_qty, menu, balance, filler,"
            " fill_date, isBalance, ori_bz, ori_price, ori_bz_rate, local_price, local_money, aj_rsn)"
            " VALUES %1(NULL,?,?,?,?,?,?,?,?,?,'Y',?,?,?,?,?,?)%2 RETURNING id, actions");
        static const QString insertFirst = insert.arg(QString(), QString()),
                             insertNext = insert.arg(
                                 QStringLiteral(
                                     "(?,?,NULL,NULL,0,0,NULL,0,NULL,NULL,'N',NULL,NULL,NULL,NULL,NULL,NULL),"),
                                 QStringLiteral(" ON DUPLICATE KEY UPDATE isBalance='N'"));
        if (!oldId) {
            const odbc::Recordset ins = c.query(insertFirst, row);
            a.id = ins.value(0, QStringLiteral("id")).toLongLong();
            return a;
        }
        // One statement clears the old row's flag and inserts the new row:
        // the first row of values names the old row's id, so it only meets
        // that row's key and sets its flag to 'N' (its other values are never
        // written); the second is the new row. The rows come back in order,
        // as stored: a first row of kind 0 is the filler inserted as a row of
        // its own, the old row having gone, and the attempt is rolled back.
        QVariantList both{oldId, partNo};
        both += row;
        const odbc::Recordset ins = c.query(insertNext, both);
        if (ins.recordCount() != 2 || ins.value(0, QStringLiteral("id")).toLongLong() != oldId ||
            ins.value(0, QStringLiteral("actions")).toInt() == 0)
            currentRowGone();
        a.id = ins.value(1, QStringLiteral("id")).toLongLong();
        return a;
    });
}

namespace {

void correctRow(odbc::Connection& c, const Correction& k, const QString& partNo) {
    retried(c, [&] {
        const StoredRow s = lockRow(c, partNo, k.id);
        const qint64 d = qint64(k.newQty) - s.qty;
        if (k.checkStockOutBalance && s.kind == Kind::StockOut && !coversStockOut(double(s.balance), double(d)))
            stockOutAboveBalance();
        // The average is taken before the update, with the row's old quantity.
        const double money = valueAtAverage(averageNumber(s.avg), k.newQty);
        const qint64 by = signedStep(s.kind, d);
        // The row itself and the item's last row (the same row when it is the
        // latest) by their ids, the rows between them by the index.
        QVariantList params{by, k.id, k.newQty, k.id, textOrNull(leftChars(k.menu, kMenuChars)), k.id, money};
        if (k.reason)
            params << k.id << textOrNull(leftChars(*k.reason, kReasonChars));
        params << k.id << s.lastId;
        static const QString update = QStringLiteral(
                                 "UPDATE tb_store SET balance=balance+?, min_qty=IF(id=?,?,min_qty),"
                                 " menu=IF(id=?,?,menu), local_money=IF(id=?,?,local_money)%1 WHERE id IN (?,?)"),
                             plain = strict(update.arg(QString())),
                             withReason = strict(update.arg(QStringLiteral(", aj_rsn=IF(id=?,?,aj_rsn)")));
        shiftStatement(c, k.reason ? withReason : plain, params);
        shiftBetween(c, s.partNo, k.id, s.lastId, by);
        return 0;
    });
}

void deleteRow(odbc::Connection& c, qint64 id, const QString& partNo) {
    retried(c, [&] {
        const StoredRow s = lockRow(c, partNo, id);
        c.execute(QStringLiteral("DELETE FROM tb_store WHERE id=?"), {id});
        if (s.isBalance) {
            // Deleted first: the item may have one 'Y' row only.
            if (s.prevId)
                c.execute(QStringLiteral("UPDATE tb_store SET isBalance='Y' WHERE id=?"), {s.prevId});
        } else {
            const qint64 by = -signedStep(s.kind, s.qty);
            static const QString shiftLast = strict(QStringLiteral("UPDATE tb_store SET balance=balance+? WHERE id=?"));
            if (by != 0)
                shiftStatement(c, shiftLast, {by, s.lastId});
            shiftBetween(c, s.partNo, id, s.lastId, by);
        }
        return 0;
    });
}

}  // namespace

void correctMovement(odbc::Connection& c, const Correction& k) {
    onRowsItem(c, k.id, k.partNo, [&](const QString& partNo) { correctRow(c, k, partNo); });
}

void deleteMovement(odbc::Connection& c, qint64 id, const QString& partNo) {
    onRowsItem(c, id, partNo, [&](const QString& p) { deleteRow(c, id, p); });
}

QVariant GetAvgInPrice(odbc::Connection& c, const QString& partNo) {
    const odbc::Recordset r =
        c.query(QStringLiteral("SELECT SUM(local_money)/SUM(min_qty) AS c FROM tb_store WHERE part_no=? AND actions=?"
                               " GROUP BY part_no"),
                {partNo, int(Kind::StockIn)});
    return avgFromValue(r.recordCount() == 1 ? r.value(0, QStringLiteral("c")) : QVariant());
}

float avgAsNumber(const QVariant& avg) {
    if (avg.typeId() == QMetaType::QString)
        return float(readHashDotHash(avg.toString()));
    return avg.toFloat();
}

double valueAtAverage(float avg, double qty) {
    if (avg == 0)
        return 0;
    return roundedHashDotHash(double(avg) * qty);
}

long long revalueStockIns(odbc::Connection& c, const QString& currency, double newRate) {
    if (!usableRate(newRate))
        throw std::invalid_argument("revalueStockIns: the rate must be above 0");
    return c.execute(QStringLiteral("UPDATE tb_store SET dis_local_money=(ori_price/? - ori_price/ori_bz_rate)*min_qty"
                                    " WHERE ori_bz=?"),
                     {newRate, currency});
}

int lowStockCount(odbc::Connection& c) {
    // A save runs it. A low row's balance is below the largest safety stock
    // too: that bound lets the count read the current rows below it through
    // their key (low_balance) instead of joining every item's current row.
    return c
        .scalar(QStringLiteral("SELECT count(*) as num FROM tb_store a , tb_part b where  b.part_no=a.part_no and "
                               "isBalance='Y' and balance<safety_num and "
                               "a.low_balance<(SELECT MAX(safety_num) FROM tb_part)"))
        .toInt();
}

std::optional<qint64> lastStockOutQty(odbc::Connection& c, const QString& partNo, const QString& person) {
    // The latest stock-out row itself: time stamps have minute resolution, so
    // the row with the greatest id breaks a tie within the minute.
    const odbc::Recordset rs =
        c.query(QStringLiteral("SELECT min_qty FROM tb_store WHERE actions=? AND part_no=? AND staff=? "
                               "ORDER BY t_date DESC, id DESC LIMIT 1"),
                {int(Kind::StockOut), partNo, person});
    if (rs.recordCount() == 0)
        return std::nullopt;
    return rs.value(0, QStringLiteral("min_qty")).toLongLong();
}

float Round2(double x) {
    const float f = float(x);
    const float scaled = f * 100.0f;  // single precision, like the amounts shown
    if (!std::isfinite(scaled))
        amountOutOfRange();
    const double r = std::nearbyint(double(scaled));  // halves to even
    if (r < double(kMin32) || r > double(kMax32))
        amountOutOfRange();
    return float(r / 100.0);
}

StockInValue valueStockIn(double price, double qty, double rate) {
    if (!usableRate(rate))
        throw std::invalid_argument("valueStockIn: the rate must be above 0");
    StockInValue v;
    v.total = Round2(price * qty);
    v.localMoney = Round2(price * qty / rate);
    v.localPrice = Round2(price / rate);
    return v;
}

namespace {
// formatHashDotHash's text, as bytes.
std::string hashDotHash(double x) {
    if (!std::isfinite(x))
        amountOutOfRange();
    // Round the value's 15-significant-digit decimal form, halves away from zero.
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.14e", std::fabs(x));
    std::string digits;
    const char* p = buf;
    for (; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9')
            digits += *p;
    const int exp10 = *p == 'e' ? std::atoi(p + 1) : 0;
    const int pointAt = exp10 + 1;  // digits before the decimal point
    std::string intPart, frac;
    if (pointAt <= 0) {
        frac = std::string(size_t(-pointAt), '0') + digits;
    } else if (pointAt >= int(digits.size())) {
        intPart = digits + std::string(size_t(pointAt) - digits.size(), '0');
    } else {
        intPart = digits.substr(0, size_t(pointAt));
        frac = digits.substr(size_t(pointAt));
    }
    frac.resize(std::max<size_t>(frac.size(), 3), '0');
    std::string kept = intPart + frac.substr(0, 2);
    if (frac[2] >= '5') {
        int i = int(kept.size()) - 1;
        for (; i >= 0 && kept[size_t(i)] == '9'; --i)
            kept[size_t(i)] = '0';
        if (i >= 0)
            ++kept[size_t(i)];
        else
            kept.insert(kept.begin(), '1');
    }
    std::string whole = kept.substr(0, kept.size() - 2);
    std::string dec = kept.substr(kept.size() - 2);
    const size_t nz = whole.find_first_not_of('0');
    whole = nz == std::string::npos ? std::string() : whole.substr(nz);
    while (!dec.empty() && dec.back() == '0')
        dec.pop_back();
    return (x < 0 ? "-" : "") + whole + "." + dec;
}
}  // namespace

QString formatHashDotHash(double x) { return QString::fromLatin1(hashDotHash(x).c_str()); }

double roundedHashDotHash(double x) {
    // What readHashDotHash makes of the text: no digit reads 0.
    const std::string t = hashDotHash(x);
    double v = 0;
    if (std::from_chars(t.data(), t.data() + t.size(), v).ec != std::errc())
        return 0;
    return v;
}

namespace {
bool isAsciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }
}  // namespace

double readHashDotHash(const QString& s) {
    const QString t = s.trimmed();
    int i = 0;
    QString num;
    if (i < t.size() && (t[i] == '-' || t[i] == '+'))
        num += t[i++];
    bool anyDigit = false;
    for (; i < t.size() && isAsciiDigit(t[i]); ++i, anyDigit = true)
        num += t[i];
    if (i < t.size() && t[i] == '.') {
        num += QLatin1Char('.');
        for (++i; i < t.size() && isAsciiDigit(t[i]); ++i, anyDigit = true)
            num += t[i];
    }
    if (!anyDigit)
        return 0;
    if (num.endsWith('.'))
        num += QLatin1Char('0');
    if (num.startsWith('.') || num.startsWith(QLatin1String("-.")) || num.startsWith(QLatin1String("+.")))
        num.insert(num.indexOf('.'), QLatin1Char('0'));
    return num.toDouble();
}

}  // namespace ledger
