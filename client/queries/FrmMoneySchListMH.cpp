/*
 * Money detail list window: SearchWindow runs the search with the movement-totals criteria, the
 * moneyList statement and the stock-level and kind conditions, while this file sets up the grid's
 * eight columns and the export. The captions live in AppState and are filled once by
 * InitMoneyListCaptions, by whichever of layoutGrid or exportResult runs first.
 */
#include "client/queries/FrmMoneySchListMH.h"

#include "client/foundation/AppState.h"
#include "client/foundation/FormUtil.h"
#include "client/queries/ListReads.h"
#include "client/queries/SpreadsheetExport.h"
#include "platform/odbc/RecordsetModel.h"

#include "ui_FrmMoneySchListMH.h"

#include <QHeaderView>
#include <QRadioButton>
#include <QTableView>

// The eight captions match the eight columns sized in SetMoneyListGrid, in the same order.
void InitMoneyListCaptions(AppState& st) {
    static const char* caps[] = {"物品编码",   "物品名称",   "操作类型", "出入库数量",
                                 "折合本位价", "折合本位金", "操作日期", "操作人"};
    for (int i = 0; i < 8; ++i)
        st.gMoneyListCaps[i] = QString::fromUtf8(caps[i]);
    st.gMoneyListCapsSet = true;
}

FrmMoneySchListMH::FrmMoneySchListMH(AppState& st) : SearchWindow(st, wnd::FrmMoneySchListMH) {}

FrmMoneySchListMH::~FrmMoneySchListMH() = default;

QWidget* FrmMoneySchListMH::createControls() {
    auto* w = new QWidget;
    wireControls(w, kindControls(ui.setUp(*this, w)));
    return w;
}

std::vector<SearchWindow::Criterion> FrmMoneySchListMH::makeCriteria(const Controls& c) const {
    return movementTotalsCriteria(c);
}

odbc::PagedSelect FrmMoneySchListMH::statement() const { return lists::moneyList(); }

void FrmMoneySchListMH::addOwnConditions(CriteriaBuilder& b) { addStockLevelAndKindConditions(b); }

void FrmMoneySchListMH::ownPresets() { ui->Option1_4->setChecked(true); }

void FrmMoneySchListMH::SetMoneyListGrid(QTableView* Grid) {
    if (!Grid)
        return;
    static const int widths[] = {1200, 1200, 1200, 900, 1200, 1200, 1700, 1200};
    QHeaderView* h = Grid->horizontalHeader();
    // The loop stops at the header's own count, so a result with fewer columns leaves the extra
    // widths unused.
    for (int c = 0; c < 8 && c < h->count(); ++c)
        h->resizeSection(c, twipsToPixelsX(widths[c], Grid));
    Grid->verticalHeader()->setDefaultSectionSize(twipsToPixelsY(300, Grid));
    if (!st_.gMoneyListCapsSet)
        InitMoneyListCaptions(st_);
    // Captions are set only when the grid's model is a RecordsetModel; any other model keeps its
    // headers.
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
    // Without an open result, ExportToExcel gets a null recordset.
    ExportToExcel(resultIsOpen() ? result() : nullptr, QStringLiteral("schResult"), caps);
}
