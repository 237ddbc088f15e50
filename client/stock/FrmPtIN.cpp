#include "client/stock/FrmPtIN.h"

#include "ui_FrmPtIN.h"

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
#include <QKeyEvent>
#include <QLocale>
#include <QMdiArea>
#include <QSignalBlocker>
#include <QStyle>

#include <cmath>

using prompt::Icon;

namespace {

// An amount as the row keeps it (two decimals), without trailing zeros: 30,
// 3.75, 1234567.75. The shortest form of the single-precision value would
// show 1234567.8 for a stored 1234567.75.
QString amountText(float v) {
    QString t = QString::number(double(v), 'f', 2);
    while (t.endsWith(QLatin1Char('0')))
        t.chop(1);
    if (t.endsWith(QLatin1Char('.')))
        t.chop(1);
    return t == QLatin1String("-0") ? QStringLiteral("0") : t;
}

QString rateText(double rate) { return QString::number(rate, 'g', QLocale::FloatingPointShortest); }

const QString kNoCurrency = QStringLiteral("没有有效汇率的币种，请先在汇率设定中设定汇率！");

}  // namespace

FrmPtIN::FrmPtIN(AppState& st) : MdiForm(st, QStringLiteral("FrmPtIN")) {}

FrmPtIN::~FrmPtIN() = default;

QWidget* FrmPtIN::createControls() {
    auto* w = new QWidget;
    ui = std::make_unique<Ui::FrmPtIN>();
    ui->setupUi(w);
    ui->picHead->setPixmap(w->style()->standardIcon(QStyle::SP_ArrowDown).pixmap(40, 40));

    picker_ = new PartCodePicker(st_,
                                 {ui->Combo1, ui->cmdSch, ui->txtPartName, ui->txtBalance, ui->txtUser,
                                  ui->txtInDate},
                                 {1, false});

    connect(ui->cmdSave, &QPushButton::clicked, this, &FrmPtIN::cmdSave_Click);
    connect(ui->cmdCancel, &QPushButton::clicked, this, &FrmPtIN::cmdCancel_Click);
    connect(ui->Combo3, &QComboBox::currentIndexChanged, this, [this] { Combo3_Click(); });
    connect(ui->txtPrice, &QLineEdit::textChanged, this, [this] { txtPrice_Change(); });
    // The stored amounts must belong to the stored quantity: a new quantity
    // recomputes them as well.
    connect(ui->txtQty, &QLineEdit::textChanged, this, [this] { txtPrice_Change(); });

    installQuantityKeyFilter(ui->txtQty, [this] { refuseQuantityKey(); });
    ui->txtQty->installEventFilter(this);
    installEnterAsTab(ui->txtPrice);
    ui->Combo3->installEventFilter(this);
    return w;
}

void FrmPtIN::Form_Load() {
    LoadFormLanguage(st_, widget());
    const bool eng = entry::isEngrecord(st_);
    ui->txtUser->setVisible(!eng);
    ui->Combo2->setVisible(eng);
    try {
        if (eng)
            entry::fillStaffList(st_.gConn, ui->Combo2);
        rsCur = std::make_unique<odbc::Recordset>(st_.gConn.query(
            QStringLiteral("select id,cur_name,rate from tb_exchg where isvalid='Y' order by id asc")));
        {
            const QSignalBlocker block(ui->Combo3);
            ui->Combo3->clear();
            for (int i = 0; i < rsCur->recordCount(); ++i)
                ui->Combo3->addItem(rsCur->value(i, QStringLiteral("cur_name")).toString());
            ui->Combo3->setCurrentIndex(ui->Combo3->count() > 0 ? 0 : -1);
        }
        if (ui->Combo3->count() > 0)
            Combo3_Click();
    } catch (const std::exception& e) {
        entry::showRunTimeError(e, widget());
    }
    placeWindow(*this);
}

void FrmPtIN::Form_Unload() { rsCur.reset(); }

QString FrmPtIN::caption() const { return widget() ? widget()->windowTitle() : QString(); }

void FrmPtIN::ClearPartInfo() {
    if (picker_)
        picker_->ClearPartInfo();
}

std::optional<double> FrmPtIN::chosenRate() const {
    if (!rsCur || !ui || ui->Combo3->currentIndex() < 0)
        return std::nullopt;
    rsCur->setFilter(QStringLiteral("cur_name"), ui->Combo3->currentText());
    std::optional<double> rate;
    if (rsCur->recordCount() > 0) {
        const QVariant v = rsCur->value(0, QStringLiteral("rate"));
        rate = v.isValid() ? v.toDouble() : 0.0;
    }
    rsCur->clearFilter();
    return rate;
}

std::optional<FrmPtIN::Valuation> FrmPtIN::valuation(QString* why) const {
    auto fail = [&](const QString& text) -> std::optional<Valuation> {
        if (why)
            *why = text;
        return std::nullopt;
    };
    if (!ui)
        return fail(QString());
    Valuation v;
    v.price = leadingNumber(ui->txtPrice->text());
    const auto rate = chosenRate();
    if (!rate)
        return fail(kNoCurrency);
    v.currency = ui->Combo3->currentText();
    v.rate = *rate;
    if (!std::isfinite(v.rate) || v.rate <= 0)
        return fail(QStringLiteral("币种“%1”的汇率无效（必须大于0），请先在汇率设定中设定汇率！").arg(v.currency));
    const double q = entry::readQuantity(ui->txtQty->text()).rounded.value_or(0);
    try {
        v.total = ledger::Round2(v.price * q);
        v.localMoney = ledger::Round2(v.price * q / v.rate);
        v.localPrice = ledger::Round2(v.price / v.rate);
    } catch (const ledger::LedgerError&) {
        return fail(QStringLiteral("金额超出允许范围（±21474836.47），请检查价格和数量！"));
    }
    return v;
}

void FrmPtIN::showValuation(const Valuation& v) {
    ui->txtRate->setText(rateText(v.rate));
    ui->txtTotal->setText(amountText(v.total));
    ui->txtLocalTotal->setText(amountText(v.localMoney));
    ui->txtLocalPrice->setText(amountText(v.localPrice));
}

void FrmPtIN::clearValuation() {
    ui->txtTotal->clear();
    ui->txtLocalTotal->clear();
    ui->txtLocalPrice->clear();
}

void FrmPtIN::Combo3_Click() {
    if (!ui)
        return;
    if (const auto rate = chosenRate())
        ui->txtRate->setText(rateText(*rate));
    txtPrice_Change();
}

void FrmPtIN::txtPrice_Change() {
    if (!ui || recomputing_)
        return;
    if (leadingNumber(ui->txtPrice->text()) == 0)
        return;
    recomputing_ = true;
    if (ui->Combo3->currentIndex() < 0 && ui->Combo3->count() > 0)
        ui->Combo3->setCurrentIndex(0);
    if (const auto rate = chosenRate())
        ui->txtRate->setText(rateText(*rate));
    // An amount that cannot be computed is not shown; the save says why.
    if (const auto v = valuation())
        showValuation(*v);
    else
        clearValuation();
    recomputing_ = false;
}

void FrmPtIN::refuseQuantityKey() {
    prompt::message(QStringLiteral("请输入一个正数！"), caption(), Icon::Critical, prompt::Buttons::Ok,
                    prompt::Answer::Ok, widget());
    ui->txtQty->setFocus();
    ui->txtQty->selectAll();
}

void FrmPtIN::txtQty_LostFocus() {
    if (leadingNumber(ui->txtQty->text()) < 0)
        ui->txtQty->clear();
}

bool FrmPtIN::eventFilter(QObject* watched, QEvent* event) {
    if (ui && watched == ui->txtQty && event->type() == QEvent::FocusOut) {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
            txtQty_LostFocus();
    }
    if (ui && watched == ui->Combo3 && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            sendTab(ui->Combo3);
            return true;
        }
    }
    return MdiForm::eventFilter(watched, event);
}

bool FrmPtIN::CheckInput() {
    const QString title = caption();
    auto warn = [&](const QString& text, QWidget* focus) {
        prompt::message(text, title, Icon::Exclamation, prompt::Buttons::Ok, prompt::Answer::Ok, widget());
        if (focus)
            focus->setFocus();
        if (auto* box = qobject_cast<QLineEdit*>(focus); box && (box == ui->txtRefNo || box == ui->txtPrice))
            box->selectAll();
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

    const entry::Quantity q = entry::readQuantity(ui->txtQty->text());
    const qint32 qty = q.rounded.value_or(0);
    if (!q.rounded || qty <= 0)
        return warn(QStringLiteral("请填写入库数量！"), ui->txtQty);
    if (!q.plain) {
        warn(entry::kQuantityNotANumber, ui->txtQty);
        ui->txtQty->selectAll();
        return false;
    }

    if (refNo.trimmed().isEmpty())
        return warn(QStringLiteral("请填写入库单编码！"), ui->txtRefNo);
    if (charCount(refNo) > entry::kMenuMaxChars)
        return warn(QStringLiteral("入库单编码不能超过%1个字符！").arg(entry::kMenuMaxChars), ui->txtRefNo);

    const TypedNumber price = readNumber(ui->txtPrice->text());
    if (price.value <= 0)
        return warn(QStringLiteral("请填写价格！"), ui->txtPrice);
    if (!price.plain)
        return warn(QStringLiteral("价格必须是一个数字（如 12 或 1.5）！"), ui->txtPrice);
    QString why;
    const auto v = valuation(&why);
    if (!v)
        return warn(why, why == kNoCurrency ? static_cast<QWidget*>(ui->Combo3) : ui->txtPrice);

    if (entry::isEngrecord(st_) && ui->Combo2->currentText().isEmpty())
        return warn(LangText(st_, 482), nullptr);

    checkedPartNo_ = item->partNo;
    checkedQty_ = qty;
    checked_ = *v;
    return true;
}

void FrmPtIN::cmdSave_Click() {
    if (!isLoaded())
        return;
    try {
        if (!CheckInput())
            return;
        // What is stored is what the window shows.
        showValuation(checked_);
        ledger::NewMovement m;
        m.partNo = checkedPartNo_;
        m.kind = ledger::Kind::StockIn;
        m.qty = checkedQty_;
        m.menu = ui->txtRefNo->text();
        m.staff = st_.gUserID;
        m.filler = st_.gUserID;
        m.timeStamp = NowText();
        m.stockIn = ledger::StockInPrice{checked_.currency, checked_.price, checked_.rate, checked_.localPrice,
                                         checked_.localMoney};
        BusyCursor busy;
        ledger::appendMovement(st_.gConn, m);
    } catch (const std::exception& e) {
        entry::showRunTimeError(e, widget());
        return;
    }

    try {
        prompt::message(LangText(st_, 292), QStringLiteral("入库单填写成功！"), Icon::Information,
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
    ui->txtPrice->clear();
    ui->txtLocalPrice->clear();
    ui->txtLocalTotal->clear();
    ui->txtTotal->clear();
    ui->txtRate->clear();
    try {
        entry::recountLowStock(st_);
    } catch (const std::exception& e) {
        entry::showRunTimeError(e, widget());
    }
    ui->Combo1->setFocus();
}

void FrmPtIN::cmdCancel_Click() { unload(); }

void FrmPtIN::receivePickedPartNo(const QString& partNo) {
    if (st_.windows)
        st_.windows->open(name());
    else if (!isLoaded())
        load();
    if (picker_)
        picker_->receivePicked(partNo);
}
