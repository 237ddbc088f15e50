#include "client/queries/FrmSchInfoINa.h"

#include "client/foundation/AppState.h"
#include "client/foundation/Codes.h"
#include "client/foundation/FormUtil.h"
#include "client/foundation/Log.h"
#include "client/foundation/WindowRegistry.h"
#include "client/queries/SpreadsheetExport.h"
#include "client/stock/FrmPtUpdDel.h"
#include "client/stock/PartCodeReceiver.h"
#include "platform/odbc/RecordsetModel.h"

#include "ui_FrmSchInfoINa.h"

#include <QComboBox>
#include <QHeaderView>
#include <QTableView>

FrmSchInfoINa::FrmSchInfoINa(AppState& st) : SearchWindow(st, QStringLiteral("FrmSchInfoINa")) {}

QWidget* FrmSchInfoINa::createControls() {
    auto* w = new QWidget;
    Ui::FrmSchInfoINa ui;
    ui.setupUi(w);
    wireControls(w);
    return w;
}

const std::vector<SearchWindow::Criterion>& FrmSchInfoINa::criteria() const {
    // In the order of their checks.
    static const std::vector<Criterion> c = {
        {"chkPartNo", "Combo1", Input::GoodsCode, 308, true, "part_no"},
        {"chkPartName", "txtPartName", Input::Text, 309, false, "part_name"},
        {"chkMchMod", "txtMchMod", Input::Text, 322, true, "goods_model"},
        {"chkLocation", "txtLocation", Input::Text, 364, false, "location"},
        {"chkpartMkName", "txtpartMkName", Input::Text, 319, true, "mk_name"},
        {"chkUser", "cmbUsers", Input::User, 310, false, "filler"},
        {"chkDate", "DTPicker1", Input::Date, 311, false, "indate"},
    };
    return c;
}

QString FrmSchInfoINa::statementHead() const {
    return QStringLiteral(
        "select Part_No, Part_Name, Part_desc, goods_model, mk_name, safety_num, location, inDate, filler "
        "from verezover.tb_part where Part_No is not null");
}

QString FrmSchInfoINa::statementTail() const { return QStringLiteral(" order by part_no, part_name"); }

void FrmSchInfoINa::LoadInfoCaptions() {
    if (!st_.gLangRs)
        throw odbc::DbError(odbc::DbError::Kind::Usage, QStringLiteral("语言表未打开"));
    odbc::Recordset& rs = *st_.gLangRs;
    for (int id = 503; id <= 510; ++id) {
        rs.setFilter(QStringLiteral("id"), QVariant(qlonglong(id)));
        if (rs.eof())
            throw odbc::DbError(odbc::DbError::Kind::Usage, QStringLiteral("语言表中没有第 %1 号文字").arg(id));
        const QVariant v = rs.field(st_.langColumn());
        infoCaps_[id - 503] = (v.isNull() || !v.isValid()) ? QString(QLatin1String("")) : v.toString();
    }
    infoCapsSet_ = true;
}

void FrmSchInfoINa::layoutGrid() {
    if (!infoCapsSet_)
        LoadInfoCaptions();
    infoCaps_[8] = QStringLiteral("filler");
    SetGridCaptionWidth(grid());
    if (QTableView* g = grid(); g && g->horizontalHeader()->count() > 8)
        g->horizontalHeader()->resizeSection(8, twipsToPixelsX(800, g));
}

void FrmSchInfoINa::exportResult() {
    try {
        if (!infoCapsSet_)
            LoadInfoCaptions();
    } catch (const odbc::DbError& e) {
        showError(e.description());
        return;
    }
    QStringList caps;
    for (const QString& c : infoCaps_)
        caps << c;
    ExportToExcel(resultIsOpen() ? sRs().get() : nullptr, QStringLiteral("schResult"), caps);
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
        if (model() && model()->recordset() == result_) {
            model()->refresh();
            restoreGridLayout();
            SetGridCaptionWidth(grid());
        }
    } catch (const odbc::DbError& e) {
        // The edit itself succeeded; the list shows what it had.
        qCWarning(lcClient).noquote() << "goods list refresh after an edit:" << e.what();
    }
}

QString FrmSchInfoINa::pickTarget(short pickFor) {
    switch (pickFor) {
        case pickfor::kStockIn:
            return QStringLiteral("FrmPtIN");
        case pickfor::kStockOut:
            return QStringLiteral("FrmPtOUT");
        case pickfor::kReturn:
            return QStringLiteral("FrmPtBACK");
        case pickfor::kAdjust:
            return QStringLiteral("FrmPtAdjust");
        default:
            return {};
    }
}

bool FrmSchInfoINa::mayEdit(short role, short days, const QDateTime& created, const QDateTime& now) {
    if (role == userlevel::kGuest)
        return false;
    if (role != userlevel::kNormal)
        return true;
    const QDateTime limit(created.date().addDays(days), QTime(0, 0));
    const QDateTime minute(now.date(), QTime(now.time().hour(), now.time().minute()));
    return minute <= limit;
}

void FrmSchInfoINa::DataGrid1_DblClick() {
    if (st_.gUserRole == userlevel::kGuest)
        return;
    const int row = currentGridRow();
    if (row < 0)
        return;
    try {
        if (!pickTarget(st_.gPickFor).isEmpty())
            pick(gridValue(row, 0).toString());
        else
            edit(row);
    } catch (const std::exception& e) {
        // The hand-overs end silently.
        qCWarning(lcClient).noquote() << "goods list hand-over:" << e.what();
    }
}

void FrmSchInfoINa::pick(const QString& partNo) {
    st_.gPickedPartNo = partNo;
    const QString target = pickTarget(st_.gPickFor);
    if (st_.windows) {
        // A window closed meanwhile loads afresh here.
        MdiForm* f = st_.windows->open(target);
        if (auto* r = dynamic_cast<PartCodeReceiver*>(f))
            r->receivePickedPartNo(st_.gPickedPartNo);
        if (f)
            if (auto* c = f->control<QComboBox>(QStringLiteral("Combo1")))
                c->setFocus();
    }
    st_.gPickFor = pickfor::kNone;
    unload();
}

void FrmSchInfoINa::edit(int row) {
    if (st_.windows)
        st_.windows->close(QStringLiteral("FrmPtUpdDel"));
    st_.gEditPartNo = gridValue(row, 0).toString();
    const QDateTime created = gridValue(row, 7).toDateTime();
    if (!created.isValid())
        return;
    if (!mayEdit(st_.gUserRole, st_.gChgErrDays, created, clock()))
        return;
    const QVariant num = st_.gConn.scalar(
        QStringLiteral("select count(*) as num from verezover.tb_part where part_no = ?"), {st_.gEditPartNo});
    if (num.toLongLong() != 1 || !st_.windows)
        return;
    if (auto* upd = st_.windows->get<FrmPtUpdDel>(QStringLiteral("FrmPtUpdDel")))
        upd->refreshGoodsList = [this] { refreshAfterEdit(); };
    st_.windows->open(QStringLiteral("FrmPtUpdDel"));
}
