#include "client/stock/FrmPtBackEditDel.h"

#include "ui_FrmPtBackEditDel.h"

#include "client/foundation/AppState.h"
#include "client/foundation/FormUtil.h"
#include "platform/odbc/Odbc.h"
#include "platform/prompt/Prompt.h"

#include <stdexcept>

namespace {
const QString kCaption = QStringLiteral("退库单修改与删除");
}

FrmPtBackEditDel::FrmPtBackEditDel(AppState& st)
    : CorrectionWindow(st, QStringLiteral("FrmPtBackEditDel"),
                       {ledger::Kind::Return, kCaption, QStringLiteral("退库单修改与删除"),
                        QStringLiteral("退库修改与删除成功！"),
                        QStringLiteral("退库单修改与删除成功！"), true}) {}

FrmPtBackEditDel::~FrmPtBackEditDel() = default;

QWidget* FrmPtBackEditDel::createControls() {
    auto* w = new QWidget;
    ui = std::make_unique<Ui::FrmPtBackEditDel>();
    ui->setupUi(w);
    wireControls(w);
    installPositiveQtyFilter(ui->txtQty);
    // Enter in the reference box does nothing here.
    return w;
}

qint64 FrmPtBackEditDel::lastStockOutQty(odbc::Connection& c, const QString& partNo,
                                         const QString& staff) {
    const QVariant t = c.scalar(
        QStringLiteral("select max(t_date) as tdate from tb_store where actions=2 and part_no=? and staff=?"),
        {partNo, staff});
    if (!t.isValid() || t.isNull())
        throw std::runtime_error("no stock-out of this item by this person");
    const QVariant q = c.scalar(
        QStringLiteral("select min_qty from tb_store where part_no=? and staff=? and t_date=? limit 1"),
        {partNo, staff, t});
    if (!q.isValid() || q.isNull())
        throw std::runtime_error("no stock-out of this item by this person");
    return q.toLongLong();
}

bool FrmPtBackEditDel::CheckInput() {
    if (!checkPartExists())
        return false;
    refToFullWidth();
    const qint32 q = ledger::roundQuantity(qtyValue());
    if (q == 0) {
        prompt::message(msg(295), caption(), prompt::Icon::Exclamation, prompt::Buttons::Ok,
                        prompt::Answer::Ok, widget());
        return false;
    }
    if (!checkQtyIsNumber())
        return false;
    qint64 last = 0;
    try {
        last = lastStockOutQty(st_.gConn, partNo(), ui->txtUser->text());
    } catch (const std::runtime_error& e) {
        if (dynamic_cast<const odbc::DbError*>(&e))
            throw;
        // The person has no stock-out of the item at all: the limit is unknown.
        throw std::runtime_error(msg(481).toStdString());
    }
    if (q > last) {
        prompt::message(msg(483), caption(), prompt::Icon::Critical, prompt::Buttons::Ok,
                        prompt::Answer::Ok, widget());
        ui->txtQty->setFocus();
        ui->txtQty->selectAll();
        return false;
    }
    return true;
}
