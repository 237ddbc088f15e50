#pragma once
// What the movement-entry windows (stock-in, stock-out, return, adjustment)
// share besides the goods-code picker:
//   - isEngrecord(): the account that records on behalf of others;
//   - fillStaffList(): its staff list (Combo2) of active level 2 and 3 users;
//   - readQuantity(): a typed quantity read as the number at its start,
//     plainness, rounding once (halves to even) and the 32-bit range, with
//     the refusal texts for a quantity that is not a plain number;
//   - recountLowStock(): the low-stock count, gHasWarning and setInterval;
//   - the quantity box's key filters, positive and signed (the correction
//     windows use them too).

#include <QString>

#include <exception>
#include <functional>
#include <optional>

class MdiForm;
class QComboBox;
class QLineEdit;
class QWidget;
struct AppState;

namespace odbc {
class Connection;
}

namespace entry {

bool isEngrecord(const AppState& st);

// The user_id of every active user of level 2 or 3 other than "engrecord", in
// the order the database returns them; no entry selected afterwards.
void fillStaffList(odbc::Connection& c, QComboBox* combo);

struct Quantity {
    double typed = 0;  // the number at the start of the text (0 when none)
    // The text is that number and nothing else, and a finite one (readNumber):
    // "12", "-3", "1.5", ".5", "5." are; "1/2", "12x", "nan", "1e3", "" are not.
    bool plain = false;
    // The typed number rounded once, halves to even; empty when it does not
    // fit a 32-bit integer.
    std::optional<qint32> rounded;
};
Quantity readQuantity(const QString& text);

// What a quantity box that is not a plain number is refused with: positive
// quantities (stock-in, stock-out, return) and signed ones (adjustment).
inline const QString kQuantityNotANumber = QStringLiteral("数量必须是一个数字（如 12 或 1.5）！");
inline const QString kSignedQuantityNotANumber = QStringLiteral("数量必须是一个数字（如 -3 或 12）！");

// Runs the low-stock count, sets gHasWarning and calls the main window's
// setInterval. Throws what the count throws.
void recountLowStock(AppState& st);

// The quantity box's key filter (installQuantityKeyFilter) with the window's
// refusal; caption gives the title. Input methods are off on the box: they
// would commit text past the filter.
//   positive: "请输入一个正数！" (critical icon), the focus back in the box with
//             its text selected; Enter moves on only above 0;
//   signed:   message 295 (critical icon), focus and text as they are; Enter
//             moves on only while the number is not 0.
void installPositiveQuantityFilter(QLineEdit* box, MdiForm& form, std::function<QString()> caption);
void installSignedQuantityFilter(QLineEdit* box, MdiForm& form, std::function<QString()> caption);

}  // namespace entry
