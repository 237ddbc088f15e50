/*
 * Runs the movement summary window: kind-only controls and movementTotalsCriteria over
 * lists::movementTotals, with the stock-level and kind conditions added. Its four captions are
 * fixed texts in hzCaps. They load on the first layout or export and load again after ownPresets
 * clears hzCapsSet.
 */
#include "client/queries/FrmStkStaknnf.h"

#include "client/foundation/AppState.h"
#include "client/foundation/FormUtil.h"
#include "client/queries/ListReads.h"
#include "client/queries/SpreadsheetExport.h"
#include "platform/odbc/RecordsetModel.h"

#include "ui_FrmStkStaknnf.h"

#include <QHeaderView>
#include <QRadioButton>
#include <QTableView>

FrmStkStaknnf::FrmStkStaknnf(AppState& st) : SearchWindow(st, wnd::FrmStkStaknnf) {}

FrmStkStaknnf::~FrmStkStaknnf() = default;

QWidget* FrmStkStaknnf::createControls() {
    auto* w = new QWidget;
    wireControls(w, kindControls(ui.setUp(*this, w)));
    return w;
}

std::vector<SearchWindow::Criterion> FrmStkStaknnf::makeCriteria(const Controls& c) const {
    return movementTotalsCriteria(c);
}

odbc::PagedSelect FrmStkStaknnf::statement() const { return lists::movementTotals(); }

void FrmStkStaknnf::addOwnConditions(CriteriaBuilder& b) { addStockLevelAndKindConditions(b); }

void FrmStkStaknnf::ownPresets() {
    // Option1_4 is the choice preset each time the presets run.
    ui->Option1_4->setChecked(true);
    hzCapsSet = false;
}

void FrmStkStaknnf::InitHzCaptions() {
    hzCaps = {QStringLiteral("物品编码"), QStringLiteral("物品名称"), QStringLiteral("操作类型"),
              QStringLiteral("出入库总数")};
    hzCapsSet = true;
}

void FrmStkStaknnf::SetHzGrid(QTableView* Grid) {
    if (!Grid)
        return;
    // Twips for part_no, part_name, actions and num, the four columns that movementTotals selects,
    // 6000 in all.
    static const int widths[] = {2000, 2000, 1000, 1000};
    QHeaderView* h = Grid->horizontalHeader();
    for (int c = 0; c < 4 && c < h->count(); ++c)
        h->resizeSection(c, twipsToPixelsX(widths[c], Grid));
    Grid->verticalHeader()->setDefaultSectionSize(twipsToPixelsY(300, Grid));
    if (auto* m = qobject_cast<odbc::RecordsetModel*>(Grid->model()))
        m->setCaptions({hzCaps.begin(), hzCaps.end()});
}

void FrmStkStaknnf::layoutGrid() {
    if (!hzCapsSet)
        InitHzCaptions();
    centreColumns(0, 3);
    SetHzGrid(grid());
}

void FrmStkStaknnf::exportResult() {
    if (!hzCapsSet)
        InitHzCaptions();
    // A closed result exports through a null source, with the captions still given.
    ExportToExcel(resultIsOpen() ? result() : nullptr, QStringLiteral("schResult"), {hzCaps.begin(), hzCaps.end()});
}
