#include "client/queries/FrmMoneySchListMH.h"

#include "client/foundation/AppState.h"
#include "client/foundation/FormUtil.h"
#include "client/queries/SpreadsheetExport.h"
#include "platform/odbc/RecordsetModel.h"

#include "ui_FrmMoneySchListMH.h"

#include <QHeaderView>
#include <QRadioButton>
#include <QTableView>

void InitMoneyListCaptions(AppState& st) {
    static const char* caps[] = {"物品编码",   "物品名称",   "操作类型", "出入库数量",
                                 "折合本位价", "折合本位金", "操作日期", "操作人"};
    for (int i = 0; i < 8; ++i)
        st.gMoneyListCaps[i] = QString::fromUtf8(caps[i]);
    st.gMoneyListCapsSet = true;
}

FrmMoneySchListMH::FrmMoneySchListMH(AppState& st) : SearchWindow(st, QStringLiteral("FrmMoneySchListMH")) {}

QWidget* FrmMoneySchListMH::createControls() {
    auto* w = new QWidget;
    Ui::FrmMoneySchListMH ui;
    ui.setupUi(w);
    wireControls(w);
    return w;
}

const std::vector<SearchWindow::Criterion>& FrmMoneySchListMH::criteria() const { return movementTotalsCriteria(); }

QString FrmMoneySchListMH::statementHead() const {
    return QStringLiteral("select a.part_no as part_no, b.part_name as part_name, ") + kindNameColumn() +
           QStringLiteral(
               ", "
               "a.Min_Qty as Min_Qty, a.local_price as local_price, a.local_money as local_money, "
               "a.fill_date as fill_date, a.staff as staff "
               "from verezover.tb_store a, verezover.tb_part b where b.part_no = a.part_no");
}

// The row id last: an item's rows of one minute keep one order in the grid's
// pages, the printed report and the export.
QString FrmMoneySchListMH::statementTail() const { return QStringLiteral(" order by a.fill_date, a.part_no, a.id"); }

void FrmMoneySchListMH::addOwnConditions(CriteriaBuilder& b) { addStockLevelAndKindConditions(b); }

void FrmMoneySchListMH::ownPresets() {
    if (auto* all = control<QRadioButton>(QStringLiteral("Option1_4")))
        all->setChecked(true);
}

void FrmMoneySchListMH::SetMoneyListGrid(QTableView* Grid) {
    if (!Grid)
        return;
    static const int widths[] = {1200, 1200, 1200, 900, 1200, 1200, 1700, 1200};
    QHeaderView* h = Grid->horizontalHeader();
    for (int c = 0; c < 8 && c < h->count(); ++c)
        h->resizeSection(c, twipsToPixelsX(widths[c], Grid));
    Grid->verticalHeader()->setDefaultSectionSize(twipsToPixelsY(300, Grid));
    if (!st_.gMoneyListCapsSet)
        InitMoneyListCaptions(st_);
    if (auto* m = qobject_cast<odbc::RecordsetModel*>(Grid->model())) {
        QStringList caps;
        for (int c = 0; c < 8; ++c)
            caps << st_.gMoneyListCaps[c];
        m->setCaptions(caps);
    }
}

void FrmMoneySchListMH::layoutGrid() {
    centreColumns(0, 7);
    SetMoneyListGrid(grid());
}

void FrmMoneySchListMH::exportResult() {
    if (!st_.gMoneyListCapsSet)
        InitMoneyListCaptions(st_);
    QStringList caps;
    for (const QString& c : st_.gMoneyListCaps)
        caps << c;
    ExportToExcel(resultIsOpen() ? result().get() : nullptr, QStringLiteral("schResult"), caps);
}
