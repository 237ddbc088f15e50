#include "client/stock/FrmPtBackEditDel.h"

#include "ui_FrmPtBackEditDel.h"

#include "client/foundation/AppState.h"
#include "client/foundation/Codes.h"
#include "client/foundation/FormUtil.h"
#include "client/foundation/WindowNames.h"
#include "platform/prompt/Prompt.h"

#include <stdexcept>

namespace {
const QString kCaption = QStringLiteral("退库单修改与删除");
}

FrmPtBackEditDel::FrmPtBackEditDel(AppState& st)
    : CorrectionWindow(st, wnd::FrmPtBackEditDel,
                       {ledger::Kind::Return, kCaption, kCaption, QStringLiteral("退库修改与删除成功！"),
                        QStringLiteral("退库单修改与删除成功！"), true}) {}

FrmPtBackEditDel::~FrmPtBackEditDel() = default;

QWidget* FrmPtBackEditDel::createControls() {
    QWidget* w = setUpControls(ui, &Ui::FrmPtBackEditDel::cmdSch);
    // Enter in the reference box does nothing here.
    return w;
}

bool FrmPtBackEditDel::CheckInput() {
    if (!checkPartExists())
        return false;
    refToFullWidth();
    const qint32 q = ledger::roundQuantity(qtyValue());
    if (q == 0)
        return refuse(msg(msgid::kNotANumber), caption(), prompt::Icon::Exclamation);
    if (!checkQtyIsNumber())
        return false;
    // The person's latest stock-out row, as the return entry window takes it.
    const std::optional<qint64> last = ledger::lastStockOutQty(st_.gConn, partNo(), ui->txtUser->text());
    if (!last)
        // The person has no stock-out of the item at all: the limit is unknown.
        throw std::runtime_error(msg(msgid::kNoStockOutToReturn).toStdString());
    if (q > *last)
        return refuse(msg(msgid::kReturnOverStockOut), caption(), prompt::Icon::Critical, ui->txtQty);
    return true;
}
