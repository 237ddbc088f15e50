/*
 * Corrects or deletes one recorded stock-in row through CorrectionWindow, which receives the
 * stock-in kind, the caption and the same success title for a save and a delete; this class builds
 * the controls and adds its own input check.
 */
#include "client/stock/FrmPtINEditDel.h"

#include "ui_FrmPtINEditDel.h"

#include "client/foundation/AppState.h"
#include "client/foundation/Codes.h"
#include "client/foundation/FormUtil.h"
#include "client/foundation/WindowNames.h"
#include "platform/prompt/Prompt.h"

namespace {
const QString kCaption = QStringLiteral("入库修改与删除");
// The title of the success box after a save and after a delete alike.
const QString kDoneTitle = QStringLiteral("入库修改与删除成功！");
}  // namespace

FrmPtINEditDel::FrmPtINEditDel(AppState& st)
    : CorrectionWindow(st, wnd::FrmPtINEditDel,
                       {ledger::Kind::StockIn, kCaption, QString(), kDoneTitle, kDoneTitle, false}) {}

FrmPtINEditDel::~FrmPtINEditDel() = default;

QWidget* FrmPtINEditDel::createControls() {
    QWidget* w = setUpControls(ui, &Ui::FrmPtINEditDel::cmdSch);
    installEnterAsTab(ui->txtRefNo);
    return w;
}

// Stops at the first refusal: the goods code must exist, the reference becomes full-width, and the
// rounded quantity must be above zero before it is checked as a number.
bool FrmPtINEditDel::CheckInput() {
    if (!checkPartExists())
        return false;
    refToFullWidth();
    if (ledger::roundQuantity(qtyValue()) <= 0)
        return refuse(msg(msgid::kStockInQtyZero), caption(), prompt::Icon::Exclamation);
    return checkQtyIsNumber();
}
