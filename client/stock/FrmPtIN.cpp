/*
 * Stock-in entry window that prices each row in a chosen currency. loadOwn() reads the valid rates
 * into currencies_ and lists their names in Combo3. A change of currency, price or quantity runs
 * txtPrice_Change(), which computes a Valuation through ledger::valueStockIn and shows or clears
 * the amount boxes. checkOwn() checks the price and valuation and keeps the result in checked_,
 * which fillMovement() both shows and puts into the row, so the stored price matches the shown
 * amounts. recomputing_ keeps the recalculation from re-entering itself.
 */
#include "client/stock/FrmPtIN.h"

#include "ui_FrmPtIN.h"

#include "client/foundation/AppState.h"
#include "client/foundation/Codes.h"
#include "client/foundation/FormUtil.h"
#include "client/foundation/WindowNames.h"
#include "client/stock/EntryCommon.h"
#include "client/stock/Rates.h"

#include <QKeyEvent>
#include <QLocale>
#include <QSignalBlocker>
#include <QStyle>

namespace {

// An amount as the row keeps it (two decimals), without trailing zeros: 30,
// 3.75, 1234567.75. The shortest form of the single-precision value would
// show 1234567.8 for a stored 1234567.75.
QString amountText(float v) {
    // 30 gives "30.00", then "30.", then "30"; 3.75 stays "3.75"; -0.001 gives "-0.00", then "-0",
    // which is returned as "0".
    QString t = QString::number(double(v), 'f', 2);
    while (t.endsWith(QLatin1Char('0')))
        t.chop(1);
    if (t.endsWith(QLatin1Char('.')))
        t.chop(1);
    return t == QLatin1String("-0") ? QStringLiteral("0") : t;
}

// The shortest text that reads back as the same double.
QString rateText(double rate) { return QString::number(rate, 'g', QLocale::FloatingPointShortest); }

const QString kNoCurrency = QStringLiteral("没有有效汇率的币种，请先在汇率设定中设定汇率！");

}  // namespace

FrmPtIN::FrmPtIN(AppState& st)
    : EntryWindow(st, wnd::FrmPtIN,
                  {.kind = ledger::Kind::StockIn,
                   .pickFor = pickfor::kStockIn,
                   .caption = QStringLiteral("入库"),
                   .qtyMissing = QStringLiteral("请填写入库数量！"),
                   .refMissing = QStringLiteral("请填写入库单编码！"),
                   .refTooLong = QStringLiteral("入库单编码不能超过%1个字符！"),
                   .savedTitle = QStringLiteral("入库单填写成功！"),
                   .staffList = true}) {}

FrmPtIN::~FrmPtIN() = default;

QWidget* FrmPtIN::createControls() {
    QWidget* w = setUpControls(ui, &Ui::FrmPtIN::picHead, QStyle::SP_ArrowDown, &Ui::FrmPtIN::txtInDate,
                               &Ui::FrmPtIN::txtRefNo, &Ui::FrmPtIN::Combo2);

    // Changing the currency shows its rate and reprices through Combo3_Click().
    connect(ui->Combo3, &QComboBox::currentIndexChanged, this, [this] { Combo3_Click(); });
    connect(ui->txtPrice, &QLineEdit::textChanged, this, [this] { txtPrice_Change(); });
    // The stored amounts must belong to the stored quantity: a new quantity
    // recomputes them as well.
    connect(ui->txtQty, &QLineEdit::textChanged, this, [this] { txtPrice_Change(); });

    // Enter moves on from the document number and the price, as in the other boxes.
    installEnterAsTab(ui->txtRefNo);
    installEnterAsTab(ui->txtPrice);
    // Enter in the currency list is turned into Tab by eventFilter().
    ui->Combo3->installEventFilter(this);
    return w;
}

void FrmPtIN::loadOwn() {
    currencies_ = rates::validCurrencies(st_.gConn);
    {
        // Blocking signals keeps each addItem and setCurrentIndex from firing Combo3_Click(); one
        // explicit call follows when a currency exists.
        const QSignalBlocker block(ui->Combo3);
        ui->Combo3->clear();
        for (const rates::Currency& cur : currencies_)
            ui->Combo3->addItem(cur.name);
        // No currencies leaves the list with no current item.
        ui->Combo3->setCurrentIndex(ui->Combo3->count() > 0 ? 0 : -1);
    }
    if (ui->Combo3->count() > 0)
        Combo3_Click();
}

// The rates are dropped on unload and read again at the next load.
void FrmPtIN::Form_Unload() { currencies_.clear(); }

std::optional<double> FrmPtIN::chosenRate() const {
    // With no current item there is no rate.
    if (!ui || ui->Combo3->currentIndex() < 0)
        return std::nullopt;
    // The first valid rate of the chosen name.
    const QString name = ui->Combo3->currentText();
    // Names compare case-insensitively; when a name repeats, the first entry's rate is used.
    for (const rates::Currency& cur : currencies_)
        if (cur.name.compare(name, Qt::CaseInsensitive) == 0)
            return cur.rate;
    return std::nullopt;
}

std::optional<FrmPtIN::Valuation> FrmPtIN::valuation(QString* why) const {
    auto fail = [&](const QString& text) -> std::optional<Valuation> {
        if (why)
            *why = text;
        return std::nullopt;
    };
    // Without a Ui the failure carries an empty reason.
    if (!ui)
        return fail(QString());
    Valuation v;
    // Only the leading number is taken here; checkOwn() separately refuses a price that is not a
    // plain number.
    v.price.price = leadingNumber(ui->txtPrice->text());
    const auto rate = chosenRate();
    if (!rate)
        return fail(kNoCurrency);
    v.price.currency = ui->Combo3->currentText();
    v.price.rate = *rate;
    if (!ledger::usableRate(v.price.rate))
        return fail(
            QStringLiteral("币种“%1”的汇率无效（必须大于0），请先在汇率设定中设定汇率！").arg(v.price.currency));
    // The quantity is rounded once, as the save stores it; an unreadable one counts as 0.
    const double q = entry::readQuantity(ui->txtQty->text()).rounded.value_or(0);
    try {
        v.value = ledger::valueStockIn(v.price.price, q, v.price.rate);
    } catch (const ledger::LedgerError&) {
        return fail(QStringLiteral("金额超出允许范围（±21474836.47），请检查价格和数量！"));
    }
    return v;
}

void FrmPtIN::showValuation(const Valuation& v) {
    ui->txtRate->setText(rateText(v.price.rate));
    ui->txtTotal->setText(amountText(v.value.total));
    ui->txtLocalTotal->setText(amountText(v.value.localMoney));
    ui->txtLocalPrice->setText(amountText(v.value.localPrice));
}

void FrmPtIN::clearValuation() {
    ui->txtTotal->clear();
    ui->txtLocalTotal->clear();
    ui->txtLocalPrice->clear();
}

void FrmPtIN::Combo3_Click() {
    if (!ui)
        return;
    // The rate is shown even when the price is empty; txtPrice_Change() then returns early.
    if (const auto rate = chosenRate())
        ui->txtRate->setText(rateText(*rate));
    txtPrice_Change();
}

void FrmPtIN::txtPrice_Change() {
    if (!ui || recomputing_)
        return;
    // A price reading as 0, including an empty box, returns without touching the amount boxes.
    if (leadingNumber(ui->txtPrice->text()) == 0)
        return;
    // Set before setCurrentIndex() below, whose signal would otherwise call Combo3_Click() and so
    // this method again.
    recomputing_ = true;
    // When currencies exist but none is chosen, the first one is taken.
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

bool FrmPtIN::eventFilter(QObject* watched, QEvent* event) {
    if (ui && watched == ui->Combo3 && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Enter and Return in the currency list move focus on instead of acting in the list.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            sendTab(ui->Combo3);
            return true;
        }
    }
    // Every other event goes to the base filter, which handles the quantity box's focus-out.
    return EntryWindow::eventFilter(watched, event);
}

bool FrmPtIN::checkOwn(const goods::Item&, qint32) {
    const TypedNumber price = readNumber(ui->txtPrice->text());
    // A zero, negative or unreadable price is refused first; then one with trailing text, such as
    // "12abc".
    if (price.value <= 0)
        return refuse(QStringLiteral("请填写价格！"), ui->txtPrice, true);
    if (!price.plain)
        return refuse(QStringLiteral("价格必须是一个数字（如 12 或 1.5）！"), ui->txtPrice, true);
    QString why;
    const auto v = valuation(&why);
    if (!v)
        return why == kNoCurrency ? refuse(why, ui->Combo3) : refuse(why, ui->txtPrice, true);
    // The staff check comes only after the pricing checks pass.
    if (!checkStaffChosen())
        return false;
    // Kept for fillMovement(), so the save stores exactly what passed the check.
    checked_ = *v;
    return true;
}

void FrmPtIN::fillMovement(ledger::NewMovement& m) {
    // What is stored is what the window shows: the ledger values the same
    // price, quantity and rate again.
    showValuation(checked_);
    // The price, currency and rate go into the row; the ledger values them again from these.
    m.stockIn = checked_.price;
}

void FrmPtIN::clearOwn() {
    ui->txtPrice->clear();
    ui->txtLocalPrice->clear();
    ui->txtLocalTotal->clear();
    ui->txtTotal->clear();
    // The rate is emptied too, but the chosen currency stays selected for the next entry.
    ui->txtRate->clear();
}
