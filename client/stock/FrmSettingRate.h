#pragma once
// Exchange-rate settings: browse the valid rate of every currency, save a new
// currency or a new rate. Each save supersedes the currency's rows, records
// the revaluation difference on its stock-in rows and appends the new row.

#include "client/foundation/MdiForm.h"
#include "platform/odbc/Odbc.h"

namespace Ui {
class FrmSettingRate;
}

class FrmSettingRate : public MdiForm {
    Q_OBJECT
public:
    explicit FrmSettingRate(AppState& st);
    ~FrmSettingRate() override;

public slots:
    void cmdLast_Click();
    void cmdNext_Click();
    void cmdAddnew_Click();
    void cmdEdit_Click();
    void cmdSave_Click();
    void cmdCancel_Click();

protected:
    QWidget* createControls() override;
    void Form_Load() override;

private:
    bool InitLocalCurrency();
    bool CheckInput();
    void SetEditMode(bool on);
    void ClearEditRow();
    void showCurrentRow();
    QString caption() const;

    FormUi<Ui::FrmSettingRate> ui;
    odbc::Recordset rsExchg;
    QString localCurName;
};
