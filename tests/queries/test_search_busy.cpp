// The wait cursor of a search and an export: on while the work runs, gone
// before any error box and after the work, whatever happened; and input that
// waited while the window was busy runs after the work, never inside it.

#include "client/queries/FrmPtSchListMH.h"
#include "platform/desktop/Opener.h"
#include "tests/queries/test_search_support.h"

#include <QFile>
#include <QGuiApplication>
#include <QProcess>

namespace {

// The override cursor's shape now, -1 for none.
int cursorNow() {
    const QCursor* c = QGuiApplication::overrideCursor();
    return c ? int(c->shape()) : -1;
}

// Records the cursor each box was shown with.
struct CursorAtBox : prompt::ScriptedPrompter {
    std::vector<int> cursors;
    prompt::Answer show(const prompt::Box& box, QWidget* owner) override {
        cursors.push_back(cursorNow());
        return ScriptedPrompter::show(box, owner);
    }
};

struct BusyCursorTest : SearchTest {
    std::unique_ptr<CursorAtBox> atBox;  // on top of the fixture's boxes
    std::vector<int> duringWork;
    QStringList written;
    desktop::Opener previous;
    bool openerWorks = true;
    void SetUp() override {
        SearchTest::SetUp();
        atBox = std::make_unique<CursorAtBox>();
        previous = desktop::setOpener([this](const QString& p, QString*) {
            duringWork.push_back(cursorNow());
            written << p;
            return openerWorks;
        });
    }
    void TearDown() override {
        desktop::setOpener(previous);
        for (const QString& p : written)
            QFile::remove(p);
        atBox.reset();
        SearchTest::TearDown();
    }
};

// Rows of the first sheet of a written workbook, the caption row included.
int sheetRows(const QString& xlsx) {
    QProcess p;
    p.start("unzip", {"-p", xlsx, "xl/worksheets/sheet1.xml"});
    p.waitForFinished();
    return QString::fromUtf8(p.readAllStandardOutput()).count(QStringLiteral("<row "));
}

}  // namespace

TEST_F(BusyCursorTest, SearchShowsTheWaitCursorWhileItRunsAndNotWithItsError) {
    st.gSchKind = 9;
    FrmPtSchListMH f(st);
    show(f);
    auto* model = f.control<QTableView>(QStringLiteral("DataGrid1"))->model();
    QObject::connect(model, &QAbstractItemModel::modelReset, [this] { duringWork.push_back(cursorNow()); });
    f.cmdSch_Click();
    ASSERT_FALSE(duringWork.empty());
    EXPECT_EQ(duringWork.back(), int(Qt::WaitCursor));
    EXPECT_EQ(cursorNow(), -1);

    st.gConn.execute(QStringLiteral("RENAME TABLE tb_part TO tb_part_gone"));
    f.cmdSch_Click();
    st.gConn.execute(QStringLiteral("RENAME TABLE tb_part_gone TO tb_part"));
    ASSERT_EQ(atBox->cursors.size(), 1u);  // the error
    EXPECT_EQ(atBox->cursors[0], -1);
    EXPECT_EQ(cursorNow(), -1);
}

TEST_F(BusyCursorTest, ExportShowsTheWaitCursorWhileItRunsAndNotWithItsError) {
    st.gSchKind = 9;
    FrmPtSchListMH f(st);
    show(f);
    f.cmdSch_Click();
    duringWork.clear();
    f.cmdExl_Click();
    ASSERT_EQ(duringWork.size(), 1u);
    EXPECT_EQ(duringWork[0], int(Qt::WaitCursor));
    EXPECT_EQ(cursorNow(), -1);
    EXPECT_TRUE(atBox->cursors.empty());

    openerWorks = false;  // no application opens the workbook
    f.cmdExl_Click();
    ASSERT_EQ(atBox->cursors.size(), 1u);
    EXPECT_EQ(atBox->cursors[0], -1);
    EXPECT_EQ(cursorNow(), -1);
}

// 转Excel, then 查询 clicked while the export is busy: the export writes the
// result it started with, and the search runs after it.
TEST_F(BusyCursorTest, AQueuedSearchRunsAfterTheExportWhichWritesItsOwnResult) {
    st.gSchKind = 9;
    FrmPtSchListMH f(st);
    show(f);
    f.cmdSch_Click();
    ASSERT_EQ(column(f, "part_no").size(), 6);
    tick(f, "chkPartName");
    setText(f, "txtPartName", QStringLiteral("螺丝"));
    queueClick(ctl<QAbstractButton>(f, "cmdSch"));
    f.cmdExl_Click();
    EXPECT_EQ(column(f, "part_no").size(), 6) << "the search ran inside the export";
    ASSERT_EQ(written.size(), 1);
    EXPECT_EQ(sheetRows(written[0]), 1 + 6);
    QCoreApplication::processEvents();
    EXPECT_EQ(column(f, "part_no"), QStringList(3, QStringLiteral("P00001")));
}

// 取消 clicked, or the criterion emptied, while the search is busy: the search
// runs with the criteria it checked, and the input is handled after it.
TEST_F(BusyCursorTest, QueuedCancelOrEditRunsAfterTheSearchWithItsCheckedCriteria) {
    st.gSchKind = 9;
    for (bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "取消" : "emptied name");
        FrmPtSchListMH f(st);
        show(f);
        tick(f, "chkPartName");
        auto* name = ctl<QLineEdit>(f, "txtPartName");
        name->setText(QStringLiteral("螺丝"));
        if (cancel) {
            queueClick(ctl<QAbstractButton>(f, "cmdCancel"));
        } else {
            focusTo(name);
            queueKey(name, Qt::Key_A, Qt::ControlModifier);
            queueKey(name, Qt::Key_Backspace);
        }
        f.cmdSch_Click();
        ASSERT_TRUE(f.isLoaded()) << "the window was unloaded inside its search";
        EXPECT_EQ(column(f, "part_no"), QStringList(3, QStringLiteral("P00001")));
        EXPECT_EQ(f.lastSearch().values.size(), 1);
        EXPECT_EQ(name->text(), QStringLiteral("螺丝"));
        QCoreApplication::processEvents();
        if (cancel) {
            EXPECT_FALSE(f.isLoaded());
        }
    }
}
