#pragma once
// The current-balance list: each goods item's current-balance row with data
// of the item, by criteria, the item moved most recently first.

#include "client/foundation/WindowNames.h"
#include "client/queries/SearchWindow.h"

class QTableView;

// Fills slots 0 to 5 of gStockCaps and sets gStockCapsSet.
void InitStockGridCaptions(AppState& st);

namespace Ui {
class FrmPtSchTotalMH;
}

class FrmPtSchTotalMH : public SearchWindow {
    Q_OBJECT
public:
    explicit FrmPtSchTotalMH(AppState& st);
    ~FrmPtSchTotalMH() override;

    // The last search, read by the report.
    const LastSearch& jcSql() const { return lastSearch(); }
    // Centring, widths, row height and captions of columns 0 to 5 of a balance grid.
    void SetTotalgridcaption(QTableView* Grid);

protected:
    QWidget* createControls() override;
    std::vector<Criterion> makeCriteria(const Controls& c) const override;
    odbc::PagedSelect statement() const override;
    void addOwnConditions(CriteriaBuilder& b) override;
    bool searchErrorsSilent() const override { return true; }
    void layoutGrid() override;
    int resizeMarginTwips() const override { return 200; }
    void exportResult() override;
    QString reportWindowName() const override { return wnd::DrJc; }

private:
    FormUi<Ui::FrmPtSchTotalMH> ui;
};
