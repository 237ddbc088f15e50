/*
 * Collects SQL condition texts and their bound values in two parallel lists; every adder goes
 * through condition(), which appends the values in placeholder order, so values() lines up with
 * the '?' marks of andClause() or whereClause().
 */
#include "client/queries/CriteriaBuilder.h"

void CriteriaBuilder::contains(const QString& column, const QString& text) {
    condition(column + QStringLiteral(" LIKE ?"), {likePattern(text)});
}

void CriteriaBuilder::equals(const QString& column, const QVariant& value) {
    condition(column + QStringLiteral(" = ?"), {value});
}

void CriteriaBuilder::dateRange(const QString& column, const QDate& from, const QDate& to) {
    // The database computes the day after: the last day a picker offers,
    // 9999-12-31, has none, and the range then runs to the end of that day.
    condition(column + QStringLiteral(" >= ? AND ") + column +
                  QStringLiteral(" <= COALESCE(CAST(? AS DATE) + INTERVAL 1 DAY, TIMESTAMP'9999-12-31 23:59:59')"),
              {dateText(from), dateText(to)});
}

void CriteriaBuilder::condition(const QString& sql, const QVariantList& values) {
    conditions_ << sql;
    values_ << values;
}

QString CriteriaBuilder::andClause() const {
    QString s;
    for (const QString& c : conditions_)
        s += QStringLiteral(" AND ") + c;
    return s;
}

QString CriteriaBuilder::whereClause() const {
    if (conditions_.isEmpty())
        return {};
    return QStringLiteral(" WHERE ") + conditions_.join(QStringLiteral(" AND "));
}

QString CriteriaBuilder::likePattern(const QString& text) {
    QString t = text;
    // For the typed text a\b the pattern is %a\\b%, so the backslash matches itself.
    t.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    return QLatin1Char('%') + t + QLatin1Char('%');
}

QString CriteriaBuilder::dateText(const QDate& d) { return d.toString(QStringLiteral("yyyy-MM-dd")); }
