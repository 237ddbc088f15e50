#pragma once
// Seeding movements for the return and adjustment window tests: rows go in
// through the ledger with a chosen time stamp, so "latest" is under control.

#include "client/stock/Ledger.h"
#include "client/stock/PartCodePicker.h"
#include "tests/stock/test_goods_new_support.h"
#include "tests/support/LedgerInvariants.h"

#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>

class MovementWindowTest : public EntryWindowTest {
protected:
    void SetUp() override {
        EntryWindowTest::SetUp();
        addPart(QStringLiteral("P-0001"), QStringLiteral("六角螺栓"));
    }

    qint64 move(ledger::Kind kind, qint32 qty, const QString& staff, const QString& ts,
                const QString& part = QStringLiteral("P-0001"), double money = 0) {
        ledger::NewMovement m;
        m.partNo = part;
        m.kind = kind;
        m.qty = qty;
        m.staff = staff;
        m.filler = staff;
        m.timeStamp = ts;
        m.menu = kind == ledger::Kind::Adjust ? QString() : QStringLiteral("seed");
        m.reason = kind == ledger::Kind::Adjust ? QStringLiteral("seed") : QString();
        if (kind == ledger::Kind::StockIn)
            m.stockIn = ledger::StockInPrice{QStringLiteral("人民币"), money / qty, 1};
        return ledger::appendMovement(st.gConn, m).id;
    }
    qint64 stockIn(qint32 qty, double money, const QString& ts = QStringLiteral("2026-1-5 09:00")) {
        return move(ledger::Kind::StockIn, qty, QStringLiteral("keeper"), ts, QStringLiteral("P-0001"), money);
    }
    qint64 stockOut(qint32 qty, const QString& staff, const QString& ts) {
        return move(ledger::Kind::StockOut, qty, staff, ts);
    }

    long long rows() { return count(QStringLiteral("SELECT count(*) FROM tb_store")); }
    qint32 balance(const QString& part = QStringLiteral("P-0001")) { return ledger::currentBalance(st.gConn, part); }
    void expectInvariants() {
        const QStringList faults = ledgerInvariantViolations(st.gConn);
        EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
    }

    // Types a code and leaves the box with Tab, as a user would: the lookup
    // on leaving fills the display boxes.
    static void pickCode(QComboBox* combo, const QString& code) {
        combo->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        combo->setEditText(code);
        QTest::keyClick(combo, Qt::Key_Tab);
    }
};
