/*
 * Stock-out entry built on EntryWindow. The constructor passes the stock-out kind, its pick list,
 * caption, refusal texts, success title and a staff list, and this class adds two hooks. checkOwn
 * runs before a save and refuses a quantity that the balance shown in the window does not cover.
 * explainRefusal handles the ledger's over-balance error, raised when stock left since the lookup,
 * with the same message.
 */
#include "client/stock/FrmPtOUT.h"

#include "ui_FrmPtOUT.h"

#include "client/foundation/Codes.h"
#include "client/foundation/Feedback.h"
#include "client/foundation/FormUtil.h"
#include "client/foundation/WindowNames.h"

#include <QStyle>

FrmPtOUT::FrmPtOUT(AppState& st)
    : EntryWindow(st, wnd::FrmPtOUT,
                  {.kind = ledger::Kind::StockOut,
                   .pickFor = pickfor::kStockOut,
                   .caption = QStringLiteral("出库"),
                   .qtyMissing = QStringLiteral("请填写出库数量！"),
                   .refMissing = QStringLiteral("请填写出库单编码！"),
                   .refTooLong = QStringLiteral("出库单编码不能超过%1个字符！"),
                   .savedTitle = QStringLiteral("出库单填写成功！"),
                   .staffList = true}) {}

FrmPtOUT::~FrmPtOUT() = default;

QWidget* FrmPtOUT::createControls() {
    // Enter in the document-number box does nothing here.
    return setUpControls(ui, &Ui::FrmPtOUT::picHead, QStyle::SP_ArrowUp, &Ui::FrmPtOUT::txtOutDate,
                         &Ui::FrmPtOUT::txtRefNo, &Ui::FrmPtOUT::Combo2);
}

// With the controls not built the message still shows, only without moving the focus to the
// quantity box.
void FrmPtOUT::refuseOverBalance() {
    feedback::refuse(*this, ui ? ui->txtQty : nullptr, ledger::kStockOutAboveBalanceText,
                     ledger::kStockOutAboveBalanceTitle);
}

bool FrmPtOUT::checkOwn(const goods::Item&, qint32 qty) {
    // A missing staff choice is refused before the balance is read, so that message comes first.
    if (!checkStaffChosen())
        return false;
    // The balance of the last lookup, as the window shows it.
    if (!ledger::coversStockOut(leadingNumber(ui->txtBalance->text()), qty)) {
        refuseOverBalance();
        return false;
    }
    return true;
}

// Returns false for any other ledger error, so the caller handles it; true means the refusal has
// already been shown.
bool FrmPtOUT::explainRefusal(const ledger::LedgerError& e) {
    if (e.code() != ledger::LedgerError::Code::StockOutAboveBalance)
        return false;
    // Another workstation took stock since the lookup.
    refuseOverBalance();
    return true;
}
