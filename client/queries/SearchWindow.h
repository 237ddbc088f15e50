#pragma once
// The shared design of the six list windows: a criteria tab and a result tab,
// check boxes that enable their inputs, the criteria check, one statement built
// from the ticked criteria with every value bound, the count line, the grid
// over the result with the header sort, the goods-code lookup, and the export,
// report and close buttons.
//
// A list window derives from this, builds its .ui with the shared control
// names (SSTab1, Frame1, the check boxes and inputs, lblResult, DataGrid1,
// cmdSch, cmdExl, cmdDrjc, cmdCancel), hands its generated Ui's controls to
// wireControls() from createControls(), and tells only what is its own: its
// criteria (in the order of their checks), its statement head and tail, its
// extra conditions and its grid layout.

#include "client/foundation/MdiForm.h"
#include "client/queries/CriteriaBuilder.h"
#include "platform/odbc/Odbc.h"
#include "platform/odbc/RecordsetModel.h"

#include <QDateTime>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class QAbstractButton;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QRadioButton;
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
    // The controls the lists share, taken from a window's generated Ui; null
    // where its form has none. They go with the controls.
    struct Controls {
        QTabWidget* SSTab1 = nullptr;
        QTableView* DataGrid1 = nullptr;
        QLabel* lblResult = nullptr;
        QAbstractButton *cmdSch = nullptr, *cmdExl = nullptr, *cmdDrjc = nullptr, *cmdCancel = nullptr;
        QAbstractButton *chkPartNo = nullptr, *chkPartName = nullptr, *chkPartMkName = nullptr, *chkMchMod = nullptr,
                        *chkLocation = nullptr, *chkUser = nullptr, *chkDate = nullptr, *chkMore = nullptr,
                        *chkLess = nullptr;
        QComboBox *Combo1 = nullptr, *cmbUsers = nullptr;
        QLineEdit *txtPartName = nullptr, *txtPartMkName = nullptr, *txtMchMod = nullptr, *txtLocation = nullptr;
        QDateEdit *DTPicker1 = nullptr, *DTPicker2 = nullptr;
        std::array<QRadioButton*, 5> Option1{};  // Option1_0 .. Option1_4
    };
    struct Criterion {
        QAbstractButton* check;
        QWidget* input;  // Text: its QLineEdit; GoodsCode, User: its QComboBox; Date: DTPicker1 (the end is DTPicker2)
        Input kind;
        int messageId;   // message of a failing check; 0: no blank test
        bool fullWidth;  // the text is replaced by ToFullWidth once it passed
        QString column;  // column the condition tests
    };

    // The controls every list has, from its generated Ui.
    template <class U>
    static Controls sharedControls(U& ui) {
        Controls c;
        c.SSTab1 = ui.SSTab1;
        c.DataGrid1 = ui.DataGrid1;
        c.lblResult = ui.lblResult;
        c.cmdSch = ui.cmdSch;
        c.cmdExl = ui.cmdExl;
        c.cmdDrjc = ui.cmdDrjc;
        c.cmdCancel = ui.cmdCancel;
        c.chkPartNo = ui.chkPartNo;
        c.Combo1 = ui.Combo1;
        c.chkPartName = ui.chkPartName;
        c.txtPartName = ui.txtPartName;
        c.chkMchMod = ui.chkMchMod;
        c.txtMchMod = ui.txtMchMod;
        c.chkUser = ui.chkUser;
        c.cmbUsers = ui.cmbUsers;
        c.chkDate = ui.chkDate;
        c.DTPicker1 = ui.DTPicker1;
        c.DTPicker2 = ui.DTPicker2;
        return c;
    }
    // Those and the movement lists' own: the maker and the stock levels.
    template <class U>
    static Controls movementControls(U& ui) {
        Controls c = sharedControls(ui);
        c.chkPartMkName = ui.chkPartMkName;
        c.txtPartMkName = ui.txtPartMkName;
        c.chkMore = ui.chkMore;
        c.chkLess = ui.chkLess;
        return c;
    }
    // Those and the movement kind's option buttons.
    template <class U>
    static Controls kindControls(U& ui) {
        Controls c = movementControls(ui);
        c.Option1 = {ui.Option1_0, ui.Option1_1, ui.Option1_2, ui.Option1_3, ui.Option1_4};
        return c;
    }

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
    // What each window tells: its criteria over its controls, in the order of their checks.
    virtual std::vector<Criterion> makeCriteria(const Controls& c) const = 0;
    // The statement in its parts, without the criteria (the search adds
    // them): fields, tables and join, grouping or order, and how a large
    // result is fetched in pages; see odbc::Connection::queryPaged.
    virtual odbc::PagedSelect statement() const = 0;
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
    // Takes the window's controls and connects them; from createControls().
    void wireControls(QWidget* top, const Controls& controls);
    const Controls& controls() const { return c_; }
    const std::vector<Criterion>& criteria() const { return criteria_; }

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
    static std::vector<Criterion> movementTotalsCriteria(const Controls& c);
    // The criteria of the movement and current-balance lists, in the order of
    // their checks; the maker has its blank test (message 319).
    static std::vector<Criterion> movementListCriteria(const Controls& c);

    static bool isTicked(const QAbstractButton* check);
    QString inputText(const Criterion& c) const;
    QString msg(int id) const;
    // Field `field` of row `row` of the grid's result.
    QVariant gridValue(int row, const QString& field) const;
    int currentGridRow() const;

    QTableView* grid() const;
    QTabWidget* tabs() const;
    odbc::RecordsetModel* model() const { return model_; }
    // Centres the text of grid columns first..last.
    void centreColumns(int first, int last);
    // The grid's column widths and hidden columns, kept so that a re-sort or a
    // requery (which resets the header) shows the same layout.
    void saveGridLayout();
    void restoreGridLayout();

    // For windows whose result is public under their own name.
    std::shared_ptr<odbc::Recordset> result_;

private:
    void criterionClicked(const QAbstractButton* check);
    void addCondition(CriteriaBuilder& b, const Criterion& c) const;
    const Criterion* findCriterion(const QAbstractButton* check) const;
    bool eventFilter(QObject* watched, QEvent* event) override;

    Controls c_;
    std::vector<Criterion> criteria_;
    bool resultOpen_ = false;
    LastSearch last_;
    int curTab_ = 0;
    QPointer<odbc::RecordsetModel> model_;  // child of the grid, dies with the controls
    struct Column {
        int width;
        bool hidden;
    };
    std::vector<Column> gridLayout_;
    QObject guard_;
};
