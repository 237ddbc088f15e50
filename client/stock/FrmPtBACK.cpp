/*
 * Return entry window: its traits ask for a positive quantity, a document number and a staff list
 * for "engrecord". Its check limits a return to the quantity of the person's latest stock-out of
 * the item, read through ledger::lastStockOutQty.
 */
#include "client/stock/FrmPtBACK.h"

#include "ui_FrmPtBACK.h"

#include "client/foundation/AppState.h"
#include "client/foundation/Codes.h"
#include "client/foundation/Feedback.h"
#include "client/foundation/FormUtil.h"
#include "client/foundation/Language.h"
#include "client/foundation/WindowNames.h"
#include "client/stock/EntryCommon.h"
#include "platform/prompt/Prompt.h"

#include <QStyle>

FrmPtBACK::FrmPtBACK(AppState& st)
    : EntryWindow(st, wnd::FrmPtBACK,
                  {.kind = ledger::Kind::Return,
                   .pickFor = pickfor::kReturn,
                   .caption = QStringLiteral("退库"),
                   .qtyMissing = QStringLiteral("请填写退库数量！"),
                   .refMissing = QStringLiteral("请填写退库单编码！"),
                   .refTooLong = QStringLiteral("退库单编码不能超过%1个字符！"),
                   .savedTitle = QStringLiteral("退库单录入成功！"),
                   .staffList = true,
                   .userBoxForEngrecord = true}) {}

FrmPtBACK::~FrmPtBACK() = default;

QWidget* FrmPtBACK::createControls() {
    // Both the document-number box and the staff list are handed to the base, so both shared
    // checks and the "engrecord" staff toggle apply.
    QWidget* w = setUpControls(ui, &Ui::FrmPtBACK::Picture1, QStyle::SP_ArrowBack, &Ui::FrmPtBACK::txtOutDate,
                               &Ui::FrmPtBACK::txtRefNo, &Ui::FrmPtBACK::Combo2);
    // Enter in the document number moves on to the save button.
    installEnterAsTab(ui->txtRefNo);
    return w;
}

bool FrmPtBACK::checkOwn(const goods::Item& item, qint32 qty) {
    // The person is the chosen staff id for "engrecord", otherwise the logged-in user.
    const QString person = entry::isEngrecord(st_) ? ui->Combo2->currentText() : st_.gUserID;
    const std::optional<qint64> limit = ledger::lastStockOutQty(st_.gConn, item.partNo, person);
    // No stock-out of the item by that person means nothing can be returned; the refusal uses the
    // critical icon and moves no focus.
    if (!limit) {
        feedback::refuse(*this, nullptr, LangText(st_, msgid::kNoStockOutToReturn), caption(), prompt::Icon::Critical);
        return false;
    }
    // With a latest stock-out of 5, a return of 5 passes and 6 is refused, with the focus put back
    // in the quantity box.
    if (qty > *limit) {
        feedback::refuse(*this, ui->txtQty, QStringLiteral("退库数量多于最后一次出库！"),
                         QStringLiteral("退库单数量有误！"), prompt::Icon::Critical);
        return false;
    }
    return true;
}
