#pragma once
// Adjustment entry: corrects an item's stock by a signed quantity with a
// written reason; the balance may go below zero.

#include "client/stock/EntryWindow.h"

namespace Ui {
class FrmPtAdjust;
}

class FrmPtAdjust : public EntryWindow {
    Q_OBJECT
public:
    explicit FrmPtAdjust(AppState& st);
    ~FrmPtAdjust() override;

protected:
    QWidget* createControls() override;
    void referenceToFullWidth() override;
    bool checkOwn(const goods::Item& item, qint32 qty) override;
    void fillMovement(ledger::NewMovement& m) override;
    void clearOwn() override;

private:
    FormUi<Ui::FrmPtAdjust> ui;
};
