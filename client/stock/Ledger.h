#pragma once
// The stock ledger: the one place that writes tb_store's running balances and
// current-balance flags. Every entry and correction window calls it; each
// operation runs in one transaction, locks the item first and computes from
// the stored values, so two workstations saving for one item keep the balances.

#include "client/foundation/CodedError.h"
#include "platform/odbc/Odbc.h"

#include <QString>
#include <QVariant>

#include <cmath>
#include <functional>
#include <optional>

namespace ledger {

enum class Kind : int { StockIn = 1, StockOut = 2, Return = 3, Adjust = 4 };

// Attempts of one operation when the server reports a deadlock; a lock-wait
// time-out (odbc::Connection::kLockWaitSeconds) is tried once more at most.
// After the last one the caller gets LedgerError::Code::Busy, within
// kBusyWithinMs of the first attempt whatever the other workstations do.
inline constexpr int kLockRetries = 5;
inline constexpr int kBusyWithinMs = 18000;

// A refusal of the ledger itself; text() is what the window shows.
enum class LedgerCode {
    QuantityOutOfRange,    // a quantity or a resulting balance outside 32 bits
    StockOutAboveBalance,  // kStockOutAboveBalanceText
    RowGone,               // the movement row (an append: the item's current row) no longer exists
    UnknownItem,           // no tb_part row for the code
    QuantityNotAllowed,    // kinds 1-3 below 1, an adjustment of 0
    Busy,                  // still locked by other workstations after every retry
};
using LedgerError = CodedError<LedgerCode>;

// A stock-out takes no more than the balance covers: taken is an entry's
// quantity or a correction's increase of one. The windows check the balance
// they show, the ledger the stored one inside its transaction; both refuse
// with this text under this title. (tb_lang's row 480 words the rule
// otherwise and is not shown: users have always seen this text.)
inline bool coversStockOut(double balance, double taken) { return balance >= taken; }
inline const QString kStockOutAboveBalanceText = QStringLiteral("出库数量比库存量大！");
inline const QString kStockOutAboveBalanceTitle = QStringLiteral("数量填写错误！");

// The signed step of a row: +qty for stock-in and return, -qty for stock-out,
// qty itself for an adjustment.
qint64 signedStep(Kind kind, qint64 qty);

// A typed quantity rounded once, halves to even; throws QuantityOutOfRange
// when it does not fit 32 bits.
qint32 roundQuantity(double typed);

// Balance of the item's 'Y' row; 0 when it has none.
qint32 currentBalance(odbc::Connection& c, const QString& partNo);

// A rate a price can be divided by: finite and above 0.
inline bool usableRate(double rate) { return std::isfinite(rate) && rate > 0; }

// The stock-in valuation: what a price in a currency comes to for a quantity
// (as stored, already rounded), each amount Round2'ed. The stock-in window
// shows it; appendMovement stores it, computed again from the same values.
struct StockInValue {
    float total = 0;       // Round2(price * qty), shown only
    float localPrice = 0;  // Round2(price / rate)
    float localMoney = 0;  // Round2(price * qty / rate)
};
// Throws QuantityOutOfRange (the amount's text) when an amount does not fit,
// std::invalid_argument for a rate that is not usableRate().
StockInValue valueStockIn(double price, double qty, double rate);

// What a stock-in stores about its price; its local price and amount are
// valueStockIn()'s.
struct StockInPrice {
    QString currency;  // tb_exchg.cur_name
    double price = 0;  // as typed
    double rate = 0;   // the currency's rate at entry
};

// What tb_store's texts hold, in characters: the document number (menu) and
// an adjustment's reason (aj_rsn).
inline constexpr int kMenuChars = 30;
inline constexpr int kReasonChars = 100;

struct NewMovement {
    QString partNo;
    Kind kind = Kind::StockIn;
    qint32 qty = 0;                       // already rounded; signed for an adjustment
    QString menu;                         // document number (kinds 1-3), already full-width; empty = NULL
    QString reason;                       // adjustment reason (aj_rsn), already full-width
    QString staff;                        // the person the row is booked to
    QString filler;                       // who entered it
    QString timeStamp;                    // NowText()
    std::optional<StockInPrice> stockIn;  // required for kind 1
};

struct Appended {
    qint64 id = 0;
    qint32 balance = 0;
    float localPrice = 0;
    double localMoney = 0;
};

// Runs body in a transaction of its own, again after a deadlock or lock-wait
// time-out, kLockRetries times at most; then throws Busy. Inside a caller's
// transaction body runs once, as part of it, and its errors pass unchanged.
void inLedgerTransaction(odbc::Connection& c, const std::function<void()>& body);

// Clears the item's old 'Y' row and inserts the new row with the new balance
// computed from the stored current balance, in one transaction. A stock-out
// above the stored balance is refused (StockOutAboveBalance), a quantity no
// entry window may store (QuantityNotAllowed) too; neither writes anything.
// A current row that went between its read and its clearing is refused
// (RowGone) and the attempt rolled back.
// The row carries the code as registered, whatever its case or trailing blanks.
Appended appendMovement(odbc::Connection& c, const NewMovement& m);

struct Correction {
    qint64 id = 0;
    qint32 newQty = 0;              // already rounded
    QString menu;                   // new document number (cut to kMenuChars)
    std::optional<QString> reason;  // adjustments: new aj_rsn (cut to kReasonChars)
    // Stock-out rows: refuse (StockOutAboveBalance) when the row's stored
    // balance is below the increase of the quantity, i.e. it would go negative.
    bool checkStockOutBalance = false;
    QString partNo{};  // the row's goods code as listed, saves reading it first (empty: read by id)
};

// Sets the row's quantity, document number (and reason) and its amount at the
// item's average stock-in price, then shifts the balance of the row and all
// later rows of the item by the stored difference. RowGone when the id is gone.
void correctMovement(odbc::Connection& c, const Correction& k);

// Deletes the row; a current-balance row hands 'Y' to the item's previous row,
// an earlier row shifts the later balances by its stored signed quantity.
// RowGone when the id is gone. partNo, the row's goods code as listed, saves
// reading it first (empty: read by id).
void deleteMovement(odbc::Connection& c, qint64 id, const QString& partNo = {});

// The item's average stock-in price as "#.##" text, or the whole number 0 when
// it has no stock-in row.
QVariant GetAvgInPrice(odbc::Connection& c, const QString& partNo);
// GetAvgInPrice's result read as a single-precision number.
float avgAsNumber(const QVariant& avg);
// Amount of a kind 2-4 row (and of every corrected row): 0 when avg is 0,
// else avg * qty formatted "#.##" and read back.
double valueAtAverage(float avg, double qty);

// A new rate for a currency: every stock-in row of it gets dis_local_money =
// (ori_price / newRate - ori_price / ori_bz_rate) * min_qty, the difference of
// its local value at the new rate and at its own; local_money stays. Returns
// the rows changed. Throws std::invalid_argument for a rate of 0 or below.
long long revalueStockIns(odbc::Connection& c, const QString& currency, double newRate);

// Number of current-balance rows below their item's safety stock.
int lowStockCount(odbc::Connection& c);

// The quantity of the person's latest stock-out of the item (the most a
// return may give back); nullopt when the person has none.
std::optional<qint64> lastStockOutQty(odbc::Connection& c, const QString& partNo, const QString& person);

// Single-precision rounding to hundredths, halves to even; throws
// QuantityOutOfRange when x * 100 does not fit 32 bits.
float Round2(double x);
// "#.##": 12 -> "12.", 12.5 -> "12.5", 0.456 -> ".46", 0 -> ".", -12.5 -> "-12.5".
QString formatHashDotHash(double x);
// Reads "#.##" text back; a text without digits reads 0.
double readHashDotHash(const QString& s);
// readHashDotHash(formatHashDotHash(x)), without the text between.
double roundedHashDotHash(double x);

}  // namespace ledger
