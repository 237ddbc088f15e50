#pragma once
// New goods entry: registers one tb_part row per save and stays open, emptied,
// for the next item.

#include "client/foundation/MdiForm.h"

#include <QList>

class QLineEdit;

namespace Ui {
class FrmPtNewIN;
}

class FrmPtNewIN : public MdiForm {
    Q_OBJECT
public:
    explicit FrmPtNewIN(AppState& st);
    ~FrmPtNewIN() override;

public slots:
    void cmdSave_Click();
    void cmdCancel_Click();
    void txtPartNo_LostFocus();
    void txtSfStore_GotFocus();

protected:
    QWidget* createControls() override;
    void Form_Load() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool CheckInput();
    // Message 476 with the focus back in the code box.
    void refuseExistingCode();
    void CleanTextBoxes();
    void clearBoxes();
    QList<QLineEdit*> lineBoxes() const;
    QString caption() const;

    FormUi<Ui::FrmPtNewIN> ui;
};
