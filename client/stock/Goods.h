#pragma once
// The goods register (tb_part): the lookups of the goods-code boxes, a new
// item, an edit of its texts and safety stock, and its deletion with the
// archive of the item and its movement rows. The goods windows call this and
// show what it returns or throws; it opens no box.

#include "client/foundation/CodedError.h"
#include "platform/odbc/Odbc.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace goods {

// A refusal of the register; text() is what a window shows when it has no
// text of its own for the case.
enum class GoodsCode {
    UnknownItem,  // no tb_part row for the code (deleted meanwhile)
    CodeExists,   // a tb_part row holds the code already
};
using GoodsError = CodedError<GoodsCode>;
// What a refusal of a code that is not on file says (the ledger's too).
inline const QString kUnknownItemText = QStringLiteral("物品编码不存在！");

struct Item {
    QString partNo;  // as stored in tb_part
    QString partName;
};

// The item whose part_no equals text as typed (not trimmed); nullopt when no
// row or more than one row comes back.
std::optional<Item> exactLookup(odbc::Connection& c, const QString& text);

// Every part_no in ascending order, narrowed to the codes that begin with text;
// not narrowed when text is blank or holds "'" or ",".
QStringList prefixList(odbc::Connection& c, const QString& text);

// A tb_part row with this code exists.
bool exists(odbc::Connection& c, const QString& partNo);

// A goods code has at least this many characters; the description column
// (part_desc) holds kDescChars.
inline constexpr int kCodeMinChars = 3;
inline constexpr int kDescChars = 100;

// What the goods windows edit of an item.
struct Details {
    QString partName;
    QString partDesc;
    QString goodsModel;
    QString mkName;
    int safetyNum = 0;  // an empty column reads 0
    QString location;
};

struct Stored {
    QString partNo;  // as stored
    Details details;
};

// The item with exactly this code; nullopt when there is none.
std::optional<Stored> load(odbc::Connection& c, const QString& partNo);

struct NewGoods {
    QString partNo;
    Details details;
    QString timeStamp;  // indate
    QString filler;
};

// Registers the item with status 'Y'. A lost reply is answered by the row
// itself (the code with this save's name, time and filler), so a save is
// never sent twice. CodeExists when the key finds the code on file.
void registerGoods(odbc::Connection& c, const NewGoods& g);

// Writes the details of the item, locked first; UnknownItem (nothing written,
// no lock kept) when it is gone.
void update(odbc::Connection& c, const QString& partNo, const Details& d);

// Copies the item to tb_part_old and its movement rows to tb_store_old (each
// with timeStamp and whoDelete), then deletes them: all in one transaction
// that locks the item first, so either all of it stands or none.
// UnknownItem, with nothing written, when the item is gone.
void removeWithArchive(odbc::Connection& c, const QString& partNo, const QString& timeStamp, const QString& whoDelete);

// The goods windows' substitution: "," -> "，" then "'" -> "’".
QString cleanText(QString text);
// The stored safety stock of a box's text: the number at its start, halves
// to even.
int safetyValue(const QString& text);

}  // namespace goods
