/*
 * Drives the current-balance list window: it reuses the movement list's controls and criteria,
 * adds the stock-level and movement-kind conditions, reads lists::balanceList, and lays out and
 * exports its grid. The column captions live in AppState (gStockCaps with its flag gStockCapsSet),
 * so whichever window fills them first serves the others.
 */
#include "client/queries/FrmPtSchTotalMH.h"

#include "client/foundation/AppState.h"
#include "client/foundation/FormUtil.h"
#include "client/queries/ListReads.h"
#include "client/queries/SpreadsheetExport.h"
#include "platform/odbc/RecordsetModel.h"

#include "ui_FrmPtSchTotalMH.h"

#include <QHeaderView>
#include <QTableView>

// Fills the shared captions from a fixed table rather than from the language headings; a later
// call writes the same six values again.
void InitStockGridCaptions(AppState& st) {
    static const char* caps[] = {"物品编码", "物品名称", "结存", "位置", "安全库存", "操作日期"};
    for (int i = 0; i < 6; ++i)
        st.gStockCaps[i] = QString::fromUtf8(caps[i]);
    st.gStockCapsSet = true;
}

FrmPtSchTotalMH::FrmPtSchTotalMH(AppState& st) : SearchWindow(st, wnd::FrmPtSchTotalMH) {}

FrmPtSchTotalMH::~FrmPtSchTotalMH() = default;

QWidget* FrmPtSchTotalMH::createControls() {
    auto* w = new QWidget;
    wireControls(w, movementControls(ui.setUp(*this, w)));
    return w;
}

std::vector<SearchWindow::Criterion> FrmPtSchTotalMH::makeCriteria(const Controls& c) const {
    return movementListCriteria(c);
}

odbc::PagedSelect FrmPtSchTotalMH::statement() const { return lists::balanceList(); }

void FrmPtSchTotalMH::addOwnConditions(CriteriaBuilder& b) { addStockLevelAndKindConditions(b); }

void FrmPtSchTotalMH::SetTotalgridcaption(QTableView* Grid) {
    if (!Grid)
        return;
    // Twips for columns 0 to 5, 6300 in all; the loop stops early when the grid has fewer columns.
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
    // Columns 6 to 8 of balanceList are staff, goods_model and mk_name: they are read for the
    // report but hidden here.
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
    // With no open result, the export gets a null source but still gets the captions.
    ExportToExcel(resultIsOpen() ? result() : nullptr, QStringLiteral("schResult"), caps);
}
