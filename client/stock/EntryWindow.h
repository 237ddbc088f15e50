#pragma once
// The shared base of the four movement-entry windows (stock-in, stock-out,
// return, adjustment). It holds what they do alike:
//   - the goods-code picker and a pick handed over from the goods list;
//   - the quantity box: its key filter, and emptying a negative quantity when
//     the box is left (not in the adjustment window);
//   - the staff list that replaces the user box for the account "engrecord";
//   - the first checks: the goods code on file, the reference box in its
//     ToFullWidth form, the quantity, the document number;
//   - the save: one movement row appended through the ledger, the success
//     box, the boxes emptied, the low-stock recount and the focus back in the
//     goods-code box.
//
// A window derives from this, sets its Ui up in createControls(), hands the
// shared controls to wireControls() and tells only what is its own: the checks
// after the document number, its columns of the row, its boxes to empty.

#include "client/foundation/MdiForm.h"
#include "client/stock/Ledger.h"
#include "client/stock/PartCodePicker.h"
#include "client/stock/PartCodeReceiver.h"
#include "client/stock/UiMember.h"

#include <QLabel>
#include <QPointer>
#include <QString>
#include <QStyle>

class QComboBox;
class QLineEdit;
class QPushButton;

class EntryWindow : public MdiForm, public PartCodeReceiver {
    Q_OBJECT
public:
    // What differs between the four windows, set by name; what a window
    // leaves out is empty or false.
    struct Traits {
        ledger::Kind kind = ledger::Kind::StockIn;
        short pickFor = 0;                 // what "..." puts into gPickFor
        QString caption{};                 // design caption: the title of its boxes while unloaded
        QString qtyMissing{};              // a quantity of 0 (or less, for a positive one)
        QString refMissing{};              // a blank document number; empty: the window has none
        QString refTooLong{};              // a document number over the column's length (%1)
        QString savedTitle{};              // title of the success box
        QString inputTitle{};              // title of the input messages; empty: the caption
        bool signedQty = false;            // any quantity but 0, kept when negative (adjustment)
        bool staffList = false;            // "engrecord" chooses a staff id in Combo2
        bool userBoxForEngrecord = false;  // a lookup fills the user box for "engrecord" too
    };

    EntryWindow(AppState& st, const QString& name, Traits traits);

    void receivePickedPartNo(const QString& partNo) override;
    // The picker of the loaded window (nullptr when unloaded).
    PartCodePicker* picker() const { return picker_.data(); }
    const Traits& traits() const { return traits_; }

public slots:
    void cmdSave_Click();
    void cmdCancel_Click();
    void txtQty_LostFocus();

protected:
    // The controls every entry window has, as members of its Ui; txtRefNo and
    // Combo2 only where the window has them.
    struct Controls {
        PartCodePicker::Controls picker;  // Combo1, cmdSch, the four display boxes
        QLineEdit* txtQty = nullptr;
        QPushButton* cmdSave = nullptr;
        QPushButton* cmdCancel = nullptr;
        QLineEdit* txtRefNo = nullptr;
        QComboBox* Combo2 = nullptr;
    };
    // Makes the picker over the shared controls and connects them.
    void wireControls(const Controls& c);
    // The usual createControls(): a new top widget with the form set up on
    // it, its header picture drawn from icon, and wireControls() run on its
    // Ui's members. The window adds its own connections to what this returns.
    // picture, dateBox, refNo and staff are members of the form's Ui; refNo
    // and staff nullptr where the window has no such control.
    template <class U>
    QWidget* setUpControls(FormUi<U>& ui, UiMember<U, QLabel> picture, QStyle::StandardPixmap icon,
                           UiMember<U, QLineEdit> dateBox, UiMember<U, QLineEdit> refNo, UiMember<U, QComboBox> staff) {
        auto* w = new QWidget;
        U& u = ui.setUp(*this, w);
        (u.*picture)->setPixmap(w->style()->standardIcon(icon).pixmap(40, 40));
        wireControls({{u.Combo1, u.cmdSch, u.txtPartName, u.txtBalance, u.txtUser, u.*dateBox},
                      u.txtQty,
                      u.cmdSave,
                      u.cmdCancel,
                      refNo ? u.*refNo : nullptr,
                      staff ? u.*staff : nullptr});
        return w;
    }

    void Form_Load() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    // The window's own load steps, inside the load's error trap.
    virtual void loadOwn() {}

    // The reference box (the document number, or the adjustment's reason) in
    // its ToFullWidth form, written back only when it changed.
    virtual void referenceToFullWidth();
    // The window's checks after the document number; item and qty are what
    // the shared checks read.
    virtual bool checkOwn(const goods::Item& item, qint32 qty) = 0;
    // Message 482 for "engrecord" without a staff id chosen.
    bool checkStaffChosen();
    // An input message (exclamation icon, the input title), then the focus
    // (and the selection) where it says. Returns false.
    bool refuse(const QString& text, QWidget* focus, bool select = false);

    // The window's columns of the row; the base sets code, kind, quantity,
    // document number, staff, filler and time stamp.
    virtual void fillMovement(ledger::NewMovement&) {}
    // A refusal of the ledger the window explains itself; false: the error box.
    virtual bool explainRefusal(const ledger::LedgerError&) { return false; }
    // Empties the window's own boxes after a save.
    virtual void clearOwn() {}

    QString caption() const;
    QString inputTitle() const;

private:
    bool CheckInput();
    bool checkQuantity(qint32& qty);
    bool checkRefNo();

    Traits traits_;
    QPointer<PartCodePicker> picker_;
    QPointer<QComboBox> code_;
    QPointer<QLineEdit> qty_;
    QPointer<QLineEdit> refNo_;
    QPointer<QLineEdit> user_;
    QPointer<QComboBox> staff_;
    // What the last passed check read: the code as stored and the quantity.
    QString partNo_;
    qint32 q_ = 0;
};
