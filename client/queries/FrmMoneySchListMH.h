#pragma once
// The money detail list: each movement with its quantity and its value in the local currency.

#include "client/foundation/WindowNames.h"
#include "client/queries/SearchWindow.h"

class QTableView;

// Fills gMoneyListCaps and sets its flag.
void InitMoneyListCaptions(AppState& st);

namespace Ui {
class FrmMoneySchListMH;
}

class FrmMoneySchListMH : public SearchWindow {
    Q_OBJECT
public:
    explicit FrmMoneySchListMH(AppState& st);
    ~FrmMoneySchListMH() override;

    // The last search, read by the report.
    const LastSearch& mpdSql() const { return lastSearch(); }
    const std::shared_ptr<odbc::Recordset>& rsResult() const { return result(); }
    // Centring, widths, row height and captions of a money detail grid.
    void SetMoneyListGrid(QTableView* Grid);

protected:
    QWidget* createControls() override;
    std::vector<Criterion> makeCriteria(const Controls& c) const override;
    odbc::PagedSelect statement() const override;
    void addOwnConditions(CriteriaBuilder& b) override;
    bool bindOnlyWithRows() const override { return true; }
    void layoutGrid() override;
    void ownPresets() override;
    int resizeMarginTwips() const override { return 200; }
    void exportResult() override;
    QString reportWindowName() const override { return wnd::Drmpd; }

private:
    FormUi<Ui::FrmMoneySchListMH> ui;
};
