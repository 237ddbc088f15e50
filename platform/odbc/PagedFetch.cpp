#include "platform/odbc/internal/RecordsetData.h"
#include "platform/odbc/internal/StatementCache.h"

#include <algorithm>
#include <future>
#include <limits>
#include <memory>

namespace odbc {

namespace {
// Below this a page costs more in its own statement than its overlap saves.
constexpr qint64 kMinPageRows = 2500;
// Up to this a result runs as one statement: the driver's copy of it is small.
constexpr qint64 kOneStatementRows = 20000;

// The rows of each page of a result of total rows: all pages alike. The
// driver's copy of a row costs about twice its place in a Recordset, and it
// holds two pages, the one being read and the next; freed, their memory is
// what the next two take. So sized, the two stay a small part of the result.
qint64 pageShare(qint64 total, int pageRows) {
    constexpr qint64 kPages = 32;
    return std::min<qint64>(pageRows, std::max(kMinPageRows, (total + kPages - 1) / kPages));
}

// A column as a statement names it: "name" or "a.name".
bool isColumnName(const QString& s) {
    const QStringList parts = s.split(QLatin1Char('.'));
    if (parts.size() > 2)
        return false;
    for (const QString& part : parts) {
        if (part.isEmpty() || part.front().isDigit())
            return false;
        for (const QChar ch : part)
            if (!(ch == QLatin1Char('_') || (ch.unicode() < 128 && ch.isLetterOrNumber())))
                return false;
    }
    return true;
}

// The select list with the page key as its last field "skev_page_key", and
// the rest of the statement up to its order.
QString withPageKey(const PagedSelect& s, const QString& key) {
    return s.select + QStringLiteral(", ") + key + QStringLiteral(" AS skev_page_key") + s.from + s.criteria;
}

}  // namespace

bool Connection::readPages(Recordset::Data& x, const std::vector<Page>& pages, size_t expectRows,
                           const std::function<void(int)>& afterPage, std::vector<int>* ends) {
    // While a page's rows are read on a helper thread, the next page runs on
    // the connection. Only this thread talks to the server: the driver does
    // not guard a connection against two threads, and a page's rows are
    // already held by the driver when they are read.
    // Pages of one text are prepared once: two handles take turns, one
    // holding the page being read while the other runs the next.
    StatementCache prepared[2];
    size_t ran = 0;
    const auto run = [&](const Page& page) {
        auto st = std::make_unique<Stmt>();
        runStatement(h->dbc, &prepared[ran++ % 2], *st, page.sql, page.values);
        return st;
    };
    std::unique_ptr<Stmt> current = run(pages.front());
    for (size_t i = 0; i < pages.size(); ++i) {
        std::future<bool> read = std::async(std::launch::async, [&x, &current, &page = pages[i], expectRows] {
            return readRows(x, current->h, page.sql, false, expectRows);
        });
        std::unique_ptr<Stmt> next;
        try {
            if (i + 1 < pages.size()) {
                next = run(pages[i + 1]);
            } else if (expectRows >= size_t(kTrimAfterRows)) {
                // Meanwhile what the pages before freed goes back to the system.
                releaseFreedPages();
                x.released = true;
            }
        } catch (...) {
            read.wait();
            throw;
        }
        const bool whole = read.get();
        current->ok = true;
        current = std::move(next);  // frees the page just read
        if (!whole) {
            current.reset();
            x.cols.clear();
            x.rows = 0;
            return false;
        }
        if (ends)
            ends->push_back(x.rows);
        if (afterPage)
            afterPage(x.rows);
    }
    return true;
}

void Connection::appendPages(Recordset::Data& x, const QVariantList& params, int pageRows,
                             const std::function<void(int)>& afterPage) {
    const QString& sql = x.sql;
    const PagedSelect& s = x.select;
    const QString& column = s.pageKey.isEmpty() ? s.order.front().column : s.pageKey;
    const bool desc = s.order.front().desc;
    // Each value of the leading column with its rows, in the order's direction.
    Recordset::Data groups;
    try {
        appendWhole(groups,
                    QStringLiteral("SELECT skev_page_key, CAST(skev_page_key AS CHAR), COUNT(*) FROM (") +
                        withPageKey(s, column) +
                        QStringLiteral(") skev_pages GROUP BY skev_page_key ORDER BY skev_page_key") +
                        (desc ? QStringLiteral(" DESC") : QString()),
                    params);
    } catch (const DbError& e) {
        // E.g. an order by an alias of the select list, which the count
        // cannot name: the statement itself says whether it is sound.
        if (e.isConnectionLost())
            throw;
        qCWarning(lcOdbc) << "cannot count the pages of a statement, fetched whole:" << e.what();
        appendWhole(x, sql, params);
        if (afterPage)
            afterPage(x.rows);
        return;
    }
    qint64 total = 0;
    for (int g = 0; g < groups.rows; ++g)
        total += groups.cols[2].intAt(size_t(g));
    const ColType type = groups.cols[0].type;
    // Approximate numbers and decimals would be bound by a rounded value.
    if (total <= std::min<qint64>(pageRows, kOneStatementRows) || total > std::numeric_limits<int>::max() ||
        (type != ColType::Int && type != ColType::Text && type != ColType::DateTime)) {
        appendWhole(x, sql, params, size_t(std::min<qint64>(total, std::numeric_limits<int>::max())));
        if (afterPage)
            afterPage(x.rows);
        return;
    }
    // A key is bound as the server wrote it: a date-time keeps its fraction.
    const auto bound = [&](int g) { return type == ColType::Int ? groups.get(g, 0) : groups.get(g, 1); };
    const QString pageWhere = s.select + s.from + s.criteria;
    const QString orderBy = s.orderClause();
    std::vector<Page> pages;
    const qint64 share = pageShare(total, pageRows);
    qint64 before = 0;  // the rows of the pages so far
    for (int g = 0; g < groups.rows;) {
        // Whole groups (at least one): equal keys never part.
        const qint64 upTo = before + share;
        int end = g;
        qint64 rows = before;
        for (; end < groups.rows; ++end) {
            const qint64 n = groups.cols[2].intAt(size_t(end));
            if (end > g && (rows >= upTo || rows - before + n > pageRows))
                break;
            rows += n;
        }
        before = rows;
        int lo = g, hi = end - 1;
        const bool nullFirst = groups.cols[0].nulls[size_t(lo)], nullLast = groups.cols[0].nulls[size_t(hi)];
        lo += nullFirst;
        hi -= nullLast;
        QVariantList values = params;
        QString cond;
        if (lo <= hi) {
            cond = column + (desc ? QStringLiteral(" <= ? AND ") : QStringLiteral(" >= ? AND ")) + column +
                   (desc ? QStringLiteral(" >= ?") : QStringLiteral(" <= ?"));
            values << bound(lo) << bound(hi);
        }
        if (nullFirst || nullLast)
            cond = cond.isEmpty()
                       ? column + QStringLiteral(" IS NULL")
                       : QStringLiteral("(") + column + QStringLiteral(" IS NULL OR (") + cond + QStringLiteral("))");
        pages.push_back({pageWhere + QStringLiteral(" AND ") + cond + orderBy, std::move(values)});
        g = end;
    }
    if (!readPages(x, pages, size_t(total), afterPage)) {
        appendWhole(x, sql, params, size_t(total));  // a value came back cut: row by row
        return;
    }
    if (x.rows != total) {
        // The pages missed or repeated rows (a key the server compares
        // otherwise than it groups): the single statement is the result.
        qCWarning(lcOdbc) << "paged fetch got" << x.rows << "rows of" << total << "; fetched whole instead";
        appendWhole(x, sql, params, size_t(total));
    }
}

void Connection::appendRanges(Recordset::Data& x, const QVariantList& params, int pageRows,
                              const std::function<void(int)>& afterPage) {
    const QString& sql = x.sql;
    const auto whole = [&](size_t expectRows) {
        appendWhole(x, sql, params, expectRows);
        if (afterPage)
            afterPage(x.rows);
    };
    const PagedSelect& s = x.select;
    const QString& column = s.ranges.column;
    const QString bare = column.section(QLatin1Char('.'), -1);
    Recordset::Data bounds;
    appendWhole(bounds, QStringLiteral("SELECT MIN(%1), MAX(%1) FROM %2").arg(bare, s.ranges.table), {});
    if (bounds.rows != 1 || bounds.cols.size() != 2 || bounds.cols[0].type != ColType::Int || bounds.cols[0].nulls[0])
        return whole(0);
    const qint64 lo = bounds.cols[0].intAt(0), hi = bounds.cols[1].intAt(0);
    // A row at most per key value: the span bounds the rows.
    const qint64 span = hi - lo + 1;
    if (span <= std::min<qint64>(pageRows, kOneStatementRows))
        return whole(size_t(span));
    std::vector<Page> pages;
    const QString pageWhere = s.select + s.from + s.criteria + QStringLiteral(" AND ") + column +
                              QStringLiteral(" >= ? AND ") + column + QStringLiteral(" <= ?");
    const QString orderBy = s.orderClause();
    const qint64 share = pageShare(span, pageRows);
    for (qint64 from = lo;;) {
        const qint64 to = from + share - 1;
        // One text for every page (prepared once): the bounds were read in
        // the snapshot the pages are read in.
        QVariantList values = params;
        values << from << std::min(to, hi);
        pages.push_back({pageWhere + orderBy, std::move(values)});
        if (to >= hi)
            break;
        from = to + 1;
    }
    std::vector<int> ends;
    if (!readPages(x, pages, size_t(std::min<qint64>(span, std::numeric_limits<int>::max())), afterPage, &ends))
        return whole(size_t(span));  // a value came back cut: row by row
    // The pages' rows in the statement's order.
    std::vector<std::pair<int, bool>> keys;  // field, descending
    for (const PagedSelect::OrderItem& item : s.order) {
        int c = -1;
        for (size_t i = 0; i < x.cols.size() && c < 0 && !item.field.isEmpty(); ++i)
            if (x.cols[i].name.compare(item.field, Qt::CaseInsensitive) == 0)
                c = int(i);
        if (c < 0) {
            keys.clear();
            break;
        }
        keys.emplace_back(c, item.desc);
    }
    std::vector<quint32> order;
    if (keys.empty() || !x.mergeOrder(ends, keys, order)) {
        qCWarning(lcOdbc) << "cannot merge the ranges of a statement, fetched whole:" << sql;
        x.cols.clear();
        x.rows = 0;
        return whole(size_t(span));
    }
    x.order = std::move(order);
}

QString PagedSelect::orderClause() const {
    QString out;
    for (const OrderItem& item : order)
        out += (out.isEmpty() ? QStringLiteral(" order by ") : QStringLiteral(", ")) + item.column +
               (item.desc ? QStringLiteral(" desc") : QString());
    return out;
}

void Connection::fetchPagedInto(Recordset& rs, const PagedSelect& s, const QVariantList& params, int pageRows,
                                const std::function<void(int)>& afterPage) {
    if (!isOpen())
        usage(QStringLiteral("Operation is not allowed when the object is closed."));
    auto fresh = std::make_unique<Recordset::Data>();
    Recordset::Data& x = *fresh;
    x.conn = this;
    x.sql = s.text();
    x.params = params;
    x.paged = true;
    x.select = s;
    x.pageRows = pageRows;
    // Pages split between values of a column: an order of expressions runs whole.
    const bool byColumns = !s.order.empty() && std::all_of(s.order.begin(), s.order.end(),
                                                           [](const auto& item) { return isColumnName(item.column); });
    if (byColumns && !s.pageKey.isEmpty() && !isColumnName(s.pageKey))
        usage(QStringLiteral("A page key is a column: ") + s.pageKey);
    if (s.ranges.isSet() && (!isColumnName(s.ranges.column) || !isColumnName(s.ranges.table)))
        usage(QStringLiteral("A range key is a column of a table: ") + s.ranges.column + QLatin1Char(' ') +
              s.ranges.table);
    const bool split = s.tail.isEmpty() && (s.ranges.isSet() || byColumns);
    // START TRANSACTION inside a transaction would commit it: there the
    // statement runs whole, as it sees the transaction's own writes anyway.
    if (!split || pageRows <= 0 || inTransaction_) {
        appendWhole(x, x.sql, params);
        if (afterPage)
            afterPage(x.rows);
    } else {
        // Under a server whose default is READ COMMITTED the snapshot would
        // be taken again for each page.
        runPlain(QStringLiteral("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ"));
        runPlain(QStringLiteral("START TRANSACTION WITH CONSISTENT SNAPSHOT, READ ONLY"));
        try {
            if (s.ranges.isSet())
                appendRanges(x, params, pageRows, afterPage);
            else
                appendPages(x, params, pageRows, afterPage);
        } catch (const std::exception& e) {
            try {
                runPlain(QStringLiteral("ROLLBACK"));
            } catch (const DbError& r) {
                // Lost with the connection: the server ends it on its own.
                qCWarning(lcOdbc) << "rollback of a paged fetch failed:" << r.what();
            }
            throw;
        }
        runPlain(QStringLiteral("COMMIT"));
    }
    finishResult(x);
    rs.d = std::move(fresh);
    rs.d->pos = 0;
}

}  // namespace odbc
