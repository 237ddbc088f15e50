#pragma once
// The movement list: movement rows with their goods item, by criteria and
// movement kind; a double-click hands the row to the correction window of its
// kind, which refreshes the list through cmdSch_Click after it wrote.

#include "client/foundation/WindowNames.h"
#include "client/queries/SearchWindow.h"

#include <QStringList>

namespace Ui {
class FrmPtSchListMH;
}

class FrmPtSchListMH : public SearchWindow {
    Q_OBJECT
public:
    explicit FrmPtSchListMH(AppState& st);
    ~FrmPtSchListMH() override;

    // True once a correction window was opened from this list; never reset.
    bool whoCall = false;
    // The last search, read by the report.
    const LastSearch& kmxSql() const { return lastSearch(); }
    // The fourteen captions: the grid takes 0 to 10, the export all of them.
    static const QStringList& captionList();
    // Result fields in grid order (the row id travels beside them).
    static const QStringList& fieldList();

    // The correction window of a movement kind (ledger::Kind), empty for an unknown kind.
    static QString correctionWindowOf(int kind);

public slots:
    void cmdSch_Click() override;
    void DataGrid1_DblClick() override;

protected:
    QWidget* createControls() override;
    std::vector<Criterion> makeCriteria(const Controls& c) const override;
    odbc::PagedSelect statement() const override;
    void addOwnConditions(CriteriaBuilder& b) override;
    bool bindOnlyWithRows() const override { return true; }
    QStringList gridFields() const override { return fieldList(); }
    void layoutGrid() override;
    void ownPresets() override;
    void exportResult() override;
    QString reportWindowName() const override { return wnd::Drkmx; }

private:
    // No ticked criterion tests a goods column: the movement rows are read
    // first, in their own order, and each finds its item by its key.
    bool readsMovementsFirst() const;
    // Runs the search for a correction window that wrote, loading the list
    // (without showing it) when it was closed.
    void refreshFromCorrection();

    FormUi<Ui::FrmPtSchListMH> ui;
};
