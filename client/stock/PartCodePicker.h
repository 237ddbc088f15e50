#pragma once
// The goods-code picker of the four movement-entry windows: an editable combo
// box for the code, a "..." button that asks the goods list for a pick, and
// four display boxes (name, balance, user, date) filled by a lookup.
//
// A window makes one picker per load, after setupUi, handing it its controls;
// the picker is a child of the combo box and dies with the controls. The two
// lookups are the goods register's, shared with the goods-code box of the lists.
//
//   picker_ = new PartCodePicker(st_, {ui.Combo1, ui.cmdSch, ui.txtPartName,
//                                      ui.txtBalance, ui.txtUser, ui.txtInDate},
//                                PartCodePicker::Options{1, false});
//
// Keys on the code box: Up/Down (on release, after the combo moved its text)
// clear the boxes and look a code of 6 or more characters up; Enter looks a
// code of 6 or more characters up and moves on, or lists the codes that begin
// with a shorter text and drops the list down. Leaving the box looks its text
// up again, silently.

#include "client/stock/Goods.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QComboBox;
class QLineEdit;
class QPushButton;
class QWidget;
struct AppState;

namespace partcode {

// Codes of this many characters and more are looked up exactly on Up/Down/Enter;
// shorter ones list the matching codes on Enter.
inline constexpr int kExactLookupLength = 6;

// The key codes a goods-code box's Combo1_KeyUp takes.
inline constexpr int kKeyEnter = 13;
inline constexpr int kKeyUp = 38;
inline constexpr int kKeyDown = 40;

// The keys of a goods-code box, in the entry windows and the list windows
// alike; each calls keyUp with its key code:
//   - Enter on its press, which it swallows: the combo's own Enter handling
//     stays out;
//   - Up/Down on their release, when the combo has moved its text, and only
//     for an arrow that went down on the box.
// The same keys while the list is dropped down: an arrow moves the highlight
// and the text with it; Enter takes the highlighted code, closes the list and
// goes on as Enter in the box.
// A child of the combo box, watching it, its line edit and its list view.
class KeyFilter : public QObject {
public:
    KeyFilter(QComboBox* combo, std::function<void(int)> keyUp);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool listKey(QEvent* event);

    QComboBox* combo_;
    std::function<void(int)> keyUp_;
    bool arrowPressed_ = false;
};

// Enter on a short text: the codes that begin with it (goods::prefixList) replace
// the box's list and text, and the list drops down. When no code begins with
// it, the focus goes back into the box and its list and text stay.
void dropDownPrefixList(odbc::Connection& c, QComboBox* combo);

}  // namespace partcode

class PartCodePicker : public QObject {
    Q_OBJECT
public:
    struct Controls {
        QComboBox* Combo1 = nullptr;
        QPushButton* cmdSch = nullptr;
        QLineEdit* txtPartName = nullptr;
        QLineEdit* txtBalance = nullptr;
        QLineEdit* txtUser = nullptr;
        QLineEdit* dateBox = nullptr;  // txtInDate or txtOutDate
    };
    struct Options {
        short pickFor = 0;  // gPickFor of the window (pickfor::k...)
        // false in the stock-in and stock-out windows: for the account
        // "engrecord" their user box is hidden and stays untouched.
        bool userBoxForEngrecord = true;
    };

    PartCodePicker(AppState& st, const Controls& controls, const Options& options);

    // Empties the name, balance, user and date boxes.
    void ClearPartInfo();
    // Fills the four boxes for one item (code as stored, its name); the balance
    // is the ledger's current balance. Throws odbc::DbError on a failed statement.
    void ShowPartInfo(const QString& partNo, const QString& partName);

    // The handlers (public so tests and windows can drive them; the event
    // filter calls them for the real keys and focus changes).
    void Combo1_KeyUp(int keyCode);  // partcode::kKeyUp, kKeyDown, kKeyEnter; others do nothing
    void Combo1_LostFocus();
    void cmdSch_Click();

    // A pick from the goods list: the code goes into Combo1 and the focus into
    // it; the boxes fill at the next Enter or when the focus leaves the box.
    void receivePicked(const QString& partNo);

    // The item of the last successful lookup (cleared with the boxes).
    const std::optional<goods::Item>& shown() const { return shown_; }

    const Controls& controls() const { return c_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString caption() const;
    void showNotOnFile();

    AppState& st_;
    Controls c_;
    Options opt_;
    std::optional<goods::Item> shown_;
};
