#include "client/stock/FrmPtAdjust.h"

#include "ui_FrmPtAdjust.h"

#include "client/foundation/AppState.h"
#include "client/foundation/BusyCursor.h"
#include "client/foundation/FormUtil.h"
#include "client/foundation/Language.h"
#include "client/stock/EntryCommon.h"
#include "client/stock/Ledger.h"
#include "client/stock/PartCodePicker.h"
#include "platform/odbc/Odbc.h"
#include "platform/prompt/Prompt.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>

namespace {

const QString kCaption = QStringLiteral("调整库存");
const QString kCheckTitle = QStringLiteral("调整库存量");

// Only blanks are trimmed: a reason of line breaks counts as written.
QString trimSpaces(const QString& s) {
    int b = 0, e = s.size();
    while (b < e && s[b] == QLatin1Char(' '))
        ++b;
    while (e > b && s[e - 1] == QLatin1Char(' '))
        --e;
    return s.mid(b, e - b);
}

}  // namespace

FrmPtAdjust::FrmPtAdjust(AppState& st) : MdiForm(st, QStringLiteral("FrmPtAdjust")) {}

FrmPtAdjust::~FrmPtAdjust() = default;

QWidget* FrmPtAdjust::createControls() {
    auto* w = new QWidget;
    ui = std::make_unique<Ui::FrmPtAdjust>();
    ui->setupUi(w);
    ui->Picture1->setPixmap(w->style()->standardIcon(QStyle::SP_BrowserReload).pixmap(40, 40));

    picker_ = new PartCodePicker(
        st_, {ui->Combo1, ui->cmdSch, ui->txtPartName, ui->txtBalance, ui->txtUser, ui->txtInDate},
        PartCodePicker::Options{4, true});

    connect(ui->cmdSave, &QPushButton::clicked, this, &FrmPtAdjust::cmdSave_Click);
    connect(ui->cmdCancel, &QPushButton::clicked, this, &FrmPtAdjust::cmdCancel_Click);

    // A signed quantity: Enter moves on while it is not 0; the refusal keeps
    // the focus and the text as they are.
    // An input method would commit text past the key filter.
    ui->txtQty->setAttribute(Qt::WA_InputMethodEnabled, false);
    installQuantityKeyFilter(
        ui->txtQty,
        [this] {
            prompt::message(LangText(st_, 295), caption(), prompt::Icon::Critical, prompt::Buttons::Ok,
                            prompt::Answer::Ok, widget());
        },
        [this] { return leadingNumber(ui->txtQty->text()) != 0; });
    return w;
}

void FrmPtAdjust::Form_Load() {
    LoadFormLanguage(st_, widget());
    placeWindow(*this);
    ui->Combo1->setFocus();
}

QString FrmPtAdjust::caption() const { return widget() ? widget()->windowTitle() : kCaption; }

void FrmPtAdjust::receivePickedPartNo(const QString& partNo) {
    if (isLoaded() && picker_)
        picker_->receivePicked(partNo);
}

bool FrmPtAdjust::CheckInput() {
    auto exclaim = [this](const QString& text, QWidget* focus) {
        prompt::message(text, kCheckTitle, prompt::Icon::Exclamation, prompt::Buttons::Ok, prompt::Answer::Ok,
                        widget());
        if (focus && isLoaded())
            focus->setFocus();
        return false;
    };
    const auto item = partcode::exactLookup(st_.gConn, ui->Combo1->currentText());
    if (!item) {
        prompt::message(LangText(st_, 296), caption(), prompt::Icon::Critical, prompt::Buttons::Ok,
                        prompt::Answer::Ok, widget());
        return false;
    }
    QString reason = ui->txtReason->toPlainText();
    ToFullWidth(reason);
    if (reason != ui->txtReason->toPlainText())
        ui->txtReason->setPlainText(reason);

    const entry::Quantity q = entry::readQuantity(ui->txtQty->text());
    if (!q.rounded || *q.rounded == 0)
        return exclaim(QStringLiteral("请填写调整数量！"), ui->txtQty);
    if (!q.plain) {
        // "1/2" or "3x" would otherwise be read as the number at their start.
        exclaim(entry::kSignedQuantityNotANumber, ui->txtQty);
        ui->txtQty->selectAll();
        return false;
    }
    if (trimSpaces(reason).isEmpty())
        return exclaim(QStringLiteral("必须写明调整原因！"), nullptr);
    partNo_ = item->partNo;
    q_ = *q.rounded;
    return true;
}

void FrmPtAdjust::cmdSave_Click() {
    if (!isLoaded())
        return;
    try {
        if (!CheckInput())
            return;
        ledger::NewMovement m;
        m.partNo = partNo_;  // as stored: the lookup ignores case
        m.kind = ledger::Kind::Adjust;
        m.qty = q_;
        m.reason = leftChars(trimSpaces(ui->txtReason->toPlainText()), kReasonMaxChars);
        m.staff = st_.gUserID;
        m.filler = st_.gUserID;
        m.timeStamp = NowText();
        BusyCursor busy;
        ledger::appendMovement(st_.gConn, m);
    } catch (const std::exception& e) {
        entry::showRunTimeError(e, widget());
        return;
    }
    try {
        prompt::message(LangText(st_, 292), kCheckTitle, prompt::Icon::Information, prompt::Buttons::Ok,
                        prompt::Answer::Ok, widget());
        if (!isLoaded())
            return;
        picker_->ClearPartInfo();
        ui->txtQty->clear();
        ui->Combo1->clearEditText();
        ui->txtReason->clear();
        entry::recountLowStock(st_);
    } catch (const std::exception& e) {
        entry::showRunTimeError(e, widget());
    }
    if (isLoaded())
        ui->Combo1->setFocus();
}

void FrmPtAdjust::cmdCancel_Click() { unload(); }
