#include "client/stock/FrmPtBackEditDel.h"

#include "ui_FrmPtBackEditDel.h"

#include "client/foundation/AppState.h"
#include "client/foundation/Codes.h"
#include "client/foundation/FormUtil.h"
#include "client/stock/FrmPtBACK.h"
#include "platform/odbc/Odbc.h"
#include "platform/prompt/Prompt.h"

#include <stdexcept>

namespace {
const QString kCaption = QStringLiteral("退库单修改与删除");
}

FrmPtBackEditDel::FrmPtBackEditDel(AppState& st)
    : CorrectionWindow(st, QStringLiteral("FrmPtBackEditDel"),
                       {ledger::Kind::Return, kCaption, QStringLiteral("退库单修改与删除"),
                        QStringLiteral("退库修改与删除成功！"), QStringLiteral("退库单修改与删除成功！"), true}) {}

FrmPtBackEditDel::~FrmPtBackEditDel() = default;

QWidget* FrmPtBackEditDel::createControls() {
    auto* w = new QWidget;
    ui.setUp(*this, w);
    wireControls(w);
    // Enter in the reference box does nothing here.
    return w;
}

bool FrmPtBackEditDel::CheckInput() {
    if (!checkPartExists())
        return false;
    refToFullWidth();
    const qint32 q = ledger::roundQuantity(qtyValue());
    if (q == 0) {
        prompt::message(msg(msgid::kNotANumber), caption(), prompt::Icon::Exclamation, prompt::Buttons::Ok,
                        prompt::Answer::Ok, widget());
        return false;
    }
    if (!checkQtyIsNumber())
        return false;
    // The person's latest stock-out row, as the return entry window takes it.
    const std::optional<qint64> last = FrmPtBACK::returnLimit(st_, partNo(), ui->txtUser->text());
    if (!last)
        // The person has no stock-out of the item at all: the limit is unknown.
        throw std::runtime_error(msg(msgid::kNoStockOutToReturn).toStdString());
    if (q > *last) {
        prompt::message(msg(msgid::kReturnOverStockOut), caption(), prompt::Icon::Critical, prompt::Buttons::Ok,
                        prompt::Answer::Ok, widget());
        if (ui) {
            ui->txtQty->setFocus();
            ui->txtQty->selectAll();
        }
        return false;
    }
    return true;
}
