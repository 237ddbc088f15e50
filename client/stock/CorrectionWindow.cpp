#include "client/stock/CorrectionWindow.h"

#include <QMdiArea>

#include "client/foundation/AppState.h"
#include "client/foundation/BusyCursor.h"
#include "client/foundation/Codes.h"
#include "client/foundation/FormUtil.h"
#include "client/foundation/Language.h"
#include "client/foundation/WindowRegistry.h"
#include "client/stock/EntryCommon.h"
#include "platform/odbc/Odbc.h"
#include "platform/prompt/Prompt.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

namespace {

constexpr int kMenuLen = 30;     // tb_store.menu
constexpr int kReasonLen = 100;  // tb_store.aj_rsn

}  // namespace

CorrectionWindow::CorrectionWindow(AppState& st, const QString& name, Traits traits)
    : MdiForm(st, name), traits_(std::move(traits)) {}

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
    if (!isLoaded())
        return;
    if (QComboBox* c = combo())
        c->setEditText(partNo);
    if (auto* b = control<QLineEdit>(QStringLiteral("txtPartName")))
        b->setText(partName);
    if (QLineEdit* q = qtyBox())
        q->setText(qty);
    if (auto* b = control<QLineEdit>(QStringLiteral("txtBalance")))
        b->setText(balance);
    setRefText(refNo);
    if (auto* b = control<QLineEdit>(QStringLiteral("txtInDate")))
        b->setText(inDate);
    if (auto* b = control<QLineEdit>(QStringLiteral("txtUser")))
        b->setText(user);
}

void CorrectionWindow::wireControls(QWidget* top) {
    auto button = [top](const char* name) { return top->findChild<QPushButton*>(QLatin1String(name)); };
    if (auto* b = button("CmdEdit"))
        connect(b, &QPushButton::clicked, this, &CorrectionWindow::cmdEdit_Click);
    if (auto* b = button("cmdSave"))
        connect(b, &QPushButton::clicked, this, &CorrectionWindow::cmdSave_Click);
    if (auto* b = button("cmdDel"))
        connect(b, &QPushButton::clicked, this, &CorrectionWindow::cmdDel_Click);
    if (auto* b = button("cmdCancel"))
        connect(b, &QPushButton::clicked, this, &CorrectionWindow::cmdCancel_Click);
    if (auto* b = button("cmdSch"))
        connect(b, &QPushButton::clicked, this, &CorrectionWindow::cmdSch_Click);
    if (auto* q = top->findChild<QLineEdit*>(QStringLiteral("txtQty"))) {
        if (traits_.kind == ledger::Kind::Adjust)
            entry::installSignedQuantityFilter(q, *this, [this] { return caption(); });
        else
            entry::installPositiveQuantityFilter(q, *this, [this] { return caption(); });
    }
}

QComboBox* CorrectionWindow::combo() const { return control<QComboBox>(QStringLiteral("Combo1")); }
QLineEdit* CorrectionWindow::qtyBox() const { return control<QLineEdit>(QStringLiteral("txtQty")); }

QWidget* CorrectionWindow::refWidget() const { return control<QWidget>(QStringLiteral("txtRefNo")); }

QString CorrectionWindow::refText() const {
    auto* b = control<QLineEdit>(QStringLiteral("txtRefNo"));
    return b ? b->text() : QString();
}

void CorrectionWindow::setRefText(const QString& t) {
    if (auto* b = control<QLineEdit>(QStringLiteral("txtRefNo")))
        b->setText(t);
}

void CorrectionWindow::setRefEnabled(bool on) {
    if (auto* b = control<QLineEdit>(QStringLiteral("txtRefNo"))) {
        b->setFrame(on);
        b->setEnabled(on);
    }
}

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
    q->setFocus();
    q->selectAll();
}

void CorrectionWindow::cmdCancel_Click() { unload(); }

void CorrectionWindow::cmdSch_Click() {
    // The goods list opens afresh; gPickFor stays as it is, so a double-click
    // there never writes into this window.
    if (!st_.windows)
        return;
    const QString list = QStringLiteral("FrmSchInfoINa");
    st_.windows->close(list);
    st_.windows->open(list);
}

QString CorrectionWindow::partNo() const {
    QComboBox* c = combo();
    return c ? c->currentText() : QString();
}

double CorrectionWindow::qtyValue() const {
    QLineEdit* q = qtyBox();
    return q ? entry::readQuantity(q->text()).typed : 0.0;
}

bool CorrectionWindow::checkQtyIsNumber() {
    QLineEdit* q = qtyBox();
    if (!q || entry::readQuantity(q->text()).plain)
        return true;
    prompt::message(
        traits_.kind == ledger::Kind::Adjust ? entry::kSignedQuantityNotANumber : entry::kQuantityNotANumber, caption(),
        prompt::Icon::Exclamation, prompt::Buttons::Ok, prompt::Answer::Ok, widget());
    if (isLoaded()) {
        q->setFocus();
        q->selectAll();
    }
    return false;
}

double CorrectionWindow::balanceValue() const {
    auto* b = control<QLineEdit>(QStringLiteral("txtBalance"));
    return b ? leadingNumber(b->text()) : 0.0;
}

QString CorrectionWindow::caption() const { return widget() ? widget()->windowTitle() : traits_.caption; }

QString CorrectionWindow::msg(int id) const { return LangText(st_, id); }

bool CorrectionWindow::checkPartExists() {
    const QVariant n =
        st_.gConn.scalar(QStringLiteral("select count(*) as num from tb_part where part_no=?"), {partNo()});
    if (n.toLongLong() > 0)
        return true;
    prompt::message(msg(msgid::kCodeNotOnFile), caption(), prompt::Icon::Critical, prompt::Buttons::Ok,
                    prompt::Answer::Ok, widget());
    return false;
}

void CorrectionWindow::refToFullWidth() {
    QString t = refText();
    ToFullWidth(t);
    setRefText(t);
}

void CorrectionWindow::cmdSave_Click() {
    try {
        if (!CheckInput())
            return;
        // The quantity is rounded once (halves to even); the check above, the
        // stored quantity, the amount and the balance shift all use this value.
        newQty = ledger::roundQuantity(qtyValue());
        // Spaces only, as the entry windows trim: a reason's line breaks stay.
        const QString ref = trimSpaces(refText());
        newRefNo = leftChars(ref, kMenuLen);
        if (newRefNo == oldText() && newQty == oldQty) {
            prompt::message(msg(msgid::kNothingChanged),
                            traits_.unchangedTitle.isEmpty() ? caption() : traits_.unchangedTitle,
                            prompt::Icon::Information, prompt::Buttons::Ok, prompt::Answer::Ok, widget());
            return;
        }
        ledger::Correction k;
        k.id = Tag.toLongLong();
        k.newQty = newQty;
        k.menu = newRefNo;
        if (traits_.kind == ledger::Kind::Adjust)
            k.reason = leftChars(ref, kReasonLen);
        // The listed balance was checked above; the ledger checks the stored one.
        k.checkStockOutBalance = traits_.kind == ledger::Kind::StockOut;
        k.partNo = partNo();
        {
            BusyCursor busy;
            ledger::correctMovement(st_.gConn, k);
            if (traits_.recountAfterSave) {
                st_.gHasWarning = ledger::lowStockCount(st_.gConn) >= 1;
                st_.setInterval();
            }
        }
        prompt::message(msg(msgid::kDone), traits_.saveTitle, prompt::Icon::Information, prompt::Buttons::Ok,
                        prompt::Answer::Ok, widget());
        finish();
    } catch (const ledger::LedgerError& e) {
        if (e.code() == ledger::LedgerError::Code::StockOutAboveBalance)
            prompt::message(e.text(), QStringLiteral("数量填写错误！"), prompt::Icon::Exclamation, prompt::Buttons::Ok,
                            prompt::Answer::Ok, widget());
        else
            prompt::message(e.text(), AppState::kAppTitle, prompt::Icon::Critical, prompt::Buttons::Ok,
                            prompt::Answer::Ok, widget());
    } catch (const odbc::DbError& e) {
        prompt::message(e.description(), AppState::kAppTitle, prompt::Icon::Critical, prompt::Buttons::Ok,
                        prompt::Answer::Ok, widget());
    } catch (const std::exception& e) {
        prompt::message(QString::fromUtf8(e.what()), AppState::kAppTitle, prompt::Icon::Critical, prompt::Buttons::Ok,
                        prompt::Answer::Ok, widget());
    }
}

void CorrectionWindow::cmdDel_Click() {
    try {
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
    } catch (const ledger::LedgerError& e) {
        prompt::message(e.text(), caption(), prompt::Icon::Critical, prompt::Buttons::Ok, prompt::Answer::Ok, widget());
    } catch (const odbc::DbError& e) {
        prompt::message(e.description(), caption(), prompt::Icon::Critical, prompt::Buttons::Ok, prompt::Answer::Ok,
                        widget());
    } catch (const std::exception& e) {
        prompt::message(QString::fromUtf8(e.what()), caption(), prompt::Icon::Critical, prompt::Buttons::Ok,
                        prompt::Answer::Ok, widget());
    }
}

void CorrectionWindow::finish() {
    // The list may close or reload this window from its refresh; keep a copy.
    const std::function<void()> refresh = refreshList;
    if (refresh)
        refresh();
    unload();
}
