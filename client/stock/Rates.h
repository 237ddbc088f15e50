#pragma once
// The exchange rates (tb_exchg): the valid rates the rate window browses and
// the stock-in window prices with, the local currency's mark, and a new rate
// with the revaluation of the currency's stock-in rows. Opens no box.

#include "platform/odbc/Odbc.h"

#include <QString>

#include <vector>

namespace rates {

// Every valid rate row (id, cur_name, rate, adj_date, isvalid, islocal) in the
// order the database returns them.
odbc::Recordset validRates(odbc::Connection& c);

struct Currency {
    QString name;
    double rate = 0;  // an empty column reads 0
};
// The valid rates by ascending id, as the stock-in window lists them.
std::vector<Currency> validCurrencies(odbc::Connection& c);

// Marks the rate row as the local currency's.
void markLocal(odbc::Connection& c, qint64 id);

// Saves rate for the currency name (trimmed) in one transaction, retried like
// the ledger's after a deadlock: its older rows become invalid, its stock-in
// rows are revalued (ledger::revalueStockIns), and the new row keeps the local
// mark when it supersedes the local currency. A reply lost at the commit is
// an unknown outcome that names the rate window to check in
// (Connection::kRateLostAtCommitText). Touches no widget or cursor, so any
// thread may call it.
void saveRate(odbc::Connection& c, const QString& name, double rate, const QString& user, const QString& timeStamp);

}  // namespace rates
