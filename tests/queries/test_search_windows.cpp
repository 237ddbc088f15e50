// What the six list windows share but each sets on its own: the date caption,
// the resize margins and the end of the date range.

#include "client/foundation/FormUtil.h"
#include "client/queries/FrmMoneySchListMH.h"
#include "client/queries/FrmMoneySchTotalMH.h"
#include "client/queries/FrmPtSchListMH.h"
#include "client/queries/FrmPtSchTotalMH.h"
#include "client/queries/FrmSchInfoINa.h"
#include "client/queries/FrmStkStaknnf.h"
#include "tests/queries/test_search_support.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QProxyStyle>
#include <QTabWidget>
#include <QTest>

#include <functional>

namespace {

struct ListWindow {
    const char* name;
    std::function<std::unique_ptr<SearchWindow>(AppState&)> make;
    const char* dateCaption;
    int tabMargin;  // twips the tab control leaves of the window's width; 0: no resize handler
};

template <class W>
std::unique_ptr<SearchWindow> make(AppState& st) {
    return std::make_unique<W>(st);
}

const std::vector<ListWindow>& listWindows() {
    static const std::vector<ListWindow> w = {
        {"FrmPtSchListMH", make<FrmPtSchListMH>, "库存数据录入日期", 0},
        {"FrmPtSchTotalMH", make<FrmPtSchTotalMH>, "录入日期", 200},
        {"FrmSchInfoINa", make<FrmSchInfoINa>, "录入日期", 400},
        {"FrmStkStaknnf", make<FrmStkStaknnf>, "录入日期", 200},
        {"FrmMoneySchListMH", make<FrmMoneySchListMH>, "库存数据录入日期", 200},
        {"FrmMoneySchTotalMH", make<FrmMoneySchTotalMH>, "库存数据录入日期", 200},
    };
    return w;
}

}  // namespace

TEST_F(SearchTest, EachListWindowHasItsDateCaptionAndResizeMargins) {
    for (const ListWindow& lw : listWindows()) {
        SCOPED_TRACE(lw.name);
        auto f = lw.make(st);
        QWidget* w = show(*f);
        EXPECT_EQ(ctl<QAbstractButton>(*f, "chkDate")->text(), QString::fromUtf8(lw.dateCaption));
        f->cmdSch_Click();
        auto* tabs = ctl<QTabWidget>(*f, "SSTab1");
        const int before = tabs->width();
        tabs->setCurrentIndex(0);
        w->resize(1000, w->height());
        QApplication::processEvents();
        if (lw.tabMargin == 0) {
            EXPECT_EQ(tabs->width(), before);
            continue;
        }
        EXPECT_EQ(tabs->width(), 1000 - twipsToPixelsX(lw.tabMargin, w));
        EXPECT_EQ(ctl<QTableView>(*f, "DataGrid1")->width(), tabs->width() - twipsToPixelsX(400, w));
        EXPECT_EQ(tabs->currentIndex(), 1);
    }
}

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

namespace {

// Keeps the texts the header's style draws, after its eliding.
class DrawnTexts : public QProxyStyle {
public:
    QStringList texts;
    void drawItemText(QPainter* p, const QRect& r, int flags, const QPalette& pal, bool enabled, const QString& text,
                      QPalette::ColorRole role) const override {
        const_cast<DrawnTexts*>(this)->texts << text;
        QProxyStyle::drawItemText(p, r, flags, pal, enabled, text, role);
    }
};

}  // namespace

// A heading wider than its column ends in "…" and is never cut on both
// sides; the tooltip holds it whole, and the column keeps its width.
TEST_F(SearchTest, HeadingsWiderThanTheirColumnsEndInAnEllipsis) {
    auto f = make<FrmPtSchListMH>(st);
    show(*f);
    f->cmdSch_Click();
    auto* g = ctl<QTableView>(*f, "DataGrid1");
    QHeaderView* h = g->horizontalHeader();
    auto* style = new DrawnTexts;
    style->setParent(h);
    h->setStyle(style);
    const int qty = 3;  // 最小单位数量, 800 twips wide
    ASSERT_EQ(h->model()->headerData(qty, Qt::Horizontal).toString(), QStringLiteral("最小单位数量"));
    EXPECT_EQ(h->sectionSize(qty), twipsToPixelsX(800, g));
    ASSERT_GT(h->fontMetrics().horizontalAdvance(QStringLiteral("最小单位数量")), h->sectionSize(qty));
    h->grab();
    EXPECT_FALSE(style->texts.contains(QStringLiteral("最小单位数量"))) << style->texts.join(u'|').toStdString();
    bool elided = false;
    for (const QString& t : style->texts)
        if (t.endsWith(QChar(0x2026)) && QStringLiteral("最小单位数量").startsWith(t.chopped(1)))
            elided = true;
    EXPECT_TRUE(elided) << style->texts.join(u'|').toStdString();
    // Headings that fit are drawn whole.
    EXPECT_TRUE(style->texts.contains(QStringLiteral("结存")));
    EXPECT_EQ(h->model()->headerData(qty, Qt::Horizontal, Qt::ToolTipRole).toString(), QStringLiteral("最小单位数量"));
}
