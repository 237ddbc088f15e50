#include "client/stock/PartCodePicker.h"

#include "client/foundation/AppState.h"
#include "client/foundation/Codes.h"
#include "client/foundation/Feedback.h"
#include "client/foundation/FormUtil.h"
#include "client/foundation/Language.h"
#include "client/foundation/WindowNames.h"
#include "client/foundation/WindowRegistry.h"
#include "client/stock/Ledger.h"
#include "client/stock/Staff.h"
#include "platform/prompt/Prompt.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDate>
#include <QEvent>
#include <QFocusEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QPushButton>
#include <QWidget>

#include <algorithm>

namespace partcode {

KeyFilter::KeyFilter(QComboBox* combo, std::function<void(int)> keyUp)
    : QObject(combo), combo_(combo), keyUp_(std::move(keyUp)) {
    combo->installEventFilter(this);
    if (combo->lineEdit())
        combo->lineEdit()->installEventFilter(this);
    // While the list is dropped down its view has the keys, and the popup's
    // own filter on it would take Enter first: ours, installed later, runs
    // before it.
    combo->view()->installEventFilter(this);
}

bool KeyFilter::listKey(QEvent* event) {
    // Only these are key events; the view gets many others.
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride)
        return false;
    QAbstractItemView* view = combo_->view();
    const auto* k = static_cast<QKeyEvent*>(event);
    const int key = k->key();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    // Alt+Down closes the list, as the popup does it.
    const bool arrow = (key == Qt::Key_Up || key == Qt::Key_Down) && !(k->modifiers() & Qt::AltModifier);
    // The highlighted row: the view's current row once it is selected (an
    // arrow or the mouse); the view makes its first row current, unselected,
    // when it gets the focus, and that is no highlight.
    const QModelIndex current = view->currentIndex();
    const int highlighted = current.isValid() && view->selectionModel()->isSelected(current) ? current.row() : -1;
    switch (type) {
        case QEvent::ShortcutOverride:
            // Keeps the popup from taking Enter as its own selection.
            if (enter) {
                event->accept();
                return true;
            }
            return false;
        case QEvent::KeyPress:
            if (enter) {
                if (highlighted >= 0)
                    combo_->setCurrentIndex(highlighted);
                combo_->hidePopup();
                keyUp_(kKeyEnter);
                return true;
            }
            if (arrow) {
                // The text follows the highlight, as in a dropped-down list of
                // the platform the windows come from; the first arrow takes the
                // first code.
                if (combo_->count() > 0) {
                    const int row = highlighted < 0 ? 0
                                                    : std::clamp(highlighted + (key == Qt::Key_Down ? 1 : -1), 0,
                                                                 combo_->count() - 1);
                    combo_->setCurrentIndex(row);
                    view->setCurrentIndex(combo_->model()->index(row, combo_->modelColumn(), combo_->rootModelIndex()));
                }
                arrowPressed_ = true;
                return true;
            }
            return false;
        case QEvent::KeyRelease:
            if (arrow && arrowPressed_) {
                arrowPressed_ = false;
                keyUp_(key == Qt::Key_Up ? kKeyUp : kKeyDown);
            }
            return false;
        default:
            return false;
    }
}

bool KeyFilter::eventFilter(QObject* watched, QEvent* event) {
    if (watched == combo_->view())
        return listKey(event);
    if (watched != combo_ && watched != combo_->lineEdit())
        return false;
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            keyUp_(kKeyEnter);
            return true;
        }
        if (key == Qt::Key_Up || key == Qt::Key_Down)
            arrowPressed_ = true;
    } else if (event->type() == QEvent::KeyRelease) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_Up || key == Qt::Key_Down) && arrowPressed_) {
            arrowPressed_ = false;
            keyUp_(key == Qt::Key_Up ? kKeyUp : kKeyDown);
        }
    }
    return false;
}

void dropDownPrefixList(odbc::Connection& c, QComboBox* combo) {
    const QStringList codes = goods::prefixList(c, combo->currentText());
    if (codes.isEmpty()) {
        combo->setFocus();
        return;
    }
    combo->clear();
    combo->addItems(codes);
    // Adding items would put the first code into the text.
    combo->setCurrentIndex(-1);
    combo->clearEditText();
    combo->showPopup();
}

}  // namespace partcode

using partcode::kKeyDown;
using partcode::kKeyEnter;
using partcode::kKeyUp;

PartCodePicker::PartCodePicker(AppState& st, const Controls& controls, const Options& options)
    : QObject(controls.Combo1), st_(st), c_(controls), opt_(options) {
    QComboBox* combo = c_.Combo1;
    // The text is what the user typed: no completion, and Enter adds nothing
    // to the list.
    combo->setEditable(true);
    combo->setCompleter(nullptr);
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->installEventFilter(this);
    new partcode::KeyFilter(combo, [this](int keyCode) { Combo1_KeyUp(keyCode); });
    if (c_.cmdSch)
        connect(c_.cmdSch, &QPushButton::clicked, this, [this] { cmdSch_Click(); });
}

QString PartCodePicker::caption() const {
    // The window's own caption: the form widget is the top of the controls, or
    // the child of the MDI sub-window that hosts them.
    QWidget* w = c_.Combo1;
    while (w->parentWidget() && !w->parentWidget()->inherits("QMdiSubWindow"))
        w = w->parentWidget();
    return w->windowTitle();
}

void PartCodePicker::showNotOnFile() {
    // The box comes on a dropped-down list's arrow key too: the list closes first.
    if (c_.Combo1->view()->isVisible())
        c_.Combo1->hidePopup();
    feedback::refuse(c_.Combo1, nullptr, LangText(st_, msgid::kCodeNotOnFile), caption(), prompt::Icon::Critical);
}

void PartCodePicker::ClearPartInfo() {
    c_.txtBalance->clear();
    c_.txtPartName->clear();
    c_.txtUser->clear();
    c_.dateBox->clear();
    shown_.reset();
}

void PartCodePicker::ShowPartInfo(const QString& partNo, const QString& partName) {
    const qint32 balance = ledger::currentBalance(st_.gConn, partNo);
    c_.txtBalance->setText(QString::number(balance));
    c_.txtPartName->setText(partName);
    if (opt_.userBoxForEngrecord || !staff::recordsForOthers(st_.gUserID))
        c_.txtUser->setText(st_.gUserName);
    // Shown only; a save takes its own time stamp.
    c_.dateBox->setText(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    shown_ = goods::Item{partNo, partName};
}

void PartCodePicker::Combo1_KeyUp(int keyCode) {
    QComboBox* combo = c_.Combo1;
    try {
        if (keyCode == kKeyUp || keyCode == kKeyDown) {
            ClearPartInfo();
            if (charCount(combo->currentText()) >= partcode::kExactLookupLength) {
                if (auto item = goods::exactLookup(st_.gConn, combo->currentText()))
                    ShowPartInfo(item->partNo, item->partName);
                else
                    showNotOnFile();
            }
        } else if (keyCode == kKeyEnter) {
            const QString text = combo->currentText();
            if (charCount(text) >= partcode::kExactLookupLength) {
                if (auto item = goods::exactLookup(st_.gConn, text)) {
                    ShowPartInfo(item->partNo, item->partName);
                    sendTab(combo);
                } else {
                    showNotOnFile();
                }
            } else {
                partcode::dropDownPrefixList(st_.gConn, combo);
            }
        }
    } catch (const std::exception& e) {
        // A failed statement ends the key handler without a message.
        feedback::logFailure(e, ("goods-code key in " + caption()).toUtf8().constData());
    }
}

void PartCodePicker::Combo1_LostFocus() {
    try {
        if (auto item = goods::exactLookup(st_.gConn, c_.Combo1->currentText()))
            ShowPartInfo(item->partNo, item->partName);
        else
            ClearPartInfo();
    } catch (const std::exception& e) {
        // A lost connection leaves the boxes as they were.
        feedback::logFailure(e, ("goods-code lookup on leaving the box in " + caption()).toUtf8().constData());
    }
}

void PartCodePicker::cmdSch_Click() {
    st_.gPickFor = opt_.pickFor;
    if (st_.windows && st_.windows->isRegistered(wnd::FrmSchInfoINa)) {
        // The goods list is always shown afresh.
        st_.windows->close(wnd::FrmSchInfoINa);
        st_.windows->open(wnd::FrmSchInfoINa);
    }
}

void PartCodePicker::receivePicked(const QString& partNo) {
    c_.Combo1->setEditText(partNo);
    c_.Combo1->setFocus(Qt::OtherFocusReason);
}

bool PartCodePicker::eventFilter(QObject* watched, QEvent* event) {
    if (watched != c_.Combo1 || event->type() != QEvent::FocusOut)
        return false;
    auto* f = static_cast<QFocusEvent*>(event);
    // Its own drop-down list and a message box do not take the user out of the
    // box; the list's view takes the focus once the list is shown.
    if (f->reason() != Qt::PopupFocusReason && f->reason() != Qt::ActiveWindowFocusReason &&
        !c_.Combo1->view()->isVisible())
        Combo1_LostFocus();
    return false;
}
