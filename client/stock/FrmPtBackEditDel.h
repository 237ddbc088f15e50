#pragma once
// Correction or deletion of one recorded return row.

#include "client/stock/CorrectionWindow.h"

namespace Ui {
class FrmPtBackEditDel;
}

class FrmPtBackEditDel : public CorrectionWindow {
    Q_OBJECT
public:
    explicit FrmPtBackEditDel(AppState& st);
    ~FrmPtBackEditDel() override;

protected:
    QWidget* createControls() override;
    bool CheckInput() override;

private:
    FormUi<Ui::FrmPtBackEditDel> ui;
};
