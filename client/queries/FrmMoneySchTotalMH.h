#pragma once
// The money summary list: quantity, amount and average price per goods item and kind.

#include "client/foundation/WindowNames.h"
#include "client/queries/SearchWindow.h"

class QTableView;

// Fills gMoneyTotalCaps and sets its flag.
void InitMoneyTotalCaptions(AppState& st);

namespace Ui {
class FrmMoneySchTotalMH;
}

class FrmMoneySchTotalMH : public SearchWindow {
    Q_OBJECT
public:
    explicit FrmMoneySchTotalMH(AppState& st);
    ~FrmMoneySchTotalMH() override;

    // The last search, read by the report.
    const LastSearch& zpdSql() const { return lastSearch(); }
    const std::shared_ptr<odbc::Recordset>& rsResult() const { return result(); }
    // Centring, widths, row height and captions of a money summary grid.
    void SetMoneyTotalGrid(QTableView* Grid);

protected:
    QWidget* createControls() override;
    std::vector<Criterion> makeCriteria(const Controls& c) const override;
    odbc::PagedSelect statement() const override;
    void addOwnConditions(CriteriaBuilder& b) override;
    bool bindOnlyWithRows() const override { return true; }
    bool localised() const override { return false; }
    void layoutGrid() override;
    void ownPresets() override;
    int resizeMarginTwips() const override { return 200; }
    void exportResult() override;
    QString reportWindowName() const override { return wnd::Drzpd; }

private:
    FormUi<Ui::FrmMoneySchTotalMH> ui;
};
