/*
 * Provides the shared fixture for the stock-in, stock-out and picker tests. SetUp builds state
 * over the movement, goods, rate and user tables, then adds a local and a foreign currency and the
 * one item P-0001. The helpers that follow all work on the same connection `st.gConn`, so they
 * rely on SetUp having run first. They add rows, store movements through the ledger as another
 * window would, read back the newest movement, check the ledger invariants, and imitate a user
 * typing a code and tabbing out of the box.
 */
#pragma once
// Fixture of the stock-in, stock-out and picker tests: two goods items, the
// local currency and one foreign one, a few users, movements seeded through
// the ledger.

#include "client/stock/EntryCommon.h"
#include "client/stock/Ledger.h"
#include "client/stock/PartCodePicker.h"
#include "tests/support/LedgerInvariants.h"
#include "tests/support/WindowTestBase.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTest>

class InOutTest : public WindowTestBase {
protected:
    void SetUp() override {
        setUpState({QStringLiteral("tb_store"), QStringLiteral("tb_part"), QStringLiteral("tb_exchg"),
                    QStringLiteral("tb_user")});
        // Rate 1, marked local: the currency a seeded stock-in is priced in.
        addRate(1, QStringLiteral("人民币"), 1, true);
        // A second, non-local currency at rate 8, so tests can tell a foreign price from a local
        // one.
        addRate(2, QStringLiteral("美元"), 8);
        addPart(QStringLiteral("P-0001"), QStringLiteral("六角螺栓"));
    }

    // The Y/N flags are stored as the letters 'Y' and 'N', and every rate row names 'admin' as its
    // user.
    void addRate(int id, const QString& name, double rate, bool local = false, bool valid = true) {
        st.gConn.execute(QStringLiteral("INSERT INTO tb_exchg (id, cur_name, rate, adj_date, islocal, isvalid, users) "
                                        "VALUES (?, ?, ?, NOW(), ?, ?, 'admin')"),
                         {id, name, rate, local ? QStringLiteral("Y") : QStringLiteral("N"),
                          valid ? QStringLiteral("Y") : QStringLiteral("N")});
    }

    // The user's name is set to its id, so a list of names can be checked against ids.
    void addUser(const QString& id, const QVariant& role, const QString& status = QStringLiteral("Y")) {
        st.gConn.execute(QStringLiteral("INSERT INTO tb_user (user_id, user_name, status, role) VALUES (?, ?, ?, ?)"),
                         {id, id, status, role});
    }

    // A movement stored through the ledger, as another window would store it.
    void seed(ledger::Kind kind, qint32 qty, double localMoney = 0, const QString& part = QStringLiteral("P-0001")) {
        // Adjustments carry the reason "seed" and no menu; other kinds carry the menu "seed" and
        // no reason. Only a stock-in gets a price: the unit price is localMoney / qty in 人民币 at
        // rate 1. For example, seed(StockIn, 12, 120) stores a unit price of 10.
        ledger::NewMovement m;
        m.partNo = part;
        m.kind = kind;
        m.qty = qty;
        m.staff = m.filler = QStringLiteral("keeper");
        m.timeStamp = QStringLiteral("2026-1-5 09:00");
        m.menu = kind == ledger::Kind::Adjust ? QString() : QStringLiteral("seed");
        m.reason = kind == ledger::Kind::Adjust ? QStringLiteral("seed") : QString();
        if (kind == ledger::Kind::StockIn)
            m.stockIn = ledger::StockInPrice{QStringLiteral("人民币"), localMoney / qty, 1};
        ledger::appendMovement(st.gConn, m);
    }

    long long rows() { return count(QStringLiteral("SELECT count(*) FROM tb_store")); }

    // The newest movement row, column by name.
    QVariant last(const QString& column) {
        // "Newest" means the highest id, not the latest time stamp.
        return st.gConn.scalar(QStringLiteral("SELECT %1 FROM tb_store ORDER BY id DESC LIMIT 1").arg(column));
    }

    void expectInvariants() {
        // An empty list means the ledger is consistent; otherwise each violation becomes one line
        // of the failure message.
        const QStringList faults = ledgerInvariantViolations(st.gConn);
        EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
    }

    // Types a code into the box and leaves it with Tab, as a user would.
    static void typeCode(QComboBox* combo, const QString& code) {
        combo->setFocus(Qt::TabFocusReason);
        // Lets the focus change take effect before any keys arrive, so the keys go to the box.
        QApplication::processEvents();
        combo->clearEditText();
        QTest::keyClicks(combo, code);
        // Tab makes the focus leave the box, which runs the box's leave-the-box lookup.
        QTest::keyClick(combo, Qt::Key_Tab);
    }

    static QStringList items(QComboBox* c) {
        QStringList l;
        for (int i = 0; i < c->count(); ++i)
            l << c->itemText(i);
        return l;
    }
};

inline QWidget* focusedWidget() { return QApplication::focusWidget(); }

// Lets googletest print a QString in a failure message.
inline std::ostream& operator<<(std::ostream& os, const QString& s) { return os << s.toStdString(); }
