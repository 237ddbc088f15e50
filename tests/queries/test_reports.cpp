// The printed reports: layouts filled from a search, count lines, paging,
// the low-stock report's rows and captions, rendered to real PDF files.
#include "client/foundation/WindowRegistry.h"
#include "client/queries/ListReports.h"
#include "client/stock/Ledger.h"
#include "tests/support/PdfText.h"
#include "tests/support/WindowTestBase.h"

#include "client/foundation/FormUtil.h"
#include "client/queries/FrmSchInfoINa.h"
#include "platform/odbc/RecordsetModel.h"

#include <QAbstractButton>
#include <QAction>
#include <QCursor>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPageSize>
#include <QPrintDialog>
#include <QProcess>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// One page of a PDF as an image at dpi dots per inch.
QImage pdfImage(const QString& pdf, int page, int dpi) {
    // With -singlefile, pdftoppm writes the page to out + ".png" with no page-number suffix, so
    // the image is read back under that name; a failed run writes nothing and gives a null QImage,
    // which callers check.
    const QString out = pdf + QStringLiteral("-page");
    QProcess::execute("pdftoppm", {"-r", QString::number(dpi), "-f", QString::number(page), "-l", QString::number(page),
                                   "-png", "-singlefile", pdf, out});
    return QImage(out + ".png");
}

// The leftmost and rightmost column holding ink in a band of the image; an
// empty range (left > right) when the band is blank.
std::pair<int, int> inkColumns(const QImage& img, const QRect& band) {
    // Starting at INT_MAX and -1 means a band with no ink comes back with left > right, which is
    // the empty range that callers test with LE comparisons.
    int left = INT_MAX, right = -1;
    // Clipping to the image keeps pixel() in bounds when a band reaches past the edge, as the band
    // widened by the full image width does.
    const QRect r = band.intersected(img.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (qGray(img.pixel(x, y)) < 160)
                left = std::min(left, x), right = std::max(right, x);
    return {left, right};
}

// Each test gets the state built from tb_store and tb_part, plus a temporary directory for every
// PDF it writes.
class ReportTest : public WindowTestBase {
protected:
    void SetUp() override { setUpState({"tb_store", "tb_part"}); }
    // Codes are zero-padded to four digits, so n = 3 gives P0001..P0003, named 物品1..物品3, all with
    // location A1 and the same indate; string order of the codes then equals numeric order.
    void addItems(int n) {
        for (int i = 1; i <= n; ++i)
            st.gConn.execute(
                "INSERT INTO tb_part (part_no, part_name, location, indate) VALUES (?, ?, 'A1', "
                "'2026-3-1 08:00')",
                {QStringLiteral("P%1").arg(i, 4, 10, QChar('0')), QStringLiteral("物品%1").arg(i)});
    }
    // Brings the item's current balance to `balance` with an adjustment
    // through the ledger; the item's earlier rows keep their balances.
    void addRow(const QString& part, int balance) {
        ledger::NewMovement m;
        m.partNo = part;
        m.kind = ledger::Kind::Adjust;
        // The quantity is the difference from the current balance; for example, a balance of 3 and
        // a target of 12 books +9, so the last call for an item sets its current balance.
        m.qty = balance - ledger::currentBalance(st.gConn, part);
        m.reason = QStringLiteral("盘点");
        // The movement is booked under the test's user, as both staff and filler.
        m.staff = m.filler = st.gUserID;
        m.timeStamp = QStringLiteral("2026-3-1 08:00");
        ledger::appendMovement(st.gConn, m);
    }
    QTemporaryDir dir;
};

// Binding must match field names ignoring case, because the statement spells Part_NO in mixed
// case.
TEST_F(ReportTest, GoodsReportCountsItemsAndBindsFieldsWhateverTheirCase) {
    addItems(3);
    auto r = makeListReport(ListReport::Drinfo);
    initialiseListReport(
        *r, ListReport::Drinfo, st.gConn,
        {"SELECT Part_NO, part_name, location, indate FROM tb_part WHERE part_no > ? ORDER BY 1", {"P0001"}});
    // part_no > 'P0001' leaves P0002 and P0003, so the count line says 2.
    EXPECT_EQ(r->item("lblret")->text, QStringLiteral("共有 2 种物品."));
    EXPECT_EQ(r->boxText(*r->item("t0"), 0), "P0002");
    EXPECT_EQ(r->boxText(*r->item("t7"), 0), "2026-3-1 08:00");
    EXPECT_EQ(r->boxText(*r->item("t2"), 0), "");  // a field the result lacks prints empty
    const QString pdf = dir.filePath("info.pdf");
    ASSERT_TRUE(r->renderPdf(pdf));
    const QStringList pages = pdfPages(pdf);
    ASSERT_EQ(pages.size(), 1);
    EXPECT_TRUE(pages[0].contains(QStringLiteral("物品资料清单")));
    EXPECT_TRUE(pages[0].contains(QStringLiteral("物品3")));
    // P0001 is excluded by the search; the trailing space makes the check match only that exact
    // name.
    EXPECT_FALSE(pages[0].contains(QStringLiteral("物品1 ")));
}

// 150 items are enough to spread the rows over more than two pages.
TEST_F(ReportTest, HeadingsRepeatOnEveryPageTitleAndCountOnce) {
    addItems(150);
    auto r = makeListReport(ListReport::Drinfo);
    initialiseListReport(*r, ListReport::Drinfo, st.gConn, {"SELECT * FROM tb_part ORDER BY part_no", {}});
    const QString pdf = dir.filePath("long.pdf");
    ASSERT_TRUE(r->renderPdf(pdf));
    const QStringList pages = pdfPages(pdf);
    ASSERT_GT(pages.size(), 2);
    // The pages hold the rows the pagination gives them, laid out beforehand.
    const report::Pagination pg = r->paginate();
    // The rendered PDF must have exactly the page count that paginate() computes without drawing.
    ASSERT_EQ(pages.size(), pg.pages);
    // Maps a zero-based row to its code: row 0 gives P0001 and row 149 gives P0150.
    auto code = [](int row) { return QStringLiteral("P%1").arg(row + 1, 4, 10, QChar('0')); };
    for (int page = 0; page < pg.pages; ++page) {
        const int first = pg.firstRow(page), n = pg.rowCount(page);
        // A page that pagination gives no rows has nothing to compare.
        if (n == 0)
            continue;
        // Each page holds its own first and last rows, and not the first row of the next page.
        EXPECT_TRUE(pages[page].contains(code(first))) << page;
        EXPECT_TRUE(pages[page].contains(code(first + n - 1))) << page;
        EXPECT_FALSE(pages[page].contains(code(first + n))) << page;
    }
    for (const QString& page : pages)
        EXPECT_TRUE(page.contains(QStringLiteral("物品编码")));
    // The title prints once in the whole document, not once per page.
    EXPECT_EQ(pages.join("").count(QStringLiteral("物品资料清单")), 1);
    // The count line and the last item both close the final page.
    EXPECT_TRUE(pages.last().contains(QStringLiteral("共有 150 种物品.")));
    EXPECT_TRUE(pages.last().contains("P0150"));
}

TEST_F(ReportTest, NoSearchOrAFailingOneGivesAnEmptyReportWithZero) {
    // Both an empty LastSearch and a statement naming a missing column must give a count of 0 and
    // still render a titled page.
    for (const LastSearch& s : {LastSearch{}, LastSearch{"SELECT nosuch FROM tb_part", {}}}) {
        auto r = makeListReport(ListReport::Drkmx);
        initialiseListReport(*r, ListReport::Drkmx, st.gConn, s);
        EXPECT_EQ(r->item("lblret")->text, QStringLiteral("共有 0 条记录."));
        ASSERT_TRUE(r->renderPdf(dir.filePath("empty.pdf")));
        // value(0) yields an empty string when no page text is extracted, so the check fails
        // instead of indexing past the end.
        EXPECT_TRUE(pdfPages(dir.filePath("empty.pdf")).value(0).contains(QStringLiteral("库存明细清单")));
    }
}

// LOW at 9 against a safety stock of 10 is listed; EQ at 10 is not strictly below; WAS was at 3
// but is now at 12; NONE has no ledger row. That leaves exactly one row.
TEST_F(ReportTest, WarningReportListsOnlyCurrentRowsStrictlyBelowSafetyStock) {
    st.gConn.execute(
        "INSERT INTO tb_part (part_no, part_name, safety_num) VALUES "
        "('LOW', '低', 10), ('EQ', '等', 10), ('WAS', '曾低', 10), ('NONE', '无', 10)");
    addRow("LOW", 9);
    addRow("EQ", 10);
    addRow("WAS", 3);
    addRow("WAS", 12);
    // The argument picks the caption language: 2 gives the simplified Chinese captions checked
    // below, 1 gives English and 3 gives traditional Chinese.
    auto r = makeWarningReport(2);
    initialiseWarningReport(*r, st.gConn);
    ASSERT_EQ(r->dataSource()->recordCount(), 1);
    EXPECT_EQ(r->boxText(*r->item("fldpartno"), 0), "LOW");
    EXPECT_EQ(r->boxText(*r->item("fldbalance"), 0), "9");
    EXPECT_EQ(r->boxText(*r->item("fldsafetynum"), 0), "10");
    EXPECT_EQ(r->caption, QStringLiteral("低于安全库存设置清单"));
    EXPECT_EQ(r->item("lblSafeNum")->text, QStringLiteral("安全设置"));
    EXPECT_EQ(makeWarningReport(1)->item("lblHead")->text, "Less Than Safety Store List");
    EXPECT_EQ(makeWarningReport(3)->item("lblPartNo")->text, QStringLiteral("物品編碼"));
}

TEST_F(ReportTest, AReportWindowRunsItsStatementAtEachOpening) {
    WindowRegistry windows(st);
    // The report is built inside the window's factory lambda, so each opening runs the low-stock
    // statement again.
    windows.registerWindow("DrWarning", [](AppState& s) -> std::unique_ptr<MdiForm> {
        return std::make_unique<ReportWindow>(s, "DrWarning", [&s] {
            auto r = makeWarningReport(s.gLangIdx);
            initialiseWarningReport(*r, s.gConn);
            return r;
        });
    });
    st.gConn.execute("INSERT INTO tb_part (part_no, part_name, safety_num) VALUES ('A', 'a', 5), ('B', 'b', 5)");
    addRow("A", 1);
    auto* w = dynamic_cast<ReportWindow*>(windows.open("DrWarning"));
    ASSERT_TRUE(w && w->isLoaded());
    // The report window appears as a top-level window, titled with the report's caption.
    EXPECT_TRUE(w->widget()->isWindow());
    EXPECT_EQ(w->widget()->windowTitle(), QStringLiteral("低于安全库存设置清单"));
    EXPECT_EQ(w->report()->dataSource()->recordCount(), 1);
    // B drops below its safety stock only after the first opening; w is reused after close and
    // reopen, so the same window object must show the rebuilt report with 2 rows.
    addRow("B", 2);
    windows.close("DrWarning");
    windows.open("DrWarning");
    EXPECT_EQ(w->report()->dataSource()->recordCount(), 2);
}

// Long texts in narrow boxes (the date of the movement report, a centred name
// of the low-stock report, a name whose box the next one overlaps) show whole
// or shortened, never cut, and inside their box; and the layouts
// wider than a portrait page's printable width turn the page, so that nothing
// runs into the right margin.
TEST_F(ReportTest, TextsStayWholeInTheirBoxesAndLayoutsInsideTheMargins) {
    // The name is too long for the narrow detail boxes of every layout below.
    const QString name = QStringLiteral("十字螺丝刀套装（大号）加长型");
    struct Case {
        std::function<std::unique_ptr<report::Report>(const LastSearch&)> make;
        QString sql;
        const char* box;  // a detail box to look at
        bool landscape;
        int boxRight = 0;  // where the next box begins, when the layout lets them overlap
                           // (nothing else in the row then)
    };
    // Builds a factory that makes a list report of the given kind and fills it from the case's
    // search.
    auto list = [this](ListReport which) {
        return [this, which](const LastSearch& s) {
            auto r = makeListReport(which);
            initialiseListReport(*r, which, st.gConn, s);
            return r;
        };
    };
    const std::vector<Case> cases = {
        {list(ListReport::Drkmx),
         "SELECT 'A00001' part_no, ? part_name, '入库' actions, 100 min_qty, 10 safety_num, '是' isbalance, "
         "12345 balance, '一号仓库' location, '2024-3-1 10:00' fill_date",
         "t5", false},
        {[this](const LastSearch& s) {
             auto r = makeWarningReport(2);
             // The low-stock report is fed the case's statement directly instead of its own query,
             // so the long name reaches fldpartname.
             r->setDataSource(std::make_shared<odbc::Recordset>(st.gConn.query(s.sql, s.values)));
             return r;
         },
         "SELECT 'A00001' part_no, ? part_name, 5 balance, 10 safety_num", "fldpartname", false},
        {list(ListReport::Drinfo), "SELECT 'A00001' part_no, ? part_name, '说明' part_desc, '2024-3-1 10:00' indate",
         nullptr, true},
        {list(ListReport::Drmpd), "SELECT 'A00001' part_no, ? part_name, '2024-3-1 10:00' fill_date, 'clerk1' staff",
         nullptr, true},
        {list(ListReport::Drzpd), "SELECT 'A00001' part_no, ? part_name", "t1", false, 3402},
    };
    const int dpi = 144;
    // Box geometry is in twips, at 1440 per inch, so at 144 dpi one twip is 0.1 pixel and a
    // 1440-twip box spans 144 pixels.
    const double px = dpi / 1440.0;
    for (const Case& c : cases) {
        auto r = c.make({c.sql, {name}});
        SCOPED_TRACE(r->caption.toStdString());
        const QString pdf = dir.filePath("fit.pdf");
        ASSERT_TRUE(r->renderPdf(pdf));
        const QImage img = pdfImage(pdf, 1, dpi);
        ASSERT_FALSE(img.isNull());
        // The page image is wider than it is tall exactly when the layout was turned to landscape.
        EXPECT_EQ(img.width() > img.height(), c.landscape);
        // A 10 mm margin at 144 dpi is int(56.69) = 56 pixels.
        const int margin = int(10 / 25.4 * dpi);
        const auto [l, rightInk] = inkColumns(img, img.rect());
        EXPECT_LE(rightInk, img.width() - margin) << "ink in the right margin";
        if (!c.box)
            continue;
        const report::Item* box = r->item(c.box);
        // The first detail row starts below the margin plus the report header and page header
        // heights, converted from twips.
        const int rowTop =
            margin +
            int((r->section(report::Report::ReportHeader).height + r->section(report::Report::PageHeader).height) * px);
        // For an overlapped box, the band ends where the next box begins (3402 twips minus the
        // box's left) instead of at the box's own width.
        const int width = c.boxRight ? c.boxRight - box->left : box->width;
        const QRect band(margin + int(box->left * px), rowTop, int(width * px), int(box->height * px));
        // The search is widened to the image's right edge so that ink running past where the next
        // box begins is found and fails the right-edge check.
        const auto [inkL, inkR] = inkColumns(img, c.boxRight ? band.adjusted(0, 0, img.width(), 0) : band);
        ASSERT_LE(inkL, inkR) << "the box is empty";
        // Cut text runs to the box's edges; whole text keeps clear of them.
        EXPECT_GT(inkL, band.left() + 1);
        EXPECT_LT(inkR, band.right() - 1);
    }
}

// Decimals print as the grid shows them: 2.40, not 2.4.
TEST_F(ReportTest, MoneyPrintsAsTheGridShowsIt) {
    addItems(1);
    // One stock-in row, with price 2.40 and money 242.40 over 101 pieces.
    st.gConn.execute(
        "INSERT INTO tb_store (part_no, actions, min_qty, balance, isBalance, fill_date, staff, local_price, "
        "local_money) VALUES ('P0001', 1, 101, 101, 'Y', '2026-3-1 08:00', 'admin', 2.40, 242.40)");
    struct Case {
        ListReport which;
        const char* sql;
        QStringList texts;
    };
    // Drzpd's average is 242.40 / 101 = 2.4, and it is expected in the grid's text of that
    // division, "2.400000".
    const std::vector<Case> cases = {
        {ListReport::Drmpd,
         "SELECT a.part_no, b.part_name, '入库' actions, a.Min_Qty, a.local_price, a.local_money, a.fill_date, "
         "a.staff FROM tb_store a JOIN tb_part b ON b.part_no = a.part_no",
         {"2.40", "242.40"}},
        {ListReport::Drzpd,
         "SELECT a.part_no, b.part_name, '入库' actions, SUM(a.min_qty) total, SUM(a.local_money) totalMoney, "
         "SUM(a.local_money) / SUM(a.min_qty) avgprice FROM tb_store a JOIN tb_part b ON b.part_no = a.part_no "
         "GROUP BY a.part_no, b.part_name",
         {"242.40", "2.400000"}},
    };
    for (const Case& c : cases) {
        auto r = makeListReport(c.which);
        SCOPED_TRACE(r->caption.toStdString());
        initialiseListReport(*r, c.which, st.gConn, {c.sql, {}});
        // A grid model over the report's own recordset gives the texts the screen would show for
        // row 0.
        odbc::RecordsetModel grid;
        grid.setRecordset(r->dataSource());
        QStringList shown;
        for (int col = 0; col < grid.columnCount(); ++col)
            shown << grid.index(0, col).data().toString();
        const QString pdf = dir.filePath("money.pdf");
        ASSERT_TRUE(r->renderPdf(pdf));
        // Splitting on whitespace makes each expected text match only as a whole word, so 2.4
        // inside a longer number does not pass.
        const QStringList words = pdfPages(pdf).value(0).split(QRegularExpression("\\s+"));
        for (const QString& t : c.texts) {
            EXPECT_TRUE(shown.contains(t)) << t.toStdString() << " in the grid";
            EXPECT_TRUE(words.contains(t)) << t.toStdString() << " on paper";
        }
    }
}

// The preview, the printout and the PDF break the pages at the same rows.
TEST_F(ReportTest, PreviewPagesAreThePdfsPages) {
    addItems(1);
    for (ListReport which : {ListReport::Drkmx, ListReport::Drhz, ListReport::Drinfo}) {
        auto made = makeListReport(which);
        SCOPED_TRACE(made->caption.toStdString());
        // The statement generates 300 rows, Q0001..Q0300, so every layout runs to several pages.
        initialiseListReport(*made, which, st.gConn,
                             {"SELECT CONCAT('Q', LPAD(seq, 4, '0')) part_no, '2026-3-1 08:00' fill_date, "
                              "'2026-3-1 08:00' indate FROM seq_1_to_300",
                              {}});
        // The preview needs shared ownership of the report.
        std::shared_ptr<report::Report> r(std::move(made));
        report::ReportPreview preview(r);
        const QString pdf = dir.filePath("pages.pdf");
        ASSERT_TRUE(preview.savePdf(pdf));
        const QStringList pages = pdfPages(pdf);
        ASSERT_EQ(pages.size(), preview.pageCount());
        const QRegularExpression code("Q(\\d{4})");
        for (int page = 0; page < preview.pageCount(); ++page) {
            QList<int> rows;
            for (const QRegularExpressionMatch& m : code.globalMatch(pages[page]))
                rows << m.captured(1).toInt() - 1;
            const int first = preview.pagination().firstRow(page), n = preview.pagination().rowCount(page);
            // Each page carries exactly the pagination's number of rows, starting at its first
            // row.
            ASSERT_EQ(rows.size(), n) << "page " << page + 1;
            if (n) {
                EXPECT_EQ(rows.front(), first) << "page " << page + 1;
            }
        }
    }
}

// The words of a PDF's first page with their boxes, through pdftotext -bbox.
std::vector<std::pair<QString, QRectF>> pdfWords(const QString& pdf) {
    QProcess p;
    // pdftotext -bbox writes HTML with one word element per word, giving its box in points; "-"
    // sends that HTML to standard output.
    p.start("pdftotext", {"-bbox", "-f", "1", "-l", "1", pdf, "-"});
    p.waitForFinished();
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    // Groups 1 to 4 are xMin, yMin, xMax and yMax; group 5 is the word's text.
    static const QRegularExpression word(
        R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
    std::vector<std::pair<QString, QRectF>> words;
    for (const QRegularExpressionMatch& m : word.globalMatch(html))
        words.emplace_back(m.captured(5), QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                                                 QPointF(m.captured(3).toDouble(), m.captured(4).toDouble())));
    return words;
}

// A text too wide for its box runs on into the free space to its right at
// the report's size; only where no space is free is it set smaller.
TEST_F(ReportTest, ATextTooWideForItsBoxUsesTheFreeSpaceBeforeShrinking) {
    auto r = makeListReport(ListReport::Drkmx);
    // The date's box is the last of its row: the margin bounds it. The name's
    // box is overlapped by the next one: no space is free.
    initialiseListReport(
        *r, ListReport::Drkmx, st.gConn,
        {"SELECT 'A00001' part_no, 'WWWWWWWWWWWWWWWWWWWW' part_name, '2024-12-25 10:00' fill_date", {}});
    const QString pdf = dir.filePath("wide.pdf");
    ASSERT_TRUE(r->renderPdf(pdf));
    QRectF code, date, name;
    // The date and time print as separate words, so the date is found as "2024-12-25".
    for (const auto& [text, box] : pdfWords(pdf)) {
        if (text == "A00001")
            code = box;
        else if (text == "2024-12-25")
            date = box;
        else if (text.startsWith("WWW"))
            name = box;
    }
    ASSERT_FALSE(code.isNull());
    ASSERT_FALSE(date.isNull()) << "the date whole on one line";
    ASSERT_FALSE(name.isNull());
    // Equal heights for the code and date words mean the date kept the report's font size.
    EXPECT_NEAR(date.height(), code.height(), 0.5) << "the date at the report's size";
    const report::Item* box = r->item("t5");
    // 20 twips make a point; the 10 mm margin is about 28.35 points.
    const double ptPerTwip = 1 / 20.0, margin = 10 / 25.4 * 72;
    EXPECT_GT(date.left(), margin + box->left * ptPerTwip) << "from the box's left";
    // The printable right edge is the portrait A4 width in points minus the margin.
    const double pageRight = QPageSize(QPageSize::A4).size(QPageSize::Point).width() - margin;
    EXPECT_LT(date.right() + 1, pageRight);  // the time follows on the line, inside the margin
    EXPECT_LT(name.height(), code.height() - 1) << "the name's box has no free space: smaller";
    // The shrunk name must end before T100, the box that overlaps it, begins.
    EXPECT_LT(name.right(), margin + r->item("T100")->left * ptPerTwip);
}

// Points st.windows at a registry of its own, so forms open report windows through it; TearDown
// clears that pointer before the registry is destroyed.
class ReportWindowTest : public ReportTest {
protected:
    void SetUp() override {
        ReportTest::SetUp();
        windows = std::make_unique<WindowRegistry>(st);
        st.windows = windows.get();
        registerReportWindows(*windows);
        windows->registerWindow("FrmSchInfoINa", [](AppState& s) -> std::unique_ptr<MdiForm> {
            return std::make_unique<FrmSchInfoINa>(s);
        });
    }
    void TearDown() override {
        windows.reset();
        st.windows = nullptr;
        ReportTest::TearDown();
    }
    void press(MdiForm* f, const char* button) { f->control<QAbstractButton>(button)->click(); }
    // 查询 then 报表 in the goods list; its report window.
    ReportWindow* searchAndReport() {
        // Opens the goods list, runs its search and presses 报表; the resulting window is looked up
        // under the name Drinfo.
        MdiForm* list = windows->open("FrmSchInfoINa");
        press(list, "cmdSch");
        press(list, "cmdDrjc");
        return dynamic_cast<ReportWindow*>(windows->find("Drinfo"));
    }
    // The preview of the goods report of 130 items: three pages or more.
    report::ReportPreview* longPreview() {
        addItems(130);
        ReportWindow* rep = searchAndReport();
        report::ReportPreview* pv = rep ? rep->preview() : nullptr;
        // EXPECT rather than ASSERT, because the helper returns a value; callers then ASSERT on a
        // null result.
        EXPECT_TRUE(pv && pv->pageCount() >= 3);
        return pv;
    }
    std::unique_ptr<WindowRegistry> windows;
};

TEST_F(ReportWindowTest, EveryPressRunsTheLastSearchAgainAlsoWhileTheReportIsOpen) {
    addItems(2);
    ReportWindow* rep = searchAndReport();
    ASSERT_TRUE(rep && rep->isLoaded());
    EXPECT_EQ(rep->report()->rowCount(), 2);
    addPart("P0003");
    // A second press returns the same window, still loaded, with the search run again.
    ASSERT_EQ(searchAndReport(), rep);
    ASSERT_TRUE(rep->isLoaded());
    EXPECT_EQ(rep->report()->rowCount(), 3);
    EXPECT_EQ(rep->report()->item("lblret")->text, QStringLiteral("共有 3 种物品."));
    // The preview now refers to the new report object, not the one it opened with.
    EXPECT_EQ(rep->preview()->report(), rep->report());  // the window shows the new rows

    // 预警 on an open low-stock report runs its statement again too.
    st.gConn.execute("UPDATE tb_part SET safety_num = 5");
    addRow("P0001", 1);
    MdiForm* warn = windows->open("DrWarning");
    EXPECT_EQ(static_cast<ReportWindow*>(warn)->report()->rowCount(), 1);
    addRow("P0002", 1);
    windows->open("DrWarning");
    EXPECT_EQ(static_cast<ReportWindow*>(warn)->report()->rowCount(), 2);
}

TEST_F(ReportWindowTest, PreviewShowsThePageAtFullSizeWithPagesZoomAndPdf) {
    addItems(130);
    ReportWindow* rep = searchAndReport();
    ASSERT_TRUE(rep && rep->preview());
    report::ReportPreview* pv = rep->preview();
    EXPECT_TRUE(pv->isWindow());
    // The window takes its fixed layout size in twips, converted to this screen's pixels.
    EXPECT_EQ(pv->size(), QSize(twipsToPixelsX(11880, pv), twipsToPixelsY(5595, pv)));
    // 100 %: the landscape A4 page at the screen's size, larger than the window.
    EXPECT_EQ(pv->zoom(), 1.0);
    // 297 mm is the long side of A4; at 96 dpi that is qRound(1122.5) = 1123 pixels.
    EXPECT_EQ(pv->pageView()->width(), qRound(297 / 25.4 * pv->logicalDpiX()));
    EXPECT_GT(pv->pageView()->height(), pv->findChild<QScrollArea*>("scroll")->viewport()->height());
    const QImage shown = pv->pageView()->grab().toImage();
    // Some ink in the grabbed page view shows the page was actually painted.
    EXPECT_LE(inkColumns(shown, shown.rect()).first, inkColumns(shown, shown.rect()).second) << "page drawn";

    const int pages = pv->pageCount();
    ASSERT_EQ(pages, rep->report()->paginate().pages);
    ASSERT_GE(pages, 3);
    EXPECT_EQ(pv->findChild<QLabel*>("lblPages")->text(), QStringLiteral("共 %1 页").arg(pages));
    auto act = [pv](const char* n) { return pv->findChild<QAction*>(n); };
    // On the first page, the previous-page action is disabled.
    EXPECT_FALSE(act("cmdPrev")->isEnabled());
    act("cmdNext")->trigger();
    EXPECT_EQ(pv->currentPage(), 1);
    act("cmdLast")->trigger();
    EXPECT_EQ(pv->currentPage(), pages - 1);
    EXPECT_FALSE(act("cmdNext")->isEnabled());
    act("cmdFirst")->trigger();
    EXPECT_EQ(pv->currentPage(), 0);
    // Page Down past a page's foot turns to the next page; Page Up at its top back.
    auto* scroll = pv->findChild<QScrollArea*>("scroll");
    QScrollBar* v = scroll->verticalScrollBar();
    // The first Page Down from the top only scrolls within page 0.
    QTest::keyClick(scroll, Qt::Key_PageDown);
    EXPECT_EQ(pv->currentPage(), 0);
    // From the very bottom, Page Down turns to the next page and scrolls back to its top.
    v->setValue(v->maximum());
    QTest::keyClick(scroll, Qt::Key_PageDown);
    EXPECT_EQ(pv->currentPage(), 1);
    EXPECT_EQ(v->value(), 0);
    // Page Up at the top returns to the previous page, scrolled to its foot.
    QTest::keyClick(scroll, Qt::Key_PageUp);
    EXPECT_EQ(pv->currentPage(), 0);
    EXPECT_EQ(v->value(), v->maximum());

    // Zoom steps run 1 to 1.25 and back, then to 0.75; ten steps in stop at the last one and
    // disable zooming in.
    act("cmdZoomIn")->trigger();
    EXPECT_EQ(pv->zoom(), 1.25);
    act("cmdZoomOut")->trigger();
    act("cmdZoomOut")->trigger();
    EXPECT_EQ(pv->zoom(), 0.75);
    for (int i = 0; i < 10; ++i)
        act("cmdZoomIn")->trigger();
    EXPECT_EQ(pv->zoom(), report::ReportPreview::zoomSteps().back());
    EXPECT_FALSE(act("cmdZoomIn")->isEnabled());

    // The suggested PDF file name is the report's caption.
    EXPECT_TRUE(pv->defaultPdfPath().endsWith(QStringLiteral("/物品资料清单.pdf")));
    const QString pdf = dir.filePath("saved.pdf");
    ASSERT_TRUE(pv->savePdf(pdf));
    EXPECT_EQ(pdfPages(pdf).size(), pages);
    // boxes records the message boxes shown: a successful save shows none, and a failed one shows
    // one critical box naming the file.
    EXPECT_TRUE(boxes->boxes.empty());
    EXPECT_FALSE(pv->savePdf(dir.filePath("no/such/folder/x.pdf")));
    ASSERT_EQ(boxes->boxes.size(), 1u);
    EXPECT_EQ(boxes->last().icon, prompt::Icon::Critical);
    EXPECT_TRUE(boxes->last().text.contains("x.pdf"));
}

// A long PDF or printout shows its progress and can be cancelled: a cancelled
// PDF leaves no file (an older one stays as it was) and no box; the print
// dialog offers the pages there are.
TEST_F(ReportWindowTest, WritingPagesShowsProgressAndCancelLeavesNoFile) {
    report::ReportPreview* pv = longPreview();
    ASSERT_NE(pv, nullptr);
    const int pages = pv->pageCount();
    QProgressDialog* seen = nullptr;
    QStringList labels;
    int cancelAt = -1;
    QTimer poll;  // looks at the progress dialog while pages are written
    // A zero-interval timer fires whenever the event loop runs, which it does while pages are
    // written, so it records each label of the progress dialog.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* d = pv->findChild<QProgressDialog*>("progress")) {
            seen = d;
            labels << d->labelText();
            // cancelAt stays -1 for the first save, which is never cancelled.
            if (cancelAt >= 0 && d->value() >= cancelAt)
                d->cancel();
        }
    });
    poll.start(0);
    const QString pdf = dir.filePath("whole.pdf");
    ASSERT_TRUE(pv->savePdf(pdf));
    ASSERT_NE(seen, nullptr);
    // %1 fills both places, so with 3 pages the final label reads "第 3 页，共 3 页".
    EXPECT_TRUE(labels.contains(QStringLiteral("正在存为PDF：第 %1 页，共 %1 页").arg(pages)))
        << labels.join('|').toStdString();
    EXPECT_EQ(pdfPages(pdf).size(), pages);

    const QString old = dir.filePath("old.pdf");
    QFile f(old);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("older");
    f.close();
    // Cancelling after the first page must fail without a message box, both for a new path and for
    // an existing file.
    for (const QString& path : {dir.filePath("cancelled.pdf"), old}) {
        cancelAt = 1;
        EXPECT_FALSE(pv->savePdf(path));
        EXPECT_TRUE(boxes->boxes.empty());
    }
    EXPECT_FALSE(QFile::exists(dir.filePath("cancelled.pdf")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "older");
    // After the cancelled writes, no override cursor is left set.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    poll.stop();

    int minPage = -1, maxPage = -1, toPage = -1;
    // The zero-delay shot runs inside the print dialog's modal loop, reads its page range and
    // rejects the dialog.
    QTimer::singleShot(0, [&] {
        if (auto* d = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget())) {
            minPage = d->minPage(), maxPage = d->maxPage(), toPage = d->toPage();
            d->reject();
        }
    });
    pv->findChild<QAction*>("cmdPrint")->trigger();
    EXPECT_EQ(minPage, 1);
    EXPECT_EQ(maxPage, pages);
    EXPECT_EQ(toPage, pages);
}

// While pages are written only the progress takes input: 报表 clicked in the
// list meanwhile is not handled inside the writing, which keeps its report.
TEST_F(ReportWindowTest, AClickInTheListWhileAPdfIsWrittenDoesNotRunInsideIt) {
    report::ReportPreview* pv = longPreview();
    ASSERT_NE(pv, nullptr);
    const int pages = pv->pageCount();
    MdiForm* list = windows->find("FrmSchInfoINa");
    // A report opened again would count this part, giving 131 rows.
    addPart("P9999");  // a report opened again counts it
    bool queued = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // As soon as the progress dialog exists, one click on 报表 is queued.
        if (!queued && pv->findChild<QProgressDialog*>("progress")) {
            queueClick(list->control<QAbstractButton>("cmdDrjc"));
            queued = true;
        }
    });
    poll.start(0);
    const QString pdf = dir.filePath("kept.pdf");
    ASSERT_TRUE(pv->savePdf(pdf));
    poll.stop();
    ASSERT_TRUE(queued);
    // Still 130 rows proves the queued click was not handled during the writing.
    EXPECT_EQ(pv->report()->rowCount(), 130) << "the report was opened again inside the writing";
    EXPECT_EQ(pdfPages(pdf).size(), pages);
}

// The preview opens inside the screen's available area, centred, at the
// size of its layout, wherever the pointer is.
TEST_F(ReportWindowTest, PreviewOpensCentredInsideTheScreen) {
    addItems(3);
    // The pointer is placed near the bottom-right corner, so a window opened at the pointer would
    // leave the screen.
    QCursor::setPos(QGuiApplication::primaryScreen()->availableGeometry().bottomRight() - QPoint(5, 5));
    ReportWindow* rep = searchAndReport();
    ASSERT_TRUE(rep && rep->preview());
    report::ReportPreview* pv = rep->preview();
    const QRect area = pv->screen()->availableGeometry();
    EXPECT_EQ(pv->size(), QSize(twipsToPixelsX(11880, pv), twipsToPixelsY(5595, pv)));
    EXPECT_TRUE(area.contains(pv->frameGeometry())) << pv->frameGeometry().x() << "," << pv->frameGeometry().y();
    // Two pixels of slack allow for rounding when the window is centred.
    EXPECT_LE(std::abs(pv->frameGeometry().center().x() - area.center().x()), 2);
    EXPECT_LE(std::abs(pv->frameGeometry().center().y() - area.center().y()), 2);
}

TEST_F(ReportWindowTest, ClosingThePreviewLetsItsRowsGo) {
    addItems(3);
    ReportWindow* rep = searchAndReport();
    ASSERT_TRUE(rep && rep->preview());
    // A weak_ptr watches the rows without keeping them alive.
    std::weak_ptr<odbc::Recordset> rows = rep->report()->dataSource();
    ASSERT_FALSE(rows.expired());
    rep->preview()->close();  // the window's close box
    // close() only schedules deletion; flushing DeferredDelete makes it happen before the checks.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(rep->isLoaded());
    EXPECT_TRUE(rows.expired());
    EXPECT_EQ(rep->report(), nullptr);
}

}  // namespace
