/*
 * Implements the behaviour shared by the list windows. wireControls stores the window's Controls,
 * builds criteria_ through the subclass's makeCriteria, and connects the buttons, check boxes,
 * goods-code key filter and grid; it must run before Form_Load or any search, because both read
 * c_, criteria_ and model_. Ticking a check enables its input through SyncCriteria. cmdSch_Click
 * validates with CheckCriteria, turns each ticked criterion and the window's own conditions into
 * one bound clause, runs the paged statement, binds the new recordset to the grid and records the
 * last search. Header clicks re-sort result_ in place and then restore the column layout saved
 * after binding.
 */
#include "client/queries/SearchWindow.h"

#include <QRadioButton>

#include "client/foundation/AppState.h"
#include "client/foundation/BusyCursor.h"
#include "client/foundation/Codes.h"
#include "client/foundation/Feedback.h"
#include "client/foundation/FormUtil.h"
#include "client/foundation/Language.h"
#include "client/foundation/WindowRegistry.h"
#include "client/queries/ListReads.h"
#include "client/stock/Ledger.h"
#include "client/stock/PartCodePicker.h"
#include "platform/odbc/RecordsetModel.h"
#include "platform/prompt/Prompt.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>

#include <map>

namespace {

// Per-column text alignment over what the model suggests.
class AlignDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Keyed by column index; a column with no entry keeps the alignment the model suggests.
    // Entries come from centreColumns and stay for later results.
    std::map<int, Qt::Alignment> align;

protected:
    // The base runs first so the model's alignment is set; only the listed columns overwrite it.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        auto it = align.find(index.column());
        if (it != align.end())
            option->displayAlignment = it->second;
    }
};

// A heading wider than its column ends in "…" (the model's tooltip holds it
// whole) instead of being cut on both sides of its centre: the header's style
// does not elide a heading itself.
class ElidingHeader : public QHeaderView {
public:
    using QHeaderView::QHeaderView;

protected:
    void initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const override {
        QHeaderView::initStyleOptionForIndex(option, logicalIndex);
        // The section's own rect is kept so the header paints at the right place after the
        // measurement below.
        const QRect section = option->rect;
        // The style measures the label area of a section-sized rect at the origin; this width is
        // what the text must fit.
        option->rect = QRect(0, 0, sectionSize(logicalIndex), height());
        const int width = style()->subElementRect(QStyle::SE_HeaderLabel, option, this).width();
        option->text = option->fontMetrics.elidedText(option->text, Qt::ElideRight, width);
        // Restores the painting rect; only the text keeps the change.
        option->rect = section;
    }
};

// Swaps in the eliding header. The new header does not take the old one's highlight setting by
// itself, so it is copied. This must run before anything connects to horizontalHeader(), because
// later calls return the new header.
void useElidingHeader(QTableView* g) {
    QHeaderView* old = g->horizontalHeader();
    auto* h = new ElidingHeader(Qt::Horizontal, g);
    h->setHighlightSections(old->highlightSections());
    g->setHorizontalHeader(h);
}

}  // namespace

SearchWindow::SearchWindow(AppState& st, const QString& name) : MdiForm(st, name) {
    // guard_ goes before the members it clears: the base's destructor, which
    // releases the controls, never reaches them.
    connect(this, &MdiForm::controlsReleased, &guard_, [this] {
        // c_ and criteria_ hold raw pointers into the released controls. Clearing them makes every
        // later slot see null controls and no criteria, so those slots do nothing.
        c_ = {};
        criteria_.clear();
    });
}

// Empty before the controls exist.
QString SearchWindow::caption() const { return widget() ? widget()->windowTitle() : QString(); }

QString SearchWindow::msg(int id) const { return LangText(st_, id); }

QTableView* SearchWindow::grid() const { return c_.DataGrid1; }
QTabWidget* SearchWindow::tabs() const { return c_.SSTab1; }

// Comparisons ignore case. Trace for field "qty": "" gives "qty ASC", "QTY asc" gives "qty DESC",
// "qty DESC" gives "qty ASC". A sort on another column also gives "qty ASC".
QString SearchWindow::nextSort(const QString& current, const QString& field) {
    const QString asc = field + QStringLiteral(" ASC");
    const QString desc = field + QStringLiteral(" DESC");
    if (current.compare(desc, Qt::CaseInsensitive) == 0)
        return asc;
    if (current.compare(asc, Qt::CaseInsensitive) != 0)
        return asc;
    return desc;
}

// ------------------------------------------------------------ wiring, loading

void SearchWindow::wireControls(QWidget* top, const Controls& controls) {
    c_ = controls;
    // criteria_ is built from the stored controls, so each Criterion points at the same widgets
    // the window shows.
    criteria_ = makeCriteria(c_);
    if (auto* b = c_.cmdSch)
        connect(b, &QAbstractButton::clicked, this, [this] { cmdSch_Click(); });
    if (auto* b = c_.cmdExl)
        connect(b, &QAbstractButton::clicked, this, &SearchWindow::cmdExl_Click);
    if (auto* b = c_.cmdDrjc)
        connect(b, &QAbstractButton::clicked, this, &SearchWindow::cmdDrjc_Click);
    if (auto* b = c_.cmdCancel)
        connect(b, &QAbstractButton::clicked, this, &SearchWindow::cmdCancel_Click);

    using Slot = void (SearchWindow::*)();
    // Pairs each shared check box with its slot; a window without a box leaves it null and no
    // connection is made.
    const std::pair<QAbstractButton*, Slot> checks[] = {
        {c_.chkPartNo, &SearchWindow::chkPartNo_Click},
        {c_.chkPartName, &SearchWindow::chkPartName_Click},
        {c_.chkPartMkName, &SearchWindow::chkPartMkName_Click},
        {c_.chkMchMod, &SearchWindow::chkMchMod_Click},
        {c_.chkLocation, &SearchWindow::chkLocation_Click},
        {c_.chkUser, &SearchWindow::chkUser_Click},
        {c_.chkDate, &SearchWindow::chkDate_Click},
        {c_.chkMore, &SearchWindow::chkMore_Click},
        {c_.chkLess, &SearchWindow::chkLess_Click},
    };
    for (const auto& [b, s] : checks)
        if (b)
            // A tick set from code counts as a click too, as it does for the user.
            connect(b, &QAbstractButton::toggled, this, [this, s] { (this->*s)(); });

    // Only text criteria get the character limit; combos and dates do not.
    for (const Criterion& c : criteria_)
        if (c.kind == Input::Text)
            if (auto* e = qobject_cast<QLineEdit*>(c.input))
                limitChars(e);

    if (auto* combo = c_.Combo1) {
        // NoInsert keeps Enter from adding the typed code as a new list item.
        combo->setInsertPolicy(QComboBox::NoInsert);
        new partcode::KeyFilter(combo, [this](int keyCode) { Combo1_KeyUp(keyCode); });
    }

    if (auto* g = c_.DataGrid1) {
        // The model is a child of the grid, so model_ becomes null when the controls are released.
        model_ = new odbc::RecordsetModel(g);
        g->setModel(model_);
        g->setItemDelegate(new AlignDelegate(g));
        g->setEditTriggers(QAbstractItemView::NoEditTriggers);
        // View sorting is off so that a header click reaches only DataGrid1_HeadClick, which sorts
        // the recordset itself.
        g->setSortingEnabled(false);
        // Must come before the connect below, or the signal would be taken from the replaced
        // header.
        useElidingHeader(g);
        g->horizontalHeader()->setSectionsClickable(true);
        connect(g->horizontalHeader(), &QHeaderView::sectionClicked, this, &SearchWindow::DataGrid1_HeadClick);
        connect(g, &QAbstractItemView::doubleClicked, this, [this] { DataGrid1_DblClick(); });
    }
    // Only a window with a resize margin watches its top widget; eventFilter then calls
    // Form_Resize.
    if (resizeMarginTwips() > 0)
        top->installEventFilter(this);
}

// Guests cannot export. SetCriteriaEnabled(false) disables every input, then SyncCriteria
// re-enables those whose check is ticked by the form's defaults. ownPresets runs last, so a
// window's own presets override the ones made here.
void SearchWindow::Form_Load() {
    QWidget* w = widget();
    if (st_.gUserRole == userlevel::kGuest)
        if (auto* b = c_.cmdExl)
            b->setEnabled(false);
    if (localised())
        LoadFormLanguage(st_, w);
    SetCriteriaEnabled(false);
    if (QTabWidget* t = tabs())
        t->setCurrentIndex(0);
    curTab_ = 0;
    if (auto* users = c_.cmbUsers) {
        users->clear();
        // If the user list cannot load, a box is shown but loading goes on with an empty list.
        try {
            users->addItems(lists::activeUserIds(st_.gConn));
        } catch (const odbc::DbError& e) {
            feedback::showFailure(e, AppState::kShortTitle, *this, "user list of a search window");
        }
        // No user is chosen at first, so a ticked user criterion fails its blank test until one is
        // picked.
        users->setCurrentIndex(-1);
    }
    SyncCriteria();
    // The date comes from clock, so tests can fix it.
    const QDate today = clock().date();
    for (QDateEdit* d : {c_.DTPicker1, c_.DTPicker2})
        if (d)
            d->setDate(today);
    ownPresets();
    gridLayout_.clear();
}

// ------------------------------------------------------------------ criteria

const SearchWindow::Criterion* SearchWindow::findCriterion(const QAbstractButton* check) const {
    // A linear search; a null check never matches, even a criterion whose own check is null.
    for (const Criterion& c : criteria_)
        if (check && c.check == check)
            return &c;
    return nullptr;
}

// A null check counts as unticked, so a criterion without a check box is never applied.
bool SearchWindow::isTicked(const QAbstractButton* check) { return check && check->isChecked(); }

// Returns empty for a date criterion or an input of the wrong widget type. Dates are read from the
// pickers directly.
QString SearchWindow::inputText(const Criterion& c) const {
    switch (c.kind) {
        case Input::Text:
            if (auto* e = qobject_cast<QLineEdit*>(c.input))
                return e->text();
            return {};
        case Input::GoodsCode:
        case Input::User:
            if (auto* cb = qobject_cast<QComboBox*>(c.input))
                return cb->currentText();
            return {};
        case Input::Date:
            return {};
    }
    return {};
}

void SearchWindow::SetCriteriaEnabled(bool enabled) {
    for (const Criterion& c : criteria_) {
        // A date criterion enables both pickers; only DTPicker1 is its input.
        if (c.kind == Input::Date) {
            for (QDateEdit* d : {c_.DTPicker1, c_.DTPicker2})
                if (d)
                    d->setEnabled(enabled);
        } else if (c.input) {
            c.input->setEnabled(enabled);
        }
    }
}

// Unticked text boxes are cleared and lose their frame. Unticked combos are only disabled and keep
// their text, which is never read while the check is off.
void SearchWindow::SyncCriteria() {
    for (const Criterion& c : criteria_) {
        const bool on = isTicked(c.check);
        switch (c.kind) {
            case Input::Text:
                if (auto* e = qobject_cast<QLineEdit*>(c.input)) {
                    e->setEnabled(on);
                    e->setFrame(on);
                    if (!on)
                        e->clear();
                }
                break;
            case Input::GoodsCode:
            case Input::User:
                if (c.input)
                    c.input->setEnabled(on);
                break;
            case Input::Date:
                for (QDateEdit* d : {c_.DTPicker1, c_.DTPicker2})
                    if (d)
                        d->setEnabled(on);
                break;
        }
    }
}

void SearchWindow::criterionClicked(const QAbstractButton* check) {
    const Criterion* c = findCriterion(check);
    // Ignores a check that no criterion of this window uses.
    if (!c)
        return;
    SyncCriteria();
    // Focus moves only to a text box or the goods-code box, and only when it was just ticked.
    if ((c->kind == Input::Text || c->kind == Input::GoodsCode) && isTicked(check) && c->input)
        c->input->setFocus();
}

void SearchWindow::chkPartNo_Click() { criterionClicked(c_.chkPartNo); }
void SearchWindow::chkPartName_Click() { criterionClicked(c_.chkPartName); }
void SearchWindow::chkPartMkName_Click() { criterionClicked(c_.chkPartMkName); }
void SearchWindow::chkMchMod_Click() { criterionClicked(c_.chkMchMod); }
void SearchWindow::chkLocation_Click() { criterionClicked(c_.chkLocation); }
void SearchWindow::chkUser_Click() { criterionClicked(c_.chkUser); }
void SearchWindow::chkDate_Click() { criterionClicked(c_.chkDate); }

// chkMore and chkLess exclude each other. Unticking the other box fires its toggled slot, which
// finds that box unticked and does nothing, so the calls do not loop.
void SearchWindow::chkMore_Click() {
    if (c_.chkMore && c_.chkLess && c_.chkMore->isChecked() && c_.chkLess->isChecked())
        c_.chkLess->setChecked(false);
}

void SearchWindow::chkLess_Click() {
    if (c_.chkMore && c_.chkLess && c_.chkLess->isChecked())
        c_.chkMore->setChecked(false);
}

bool SearchWindow::CheckNotBlank(const QString& text, const QString& message) {
    // Text made only of spaces counts as blank.
    if (!text.trimmed().isEmpty())
        return true;
    // The box alone: the focus stays where it was.
    feedback::refuse(*this, nullptr, message, AppState::kAppTitle);
    return false;
}

// Checks only ticked criteria, in criteria_ order, and stops at the first failure. A start date
// after the end date is refused with the window caption as title.
bool SearchWindow::CheckCriteria() {
    for (const Criterion& c : criteria_) {
        if (!isTicked(c.check))
            continue;
        if (c.kind == Input::Date) {
            if (c_.DTPicker1 && c_.DTPicker2 && c_.DTPicker1->date() > c_.DTPicker2->date()) {
                feedback::refuse(*this, nullptr, msg(c.messageId), caption());
                return false;
            }
            continue;
        }
        // A criterion without a message has no blank test: its text is used as typed.
        if (c.messageId > 0 && !CheckNotBlank(inputText(c), msg(c.messageId)))
            return false;
        if (!c.fullWidth)
            continue;
        // The full-width text is written back into the input, so the search's inputText reads the
        // converted value. Criteria converted before a later failure stay converted.
        if (auto* e = qobject_cast<QLineEdit*>(c.input)) {
            QString t = e->text();
            e->setText(ToFullWidth(t));
        } else if (auto* cb = qobject_cast<QComboBox*>(c.input)) {
            QString t = cb->currentText();
            cb->setEditText(ToFullWidth(t));
        }
    }
    return true;
}

// Text and goods code match by containment, a user by equality. A date criterion reads both
// pickers as the range.
void SearchWindow::addCondition(CriteriaBuilder& b, const Criterion& c) const {
    switch (c.kind) {
        case Input::Text:
        case Input::GoodsCode:
            b.contains(c.column, inputText(c));
            break;
        case Input::User:
            b.equals(c.column, inputText(c));
            break;
        case Input::Date:
            b.dateRange(c.column, c_.DTPicker1->date(), c_.DTPicker2->date());
            break;
    }
}

// -------------------------------------------------------------------- search

void SearchWindow::cmdSch_Click() {
    // A click before loading does nothing.
    if (!isLoaded())
        return;
    try {
        if (!CheckCriteria())
            return;
        // Gone before any error box: the catches below are outside this scope.
        BusyCursor busy;
        CriteriaBuilder b;
        for (const Criterion& c : criteria_)
            if (isTicked(c.check))
                addCondition(b, c);
        addOwnConditions(b);
        odbc::PagedSelect statement = this->statement();
        statement.criteria = b.andClause();
        const QString sql = statement.text();

        // The new recordset is the result from here on, opened or not.
        auto fresh = std::make_shared<odbc::Recordset>();
        // resultOpen_ is cleared before the run. If lists::search throws, result_ is the unopened
        // recordset, resultIsOpen() is false, the model still holds the previous rows, and last_
        // is left as it was.
        result_ = fresh;
        resultOpen_ = false;
        *fresh = lists::search(st_.gConn, statement, b.values());
        resultOpen_ = true;
        last_ = LastSearch{sql, b.values(), statement};

        // A successful search always switches to the result tab.
        curTab_ = 1;
        if (QTabWidget* t = tabs())
            t->setCurrentIndex(1);
        const int rows = fresh->recordCount();
        // Example: with bindOnlyWithRows() true and 0 rows, bind is false, the model gets null,
        // the grid is empty and the saved layout is dropped. Otherwise even 0 rows are bound.
        const bool bind = rows > 0 || !bindOnlyWithRows();
        if (model_) {
            // The field list is set before the recordset, so the model builds its columns for the
            // new result.
            model_->setFields(gridFields());
            model_->setRecordset(bind ? fresh : nullptr);
        }
        if (auto* l = c_.lblResult)
            l->setText(QStringLiteral("找到\u3000") + QString::number(rows) + QStringLiteral(" 条记录."));
        if (bind) {
            // The layout is saved right after layoutGrid, so a header sort can restore it.
            layoutGrid();
            saveGridLayout();
        } else {
            gridLayout_.clear();
        }
    } catch (const std::exception& e) {
        // A silent window only logs; the others show a box.
        if (searchErrorsSilent())
            feedback::logFailure(e, qPrintable(QStringLiteral("search in ") + name()));
        else
            feedback::showFailure(e, AppState::kShortTitle, *this, "search of a list window");
    }
}

void SearchWindow::cmdExl_Click() {
    // Available after any search, even one whose statement failed.
    if (result_)
        exportResult();
}

void SearchWindow::cmdDrjc_Click() {
    if (result_)
        showReport();
}

void SearchWindow::cmdCancel_Click() { unload(); }

// Does nothing when the window names no report or the name is not registered.
void SearchWindow::showReport() {
    const QString name = reportWindowName();
    if (st_.windows && !name.isEmpty() && st_.windows->isRegistered(name))
        st_.windows->open(name);
}

// ---------------------------------------------------------------------- grid

QVariant SearchWindow::gridValue(int row, const QString& field) const {
    // Throws a usage DbError rather than returning an empty value when the grid has no result or
    // the row is out of range.
    if (!model_ || !model_->recordset())
        throw odbc::DbError(odbc::DbError::Kind::Usage, QStringLiteral("The grid is not bound."));
    if (row < 0 || row >= model_->recordset()->recordCount())
        throw odbc::DbError(odbc::DbError::Kind::Usage, QStringLiteral("No current record."));
    return model_->recordset()->value(row, field);
}

// Returns -1 when there is no grid, model or bound result, or no current cell.
int SearchWindow::currentGridRow() const {
    QTableView* g = grid();
    if (!g || !model_ || !model_->recordset())
        return -1;
    const QModelIndex i = g->currentIndex();
    return i.isValid() ? i.row() : -1;
}

void SearchWindow::DataGrid1_HeadClick(int colIndex) {
    try {
        // Ignored unless the model shows the current, opened result. After a failed search the
        // model still holds the older recordset, so the click does nothing.
        if (!model_ || !resultIsOpen() || model_->recordset() != result_)
            return;
        // Maps the view column to the recordset's field index; a negative value means the column
        // has no field.
        const int f = model_->fieldOf(colIndex);
        if (f < 0)
            return;
        result_->setSort(nextSort(result_->sort(), result_->fieldName(f)));
        // The refresh resets the header, so the saved widths and hidden columns are applied again.
        model_->refresh();
        restoreGridLayout();
    } catch (const std::exception& e) {
        // A sort that cannot be applied leaves the rows as they were.
        feedback::logFailure(e, qPrintable(QStringLiteral("header sort in ") + name()));
    }
}

void SearchWindow::centreColumns(int first, int last) {
    QTableView* g = grid();
    // Does nothing unless the grid's delegate is the AlignDelegate set in wireControls.
    auto* d = g ? dynamic_cast<AlignDelegate*>(g->itemDelegate()) : nullptr;
    if (!d)
        return;
    for (int c = first; c <= last; ++c)
        d->align[c] = Qt::AlignCenter;
    g->viewport()->update();
}

void SearchWindow::saveGridLayout() {
    gridLayout_.clear();
    QTableView* g = grid();
    if (!g)
        return;
    QHeaderView* h = g->horizontalHeader();
    for (int c = 0; c < h->count(); ++c)
        gridLayout_.push_back({h->sectionSize(c), h->isSectionHidden(c)});
}

// Restores only as many columns as both the saved layout and the current header have.
void SearchWindow::restoreGridLayout() {
    QTableView* g = grid();
    if (!g)
        return;
    QHeaderView* h = g->horizontalHeader();
    for (int c = 0; c < int(gridLayout_.size()) && c < h->count(); ++c) {
        h->resizeSection(c, gridLayout_[c].width);
        h->setSectionHidden(c, gridLayout_[c].hidden);
    }
}

// ------------------------------------------------------------ goods-code box

void SearchWindow::Combo1_KeyUp(int keyCode) {
    try {
        auto* combo = c_.Combo1;
        if (!combo)
            return;
        const QString t = combo->currentText();
        // Example: text of kExactLookupLength characters or more is exact.
        const bool exact = charCount(t) >= partcode::kExactLookupLength;
        // Up, Down, or Enter on exact text checks that the code is on file; Up or Down on shorter
        // text does nothing.
        if (keyCode == partcode::kKeyUp || keyCode == partcode::kKeyDown || (keyCode == partcode::kKeyEnter && exact)) {
            if (!exact)
                return;
            if (!goods::exactLookup(st_.gConn, t))
                feedback::refuse(*this, nullptr, msg(msgid::kCodeNotOnFile), caption(), prompt::Icon::Critical);
            return;
        }
        // Enter on shorter text drops down the matching code list; every other key does nothing.
        if (keyCode == partcode::kKeyEnter)
            partcode::dropDownPrefixList(st_.gConn, combo);
    } catch (const std::exception& e) {
        // The lookup of the query windows ends silently on errors.
        feedback::logFailure(e, qPrintable(QStringLiteral("goods-code key in ") + name()));
    }
}

bool SearchWindow::eventFilter(QObject* watched, QEvent* event) {
    // Only resizes of the top widget count, and only when the filter was installed in
    // wireControls.
    if (event->type() == QEvent::Resize && watched == widget())
        Form_Resize();
    return MdiForm::eventFilter(watched, event);
}

void SearchWindow::Form_Resize() {
    QWidget* w = widget();
    QTabWidget* t = tabs();
    if (!w || !t || resizeMarginTwips() <= 0)
        return;
    // The tabs fill the window less the margin; the grid is 400 twips narrower than the tabs.
    const int tabWidth = w->width() - twipsToPixelsX(resizeMarginTwips(), w);
    t->resize(tabWidth, t->height());
    if (QTableView* g = grid())
        g->resize(tabWidth - twipsToPixelsX(400, w), g->height());
    // Shows the tab that was current before the resize again.
    t->setCurrentIndex(curTab_);
}

int SearchWindow::selectedKind() const {
    // Option1_0 .. Option1_3 stand for the kinds in their order.
    for (int i = 0; i < 4; ++i)
        if (isTicked(c_.Option1[i]))
            return int(ledger::Kind::StockIn) + i;
    return 0;
}

QString SearchWindow::kindNameColumn() { return lists::kindNameColumn(); }

void SearchWindow::addStockLevelAndKindConditions(CriteriaBuilder& b) const {
    // The stock-level ticks and the kind go to lists::addStockLevelAndKind as they are.
    lists::addStockLevelAndKind(b, isTicked(c_.chkMore), isTicked(c_.chkLess), selectedKind());
}

std::vector<SearchWindow::Criterion> SearchWindow::movementTotalsCriteria(const Controls& c) {
    // The fields are check, input, kind, message, full-width and column. The maker has message 0
    // and no full-width step, so it is used as typed, even blank.
    return {
        {c.chkPartNo, c.Combo1, Input::GoodsCode, msgid::kEnterCode, true, "a.part_no"},
        {c.chkPartName, c.txtPartName, Input::Text, msgid::kEnterName, true, "b.part_name"},
        {c.chkUser, c.cmbUsers, Input::User, msgid::kEnterUser, false, "a.staff"},
        {c.chkDate, c.DTPicker1, Input::Date, msgid::kStartAfterEnd, false, "a.fill_date"},
        {c.chkMchMod, c.txtMchMod, Input::Text, msgid::kEnterModel, true, "b.goods_model"},
        {c.chkPartMkName, c.txtPartMkName, Input::Text, 0, false, "b.mk_name"},
    };
}

std::vector<SearchWindow::Criterion> SearchWindow::movementListCriteria(const Controls& c) {
    // Same as the totals, except that the maker has its blank test and full-width step and comes
    // before the model. CheckCriteria reports the first failure in this order.
    return {
        {c.chkPartNo, c.Combo1, Input::GoodsCode, msgid::kEnterCode, true, "a.part_no"},
        {c.chkPartName, c.txtPartName, Input::Text, msgid::kEnterName, true, "b.part_name"},
        {c.chkUser, c.cmbUsers, Input::User, msgid::kEnterUser, false, "a.staff"},
        {c.chkDate, c.DTPicker1, Input::Date, msgid::kStartAfterEnd, false, "a.fill_date"},
        {c.chkPartMkName, c.txtPartMkName, Input::Text, msgid::kEnterMaker, true, "b.mk_name"},
        {c.chkMchMod, c.txtMchMod, Input::Text, msgid::kEnterModel, true, "b.goods_model"},
    };
}
