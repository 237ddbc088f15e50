#pragma once
// Goods edit and delete: changes one tb_part row's texts and safety stock, or
// archives the item with its movement rows and deletes them. Opened by the
// goods list with st.gEditPartNo set.

#include "client/foundation/MdiForm.h"

#include <QString>

#include <array>
#include <functional>
#include <memory>

namespace Ui {
class FrmPtUpdDel;
}

class FrmPtUpdDel : public MdiForm {
    Q_OBJECT
public:
    explicit FrmPtUpdDel(AppState& st);
    ~FrmPtUpdDel() override;

    // Set by the goods list: re-runs its search and lays its grid out again
    // (sRs.Requery + SetGridCaptionWidth). Called after a save or a delete;
    // empty when no list asked.
    std::function<void()> refreshGoodsList;

    // The code the window loaded; every statement addresses this item.
    const QString& loadedPartNo() const { return loadedPartNo_; }

public slots:
    void cmdSave_Click();
    void cmdDel_Click();
    void cmdCancel_Click();
    void txtSfStore_GotFocus();

protected:
    QWidget* createControls() override;
    void Form_Load() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool LoadPart(const QString& partNo);
    bool CheckInput();
    void CleanTextBoxes();
    bool IsChanged() const;
    std::array<QString, 7> boxTexts() const;
    QString caption() const;
    void finish();

    FormUi<Ui::FrmPtUpdDel> ui;
    std::array<QString, 7> loaded_;
    bool hasLoaded_ = false;
    QString loadedPartNo_;
};
