#pragma once
// Builds the conditions of a list window's search. Every value taken from a
// control becomes a bound parameter; the statement text only ever holds column
// names and placeholders.

#include "platform/odbc/Odbc.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

// The last search of a list window: the statement and the values it ran with,
// enough for the report to run exactly that search again.
struct LastSearch {
    QString sql;
    QVariantList values;
    // The same statement in its parts, for fetching it by pages as the
    // search did (none: sql runs whole).
    odbc::PagedSelect parts{};
    bool isSet() const { return !sql.isEmpty(); }
};

class CriteriaBuilder {
public:
    // column LIKE '%text%': the text as typed, so "%" and "_" act as wildcards.
    void contains(const QString& column, const QString& text);
    // column = value
    void equals(const QString& column, const QVariant& value);
    // column from 00:00 of `from` up to and including 00:00 of the day after
    // `to` (to the end of `to` when it is the last day a DATETIME holds).
    void dateRange(const QString& column, const QDate& from, const QDate& to);
    // Any other condition; its '?' placeholders take `values` in order.
    void condition(const QString& sql, const QVariantList& values = {});

    bool empty() const { return conditions_.isEmpty(); }
    // " AND c1 AND c2 ..." (empty when there is no condition), to follow a
    // statement head that already has its WHERE (the join, or a not-null test).
    QString andClause() const;
    // " WHERE c1 AND c2 ..." for a head without WHERE.
    QString whereClause() const;
    const QVariantList& values() const { return values_; }

    // The LIKE pattern of a typed text. A backslash is doubled so that it
    // matches itself: only "%" and "_" are meant as wildcards.
    static QString likePattern(const QString& text);
    // The date bounds as the database reads them: "yyyy-MM-dd".
    static QString dateText(const QDate& d);

private:
    QStringList conditions_;
    QVariantList values_;
};
