// 转Excel: the list result with its caption row in a real .xlsx.
#include "client/queries/SpreadsheetExport.h"
#include "platform/desktop/Opener.h"
#include "platform/prompt/Prompt.h"
#include "platform/spreadsheet/Workbook.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TestDb.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <memory>

namespace {

// Same helper as the spreadsheet tests: unzip -p prints one archive member, returned as UTF-8.
QString part(const QString& xlsx, const QString& member) {
    QProcess p;
    p.start("unzip", {"-p", xlsx, member});
    p.waitForFinished();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Connects to the test database and swaps in an opener that records each path it is asked to show;
// TearDown puts the previous opener back and deletes every shown file.
class ExportTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestDb::connect(c);
        previous = desktop::setOpener([this](const QString& p, QString*) {
            shown.append(p);
            return true;
        });
    }
    void TearDown() override {
        desktop::setOpener(previous);
        for (const QString& p : shown)
            QFile::remove(p);
    }
    odbc::Connection c;
    // Records each message box the code shows, so tests can check icon, title and text.
    prompt::ScriptedPrompter boxes;
    QStringList shown;
    desktop::Opener previous;
};

// Captions are trimmed of blanks and extra ones are ignored; one caption row plus three data rows
// gives four rows; the export reads the recordset to its end and shows no box.
TEST_F(ExportTest, WritesTrimmedCaptionsThenTheRowsInTheirCurrentOrder) {
    auto rs = std::make_shared<odbc::Recordset>(
        c.query("SELECT 'A1' AS code, 3 AS qty UNION ALL SELECT 'B2', 1 UNION ALL SELECT 'C3', 2"));
    // Sorting by qty turns A1 (3), B2 (1), C3 (2) into B2, C3, A1, so B2 holds 1 and B4 holds 3.
    rs->setSort("qty ASC");
    ASSERT_TRUE(ExportToExcel(rs, "schResult", {QStringLiteral("  物品编码 "), "数量", "unused"}));
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_TRUE(rs->eof());
    const QString strings = part(shown[0], "xl/sharedStrings.xml");
    EXPECT_TRUE(strings.contains(QStringLiteral("<t>物品编码</t>"))) << strings.toStdString();
    EXPECT_FALSE(strings.contains("unused"));
    const QString sheet = part(shown[0], "xl/worksheets/sheet1.xml");
    EXPECT_EQ(sheet.count("<row "), 4);
    // Rows in the recordset's sort: quantities 1, 2, 3 in B2..B4.
    EXPECT_TRUE(sheet.contains(R"(<c r="B2"><v>1</v></c>)"));
    EXPECT_TRUE(sheet.contains(R"(<c r="B4"><v>3</v></c>)"));
    EXPECT_TRUE(part(shown[0], "xl/workbook.xml").contains(R"(name="schResult")"));
}

TEST_F(ExportTest, DateTimesBecomeDateCellsAndNullsStayEmpty) {
    auto rs = std::make_shared<odbc::Recordset>(c.query(
        "SELECT 'A1' AS code, CAST('2009-03-07 14:05:30' AS DATETIME) AS at, 2.5 AS qty"
        " UNION ALL SELECT 'B2', NULL, NULL UNION ALL SELECT 'C3', CAST('1999-12-31 23:59:59' AS DATETIME), 1"));
    ASSERT_TRUE(ExportToExcel(rs, "schResult", {"物品编码", "日期", "数量"}));
    ASSERT_EQ(shown.size(), 1);
    const QString sheet = part(shown[0], "xl/worksheets/sheet1.xml");
    // Day numbers from 1900 with the time as the fraction, in the date style.
    EXPECT_TRUE(sheet.contains(QRegularExpression(R"(<c r="B2" s="\d+"><v>39879\.58715277\d*</v></c>)")))
        << sheet.toStdString();
    EXPECT_TRUE(sheet.contains(QRegularExpression(R"(<c r="B4" s="\d+"><v>36525\.99998842\d*</v></c>)")));
    EXPECT_TRUE(sheet.contains(R"(<c r="C2"><v>2.5</v></c>)"));
    EXPECT_FALSE(sheet.contains(R"(r="B3")"));
    EXPECT_FALSE(sheet.contains(R"(r="C3")"));
    EXPECT_TRUE(sheet.contains(R"(<c r="C4"><v>1</v></c>)"));
}

// Each column as wide as its heading or its widest value, a CJK character
// counting two, a date-time its whole yyyy-mm-dd hh:mm, up to a cap.
TEST_F(ExportTest, ColumnsAreWideEnoughForTheirHeadingAndValues) {
    auto rs = std::make_shared<odbc::Recordset>(c.query(
        "SELECT 'A1' AS code, CAST('2024-12-25 10:00' AS DATETIME) AS at, 12345.25 AS money, REPEAT('x', 200) AS note, "
        "'螺丝刀套装' AS name, 7 AS qty"));
    ASSERT_TRUE(ExportToExcel(rs, "schResult", {"物品编码", "操作日期", "金额", "说明", "名称", "数"}));
    ASSERT_EQ(shown.size(), 1);
    const QString sheet = part(shown[0], "xl/worksheets/sheet1.xml");
    QMap<int, int> widths;
    // The backreference matches only entries spanning one column; int() drops the padding's
    // fraction, leaving each width one above its counted length, as in 物品编码 (4 × 2 = 8) giving 9
    // and 2024-12-25 10:00 (16) giving 17.
    static const QRegularExpression col(R"re(<col min="(\d+)" max="\1" width="([\d.]+)")re");
    for (const QRegularExpressionMatch& m : col.globalMatch(sheet))
        widths[m.captured(1).toInt()] = int(m.captured(2).toDouble());  // the file adds Excel's padding
    ASSERT_EQ(widths.size(), 6) << sheet.toStdString();
    EXPECT_EQ(widths[1], 9);   // 物品编码 over A1
    EXPECT_EQ(widths[2], 17);  // 2024-12-25 10:00
    EXPECT_EQ(widths[3], 9);   // 12345.25
    EXPECT_EQ(widths[4], 51);  // capped
    EXPECT_EQ(widths[5], 11);  // 螺丝刀套装
    EXPECT_EQ(widths[6], 3);   // 数 over 7
}

// An empty result is no error: it returns false, shows no file and opens no box.
TEST_F(ExportTest, EmptyResultMakesNothingAndSaysNothing) {
    auto rs = std::make_shared<odbc::Recordset>(c.query("SELECT 1 AS x FROM DUAL WHERE 1 = 0"));
    EXPECT_FALSE(ExportToExcel(rs, "schResult", {"x"}));
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_TRUE(boxes.boxes.empty());
}

// A null recordset and fewer captions than columns each give one critical box under the
// application title, and nothing is shown.
TEST_F(ExportTest, MissingResultOrShortCaptionsGiveACriticalBoxWithTheAppTitle) {
    EXPECT_FALSE(ExportToExcel(nullptr, "schResult", {}));
    auto rs = std::make_shared<odbc::Recordset>(c.query("SELECT 1 AS a, 2 AS b"));
    EXPECT_FALSE(ExportToExcel(rs, "schResult", {"a"}));
    ASSERT_EQ(boxes.boxes.size(), 2u);
    for (const auto& b : boxes.boxes) {
        EXPECT_EQ(b.icon, prompt::Icon::Critical);
        EXPECT_EQ(b.title, QStringLiteral("公司Tovrik_客户端"));
    }
    EXPECT_TRUE(shown.isEmpty());
}

// The workbooks of these tests go to a folder of their own.
class ExportFilesTest : public ExportTest {
protected:
    // TMPDIR and PATH are read when the fixture is built, before SetUp changes TMPDIR; TearDown
    // restores both, since a test may also change PATH.
    QTemporaryDir tmp;
    QByteArray savedTmp = qgetenv("TMPDIR");
    QByteArray savedPath = qgetenv("PATH");
    void SetUp() override {
        ExportTest::SetUp();
        qputenv("TMPDIR", QFile::encodeName(tmp.path()));
    }
    void TearDown() override {
        qputenv("TMPDIR", savedTmp);
        qputenv("PATH", savedPath);
        ExportTest::TearDown();
    }
    // Lists the .xlsx files left in this test's temporary folder.
    QStringList workbooks() const { return QDir(tmp.path()).entryList({"*.xlsx"}, QDir::Files); }
};

// xdg-open starts, finds nothing for .xlsx and says so in its exit status.
TEST_F(ExportFilesTest, AWorkbookNoApplicationOpensStaysAndTheBoxNamesItsFullPath) {
    // A fake xdg-open in the temporary folder prints a failure and exits 3; with PATH set to that
    // folder alone, the real opener finds this one.
    QFile fake(tmp.filePath("xdg-open"));
    ASSERT_TRUE(fake.open(QIODevice::WriteOnly));
    fake.write("#!/bin/sh\necho \"xdg-open: no method available for opening '$1'\" >&2\nexit 3\n");
    fake.close();
    fake.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("PATH", QFile::encodeName(tmp.path()));
    desktop::setOpener(previous);  // the real opener

    auto rs = std::make_shared<odbc::Recordset>(c.query("SELECT 'A1' AS code, 3 AS qty"));
    EXPECT_FALSE(ExportToExcel(rs, "schResult", {"物品编码", "数量"}));
    // PATH is restored straight after the export, before anything else runs.
    qputenv("PATH", savedPath);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.last().icon, prompt::Icon::Critical);
    EXPECT_EQ(boxes.last().title, QStringLiteral("公司Tovrik_客户端"));
    const QStringList files = workbooks();
    ASSERT_EQ(files.size(), 1);
    // The critical box must name the kept workbook by its absolute path.
    const QString path = QDir(tmp.path()).absoluteFilePath(files[0]);
    EXPECT_TRUE(boxes.last().text.contains(path)) << boxes.last().text.toStdString();
    // The work is not lost: the whole result is in the file.
    EXPECT_TRUE(part(path, "xl/worksheets/sheet1.xml").contains(R"(<c r="B2"><v>3</v></c>)"));
}

// A caption count short of the columns fails before anything is written, so the temporary folder
// holds no workbook.
TEST_F(ExportFilesTest, AnExportThatFailsBeforeShowingLeavesNoWorkbookBehind) {
    auto rs = std::make_shared<odbc::Recordset>(c.query("SELECT 1 AS a, 2 AS b"));
    EXPECT_FALSE(ExportToExcel(rs, "schResult", {"a"}));  // too few captions
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_TRUE(workbooks().isEmpty()) << workbooks().join(' ').toStdString();
    EXPECT_TRUE(shown.isEmpty());
}

// A worksheet holds 1,048,576 rows, the caption row among them: a larger
// result is refused in the users' words before anything is written.
TEST_F(ExportFilesTest, MoreRowsThanAWorksheetHoldsAreRefusedBeforeWriting) {
    // 1048576 data rows plus the caption row make 1048577, one over what a worksheet holds; the
    // box gives the record count and the largest allowed, 1048575, and no file is written.
    auto rs = std::make_shared<odbc::Recordset>(c.query("SELECT seq AS n FROM seq_1_to_1048576"));
    ASSERT_EQ(rs->recordCount(), 1048576);
    EXPECT_FALSE(ExportToExcel(rs, "schResult", {"n"}));
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.last().icon, prompt::Icon::Critical);
    EXPECT_TRUE(boxes.last().text.contains(QStringLiteral("1048576 条记录"))) << boxes.last().text.toStdString();
    EXPECT_TRUE(boxes.last().text.contains(QStringLiteral("1048575"))) << boxes.last().text.toStdString();
    EXPECT_TRUE(workbooks().isEmpty());
    EXPECT_TRUE(shown.isEmpty());
}

}  // namespace
