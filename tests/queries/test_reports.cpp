// The printed reports: layouts filled from a search, count lines, paging,
// the low-stock report's rows and captions, rendered to real PDF files.
#include "client/queries/ListReports.h"
#include "client/foundation/WindowRegistry.h"
#include "client/stock/Ledger.h"
#include "tests/support/WindowTestBase.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// The text of each page of a PDF, through pdftotext.
QStringList pdfPages(const QString& pdf) {
    QProcess p;
    p.start("pdftotext", {"-layout", pdf, "-"});
    p.waitForFinished();
    QStringList pages = QString::fromUtf8(p.readAllStandardOutput()).split('\f');
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

class ReportTest : public WindowTestBase {
protected:
    void SetUp() override { setUpState({"tb_store", "tb_part"}); }
    void addItems(int n) {
        for (int i = 1; i <= n; ++i)
            st.gConn.execute("INSERT INTO tb_part (part_no, part_name, location, indate) VALUES (?, ?, 'A1', "
                             "'2026-3-1 08:00')",
                             {QStringLiteral("P%1").arg(i, 4, 10, QChar('0')), QStringLiteral("物品%1").arg(i)});
    }
    // Brings the item's current balance to `balance` with an adjustment
    // through the ledger; the item's earlier rows keep their balances.
    void addRow(const QString& part, int balance) {
        ledger::NewMovement m;
        m.partNo = part;
        m.kind = ledger::Kind::Adjust;
        m.qty = balance - ledger::currentBalance(st.gConn, part);
        m.reason = QStringLiteral("盘点");
        m.staff = m.filler = st.gUserID;
        m.timeStamp = QStringLiteral("2026-3-1 08:00");
        ledger::appendMovement(st.gConn, m);
    }
    QTemporaryDir dir;
};

TEST_F(ReportTest, GoodsReportCountsItemsAndBindsFieldsWhateverTheirCase) {
    addItems(3);
    auto r = makeListReport(ListReport::Drinfo);
    initialiseListReport(*r, ListReport::Drinfo, st.gConn,
                         {"SELECT Part_NO, part_name, location, indate FROM tb_part WHERE part_no > ? ORDER BY 1",
                          {"P0001"}});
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
    EXPECT_FALSE(pages[0].contains(QStringLiteral("物品1 ")));
}

TEST_F(ReportTest, HeadingsRepeatOnEveryPageTitleAndCountOnce) {
    addItems(150);
    auto r = makeListReport(ListReport::Drinfo);
    initialiseListReport(*r, ListReport::Drinfo, st.gConn, {"SELECT * FROM tb_part ORDER BY part_no", {}});
    const QString pdf = dir.filePath("long.pdf");
    ASSERT_TRUE(r->renderPdf(pdf));
    const QStringList pages = pdfPages(pdf);
    ASSERT_GT(pages.size(), 1);
    for (const QString& page : pages)
        EXPECT_TRUE(page.contains(QStringLiteral("物品编码")));
    EXPECT_EQ(pages.join("").count(QStringLiteral("物品资料清单")), 1);
    EXPECT_TRUE(pages.last().contains(QStringLiteral("共有 150 种物品.")));
    EXPECT_TRUE(pages.last().contains("P0150"));
}

TEST_F(ReportTest, NoSearchOrAFailingOneGivesAnEmptyReportWithZero) {
    for (const LastSearch& s : {LastSearch{}, LastSearch{"SELECT nosuch FROM tb_part", {}}}) {
        auto r = makeListReport(ListReport::Drkmx);
        initialiseListReport(*r, ListReport::Drkmx, st.gConn, s);
        EXPECT_EQ(r->item("lblret")->text, QStringLiteral("共有 0 条记录."));
        ASSERT_TRUE(r->renderPdf(dir.filePath("empty.pdf")));
        EXPECT_TRUE(pdfPages(dir.filePath("empty.pdf")).value(0).contains(QStringLiteral("库存明细清单")));
    }
}

TEST_F(ReportTest, WarningReportListsOnlyCurrentRowsStrictlyBelowSafetyStock) {
    st.gConn.execute("INSERT INTO tb_part (part_no, part_name, safety_num) VALUES "
                     "('LOW', '低', 10), ('EQ', '等', 10), ('WAS', '曾低', 10), ('NONE', '无', 10)");
    addRow("LOW", 9);
    addRow("EQ", 10);
    addRow("WAS", 3);
    addRow("WAS", 12);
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
    EXPECT_TRUE(w->widget()->isWindow());
    EXPECT_EQ(w->widget()->windowTitle(), QStringLiteral("低于安全库存设置清单"));
    EXPECT_EQ(w->report()->dataSource()->recordCount(), 1);
    addRow("B", 2);
    windows.close("DrWarning");
    windows.open("DrWarning");
    EXPECT_EQ(w->report()->dataSource()->recordCount(), 2);
}

}  // namespace
