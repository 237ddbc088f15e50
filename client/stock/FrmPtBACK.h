#pragma once
// Return entry: goods a person took out come back to stock, at most the
// quantity of that person's latest stock-out of the item.

#include "client/stock/EntryWindow.h"

#include <optional>

namespace Ui {
class FrmPtBACK;
}

class FrmPtBACK : public EntryWindow {
    Q_OBJECT
public:
    explicit FrmPtBACK(AppState& st);
    ~FrmPtBACK() override;

    // The quantity of the person's latest stock-out row of the item, or nothing
    // when the person never took it out.
    static std::optional<qint64> returnLimit(AppState& st, const QString& partNo, const QString& person);

protected:
    QWidget* createControls() override;
    bool checkOwn(const partcode::Item& item, qint32 qty) override;

private:
    FormUi<Ui::FrmPtBACK> ui;
};
