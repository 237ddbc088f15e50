#pragma once
// Stock-out entry: one movement row of kind 2 per save, valued at the item's
// average stock-in price; the window stays open, emptied, for the next one.

#include "client/foundation/MdiForm.h"
#include "client/stock/PartCodePicker.h"
#include "client/stock/PartCodeReceiver.h"

#include <QPointer>

#include <memory>

namespace Ui {
class FrmPtOUT;
}

class FrmPtOUT : public MdiForm, public PartCodeReceiver {
    Q_OBJECT
public:
    explicit FrmPtOUT(AppState& st);
    ~FrmPtOUT() override;

    void receivePickedPartNo(const QString& partNo) override;
    // The picker of the loaded window (nullptr when unloaded).
    PartCodePicker* picker() const { return picker_.data(); }

public slots:
    void cmdSave_Click();
    void cmdCancel_Click();
    void txtQty_LostFocus();

protected:
    QWidget* createControls() override;
    void Form_Load() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool CheckInput();
    void ClearPartInfo();
    void refuseQuantityKey();
    QString caption() const;

    std::unique_ptr<Ui::FrmPtOUT> ui;
    QPointer<PartCodePicker> picker_;
    QString checkedPartNo_;  // the code as stored, from the check's lookup
    qint32 checkedQty_ = 0;
};
