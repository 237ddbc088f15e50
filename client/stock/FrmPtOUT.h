#pragma once
// Stock-out entry: one movement row of kind 2 per save, valued at the item's
// average stock-in price; the window stays open, emptied, for the next one.

#include "client/stock/EntryWindow.h"

namespace Ui {
class FrmPtOUT;
}

class FrmPtOUT : public EntryWindow {
    Q_OBJECT
public:
    explicit FrmPtOUT(AppState& st);
    ~FrmPtOUT() override;

protected:
    QWidget* createControls() override;
    bool checkOwn(const goods::Item& item, qint32 qty) override;
    bool explainRefusal(const ledger::LedgerError& e) override;

private:
    void refuseOverBalance();

    FormUi<Ui::FrmPtOUT> ui;
};
