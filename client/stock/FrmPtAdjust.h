#pragma once
// Adjustment entry: corrects an item's stock by a signed quantity with a
// written reason; the balance may go below zero.

#include "client/foundation/MdiForm.h"
#include "client/stock/PartCodePicker.h"
#include "client/stock/PartCodeReceiver.h"

#include <QPointer>

#include <memory>

namespace Ui {
class FrmPtAdjust;
}

class FrmPtAdjust : public MdiForm, public PartCodeReceiver {
    Q_OBJECT
public:
    explicit FrmPtAdjust(AppState& st);
    ~FrmPtAdjust() override;

    void receivePickedPartNo(const QString& partNo) override;
    PartCodePicker* picker() const { return picker_; }

    // What tb_store.aj_rsn holds.
    static constexpr int kReasonMaxChars = 100;

public slots:
    void cmdSave_Click();
    void cmdCancel_Click();

protected:
    QWidget* createControls() override;
    void Form_Load() override;

private:
    bool CheckInput();
    QString caption() const;

    std::unique_ptr<Ui::FrmPtAdjust> ui;
    QPointer<PartCodePicker> picker_;
    // What the last passed check read: the code as stored and the signed quantity.
    QString partNo_;
    qint32 q_ = 0;
};
