#pragma once
// The shared base of the four windows that correct or delete one recorded
// movement row (stock-in, stock-out, return, adjustment). The movement list
// hands the row over:
//   1. closes the target window when it is open,
//   2. setHandOver(h)   -- Tag (the row id), oldQty, oldRefNo / oldRsn,
//                          isBalance and the list's refresh callback,
//   3. registry open()  -- loads the window (Form_Load) and shows it,
//   4. fillBoxes(...)   -- the row's values as the list shows them.
// The window does not read the row again for its decisions; the ledger reads
// the stored row by id inside its transaction when it writes.

#include "client/foundation/Feedback.h"
#include "client/foundation/MdiForm.h"
#include "client/stock/CorrectionHandOver.h"
#include "client/stock/Ledger.h"
#include "client/stock/UiMember.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <type_traits>

class QComboBox;
class QLineEdit;
class QPushButton;

class CorrectionWindow : public MdiForm {
    Q_OBJECT
public:
    // What differs between the four windows.
    struct Traits {
        ledger::Kind kind;
        QString caption;         // design caption, the default title of its boxes
        QString unchangedTitle;  // title of the "nothing changed" box; empty: the caption
        QString saveTitle;       // title of the success box after a save
        QString deleteTitle;     // title of the success box after a delete
        bool recountAfterSave;   // the low-stock recount (return window)
    };

    CorrectionWindow(AppState& st, const QString& name, Traits traits);

    // The row the list hands over; may be called before or after load().
    void setHandOver(const CorrectionHandOver& h);
    // The row's values as the list shows them, into the boxes (window loaded).
    void fillBoxes(const QString& partNo, const QString& partName, const QString& qty, const QString& balance,
                   const QString& refNo, const QString& inDate, const QString& user);

    const Traits& traits() const { return traits_; }

    // Public members the list sets.
    QString Tag;             // the row id as text
    qint32 oldQty = 0;       // quantity as listed
    QString oldRefNo;        // document number as listed (kinds 1-3)
    QString oldRsn;          // reason as read at the hand-over (adjustment)
    bool isBalance = false;  // listed as the item's current-balance row
    // Stands for the list's whoCall / cmdSch_Click: empty when no list asked.
    std::function<void()> refreshList;

public slots:
    void cmdEdit_Click();
    void cmdSave_Click();
    void cmdDel_Click();
    void cmdCancel_Click();
    void cmdSch_Click();

protected:
    void Form_Load() override;

    // The controls every correction window has, as members of its Ui.
    struct Controls {
        QComboBox* Combo1 = nullptr;
        QLineEdit* txtPartName = nullptr;
        QLineEdit* txtBalance = nullptr;
        QLineEdit* txtUser = nullptr;
        QLineEdit* txtInDate = nullptr;
        QLineEdit* txtQty = nullptr;
        QPushButton* CmdEdit = nullptr;
        QPushButton* cmdSave = nullptr;
        QPushButton* cmdDel = nullptr;
        QPushButton* cmdCancel = nullptr;
        QPushButton* cmdSch = nullptr;  // nullptr where the window has none
        QLineEdit* txtRefNo = nullptr;  // the line box; the adjustment's reason box is its own
    };
    // Connects the shared controls' handlers and puts the quantity box's key
    // filter on txtQty: "请输入一个正数！" and Enter only above 0 (stock-in,
    // stock-out, return), or message 295 and Enter only when not 0
    // (adjustment).
    void wireControls(const Controls& c);
    // The usual createControls(): a new top widget with the form set up on it
    // and wireControls() run on its Ui's members; sch is the Ui's "..." button
    // (nullptr where it has none). The window adds its own to what this returns.
    template <class U>
    QWidget* setUpControls(FormUi<U>& ui, UiMember<U, QPushButton> sch) {
        auto* w = new QWidget;
        U& u = ui.setUp(*this, w);
        Controls c{u.Combo1, u.txtPartName, u.txtBalance, u.txtUser, u.txtInDate,
                   u.txtQty, u.CmdEdit,     u.cmdSave,    u.cmdDel,  u.cmdCancel};
        c.cmdSch = sch ? u.*sch : nullptr;
        if constexpr (std::is_convertible_v<decltype(u.txtRefNo), QLineEdit*>)
            c.txtRefNo = u.txtRefNo;
        wireControls(c);
        return w;
    }

    // The reference box (a line in three windows, a multi-line box in the
    // adjustment window).
    virtual QString refText() const;
    virtual void setRefText(const QString& t);
    virtual void setRefEnabled(bool on);

    // Checks in the window's order; the first failure shows its message.
    virtual bool CheckInput() = 0;

    // An input message with its title and icon, then the focus (and the
    // selection) where it says, as feedback::refuse. Returns false.
    bool refuse(const QString& text, const QString& title, prompt::Icon icon, QWidget* focus = nullptr,
                feedback::Select select = feedback::Select::Text);

    // Shared check steps.
    bool checkPartExists();  // message 296
    void refToFullWidth();
    double qtyValue() const;  // number at the start of txtQty
    // Refuses a quantity that is not a plain number ("abc", "12abc", "1/2",
    // "nan" pasted in) as the entry windows do: their text, the exclamation
    // icon, the caption; the focus back in the box with its text selected.
    bool checkQtyIsNumber();
    double balanceValue() const;  // number at the start of txtBalance
    QString partNo() const;       // text of Combo1
    QString msg(int id) const;    // numbered text in the current language
    QString caption() const;      // the window's caption (localised when loaded)

    // The old text the "nothing changed" test compares against.
    virtual const QString& oldText() const { return oldRefNo; }

    QComboBox* combo() const;
    QLineEdit* qtyBox() const;

private:
    void finish();  // refresh the list, close the window
    Traits traits_;
    // The shared controls of the loaded window (null once unloaded).
    struct Pointers {
        QPointer<QComboBox> Combo1;
        QPointer<QLineEdit> txtPartName, txtBalance, txtUser, txtInDate, txtQty, txtRefNo;
    } c_;
    qint32 newQty = 0;
    QString newRefNo;
};
