#include "client/stock/EntryCommon.h"

#include "client/foundation/AppState.h"
#include "client/foundation/Codes.h"
#include "client/foundation/FormUtil.h"
#include "client/foundation/Language.h"
#include "client/foundation/Log.h"
#include "client/foundation/MdiForm.h"
#include "client/stock/Ledger.h"
#include "platform/odbc/Odbc.h"
#include "platform/prompt/Prompt.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPointer>

#include <cmath>
#include <limits>

namespace entry {

bool isEngrecord(const AppState& st) { return st.gUserID == QLatin1String("engrecord"); }

void fillStaffList(odbc::Connection& c, QComboBox* combo) {
    combo->clear();
    const odbc::Recordset rs = c.query(QStringLiteral("select user_id,user_name,role from tb_user where status='Y' "));
    for (int i = 0; i < rs.recordCount(); ++i) {
        const QVariant role = rs.value(i, 2);
        const QString id = rs.value(i, 0).toString();
        if (!role.isValid() || role.toString().trimmed().isEmpty())
            continue;
        const int r = role.toInt();
        if ((r == userlevel::kManager || r == userlevel::kNormal) && id != QLatin1String("engrecord"))
            combo->addItem(id);
    }
    combo->setCurrentIndex(-1);
}

Quantity readQuantity(const QString& text) {
    const TypedNumber n = readNumber(text);
    Quantity q;
    q.typed = n.value;
    q.plain = n.usable();
    const double r = std::nearbyint(q.typed);  // halves to even
    if (std::isfinite(r) && r >= double(std::numeric_limits<qint32>::min()) &&
        r <= double(std::numeric_limits<qint32>::max()))
        q.rounded = qint32(r);
    return q;
}

void recountLowStock(AppState& st) {
    st.gHasWarning = ledger::lowStockCount(st.gConn) >= 1;
    st.setInterval();
}

QString errorDescription(const std::exception& e) {
    if (auto* db = dynamic_cast<const odbc::DbError*>(&e))
        return db->description();
    if (auto* l = dynamic_cast<const ledger::LedgerError*>(&e))
        return l->text();
    return QString::fromUtf8(e.what());
}

void showRunTimeError(const std::exception& e, QWidget* owner) {
    prompt::message(errorDescription(e), AppState::kAppTitle, prompt::Icon::Critical, prompt::Buttons::Ok,
                    prompt::Answer::Ok, owner);
}

void installPositiveQuantityFilter(QLineEdit* box, MdiForm& form, std::function<QString()> caption) {
    box->setAttribute(Qt::WA_InputMethodEnabled, false);
    // The box may be gone once the modal box returns.
    QPointer<QLineEdit> guard(box);
    installQuantityKeyFilter(box, [&form, guard, caption = std::move(caption)] {
        prompt::message(QStringLiteral("请输入一个正数！"), caption(), prompt::Icon::Critical, prompt::Buttons::Ok,
                        prompt::Answer::Ok, form.widget());
        if (guard && form.isLoaded()) {
            guard->setFocus();
            guard->selectAll();
        }
    });
}

void installSignedQuantityFilter(QLineEdit* box, MdiForm& form, std::function<QString()> caption) {
    box->setAttribute(Qt::WA_InputMethodEnabled, false);
    installQuantityKeyFilter(
        box,
        [&form, caption = std::move(caption)] {
            QString text;
            try {
                text = LangText(form.state(), msgid::kNotANumber);
            } catch (const std::exception& e) {
                // No text to show; the key is refused all the same.
                qCWarning(lcClient).noquote() << "quantity key refusal: no message" << msgid::kNotANumber << e.what();
                return;
            }
            prompt::message(text, caption(), prompt::Icon::Critical, prompt::Buttons::Ok, prompt::Answer::Ok,
                            form.widget());
        },
        [box] { return leadingNumber(box->text()) != 0; });
}

}  // namespace entry
