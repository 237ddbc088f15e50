// The ledger's operations against the real database, with the invariant
// checker run after each case.
#include "client/stock/Ledger.h"
#include "tests/support/LedgerInvariants.h"
#include "tests/support/TestDb.h"

#include <gtest/gtest.h>

using namespace ledger;

namespace {

// Fixture giving each test one connection, passed to TestDb::reset with tb_store and tb_part, and
// two registered items P1 and P2. Every helper writes or reads through this connection, so a row
// booked by one call is seen by the next.
class LedgerDb : public ::testing::Test {
protected:
    odbc::Connection c;

    // The tests rely on tb_store holding no rows after this: a refused first stock-out expects
    // count() to be 0.
    void SetUp() override {
        TestDb::connect(c);
        TestDb::reset(c, {QStringLiteral("tb_store"), QStringLiteral("tb_part")});
        addPart(QStringLiteral("P1"));
        addPart(QStringLiteral("P2"));
    }
    // Runs the invariant checker over the whole ledger after each case, but only while the
    // connection is open. Violations are joined one per line into the failure message, so a test
    // that breaks rows on purpose must repair them before it ends.
    void TearDown() override {
        if (c.isOpen()) {
            const QStringList v = ledgerInvariantViolations(c);
            EXPECT_TRUE(v.isEmpty()) << v.join('\n').toStdString();
        }
    }

    // Registers an item with a default safety stock of 0. Its name is a fixed prefix followed by
    // the code, and the other columns are constants.
    void addPart(const QString& p, int safety = 0) {
        c.execute(QStringLiteral("INSERT INTO tb_part (part_no, part_name, safety_num, location, status, indate,"
                                 " filler) VALUES (?, ?, ?, 'A1', 'Y', NOW(), 'admin')"),
                  {p, QStringLiteral("物品") + p, safety});
    }

    // Books a stock-in with document number RK-1. By default it is priced 2 at rate 1 in the
    // default currency. The local price is the price divided by the rate, e.g. 10 at rate 8 gives
    // 1.25.
    Appended stockIn(const QString& p, qint32 qty, double price = 2, double rate = 1,
                     const QString& cur = QStringLiteral("人民币")) {
        NewMovement m = base(p, Kind::StockIn, qty);
        m.menu = QStringLiteral("RK-1");
        StockInPrice s;
        s.currency = cur;
        s.price = price;
        s.rate = rate;
        m.stockIn = s;
        return appendMovement(c, m);
    }
    // Adjustments carry a reason and no document number; every other kind carries document number
    // D-1.
    Appended move(const QString& p, Kind kind, qint32 qty) {
        NewMovement m = base(p, kind, qty);
        if (kind == Kind::Adjust)
            m.reason = QStringLiteral("盘点");
        else
            m.menu = QStringLiteral("D-1");
        return appendMovement(c, m);
    }
    // Fills the fields every kind shares. Staff and filler are the same user, and the fixed
    // timestamp text is what FirstMovementAndSecondAppend expects to find parsed into t_date and
    // fill_date.
    static NewMovement base(const QString& p, Kind kind, qint32 qty) {
        NewMovement m;
        m.partNo = p;
        m.kind = kind;
        m.qty = qty;
        m.staff = m.filler = QStringLiteral("u1");
        m.timeStamp = QStringLiteral("2026-3-7 09:05");
        return m;
    }

    // (id, balance, isBalance) of an item's rows in id order.
    QList<std::tuple<qint64, qint64, QString>> rows(const QString& p) {
        // ORDER BY id gives booking order, so compared lists read oldest row first and their last
        // entry is the one expected to carry 'Y'.
        const odbc::Recordset r =
            c.query(QStringLiteral("SELECT id, balance, isBalance FROM tb_store WHERE part_no=? ORDER BY id"), {p});
        QList<std::tuple<qint64, qint64, QString>> out;
        for (int i = 0; i < r.recordCount(); ++i)
            out.append({r.value(i, 0).toLongLong(), r.value(i, 1).toLongLong(), r.value(i, 2).toString()});
        return out;
    }
    // Balance column only, in the same id order as rows().
    QList<qint64> balances(const QString& p) {
        QList<qint64> b;
        for (const auto& r : rows(p))
            b << std::get<1>(r);
        return b;
    }
    // The column name is spliced into the SQL text, so callers pass fixed column names only. Tests
    // read a NULL column as an invalid QVariant.
    QVariant col(qint64 id, const char* name) {
        return c.scalar(QStringLiteral("SELECT %1 FROM tb_store WHERE id=?").arg(QLatin1String(name)), {id});
    }
    // Counts the rows of every item, so it shows that a refusal wrote nothing anywhere, not only
    // for the item involved.
    qint64 count() { return c.scalar(QStringLiteral("SELECT COUNT(*) FROM tb_store")).toLongLong(); }

    // Passes only if f throws a LedgerError with the given code. Returning normally is a failure,
    // and another code fails with the error's text. Any other exception type is not caught here
    // and escapes to the test.
    template <class F>
    void expectRefusal(LedgerError::Code code, F f) {
        try {
            f();
            ADD_FAILURE() << "not refused";
        } catch (const LedgerError& e) {
            EXPECT_EQ(e.code(), code) << e.text().toStdString();
        }
    }
};

}  // namespace

TEST_F(LedgerDb, FirstMovementAndSecondAppend) {
    EXPECT_EQ(currentBalance(c, QStringLiteral("P1")), 0);
    // Price 10 at rate 8 for 7 units: local price 10 / 8 = 1.25 and local money 1.25 * 7 = 8.75,
    // the values checked below.
    const Appended a = stockIn(QStringLiteral("P1"), 7, 10, 8);
    EXPECT_EQ(a.balance, 7);
    // An item's first row is at once its current row.
    EXPECT_EQ(col(a.id, "isBalance").toString(), "Y");
    EXPECT_EQ(col(a.id, "t_date").toDateTime(), QDateTime(QDate(2026, 3, 7), QTime(9, 5)));
    EXPECT_EQ(col(a.id, "fill_date").toDateTime(), col(a.id, "t_date").toDateTime());
    EXPECT_EQ(col(a.id, "ori_bz").toString(), "人民币");
    EXPECT_DOUBLE_EQ(col(a.id, "ori_price").toDouble(), 10);
    EXPECT_DOUBLE_EQ(col(a.id, "ori_bz_rate").toDouble(), 8);
    EXPECT_DOUBLE_EQ(col(a.id, "local_price").toDouble(), 1.25);
    EXPECT_DOUBLE_EQ(col(a.id, "local_money").toDouble(), 8.75);
    EXPECT_FALSE(col(a.id, "aj_rsn").isValid());

    // The second append moves the flag: the earlier row becomes 'N' and the new one 'Y', with
    // balance 7 - 3 = 4.
    const Appended b = move(QStringLiteral("P1"), Kind::StockOut, 3);
    EXPECT_EQ(b.balance, 4);
    EXPECT_EQ(rows(QStringLiteral("P1")), (QList<std::tuple<qint64, qint64, QString>>{{a.id, 7, "N"}, {b.id, 4, "Y"}}));
    EXPECT_EQ(currentBalance(c, QStringLiteral("P1")), 4);
    EXPECT_EQ(col(b.id, "actions").toInt(), 2);
    EXPECT_EQ(col(b.id, "menu").toString(), "D-1");
    // Only stock-ins fill the currency column.
    EXPECT_FALSE(col(b.id, "ori_bz").isValid());
    // The other item is untouched.
    EXPECT_EQ(currentBalance(c, QStringLiteral("P2")), 0);
}

TEST_F(LedgerDb, FirstMovementOfEachKindCountsFromZero) {
    // Items without rows start from 0, so a return of 4 gives 4 and an adjustment of -3 gives -3.
    EXPECT_EQ(move(QStringLiteral("P1"), Kind::Return, 4).balance, 4);
    EXPECT_EQ(move(QStringLiteral("P2"), Kind::Adjust, -3).balance, -3);
    EXPECT_FALSE(col(move(QStringLiteral("P2"), Kind::Adjust, 1).id, "menu").isValid());  // adjustments: NULL
}

TEST_F(LedgerDb, StockOutIsCheckedAgainstTheStoredBalance) {
    // An item without movements: every stock-out is refused and nothing is written.
    expectRefusal(LedgerError::Code::StockOutAboveBalance, [&] { move(QStringLiteral("P1"), Kind::StockOut, 1); });
    // The refused append left tb_store empty.
    EXPECT_EQ(count(), 0);

    stockIn(QStringLiteral("P1"), 5);
    // Another workstation books 3 out after this one looked the balance up (5).
    move(QStringLiteral("P1"), Kind::StockOut, 3);
    // The balance is now 5 - 3 = 2, so a request for 5 exceeds the stored balance even though 5
    // was the balance the caller had seen.
    try {
        move(QStringLiteral("P1"), Kind::StockOut, 5);
        ADD_FAILURE() << "not refused";
    } catch (const LedgerError& e) {
        EXPECT_EQ(e.code(), LedgerError::Code::StockOutAboveBalance);
        EXPECT_EQ(e.text(), QStringLiteral("出库数量比库存量大！"));
    }
    // The refused stock-out left balances 5 and 2 and the flag on the last row.
    EXPECT_EQ(balances(QStringLiteral("P1")), (QList<qint64>{5, 2}));
    EXPECT_EQ(std::get<2>(rows(QStringLiteral("P1")).last()), "Y");
    EXPECT_EQ(move(QStringLiteral("P1"), Kind::StockOut, 2).balance, 0);  // equal to the balance: accepted
}

TEST_F(LedgerDb, RefusalsWriteNothing) {
    stockIn(QStringLiteral("P1"), 5);
    // Balance beyond 32 bits.
    move(QStringLiteral("P2"), Kind::Adjust, 2147483000);
    // 2147483000 fits in 32 bits. Adding 1000 gives 2147484000 and adding 2147483647 gives
    // 4294966647, both above 2147483647, so both are refused.
    expectRefusal(LedgerError::Code::QuantityOutOfRange, [&] { move(QStringLiteral("P2"), Kind::Adjust, 1000); });
    expectRefusal(LedgerError::Code::QuantityOutOfRange, [&] { move(QStringLiteral("P2"), Kind::Return, 2147483647); });
    // An item that is not on file (deleted meanwhile).
    expectRefusal(LedgerError::Code::UnknownItem, [&] { move(QStringLiteral("NOPE"), Kind::Adjust, 1); });
    // One P1 stock-in and one P2 adjustment; none of the three refusals added a row.
    EXPECT_EQ(count(), 2);
    EXPECT_EQ(currentBalance(c, QStringLiteral("P2")), 2147483000);
    EXPECT_EQ(currentBalance(c, QStringLiteral("P1")), 5);
}

TEST_F(LedgerDb, FailedInsertKeepsTheCurrentBalanceRow) {
    stockIn(QStringLiteral("P1"), 5);
    // Built directly so the document number can be set to text the column cannot hold.
    NewMovement m = base(QStringLiteral("P1"), Kind::StockOut, 1);
    m.menu = QString(31, QLatin1Char('x'));  // too long for the column: the insert fails
    // A database failure surfaces as odbc::DbError, not as LedgerError.
    EXPECT_THROW(appendMovement(c, m), odbc::DbError);
    // The item still has one row, holding balance 5, and no transaction is left open on the
    // connection.
    EXPECT_EQ(rows(QStringLiteral("P1")).size(), 1);
    EXPECT_EQ(currentBalance(c, QStringLiteral("P1")), 5);
    EXPECT_FALSE(c.inTransaction());
}

TEST_F(LedgerDb, AverageStockInPriceAndValuation) {
    // 100.00 for 10 units and 50.00 for 5: "10."
    stockIn(QStringLiteral("P1"), 10, 10);
    // 10 units at 10 make 100.00 and 5 at 10 make 50.00: 150.00 / 15 = 10, returned as the text
    // "10." rather than as a number.
    stockIn(QStringLiteral("P1"), 5, 10);
    // The stock-out is valued at that average: 10 per unit, and 2 units give 20.
    const Appended out = move(QStringLiteral("P1"), Kind::StockOut, 2);  // other kinds do not count
    EXPECT_EQ(GetAvgInPrice(c, QStringLiteral("P1")), QVariant(QStringLiteral("10.")));
    EXPECT_FLOAT_EQ(out.localPrice, 10);
    EXPECT_DOUBLE_EQ(out.localMoney, 20);
    EXPECT_DOUBLE_EQ(col(out.id, "local_price").toDouble(), 10);
    EXPECT_DOUBLE_EQ(col(out.id, "local_money").toDouble(), 20);

    // 1.00 for 3 units: ".33"
    stockIn(QStringLiteral("P2"), 3, 1.0 / 3);
    // The return below is valued 0.33 * 3 = 0.99, so movements are priced at the two-place average
    // text, not at 1/3.
    EXPECT_EQ(GetAvgInPrice(c, QStringLiteral("P2")), QVariant(QStringLiteral(".33")));
    const Appended ret = move(QStringLiteral("P2"), Kind::Return, 3);
    EXPECT_DOUBLE_EQ(col(ret.id, "local_price").toDouble(), 0.33);
    EXPECT_DOUBLE_EQ(col(ret.id, "local_money").toDouble(), 0.99);

    // No stock-in row: the whole number 0, and the movement is valued 0.
    addPart(QStringLiteral("P3"));
    // With no stock-in the result is an int 0 rather than text. The adjustment makes a balance of
    // 5, so the stock-out of 4 is accepted and valued 0 * 4 = 0.
    const QVariant none = GetAvgInPrice(c, QStringLiteral("P3"));
    EXPECT_EQ(none.typeId(), QMetaType::Int);
    EXPECT_EQ(none.toInt(), 0);
    move(QStringLiteral("P3"), Kind::Adjust, 5);
    const Appended zero = move(QStringLiteral("P3"), Kind::StockOut, 4);
    EXPECT_DOUBLE_EQ(col(zero.id, "local_price").toDouble(), 0);
    EXPECT_DOUBLE_EQ(col(zero.id, "local_money").toDouble(), 0);
}

TEST_F(LedgerDb, AverageOfZeroValuesAtZero) {
    stockIn(QStringLiteral("P1"), 10, 0.001);  // 0.00 in local money: the average text is a lone point
    // Even the lone "." values a later movement at 0 instead of failing to convert.
    EXPECT_EQ(GetAvgInPrice(c, QStringLiteral("P1")), QVariant(QStringLiteral(".")));
    const Appended a = move(QStringLiteral("P1"), Kind::Adjust, 3);
    EXPECT_DOUBLE_EQ(col(a.id, "local_money").toDouble(), 0);
}

TEST_F(LedgerDb, NegativeAdjustmentAtAverage) {
    stockIn(QStringLiteral("P1"), 4, 2.5);  // average 2.5
    // 4 units at 2.5 average 2.5. The negative adjustment is valued with its sign, 2.5 * -3 =
    // -7.5, min_qty keeps -3, and the balance is 4 - 3 = 1.
    const Appended a = move(QStringLiteral("P1"), Kind::Adjust, -3);
    EXPECT_EQ(a.balance, 1);
    EXPECT_DOUBLE_EQ(col(a.id, "local_price").toDouble(), 2.5);
    EXPECT_DOUBLE_EQ(col(a.id, "local_money").toDouble(), -7.5);
    EXPECT_EQ(col(a.id, "aj_rsn").toString(), "盘点");
    EXPECT_EQ(col(a.id, "min_qty").toInt(), -3);
}

TEST_F(LedgerDb, CorrectionsShiftTheRowAndLaterRows) {
    const QString p = QStringLiteral("P1");
    const qint64 r1 = stockIn(p, 10, 1).id;           // balance 10, 10.00
    const qint64 r2 = stockIn(p, 5, 4).id;            // 15, 20.00
    const qint64 r3 = move(p, Kind::StockOut, 2).id;  // 13
    move(QStringLiteral("P2"), Kind::Adjust, 9);

    // The middle stock-in from 5 to 8: it and the later row gain 3; the amount is
    // the average taken before the update (30.00 / 15 = 2) times 8.
    correctMovement(c, {r2, 8, QStringLiteral("RK-2"), std::nullopt});
    EXPECT_EQ(balances(p), (QList<qint64>{10, 18, 16}));
    EXPECT_EQ(col(r2, "min_qty").toInt(), 8);
    EXPECT_EQ(col(r2, "menu").toString(), "RK-2");
    EXPECT_DOUBLE_EQ(col(r2, "local_money").toDouble(), 16);
    EXPECT_DOUBLE_EQ(col(r2, "local_price").toDouble(), 4);  // kept
    EXPECT_DOUBLE_EQ(col(r2, "ori_price").toDouble(), 4);

    // The latest row (a stock-out of 2 to 5): only it moves, by -3.
    correctMovement(c, {r3, 5, QStringLiteral("D-1"), std::nullopt});
    EXPECT_EQ(balances(p), (QList<qint64>{10, 18, 13}));

    // The first row from 10 to 13: every row of the item gains 3, the other item none.
    correctMovement(c, {r1, 13, QStringLiteral("RK-1"), std::nullopt});
    EXPECT_EQ(balances(p), (QList<qint64>{13, 21, 16}));
    EXPECT_EQ(balances(QStringLiteral("P2")), (QList<qint64>{9}));
    // After every row shifted, the flag is still on the latest row.
    EXPECT_EQ(std::get<2>(rows(p).last()), "Y");

    // Only the document number: no balance moves.
    correctMovement(c, {r3, 5, QStringLiteral("D-9"), std::nullopt});
    // The same quantity 5 is a change of 0.
    EXPECT_EQ(balances(p), (QList<qint64>{13, 21, 16}));
    EXPECT_EQ(col(r3, "menu").toString(), "D-9");
}

TEST_F(LedgerDb, CorrectionUsesTheStoredQuantityNotTheListedOne) {
    const QString p = QStringLiteral("P1");
    const qint64 r1 = stockIn(p, 5).id;
    stockIn(p, 1);
    // Two windows opened the row while it read 5; the first sets 8, the second 6.
    correctMovement(c, {r1, 8, QString(), std::nullopt});
    // The first correction takes the stored 5 to 8, a change of +3 giving balances 8 and 9. The
    // second starts from the stored 8, not the 5 its window showed, so the change is -2 and gives
    // 6 and 7. A change counted from 5 would have given 9 and 10.
    correctMovement(c, {r1, 6, QString(), std::nullopt});
    EXPECT_EQ(balances(p), (QList<qint64>{6, 7}));
    // An empty document number is stored as NULL.
    EXPECT_FALSE(col(r1, "menu").isValid());
}

TEST_F(LedgerDb, CorrectionOfAdjustmentsAndStockOuts) {
    const QString p = QStringLiteral("P1");
    stockIn(p, 10);
    const qint64 adj = move(p, Kind::Adjust, -2).id;   // 8
    const qint64 out = move(p, Kind::StockOut, 5).id;  // 3
    // An adjustment corrected to 0: it and the later rows move by +2.
    Correction k{adj, 0, QStringLiteral("原因"), QStringLiteral("原因全文")};
    // For an adjustment the third member lands in menu and the fourth in aj_rsn. Going from -2 to
    // 0 is +2, so balances 8 and 3 become 10 and 5, and the amount is 0 at any price.
    correctMovement(c, k);
    EXPECT_EQ(balances(p), (QList<qint64>{10, 10, 5}));
    EXPECT_EQ(col(adj, "aj_rsn").toString(), "原因全文");
    EXPECT_EQ(col(adj, "menu").toString(), "原因");
    EXPECT_DOUBLE_EQ(col(adj, "local_money").toDouble(), 0);

    // A stock-out corrected to a negative quantity raises the balances.
    correctMovement(c, {out, -1, QStringLiteral("D-1"), std::nullopt});
    // Going from 5 out to -1 out raises the row's balance by 6: 5 becomes 11.
    EXPECT_EQ(balances(p), (QList<qint64>{10, 10, 11}));

    // With the stored-balance check a stock-out may not push its row below 0.
    Correction big{out, 12, QStringLiteral("D-1"), std::nullopt, true};
    expectRefusal(LedgerError::Code::StockOutAboveBalance, [&] { correctMovement(c, big); });
    big.newQty = 10;  // the row's balance becomes exactly 0: accepted
    correctMovement(c, big);
    EXPECT_EQ(balances(p), (QList<qint64>{10, 10, 0}));
}

TEST_F(LedgerDb, DeletionsPassTheFlagAndShiftLaterRows) {
    const QString p = QStringLiteral("P1");
    const qint64 r1 = stockIn(p, 10).id;              // 10
    const qint64 r2 = move(p, Kind::StockOut, 4).id;  // 6
    const qint64 r3 = move(p, Kind::Adjust, -2).id;   // 4
    const qint64 r4 = stockIn(p, 5).id;               // 9

    // The latest row: the previous becomes the 'Y' row with its own balance.
    deleteMovement(c, r4);
    // Each deletion removes its row and moves every later row by the opposite of that row's effect
    // on the balance.
    EXPECT_EQ(rows(p), (QList<std::tuple<qint64, qint64, QString>>{{r1, 10, "N"}, {r2, 6, "N"}, {r3, 4, "Y"}}));
    // An earlier stock-out of 4: every later row gains 4.
    deleteMovement(c, r2);
    EXPECT_EQ(balances(p), (QList<qint64>{10, 8}));
    // An earlier stock-in after which an adjustment of -2 stands: it loses 10.
    deleteMovement(c, r1);
    EXPECT_EQ(rows(p), (QList<std::tuple<qint64, qint64, QString>>{{r3, -2, "Y"}}));
    // The only row: no 'Y' row remains and the balance reads 0.
    deleteMovement(c, r3);
    EXPECT_TRUE(rows(p).isEmpty());
    EXPECT_EQ(currentBalance(c, p), 0);
    // The item starts again from 0.
    EXPECT_EQ(stockIn(p, 3).balance, 3);
}

TEST_F(LedgerDb, EarlierAdjustmentDeletionMovesByItsOpposite) {
    const QString p = QStringLiteral("P1");
    stockIn(p, 10);
    const qint64 adj = move(p, Kind::Adjust, -2).id;
    stockIn(p, 1);
    // Deleting the -2 adjustment moves the later row by +2, so 9 becomes 11, and only two rows
    // remain.
    deleteMovement(c, adj);
    EXPECT_EQ(balances(p), (QList<qint64>{10, 11}));
}

TEST_F(LedgerDb, VanishedRowsAreReportedNotSaved) {
    const QString p = QStringLiteral("P1");
    const qint64 r1 = stockIn(p, 10).id;
    const qint64 r2 = stockIn(p, 2).id;
    deleteMovement(c, r2);
    // Deleting or correcting a row that is gone, whether deleted earlier or never booked, is
    // refused with RowGone rather than doing nothing; r1 keeps the flag.
    expectRefusal(LedgerError::Code::RowGone, [&] { deleteMovement(c, r2); });
    expectRefusal(LedgerError::Code::RowGone, [&] { correctMovement(c, {r2, 7, QStringLiteral("x"), std::nullopt}); });
    expectRefusal(LedgerError::Code::RowGone, [&] { deleteMovement(c, 999999); });
    EXPECT_EQ(rows(p), (QList<std::tuple<qint64, qint64, QString>>{{r1, 10, "Y"}}));
}

// The item's current row goes between the append's read of it and its write
// (here by the append's own connection, so the server's locks do not stop it),
// with or without the record that names it in tb_store_current.
TEST_F(LedgerDb, AnAppendWhoseCurrentRowVanishedIsRefusedAndWritesNothing) {
    // Each round uses its own item, so the second round does not see the first round's rows.
    for (const bool recordKept : {false, true}) {
        SCOPED_TRACE(recordKept ? "record kept" : "record gone with the row");
        const QString p = recordKept ? QStringLiteral("P2") : QStringLiteral("P1");
        stockIn(p, 10);
        const qint64 current = stockIn(p, 5).id;
        const auto before = rows(p);
        const qint64 rowsBefore = count();
        // The observer acts only at the first statement whose text contains FOR UPDATE. armed is
        // cleared before it issues its own statements, which pass through the same observer and so
        // return at once.
        bool armed = true;
        c.setStatementObserver([&](const QString& sql, const QVariantList&, const odbc::Recordset*) {
            if (!armed || !sql.contains(QLatin1String("FOR UPDATE")))
                return;
            armed = false;
            c.execute(QStringLiteral("DELETE FROM tb_store WHERE id=?"), {current});
            if (recordKept)
                c.execute(QStringLiteral("INSERT INTO tb_store_current (part_no, id) VALUES (?, ?)"), {p, current});
        });
        // Both catches count as a refusal, but DbError is accepted only in the round that re-adds
        // the record.
        try {
            move(p, Kind::StockOut, 1);
            ADD_FAILURE() << "saved without its current row";
        } catch (const LedgerError& e) {
            EXPECT_EQ(e.code(), LedgerError::Code::RowGone) << e.text().toStdString();
        } catch (const odbc::DbError& e) {
            EXPECT_TRUE(recordKept) << e.description().toStdString();
        }
        c.setStatementObserver({});
        // armed being false shows the locking read was seen, so the row really did vanish
        // mid-append.
        EXPECT_FALSE(armed);
        EXPECT_FALSE(c.inTransaction());
        // Rows and count equal those from before. So the observer's delete, issued on the same
        // connection, was undone together with the failed append, and the record again names the
        // current row.
        EXPECT_EQ(rows(p), before);
        EXPECT_EQ(count(), rowsBefore);
        EXPECT_EQ(c.scalar(QStringLiteral("SELECT id FROM tb_store_current WHERE part_no=?"), {p}).toLongLong(),
                  current);
        // The next append finds the current row again: 10 + 5 - 1 = 14.
        EXPECT_EQ(move(p, Kind::StockOut, 1).balance, 14);
    }
}

TEST_F(LedgerDb, CorrectionBeyond32BitsIsRefusedAndWritesNothing) {
    const QString p = QStringLiteral("P1");
    const qint64 r1 = stockIn(p, 10).id;
    // Raising r1 from 10 to 1000 adds 990 to every row from r1 on. That makes 2147484000 on the
    // last row, above 2147483647.
    move(p, Kind::Adjust, 2147483000);  // 2147483010
    expectRefusal(LedgerError::Code::QuantityOutOfRange, [&] {
        correctMovement(c, {r1, 1000, QStringLiteral("x"), std::nullopt});
    });
    // Quantity, document number and balances are all unchanged.
    EXPECT_EQ(col(r1, "min_qty").toInt(), 10);
    EXPECT_EQ(col(r1, "menu").toString(), "RK-1");
    EXPECT_EQ(balances(p), (QList<qint64>{10, 2147483010}));
}

TEST_F(LedgerDb, LowStockCountIsStrictlyBelowSafetyStock) {
    // Sets safety stock 5 on both items registered in SetUp.
    c.execute(QStringLiteral("UPDATE tb_part SET safety_num=5"));
    stockIn(QStringLiteral("P1"), 5);  // equal: not low
    EXPECT_EQ(lowStockCount(c), 0);
    move(QStringLiteral("P1"), Kind::StockOut, 1);  // one below: low
    EXPECT_EQ(lowStockCount(c), 1);
    stockIn(QStringLiteral("P2"), 4);
    EXPECT_EQ(lowStockCount(c), 2);
    addPart(QStringLiteral("P3"), 5);  // no movements: no 'Y' row, not counted
    EXPECT_EQ(lowStockCount(c), 2);
}

// The count is the one of the whole join of current rows and goods, whatever
// the safety stocks: below, equal, none, a larger one elsewhere, negative.
TEST_F(LedgerDb, LowStockCountAgreesWithTheJoinOfEveryCurrentRow) {
    // Reference count of current rows below their item's safety stock. A NULL safety stock makes
    // the comparison NULL, so such an item is never counted.
    const QString kJoin = QStringLiteral(
        "SELECT count(*) FROM tb_store a , tb_part b where  b.part_no=a.part_no and isBalance='Y' and "
        "balance<safety_num");
    struct Item {
        const char* part;
        QVariant safety;
        qint32 qty;
    };
    // L1 has 3 < 5 (low), L2 has 5 = 5 (not low), L3 has no safety stock, L4 has 7 < 100 (low),
    // and L5 has 50 against 10 (not low).
    const Item items[] = {{"L1", 5, 3}, {"L2", 5, 5}, {"L3", QVariant(), 1}, {"L4", 100, 7}, {"L5", 10, 50}};
    for (const Item& i : items) {
        c.execute(QStringLiteral("INSERT INTO tb_part (part_no, part_name, safety_num, location, status, indate,"
                                 " filler) VALUES (?, 'x', ?, 'A1', 'Y', NOW(), 'admin')"),
                  {i.part, i.safety});
        stockIn(i.part, i.qty);
    }
    // L2 at -3 is low, so L1, L4 and L2 make 3.
    const qint64 first = move(QStringLiteral("L2"), Kind::Adjust, -8).id;  // L2 at -3
    EXPECT_EQ(lowStockCount(c), 3);
    EXPECT_EQ(lowStockCount(c), c.scalar(kJoin).toInt());
    // Going from -8 to 1 is +9, putting L2 at 6. Safety 60 makes L5's 50 low, so L1, L4 and L5
    // make 3 again.
    correctMovement(c, {first, 1, QStringLiteral("x"), QStringLiteral("盘点")});  // L2 at 6
    c.execute(QStringLiteral("UPDATE tb_part SET safety_num=60 WHERE part_no='L5'"));
    EXPECT_EQ(lowStockCount(c), 3);
    EXPECT_EQ(lowStockCount(c), c.scalar(kJoin).toInt());
}

// A save runs the count: it reads the current rows that can be low, not every
// item's.
TEST_F(LedgerDb, LowStockCountReadsOnlyTheRowsThatMayBeLow) {
    // Registers items Q1 to Q300, each with safety stock 2, from the sequence table.
    c.execute(
        QStringLiteral("INSERT INTO tb_part (part_no, part_name, safety_num, location, status, indate, filler)"
                       " SELECT CONCAT('Q', seq), 'x', 2, 'A1', 'Y', NOW(), 'admin' FROM seq_1_to_300"));
    // Three rows per item with balances 1, 2 and 3. Ordering by k first gives each item's rows
    // rising ids, and only the third row, balance 3, holds 'Y', so no item is below 2.
    c.execute(
        QStringLiteral("INSERT INTO tb_store (part_no, t_date, staff, actions, min_qty, balance, filler,"
                       " fill_date, isBalance, local_price, local_money)"
                       " SELECT CONCAT('Q', i.seq), NOW(), 'u', 1, 1, k.seq, 'u', NOW(), IF(k.seq = 3, 'Y', 'N'),"
                       " 1, 1 FROM seq_1_to_300 i, seq_1_to_3 k ORDER BY k.seq, i.seq"));
    // Q7 alone now has balance 0 against safety 2, so the expected count is 1.
    c.execute(QStringLiteral("UPDATE tb_store SET min_qty=0, balance=0 WHERE part_no='Q7'"));
    // Sums the session's handler read counters, which count rows the server read.
    const auto reads = [&] {
        return c
            .scalar(QStringLiteral("SELECT SUM(VARIABLE_VALUE) FROM information_schema.SESSION_STATUS"
                                   " WHERE VARIABLE_NAME LIKE 'HANDLER_READ%'"))
            .toLongLong();
    };
    // Two reads in a row measure what reads() itself adds (before - probe), which is then
    // subtracted from the difference taken around lowStockCount.
    const qint64 probe = reads();
    const qint64 before = reads();
    EXPECT_EQ(lowStockCount(c), 1);
    // Fewer than 30 row reads for 300 current rows shows the count does not scan every item's
    // current row.
    EXPECT_LT(reads() - before - (before - probe), 30);
}

TEST_F(LedgerDb, RateRevaluationRecordsTheDifferenceOnly) {
    // Two foreign-currency stock-ins at rate 8 and one local stock-in at rate 1; revaluing the
    // foreign currency to 5 changes exactly those 2 rows.
    const qint64 usd1 = stockIn(QStringLiteral("P1"), 3, 10, 8, QStringLiteral("美元")).id;
    const qint64 usd2 = stockIn(QStringLiteral("P2"), 2, 5, 8, QStringLiteral("美元")).id;
    const qint64 local = stockIn(QStringLiteral("P1"), 1, 10, 1).id;
    EXPECT_EQ(revalueStockIns(c, QStringLiteral("美元"), 5), 2);
    // (10/5 - 10/8) * 3 and (5/5 - 5/8) * 2
    EXPECT_DOUBLE_EQ(col(usd1, "dis_local_money").toDouble(), 2.25);
    EXPECT_DOUBLE_EQ(col(usd2, "dis_local_money").toDouble(), 0.75);
    // The local row gets no difference. local_money stays at the booked 10 / 8 * 3 = 3.75.
    EXPECT_FALSE(col(local, "dis_local_money").isValid());
    EXPECT_DOUBLE_EQ(col(usd1, "local_money").toDouble(), 3.75);
    // A later change overwrites the difference.
    revalueStockIns(c, QStringLiteral("美元"), 8);
    // Back at rate 8 the difference is (10/8 - 10/8) * 3 = 0, replacing 2.25 rather than adding to
    // it.
    EXPECT_DOUBLE_EQ(col(usd1, "dis_local_money").toDouble(), 0);
    // A rate of 0 throws std::invalid_argument.
    EXPECT_THROW(revalueStockIns(c, QStringLiteral("美元"), 0), std::invalid_argument);
}

TEST_F(LedgerDb, InvariantCheckerFindsBrokenRows) {
    const QString p = QStringLiteral("P1");
    stockIn(p, 10);
    const qint64 r2 = stockIn(p, 5).id;
    stockIn(QStringLiteral("P2"), 1);
    EXPECT_TRUE(ledgerInvariantViolations(c).isEmpty());
    // One broken balance gives exactly one violation.
    c.execute(QStringLiteral("UPDATE tb_store SET balance=balance+1 WHERE id=?"), {r2});
    EXPECT_EQ(ledgerInvariantViolations(c).size(), 1);
    // Restoring the balance but dropping the flag leaves P1 with no current row. The single
    // message names the item, and checking only P2 shows the check can be limited to one item.
    c.execute(QStringLiteral("UPDATE tb_store SET balance=balance-1, isBalance='N' WHERE id=?"), {r2});
    const QStringList v = ledgerInvariantViolations(c);
    ASSERT_EQ(v.size(), 1);
    EXPECT_TRUE(v[0].contains(QStringLiteral("item P1"))) << v[0].toStdString();
    EXPECT_TRUE(ledgerInvariantViolations(c, QStringLiteral("P2")).isEmpty());
    // Restoring the flag makes the ledger valid again, which TearDown also checks.
    c.execute(QStringLiteral("UPDATE tb_store SET isBalance='Y' WHERE id=?"), {r2});
    EXPECT_TRUE(ledgerInvariantViolations(c).isEmpty());
}

TEST_F(LedgerDb, SchemaRefusesASecondCurrentBalanceRow) {
    const qint64 r1 = stockIn(QStringLiteral("P1"), 10).id;
    stockIn(QStringLiteral("P1"), 1);
    // The database itself rejects a second 'Y' row for the same item, and r1 keeps 'N'.
    EXPECT_THROW(c.execute(QStringLiteral("UPDATE tb_store SET isBalance='Y' WHERE id=?"), {r1}), odbc::DbError);
    EXPECT_EQ(col(r1, "isBalance").toString(), "N");
}

TEST_F(LedgerDb, QuantitiesNoWindowMayStoreAreRefusedAndWriteNothing) {
    stockIn(QStringLiteral("P1"), 5);
    struct Case {
        Kind kind;
        qint32 qty;
    };
    // Stock-ins, stock-outs and returns must be positive and adjustments nonzero; every case here
    // breaks that and expects QuantityNotAllowed.
    const Case cases[] = {{Kind::StockIn, -3}, {Kind::StockIn, 0}, {Kind::StockOut, -5}, {Kind::StockOut, 0},
                          {Kind::Return, 0},   {Kind::Return, -1}, {Kind::Adjust, 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << int(k.kind) << " qty " << k.qty);
        expectRefusal(LedgerError::Code::QuantityNotAllowed, [&] {
            if (k.kind == Kind::StockIn)
                stockIn(QStringLiteral("P1"), k.qty);
            else
                move(QStringLiteral("P1"), k.kind, k.qty);
        });
    }
    // Only the initial stock-in remains, with balance 5.
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(currentBalance(c, QStringLiteral("P1")), 5);
    // The smallest quantities a window may store go through.
    EXPECT_EQ(move(QStringLiteral("P1"), Kind::StockOut, 1).balance, 4);
    EXPECT_EQ(move(QStringLiteral("P1"), Kind::Adjust, -1).balance, 3);
}

TEST_F(LedgerDb, CodesAreStoredAsRegistered) {
    stockIn(QStringLiteral("P1"), 5);
    // Codes are matched regardless of case and trailing spaces, so lowercase and padded codes
    // reach P1's balances: 5 - 2 = 3, then 3 + 1 = 4, then 4 + 1 = 5.
    EXPECT_EQ(move(QStringLiteral("p1"), Kind::StockOut, 2).balance, 3);
    EXPECT_EQ(move(QStringLiteral("P1 "), Kind::Return, 1).balance, 4);
    stockIn(QStringLiteral("p1 "), 1);
    // Four rows stored under exactly P1 show that each append wrote the registered code, not the
    // text it was given. P2 has no rows, so the table holds one 'Y' row.
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT COUNT(*) FROM tb_store WHERE BINARY part_no='P1'")).toInt(), 4);
    EXPECT_EQ(balances(QStringLiteral("P1")), (QList<qint64>{5, 3, 4, 5}));
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT COUNT(*) FROM tb_store WHERE isBalance='Y'")).toInt(), 1);
}
