// The exchange-rate window: browsing, checks, the save with its revaluation.
#include "client/stock/FrmSettingRate.h"
#include "client/stock/Ledger.h"
#include "client/stock/Rates.h"
#include "tests/support/LedgerInvariants.h"
#include "tests/support/LinkProxy.h"
#include "tests/support/WindowTestBase.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <string>

#include <atomic>
#include <memory>
#include <thread>

namespace {

// Each test starts with four rates: the local 人民币 at id 1, a superseded 美元 6.5 at id 2, the valid
// 美元 8 at id 3 and 欧元 9 at id 4. A newly saved row therefore gets id 5.
class RateWindowTest : public WindowTestBase {
protected:
    void SetUp() override {
        setUpState({"tb_exchg", "tb_store", "tb_part"});
        addRate(1, "人民币", 1, "Y", "Y");
        addRate(2, "美元", 6.5, "N", "N");  // superseded
        addRate(3, "美元", 8, "N", "Y");
        addRate(4, "欧元", 9, "N", "Y");
    }
    // Values go in the table's column order: id, name, rate, a fixed time stamp, the local flag,
    // the valid flag and the user.
    void addRate(int id, const QString& name, double rate, const char* local, const char* valid) {
        st.gConn.execute("INSERT INTO tb_exchg VALUES (?,?,?,'2026-1-2 10:00',?,?,'admin')",
                         {id, name, rate, QString(local), QString(valid)});
    }
    QLineEdit* box(const char* name) { return w.control<QLineEdit>(name); }
    void click(const char* name) { w.control<QPushButton>(name)->click(); }
    // The window is built with the fixture, before SetUp adds the rates; each test does its own
    // inserts first and shows the window afterwards.
    FrmSettingRate w{st};
};

// Valid rows come back ordered by id, so 日元 with id 0 leads. The superseded 美元 6.5 is left out,
// and a NULL rate reads as 0.
TEST_F(RateWindowTest, StockInCurrenciesAreTheValidRatesByIdAnEmptyRateReadingZero) {
    st.gConn.execute("INSERT INTO tb_exchg VALUES (0,'日元',NULL,'2026-1-2 10:00','N','Y','admin')");
    QStringList seen;
    for (const rates::Currency& c : rates::validCurrencies(st.gConn))
        seen << c.name + "=" + QString::number(c.rate);
    EXPECT_EQ(seen, QStringList({QStringLiteral("日元=0"), QStringLiteral("人民币=1"), QStringLiteral("美元=8"),
                                 QStringLiteral("欧元=9")}));
}

TEST_F(RateWindowTest, OpensOnTheLocalCurrencyAndBrowsesTheValidRows) {
    const ClientFontScope font;
    EXPECT_LE(largestEmptyBand(show(w)), 32) << "laid out like the entry windows, without an empty band";
    EXPECT_EQ(box("txtLocal1")->text(), QStringLiteral("人民币"));
    EXPECT_EQ(box("txtForeign1")->text(), QStringLiteral("人民币"));
    // Disabled but visible: a frameless disabled box cannot be seen at all.
    for (const char* name : {"txtForeign2", "txtExchange2"}) {
        EXPECT_FALSE(box(name)->isEnabled()) << name;
        EXPECT_TRUE(box(name)->hasFrame()) << name;
    }
    // Four cmdNext clicks from 人民币 skip the superseded 美元 6.5, reach 美元 8 and 欧元 9, then stay on
    // 欧元.
    QStringList seen;
    for (int i = 0; i < 4; ++i) {
        click("cmdNext");
        seen << box("txtForeign1")->text() + "=" + box("txtExchange1")->text();
    }
    // Browsing starts at the first valid row and stops at the last one.
    EXPECT_EQ(seen, QStringList({QStringLiteral("美元=8"), QStringLiteral("欧元=9"), QStringLiteral("欧元=9"),
                                 QStringLiteral("欧元=9")}));
    // From 欧元, three cmdLast clicks go to 美元, then 人民币, then stay there. So cmdLast steps
    // backwards and stops at the first valid row.
    click("cmdLast");
    click("cmdLast");
    click("cmdLast");
    EXPECT_EQ(box("txtForeign1")->text(), QStringLiteral("人民币"));
}

// Seventeen of these are 34 UTF-16 units; 16 are kept, so the limit counts characters, not units.
TEST_F(RateWindowTest, CurrencyNameHoldsSixteenCharacters) {
    show(w);
    click("cmdAddnew");
    const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80");  // one character, two UTF-16 units
    box("txtForeign2")->insert(smile.repeated(17));
    EXPECT_EQ(box("txtForeign2")->text(), smile.repeated(16));
}

// Each case saves from a fresh 新增 and must show exactly one warning while writing no row. A comma
// (ASCII or full-width) or an apostrophe gets 541 before the rate is examined. A non-numeric rate
// gets 295, and a zero or negative rate gets a fixed text.
TEST_F(RateWindowTest, ChecksRunInOrderAndWriteNothing) {
    show(w);
    struct Case {
        const char* name;
        const char* rate;
        int msgId;
        const char* fixed;
    };
    const Case cases[] = {
        {"", "", 295, nullptr},  // saving before 新增/修改: the rate box is empty
        {"U,SD", "7", 541, nullptr},
        {"U，SD", "7", 541, nullptr},
        {"U'SD", "abc", 541, nullptr},  // the name check comes first
        {"USD", "abc", 295, nullptr},
        {"USD", "0", 0, "汇率必须大于0！"},
        {"USD", "-2", 0, "汇率必须大于0！"},
    };
    for (const Case& c : cases) {
        click("cmdAddnew");
        box("txtForeign2")->setText(QString::fromUtf8(c.name));
        box("txtExchange2")->setText(c.rate);
        boxes->clear();
        click("cmdSave");
        ASSERT_EQ(boxes->boxes.size(), 1u) << c.name << "/" << c.rate;
        EXPECT_EQ(boxes->last().text, c.fixed ? QString::fromUtf8(c.fixed) : msg(c.msgId)) << c.name << "/" << c.rate;
        EXPECT_EQ(boxes->last().icon, prompt::Icon::Exclamation);
        EXPECT_EQ(boxes->last().title, QStringLiteral("汇率设置"));
    }
    EXPECT_EQ(count("SELECT count(*) FROM tb_exchg"), 4);
}

TEST_F(RateWindowTest, RatesThatAreNoPlainNumberGet295AndWriteNothing) {
    st.gConn.execute("INSERT INTO tb_part (part_no, part_name) VALUES ('P1', 'x')");
    st.gConn.execute(
        "INSERT INTO tb_store (part_no, actions, min_qty, balance, isBalance, ori_bz, ori_price, "
        "ori_bz_rate, local_price, local_money) VALUES ('P1', 1, 5, 5, 'Y', '美元', 20, 8, 2.5, 12.5)");
    show(w);
    click("cmdNext");  // 美元
    // Each of these text forms gets 295, including 1e3, which names a valid number. The rate must
    // be written as a plain decimal.
    for (const char* rate : {"nan", "NaN", "inf", "INF", "-inf", "infinity", "1e999", "1e3", "12abc", "1/2"}) {
        // 修改 of an existing currency (revalues its stock-ins), 新增 of a new one.
        for (bool existing : {true, false}) {
            SCOPED_TRACE(std::string(rate) + (existing ? " existing" : " new"));
            click(existing ? "cmdEdit" : "cmdAddnew");
            if (!existing)
                QTest::keyClicks(box("txtForeign2"), QStringLiteral("GBP"));
            box("txtExchange2")->clear();
            // keyClicks types the text through the box's own input handling, as a user would,
            // rather than setting it directly.
            QTest::keyClicks(box("txtExchange2"), QString::fromLatin1(rate));
            boxes->clear();
            click("cmdSave");
            ASSERT_EQ(boxes->boxes.size(), 1u);
            EXPECT_EQ(boxes->last().text, msg(295));
            EXPECT_EQ(boxes->last().icon, prompt::Icon::Exclamation);
            EXPECT_EQ(boxes->last().title, QStringLiteral("汇率设置"));
            // After the refusal the window stays loaded, with focus back on the rate box.
            EXPECT_TRUE(w.isLoaded());
            EXPECT_EQ(QApplication::focusWidget(), box("txtExchange2"));
        }
    }
    // Nothing was written: still four rates, 美元 still valid at 8, and the 美元 stock-in was never
    // revalued.
    EXPECT_EQ(count("SELECT count(*) FROM tb_exchg"), 4);
    EXPECT_EQ(count("SELECT count(*) FROM tb_exchg WHERE cur_name='美元' AND isvalid='Y' AND rate=8"), 1);
    EXPECT_EQ(count("SELECT count(*) FROM tb_store WHERE dis_local_money IS NOT NULL"), 0);
}

// Saving 10 for 美元 revalues its stock-in: dis_local_money = (20 / 10 - 20 / 8) x 5 = -2.5, while
// local_money keeps 12.5. The old row is superseded, and the new one takes id 5 with user clerk1
// rather than admin.
TEST_F(RateWindowTest, NewRateSupersedesRevaluesAndAppendsWithTheNextId) {
    st.gConn.execute("INSERT INTO tb_part (part_no, part_name) VALUES ('P1', 'x')");
    st.gConn.execute(
        "INSERT INTO tb_store (part_no, actions, min_qty, balance, isBalance, ori_bz, ori_price, "
        "ori_bz_rate, local_price, local_money) VALUES ('P1', 1, 5, 5, 'Y', '美元', 20, 8, 2.5, 12.5)");
    show(w);
    click("cmdNext");
    click("cmdEdit");
    EXPECT_EQ(box("txtForeign2")->text(), QStringLiteral("美元"));
    box("txtForeign2")->setText(QStringLiteral("  美元 "));  // stored trimmed, matches the currency
    box("txtExchange2")->setText("10");
    click("cmdSave");
    ASSERT_EQ(boxes->boxes.size(), 1u);
    EXPECT_EQ(boxes->last().title, QStringLiteral("汇率设置成功！"));
    EXPECT_EQ(boxes->last().icon, prompt::Icon::Information);
    // Only a successful save leaves the window unloaded; every refusal keeps it loaded.
    EXPECT_FALSE(w.isLoaded());
    EXPECT_DOUBLE_EQ(st.gConn.scalar("SELECT dis_local_money FROM tb_store").toDouble(), -2.5);
    EXPECT_DOUBLE_EQ(st.gConn.scalar("SELECT local_money FROM tb_store").toDouble(), 12.5);
    EXPECT_EQ(count("SELECT count(*) FROM tb_exchg WHERE cur_name='美元' AND isvalid='Y'"), 1);
    odbc::Recordset rs = st.gConn.query(
        "SELECT id, rate, islocal, users FROM tb_exchg WHERE isvalid='Y' AND "
        "cur_name='美元'");
    EXPECT_EQ(rs.field("id").toInt(), 5);
    EXPECT_DOUBLE_EQ(rs.field("rate").toDouble(), 10);
    EXPECT_EQ(rs.field("islocal").toString(), "N");
    EXPECT_EQ(rs.field("users").toString(), "clerk1");
}

// Saving the local currency keeps exactly one valid local row, and it is the new row with id 5.
// count returns the single value of its query, here an id.
TEST_F(RateWindowTest, ANewRateForTheLocalCurrencyKeepsItLocal) {
    rates::saveRate(st.gConn, QStringLiteral("人民币"), 1, "admin", "2026-5-1 10:00");
    EXPECT_EQ(count("SELECT count(*) FROM tb_exchg WHERE isvalid='Y' AND islocal='Y'"), 1);
    EXPECT_EQ(count("SELECT id FROM tb_exchg WHERE isvalid='Y' AND islocal='Y'"), 5);
}

// With no local row, the window marks the first valid 人民币 row local when shown, and only that row.
TEST_F(RateWindowTest, MarksTheFirstValidRenminbiRowLocalWhenNoneIs) {
    st.gConn.execute("UPDATE tb_exchg SET islocal='N'");
    show(w);
    EXPECT_EQ(box("txtLocal1")->text(), QStringLiteral("人民币"));
    EXPECT_EQ(count("SELECT id FROM tb_exchg WHERE islocal='Y'"), 1);
}

// Builds a stock-in of qty at price 20 in the given currency and rate, by clerk1 at a fixed time.
// Callers change the kind or drop the price as they need.
ledger::NewMovement stockIn(const QString& part, const QString& currency, double rate, qint32 qty) {
    ledger::NewMovement m;
    m.partNo = part;
    m.kind = ledger::Kind::StockIn;
    m.qty = qty;
    m.staff = m.filler = QStringLiteral("clerk1");
    m.timeStamp = QStringLiteral("2026-3-7 09:05");
    ledger::StockInPrice p;
    p.currency = currency;
    p.price = 20;
    p.rate = rate;
    m.stockIn = p;
    return m;
}

// holder revalues 美元 in an open transaction while other, waiting at most one second for a lock,
// takes 2 of CNY1's 5. The append must pass during the revaluation, and after the commit USD1
// shows (20 / 10 - 20 / 8) x 5 = -2.5.
TEST_F(RateWindowTest, ARevaluationHeldOpenLocksOnlyItsCurrencysRows) {
    addPart("USD1");
    addPart("CNY1");
    ledger::appendMovement(st.gConn, stockIn("USD1", QStringLiteral("美元"), 8, 5));
    ledger::appendMovement(st.gConn, stockIn("CNY1", QStringLiteral("人民币"), 1, 5));
    odbc::Connection holder, other;
    TestDb::connect(holder);
    TestDb::connect(other);
    holder.begin();
    ledger::revalueStockIns(holder, QStringLiteral("美元"), 10);
    other.execute("SET SESSION innodb_lock_wait_timeout=1");
    // A stock-out carries no price, so its stock-in part is cleared.
    ledger::NewMovement out = stockIn("CNY1", QString(), 1, 2);
    out.kind = ledger::Kind::StockOut;
    out.stockIn.reset();
    // A lock of the revaluation would make every attempt time out (Busy).
    EXPECT_NO_THROW(ledger::appendMovement(other, out));
    holder.commit();
    EXPECT_DOUBLE_EQ(st.gConn.scalar("SELECT dis_local_money FROM tb_store WHERE part_no='USD1'").toDouble(), -2.5);
}

// Three threads save 美元 at 7, 8 and 9 in turn. Three others append stock-ins of 1 to 4 to their
// own part. Each thread does this 40 times on its own connection.
TEST_F(RateWindowTest, RateSavesBesideOtherWritersNeverFail) {
    const QStringList parts{"A1", "A2", "A3"};
    for (const QString& p : parts)
        addPart(p);
    constexpr int kSavers = 3, kWriters = 3, kEach = 40;
    std::vector<std::unique_ptr<odbc::Connection>> conns;
    for (int i = 0; i < kSavers + kWriters; ++i) {
        conns.push_back(std::make_unique<odbc::Connection>());
        TestDb::connect(*conns.back());
    }
    std::atomic<int> ready{0};
    std::vector<QStringList> errors(kSavers + kWriters);
    std::vector<std::thread> threads;
    for (int t = 0; t < kSavers + kWriters; ++t)
        threads.emplace_back([&, t] {
            odbc::Connection& c = *conns[t];
            // Every thread spins until all six are ready, so the saves and appends start together
            // and overlap.
            ++ready;
            while (ready < kSavers + kWriters)
                std::this_thread::yield();
            for (int i = 0; i < kEach; ++i) {
                try {
                    if (t < kSavers)
                        rates::saveRate(c, QStringLiteral("美元"), 7 + (i % 3), "admin", "2026-5-1 10:00");
                    else
                        ledger::appendMovement(c, stockIn(parts[t - kSavers], QStringLiteral("美元"), 8, 1 + i % 4));
                } catch (const ledger::LedgerError& e) {
                    // Each thread writes only its own slot of errors, so the lists need no lock.
                    errors[t] << e.text();
                } catch (const odbc::DbError& e) {
                    errors[t] << e.description();
                }
            }
        });
    for (std::thread& th : threads)
        th.join();
    // No rate save fails. Appends to different items can still deadlock with
    // each other now and then (the current-balance key); one that runs out of
    // retries is refused in clear words and writes nothing.
    int refusedAppends = 0;
    for (int t = 0; t < kSavers + kWriters; ++t) {
        if (t < kSavers) {
            EXPECT_TRUE(errors[t].isEmpty())
                << errors[t].size() << " failed, first: " << errors[t].value(0).toStdString();
            continue;
        }
        for (const QString& e : errors[t])
            EXPECT_EQ(e.toStdString(), "数据正被其他用户修改，多次重试仍未成功，未保存！请稍后再试。");
        refusedAppends += int(errors[t].size());
    }
    EXPECT_LE(refusedAppends, 3) << "appends refused";
    EXPECT_EQ(count("SELECT count(*) FROM tb_exchg WHERE cur_name='美元' AND isvalid='Y'"), 1);
    // Every save adds a row: the two original 美元 rows plus 3 x 40 saves make 122, of which only
    // one stays valid. Each append that was not refused adds one tb_store row.
    EXPECT_EQ(count("SELECT count(*) FROM tb_exchg WHERE cur_name='美元'"), 2 + kSavers * kEach);
    EXPECT_EQ(count("SELECT count(*) FROM tb_store"), kWriters * kEach - refusedAppends);
    // One more save revalues every stock-in of the burst.
    rates::saveRate(st.gConn, QStringLiteral("美元"), 10, "admin", "2026-5-1 11:00");
    // Every burst stock-in was entered at rate 8, so revaluing to 10 must give (20 / 10 - 20 / 8)
    // x min_qty, with min_qty taken as each row's quantity.
    EXPECT_EQ(count("SELECT count(*) FROM tb_store WHERE dis_local_money IS NULL OR "
                    "ABS(dis_local_money - (20.0/10 - 20.0/8)*min_qty) > 1e-9"),
              0);
    const QStringList v = ledgerInvariantViolations(st.gConn);
    EXPECT_TRUE(v.isEmpty()) << v.join('\n').toStdString();
}

// The reply to the save's COMMIT is lost: the box says the outcome is
// unknown and names the window that shows the current rates, not the
// movement list, which shows no rates. The save is not sent again.
TEST_F(RateWindowTest, ALostCommitReplyNamesTheRateWindowToCheckIn) {
    // A proxy between client and server lets the test drop the reply to COMMIT and close the link;
    // st.gConn is reopened through it.
    LinkProxy proxy(qEnvironmentVariableIntValue("SKEV_TEST_PORT"));
    ASSERT_GT(proxy.port(), 0);
    st.gConn.open(TestDb::tcpConnectionString(proxy.port()), 15, 2);
    show(w);
    click("cmdAddnew");
    box("txtForeign2")->setText(QStringLiteral("英镑"));
    box("txtExchange2")->setText("9.5");
    proxy.dropReplyTo("COMMIT", LinkProxy::Then::Close);
    click("cmdSave");
    EXPECT_TRUE(proxy.dropped());
    ASSERT_EQ(boxes->boxes.size(), 1u);
    EXPECT_EQ(boxes->last().text, odbc::Connection::kRateLostAtCommitText);
    EXPECT_TRUE(boxes->last().text.contains(QStringLiteral("汇率设置"))) << boxes->last().text.toStdString();
    EXPECT_FALSE(boxes->last().text.contains(QStringLiteral("库存明细查询"))) << boxes->last().text.toStdString();
    EXPECT_EQ(boxes->last().icon, prompt::Icon::Critical);
    EXPECT_EQ(boxes->last().title, QStringLiteral("汇率设置"));
    EXPECT_TRUE(w.isLoaded());
    // The INSERT went out once and its row exists, so the save reached the server and was not
    // repeated after the lost reply.
    EXPECT_EQ(proxy.countStatements("INSERT INTO tb_exchg"), 1);
    EXPECT_EQ(count("SELECT count(*) FROM tb_exchg WHERE cur_name='英镑'"), 1);  // it had reached the server
}

// other holds every tb_exchg row under FOR UPDATE, and st.gConn waits at most one second per lock,
// so each retry of the save times out. The rollback runs only after the click has returned.
TEST_F(RateWindowTest, ASaveStillLockedAfterEveryRetryShowsAClearMessage) {
    show(w);
    click("cmdAddnew");
    box("txtForeign2")->setText(QStringLiteral("英镑"));
    box("txtExchange2")->setText("9.5");
    odbc::Connection other;
    TestDb::connect(other);
    other.begin();
    other.query("SELECT id FROM tb_exchg FOR UPDATE");
    st.gConn.execute("SET SESSION innodb_lock_wait_timeout=1");
    click("cmdSave");
    other.rollback();
    ASSERT_EQ(boxes->boxes.size(), 1u);
    EXPECT_EQ(boxes->last().icon, prompt::Icon::Critical);
    EXPECT_EQ(boxes->last().text, QStringLiteral("数据正被其他用户修改，多次重试仍未成功，未保存！请稍后再试。"));
    // The refusal keeps the window loaded and leaves the four rows as they were.
    EXPECT_TRUE(w.isLoaded());
    EXPECT_EQ(count("SELECT count(*) FROM tb_exchg"), 4);
}

}  // namespace
