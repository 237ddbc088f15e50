#pragma once
// Stock-in entry: one movement row of kind 1 per save, priced in a currency
// with a valid rate and converted to the local currency; the window stays
// open, emptied, for the next one.

#include "client/stock/EntryWindow.h"
#include "client/stock/Rates.h"

#include <optional>
#include <vector>

namespace Ui {
class FrmPtIN;
}

class FrmPtIN : public EntryWindow {
    Q_OBJECT
public:
    explicit FrmPtIN(AppState& st);
    ~FrmPtIN() override;

    // The price of a stock-in and what it comes to, as the window shows them.
    struct Valuation {
        ledger::StockInPrice price;
        ledger::StockInValue value;  // ledger::valueStockIn of the price
    };
    // Reads them from the price, the quantity (rounded once) and the chosen
    // currency; on failure returns nothing and says why in *why.
    std::optional<Valuation> valuation(QString* why = nullptr) const;

public slots:
    void Combo3_Click();
    void txtPrice_Change();

protected:
    QWidget* createControls() override;
    void loadOwn() override;
    void Form_Unload() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool checkOwn(const goods::Item& item, qint32 qty) override;
    void fillMovement(ledger::NewMovement& m) override;
    void clearOwn() override;

private:
    std::optional<double> chosenRate() const;
    void showValuation(const Valuation& v);
    void clearValuation();

    FormUi<Ui::FrmPtIN> ui;
    std::vector<rates::Currency> currencies_;  // the valid rates, read at the load
    bool recomputing_ = false;
    Valuation checked_;  // what the last passed check computed
};
