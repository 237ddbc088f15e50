/*
 * Adjustment entry window: its traits ask for a signed quantity with no document number and no
 * staff list, and it adds a required reason in txtReason. It converts the reason to full width in
 * place of a reference box, refuses a blank reason, stores the trimmed reason cut to
 * ledger::kReasonChars, and empties it after a save.
 */
#include "client/stock/FrmPtAdjust.h"

#include "ui_FrmPtAdjust.h"

#include "client/foundation/Codes.h"
#include "client/foundation/FormUtil.h"
#include "client/foundation/WindowNames.h"

#include <QStyle>

namespace {

const QString kCheckTitle = QStringLiteral("调整库存量");

}  // namespace

// A signed quantity and no document number: Enter moves on while the quantity
// is not 0, and no staff list for "engrecord".
FrmPtAdjust::FrmPtAdjust(AppState& st)
    : EntryWindow(st, wnd::FrmPtAdjust,
                  {.kind = ledger::Kind::Adjust,
                   .pickFor = pickfor::kAdjust,
                   .caption = QStringLiteral("调整库存"),
                   .qtyMissing = QStringLiteral("请填写调整数量！"),
                   .savedTitle = kCheckTitle,
                   .inputTitle = kCheckTitle,
                   .signedQty = true,
                   .userBoxForEngrecord = true}) {}

FrmPtAdjust::~FrmPtAdjust() = default;

QWidget* FrmPtAdjust::createControls() {
    // The two nullptr members leave refNo_ and staff_ null in the base, so the document-number
    // check passes and no staff box is toggled.
    return setUpControls(ui, &Ui::FrmPtAdjust::Picture1, QStyle::SP_BrowserReload, &Ui::FrmPtAdjust::txtInDate, nullptr,
                         nullptr);
}

void FrmPtAdjust::referenceToFullWidth() {
    QString reason = ui->txtReason->toPlainText();
    ToFullWidth(reason);
    if (reason != ui->txtReason->toPlainText())
        ui->txtReason->setPlainText(reason);
}

bool FrmPtAdjust::checkOwn(const goods::Item&, qint32) {
    if (trimSpaces(ui->txtReason->toPlainText()).isEmpty())
        return refuse(QStringLiteral("必须写明调整原因！"), nullptr);
    return true;
}

void FrmPtAdjust::fillMovement(ledger::NewMovement& m) {
    // Trimmed first and then cut to the column's length, so leading spaces do not take room.
    m.reason = leftChars(trimSpaces(ui->txtReason->toPlainText()), ledger::kReasonChars);
}

void FrmPtAdjust::clearOwn() { ui->txtReason->clear(); }
