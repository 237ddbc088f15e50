// The four entry windows closed while one of their boxes is up (a refusal of
// the check, the stock-out limit, the success box of a save): the handler
// that showed the box goes on with the controls gone and must touch none.

#include "client/stock/FrmPtAdjust.h"
#include "client/stock/FrmPtBACK.h"
#include "client/stock/FrmPtIN.h"
#include "client/stock/FrmPtOUT.h"
#include "tests/stock/test_closing_prompter.h"
#include "tests/stock/test_entry_back_adjust_support.h"

#include <functional>
#include <memory>

namespace {

class EntryLifetimeTest : public MovementWindowTest {
protected:
    void SetUp() override {
        MovementWindowTest::SetUp();
        st.gConn.execute(QStringLiteral("DELETE FROM tb_exchg"));
        st.gConn.execute(
            QStringLiteral("INSERT INTO tb_exchg (id, cur_name, rate, adj_date, islocal, isvalid, users) "
                           "VALUES (1, '人民币', 1, NOW(), 'Y', 'Y', 'admin')"));
        stockIn(5, 50);
        stockOut(2, QStringLiteral("clerk1"), QStringLiteral("2026-1-6 09:00"));
    }

    // Opens the window, fills it, presses 确定 with the box `at` closing it.
    void saveClosingAt(MdiForm& form, const QString& qty, const QString& at) {
        show(form);
        pickCode(form.control<QComboBox>(QStringLiteral("Combo1")), QStringLiteral("P-0001"));
        form.control<QLineEdit>(QStringLiteral("txtQty"))->setText(qty);
        if (auto* ref = form.control<QLineEdit>(QStringLiteral("txtRefNo")))
            ref->setText(QStringLiteral("D1"));
        if (auto* reason = form.control<QPlainTextEdit>(QStringLiteral("txtReason")))
            reason->setPlainText(QStringLiteral("盘点"));
        if (auto* price = form.control<QLineEdit>(QStringLiteral("txtPrice")))
            price->setText(QStringLiteral("3"));
        ClosingPrompter closing(form, at);
        form.control<QPushButton>(QStringLiteral("cmdSave"))->click();
        QApplication::processEvents();
        EXPECT_TRUE(closing.closed) << at.toStdString();
        EXPECT_FALSE(form.isLoaded());
    }
};

TEST_F(EntryLifetimeTest, ABoxThatClosesTheWindowLeavesTheHandlerNothingToTouch) {
    struct Case {
        std::function<std::unique_ptr<MdiForm>(AppState&)> make;
        const char* qty;
        QString at;  // the box that closes the window
        long long rowsAfter;
    };
    const QString done = msg(292);
    const Case cases[] = {
        {[](AppState& s) { return std::make_unique<FrmPtIN>(s); }, "", QStringLiteral("请填写入库数量！"), 2},
        {[](AppState& s) { return std::make_unique<FrmPtIN>(s); }, "1", done, 3},
        {[](AppState& s) { return std::make_unique<FrmPtOUT>(s); }, "9", QStringLiteral("出库数量比库存量大！"), 3},
        {[](AppState& s) { return std::make_unique<FrmPtOUT>(s); }, "1", done, 4},
        {[](AppState& s) { return std::make_unique<FrmPtBACK>(s); }, "3", QStringLiteral("退库数量多于最后一次出库！"),
         4},
        {[](AppState& s) { return std::make_unique<FrmPtBACK>(s); }, "1", done, 5},
        {[](AppState& s) { return std::make_unique<FrmPtAdjust>(s); }, "0", QStringLiteral("请填写调整数量！"), 5},
        {[](AppState& s) { return std::make_unique<FrmPtAdjust>(s); }, "-1", done, 6},
    };
    for (const Case& c : cases) {
        std::unique_ptr<MdiForm> form = c.make(st);
        saveClosingAt(*form, QString::fromLatin1(c.qty), c.at);
        EXPECT_EQ(rows(), c.rowsAfter) << c.at.toStdString();
        // The window opens again, whole, for the next entry.
        show(*form);
        EXPECT_NE(form->control<QLineEdit>(QStringLiteral("txtQty")), nullptr);
        form->unload();
    }
    expectInvariants();
}

}  // namespace
