#include "client/stock/Rates.h"

#include "client/stock/Ledger.h"

namespace rates {

odbc::Recordset validRates(odbc::Connection& c) {
    return c.query(QStringLiteral("select id,cur_name,rate,adj_date,isvalid,islocal from tb_exchg where isvalid='Y' "));
}

std::vector<Currency> validCurrencies(odbc::Connection& c) {
    const odbc::Recordset rs =
        c.query(QStringLiteral("select id,cur_name,rate from tb_exchg where isvalid='Y' order by id asc"));
    std::vector<Currency> list;
    list.reserve(rs.recordCount());
    for (int i = 0; i < rs.recordCount(); ++i) {
        const QVariant rate = rs.value(i, QStringLiteral("rate"));
        list.push_back({rs.value(i, QStringLiteral("cur_name")).toString(), rate.isValid() ? rate.toDouble() : 0.0});
    }
    return list;
}

void markLocal(odbc::Connection& c, qint64 id) {
    c.execute(QStringLiteral("UPDATE tb_exchg SET islocal='Y' WHERE id=?"), {id});
}

void saveRate(odbc::Connection& c, const QString& rawName, double rate, const QString& user, const QString& timeStamp) {
    const QString name = rawName.trimmed();
    // Its revaluation writes stock-in rows beside the workstations' movements:
    // a deadlock with them is retried like theirs.
    try {
        ledger::inLedgerTransaction(c, [&] {
            // Saves run one after another, so two cannot take the same id: each
            // first locks the oldest rate row. (The largest id read FOR UPDATE
            // takes only a gap lock above it, which two saves can hold at once and
            // then deadlock on inserting.)
            c.query(QStringLiteral("SELECT id FROM tb_exchg ORDER BY id LIMIT 1 FOR UPDATE"));
            const qint64 maxId = c.scalar(QStringLiteral("select max(id) as maxid from tb_exchg")).toLongLong();
            const int count =
                c.scalar(QStringLiteral("SELECT count(*) FROM tb_exchg WHERE cur_name=?"), {name}).toInt();
            bool wasLocal = false;
            if (count > 0) {
                wasLocal = c.scalar(QStringLiteral("SELECT count(*) FROM tb_exchg WHERE cur_name=? AND isvalid='Y' "
                                                   "AND islocal='Y'"),
                                    {name})
                               .toInt() > 0;
                c.execute(QStringLiteral("UPDATE tb_exchg SET isvalid='N' WHERE cur_name=?"), {name});
                ledger::revalueStockIns(c, name, rate);
            }
            c.execute(QStringLiteral("INSERT INTO tb_exchg (id, cur_name, rate, adj_date, islocal, isvalid, users) "
                                     "VALUES (?,?,?,?,?,'Y',?)"),
                      {maxId + 1, name, rate, timeStamp, wasLocal ? QStringLiteral("Y") : QStringLiteral("N"), user});
        });
    } catch (const odbc::DbError& e) {
        // Lost at the commit: the rate window, not the movement list, shows
        // whether it was saved.
        if (!e.isOutcomeUnknown())
            throw;
        throw e.withDescription(odbc::Connection::kRateLostAtCommitText);
    }
}

}  // namespace rates
