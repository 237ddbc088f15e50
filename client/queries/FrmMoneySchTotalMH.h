#pragma once
// The money summary list: quantity, amount and average price per goods item and kind.

#include "client/queries/SearchWindow.h"

class QTableView;

// Fills gMoneyTotalCaps and sets its flag.
void InitMoneyTotalCaptions(AppState& st);

class FrmMoneySchTotalMH : public SearchWindow {
    Q_OBJECT
public:
    explicit FrmMoneySchTotalMH(AppState& st);

    // The last search, read by the report.
    const LastSearch& zpdSql() const { return lastSearch(); }
    const std::shared_ptr<odbc::Recordset>& rsResult() const { return result(); }
    // Centring, widths, row height and captions of a money summary grid.
    void SetMoneyTotalGrid(QTableView* Grid);

protected:
    QWidget* createControls() override;
    const std::vector<Criterion>& criteria() const override;
    QString statementHead() const override;
    QString statementTail() const override;
    void addOwnConditions(CriteriaBuilder& b) override;
    bool bindOnlyWithRows() const override { return true; }
    bool localised() const override { return false; }
    void layoutGrid() override;
    void ownPresets() override;
    int resizeMarginTwips() const override { return 200; }
    void exportResult() override;
    QString reportWindowName() const override { return QStringLiteral("Drzpd"); }
};
