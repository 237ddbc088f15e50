/*
 * Money summary list window, built like the detail list but with the moneyTotals statement and six
 * columns; it also tells SearchWindow it is not localised. The captions come from AppState, filled
 * once by InitMoneyTotalCaptions when either the grid layout or the export first needs them.
 */
#include "client/queries/FrmMoneySchTotalMH.h"

#include "client/foundation/AppState.h"
#include "client/foundation/FormUtil.h"
#include "client/queries/ListReads.h"
#include "client/queries/SpreadsheetExport.h"
#include "platform/odbc/RecordsetModel.h"

#include "ui_FrmMoneySchTotalMH.h"

#include <QHeaderView>
#include <QRadioButton>
#include <QTableView>

// Six captions, in the order of the six widths and columns in SetMoneyTotalGrid.
void InitMoneyTotalCaptions(AppState& st) {
    static const char* caps[] = {"物品编码", "物品名称", "操作类型", "出入库总数量", "涉及总金额", "平均价格"};
    for (int i = 0; i < 6; ++i)
        st.gMoneyTotalCaps[i] = QString::fromUtf8(caps[i]);
    st.gMoneyTotalCapsSet = true;
}

FrmMoneySchTotalMH::FrmMoneySchTotalMH(AppState& st) : SearchWindow(st, wnd::FrmMoneySchTotalMH) {}

FrmMoneySchTotalMH::~FrmMoneySchTotalMH() = default;

QWidget* FrmMoneySchTotalMH::createControls() {
    auto* w = new QWidget;
    wireControls(w, kindControls(ui.setUp(*this, w)));
    return w;
}

std::vector<SearchWindow::Criterion> FrmMoneySchTotalMH::makeCriteria(const Controls& c) const {
    return movementTotalsCriteria(c);
}

odbc::PagedSelect FrmMoneySchTotalMH::statement() const { return lists::moneyTotals(); }

void FrmMoneySchTotalMH::addOwnConditions(CriteriaBuilder& b) { addStockLevelAndKindConditions(b); }

void FrmMoneySchTotalMH::ownPresets() { ui->Option1_4->setChecked(true); }

void FrmMoneySchTotalMH::SetMoneyTotalGrid(QTableView* Grid) {
    if (!Grid)
        return;
    static const int widths[] = {1000, 1000, 1000, 1000, 1100, 1200};
    QHeaderView* h = Grid->horizontalHeader();
    // Both the width table and the header count bound this loop.
    for (int c = 0; c < 6 && c < h->count(); ++c)
        h->resizeSection(c, twipsToPixelsX(widths[c], Grid));
    Grid->verticalHeader()->setDefaultSectionSize(twipsToPixelsY(300, Grid));
    // The flag check keeps the captions filled only once per AppState.
    if (!st_.gMoneyTotalCapsSet)
        InitMoneyTotalCaptions(st_);
    if (auto* m = qobject_cast<odbc::RecordsetModel*>(Grid->model())) {
        QStringList caps;
        for (int c = 0; c < 6; ++c)
            caps << st_.gMoneyTotalCaps[c];
        m->setCaptions(caps);
    }
}

void FrmMoneySchTotalMH::layoutGrid() {
    // Columns 0 to 5, all six, are centred before the widths and captions are set.
    centreColumns(0, 5);
    SetMoneyTotalGrid(grid());
}

void FrmMoneySchTotalMH::exportResult() {
    if (!st_.gMoneyTotalCapsSet)
        InitMoneyTotalCaptions(st_);
    QStringList caps;
    for (const QString& c : st_.gMoneyTotalCaps)
        caps << c;
    // The export takes all six stored captions; with no open result the recordset passed is null.
    ExportToExcel(resultIsOpen() ? result() : nullptr, QStringLiteral("schResult"), caps);
}
