#include "client/queries/SearchWindow.h"

#include <QRadioButton>

#include "client/foundation/AppState.h"
#include "client/foundation/BusyCursor.h"
#include "client/foundation/Codes.h"
#include "client/foundation/FormUtil.h"
#include "client/foundation/Language.h"
#include "client/foundation/Log.h"
#include "client/foundation/WindowRegistry.h"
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
    std::map<int, Qt::Alignment> align;

protected:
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
        const QRect section = option->rect;
        option->rect = QRect(0, 0, sectionSize(logicalIndex), height());
        const int width = style()->subElementRect(QStyle::SE_HeaderLabel, option, this).width();
        option->text = option->fontMetrics.elidedText(option->text, Qt::ElideRight, width);
        option->rect = section;
    }
};

void useElidingHeader(QTableView* g) {
    QHeaderView* old = g->horizontalHeader();
    auto* h = new ElidingHeader(Qt::Horizontal, g);
    h->setHighlightSections(old->highlightSections());
    g->setHorizontalHeader(h);
}

const char* const kCheckNames[] = {"chkPartNo",   "chkPartName", "chkPartMkName", "chkpartMkName", "chkMchMod",
                                   "chkLocation", "chkUser",     "chkDate",       "chkMore",       "chkLess"};

}  // namespace

SearchWindow::SearchWindow(AppState& st, const QString& name) : MdiForm(st, name) {}

QString SearchWindow::caption() const { return widget() ? widget()->windowTitle() : QString(); }

QString SearchWindow::msg(int id) const { return LangText(st_, id); }

QTableView* SearchWindow::grid() const { return control<QTableView>(QStringLiteral("DataGrid1")); }
QTabWidget* SearchWindow::tabs() const { return control<QTabWidget>(QStringLiteral("SSTab1")); }

void SearchWindow::showError(const QString& description) {
    prompt::message(description, AppState::kShortTitle, prompt::Icon::Critical, prompt::Buttons::Ok, prompt::Answer::Ok,
                    widget());
}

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

void SearchWindow::wireControls(QWidget* top) {
    auto button = [top](const char* n) { return top->findChild<QAbstractButton*>(QLatin1String(n)); };
    if (auto* b = button("cmdSch"))
        connect(b, &QAbstractButton::clicked, this, [this] { cmdSch_Click(); });
    if (auto* b = button("cmdExl"))
        connect(b, &QAbstractButton::clicked, this, &SearchWindow::cmdExl_Click);
    if (auto* b = button("cmdDrjc"))
        connect(b, &QAbstractButton::clicked, this, &SearchWindow::cmdDrjc_Click);
    if (auto* b = button("cmdCancel"))
        connect(b, &QAbstractButton::clicked, this, &SearchWindow::cmdCancel_Click);

    using Slot = void (SearchWindow::*)();
    const std::map<QString, Slot> handlers = {
        {"chkPartNo", &SearchWindow::chkPartNo_Click},
        {"chkPartName", &SearchWindow::chkPartName_Click},
        {"chkPartMkName", &SearchWindow::chkPartMkName_Click},
        {"chkpartMkName", &SearchWindow::chkPartMkName_Click},
        {"chkMchMod", &SearchWindow::chkMchMod_Click},
        {"chkLocation", &SearchWindow::chkLocation_Click},
        {"chkUser", &SearchWindow::chkUser_Click},
        {"chkDate", &SearchWindow::chkDate_Click},
        {"chkMore", &SearchWindow::chkMore_Click},
        {"chkLess", &SearchWindow::chkLess_Click},
    };
    for (const char* n : kCheckNames) {
        if (auto* b = button(n)) {
            const Slot s = handlers.at(QLatin1String(n));
            // A tick set from code counts as a click too, as it does for the user.
            connect(b, &QAbstractButton::toggled, this, [this, s] { (this->*s)(); });
        }
    }

    for (const Criterion& c : criteria())
        if (c.kind == Input::Text)
            if (auto* e = top->findChild<QLineEdit*>(c.input))
                limitChars(e);

    if (auto* combo = top->findChild<QComboBox*>(QStringLiteral("Combo1"))) {
        combo->setInsertPolicy(QComboBox::NoInsert);
        new partcode::KeyFilter(combo, [this](int keyCode) { Combo1_KeyUp(keyCode); });
    }

    if (auto* g = top->findChild<QTableView*>(QStringLiteral("DataGrid1"))) {
        model_ = new odbc::RecordsetModel(g);
        g->setModel(model_);
        g->setItemDelegate(new AlignDelegate(g));
        g->setEditTriggers(QAbstractItemView::NoEditTriggers);
        g->setSortingEnabled(false);
        useElidingHeader(g);
        g->horizontalHeader()->setSectionsClickable(true);
        connect(g->horizontalHeader(), &QHeaderView::sectionClicked, this, &SearchWindow::DataGrid1_HeadClick);
        connect(g, &QAbstractItemView::doubleClicked, this, [this] { DataGrid1_DblClick(); });
    }
    if (resizeMarginTwips() > 0)
        top->installEventFilter(this);
}

void SearchWindow::Form_Load() {
    QWidget* w = widget();
    if (st_.gUserRole == userlevel::kGuest)
        if (auto* b = control<QAbstractButton>(QStringLiteral("cmdExl")))
            b->setEnabled(false);
    if (localised())
        LoadFormLanguage(st_, w);
    SetCriteriaEnabled(false);
    if (QTabWidget* t = tabs())
        t->setCurrentIndex(0);
    curTab_ = 0;
    if (auto* users = control<QComboBox>(QStringLiteral("cmbUsers"))) {
        users->clear();
        try {
            odbc::Recordset rs =
                st_.gConn.query(QStringLiteral("select user_id,user_name from tb_user where status='Y' "));
            for (int r = 0; r < rs.recordCount(); ++r)
                users->addItem(rs.value(r, 0).toString());
        } catch (const odbc::DbError& e) {
            showError(e.description());
        }
        users->setCurrentIndex(-1);
    }
    SyncCriteria();
    const QDate today = clock().date();
    for (const char* n : {"DTPicker1", "DTPicker2"})
        if (auto* d = control<QDateEdit>(QLatin1String(n)))
            d->setDate(today);
    ownPresets();
    gridLayout_.clear();
}

// ------------------------------------------------------------------ criteria

const SearchWindow::Criterion* SearchWindow::findCriterion(const QString& checkName) const {
    for (const Criterion& c : criteria())
        if (c.check == checkName)
            return &c;
    return nullptr;
}

bool SearchWindow::isTicked(const QString& checkName) const {
    auto* b = control<QAbstractButton>(checkName);
    return b && b->isChecked();
}

QString SearchWindow::inputText(const Criterion& c) const {
    switch (c.kind) {
        case Input::Text:
            if (auto* e = control<QLineEdit>(c.input))
                return e->text();
            return {};
        case Input::GoodsCode:
        case Input::User:
            if (auto* cb = control<QComboBox>(c.input))
                return cb->currentText();
            return {};
        case Input::Date:
            return {};
    }
    return {};
}

void SearchWindow::SetCriteriaEnabled(bool enabled) {
    for (const Criterion& c : criteria()) {
        if (c.kind == Input::Date) {
            for (const char* n : {"DTPicker1", "DTPicker2"})
                if (auto* d = control<QWidget>(QLatin1String(n)))
                    d->setEnabled(enabled);
        } else if (auto* in = control<QWidget>(c.input)) {
            in->setEnabled(enabled);
        }
    }
}

void SearchWindow::SyncCriteria() {
    for (const Criterion& c : criteria()) {
        const bool on = isTicked(c.check);
        switch (c.kind) {
            case Input::Text:
                if (auto* e = control<QLineEdit>(c.input)) {
                    e->setEnabled(on);
                    e->setFrame(on);
                    if (!on)
                        e->clear();
                }
                break;
            case Input::GoodsCode:
            case Input::User:
                if (auto* cb = control<QComboBox>(c.input))
                    cb->setEnabled(on);
                break;
            case Input::Date:
                for (const char* n : {"DTPicker1", "DTPicker2"})
                    if (auto* d = control<QWidget>(QLatin1String(n)))
                        d->setEnabled(on);
                break;
        }
    }
}

void SearchWindow::criterionClicked(const QString& checkName) {
    const Criterion* c = findCriterion(checkName);
    if (!c)
        return;
    SyncCriteria();
    if ((c->kind == Input::Text || c->kind == Input::GoodsCode) && isTicked(checkName))
        if (auto* in = control<QWidget>(c->input))
            in->setFocus();
}

void SearchWindow::chkPartNo_Click() { criterionClicked(QStringLiteral("chkPartNo")); }
void SearchWindow::chkPartName_Click() { criterionClicked(QStringLiteral("chkPartName")); }
void SearchWindow::chkPartMkName_Click() {
    criterionClicked(findCriterion(QStringLiteral("chkpartMkName")) ? QStringLiteral("chkpartMkName")
                                                                    : QStringLiteral("chkPartMkName"));
}
void SearchWindow::chkMchMod_Click() { criterionClicked(QStringLiteral("chkMchMod")); }
void SearchWindow::chkLocation_Click() { criterionClicked(QStringLiteral("chkLocation")); }
void SearchWindow::chkUser_Click() { criterionClicked(QStringLiteral("chkUser")); }
void SearchWindow::chkDate_Click() { criterionClicked(QStringLiteral("chkDate")); }

void SearchWindow::chkMore_Click() {
    auto* more = control<QAbstractButton>(QStringLiteral("chkMore"));
    auto* less = control<QAbstractButton>(QStringLiteral("chkLess"));
    if (more && less && more->isChecked() && less->isChecked())
        less->setChecked(false);
}

void SearchWindow::chkLess_Click() {
    auto* more = control<QAbstractButton>(QStringLiteral("chkMore"));
    auto* less = control<QAbstractButton>(QStringLiteral("chkLess"));
    if (more && less && less->isChecked())
        more->setChecked(false);
}

bool SearchWindow::CheckNotBlank(const QString& text, const QString& message) {
    if (!text.trimmed().isEmpty())
        return true;
    prompt::message(message, AppState::kAppTitle, prompt::Icon::Exclamation, prompt::Buttons::Ok, prompt::Answer::Ok,
                    widget());
    return false;
}

bool SearchWindow::CheckCriteria() {
    for (const Criterion& c : criteria()) {
        if (!isTicked(c.check))
            continue;
        if (c.kind == Input::Date) {
            auto* d1 = control<QDateEdit>(QStringLiteral("DTPicker1"));
            auto* d2 = control<QDateEdit>(QStringLiteral("DTPicker2"));
            if (d1 && d2 && d1->date() > d2->date()) {
                prompt::message(msg(c.messageId), caption(), prompt::Icon::Exclamation, prompt::Buttons::Ok,
                                prompt::Answer::Ok, widget());
                return false;
            }
            continue;
        }
        // A criterion without a message has no blank test: its text is used as typed.
        if (c.messageId > 0 && !CheckNotBlank(inputText(c), msg(c.messageId)))
            return false;
        if (!c.fullWidth)
            continue;
        if (c.kind == Input::Text) {
            if (auto* e = control<QLineEdit>(c.input)) {
                QString t = e->text();
                e->setText(ToFullWidth(t));
            }
        } else if (auto* cb = control<QComboBox>(c.input)) {
            QString t = cb->currentText();
            cb->setEditText(ToFullWidth(t));
        }
    }
    return true;
}

void SearchWindow::addCondition(CriteriaBuilder& b, const Criterion& c) const {
    switch (c.kind) {
        case Input::Text:
        case Input::GoodsCode:
            b.contains(c.column, inputText(c));
            break;
        case Input::User:
            b.equals(c.column, inputText(c));
            break;
        case Input::Date: {
            auto* d1 = control<QDateEdit>(QStringLiteral("DTPicker1"));
            auto* d2 = control<QDateEdit>(QStringLiteral("DTPicker2"));
            b.dateRange(c.column, d1->date(), d2->date());
            break;
        }
    }
}

// -------------------------------------------------------------------- search

void SearchWindow::cmdSch_Click() {
    if (!isLoaded())
        return;
    try {
        if (!CheckCriteria())
            return;
        // Gone before any error box: the catches below are outside this scope.
        BusyCursor busy;
        CriteriaBuilder b;
        for (const Criterion& c : criteria())
            if (isTicked(c.check))
                addCondition(b, c);
        addOwnConditions(b);
        const QString sql = statementHead() + b.andClause() + statementTail();

        // The new recordset is the result from here on, opened or not.
        auto fresh = std::make_shared<odbc::Recordset>();
        result_ = fresh;
        resultOpen_ = false;
        *fresh = st_.gConn.queryPaged(statementHead() + b.andClause(), statementTail(), b.values(),
                                      odbc::Connection::kPageRows, {}, pageKey(), pageRanges());
        resultOpen_ = true;
        last_ = LastSearch{sql, b.values()};

        curTab_ = 1;
        if (QTabWidget* t = tabs())
            t->setCurrentIndex(1);
        const int rows = fresh->recordCount();
        const bool bind = rows > 0 || !bindOnlyWithRows();
        if (model_) {
            model_->setFields(gridFields());
            model_->setRecordset(bind ? fresh : nullptr);
        }
        if (auto* l = control<QLabel>(QStringLiteral("lblResult")))
            l->setText(QStringLiteral("找到\u3000") + QString::number(rows) + QStringLiteral(" 条记录."));
        if (bind) {
            layoutGrid();
            saveGridLayout();
        } else {
            gridLayout_.clear();
        }
    } catch (const odbc::DbError& e) {
        if (searchErrorsSilent())
            qCWarning(lcClient).noquote() << "search in" << name() << ":" << e.what();
        else
            showError(e.description());
    } catch (const std::exception& e) {
        if (searchErrorsSilent())
            qCWarning(lcClient).noquote() << "search in" << name() << ":" << e.what();
        else
            showError(QString::fromUtf8(e.what()));
    }
}

void SearchWindow::cmdExl_Click() {
    if (result_)
        exportResult();
}

void SearchWindow::cmdDrjc_Click() {
    if (result_)
        showReport();
}

void SearchWindow::cmdCancel_Click() { unload(); }

void SearchWindow::showReport() {
    const QString name = reportWindowName();
    if (st_.windows && !name.isEmpty() && st_.windows->isRegistered(name))
        st_.windows->open(name);
}

// ---------------------------------------------------------------------- grid

QVariant SearchWindow::gridValue(int row, int col) const {
    if (!model_ || !model_->recordset())
        throw odbc::DbError(odbc::DbError::Kind::Usage, QStringLiteral("The grid is not bound."));
    const int f = model_->fieldOf(col);
    if (row < 0 || row >= model_->recordset()->recordCount() || f < 0)
        throw odbc::DbError(odbc::DbError::Kind::Usage, QStringLiteral("No current record."));
    return model_->recordset()->value(row, f);
}

int SearchWindow::currentGridRow() const {
    QTableView* g = grid();
    if (!g || !model_ || !model_->recordset())
        return -1;
    const QModelIndex i = g->currentIndex();
    return i.isValid() ? i.row() : -1;
}

void SearchWindow::DataGrid1_HeadClick(int colIndex) {
    try {
        if (!model_ || !resultIsOpen() || model_->recordset() != result_)
            return;
        const int f = model_->fieldOf(colIndex);
        if (f < 0)
            return;
        result_->setSort(nextSort(result_->sort(), result_->fieldName(f)));
        model_->refresh();
        restoreGridLayout();
    } catch (const std::exception& e) {
        // A sort that cannot be applied leaves the rows as they were.
        qCWarning(lcClient).noquote() << "header sort in" << name() << ":" << e.what();
    }
}

void SearchWindow::centreColumns(int first, int last) {
    QTableView* g = grid();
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
        auto* combo = control<QComboBox>(QStringLiteral("Combo1"));
        if (!combo)
            return;
        const QString t = combo->currentText();
        const bool exact = charCount(t) >= partcode::kExactLookupLength;
        if (keyCode == partcode::kKeyUp || keyCode == partcode::kKeyDown || (keyCode == partcode::kKeyEnter && exact)) {
            if (!exact)
                return;
            if (!partcode::exactLookup(st_.gConn, t))
                prompt::message(msg(msgid::kCodeNotOnFile), caption(), prompt::Icon::Critical, prompt::Buttons::Ok,
                                prompt::Answer::Ok, widget());
            return;
        }
        if (keyCode == partcode::kKeyEnter)
            partcode::dropDownPrefixList(st_.gConn, combo);
    } catch (const std::exception& e) {
        // The lookup of the query windows ends silently on errors.
        qCWarning(lcClient).noquote() << "goods-code key in" << name() << ":" << e.what();
    }
}

bool SearchWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize && watched == widget())
        Form_Resize();
    return MdiForm::eventFilter(watched, event);
}

void SearchWindow::Form_Resize() {
    QWidget* w = widget();
    QTabWidget* t = tabs();
    if (!w || !t || resizeMarginTwips() <= 0)
        return;
    const int tabWidth = w->width() - twipsToPixelsX(resizeMarginTwips(), w);
    t->resize(tabWidth, t->height());
    if (QTableView* g = grid())
        g->resize(tabWidth - twipsToPixelsX(400, w), g->height());
    t->setCurrentIndex(curTab_);
}

int SearchWindow::selectedKind() const {
    // Option1_0 .. Option1_3 stand for the kinds in their order.
    for (int i = 0; i < 4; ++i)
        if (auto* o = control<QRadioButton>(QStringLiteral("Option1_%1").arg(i)); o && o->isChecked())
            return int(ledger::Kind::StockIn) + i;
    return 0;
}

QString SearchWindow::kindNameColumn() {
    using ledger::Kind;
    return QStringLiteral(
               "case a.actions when %1 then '入库' when %2 then '出库' when %3 then '退库' when %4 then '调整' "
               "else '0' end as actions")
        .arg(int(Kind::StockIn))
        .arg(int(Kind::StockOut))
        .arg(int(Kind::Return))
        .arg(int(Kind::Adjust));
}

void SearchWindow::addStockLevelAndKindConditions(CriteriaBuilder& b) const {
    if (isTicked(QStringLiteral("chkMore")))
        b.condition(QStringLiteral("a.isBalance = 'Y' and a.balance >= b.safety_num"));
    if (isTicked(QStringLiteral("chkLess")))
        b.condition(QStringLiteral("a.isBalance = 'Y' and a.balance < b.safety_num"));
    if (const int kind = selectedKind())
        b.equals(QStringLiteral("a.actions"), kind);
}

const std::vector<SearchWindow::Criterion>& SearchWindow::movementTotalsCriteria() {
    static const std::vector<Criterion> c = {
        {"chkPartNo", "Combo1", Input::GoodsCode, msgid::kEnterCode, true, "a.part_no"},
        {"chkPartName", "txtPartName", Input::Text, msgid::kEnterName, true, "b.part_name"},
        {"chkUser", "cmbUsers", Input::User, msgid::kEnterUser, false, "a.staff"},
        {"chkDate", "DTPicker1", Input::Date, msgid::kStartAfterEnd, false, "a.fill_date"},
        {"chkMchMod", "txtMchMod", Input::Text, msgid::kEnterModel, true, "b.goods_model"},
        {"chkPartMkName", "txtPartMkName", Input::Text, 0, false, "b.mk_name"},
    };
    return c;
}

const std::vector<SearchWindow::Criterion>& SearchWindow::movementListCriteria() {
    static const std::vector<Criterion> c = {
        {"chkPartNo", "Combo1", Input::GoodsCode, msgid::kEnterCode, true, "a.part_no"},
        {"chkPartName", "txtPartName", Input::Text, msgid::kEnterName, true, "b.part_name"},
        {"chkUser", "cmbUsers", Input::User, msgid::kEnterUser, false, "a.staff"},
        {"chkDate", "DTPicker1", Input::Date, msgid::kStartAfterEnd, false, "a.fill_date"},
        {"chkPartMkName", "txtPartMkName", Input::Text, msgid::kEnterMaker, true, "b.mk_name"},
        {"chkMchMod", "txtMchMod", Input::Text, msgid::kEnterModel, true, "b.goods_model"},
    };
    return c;
}
