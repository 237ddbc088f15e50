#include "client/stock/FrmPtOutEditDel.h"

#include "ui_FrmPtOutEditDel.h"

#include "client/foundation/AppState.h"
#include "client/foundation/FormUtil.h"
#include "client/foundation/WindowNames.h"
#include "platform/prompt/Prompt.h"

namespace {
const QString kCaption = QStringLiteral("出库修改与删除");
}

FrmPtOutEditDel::FrmPtOutEditDel(AppState& st)
    : CorrectionWindow(st, wnd::FrmPtOutEditDel,
                       {ledger::Kind::StockOut, kCaption, QString(), QStringLiteral("出库修改与删除成功！"),
                        QStringLiteral("出库修改与删除成功！"), false}) {}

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
    if (balanceValue() < double(extra))
        return refuse(QStringLiteral("出库数量比库存量大！"), QStringLiteral("数量填写错误！"),
                      prompt::Icon::Exclamation);
    return true;
}
