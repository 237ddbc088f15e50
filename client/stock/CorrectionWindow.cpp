/*
 * Implements the shared correction window. It takes a listed movement row and shows its values
 * with the code, quantity and reference boxes disabled; Edit unlocks the quantity and reference
 * boxes. Save runs the subclass's CheckInput, rounds the quantity, refuses an unchanged row and
 * hands a ledger::Correction to the ledger. Delete asks first and then hands the id to the ledger.
 * Both end in finish(), which runs the list's refresh callback and then unloads; the controls are
 * held as QPointers, so the helpers give null or empty values once the widgets are gone.
 */
#include "client/stock/CorrectionWindow.h"

#include "client/foundation/AppState.h"
#include "client/foundation/BusyCursor.h"
#include "client/foundation/Codes.h"
#include "client/foundation/Feedback.h"
#include "client/foundation/FormUtil.h"
#include "client/foundation/Language.h"
#include "client/foundation/WindowNames.h"
#include "client/foundation/WindowRegistry.h"
#include "client/stock/EntryCommon.h"
#include "client/stock/Goods.h"
#include "platform/prompt/Prompt.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

CorrectionWindow::CorrectionWindow(AppState& st, const QString& name, Traits traits)
    : MdiForm(st, name), traits_(std::move(traits)) {}

// The adjustment kind keeps the handed-over reason and the other kinds keep the reference number;
// the field not taken is left as it was.
void CorrectionWindow::setHandOver(const CorrectionHandOver& h) {
    Tag = QString::number(h.id);
    oldQty = h.oldQty;
    if (traits_.kind == ledger::Kind::Adjust)
        oldRsn = h.oldRsn;
    else
        oldRefNo = h.oldRefNo;
    isBalance = h.isBalance;
    refreshList = h.refreshList;
}

void CorrectionWindow::fillBoxes(const QString& partNo, const QString& partName, const QString& qty,
                                 const QString& balance, const QString& refNo, const QString& inDate,
                                 const QString& user) {
    // Before load the controls are null, so the values are dropped rather than stored; they reach
    // the boxes only when this is called after open().
    if (!isLoaded())
        return;
    c_.Combo1->setEditText(partNo);
    c_.txtPartName->setText(partName);
    c_.txtQty->setText(qty);
    c_.txtBalance->setText(balance);
    setRefText(refNo);
    c_.txtInDate->setText(inDate);
    c_.txtUser->setText(user);
}

void CorrectionWindow::wireControls(const Controls& c) {
    // Buttons are connected but not kept; only the boxes that are later read or written are
    // stored, as QPointers that go null when their widgets are destroyed.
    c_ = {c.Combo1, c.txtPartName, c.txtBalance, c.txtUser, c.txtInDate, c.txtQty, c.txtRefNo};
    connect(c.CmdEdit, &QPushButton::clicked, this, &CorrectionWindow::cmdEdit_Click);
    connect(c.cmdSave, &QPushButton::clicked, this, &CorrectionWindow::cmdSave_Click);
    connect(c.cmdDel, &QPushButton::clicked, this, &CorrectionWindow::cmdDel_Click);
    connect(c.cmdCancel, &QPushButton::clicked, this, &CorrectionWindow::cmdCancel_Click);
    if (c.cmdSch)
        connect(c.cmdSch, &QPushButton::clicked, this, &CorrectionWindow::cmdSch_Click);
    // Adjustment quantities may be negative, so that kind gets the signed filter; the other kinds
    // get the positive one.
    if (traits_.kind == ledger::Kind::Adjust)
        entry::installSignedQuantityFilter(c.txtQty, *this, [this] { return caption(); });
    else
        entry::installPositiveQuantityFilter(c.txtQty, *this, [this] { return caption(); });
}

QComboBox* CorrectionWindow::combo() const { return c_.Combo1; }
QLineEdit* CorrectionWindow::qtyBox() const { return c_.txtQty; }

// A window without a line reference box reads as empty text, and the setters below then do
// nothing.
QString CorrectionWindow::refText() const { return c_.txtRefNo ? c_.txtRefNo->text() : QString(); }

void CorrectionWindow::setRefText(const QString& t) {
    if (c_.txtRefNo)
        c_.txtRefNo->setText(t);
}

void CorrectionWindow::setRefEnabled(bool on) {
    if (c_.txtRefNo) {
        c_.txtRefNo->setFrame(on);
        c_.txtRefNo->setEnabled(on);
    }
}

// Edit later enables only the quantity and reference boxes, so the goods code stays locked for the
// whole correction.
void CorrectionWindow::Form_Load() {
    LoadFormLanguage(st_, widget());
    if (QLineEdit* q = qtyBox()) {
        q->setFrame(false);
        q->setEnabled(false);
    }
    setRefEnabled(false);
    if (QComboBox* c = combo())
        c->setEnabled(false);
    placeWindow(*this);
}

void CorrectionWindow::cmdEdit_Click() {
    QLineEdit* q = qtyBox();
    if (!q)
        return;
    q->setFrame(true);
    q->setEnabled(true);
    setRefEnabled(true);
    // Focus plus selectAll lets the first keystroke replace the listed quantity.
    q->setFocus();
    q->selectAll();
}

void CorrectionWindow::cmdCancel_Click() { unload(); }

void CorrectionWindow::cmdSch_Click() {
    // The goods list opens afresh; gPickFor stays as it is, so a double-click
    // there never writes into this window.
    if (!st_.windows)
        return;
    st_.windows->close(wnd::FrmSchInfoINa);
    st_.windows->open(wnd::FrmSchInfoINa);
}

QString CorrectionWindow::partNo() const {
    QComboBox* c = combo();
    return c ? c->currentText() : QString();
}

double CorrectionWindow::qtyValue() const {
    QLineEdit* q = qtyBox();
    // The leading number as typed, not yet rounded; 0 once the box is gone.
    return q ? entry::readQuantity(q->text()).typed : 0.0;
}

bool CorrectionWindow::checkQtyIsNumber() {
    QLineEdit* q = qtyBox();
    // A missing box passes, so this check cannot block a save after the widgets are destroyed.
    if (!q || entry::readQuantity(q->text()).plain)
        return true;
    return refuse(traits_.kind == ledger::Kind::Adjust ? entry::kSignedQuantityNotANumber : entry::kQuantityNotANumber,
                  caption(), prompt::Icon::Exclamation, q, feedback::Select::Text);
}

double CorrectionWindow::balanceValue() const { return c_.txtBalance ? leadingNumber(c_.txtBalance->text()) : 0.0; }

// Falls back to the design caption from Traits when the window has no widget.
QString CorrectionWindow::caption() const { return widget() ? widget()->windowTitle() : traits_.caption; }

QString CorrectionWindow::msg(int id) const { return LangText(st_, id); }

bool CorrectionWindow::refuse(const QString& text, const QString& title, prompt::Icon icon, QWidget* focus,
                              feedback::Select select) {
    feedback::refuse(*this, focus, text, title, icon, select);
    return false;
}

bool CorrectionWindow::checkPartExists() {
    if (goods::exists(st_.gConn, partNo()))
        return true;
    return refuse(msg(msgid::kCodeNotOnFile), caption(), prompt::Icon::Critical);
}

void CorrectionWindow::refToFullWidth() {
    QString t = refText();
    ToFullWidth(t);
    setRefText(t);
}

void CorrectionWindow::cmdSave_Click() {
    try {
        // CheckInput shows its own message for the first failure, so returning here is silent.
        if (!CheckInput())
            return;
        // The quantity is rounded once (halves to even); the check above, the
        // stored quantity, the amount and the balance shift all use this value.
        newQty = ledger::roundQuantity(qtyValue());
        // Spaces only, as the entry windows trim: a reason's line breaks stay.
        const QString ref = trimSpaces(refText());
        // The stored menu text is the space-trimmed reference cut to ledger::kMenuChars; the
        // adjustment's reason is cut separately from the same text to kReasonChars.
        newRefNo = leftChars(ref, ledger::kMenuChars);
        // Comparison uses the rounded value: with a listed quantity of 5 and an unchanged
        // reference, typing 5.4 rounds to 5 and is refused as unchanged, while 5.6 rounds to 6 and
        // is saved.
        if (newRefNo == oldText() && newQty == oldQty) {
            refuse(msg(msgid::kNothingChanged), traits_.unchangedTitle.isEmpty() ? caption() : traits_.unchangedTitle,
                   prompt::Icon::Information);
            return;
        }
        ledger::Correction k;
        k.id = Tag.toLongLong();
        k.newQty = newQty;
        k.menu = newRefNo;
        if (traits_.kind == ledger::Kind::Adjust)
            k.reason = leftChars(ref, ledger::kReasonChars);
        // The listed balance was checked above; the ledger checks the stored one.
        k.checkStockOutBalance = traits_.kind == ledger::Kind::StockOut;
        k.partNo = partNo();
        {
            // If the recount throws after the correction, the catch below shows the error,
            // finish() is skipped and the window stays open.
            BusyCursor busy;
            ledger::correctMovement(st_.gConn, k);
            if (traits_.recountAfterSave)
                entry::recountLowStock(st_);
        }
        prompt::message(msg(msgid::kDone), traits_.saveTitle, prompt::Icon::Information, prompt::Buttons::Ok,
                        prompt::Answer::Ok, widget());
        finish();
    } catch (const std::exception& e) {
        // The ledger's refusal of a stock-out above the stored balance is an
        // input message; any other failure the application's error box.
        const auto* refused = dynamic_cast<const ledger::LedgerError*>(&e);
        if (refused && refused->code() == ledger::LedgerError::Code::StockOutAboveBalance)
            feedback::showFailure(e, ledger::kStockOutAboveBalanceTitle, widget(), "correction save",
                                  prompt::Icon::Exclamation);
        else
            feedback::showFailure(e, AppState::kAppTitle, widget(), "correction save");
    }
}

void CorrectionWindow::cmdDel_Click() {
    try {
        // Any answer but Yes returns with nothing sent to the ledger.
        if (prompt::message(msg(msgid::kAskDeleteRecord), caption(), prompt::Icon::Question, prompt::Buttons::YesNo,
                            prompt::Answer::Yes, widget()) != prompt::Answer::Yes)
            return;
        // The ledger reads the row's kind, quantity and flag again by id inside
        // its transaction; a vanished row comes back as RowGone.
        {
            BusyCursor busy;
            ledger::deleteMovement(st_.gConn, Tag.toLongLong(), partNo());
        }
        prompt::message(msg(msgid::kDone), traits_.deleteTitle, prompt::Icon::Information, prompt::Buttons::Ok,
                        prompt::Answer::Ok, widget());
        finish();
    } catch (const std::exception& e) {
        // Delete failures use the window's caption as the box title, while save failures other
        // than the balance refusal use the application title.
        feedback::showFailure(e, caption(), widget(), "correction delete");
    }
}

void CorrectionWindow::finish() {
    // The list may close or reload this window from its refresh; keep a copy.
    const std::function<void()> refresh = refreshList;
    if (refresh)
        refresh();
    unload();
}
