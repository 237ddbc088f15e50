/*
 * Declares the adjustment correction window, which overrides the base's reference-box accessors
 * for its multi-line reason box and supplies its own input check.
 */
#pragma once
// Correction or deletion of one recorded adjustment row.

#include "client/stock/CorrectionWindow.h"

namespace Ui {
class FrmPtAdjustEditDel;
}

class FrmPtAdjustEditDel : public CorrectionWindow {
    Q_OBJECT
public:
    explicit FrmPtAdjustEditDel(AppState& st);
    ~FrmPtAdjustEditDel() override;

protected:
    QString refText() const override;
    void setRefText(const QString& t) override;
    void setRefEnabled(bool on) override;
    const QString& oldText() const override { return oldRsn; }

protected:
    QWidget* createControls() override;
    bool CheckInput() override;

private:
    FormUi<Ui::FrmPtAdjustEditDel> ui;
};
