/*
 * Movement list window: SearchWindow runs the search with the movement-list criteria and a
 * statement that reads either goods or movements first, and this file lays out up to eleven
 * visible columns of fourteen and exports all fourteen. A double-click on a row, for a non-guest
 * user whom mayCorrectMovement allows, checks that the row is still listed as shown, then hands
 * its id, quantity, balance flag and reason or reference to the correction window of its kind and
 * opens it. That window calls back through refreshList, which reruns the search, loading this list
 * hidden if it had been closed.
 */
#include "client/queries/FrmPtSchListMH.h"

#include "client/foundation/AppState.h"
#include "client/foundation/Codes.h"
#include "client/foundation/Feedback.h"
#include "client/foundation/FormUtil.h"
#include "client/foundation/Users.h"
#include "client/foundation/WindowRegistry.h"
#include "client/queries/ListReads.h"
#include "client/queries/SpreadsheetExport.h"
#include "client/stock/CorrectionWindow.h"
#include "client/stock/Ledger.h"
#include "platform/odbc/RecordsetModel.h"

#include "ui_FrmPtSchListMH.h"

#include <QHeaderView>
#include <QMdiSubWindow>
#include <QRadioButton>
#include <QTableView>

FrmPtSchListMH::FrmPtSchListMH(AppState& st) : SearchWindow(st, wnd::FrmPtSchListMH) {}

FrmPtSchListMH::~FrmPtSchListMH() = default;

QWidget* FrmPtSchListMH::createControls() {
    auto* w = new QWidget;
    wireControls(w, kindControls(ui.setUp(*this, w)));
    return w;
}

std::vector<SearchWindow::Criterion> FrmPtSchListMH::makeCriteria(const Controls& c) const {
    return movementListCriteria(c);
}

// Parallel to fieldList: the caption at each index names the field at the same index.
const QStringList& FrmPtSchListMH::captionList() {
    static const QStringList c = {"物品编码", "物品名称", "操作类型", "最小单位数量", "结存",     "是否结存", "位置",
                                  "单号",     "记录日期", "操作人",   "调整原因",     "安全库存", "产品型号", "厂家"};
    return c;
}

const QStringList& FrmPtSchListMH::fieldList() {
    static const QStringList f = {"Part_NO", "Part_Name", "actions", "min_qty", "balance",    "isbalance",   "location",
                                  "ref_no",  "fill_date", "staff",   "aj_rsn",  "safety_num", "goods_model", "mk_name"};
    return f;
}

odbc::PagedSelect FrmPtSchListMH::statement() const { return lists::movementList(readsMovementsFirst()); }

// A goods criterion (or a stock level, read from the goods' current-balance
// rows) picks out few items: those are read first; otherwise the movements.
bool FrmPtSchListMH::readsMovementsFirst() const {
    const Controls& c = controls();
    for (const QAbstractButton* goods : {c.chkPartName, c.chkPartMkName, c.chkMchMod, c.chkMore, c.chkLess})
        if (isTicked(goods))
            return false;
    return true;
}

void FrmPtSchListMH::addOwnConditions(CriteriaBuilder& b) { addStockLevelAndKindConditions(b); }

void FrmPtSchListMH::ownPresets() {
    // Option1_0 .. Option1_3 in the order of the kinds; Option1_4 is 全部.
    const int k = st_.gSchKind;
    // A kind in the range picks its own option, Option1[k]; any other value selects Option1[4].
    const int option = (k >= schkind::kStockIn && k <= schkind::kAdjust) ? k : 4;
    controls().Option1[option]->setChecked(true);
}

void FrmPtSchListMH::layoutGrid() {
    QTableView* g = grid();
    if (!g)
        return;
    static const int widths[] = {1200, 1200, 1200, 800, 800, 1200, 1200, 1200, 1200, 1200, 1200};
    QHeaderView* h = g->horizontalHeader();
    for (int c = 0; c < 11 && c < h->count(); ++c) {
        // Every column is unhidden first, since a previous layout may have hidden column 10.
        h->setSectionHidden(c, false);
        h->resizeSection(c, twipsToPixelsX(widths[c], g));
    }
    centreColumns(0, 10);
    g->verticalHeader()->setDefaultSectionSize(twipsToPixelsY(300, g));
    // Only the first eleven captions go to the grid; columns 11 to 13 are hidden below.
    model()->setCaptions(captionList().mid(0, 11));
    const int kind = selectedKind();
    // The reason column: adjustments, or all kinds.
    h->setSectionHidden(10, !(kind == int(ledger::Kind::Adjust) || kind == 0));
    for (int c = 11; c < 14 && c < h->count(); ++c)
        h->setSectionHidden(c, true);
}

void FrmPtSchListMH::exportResult() {
    // The fourteen fields, without the row id that follows them.
    ExportToExcel(resultIsOpen() ? result() : nullptr, QStringLiteral("schResult"), captionList(),
                  int(fieldList().size()));
}

// Only forwards to the base search; refreshFromCorrection reruns the search through it.
void FrmPtSchListMH::cmdSch_Click() { SearchWindow::cmdSch_Click(); }

QString FrmPtSchListMH::correctionWindowOf(int kind) {
    switch (kind) {
        // Each movement kind maps to its own edit-and-delete window; any other number gives an
        // empty name, which the double-click reports as a failure.
        case int(ledger::Kind::StockIn):
            return wnd::FrmPtINEditDel;
        case int(ledger::Kind::StockOut):
            return wnd::FrmPtOutEditDel;
        case int(ledger::Kind::Return):
            return wnd::FrmPtBackEditDel;
        case int(ledger::Kind::Adjust):
            return wnd::FrmPtAdjustEditDel;
        default:
            return {};
    }
}

void FrmPtSchListMH::DataGrid1_DblClick() {
    // Guests, a missing row or date, and rows older than mayCorrectMovement allows for the role
    // and gChgErrDays all return with no message.
    if (st_.gUserRole == userlevel::kGuest)
        return;
    try {
        const int row = currentGridRow();
        if (row < 0)
            return;
        const QDateTime rowDate = gridValue(row, QStringLiteral("fill_date")).toDateTime();
        if (!rowDate.isValid())
            return;
        if (!users::mayCorrectMovement(st_.gUserRole, st_.gChgErrDays, rowDate.date(), clock().date()))
            return;
        // The balance flag is true only when the column holds exactly the text compared here.
        const bool flag = gridValue(row, QStringLiteral("isbalance")).toString() == QStringLiteral("是");
        const int kindNo = gridValue(row, QStringLiteral("kind")).toInt();
        const QString target = correctionWindowOf(kindNo);
        if (target.isEmpty()) {
            feedback::showFailure(QStringLiteral("error！"), caption(), *this, "movement list hand-over");
            return;
        }
        using ledger::Kind;
        const Kind kind = Kind(kindNo);
        const QString partNo = gridValue(row, QStringLiteral("Part_NO")).toString();
        const qint32 qty = qint32(gridValue(row, QStringLiteral("min_qty")).toLongLong());
        const QString refNo = gridValue(row, QStringLiteral("ref_no")).toString();

        // The row by its id, as listed: a row deleted or corrected since the
        // search is no longer the one the user saw, and nothing opens.
        const qint64 id = gridValue(row, QStringLiteral("id")).toLongLong();
        // stillListed gets the id with the part, kind, quantity and flag the grid shows; an empty
        // result means the row no longer matches, and for an adjustment its value is the reason
        // handed on.
        const std::optional<QString> rsn = lists::stillListed(st_.gConn, {id, partNo, kindNo, qty, flag});
        if (!rsn)
            return;
        if (!st_.windows || !st_.windows->isRegistered(target))
            return;
        // Set before the window opens: refreshFromCorrection does nothing until this flag is true.
        whoCall = true;
        const QString reason = kind == Kind::Adjust ? *rsn : QString();

        // The order is close, get, setHandOver, open, fillBoxes: the hand-over is on the window
        // before it opens, and the boxes are filled after.
        st_.windows->close(target);
        auto* cw = dynamic_cast<CorrectionWindow*>(st_.windows->get(target));
        if (!cw)
            return;
        CorrectionHandOver h;
        h.id = id;
        h.oldQty = qty;
        h.isBalance = flag;
        // An adjustment carries its old reason; every other kind carries its old reference number.
        if (kind == Kind::Adjust)
            h.oldRsn = reason;
        else
            h.oldRefNo = refNo;
        // The correction window calls this after it wrote, to rerun this list's search.
        h.refreshList = [this] { refreshFromCorrection(); };
        cw->setHandOver(h);
        st_.windows->open(target);
        // The fifth box takes the reason for an adjustment, otherwise the reference number; the
        // date keeps its seconds.
        cw->fillBoxes(partNo, gridValue(row, QStringLiteral("Part_Name")).toString(), QString::number(qty),
                      gridValue(row, QStringLiteral("balance")).toString(), kind == Kind::Adjust ? reason : refNo,
                      rowDate.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")),
                      gridValue(row, QStringLiteral("staff")).toString());
    } catch (const std::exception& e) {
        // The hand-over ends silently.
        feedback::logFailure(e, "movement list hand-over");
    }
}

void FrmPtSchListMH::refreshFromCorrection() {
    if (!whoCall)
        return;
    // A closed list is opened by its registry name and then hidden, so the search has a window to
    // fill without the list appearing.
    if (!isLoaded() && st_.windows) {
        // Loaded afresh but not shown: the next opening shows this result.
        st_.windows->open(name());
        if (QMdiSubWindow* sub = st_.windows->subWindow(name()))
            sub->hide();
        else if (widget())
            widget()->hide();
    }
    cmdSch_Click();
}
