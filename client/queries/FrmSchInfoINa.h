#pragma once
// The goods list: goods items by criteria. A double-click hands the row's code
// to the entry window waiting for a pick (gPickFor), or else opens the goods
// edit window for the item, which refreshes this list after it wrote.

#include "client/foundation/WindowNames.h"
#include "client/queries/SearchWindow.h"

#include <QDateTime>
#include <QStringList>

#include <array>

class QTableView;

namespace Ui {
class FrmSchInfoINa;
}

class FrmSchInfoINa : public SearchWindow {
    Q_OBJECT
public:
    explicit FrmSchInfoINa(AppState& st);
    ~FrmSchInfoINa() override;

    // Result of the last search (the grid's source), kept while the window is closed.
    const std::shared_ptr<odbc::Recordset>& sRs() const { return result(); }
    // The last search, read by the report.
    const LastSearch& infoSql() const { return lastSearch(); }

    // Widths, row height and captions of columns 0 to 7 of a goods grid.
    void SetGridCaptionWidth(QTableView* Grid);
    // After the goods edit saved or deleted: sRs runs its statement again and
    // the grid is laid out again.
    void refreshAfterEdit();

    // The entry window that asked for a pick (gPickFor, pickfor::k...), empty otherwise.
    static QString pickTarget(short pickFor);

    const std::array<QString, 16>& infoCaps() const { return infoCaps_; }

public slots:
    void DataGrid1_DblClick() override;

protected:
    QWidget* createControls() override;
    std::vector<Criterion> makeCriteria(const Controls& c) const override;
    odbc::PagedSelect statement() const override;
    void layoutGrid() override;
    void ownPresets() override { infoCapsSet_ = false; }
    int resizeMarginTwips() const override { return 400; }
    void exportResult() override;
    QString reportWindowName() const override { return wnd::Drinfo; }

private:
    void LoadInfoCaptions();
    void pick(const QString& partNo);
    void edit(int row);

    std::array<QString, 16> infoCaps_;
    bool infoCapsSet_ = false;

    FormUi<Ui::FrmSchInfoINa> ui;
};
