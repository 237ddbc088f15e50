#pragma once
// Correction or deletion of one recorded stock-in row.

#include "client/stock/CorrectionWindow.h"

namespace Ui {
class FrmPtINEditDel;
}

class FrmPtINEditDel : public CorrectionWindow {
    Q_OBJECT
public:
    explicit FrmPtINEditDel(AppState& st);
    ~FrmPtINEditDel() override;

protected:
    QWidget* createControls() override;
    bool CheckInput() override;

private:
    FormUi<Ui::FrmPtINEditDel> ui;
};
