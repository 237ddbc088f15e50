#include "client/stock/FrmPtBACK.h"

#include "ui_FrmPtBACK.h"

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
#include <QFocusEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>

namespace {

const QString kCaption = QStringLiteral("退库");

}  // namespace

FrmPtBACK::FrmPtBACK(AppState& st) : MdiForm(st, QStringLiteral("FrmPtBACK")) {}

FrmPtBACK::~FrmPtBACK() = default;

QWidget* FrmPtBACK::createControls() {
    auto* w = new QWidget;
    ui = std::make_unique<Ui::FrmPtBACK>();
    ui->setupUi(w);
    ui->Picture1->setPixmap(w->style()->standardIcon(QStyle::SP_ArrowBack).pixmap(40, 40));

    picker_ = new PartCodePicker(
        st_, {ui->Combo1, ui->cmdSch, ui->txtPartName, ui->txtBalance, ui->txtUser, ui->txtOutDate},
        PartCodePicker::Options{3, true});

    connect(ui->cmdSave, &QPushButton::clicked, this, &FrmPtBACK::cmdSave_Click);
    connect(ui->cmdCancel, &QPushButton::clicked, this, &FrmPtBACK::cmdCancel_Click);

    // Enter moves on only with a quantity above 0; other keys than "-./0-9" are refused.
    // An input method would commit text past the key filter.
    ui->txtQty->setAttribute(Qt::WA_InputMethodEnabled, false);
    installQuantityKeyFilter(ui->txtQty, [this] {
        prompt::message(QStringLiteral("请输入一个正数！"), caption(), prompt::Icon::Critical,
                        prompt::Buttons::Ok, prompt::Answer::Ok, widget());
        if (isLoaded()) {
            ui->txtQty->setFocus();
            ui->txtQty->selectAll();
        }
    });
    ui->txtQty->installEventFilter(this);
    // Enter in the document number moves on to the save button.
    installEnterAsTab(ui->txtRefNo);
    return w;
}

void FrmPtBACK::Form_Load() {
    LoadFormLanguage(st_, widget());
    const bool eng = entry::isEngrecord(st_);
    ui->txtUser->setVisible(!eng);
    ui->Combo2->setVisible(eng);
    if (eng) {
        try {
            entry::fillStaffList(st_.gConn, ui->Combo2);
        } catch (const std::exception& e) {
            entry::showRunTimeError(e, widget());
        }
    }
    placeWindow(*this);
    ui->Combo1->setFocus();
}

QString FrmPtBACK::caption() const { return widget() ? widget()->windowTitle() : kCaption; }

void FrmPtBACK::receivePickedPartNo(const QString& partNo) {
    if (isLoaded() && picker_)
        picker_->receivePicked(partNo);
}

bool FrmPtBACK::eventFilter(QObject* watched, QEvent* event) {
    if (isLoaded() && watched == ui->txtQty && event->type() == QEvent::FocusOut) {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
            txtQty_LostFocus();
    }
    return false;
}

void FrmPtBACK::txtQty_LostFocus() {
    if (leadingNumber(ui->txtQty->text()) < 0)
        ui->txtQty->clear();
}

std::optional<qint64> FrmPtBACK::returnLimit(AppState& st, const QString& partNo, const QString& person) {
    // The latest stock-out row itself: time stamps have minute resolution, so
    // the row with the greatest id breaks a tie within the minute.
    const odbc::Recordset rs = st.gConn.query(
        QStringLiteral("SELECT min_qty FROM tb_store WHERE actions=2 AND part_no=? AND staff=? "
                       "ORDER BY t_date DESC, id DESC LIMIT 1"),
        {partNo, person});
    if (rs.recordCount() == 0)
        return std::nullopt;
    return rs.value(0, 0).toLongLong();
}

bool FrmPtBACK::CheckInput() {
    auto exclaim = [this](const QString& text, QWidget* focus) {
        prompt::message(text, caption(), prompt::Icon::Exclamation, prompt::Buttons::Ok, prompt::Answer::Ok,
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
    QString ref = ui->txtRefNo->text();
    ToFullWidth(ref);
    if (ref != ui->txtRefNo->text())
        ui->txtRefNo->setText(ref);

    const entry::Quantity q = entry::readQuantity(ui->txtQty->text());
    if (!q.rounded || *q.rounded <= 0)
        return exclaim(QStringLiteral("请填写退库数量！"), ui->txtQty);
    if (!q.plain) {
        // "1/2" or "3x" would otherwise be read as the number at their start.
        exclaim(entry::kQuantityNotANumber, ui->txtQty);
        ui->txtQty->selectAll();
        return false;
    }
    if (ref.trimmed().isEmpty())
        return exclaim(QStringLiteral("请填写退库单编码！"), ui->txtRefNo);
    if (charCount(ref) > entry::kMenuMaxChars) {
        exclaim(QStringLiteral("退库单编码不能超过%1个字符！").arg(entry::kMenuMaxChars), ui->txtRefNo);
        ui->txtRefNo->selectAll();
        return false;
    }

    const QString person = entry::isEngrecord(st_) ? ui->Combo2->currentText() : st_.gUserID;
    const std::optional<qint64> limit = returnLimit(st_, item->partNo, person);
    if (!limit) {
        prompt::message(LangText(st_, 481), caption(), prompt::Icon::Critical, prompt::Buttons::Ok,
                        prompt::Answer::Ok, widget());
        return false;
    }
    if (*q.rounded > *limit) {
        prompt::message(QStringLiteral("退库数量多于最后一次出库！"), QStringLiteral("退库单数量有误！"),
                        prompt::Icon::Critical, prompt::Buttons::Ok, prompt::Answer::Ok, widget());
        if (isLoaded()) {
            ui->txtQty->setFocus();
            ui->txtQty->selectAll();
        }
        return false;
    }
    partNo_ = item->partNo;
    q_ = *q.rounded;
    return true;
}

void FrmPtBACK::cmdSave_Click() {
    if (!isLoaded())
        return;
    try {
        if (!CheckInput())
            return;
        ledger::NewMovement m;
        m.partNo = partNo_;  // as stored: the lookup ignores case
        m.kind = ledger::Kind::Return;
        m.qty = q_;
        m.menu = ui->txtRefNo->text();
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
        prompt::message(LangText(st_, 292), QStringLiteral("退库单录入成功！"), prompt::Icon::Information,
                        prompt::Buttons::Ok, prompt::Answer::Ok, widget());
        if (!isLoaded())
            return;
        picker_->ClearPartInfo();
        ui->txtRefNo->clear();
        ui->txtQty->clear();
        ui->Combo1->clearEditText();
        entry::recountLowStock(st_);
    } catch (const std::exception& e) {
        entry::showRunTimeError(e, widget());
    }
    if (isLoaded())
        ui->Combo1->setFocus();
}

void FrmPtBACK::cmdCancel_Click() { unload(); }
