/*
 * Browses the valid exchange rate of each currency one row at a time and saves a new currency or a
 * new rate. Form_Load reads the rates into rsExchg. InitLocalCurrency makes sure one row is marked
 * local, shows its name and row, and leaves the filter on; Form_Load then clears it so the arrow
 * buttons step through all rows. Add and edit enable the lower pair of boxes. Save checks them,
 * passes the name and rate to rates::saveRate and closes the window.
 */
#include "client/stock/FrmSettingRate.h"

#include "ui_FrmSettingRate.h"

#include "client/foundation/AppState.h"
#include "client/foundation/BusyCursor.h"
#include "client/foundation/ClientStartup.h"
#include "client/foundation/Codes.h"
#include "client/foundation/Feedback.h"
#include "client/foundation/FormUtil.h"
#include "client/foundation/Language.h"
#include "client/foundation/WindowNames.h"
#include "client/foundation/WindowRegistry.h"
#include "client/stock/Ledger.h"
#include "client/stock/Rates.h"
#include "platform/odbc/RecordsetModel.h"
#include "platform/prompt/Prompt.h"

FrmSettingRate::FrmSettingRate(AppState& st) : MdiForm(st, wnd::FrmSettingRate) {}
FrmSettingRate::~FrmSettingRate() = default;

QWidget* FrmSettingRate::createControls() {
    auto* w = new QWidget;
    ui.setUp(*this, w);
    connect(ui->cmdLast, &QPushButton::clicked, this, &FrmSettingRate::cmdLast_Click);
    connect(ui->cmdNext, &QPushButton::clicked, this, &FrmSettingRate::cmdNext_Click);
    connect(ui->cmdAddnew, &QPushButton::clicked, this, &FrmSettingRate::cmdAddnew_Click);
    connect(ui->cmdEdit, &QPushButton::clicked, this, &FrmSettingRate::cmdEdit_Click);
    connect(ui->cmdSave, &QPushButton::clicked, this, &FrmSettingRate::cmdSave_Click);
    connect(ui->cmdCancel, &QPushButton::clicked, this, &FrmSettingRate::cmdCancel_Click);
    installEnterAsTab(ui->txtForeign2);
    installEnterAsTab(ui->txtExchange2);
    limitChars(ui->txtForeign2);
    return w;
}

QString FrmSettingRate::caption() const { return widget() ? widget()->windowTitle() : QString(); }

// A failed read or a failed local-currency set-up closes the window instead of laying it out.
void FrmSettingRate::Form_Load() {
    try {
        rsExchg = rates::validRates(st_.gConn);
    } catch (const odbc::DbError& e) {
        feedback::logFailure(e, "rate settings: reading the rates");
        unload();
        return;
    }
    if (!InitLocalCurrency()) {
        unload();
        return;
    }
    rsExchg.clearFilter();
    LoadFormLanguage(st_, widget());
    SetEditMode(false);
    placeWindow(*this);
}

// Exactly one local row is used as it stands. With no rows at all, or with no row named 人民币 when
// the local count is not one, the error box shows and the program ends. Otherwise the current row
// of that name is marked local in the database, the rates are read again and the local filter is
// reapplied.
bool FrmSettingRate::InitLocalCurrency() {
    auto fatalStop = [this] {
        ShowError(QStringLiteral("数据存在错误,请与") + st_.settings.helpUrl + QStringLiteral("联系."));
        endProgram(st_);
        return false;
    };
    try {
        rsExchg.setFilter(QStringLiteral("islocal"), QStringLiteral("Y"));
        if (rsExchg.recordCount() != 1) {
            rsExchg.clearFilter();
            if (rsExchg.recordCount() == 0)
                return fatalStop();
            rsExchg.setFilter(QStringLiteral("cur_name"), QStringLiteral("人民币"));
            if (rsExchg.recordCount() == 0)
                return fatalStop();
            // Re-reading replaces rsExchg, which drops the name filter, so the local filter must
            // be set again.
            rates::markLocal(st_.gConn, rsExchg.field(QStringLiteral("id")).toLongLong());
            rsExchg = rates::validRates(st_.gConn);
            rsExchg.setFilter(QStringLiteral("islocal"), QStringLiteral("Y"));
            // This return does not end the program; Form_Load only closes the window.
            if (rsExchg.recordCount() < 1)
                return false;
        }
        localCurName = rsExchg.field(QStringLiteral("cur_name")).toString();
        ui->txtLocal1->setText(localCurName);
        // Shows the local row while the filter is still on.
        showCurrentRow();
        return true;
    } catch (const odbc::DbError& e) {
        feedback::logFailure(e, "rate settings: reading the local currency");
        return false;
    }
}

void FrmSettingRate::showCurrentRow() {
    ui->txtForeign1->setText(rsExchg.field(QStringLiteral("cur_name")).toString());
    ui->txtExchange1->setText(odbc::RecordsetModel::displayText(rsExchg.field(QStringLiteral("rate"))));
    ui->txtAdjDate->setText(odbc::RecordsetModel::displayText(rsExchg.field(QStringLiteral("adj_date"))));
}

void FrmSettingRate::cmdLast_Click() {
    if (rsExchg.recordCount() == 0 || rsExchg.position() <= 0)
        return;
    rsExchg.move(rsExchg.position() - 1);
    showCurrentRow();
}

// position() counts from zero: with 3 rows Next moves from 0 and 1 and stops at 2. Last stops at 0
// in the same way.
void FrmSettingRate::cmdNext_Click() {
    if (rsExchg.recordCount() == 0 || rsExchg.position() + 1 >= rsExchg.recordCount())
        return;
    rsExchg.moveNext();
    showCurrentRow();
}

void FrmSettingRate::SetEditMode(bool on) {
    // The disabled look stands for the flat one: a frameless disabled box
    // vanishes into the window.
    for (QLineEdit* box : {ui->txtForeign2, ui->txtExchange2})
        box->setEnabled(on);
}

void FrmSettingRate::ClearEditRow() {
    ui->txtForeign2->clear();
    ui->txtExchange2->clear();
}

void FrmSettingRate::cmdAddnew_Click() {
    SetEditMode(true);
    ClearEditRow();
    ui->txtLocal2->setText(localCurName);
    ui->txtForeign2->setFocus();
}

// Copies the shown row into the edit boxes, so saving with only the rate changed stores a new rate
// under the same currency name.
void FrmSettingRate::cmdEdit_Click() {
    SetEditMode(true);
    ui->txtLocal2->setText(localCurName);
    ui->txtExchange2->setText(ui->txtExchange1->text());
    ui->txtForeign2->setText(ui->txtForeign1->text());
    ui->txtExchange2->setFocus();
}

void FrmSettingRate::cmdCancel_Click() { unload(); }

// The name must not contain an apostrophe, an ASCII comma or a full-width comma (U+FF0C). The rate
// text must read as a usable number and then pass ledger::usableRate.
bool FrmSettingRate::CheckInput() {
    auto refuse = [this](const QString& text, QLineEdit* box) {
        feedback::refuse(*this, box, text, caption(), prompt::Icon::Exclamation, feedback::Select::None);
        return false;
    };
    const QString name = ui->txtForeign2->text();
    if (name.contains('\'') || name.contains(',') || name.contains(QChar(0xFF0C)))
        return refuse(LangText(st_, msgid::kCurrencyQuoteComma), ui->txtForeign2);
    // "nan", "inf" and "1e999" are no rate: they would reach the revaluation
    // and the stored row.
    const TypedNumber rate = readNumber(ui->txtExchange2->text());
    if (!rate.usable())
        return refuse(LangText(st_, msgid::kNotANumber), ui->txtExchange2);
    // Stock-in amounts divide by the rate.
    if (!ledger::usableRate(rate.value))
        return refuse(QStringLiteral("汇率必须大于0！"), ui->txtExchange2);
    return true;
}

// After a successful save the message box shows and the window closes. On any exception the
// failure is shown and the window stays open with the boxes as typed.
void FrmSettingRate::cmdSave_Click() {
    if (!CheckInput())
        return;
    try {
        {
            // Revalues every stock-in of the currency. The cursor is the
            // window's: saveRate itself may run on any thread.
            BusyCursor busy;
            // The name goes as typed; the rate is parsed again from the trimmed text.
            rates::saveRate(st_.gConn, ui->txtForeign2->text(), ui->txtExchange2->text().trimmed().toDouble(),
                            st_.gUserID, NowText());
        }
        prompt::message(LangText(st_, msgid::kDone), QStringLiteral("汇率设置成功！"), prompt::Icon::Information,
                        prompt::Buttons::Ok, prompt::Answer::Ok, widget());
        unload();
    } catch (const std::exception& e) {
        feedback::showFailure(e, caption(), widget(), "rate settings: save");
    }
}
