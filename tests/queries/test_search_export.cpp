// The export buttons of the movement list and the goods list: the shown
// fields with the window's captions, never the movement row id.

#include "client/queries/FrmPtSchListMH.h"
#include "client/queries/FrmSchInfoINa.h"
#include "platform/desktop/Opener.h"
#include "platform/spreadsheet/Workbook.h"
#include "tests/queries/test_search_support.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>

namespace {

// Prints one member of the xlsx archive through the external unzip tool and returns its standard
// output as UTF-8. A member that is not found gives an empty string, not an error.
QString xlsxPart(const QString& xlsx, const QString& member) {
    QProcess p;
    p.start("unzip", {"-p", xlsx, member});
    p.waitForFinished();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Swaps the desktop opener for a recorder, so each export's file path lands in shown instead of
// opening an application. TearDown puts the previous opener back and removes every recorded file.
struct ListExportTest : SearchTest {
    QStringList shown;
    desktop::Opener previous;
    void SetUp() override {
        SearchTest::SetUp();
        // Returning true tells the export that the file opened; the second argument is left
        // untouched.
        previous = desktop::setOpener([this](const QString& p, QString*) {
            shown.append(p);
            return true;
        });
    }
    void TearDown() override {
        desktop::setOpener(previous);
        for (const QString& p : shown)
            QFile::remove(p);
        SearchTest::TearDown();
    }
    // Cells of the first row of the sheet ("A1", "B1", ...).
    QStringList firstRowCells() {
        // Needs at least one recorded export, because shown.last() reads the newest file.
        const QString sheet = xlsxPart(shown.last(), "xl/worksheets/sheet1.xml");
        QStringList refs;
        // The quote after the 1 keeps only first-row cells: r="B1" matches, while r="B10" and
        // r="B11" do not.
        const QRegularExpression re(R"(<c r="([A-Z]+)1")");
        for (auto it = re.globalMatch(sheet); it.hasNext();)
            refs << it.next().captured(1);
        return refs;
    }
};

}  // namespace

TEST_F(ListExportTest, MovementListExportsItsFourteenFieldsWithoutTheRowId) {
    st.gSchKind = 9;
    FrmPtSchListMH f(st);
    show(f);
    f.cmdExl_Click();  // before any search: nothing
    EXPECT_TRUE(shown.isEmpty());
    f.cmdSch_Click();
    f.cmdExl_Click();
    ASSERT_EQ(shown.size(), 1);
    // A successful export raises no message box.
    EXPECT_TRUE(boxes->boxes.empty());
    EXPECT_EQ(firstRowCells().size(), 14);
    const QString strings = xlsxPart(shown[0], "xl/sharedStrings.xml");
    for (const QString& c : FrmPtSchListMH::captionList())
        EXPECT_TRUE(strings.contains(c)) << c.toStdString();
    EXPECT_TRUE(xlsxPart(shown[0], "xl/workbook.xml").contains(R"(name="schResult")"));
}

TEST_F(ListExportTest, GoodsListExportsWithLanguageCaptionsAndFailsAfterAFailedSearch) {
    FrmSchInfoINa f(st);
    show(f);
    f.cmdSch_Click();
    f.cmdExl_Click();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(firstRowCells().size(), 9);
    const QString strings = xlsxPart(shown[0], "xl/sharedStrings.xml");
    EXPECT_TRUE(strings.contains(msg(503)));
    EXPECT_TRUE(strings.contains(QStringLiteral("filler")));
    // A search whose statement failed leaves an unopened result: the export's own box.
    st.gConn.execute(QStringLiteral("RENAME TABLE tb_part TO tb_part_gone"));
    f.cmdSch_Click();
    st.gConn.execute(QStringLiteral("RENAME TABLE tb_part_gone TO tb_part"));
    // Drops the boxes of the failed search, so the single box counted below is the export's.
    boxes->clear();
    f.cmdExl_Click();
    // Still one file: the failed export opened nothing.
    EXPECT_EQ(shown.size(), 1);
    ASSERT_EQ(boxes->boxes.size(), 1u);
    EXPECT_EQ(boxes->last().icon, prompt::Icon::Critical);
}
