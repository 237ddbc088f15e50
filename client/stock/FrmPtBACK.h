#pragma once
// Return entry: goods a person took out come back to stock, at most the
// quantity of that person's latest stock-out of the item.

#include "client/foundation/MdiForm.h"
#include "client/stock/PartCodePicker.h"
#include "client/stock/PartCodeReceiver.h"

#include <QPointer>

#include <memory>
#include <optional>

namespace Ui {
class FrmPtBACK;
}

class FrmPtBACK : public MdiForm, public PartCodeReceiver {
    Q_OBJECT
public:
    explicit FrmPtBACK(AppState& st);
    ~FrmPtBACK() override;

    void receivePickedPartNo(const QString& partNo) override;
    PartCodePicker* picker() const { return picker_; }

    // The quantity of the person's latest stock-out row of the item, or nothing
    // when the person never took it out.
    static std::optional<qint64> returnLimit(AppState& st, const QString& partNo, const QString& person);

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
    QString caption() const;

    std::unique_ptr<Ui::FrmPtBACK> ui;
    QPointer<PartCodePicker> picker_;
    // What the last passed check read: the code as stored and the quantity.
    QString partNo_;
    qint32 q_ = 0;
};
