#pragma once
// The shared design of the six list windows: a criteria tab and a result tab,
// check boxes that enable their inputs, the criteria check, one statement built
// from the ticked criteria with every value bound, the count line, the grid
// over the result with the header sort, the goods-code lookup, and the export,
// report and close buttons.
//
// A list window derives from this, builds its .ui with the shared control
// names (SSTab1, Frame1, the check boxes and inputs, lblResult, DataGrid1,
// cmdSch, cmdExl, cmdDrjc, cmdCancel), calls wireControls() from
// createControls(), and tells only what is its own: its criteria (in the order
// of their checks), its statement head and tail, its extra conditions and its
// grid layout.

#include "client/foundation/MdiForm.h"
#include "client/queries/CriteriaBuilder.h"
#include "platform/odbc/Odbc.h"
#include "platform/odbc/RecordsetModel.h"

#include <QDateTime>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QAbstractButton;
class QComboBox;
class QLabel;
class QTableView;
class QTabWidget;

class SearchWindow : public MdiForm {
    Q_OBJECT
public:
    enum class Input {
        Text,       // a text box: contains the text
        GoodsCode,  // Combo1 with the goods-code lookup: contains the text
        User,       // cmbUsers, the active user ids: equals the chosen id
        Date,       // DTPicker1 .. DTPicker2: the date range
    };
    struct Criterion {
        QString check;  // check-box Name
        QString input;  // input Name (Date: the start picker; the end is DTPicker2)
        Input kind;
        int messageId;   // message of a failing check; 0: no blank test
        bool fullWidth;  // the text is replaced by ToFullWidth once it passed
        QString column;  // column the condition tests
    };

    SearchWindow(AppState& st, const QString& name);

    // Result of the last search of the run: the grid's and the export's source;
    // null until the first search. After a search whose statement failed the
    // result is the new, unopened one (resultIsOpen() false) while the grid
    // still shows the previous rows.
    const std::shared_ptr<odbc::Recordset>& result() const { return result_; }
    bool resultIsOpen() const { return result_ && resultOpen_; }
    // The last search that ran, with its values; written only after it ran.
    const LastSearch& lastSearch() const { return last_; }
    int curTab() const { return curTab_; }
    QString caption() const;

    // The header sort rule: "<field> ASC" on the first click of a column,
    // reversed by each further click on it.
    static QString nextSort(const QString& current, const QString& field);

    // The statements' column "actions": the name of a.actions' movement kind
    // ('入库', '出库', '退库', '调整'), '0' for any other value.
    static QString kindNameColumn();

    // The client clock (tests set it).
    std::function<QDateTime()> clock = [] { return QDateTime::currentDateTime(); };

public slots:
    virtual void cmdSch_Click();
    void cmdExl_Click();
    void cmdDrjc_Click();
    void cmdCancel_Click();
    void DataGrid1_HeadClick(int colIndex);
    virtual void DataGrid1_DblClick() {}
    void Combo1_KeyUp(int keyCode);

    void chkPartNo_Click();
    void chkPartName_Click();
    void chkPartMkName_Click();
    void chkMchMod_Click();
    void chkLocation_Click();
    void chkUser_Click();
    void chkDate_Click();
    void chkMore_Click();
    void chkLess_Click();

protected:
    // What each window tells.
    virtual const std::vector<Criterion>& criteria() const = 0;
    virtual QString statementHead() const = 0;  // fields, tables, join (ends in a WHERE clause)
    virtual QString statementTail() const = 0;  // grouping and ordering
    // The column a large result is fetched in pages of (none: the leading
    // ordering column); see odbc::Connection::queryPaged.
    virtual QString pageKey() const { return {}; }
    // The key ranges it is fetched in instead (none: pages by pageKey()).
    virtual odbc::Connection::KeyRanges pageRanges() const { return {}; }
    virtual void addOwnConditions(CriteriaBuilder&) {}  // stock levels, movement kind
    virtual bool bindOnlyWithRows() const { return false; }
    virtual bool searchErrorsSilent() const { return false; }
    virtual bool localised() const { return true; }
    // Fields shown in the grid, in order (empty: all of the result's fields).
    virtual QStringList gridFields() const { return {}; }
    // Lays the grid out after it was bound.
    virtual void layoutGrid() {}
    // The window's own presets, last step of Form_Load.
    virtual void ownPresets() {}
    // Form_Resize margins in twips (0: the window has no resize handler).
    virtual int resizeMarginTwips() const { return 0; }
    // What the export button hands to the spreadsheet export (nothing by default).
    virtual void exportResult() {}
    // The report window of the list (registry name); the report button opens it
    // and the report runs the last search.
    virtual QString reportWindowName() const { return {}; }
    virtual void showReport();

    void Form_Load() override;
    void wireControls(QWidget* top);

    bool CheckCriteria();
    bool CheckNotBlank(const QString& text, const QString& message);
    void SyncCriteria();
    void SetCriteriaEnabled(bool enabled);
    void Form_Resize();

    // The movement kind of the option buttons Option1_0..Option1_3 (1..4); 0
    // for 全部 (Option1_4) or a window without them.
    int selectedKind() const;
    // chkMore / chkLess on the item's current-balance row, then the chosen kind.
    void addStockLevelAndKindConditions(CriteriaBuilder& b) const;
    // The criteria of the movement summaries, in the order of their checks;
    // the maker has no blank test and is used as typed.
    static const std::vector<Criterion>& movementTotalsCriteria();
    // The criteria of the movement and current-balance lists, in the order of
    // their checks; the maker has its blank test (message 319).
    static const std::vector<Criterion>& movementListCriteria();

    bool isTicked(const QString& checkName) const;
    QString inputText(const Criterion& c) const;
    QString msg(int id) const;
    // Row `row` of the grid, field `col` of the grid's columns.
    QVariant gridValue(int row, int col) const;
    int currentGridRow() const;

    QTableView* grid() const;
    QTabWidget* tabs() const;
    odbc::RecordsetModel* model() const { return model_; }
    void showError(const QString& description);
    // Centres the text of grid columns first..last.
    void centreColumns(int first, int last);
    // The grid's column widths and hidden columns, kept so that a re-sort or a
    // requery (which resets the header) shows the same layout.
    void saveGridLayout();
    void restoreGridLayout();

    // For windows whose result is public under their own name.
    std::shared_ptr<odbc::Recordset> result_;

private:
    void criterionClicked(const QString& checkName);
    void addCondition(CriteriaBuilder& b, const Criterion& c) const;
    const Criterion* findCriterion(const QString& checkName) const;
    bool eventFilter(QObject* watched, QEvent* event) override;

    bool resultOpen_ = false;
    LastSearch last_;
    int curTab_ = 0;
    QPointer<odbc::RecordsetModel> model_;  // child of the grid, dies with the controls
    struct Column {
        int width;
        bool hidden;
    };
    std::vector<Column> gridLayout_;
};
