/*
 * Runs the goods list window: the shared criteria controls plus the maker and location boxes,
 * seven criteria over lists::goodsList, and a grid whose captions 0 to 7 come from language
 * headings 503 to 510. A double-click goes through pickTarget. With a pick pending, the row's code
 * goes to the waiting entry window and the list closes. Otherwise the goods edit window opens
 * after several checks, with a callback that requeries this list. infoCapsSet_ keeps the headings
 * loaded until ownPresets clears it.
 */
#include "client/queries/FrmSchInfoINa.h"

#include "client/foundation/AppState.h"
#include "client/foundation/Codes.h"
#include "client/foundation/Feedback.h"
#include "client/foundation/FormUtil.h"
#include "client/foundation/Language.h"
#include "client/foundation/Users.h"
#include "client/foundation/WindowRegistry.h"
#include "client/queries/ListReads.h"
#include "client/queries/SpreadsheetExport.h"
#include "client/stock/FrmPtUpdDel.h"
#include "client/stock/PartCodeReceiver.h"
#include "platform/odbc/RecordsetModel.h"

#include "ui_FrmSchInfoINa.h"

#include <QHeaderView>
#include <QTableView>

FrmSchInfoINa::FrmSchInfoINa(AppState& st) : SearchWindow(st, wnd::FrmSchInfoINa) {}

FrmSchInfoINa::~FrmSchInfoINa() = default;

QWidget* FrmSchInfoINa::createControls() {
    auto* w = new QWidget;
    Ui::FrmSchInfoINa& u = ui.setUp(*this, w);
    Controls c = sharedControls(u);
    // The goods list's own: the maker (its Names in lower case) and the location.
    c.chkPartMkName = u.chkpartMkName;
    c.txtPartMkName = u.txtpartMkName;
    c.chkLocation = u.chkLocation;
    c.txtLocation = u.txtLocation;
    wireControls(w, c);
    return w;
}

std::vector<SearchWindow::Criterion> FrmSchInfoINa::makeCriteria(const Controls& c) const {
    // In the order of their checks.
    return {
        {c.chkPartNo, c.Combo1, Input::GoodsCode, 308, true, "part_no"},
        {c.chkPartName, c.txtPartName, Input::Text, 309, false, "part_name"},
        {c.chkMchMod, c.txtMchMod, Input::Text, 322, true, "goods_model"},
        {c.chkLocation, c.txtLocation, Input::Text, 364, false, "location"},
        {c.chkPartMkName, c.txtPartMkName, Input::Text, 319, true, "mk_name"},
        {c.chkUser, c.cmbUsers, Input::User, 310, false, "filler"},
        {c.chkDate, c.DTPicker1, Input::Date, 311, false, "indate"},
    };
}

odbc::PagedSelect FrmSchInfoINa::statement() const { return lists::goodsList(); }

// Heading ids map onto slots by subtracting 503, so id 503 fills slot 0 and id 510 fills slot 7;
// slots 8 to 15 are left as they are.
void FrmSchInfoINa::LoadInfoCaptions() {
    for (int id = 503; id <= 510; ++id)
        infoCaps_[id - 503] = LangHeading(st_, id);
    infoCapsSet_ = true;
}

void FrmSchInfoINa::layoutGrid() {
    if (!infoCapsSet_)
        LoadInfoCaptions();
    // Slot 8 is set on every layout, after any heading load, so it is not lost when slots 0 to 7
    // are loaded again.
    infoCaps_[8] = QStringLiteral("filler");
    SetGridCaptionWidth(grid());
    // Column 8 (filler in goodsList) gets 800 twips here, apart from the width table in
    // SetGridCaptionWidth.
    if (QTableView* g = grid(); g && g->horizontalHeader()->count() > 8)
        g->horizontalHeader()->resizeSection(8, twipsToPixelsX(800, g));
}

void FrmSchInfoINa::exportResult() {
    try {
        if (!infoCapsSet_)
            LoadInfoCaptions();
    } catch (const odbc::DbError& e) {
        feedback::showFailure(e, AppState::kShortTitle, *this, "goods list export captions");
        return;
    }
    QStringList caps;
    // All 16 slots go to the export: slot 8 holds filler only once layoutGrid has run, and slots
    // never filled go as empty strings.
    for (const QString& c : infoCaps_)
        caps << c;
    ExportToExcel(resultIsOpen() ? sRs() : nullptr, QStringLiteral("schResult"), caps);
}

void FrmSchInfoINa::SetGridCaptionWidth(QTableView* Grid) {
    if (!Grid)
        return;
    static const int widths[] = {700, 900, 900, 600, 600, 600, 800, 1300};
    QHeaderView* h = Grid->horizontalHeader();
    for (int c = 0; c < 8 && c < h->count(); ++c)
        h->resizeSection(c, twipsToPixelsX(widths[c], Grid));
    Grid->verticalHeader()->setDefaultSectionSize(twipsToPixelsY(300, Grid));
    if (auto* m = qobject_cast<odbc::RecordsetModel*>(Grid->model())) {
        QStringList caps;
        for (int c = 0; c < 8; ++c)
            caps << infoCaps_[c];
        // Column 8 keeps the field's own name.
        caps << QString();
        m->setCaptions(caps);
    }
}

void FrmSchInfoINa::refreshAfterEdit() {
    if (!resultIsOpen())
        return;
    try {
        result_->requery();
        // The grid may meanwhile show another recordset. Only when it still shows result_ is it
        // refreshed and laid out again: the saved layout first, then the fixed widths and captions
        // of columns 0 to 7 over it.
        if (model() && model()->recordset() == result_) {
            model()->refresh();
            restoreGridLayout();
            SetGridCaptionWidth(grid());
        }
    } catch (const odbc::DbError& e) {
        // The edit itself succeeded; the list shows what it had.
        feedback::logFailure(e, "goods list refresh after an edit");
    }
}

QString FrmSchInfoINa::pickTarget(short pickFor) {
    switch (pickFor) {
        case pickfor::kStockIn:
            return wnd::FrmPtIN;
        case pickfor::kStockOut:
            return wnd::FrmPtOUT;
        case pickfor::kReturn:
            return wnd::FrmPtBACK;
        case pickfor::kAdjust:
            return wnd::FrmPtAdjust;
        default:
            return {};
    }
}

void FrmSchInfoINa::DataGrid1_DblClick() {
    // Guests can neither pick nor edit, and a row of -1 means there is no current row, so both
    // cases end here.
    if (st_.gUserRole == userlevel::kGuest)
        return;
    const int row = currentGridRow();
    if (row < 0)
        return;
    try {
        // A non-empty target means an entry window awaits a pick, so the row's Part_No is handed
        // over instead of the edit window opening.
        if (!pickTarget(st_.gPickFor).isEmpty())
            pick(gridValue(row, QStringLiteral("Part_No")).toString());
        else
            edit(row);
    } catch (const std::exception& e) {
        // The hand-overs end silently.
        feedback::logFailure(e, "goods list hand-over");
    }
}

void FrmSchInfoINa::pick(const QString& partNo) {
    // The code is kept in gPickedPartNo and is also handed straight to the receiver below.
    st_.gPickedPartNo = partNo;
    const QString target = pickTarget(st_.gPickFor);
    if (st_.windows) {
        // A window closed meanwhile loads afresh here.
        MdiForm* f = st_.windows->open(target);
        // The receiver puts the code into its code box and gives that box the focus.
        if (auto* r = dynamic_cast<PartCodeReceiver*>(f))
            r->receivePickedPartNo(st_.gPickedPartNo);
    }
    // Clearing gPickFor ends the pick even when there is no window registry, so the next
    // double-click edits; then this list closes.
    st_.gPickFor = pickfor::kNone;
    unload();
}

void FrmSchInfoINa::edit(int row) {
    // Any open edit window closes first, so the open at the end starts it afresh for the new code.
    if (st_.windows)
        st_.windows->close(wnd::FrmPtUpdDel);
    st_.gEditPartNo = gridValue(row, QStringLiteral("Part_No")).toString();
    const QDateTime created = gridValue(row, QStringLiteral("inDate")).toDateTime();
    // Each of these ends the edit silently: a row without a valid creation time, a refusal by
    // users::mayEditGoods (given the role, gChgErrDays, the creation time and the clock), or a
    // code that is not exactly one goods item. gEditPartNo is already set by then.
    if (!created.isValid())
        return;
    if (!users::mayEditGoods(st_.gUserRole, st_.gChgErrDays, created, clock()))
        return;
    if (!lists::goodsOnFile(st_.gConn, st_.gEditPartNo) || !st_.windows)
        return;
    // The callback is set only when the registry already holds the edit window. It lets that
    // window requery this list after it saved or deleted.
    if (auto* upd = st_.windows->get<FrmPtUpdDel>(wnd::FrmPtUpdDel))
        upd->refreshGoodsList = [this] { refreshAfterEdit(); };
    st_.windows->open(wnd::FrmPtUpdDel);
}
