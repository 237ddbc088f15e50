/*
 * Declares the movement summary window. The report reads its last search through hzSql and its
 * rows through rsResult, while hzCaps and hzCapsSet hold the captions for the grid and the export.
 */
#pragma once
// The movement summary: the movements totalled per goods item and kind.

#include "client/foundation/WindowNames.h"
#include "client/queries/SearchWindow.h"

#include <array>

class QTableView;

namespace Ui {
class FrmStkStaknnf;
}

class FrmStkStaknnf : public SearchWindow {
    Q_OBJECT
public:
    explicit FrmStkStaknnf(AppState& st);
    ~FrmStkStaknnf() override;

    // The last search, read by the report.
    const LastSearch& hzSql() const { return lastSearch(); }
    const std::shared_ptr<odbc::Recordset>& rsResult() const { return result(); }

protected:
    QWidget* createControls() override;
    std::vector<Criterion> makeCriteria(const Controls& c) const override;
    odbc::PagedSelect statement() const override;
    void addOwnConditions(CriteriaBuilder& b) override;
    void layoutGrid() override;
    void ownPresets() override;
    int resizeMarginTwips() const override { return 200; }
    void exportResult() override;
    QString reportWindowName() const override { return wnd::Drhz; }

private:
    void InitHzCaptions();
    void SetHzGrid(QTableView* Grid);

    // Captions of columns 0 to 3, in the order movementTotals selects them.
    std::array<QString, 4> hzCaps;
    // False until InitHzCaptions runs; ownPresets sets it false again.
    bool hzCapsSet = false;

    FormUi<Ui::FrmStkStaknnf> ui;
};
