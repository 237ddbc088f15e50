#pragma once
// Stock-in entry: one movement row of kind 1 per save, priced in a currency
// with a valid rate and converted to the local currency; the window stays
// open, emptied, for the next one.

#include "client/foundation/MdiForm.h"
#include "client/stock/PartCodePicker.h"
#include "client/stock/PartCodeReceiver.h"
#include "platform/odbc/Odbc.h"

#include <QPointer>

#include <memory>
#include <optional>

namespace Ui {
class FrmPtIN;
}

class FrmPtIN : public MdiForm, public PartCodeReceiver {
    Q_OBJECT
public:
    explicit FrmPtIN(AppState& st);
    ~FrmPtIN() override;

    void receivePickedPartNo(const QString& partNo) override;
    PartCodePicker* picker() const { return picker_.data(); }

    // The amounts of a stock-in as the window shows and stores them.
    struct Valuation {
        QString currency;
        double price = 0;
        double rate = 0;
        float total = 0;        // Round2(price * qty)
        float localPrice = 0;   // Round2(price / rate)
        float localMoney = 0;   // Round2(price * qty / rate)
    };
    // Computes them from the price, the quantity (rounded once) and the chosen
    // currency; on failure returns nothing and says why in *why.
    std::optional<Valuation> valuation(QString* why = nullptr) const;

public slots:
    void cmdSave_Click();
    void cmdCancel_Click();
    void Combo3_Click();
    void txtPrice_Change();
    void txtQty_LostFocus();

protected:
    QWidget* createControls() override;
    void Form_Load() override;
    void Form_Unload() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool CheckInput();
    void ClearPartInfo();
    void refuseQuantityKey();
    QString caption() const;
    std::optional<double> chosenRate() const;
    void showValuation(const Valuation& v);
    void clearValuation();

    std::unique_ptr<Ui::FrmPtIN> ui;
    QPointer<PartCodePicker> picker_;
    std::unique_ptr<odbc::Recordset> rsCur;
    bool recomputing_ = false;
    QString checkedPartNo_;
    qint32 checkedQty_ = 0;
    Valuation checked_;
};
