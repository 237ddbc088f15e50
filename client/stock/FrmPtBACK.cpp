#include "client/stock/FrmPtBACK.h"

#include "ui_FrmPtBACK.h"

#include "client/foundation/AppState.h"
#include "client/foundation/Codes.h"
#include "client/foundation/FormUtil.h"
#include "client/foundation/Language.h"
#include "client/stock/EntryCommon.h"
#include "platform/odbc/Odbc.h"
#include "platform/prompt/Prompt.h"

#include <QStyle>

FrmPtBACK::FrmPtBACK(AppState& st)
    : EntryWindow(st, QStringLiteral("FrmPtBACK"),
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
    QWidget* w = setUpControls(ui, &Ui::FrmPtBACK::Picture1, QStyle::SP_ArrowBack, &Ui::FrmPtBACK::txtOutDate);
    // Enter in the document number moves on to the save button.
    installEnterAsTab(ui->txtRefNo);
    return w;
}

std::optional<qint64> FrmPtBACK::returnLimit(AppState& st, const QString& partNo, const QString& person) {
    // The latest stock-out row itself: time stamps have minute resolution, so
    // the row with the greatest id breaks a tie within the minute.
    const odbc::Recordset rs =
        st.gConn.query(QStringLiteral("SELECT min_qty FROM tb_store WHERE actions=? AND part_no=? AND staff=? "
                                      "ORDER BY t_date DESC, id DESC LIMIT 1"),
                       {int(ledger::Kind::StockOut), partNo, person});
    if (rs.recordCount() == 0)
        return std::nullopt;
    return rs.value(0, 0).toLongLong();
}

bool FrmPtBACK::checkOwn(const partcode::Item& item, qint32 qty) {
    const QString person = entry::isEngrecord(st_) ? ui->Combo2->currentText() : st_.gUserID;
    const std::optional<qint64> limit = returnLimit(st_, item.partNo, person);
    if (!limit) {
        prompt::message(LangText(st_, msgid::kNoStockOutToReturn), caption(), prompt::Icon::Critical,
                        prompt::Buttons::Ok, prompt::Answer::Ok, widget());
        return false;
    }
    if (qty > *limit) {
        prompt::message(QStringLiteral("退库数量多于最后一次出库！"), QStringLiteral("退库单数量有误！"),
                        prompt::Icon::Critical, prompt::Buttons::Ok, prompt::Answer::Ok, widget());
        if (ui) {
            ui->txtQty->setFocus();
            ui->txtQty->selectAll();
        }
        return false;
    }
    return true;
}
