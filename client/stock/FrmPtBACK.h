#pragma once
// Return entry: goods a person took out come back to stock, at most the
// quantity of that person's latest stock-out of the item.

#include "client/stock/EntryWindow.h"

namespace Ui {
class FrmPtBACK;
}

class FrmPtBACK : public EntryWindow {
    Q_OBJECT
public:
    explicit FrmPtBACK(AppState& st);
    ~FrmPtBACK() override;

protected:
    QWidget* createControls() override;
    bool checkOwn(const goods::Item& item, qint32 qty) override;

private:
    FormUi<Ui::FrmPtBACK> ui;
};
