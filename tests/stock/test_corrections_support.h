/*
 * Gives the stock window tests a fixture on the test database. SetUp connects, resets the store
 * and part tables with their old copies, inserts the language rows the windows read if they are
 * absent, loads those rows into the language recordset, signs in clerk1 with role 2, counts
 * setInterval calls and makes a fresh scripted prompter. Tests build data with addPart and addRow
 * and read results back through count, value, balances and currentRow, all on st.gConn. TearDown
 * runs the ledger invariant check while the connection is open and only then drops the prompter,
 * so every test ends with a ledger check.
 */
#pragma once
// Module state on the test database for the correction and goods edit window
// tests: a logged-in user, the message rows, scripted boxes, a counted
// setInterval, and a way to write movement rows with chosen ids.

#include "client/foundation/AppState.h"
#include "client/foundation/Language.h"
#include "client/foundation/MdiForm.h"
#include "platform/prompt/Prompt.h"
#include "tests/support/LedgerInvariants.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TestDb.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

// Readable QString values in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

class StockWindowDbTest : public ::testing::Test {
protected:
    AppState st;
    // Holds the boxes shown during a test, read through boxes and last(). A new one is made in
    // each SetUp, so no box recorded in one test reaches the next.
    std::unique_ptr<prompt::ScriptedPrompter> boxes;
    // Raised by the setInterval hook installed in SetUp. The tests expect one call per stored
    // movement, for example 2 after two saves.
    int intervalCalls = 0;

    void SetUp() override {
        TestDb::connect(st.gConn);
        TestDb::reset(st.gConn, {QStringLiteral("tb_store"), QStringLiteral("tb_part"), QStringLiteral("tb_store_old"),
                                 QStringLiteral("tb_part_old")});
        // An installation always has these rows; a test database loaded before
        // they were written may not.
        for (int id : {292, 293, 294, 295, 296, 313, 314, 362, 363, 479, 481, 483})
            st.gConn.execute(QStringLiteral("INSERT IGNORE INTO tb_lang (id, eng, chs, cht) VALUES (?, ?, ?, ?)"),
                             {id, QStringLiteral("text %1").arg(id), QStringLiteral("文字%1").arg(id),
                              QStringLiteral("文字%1").arg(id)});
        st.gLangCol = {QStringLiteral("eng"), QStringLiteral("chs"), QStringLiteral("cht")};
        st.gLangIdx = 2;
        // The recordset takes ids above 280, so every id inserted above (292 to 483) falls inside
        // it.
        st.gLangRs = std::make_unique<odbc::Recordset>(
            st.gConn.query(QStringLiteral("select id,eng,chs from tb_lang where id>280")));
        // Tests pass clerk1 as the staff of their stock-outs, so the windows find those rows as
        // this user's own.
        st.gUserID = QStringLiteral("clerk1");
        st.gUserRole = 2;
        // Replaces the timer hook with a counter, so tests can assert how many saves reached it
        // without a real timer running.
        st.setInterval = [this] { ++intervalCalls; };
        boxes = std::make_unique<prompt::ScriptedPrompter>();
    }

    void TearDown() override {
        // The invariant check needs an open connection. When SetUp could not connect, the check is
        // skipped instead of failing a second time.
        if (st.gConn.isOpen()) {
            const QStringList v = ledgerInvariantViolations(st.gConn);
            // Joins all violations into one failure message, one per line.
            EXPECT_TRUE(v.isEmpty()) << v.join('\n').toStdString();
        }
        boxes.reset();
    }

    // Reads the text through the language recordset loaded in SetUp, so expected texts match what
    // the windows show.
    QString msg(int id) { return LangText(st, id); }

    // Loads the form, then shows and activates its widget and waits until it is the active window,
    // so later key clicks reach a focused control. If activation times out, the test fails but the
    // widget is still returned.
    QWidget* show(MdiForm& f) {
        f.load();
        QWidget* w = f.widget();
        w->show();
        w->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(w));
        return w;
    }

    // Registers an active item with the given safety stock. With a safety of 5, a balance of 4
    // counts as low in the tests.
    void addPart(const QString& no, const QString& name = QStringLiteral("螺丝"), int safety = 0) {
        st.gConn.execute(
            QStringLiteral("INSERT INTO tb_part (part_no, part_name, part_desc, goods_model, mk_name,"
                           " safety_num, location, status, indate, filler)"
                           " VALUES (?, ?, '描述', 'M3', '厂甲', ?, 'A1', 'Y', '2026-3-1 08:00', 'admin')"),
            {no, name, safety});
    }

    // A movement row with a chosen id; the caller keeps the balances right.
    void addRow(qint64 id, const QString& part, int kind, int qty, int balance, bool current,
                const QString& staff = QStringLiteral("u1"), const QString& when = QStringLiteral("2026-3-7 09:05"),
                double localMoney = 0, const QString& menu = QStringLiteral("D-1"), const QString& reason = QString()) {
        // Only kind 1 rows get a currency, rates of 1.0 and a unit price. For example, qty 4 with
        // localMoney 10 stores a local_price of 2.5, while qty 0 leaves the price NULL instead of
        // dividing by zero. Kind 4 rows store a NULL menu, and a null reason stores NULL.
        st.gConn.execute(
            QStringLiteral("INSERT INTO tb_store (id, part_no, t_date, staff, actions, min_qty, menu, balance, filler,"
                           " fill_date, isBalance, ori_bz, ori_price, ori_bz_rate, local_price, local_money, aj_rsn)"
                           " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {id, part, when, staff, kind, qty, kind == 4 ? QVariant() : QVariant(menu), balance, staff, when,
             current ? QStringLiteral("Y") : QStringLiteral("N"),
             kind == 1 ? QVariant(QStringLiteral("人民币")) : QVariant(), kind == 1 ? QVariant(1.0) : QVariant(),
             kind == 1 ? QVariant(1.0) : QVariant(), kind == 1 && qty ? QVariant(localMoney / qty) : QVariant(),
             localMoney, reason.isNull() ? QVariant() : QVariant(reason)});
    }

    // Reads the first column of the first row as a number. For count(*) queries this is the row
    // count.
    long long count(const QString& sql, const QVariantList& params = {}) {
        return st.gConn.scalar(sql, params).toLongLong();
    }
    QVariant value(const QString& sql, const QVariantList& params = {}) { return st.gConn.scalar(sql, params); }

    // Balances of an item's rows in id order.
    QList<qint64> balances(const QString& p) {
        const odbc::Recordset r =
            st.gConn.query(QStringLiteral("SELECT balance FROM tb_store WHERE part_no=? ORDER BY id"), {p});
        QList<qint64> b;
        // An item with no rows yields an empty list.
        for (int i = 0; i < r.recordCount(); ++i)
            b << r.value(i, 0).toLongLong();
        return b;
    }
    // The id of the item's 'Y' row, or 0.
    qint64 currentRow(const QString& p) {
        return value(QStringLiteral("SELECT id FROM tb_store WHERE part_no=? AND isBalance='Y'"), {p}).toLongLong();
    }
};
