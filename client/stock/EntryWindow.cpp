/*
 * Implements the shared movement-entry window. wireControls() keeps the picker and the shared
 * boxes as guarded pointers and installs the quantity key filter; Form_Load() fills the staff list
 * for "engrecord" and runs the subclass loadOwn(). A save runs CheckInput(), which looks the code
 * up, converts the reference box, checks quantity and document number and then calls the subclass
 * checkOwn(); only when every check passes are partNo_ and q_ set. cmdSave_Click() builds one
 * ledger::NewMovement from them, lets fillMovement() add its columns and appends it, then shows
 * the success box, empties the boxes and recounts low stock, rechecking isLoaded() after each
 * modal step.
 */
#include "client/stock/EntryWindow.h"

#include "client/foundation/AppState.h"
#include "client/foundation/BusyCursor.h"
#include "client/foundation/Codes.h"
#include "client/foundation/Feedback.h"
#include "client/foundation/FormUtil.h"
#include "client/foundation/Language.h"
#include "client/foundation/WindowRegistry.h"
#include "client/stock/EntryCommon.h"
#include "platform/prompt/Prompt.h"

#include <QComboBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPushButton>

using prompt::Icon;

EntryWindow::EntryWindow(AppState& st, const QString& name, Traits traits)
    : MdiForm(st, name), traits_(std::move(traits)) {}

void EntryWindow::wireControls(const Controls& c) {
    // The picker gets this window's pickFor and userBoxForEngrecord from the traits; the other
    // members only alias controls owned by the Ui.
    picker_ = new PartCodePicker(st_, c.picker, {traits_.pickFor, traits_.userBoxForEngrecord});
    code_ = c.picker.Combo1;
    user_ = c.picker.txtUser;
    qty_ = c.txtQty;
    refNo_ = c.txtRefNo;
    staff_ = c.Combo2;

    connect(c.cmdSave, &QPushButton::clicked, this, &EntryWindow::cmdSave_Click);
    connect(c.cmdCancel, &QPushButton::clicked, this, &EntryWindow::cmdCancel_Click);
    if (traits_.signedQty) {
        // The caption lambda is read when a message is shown, so the title follows the loaded
        // widget's title rather than the one at wiring time.
        entry::installSignedQuantityFilter(qty_, *this, [this] { return caption(); });
    } else {
        entry::installPositiveQuantityFilter(qty_, *this, [this] { return caption(); });
        // Only the positive-quantity windows watch the box's focus-out, which eventFilter() turns
        // into txtQty_LostFocus().
        qty_->installEventFilter(this);
    }
}

void EntryWindow::Form_Load() {
    LoadFormLanguage(st_, widget());
    // eng is true only when the window has a staff list and the account is "engrecord"; windows
    // without a staff list keep both boxes as designed.
    const bool eng = traits_.staffList && entry::isEngrecord(st_);
    if (traits_.staffList) {
        user_->setVisible(!eng);
        staff_->setVisible(eng);
    }
    // A failure in the staff list or in loadOwn() is reported, but placement and focus below still
    // run, so the window opens anyway.
    try {
        if (eng)
            entry::fillStaffList(st_.gConn, staff_);
        loadOwn();
    } catch (const std::exception& e) {
        feedback::showFailure(e, AppState::kAppTitle, widget(), "entry window load");
    }
    placeWindow(*this);
    if (code_)
        code_->setFocus();
}

// Falls back to the design caption when there is no widget, so messages shown while unloaded still
// have a title.
QString EntryWindow::caption() const { return widget() ? widget()->windowTitle() : traits_.caption; }

QString EntryWindow::inputTitle() const { return traits_.inputTitle.isEmpty() ? caption() : traits_.inputTitle; }

void EntryWindow::receivePickedPartNo(const QString& partNo) {
    // A window closed meanwhile loads afresh for the pick.
    if (st_.windows)
        st_.windows->open(name());
    else if (!isLoaded())
        load();
    // The pick goes to the picker only after the open or load, so it lands in the loaded controls.
    if (picker_)
        picker_->receivePicked(partNo);
}

void EntryWindow::txtQty_LostFocus() {
    // A negative quantity such as "-5" is emptied; "0" or a non-number stays for checkQuantity()
    // to refuse at the save.
    if (!traits_.signedQty && qty_ && leadingNumber(qty_->text()) < 0)
        qty_->clear();
}

bool EntryWindow::eventFilter(QObject* watched, QEvent* event) {
    // Only focus-out of the quantity box of a loaded window is examined.
    if (isLoaded() && qty_ && watched == qty_.data() && event->type() == QEvent::FocusOut) {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        // Its own message box and a pop-up do not take the user out of the box.
        if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
            txtQty_LostFocus();
    }
    // The filter never consumes the event; it always passes on to the base.
    return MdiForm::eventFilter(watched, event);
}

bool EntryWindow::refuse(const QString& text, QWidget* focus, bool select) {
    feedback::refuse(*this, focus, text, inputTitle(), Icon::Exclamation,
                     select ? feedback::Select::Text : feedback::Select::None);
    // Always false, so a check can end with return refuse(...).
    return false;
}

void EntryWindow::referenceToFullWidth() {
    if (!refNo_)
        return;
    QString ref = refNo_->text();
    ToFullWidth(ref);
    // Writing only on a change avoids resetting the text and its cursor when the conversion
    // altered nothing.
    if (ref != refNo_->text())
        refNo_->setText(ref);
}

bool EntryWindow::checkQuantity(qint32& qty) {
    const entry::Quantity q = entry::readQuantity(qty_->text());
    qty = q.rounded.value_or(0);
    // An unreadable quantity counts as 0. Signed: "-3" passes and "0" is refused; positive: both
    // "-3" and "0" are refused with qtyMissing.
    if (!q.rounded || (traits_.signedQty ? qty == 0 : qty <= 0))
        return refuse(traits_.qtyMissing, qty_);
    // "1/2" or "3x" would otherwise be read as the number at their start.
    if (!q.plain)
        return refuse(traits_.signedQty ? entry::kSignedQuantityNotANumber : entry::kQuantityNotANumber, qty_, true);
    return true;
}

bool EntryWindow::checkRefNo() {
    // Windows without a document-number box skip this check.
    if (!refNo_)
        return true;
    const QString ref = refNo_->text();
    if (ref.trimmed().isEmpty())
        return refuse(traits_.refMissing, refNo_);
    // The limit is also filled into the %1 of refTooLong.
    if (charCount(ref) > ledger::kMenuChars)
        return refuse(traits_.refTooLong.arg(ledger::kMenuChars), refNo_, true);
    return true;
}

bool EntryWindow::checkStaffChosen() {
    // Refuses only for "engrecord" with a staff box whose text is empty; no focus is moved.
    if (entry::isEngrecord(st_) && staff_ && staff_->currentText().isEmpty())
        return refuse(LangText(st_, msgid::kChoosePerson), nullptr);
    return true;
}

bool EntryWindow::CheckInput() {
    // The code is looked up first; its refusal uses the critical icon and the caption rather than
    // the input title.
    const auto item = goods::exactLookup(st_.gConn, code_->currentText());
    if (!item) {
        feedback::refuse(*this, nullptr, LangText(st_, msgid::kCodeNotOnFile), caption(), Icon::Critical);
        return false;
    }
    // Conversion comes before the checks, so checkRefNo() measures the converted text.
    referenceToFullWidth();
    qint32 qty = 0;
    if (!checkQuantity(qty) || !checkRefNo() || !checkOwn(*item, qty))
        return false;
    // partNo_ and q_ change only when every check, including checkOwn(), has passed.
    partNo_ = item->partNo;  // as stored: the lookup ignores case
    q_ = qty;
    return true;
}

void EntryWindow::cmdSave_Click() {
    if (!isLoaded())
        return;
    try {
        if (!CheckInput())
            return;
        ledger::NewMovement m;
        m.partNo = partNo_;
        m.kind = traits_.kind;
        m.qty = q_;
        if (refNo_)
            m.menu = refNo_->text();
        // fillMovement() runs after these assignments, so a window's override can replace any of
        // them.
        m.staff = st_.gUserID;
        m.filler = st_.gUserID;
        m.timeStamp = NowText();
        fillMovement(m);
        // The busy cursor lasts only for the append, ending with the try block.
        BusyCursor busy;
        ledger::appendMovement(st_.gConn, m);
    } catch (const ledger::LedgerError& e) {
        if (!explainRefusal(e))
            feedback::showFailure(e, AppState::kAppTitle, widget(), "entry save");
        return;
    } catch (const std::exception& e) {
        feedback::showFailure(e, AppState::kAppTitle, widget(), "entry save");
        return;
    }

    try {
        // The row is already stored; a failure of the success box is reported on its own and the
        // emptying still follows.
        prompt::message(LangText(st_, msgid::kDone), traits_.savedTitle, Icon::Information, prompt::Buttons::Ok,
                        prompt::Answer::Ok, widget());
    } catch (const std::exception& e) {
        feedback::showFailure(e, AppState::kAppTitle, widget(), "entry save: success box");
    }
    // The window may have been unloaded while the success box was up.
    if (!isLoaded())
        return;
    if (picker_)
        picker_->ClearPartInfo();
    if (refNo_)
        refNo_->clear();
    qty_->clear();
    code_->clearEditText();
    // The window's own boxes are emptied after the shared ones.
    clearOwn();
    try {
        // A failed recount is reported, yet the focus is still put back in the code box.
        entry::recountLowStock(st_);
    } catch (const std::exception& e) {
        feedback::showFailure(e, AppState::kAppTitle, widget(), "entry save: low-stock recount");
    }
    if (isLoaded())
        code_->setFocus();
}

// Cancel unloads the window without saving.
void EntryWindow::cmdCancel_Click() { unload(); }
