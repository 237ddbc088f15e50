#pragma once
// What the list windows and their reports read: the statements of the lists,
// the conditions they add to a search, and the few reads a list makes beside
// its search (the users of the criteria, a row checked again before a
// hand-over, the low-stock rows). The windows never hold statement text;
// every value is bound. Errors come as odbc::DbError.

#include "client/queries/CriteriaBuilder.h"
#include "platform/odbc/Odbc.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace lists {

// A list's statement in its parts, without its conditions: a search sets
// criteria to CriteriaBuilder::andClause().
using Statement = odbc::PagedSelect;

Statement goodsList();       // FrmSchInfoINa: goods items
Statement balanceList();     // FrmPtSchTotalMH: current-balance rows
Statement movementTotals();  // FrmStkStaknnf: quantities by item and kind
Statement moneyList();       // FrmMoneySchListMH: movements with their local amounts
Statement moneyTotals();     // FrmMoneySchTotalMH: amounts by item and kind
// FrmPtSchListMH: every movement with its goods; movementsFirst reads the
// movements before the goods (no goods criterion), paged by ranges of their id.
Statement movementList(bool movementsFirst);

// A list's search: the statement with its criteria and their values, paged.
odbc::Recordset search(odbc::Connection& c, const Statement& s, const QVariantList& values);

// The statements' column "actions": the name of a.actions' movement kind
// ('入库', '出库', '退库', '调整'), '0' for any other value.
QString kindNameColumn();

// The stock level of the item's current-balance row (at or above its safety
// stock, below it; both false: any), then the movement kind (0: any).
void addStockLevelAndKind(CriteriaBuilder& b, bool atLeastSafety, bool belowSafety, int kind);

// The ids of the active users, for the user criterion.
QStringList activeUserIds(odbc::Connection& c);

// True when exactly one goods item has the code.
bool goodsOnFile(odbc::Connection& c, const QString& partNo);

// A movement row as the movement list showed it.
struct ListedMovement {
    qint64 id = 0;
    QString partNo;
    int kind = 0;
    qint32 qty = 0;
    bool isBalance = false;
};
// The row read again by its id: its adjustment reason when it is still the row
// that was listed (same item, kind, quantity and flag), nullopt otherwise.
std::optional<QString> stillListed(odbc::Connection& c, const ListedMovement& row);

// A list's last search run again, for its report.
odbc::Recordset runAgain(odbc::Connection& c, const LastSearch& search);

// The items whose current balance is below their safety stock.
extern const char* const kWarningStatement;
odbc::Recordset belowSafetyStock(odbc::Connection& c);

}  // namespace lists
