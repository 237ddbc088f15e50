/*
 * Helpers shared by the movement-entry and correction windows: the staff list, reading a typed
 * quantity, the low-stock recount and the two key filters for the quantity box. readQuantity turns
 * text into the typed value, a plain flag and an optional 32-bit rounded value. Each filter wraps
 * installQuantityKeyFilter with its own refusal box.
 */
#include "client/stock/EntryCommon.h"

#include "client/foundation/AppState.h"
#include "client/foundation/Codes.h"
#include "client/foundation/Feedback.h"
#include "client/foundation/FormUtil.h"
#include "client/foundation/Language.h"
#include "client/foundation/MdiForm.h"
#include "client/stock/Ledger.h"
#include "client/stock/Staff.h"
#include "platform/odbc/Odbc.h"
#include "platform/prompt/Prompt.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPointer>

#include <cmath>
#include <limits>

namespace entry {

bool isEngrecord(const AppState& st) { return staff::recordsForOthers(st.gUserID); }

void fillStaffList(odbc::Connection& c, QComboBox* combo) {
    // Cleared first so that filling the list again does not stack entries.
    combo->clear();
    combo->addItems(staff::bookable(c));
    combo->setCurrentIndex(-1);
}

Quantity readQuantity(const QString& text) {
    const TypedNumber n = readNumber(text);
    Quantity q;
    q.typed = n.value;
    q.plain = n.usable();
    // Rounding examples: 2.5 rounds to 2, 3.5 to 4 and -2.5 to -2; 3e9 is above the qint32
    // maximum, so rounded stays empty while typed keeps 3e9.
    const double r = std::nearbyint(q.typed);  // halves to even
    // The range test runs on the double before the cast, because casting a NaN or out-of-range
    // double to qint32 is undefined.
    if (std::isfinite(r) && r >= double(std::numeric_limits<qint32>::min()) &&
        r <= double(std::numeric_limits<qint32>::max()))
        q.rounded = qint32(r);
    return q;
}

void recountLowStock(AppState& st) {
    // Any low-stock item sets the warning flag and a count of 0 clears it; setInterval then runs
    // with the new flag in place.
    st.gHasWarning = ledger::lowStockCount(st.gConn) >= 1;
    st.setInterval();
}

void installPositiveQuantityFilter(QLineEdit* box, MdiForm& form, std::function<QString()> caption) {
    box->setAttribute(Qt::WA_InputMethodEnabled, false);
    // The box may be gone once the modal box returns.
    QPointer<QLineEdit> guard(box);
    installQuantityKeyFilter(box, [&form, guard, caption = std::move(caption)] {
        feedback::refuse(form, guard, QStringLiteral("请输入一个正数！"), caption(), prompt::Icon::Critical);
    });
}

void installSignedQuantityFilter(QLineEdit* box, MdiForm& form, std::function<QString()> caption) {
    box->setAttribute(Qt::WA_InputMethodEnabled, false);
    installQuantityKeyFilter(
        box,
        [&form, caption = std::move(caption)] {
            QString text;
            try {
                // The text is read each time a key is refused, not when the filter is installed,
                // so it follows the language in effect at that moment.
                text = LangText(form.state(), msgid::kNotANumber);
            } catch (const std::exception& e) {
                // No text to show; the key is refused all the same.
                feedback::logFailure(e, "quantity key refusal: reading its message");
                return;
            }
            feedback::refuse(form, nullptr, text, caption(), prompt::Icon::Critical);
        },
        [box] { return leadingNumber(box->text()) != 0; });
}

}  // namespace entry
