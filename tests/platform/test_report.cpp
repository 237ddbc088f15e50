// Page breaks of a section report, worked out from the section heights alone.
#include "platform/report/Report.h"

#include <QRectF>

#include <gtest/gtest.h>

#include <climits>

namespace {

TEST(Pagination, BreaksFollowTheSectionHeights) {
    // Room 1000 twips under a page footer of 50: report header 100 and page
    // header 100 leave page 1 eight rows of 100, later pages nine; the report
    // footer (200) follows the last row or goes on a page of its own.
    struct Case {
        int rows, detail, pages, lastPageRows;
    };
    const Case cases[] = {
        {0, 100, 1, 0},     // headings and the count line only
        {6, 100, 1, 6},     // the footer fits exactly under the rows
        {7, 100, 2, 0},     // the rows fit, the footer does not
        {8, 100, 2, 0},     // page 1 full
        {9, 100, 2, 1},     // one row over
        {26, 100, 4, 0},    // 8 + 9 + 9, then the footer alone
        {10, 0, 1, 10},     // rows without height never break
        {3, 5000, 5, 0},    // taller than a page: none on page 1, then one a page
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rows << " rows of " << c.detail);
        report::Report r;
        r.section(report::Report::ReportHeader).height = 100;
        r.section(report::Report::PageHeader).height = 100;
        r.section(report::Report::Detail).height = c.detail;
        r.section(report::Report::PageFooter).height = 50;
        r.section(report::Report::ReportFooter).height = 200;
        const report::Pagination pg = r.paginate(1050, c.rows);
        EXPECT_EQ(pg.pages, c.pages);
        EXPECT_EQ(pg.rowCount(pg.pages - 1), c.lastPageRows);
        // Every row once, in order, none past its page's room.
        int next = 0;
        for (int page = 0; page < pg.pages; ++page) {
            EXPECT_EQ(pg.firstRow(page), next) << page;
            EXPECT_LE(pg.rowCount(page), page == 0 ? pg.firstPageRows : pg.perPage) << page;
            next += pg.rowCount(page);
        }
        EXPECT_EQ(next, c.rows);
    }
}

TEST(ReportPage, LayoutsWiderThanPortraitTurnThePage) {
    report::Report r;
    r.addLine(report::Report::Detail, "Line1", 567, 220, 7937);  // 8504 twips: portrait
    EXPECT_EQ(r.pageLayout().orientation(), QPageLayout::Portrait);
    EXPECT_EQ(r.pageLayout().pageSize().id(), QPageSize::A4);
    r.addLine(report::Report::Detail, "Line2", 0, 220, 11340);  // 200 mm: wider than 190
    EXPECT_EQ(r.pageLayout().orientation(), QPageLayout::Landscape);
    EXPECT_GE(r.pageLayout().paintRect(QPageLayout::Point).width() * 20, r.widthTwips());
}

}  // namespace
