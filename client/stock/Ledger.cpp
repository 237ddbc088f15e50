#include "client/stock/Ledger.h"

#include "client/foundation/FormUtil.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <thread>

namespace ledger {

LedgerError::LedgerError(Code code, const QString& text)
    : std::runtime_error(text.toStdString()), code_(code), text_(text) {}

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

[[noreturn]] void stockOutAboveBalance() {
    throw LedgerError(LedgerError::Code::StockOutAboveBalance, QStringLiteral("出库数量比库存量大！"));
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

[[noreturn]] void unknownItem() {
    throw LedgerError(LedgerError::Code::UnknownItem, QStringLiteral("物品编码不存在！"));
}

bool fits32(qint64 v) { return v >= kMin32 && v <= kMax32; }

QVariant textOrNull(const QString& s) { return s.isEmpty() ? QVariant() : QVariant(s); }

// The ledger's own operations return a value from inside the retried transaction.
template <class Body>
auto retried(odbc::Connection& c, Body body) -> decltype(body()) {
    std::optional<decltype(body())> result;
    inLedgerTransaction(c, [&] { result.emplace(body()); });
    return std::move(*result);
}

// Locks the item's goods row: every writer of an item's movements takes this
// lock first, so they run one after another per item. Returns the code as
// registered (the comparison ignores case and trailing blanks), empty when the
// item is not on file.
QString lockItem(odbc::Connection& c, const QString& partNo) {
    return c.scalar(QStringLiteral("SELECT part_no FROM tb_part WHERE part_no=? FOR UPDATE"), {partNo}).toString();
}

// Shifts the balances of the item's rows from id on (or after it), refusing a
// result outside 32 bits whatever the server's sql_mode would do with it.
// Only the item's own rows may be locked: a scan of the primary key, or a
// closed range of the (part_no, id) index, also locks rows and gaps of other
// items and so blocks their appends. The two end rows go by their ids and the
// rows between them by an open range of the index.
void shiftBalances(odbc::Connection& c, const QString& partNo, qint64 id, bool inclusive, qint64 by) {
    if (by == 0)
        return;
    const odbc::Recordset r = c.query(QStringLiteral("SELECT MIN(id), MAX(id), MIN(balance), MAX(balance) FROM tb_store"
                                                     " FORCE INDEX (ix_store_part_id) WHERE part_no=? AND id%1?")
                                          .arg(inclusive ? QStringLiteral(">=") : QStringLiteral(">")),
                                      {partNo, id});
    if (!r.value(0, 0).isValid())
        return;  // no rows to move
    const qint64 first = r.value(0, 0).toLongLong(), last = r.value(0, 1).toLongLong();
    if (!fits32(r.value(0, 2).toLongLong() + by) || !fits32(r.value(0, 3).toLongLong() + by))
        outOfRange();
    c.execute(QStringLiteral("UPDATE tb_store SET balance=balance+? WHERE id IN (?,?)"), {by, first, last});
    if (last - first > 1)
        c.execute(QStringLiteral("UPDATE tb_store FORCE INDEX (ix_store_part_id) SET balance=balance+?"
                                 " WHERE part_no=? AND id>? AND id<?"),
                  {by, partNo, first, last});
}

struct StoredRow {
    QString partNo;
    Kind kind = Kind::StockIn;
    qint64 qty = 0;
    qint64 balance = 0;
    bool isBalance = false;
};

// The row's goods code, read before the transaction so that the first
// consistent read inside it comes after the item lock.
QString partOfRow(odbc::Connection& c, qint64 id) {
    const QVariant p = c.scalar(QStringLiteral("SELECT part_no FROM tb_store WHERE id=?"), {id});
    if (!p.isValid())
        rowGone();
    return p.toString();
}

// Locks the item, then the row; the row's stored values drive the change.
StoredRow lockRow(odbc::Connection& c, const QString& partNo, qint64 id) {
    // A row whose goods item is gone (not made by the system) has no item lock
    // to take; its own row locks still order the writers.
    lockItem(c, partNo);
    const odbc::Recordset r = c.query(
        QStringLiteral("SELECT part_no, actions, min_qty, balance, isBalance FROM tb_store WHERE id=? FOR UPDATE"),
        {id});
    if (r.recordCount() == 0)
        rowGone();
    StoredRow s;
    s.partNo = r.value(0, 0).toString();
    s.kind = Kind(r.value(0, 1).toInt());
    s.qty = r.value(0, 2).toLongLong();
    s.balance = r.value(0, 3).toLongLong();
    s.isBalance = r.value(0, 4).toString().compare(QLatin1String("Y"), Qt::CaseInsensitive) == 0;
    return s;
}

}  // namespace

void inLedgerTransaction(odbc::Connection& c, const std::function<void()>& body) {
    if (c.inTransaction()) {
        body();
        return;
    }
    static thread_local std::minstd_rand jitter(unsigned(std::chrono::steady_clock::now().time_since_epoch().count()));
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
            if (attempt >= kLockRetries)
                busy();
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
    // balance_key holds part_no on the 'Y' row only (unique), so this is that row.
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

    return retried(c, [&] {
        const QString partNo = lockItem(c, m.partNo);
        if (partNo.isEmpty())
            unknownItem();
        const odbc::Recordset y =
            c.query(QStringLiteral("SELECT id, balance FROM tb_store WHERE balance_key=? FOR UPDATE"), {partNo});
        qint64 oldId = 0, stored = 0;
        if (y.recordCount() > 0) {
            oldId = y.value(0, 0).toLongLong();
            stored = y.value(0, 1).toLongLong();
        }
        if (m.kind == Kind::StockOut && qint64(m.qty) > stored)
            stockOutAboveBalance();
        const qint64 balance = stored + signedStep(m.kind, m.qty);
        if (!fits32(balance))
            outOfRange();

        if (oldId)
            c.execute(QStringLiteral("UPDATE tb_store SET isBalance='N' WHERE id=?"), {oldId});

        Appended a;
        a.balance = qint32(balance);
        QVariant bz, oriPrice, rate, reason;
        if (m.kind == Kind::StockIn) {
            bz = m.stockIn->currency;
            oriPrice = m.stockIn->price;
            rate = m.stockIn->rate;
            a.localPrice = m.stockIn->localPrice;
            a.localMoney = double(m.stockIn->localMoney);
        } else {
            // Valued after the flag is cleared, inside the lock: no other
            // stock-in of the item can slip in between.
            const float avg = avgAsNumber(GetAvgInPrice(c, partNo));
            a.localPrice = avg;
            a.localMoney = valueAtAverage(avg, m.qty);
        }
        if (m.kind == Kind::Adjust)
            reason = textOrNull(m.reason);
        const QVariant ts = textOrNull(m.timeStamp);
        // RETURNING hands back the new id without another round trip.
        const odbc::Recordset ins =
            c.query(QStringLiteral("INSERT INTO tb_store (part_no, t_date, staff, actions, min_qty, menu, balance,"
                                   " filler, fill_date, isBalance, ori_bz, ori_price, ori_bz_rate, local_price,"
                                   " local_money, aj_rsn) VALUES (?,?,?,?,?,?,?,?,?,'Y',?,?,?,?,?,?) RETURNING id"),
                    {partNo, ts, m.staff, k, m.qty, textOrNull(m.menu), a.balance, m.filler, ts, bz, oriPrice, rate,
                     double(a.localPrice), a.localMoney, reason});
        a.id = ins.recordCount() == 1 ? ins.value(0, 0).toLongLong() : c.lastInsertId();
        return a;
    });
}

void correctMovement(odbc::Connection& c, const Correction& k) {
    const QString partNo = partOfRow(c, k.id);
    retried(c, [&] {
        const StoredRow s = lockRow(c, partNo, k.id);
        const qint64 d = qint64(k.newQty) - s.qty;
        if (k.checkStockOutBalance && s.kind == Kind::StockOut && s.balance < d)
            stockOutAboveBalance();
        // The average is taken before the update, with the row's old quantity.
        const double money = valueAtAverage(avgAsNumber(GetAvgInPrice(c, s.partNo)), k.newQty);
        if (k.reason)
            c.execute(
                QStringLiteral("UPDATE tb_store SET min_qty=?, menu=?, local_money=?, aj_rsn=? WHERE id=?"),
                {k.newQty, textOrNull(leftChars(k.menu, 30)), money, textOrNull(leftChars(*k.reason, 100)), k.id});
        else
            c.execute(QStringLiteral("UPDATE tb_store SET min_qty=?, menu=?, local_money=? WHERE id=?"),
                      {k.newQty, textOrNull(leftChars(k.menu, 30)), money, k.id});
        shiftBalances(c, s.partNo, k.id, true, signedStep(s.kind, d));
        return 0;
    });
}

void deleteMovement(odbc::Connection& c, qint64 id) {
    const QString partNo = partOfRow(c, id);
    retried(c, [&] {
        const StoredRow s = lockRow(c, partNo, id);
        c.execute(QStringLiteral("DELETE FROM tb_store WHERE id=?"), {id});
        if (s.isBalance) {
            // Deleted first: the unique key allows one 'Y' row per item.
            const QVariant prev =
                c.scalar(QStringLiteral("SELECT MAX(id) FROM tb_store WHERE part_no=? AND id<?"), {s.partNo, id});
            if (prev.isValid())
                c.execute(QStringLiteral("UPDATE tb_store SET isBalance='Y' WHERE id=?"), {prev});
        } else {
            shiftBalances(c, s.partNo, id, false, -signedStep(s.kind, s.qty));
        }
        return 0;
    });
}

QVariant GetAvgInPrice(odbc::Connection& c, const QString& partNo) {
    const odbc::Recordset r =
        c.query(QStringLiteral("SELECT SUM(local_money)/SUM(min_qty) AS c FROM tb_store WHERE part_no=? AND actions=?"
                               " GROUP BY part_no"),
                {partNo, int(Kind::StockIn)});
    // No stock-in row, or stock-in quantities adding up to 0 (no average): 0.
    if (r.recordCount() != 1 || !r.value(0, 0).isValid())
        return QVariant(int(0));
    return formatHashDotHash(r.value(0, 0).toDouble());
}

float avgAsNumber(const QVariant& avg) {
    if (avg.typeId() == QMetaType::QString)
        return float(readHashDotHash(avg.toString()));
    return avg.toFloat();
}

double valueAtAverage(float avg, double qty) {
    if (avg == 0)
        return 0;
    return readHashDotHash(formatHashDotHash(double(avg) * qty));
}

long long revalueStockIns(odbc::Connection& c, const QString& currency, double newRate) {
    if (!(newRate > 0) || !std::isfinite(newRate))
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

QString formatHashDotHash(double x) {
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
    return QString::fromLatin1(((x < 0 ? "-" : "") + whole + "." + dec).c_str());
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
