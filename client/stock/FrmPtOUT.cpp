#include "client/stock/FrmPtOUT.h"

#include "ui_FrmPtOUT.h"

#include "client/foundation/AppState.h"
#include "client/foundation/BusyCursor.h"
#include "client/foundation/FormUtil.h"
#include "client/foundation/Language.h"
#include "client/foundation/WindowRegistry.h"
#include "client/stock/EntryCommon.h"
#include "client/stock/Ledger.h"
#include "client/stock/PartCodePicker.h"
#include "platform/prompt/Prompt.h"

#include <QFocusEvent>
#include <QMdiArea>
#include <QStyle>

using prompt::Icon;

namespace {

const QString kOverBalance = QStringLiteral("出库数量比库存量大！");
const QString kOverBalanceTitle = QStringLiteral("数量填写错误！");

}  // namespace

FrmPtOUT::FrmPtOUT(AppState& st) : MdiForm(st, QStringLiteral("FrmPtOUT")) {}

FrmPtOUT::~FrmPtOUT() = default;

QWidget* FrmPtOUT::createControls() {
    auto* w = new QWidget;
    ui = std::make_unique<Ui::FrmPtOUT>();
    ui->setupUi(w);
    ui->picHead->setPixmap(w->style()->standardIcon(QStyle::SP_ArrowUp).pixmap(40, 40));

    picker_ = new PartCodePicker(st_,
                                 {ui->Combo1, ui->cmdSch, ui->txtPartName, ui->txtBalance, ui->txtUser,
                                  ui->txtOutDate},
                                 {2, false});

    connect(ui->cmdSave, &QPushButton::clicked, this, &FrmPtOUT::cmdSave_Click);
    connect(ui->cmdCancel, &QPushButton::clicked, this, &FrmPtOUT::cmdCancel_Click);
    installQuantityKeyFilter(ui->txtQty, [this] { refuseQuantityKey(); });
    ui->txtQty->installEventFilter(this);
    // Enter in the document-number box does nothing here.
    return w;
}

void FrmPtOUT::Form_Load() {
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
}

QString FrmPtOUT::caption() const { return widget() ? widget()->windowTitle() : QString(); }

void FrmPtOUT::ClearPartInfo() {
    if (picker_)
        picker_->ClearPartInfo();
}

void FrmPtOUT::refuseQuantityKey() {
    prompt::message(QStringLiteral("请输入一个正数！"), caption(), Icon::Critical, prompt::Buttons::Ok,
                    prompt::Answer::Ok, widget());
    ui->txtQty->setFocus();
    ui->txtQty->selectAll();
}

void FrmPtOUT::txtQty_LostFocus() {
    if (leadingNumber(ui->txtQty->text()) < 0)
        ui->txtQty->clear();
}

bool FrmPtOUT::eventFilter(QObject* watched, QEvent* event) {
    if (ui && watched == ui->txtQty && event->type() == QEvent::FocusOut) {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
            txtQty_LostFocus();
    }
    return MdiForm::eventFilter(watched, event);
}

bool FrmPtOUT::CheckInput() {
    const QString title = caption();
    auto warn = [&](const QString& text, QWidget* focus, bool select = false) {
        prompt::message(text, title, Icon::Exclamation, prompt::Buttons::Ok, prompt::Answer::Ok, widget());
        if (focus) {
            focus->setFocus();
            if (select)
                ui->txtQty->selectAll();
        }
        return false;
    };

    const auto item = partcode::exactLookup(st_.gConn, ui->Combo1->currentText());
    if (!item) {
        prompt::message(LangText(st_, 296), title, Icon::Critical, prompt::Buttons::Ok, prompt::Answer::Ok,
                        widget());
        return false;
    }

    QString refNo = ui->txtRefNo->text();
    ui->txtRefNo->setText(ToFullWidth(refNo));

    // A fraction is rounded once here; the check and the stored row use the
    // same whole number.
    const entry::Quantity q = entry::readQuantity(ui->txtQty->text());
    const qint32 qty = q.rounded.value_or(0);
    if (!q.rounded || qty <= 0)
        return warn(QStringLiteral("请填写出库数量！"), ui->txtQty);
    if (!q.plain)
        return warn(entry::kQuantityNotANumber, ui->txtQty, true);

    if (refNo.trimmed().isEmpty())
        return warn(QStringLiteral("请填写出库单编码！"), ui->txtRefNo);
    if (charCount(refNo) > entry::kMenuMaxChars) {
        warn(QStringLiteral("出库单编码不能超过%1个字符！").arg(entry::kMenuMaxChars), ui->txtRefNo);
        ui->txtRefNo->selectAll();
        return false;
    }

    if (entry::isEngrecord(st_) && ui->Combo2->currentText().isEmpty())
        return warn(LangText(st_, 482), nullptr);

    const double shown = leadingNumber(ui->txtBalance->text());
    if (shown < qty) {
        prompt::message(kOverBalance, kOverBalanceTitle, Icon::Exclamation, prompt::Buttons::Ok,
                        prompt::Answer::Ok, widget());
        ui->txtQty->setFocus();
        ui->txtQty->selectAll();
        return false;
    }

    checkedPartNo_ = item->partNo;
    checkedQty_ = qty;
    return true;
}

void FrmPtOUT::cmdSave_Click() {
    if (!isLoaded())
        return;
    try {
        if (!CheckInput())
            return;
        ledger::NewMovement m;
        m.partNo = checkedPartNo_;
        m.kind = ledger::Kind::StockOut;
        m.qty = checkedQty_;
        m.menu = ui->txtRefNo->text();
        m.staff = st_.gUserID;
        m.filler = st_.gUserID;
        m.timeStamp = NowText();
        BusyCursor busy;
        ledger::appendMovement(st_.gConn, m);
    } catch (const ledger::LedgerError& e) {
        if (e.code() == ledger::LedgerError::Code::StockOutAboveBalance) {
            // Another workstation took stock since the lookup.
            prompt::message(kOverBalance, kOverBalanceTitle, Icon::Exclamation, prompt::Buttons::Ok,
                            prompt::Answer::Ok, widget());
            ui->txtQty->setFocus();
            ui->txtQty->selectAll();
        } else {
            entry::showRunTimeError(e, widget());
        }
        return;
    } catch (const std::exception& e) {
        entry::showRunTimeError(e, widget());
        return;
    }

    try {
        prompt::message(LangText(st_, 292), QStringLiteral("出库单填写成功！"), Icon::Information,
                        prompt::Buttons::Ok, prompt::Answer::Ok, widget());
    } catch (const std::exception& e) {
        entry::showRunTimeError(e, widget());
    }
    if (!isLoaded())
        return;
    ClearPartInfo();
    ui->txtRefNo->clear();
    ui->txtQty->clear();
    ui->Combo1->setEditText(QString());
    try {
        entry::recountLowStock(st_);
    } catch (const std::exception& e) {
        entry::showRunTimeError(e, widget());
    }
    ui->Combo1->setFocus();
}

void FrmPtOUT::cmdCancel_Click() { unload(); }

void FrmPtOUT::receivePickedPartNo(const QString& partNo) {
    if (st_.windows)
        st_.windows->open(name());
    else if (!isLoaded())
        load();
    if (picker_)
        picker_->receivePicked(partNo);
}
