/*
 * Implements the tb_part register for the goods windows. The lookups are single reads.
 * registerGoods is one insert, sent through refusingDuplicate and executeFindingOut. update and
 * removeWithArchive each open an odbc::Transaction, lock the item's row with lockItem and write
 * only after it succeeds; a throw before commit() leaves the transaction uncommitted. cleanText
 * and safetyValue turn box text into stored values.
 */
#include "client/stock/Goods.h"

#include "client/foundation/FormUtil.h"

#include <cmath>
#include <limits>

namespace goods {

namespace {

[[noreturn]] void unknownItem() { throw GoodsError(GoodsError::Code::UnknownItem, kUnknownItemText); }

// The eighteen columns of tb_store; its generated key column is not copied.
const QString kStoreCols = QStringLiteral(
    "id, part_no, t_date, staff, actions, min_qty, menu, balance, filler, fill_date, isBalance, "
    "ori_bz, ori_price, ori_bz_rate, local_price, local_money, aj_rsn, dis_local_money");
// Both sides of the archive's INSERT ... SELECT use this same list, so each column is copied into
// the column of the same name in the archive table.
const QString kPartCols =
    QStringLiteral("part_no, part_name, part_desc, goods_model, mk_name, safety_num, location, status, indate, filler");

// Locks the item's row; false when it is gone.
bool lockItem(odbc::Connection& c, const QString& partNo) {
    // FOR UPDATE holds the row lock until the caller's transaction ends, so this must run inside
    // one. A count other than 1 counts as gone.
    return c.scalar(QStringLiteral("select count(*) from tb_part where part_no=? for update"), {partNo}).toLongLong() ==
           1;
}

}  // namespace

std::optional<Item> exactLookup(odbc::Connection& c, const QString& text) {
    const odbc::Recordset rs =
        c.query(QStringLiteral("SELECT part_no, part_name FROM tb_part WHERE part_no = ?"), {text});
    // A code with more than one matching row returns nullopt, just as a missing code does.
    if (rs.recordCount() != 1)
        return std::nullopt;
    return Item{rs.value(0, QStringLiteral("part_no")).toString(), rs.value(0, QStringLiteral("part_name")).toString()};
}

QStringList prefixList(odbc::Connection& c, const QString& text) {
    // Blank text, or text holding ' or ,, is not narrowed, and the full ordered list comes back.
    const bool narrow =
        !text.trimmed().isEmpty() && !text.contains(QLatin1Char('\'')) && !text.contains(QLatin1Char(','));
    odbc::Recordset rs;
    if (narrow) {
        // The typed text is a literal prefix: LIKE's own wildcards are escaped.
        QString pattern = text;
        // '!' is doubled first so that the escapes added for % and _ below are not escaped again.
        // Example: "5%!" becomes "5%!!", then "5!%!!", then "5!%!!%", which matches only codes
        // that begin with the literal "5%!".
        pattern.replace(QLatin1Char('!'), QStringLiteral("!!"));
        pattern.replace(QLatin1Char('%'), QStringLiteral("!%"));
        pattern.replace(QLatin1Char('_'), QStringLiteral("!_"));
        pattern += QLatin1Char('%');
        rs = c.query(QStringLiteral("SELECT part_no FROM tb_part WHERE part_no LIKE ? ESCAPE '!' "
                                    "ORDER BY part_no ASC"),
                     {pattern});
    } else {
        rs = c.query(QStringLiteral("SELECT part_no FROM tb_part ORDER BY part_no ASC"));
    }
    QStringList codes;
    codes.reserve(rs.recordCount());
    for (int i = 0; i < rs.recordCount(); ++i)
        codes << rs.value(i, QStringLiteral("part_no")).toString();
    return codes;
}

bool exists(odbc::Connection& c, const QString& partNo) {
    // Any count above 0 is true, unlike lockItem, which needs exactly 1.
    return c.scalar(QStringLiteral("SELECT count(*) FROM tb_part WHERE part_no=?"), {partNo}).toLongLong() > 0;
}

std::optional<Stored> load(odbc::Connection& c, const QString& partNo) {
    const odbc::Recordset rs =
        c.query(QStringLiteral("select part_no, part_name, part_desc, goods_model, mk_name, safety_num, location "
                               "from tb_part where part_no=?"),
                {partNo});
    if (rs.recordCount() != 1)
        return std::nullopt;
    auto text = [&rs](const char* f) { return rs.value(0, QLatin1String(f)).toString(); };
    Stored s;
    s.partNo = text("part_no");
    s.details.partName = text("part_name");
    s.details.partDesc = text("part_desc");
    s.details.goodsModel = text("goods_model");
    s.details.mkName = text("mk_name");
    s.details.location = text("location");
    // A NULL safety_num reads as 0 rather than failing the conversion.
    const QVariant sf = rs.value(0, QStringLiteral("safety_num"));
    s.details.safetyNum = sf.isNull() ? 0 : sf.toInt();
    return s;
}

void registerGoods(odbc::Connection& c, const NewGoods& g) {
    const Details& d = g.details;
    refusingDuplicate<GoodsError>(GoodsCode::CodeExists, QStringLiteral("物品编码已经存在！"), [&] {
        // The insert binds nine values; status is fixed to 'Y'. The follow-up check matches on
        // code, name, indate and filler only.
        c.executeFindingOut(
            QStringLiteral("INSERT INTO tb_part (part_no, part_name, part_desc, goods_model, mk_name, "
                           "safety_num, location, status, indate, filler) VALUES (?,?,?,?,?,?,?,'Y',?,?)"),
            {g.partNo, d.partName, d.partDesc, d.goodsModel, d.mkName, d.safetyNum, d.location, g.timeStamp, g.filler},
            QStringLiteral("SELECT count(*) FROM tb_part WHERE part_no=? AND part_name=? AND indate=? AND filler=?"),
            {g.partNo, d.partName, g.timeStamp, g.filler});
    });
}

void update(odbc::Connection& c, const QString& partNo, const Details& d) {
    // The transaction is opened before lockItem so that the row lock lasts until commit().
    odbc::Transaction tx(c);
    if (!lockItem(c, partNo))
        unknownItem();  // rolled back as it leaves: no lock waits with a box
    c.execute(QStringLiteral("update tb_part set part_name=?, part_desc=?, goods_model=?, mk_name=?, "
                             "safety_num=?, location=? where part_no=?"),
              {d.partName, d.partDesc, d.goodsModel, d.mkName, d.safetyNum, d.location, partNo});
    tx.commit();
}

void removeWithArchive(odbc::Connection& c, const QString& partNo, const QString& timeStamp, const QString& whoDelete) {
    odbc::Transaction tx(c);
    if (!lockItem(c, partNo))
        unknownItem();
    // Each archive copy runs before its delete, because the INSERT ... SELECT reads the rows that
    // the delete then removes.
    c.execute(QStringLiteral("insert into tb_part_old (") + kPartCols +
                  QStringLiteral(", deldate, whodelete) select ") + kPartCols +
                  QStringLiteral(", ?, ? from tb_part where part_no=?"),
              {timeStamp, whoDelete, partNo});
    c.execute(QStringLiteral("delete from tb_part where part_no=?"), {partNo});
    // "order by id" makes the movement rows enter tb_store_old in their original id order.
    c.execute(QStringLiteral("insert into tb_store_old (") + kStoreCols +
                  QStringLiteral(", deldate, whodelete) select ") + kStoreCols +
                  QStringLiteral(", ?, ? from tb_store where part_no=? order by id"),
              {timeStamp, whoDelete, partNo});
    c.execute(QStringLiteral("delete from tb_store where part_no=?"), {partNo});
    tx.commit();
}

QString cleanText(QString text) {
    // After this, the text holds neither character that stops prefixList from narrowing.
    text.replace(QLatin1Char(','), QChar(0xFF0C));
    text.replace(QLatin1Char('\''), QChar(0x2019));
    return text;
}

int safetyValue(const QString& text) {
    // nearbyint with the default rounding mode rounds halves to even: 2.5 gives 2 and 3.5 gives 4.
    // A result outside the int range is stored as 0.
    const double v = std::nearbyint(leadingNumber(text));
    if (v > std::numeric_limits<int>::max() || v < std::numeric_limits<int>::min())
        return 0;  // a 6-character box cannot get here
    return static_cast<int>(v);
}

}  // namespace goods
