#include "client/queries/FrmPtSchTotalMH.h"

#include "client/foundation/AppState.h"
#include "client/foundation/FormUtil.h"
#include "client/queries/SpreadsheetExport.h"
#include "platform/odbc/RecordsetModel.h"

#include "ui_FrmPtSchTotalMH.h"

#include <QHeaderView>
#include <QTableView>

void InitStockGridCaptions(AppState& st) {
    static const char* caps[] = {"物品编码", "物品名称", "结存", "位置", "安全库存", "操作日期"};
    for (int i = 0; i < 6; ++i)
        st.gStockCaps[i] = QString::fromUtf8(caps[i]);
    st.gStockCapsSet = true;
}

FrmPtSchTotalMH::FrmPtSchTotalMH(AppState& st) : SearchWindow(st, QStringLiteral("FrmPtSchTotalMH")) {}

QWidget* FrmPtSchTotalMH::createControls() {
    auto* w = new QWidget;
    Ui::FrmPtSchTotalMH ui;
    ui.setupUi(w);
    wireControls(w);
    return w;
}

const std::vector<SearchWindow::Criterion>& FrmPtSchTotalMH::criteria() const { return movementListCriteria(); }

QString FrmPtSchTotalMH::statementHead() const {
    return QStringLiteral(
        "select a.part_no as Part_NO, b.part_name as Part_Name, a.balance as balance, b.location as location, "
        "b.safety_num as safety_num, a.fill_date as Fill_Date, a.staff as staff, b.goods_model as goods_model, "
        "b.mk_name as mk_name "
        "from verezover.tb_store a, verezover.tb_part b where a.part_no = b.part_no and a.isBalance = 'Y'");
}

// The row id last: rows of one time stamp keep one order in the grid's pages,
// the printed report and the export.
QString FrmPtSchTotalMH::statementTail() const { return QStringLiteral(" order by a.fill_date desc, a.id"); }

void FrmPtSchTotalMH::addOwnConditions(CriteriaBuilder& b) { addStockLevelAndKindConditions(b); }

void FrmPtSchTotalMH::SetTotalgridcaption(QTableView* Grid) {
    if (!Grid)
        return;
    static const int widths[] = {1000, 1000, 800, 900, 900, 1700};
    QHeaderView* h = Grid->horizontalHeader();
    for (int c = 0; c < 6 && c < h->count(); ++c)
        h->resizeSection(c, twipsToPixelsX(widths[c], Grid));
    Grid->verticalHeader()->setDefaultSectionSize(twipsToPixelsY(300, Grid));
    if (!st_.gStockCapsSet)
        InitStockGridCaptions(st_);
    if (auto* m = qobject_cast<odbc::RecordsetModel*>(Grid->model())) {
        QStringList caps;
        for (int c = 0; c < 6; ++c)
            caps << st_.gStockCaps[c];
        m->setCaptions(caps);
    }
}

void FrmPtSchTotalMH::layoutGrid() {
    centreColumns(0, 5);
    SetTotalgridcaption(grid());
    if (QTableView* g = grid())
        for (int c = 6; c < 9 && c < g->horizontalHeader()->count(); ++c)
            g->horizontalHeader()->setSectionHidden(c, true);
}

void FrmPtSchTotalMH::exportResult() {
    if (!st_.gStockCapsSet)
        InitStockGridCaptions(st_);
    QStringList caps;
    for (const QString& c : st_.gStockCaps)
        caps << c;
    ExportToExcel(resultIsOpen() ? result().get() : nullptr, QStringLiteral("schResult"), caps);
}
