#include "client/stock/FrmPtOutEditDel.h"

#include "ui_FrmPtOutEditDel.h"

#include "client/foundation/AppState.h"
#include "client/foundation/FormUtil.h"
#include "client/foundation/WindowNames.h"
#include "platform/prompt/Prompt.h"

namespace {
const QString kCaption = QStringLiteral("出库修改与删除");
// The title of the success box after a save and after a delete alike.
const QString kDoneTitle = QStringLiteral("出库修改与删除成功！");
}  // namespace

FrmPtOutEditDel::FrmPtOutEditDel(AppState& st)
    : CorrectionWindow(st, wnd::FrmPtOutEditDel,
                       {ledger::Kind::StockOut, kCaption, QString(), kDoneTitle, kDoneTitle, false}) {}

FrmPtOutEditDel::~FrmPtOutEditDel() = default;

QWidget* FrmPtOutEditDel::createControls() {
    QWidget* w = setUpControls(ui, nullptr);
    installEnterAsTab(ui->txtRefNo);
    return w;
}

bool FrmPtOutEditDel::CheckInput() {
    refToFullWidth();
    if (!checkQtyIsNumber())
        return false;
    // The listed balance must cover the extra quantity taken out.
    const qint64 extra = qint64(ledger::roundQuantity(qtyValue())) - oldQty;
    if (!ledger::coversStockOut(balanceValue(), double(extra)))
        return refuse(ledger::kStockOutAboveBalanceText, ledger::kStockOutAboveBalanceTitle, prompt::Icon::Exclamation);
    return true;
}
