// What the six list windows share: the end of the date range.

#include "client/queries/FrmMoneySchListMH.h"
#include "client/queries/FrmMoneySchTotalMH.h"
#include "client/queries/FrmPtSchListMH.h"
#include "client/queries/FrmPtSchTotalMH.h"
#include "client/queries/FrmSchInfoINa.h"
#include "client/queries/FrmStkStaknnf.h"
#include "tests/queries/test_search_support.h"

#include <QLabel>
#include <QTest>

#include <functional>

namespace {

struct ListWindow {
    const char* name;
    std::function<std::unique_ptr<SearchWindow>(AppState&)> make;
};

template <class W>
std::unique_ptr<SearchWindow> make(AppState& st) {
    return std::make_unique<W>(st);
}

const std::vector<ListWindow>& listWindows() {
    static const std::vector<ListWindow> w = {
        {"FrmPtSchListMH", make<FrmPtSchListMH>},
        {"FrmPtSchTotalMH", make<FrmPtSchTotalMH>},
        {"FrmSchInfoINa", make<FrmSchInfoINa>},
        {"FrmStkStaknnf", make<FrmStkStaknnf>},
        {"FrmMoneySchListMH", make<FrmMoneySchListMH>},
        {"FrmMoneySchTotalMH", make<FrmMoneySchTotalMH>},
    };
    return w;
}

}  // namespace

// The last day a picker offers: the day after it does not exist for the
// database, yet rows of that very day are in the range.
TEST_F(SearchTest, EveryListWindowFindsRowsUpToTheLastDayThePickerOffers) {
    row(7, "P00003", 2, 1, 49, false, "u2", "9999-12-31 23:59:59", "D-7");
    for (const ListWindow& lw : listWindows()) {
        SCOPED_TRACE(lw.name);
        auto f = lw.make(st);
        show(*f);
        f->cmdSch_Click();
        ASSERT_TRUE(f->resultIsOpen());
        const int all = f->result()->recordCount();
        ASSERT_GT(all, 0);

        tick(*f, "chkDate");
        ctl<QDateEdit>(*f, "DTPicker1")->setDate(QDate(2024, 2, 29));
        auto* end = ctl<QDateEdit>(*f, "DTPicker2");
        focusTo(end);
        QTest::keyClicks(end, "99991231");
        ASSERT_EQ(end->date(), QDate(9999, 12, 31));
        f->cmdSch_Click();
        EXPECT_TRUE(boxes->boxes.empty()) << (boxes->boxes.empty() ? "" : boxes->last().text.toStdString());
        ASSERT_TRUE(f->resultIsOpen());
        EXPECT_EQ(f->result()->recordCount(), all);
        EXPECT_EQ(ctl<QLabel>(*f, "lblResult")->text(), QStringLiteral("找到\u3000%1 条记录.").arg(all));
        // The report runs the same search again.
        EXPECT_EQ(st.gConn.query(f->lastSearch().sql, f->lastSearch().values).recordCount(), all);
        boxes->clear();
    }
}
