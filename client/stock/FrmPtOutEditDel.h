#pragma once
// Correction or deletion of one recorded stock-out row.

#include "client/stock/CorrectionWindow.h"

namespace Ui {
class FrmPtOutEditDel;
}

class FrmPtOutEditDel : public CorrectionWindow {
    Q_OBJECT
public:
    explicit FrmPtOutEditDel(AppState& st);
    ~FrmPtOutEditDel() override;

protected:
    QWidget* createControls() override;
    bool CheckInput() override;

private:
    FormUi<Ui::FrmPtOutEditDel> ui;
};
