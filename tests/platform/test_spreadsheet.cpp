// The spreadsheet layer writes a real .xlsx; read it back with unzip.
#include "platform/desktop/Opener.h"
#include "platform/spreadsheet/Workbook.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

namespace {

// Runs unzip -p to print one member of the archive and returns that output as UTF-8; a missing
// member or a missing unzip gives whatever was printed, possibly nothing.
QString part(const QString& xlsx, const QString& member) {
    QProcess p;
    p.start("unzip", {"-p", xlsx, member});
    p.waitForFinished();
    return QString::fromUtf8(p.readAllStandardOutput());
}

TEST(Workbook, WritesTypedCellsIntoANamedSheetAndShowsTheFile) {
    QString opened;
    // The recording opener returns true, and the opener it replaced is kept to be put back after
    // the block.
    auto previous = desktop::setOpener([&](const QString& p, QString*) {
        opened = p;
        return true;
    });
    QString path;
    {
        spreadsheet::Workbook wb("schResult");
        path = wb.path();
        wb.setCell(1, 1, QStringLiteral("物品编码"));
        wb.setCell(2, 1, 42);
        wb.setCell(2, 2, 2.5);
        wb.setCell(2, 3, QDateTime(QDate(2009, 3, 7), QTime(14, 5)));
        // A null value writes no cell at all, which is why D2 must be absent below.
        wb.setCell(2, 4, QVariant());  // NULL: an empty cell
        wb.show();
    }
    desktop::setOpener(previous);
    EXPECT_EQ(opened, path);
    ASSERT_TRUE(QFile::exists(path));
    EXPECT_TRUE(part(path, "xl/workbook.xml").contains(R"(name="schResult")"));
    EXPECT_TRUE(part(path, "xl/sharedStrings.xml").contains(QStringLiteral("物品编码")));
    const QString sheet = part(path, "xl/worksheets/sheet1.xml");
    EXPECT_TRUE(sheet.contains(R"(<c r="A2"><v>42</v></c>)")) << sheet.toStdString();
    EXPECT_TRUE(sheet.contains(R"(<c r="B2"><v>2.5</v></c>)"));
    // 2009-03-07 14:05 as a date serial with a date format.
    EXPECT_TRUE(sheet.contains(QRegularExpression(R"(<c r="C2" s="\d+"><v>39879\.586805)")));
    EXPECT_FALSE(sheet.contains(R"(r="D2")"));
    QFile::remove(path);
}

TEST(Workbook, RefusesBadCellsAndSheetNames) {
    // A sheet name with brackets throws in the constructor, row 0 throws since rows start at 1,
    // and any write after close throws.
    EXPECT_THROW(spreadsheet::Workbook("bad[name]"), spreadsheet::SpreadsheetError);
    spreadsheet::Workbook wb("s");
    EXPECT_THROW(wb.setCell(0, 1, 1), spreadsheet::SpreadsheetError);
    wb.close();
    EXPECT_THROW(wb.setCell(1, 1, 1), spreadsheet::SpreadsheetError);
    QFile::remove(wb.path());
}

// When the opener reports failure, show throws, but the written file stays on disk.
TEST(Workbook, AFailedShowLeavesTheFileAndReportsIt) {
    auto previous = desktop::setOpener([](const QString&, QString*) { return false; });
    spreadsheet::Workbook wb("s");
    wb.setCell(1, 1, "x");
    EXPECT_THROW(wb.show(), spreadsheet::SpreadsheetError);
    desktop::setOpener(previous);
    EXPECT_TRUE(QFile::exists(wb.path()));
    QFile::remove(wb.path());
}

}  // namespace
