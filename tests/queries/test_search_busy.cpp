// The wait cursor of a search and an export: on while the work runs, gone
// before any error box and after the work, whatever happened.

#include "client/queries/FrmPtSchListMH.h"
#include "platform/desktop/Opener.h"
#include "tests/queries/test_search_support.h"

#include <QFile>
#include <QGuiApplication>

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
