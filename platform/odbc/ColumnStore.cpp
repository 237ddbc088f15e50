/*
 * Maps ODBC SQL types to the store's column kinds and converts decimal text to and from integers
 * scaled by a fixed count of decimals. formatScaled writes the text form that parseScaled reads.
 */
#include "platform/odbc/internal/ColumnStore.h"

namespace odbc {

ColType typeOf(SQLSMALLINT sqlType) {
    switch (sqlType) {
        case SQL_TINYINT:
        case SQL_SMALLINT:
        case SQL_INTEGER:
        case SQL_BIGINT:
        case SQL_BIT:
            return ColType::Int;
        case SQL_DECIMAL:
        case SQL_NUMERIC:
            return ColType::Decimal;
        case SQL_REAL:
        case SQL_FLOAT:
        case SQL_DOUBLE:
            return ColType::Double;
        case SQL_TYPE_TIMESTAMP:
        case SQL_TYPE_DATE:
        case SQL_TIMESTAMP:
        case SQL_DATE:
            return ColType::DateTime;
        // Every other type, time-only and binary ones included, is kept as text.
        default:
            return ColType::Text;
    }
}

// A decimal's text ("-12.50") as an integer scaled by 10^scale (-1250); false
// when it has more decimals than scale or does not fit in 63 bits.
bool parseScaled(std::string_view t, int scale, qint64& out) {
    size_t i = 0;
    const bool negative = !t.empty() && t[0] == '-';
    if (negative || (!t.empty() && t[0] == '+'))
        ++i;
    quint64 v = 0;
    int decimals = -1, digits = 0;
    for (; i < t.size(); ++i) {
        const char ch = t[i];
        if (ch == '.' && decimals < 0) {
            decimals = 0;
            continue;
        }
        // At most 18 digits keeps v below 10^18; leading zeros count too.
        if (ch < '0' || ch > '9' || ++digits > 18)
            return false;
        v = v * 10 + quint64(ch - '0');
        if (decimals >= 0)
            ++decimals;
    }
    // "-" or "." alone has no digits. "1.234" at scale 2 has three decimals; both fail.
    if (digits == 0 || std::max(decimals, 0) > scale)
        return false;
    // "-12.5" at scale 2 reads v = 125 with one decimal; one multiply gives 1250, stored as -1250.
    for (int k = std::max(decimals, 0); k < scale; ++k) {
        if (v > quint64(std::numeric_limits<qint64>::max()) / 10)
            return false;
        v *= 10;
    }
    out = negative ? -qint64(v) : qint64(v);
    return true;
}

// The text the server writes for a scaled decimal: all scale decimals.
std::string formatScaled(qint64 v, int scale) {
    // The magnitude is taken unsigned, so the lowest qint64 negates without overflow.
    std::string digits = std::to_string(v < 0 ? -quint64(v) : quint64(v));
    if (scale > 0) {
        // v = 5 at scale 2 pads "5" to "005", then becomes "0.05".
        if (digits.size() <= size_t(scale))
            digits.insert(0, size_t(scale) + 1 - digits.size(), '0');
        digits.insert(digits.size() - size_t(scale), 1, '.');
    }
    return v < 0 ? "-" + digits : digits;
}

}  // namespace odbc
