#include "client/queries/FrmPtSchListMH.h"

#include "client/foundation/AppState.h"
#include "client/foundation/Codes.h"
#include "client/foundation/FormUtil.h"
#include "client/foundation/Log.h"
#include "client/foundation/WindowRegistry.h"
#include "client/queries/SpreadsheetExport.h"
#include "client/stock/CorrectionWindow.h"
#include "platform/odbc/RecordsetModel.h"
#include "platform/prompt/Prompt.h"

#include "ui_FrmPtSchListMH.h"

#include <QHeaderView>
#include <QMdiSubWindow>
#include <QRadioButton>
#include <QTableView>

FrmPtSchListMH::FrmPtSchListMH(AppState& st) : SearchWindow(st, QStringLiteral("FrmPtSchListMH")) {}

QWidget* FrmPtSchListMH::createControls() {
    auto* w = new QWidget;
    Ui::FrmPtSchListMH ui;
    ui.setupUi(w);
    wireControls(w);
    return w;
}

const std::vector<SearchWindow::Criterion>& FrmPtSchListMH::criteria() const { return movementListCriteria(); }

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

QString FrmPtSchListMH::statementHead() const {
    // The row id comes last, beside the fourteen fields: the hand-over opens
    // exactly the row that was double-clicked.
    return QStringLiteral("select ") + (readsMovementsFirst() ? QStringLiteral("straight_join ") : QString()) +
           QStringLiteral("a.part_no as Part_NO, b.part_name as Part_Name, ") + kindNameColumn() +
           QStringLiteral(
               ", "
               "a.min_qty as min_qty, a.balance as balance, "
               "case when a.isBalance = 'Y' then '是' else '否' end as isbalance, "
               "b.location as location, a.menu as ref_no, a.fill_date as fill_date, a.staff as staff, "
               "a.aj_rsn as aj_rsn, b.safety_num as safety_num, b.goods_model as goods_model, b.mk_name as mk_name, "
               "a.id as id "
               "from verezover.tb_store a, verezover.tb_part b where a.part_no = b.part_no");
}

QString FrmPtSchListMH::statementTail() const { return QStringLiteral(" order by a.part_no, a.fill_date, a.id"); }

// Equal to a.part_no through the join; the server counts the goods' own key
// in its index order, where a.part_no would take a temporary table.
QString FrmPtSchListMH::pageKey() const { return QStringLiteral("b.part_no"); }

// Read movements first, the server sorts them without a temporary table,
// about twice as fast over the whole table; pages by ranges of their key keep
// that plan. A goods criterion (or a stock level, read from the goods'
// current-balance rows) picks out few items: those are read first.
bool FrmPtSchListMH::readsMovementsFirst() const {
    for (const char* goods : {"chkPartName", "chkPartMkName", "chkMchMod", "chkMore", "chkLess"})
        if (isTicked(QString::fromLatin1(goods)))
            return false;
    return true;
}

odbc::Connection::KeyRanges FrmPtSchListMH::pageRanges() const {
    if (!readsMovementsFirst())
        return {};
    return {QStringLiteral("a.id"), QStringLiteral("verezover.tb_store")};
}

void FrmPtSchListMH::addOwnConditions(CriteriaBuilder& b) { addStockLevelAndKindConditions(b); }

void FrmPtSchListMH::ownPresets() {
    // Option1_0 .. Option1_3 in the order of the kinds; Option1_4 is 全部.
    const int k = st_.gSchKind;
    const int option = (k >= schkind::kStockIn && k <= schkind::kAdjust) ? k : 4;
    if (auto* o = control<QRadioButton>(QStringLiteral("Option1_%1").arg(option)))
        o->setChecked(true);
}

void FrmPtSchListMH::layoutGrid() {
    QTableView* g = grid();
    if (!g)
        return;
    static const int widths[] = {1200, 1200, 1200, 800, 800, 1200, 1200, 1200, 1200, 1200, 1200};
    QHeaderView* h = g->horizontalHeader();
    for (int c = 0; c < 11 && c < h->count(); ++c) {
        h->setSectionHidden(c, false);
        h->resizeSection(c, twipsToPixelsX(widths[c], g));
    }
    centreColumns(0, 10);
    g->verticalHeader()->setDefaultSectionSize(twipsToPixelsY(300, g));
    model()->setCaptions(captionList().mid(0, 11));
    const int kind = selectedKind();
    // The reason column: adjustments, or all kinds.
    h->setSectionHidden(10, !(kind == int(ledger::Kind::Adjust) || kind == 0));
    for (int c = 11; c < 14 && c < h->count(); ++c)
        h->setSectionHidden(c, true);
}

void FrmPtSchListMH::exportResult() {
    // The fourteen fields, without the row id that follows them.
    ExportToExcel(resultIsOpen() ? result().get() : nullptr, QStringLiteral("schResult"), captionList(),
                  int(fieldList().size()));
}

void FrmPtSchListMH::cmdSch_Click() { SearchWindow::cmdSch_Click(); }

QString FrmPtSchListMH::correctionWindowOf(const QString& kindLabel) {
    if (kindLabel == QStringLiteral("入库"))
        return QStringLiteral("FrmPtINEditDel");
    if (kindLabel == QStringLiteral("出库"))
        return QStringLiteral("FrmPtOutEditDel");
    if (kindLabel == QStringLiteral("退库"))
        return QStringLiteral("FrmPtBackEditDel");
    if (kindLabel == QStringLiteral("调整"))
        return QStringLiteral("FrmPtAdjustEditDel");
    return {};
}

bool FrmPtSchListMH::mayCorrect(short role, short days, const QDate& rowDate, const QDate& today) {
    if (role == userlevel::kGuest)
        return false;
    if (role == userlevel::kNormal && rowDate.addDays(days) < today)
        return false;
    return true;
}

void FrmPtSchListMH::DataGrid1_DblClick() {
    if (st_.gUserRole == userlevel::kGuest)
        return;
    try {
        const int row = currentGridRow();
        if (row < 0)
            return;
        const QDateTime rowDate = gridValue(row, 8).toDateTime();
        if (!rowDate.isValid())
            return;
        if (!mayCorrect(st_.gUserRole, st_.gChgErrDays, rowDate.date(), clock().date()))
            return;
        const bool flag = gridValue(row, 5).toString() == QStringLiteral("是");
        const QString target = correctionWindowOf(gridValue(row, 2).toString());
        if (target.isEmpty()) {
            prompt::message(QStringLiteral("error！"), caption(), prompt::Icon::Critical, prompt::Buttons::Ok,
                            prompt::Answer::Ok, widget());
            return;
        }
        using ledger::Kind;
        const QString label = gridValue(row, 2).toString();
        const Kind kind = label == QStringLiteral("入库")   ? Kind::StockIn
                          : label == QStringLiteral("出库") ? Kind::StockOut
                          : label == QStringLiteral("退库") ? Kind::Return
                                                            : Kind::Adjust;
        const QString partNo = gridValue(row, 0).toString();
        const qint32 qty = qint32(gridValue(row, 3).toLongLong());

        // The row by its id, as listed: a row deleted or corrected since the
        // search is no longer the one the user saw, and nothing opens.
        const qint64 id = model()->recordset()->value(row, QStringLiteral("id")).toLongLong();
        odbc::Recordset found = st_.gConn.query(
            QStringLiteral("select id, aj_rsn as rsn from verezover.tb_store where id = ? and part_no = ? "
                           "and actions = ? and min_qty = ? and isbalance = ?"),
            {id, partNo, int(kind), qty, flag ? QStringLiteral("Y") : QStringLiteral("N")});
        if (found.recordCount() != 1)
            return;
        if (!st_.windows || !st_.windows->isRegistered(target))
            return;
        whoCall = true;
        const QString reason = kind == Kind::Adjust ? found.value(0, 1).toString() : QString();

        st_.windows->close(target);
        auto* cw = dynamic_cast<CorrectionWindow*>(st_.windows->get(target));
        if (!cw)
            return;
        CorrectionHandOver h;
        h.id = id;
        h.oldQty = qty;
        h.isBalance = flag;
        if (kind == Kind::Adjust)
            h.oldRsn = reason;
        else
            h.oldRefNo = gridValue(row, 7).toString();
        h.refreshList = [this] { refreshFromCorrection(); };
        cw->setHandOver(h);
        st_.windows->open(target);
        cw->fillBoxes(partNo, gridValue(row, 1).toString(), QString::number(qty), gridValue(row, 4).toString(),
                      kind == Kind::Adjust ? reason : gridValue(row, 7).toString(),
                      rowDate.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")), gridValue(row, 9).toString());
    } catch (const std::exception& e) {
        // The hand-over ends silently.
        qCWarning(lcClient).noquote() << "movement list hand-over:" << e.what();
    }
}

void FrmPtSchListMH::refreshFromCorrection() {
    if (!whoCall)
        return;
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
