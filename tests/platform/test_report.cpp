// Page breaks of a section report, worked out from the section heights alone,
// and the report printed from a real recordset.
#include "platform/report/Report.h"
#include "tests/support/PdfText.h"
#include "tests/support/TestDb.h"

#include <QRectF>
#include <QRegularExpression>
#include <QTemporaryDir>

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
        {0, 100, 1, 0},   // headings and the count line only
        {6, 100, 1, 6},   // the footer fits exactly under the rows
        {7, 100, 2, 0},   // the rows fit, the footer does not
        {8, 100, 2, 0},   // page 1 full
        {9, 100, 2, 1},   // one row over
        {26, 100, 4, 0},  // 8 + 9 + 9, then the footer alone
        {10, 0, 1, 10},   // rows without height never break
        {3, 5000, 5, 0},  // taller than a page: none on page 1, then one a page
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

TEST(ReportPdf, BoundBoxesPrintEveryRowOnThePagesOfThePagination) {
    odbc::Connection c;
    TestDb::connect(c);
    using R = report::Report;
    R r;
    r.section(R::ReportHeader).height = 600;
    r.addLabel(R::ReportHeader, "lblHead", "Goods list", 0, 0, 4000, 400);
    r.section(R::PageHeader).height = 300;
    r.addLabel(R::PageHeader, "lblCode", "Code", 0, 0, 1500, 250);
    r.section(R::Detail).height = 300;
    r.addBox(R::Detail, "txtCode", 0, 0, 1500, 250);
    r.addBox(R::Detail, "txtQty", 1600, 0, 1500, 250, Qt::AlignRight);
    r.addBox(R::Detail, "txtLoose", 3200, 0, 1500, 250);  // bound to nothing: prints nothing
    r.section(R::ReportFooter).height = 300;
    r.addLabel(R::ReportFooter, "lblEnd", "End of list", 0, 0, 3000, 250);
    EXPECT_TRUE(r.bind("txtCode", "PART_NO")) << "field names in any case";
    EXPECT_TRUE(r.bind("txtQty", "qty"));
    EXPECT_FALSE(r.bind("txtNone", "qty"));
    EXPECT_EQ(r.title(), "Goods list");
    r.setDataSource(std::make_shared<odbc::Recordset>(
        c.query("SELECT CONCAT('P', LPAD(seq, 4, '0')) AS part_no, seq * 2 AS Qty FROM seq_1_to_90")));
    ASSERT_EQ(r.rowCount(), 90);

    const report::Pagination pg = r.paginate();
    ASSERT_GE(pg.pages, 2);
    QTemporaryDir dir;
    const QString pdf = dir.filePath("r.pdf");
    ASSERT_TRUE(r.renderPdf(pdf));
    const QStringList pages = pdfPages(pdf);
    ASSERT_EQ(pages.size(), pg.pages);
    for (int page = 0; page < pg.pages; ++page) {
        SCOPED_TRACE(page);
        EXPECT_EQ(pages[page].contains("Goods list"), page == 0);
        EXPECT_EQ(pages[page].contains("End of list"), page == pg.pages - 1);
        EXPECT_TRUE(pages[page].contains("Code"));
        // Exactly this page's rows, each with its own quantity.
        const QRegularExpression row("P(\\d{4})\\s+(\\d+)");
        int expected = pg.firstRow(page) + 1, count = 0;
        for (const QRegularExpressionMatch& m : row.globalMatch(pages[page])) {
            EXPECT_EQ(m.captured(1).toInt(), expected);
            EXPECT_EQ(m.captured(2).toInt(), 2 * expected);
            ++expected;
            ++count;
        }
        EXPECT_EQ(count, pg.rowCount(page));
    }
}

}  // namespace
