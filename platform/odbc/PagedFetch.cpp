#include "platform/odbc/internal/RecordsetData.h"
#include "platform/odbc/internal/StatementCache.h"

#include <algorithm>
#include <future>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>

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

// The most rows a result may have to be read as one statement.
qint64 oneStatementRows(int pageRows) { return std::min<qint64>(pageRows, kOneStatementRows); }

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

const QString kLookupKey = QStringLiteral("skev_lookup_key");

// Whether a part of a statement names a column of the table called alias
// ("b.name"); a longer name ending in it ("tb.name") does not count.
bool namesAlias(const QString& text, const QString& alias) {
    const QString prefix = alias + QLatin1Char('.');
    for (qsizetype at = text.indexOf(prefix); at >= 0; at = text.indexOf(prefix, at + 1))
        if (at == 0 || !(text[at - 1].isLetterOrNumber() || text[at - 1] == QLatin1Char('_')))
            return true;
    return false;
}

// The select list of pages that leave the looked-up fields to be filled in:
// each of them a typed NULL, which costs the rows nothing, and with the table
// its key last as "skev_lookup_key" (without it, the field it is joined by is
// the key). Empty when a field is not in the list as said.
QString lookingUp(const PagedSelect& s, bool unjoined) {
    const PagedSelect::LookedUp& l = s.lookedUp;
    QString select = s.select;
    for (const PagedSelect::LookedUp::Field& f : l.fields) {
        const QString item = l.alias + QLatin1Char('.') + f.column + QStringLiteral(" as ") + f.name;
        const qsizetype at = select.indexOf(item);
        const qsizetype end = at + item.size();
        if (at <= 0 || select.indexOf(item, end) >= 0 || (end < select.size() && select[end] != QLatin1Char(',')) ||
            (select[at - 1] != QLatin1Char(' ') && select[at - 1] != QLatin1Char(',')))
            return {};
        select.replace(at, item.size(), QStringLiteral("CAST(NULL AS SIGNED) AS ") + f.name);
    }
    if (unjoined)
        return select;
    return select + QStringLiteral(", ") + l.alias + QLatin1Char('.') + l.key + QStringLiteral(" AS ") + kLookupKey;
}

// Fills in the looked-up fields page by page, on the thread that reads the
// pages' rows (read without those fields, with the key), from the table's
// rows: its key, then the fields in their order.
class LookupFill {
public:
    LookupFill(const std::vector<Column>& table, int tableRows, const PagedSelect::LookedUp& l, size_t expectRows)
        : table_(table), names_(l.fields.size()), filled_(l.fields.size()), entries_(l.fields.size()) {
        ok_ = !table.empty() && table.front().type == ColType::Text;
        rowOfKey_.reserve(size_t(tableRows));
        for (int g = 0; ok_ && g < tableRows; ++g)
            rowOfKey_.emplace(table.front().text.at(size_t(g)), g);
        for (size_t i = 0; i < names_.size(); ++i) {
            names_[i] = l.fields[i].name;
            const Column& from = table[i + 1];
            filled_[i].name = names_[i];
            filled_[i].type = from.type;
            filled_[i].scale = from.scale;
            filled_[i].reserve(expectRows);
            if (from.type == ColType::Text)
                entries_[i].assign(size_t(tableRows), -1);
        }
    }
    // The rows read since the last call, whose key is the field keyName;
    // false once a row's key is not among the table's.
    bool add(const std::vector<Column>& cols, int rows, const QString& keyName) {
        if (key_ < 0)
            key_ = fieldOf(cols, keyName);
        if (!ok_ || key_ < 0 || cols[size_t(key_)].type != ColType::Text)
            return fail();
        const Column& key = cols[size_t(key_)];
        of_.clear();
        for (size_t r = done_; r < size_t(rows); ++r) {
            int g = -1;
            if (key.nulls[r]) {
                // a key the join would not have matched
            } else if (key.text.coded()) {
                // By dictionary entry: the keys repeat.
                const quint32 e = key.text.code(r);
                if (e >= ofEntry_.size())
                    ofEntry_.resize(key.text.distinct(), -2);
                if (ofEntry_[e] == -2)
                    ofEntry_[e] = find(key.text.entry(e));
                g = ofEntry_[e];
            } else {
                g = find(key.text.at(r));
            }
            if (g < 0)
                return fail();
            of_.push_back(g);
        }
        done_ = size_t(rows);
        for (size_t i = 0; i < filled_.size(); ++i) {
            const Column& from = table_[i + 1];
            Column& col = filled_[i];
            if (col.type != ColType::Text) {
                for (const int g : of_)
                    col.addFrom(from, size_t(g));
                continue;
            }
            // Each of the table's texts found once, however many rows show it.
            std::vector<qint64>& entry = entries_[i];
            for (const int g : of_) {
                col.nulls.push_back(from.nulls[size_t(g)]);
                qint64& e = entry[size_t(g)];
                if (e < 0)
                    e = col.text.entryOf(from.text.at(size_t(g)));
                col.text.addCode(quint32(e));
            }
        }
        return true;
    }
    // Into the pages' columns, their key dropped. False when a row's key was
    // not among the table's, or a field is not among the columns.
    bool finish(std::vector<Column>& cols) {
        for (size_t i = 0; ok_ && i < filled_.size(); ++i) {
            const auto at =
                std::find_if(cols.begin(), cols.end(), [&](const Column& c) { return c.later && c.name == names_[i]; });
            if (at == cols.end())
                return false;
            filled_[i].text.settle();
            *at = std::move(filled_[i]);
        }
        if (ok_ && cols.back().name == kLookupKey)
            cols.pop_back();
        return ok_;
    }

private:
    int find(std::string_view k) const {
        const auto it = rowOfKey_.find(k);
        return it == rowOfKey_.end() ? -1 : it->second;
    }
    bool fail() { return ok_ = false; }
    const std::vector<Column>& table_;
    std::vector<QString> names_;
    std::vector<Column> filled_;
    std::vector<std::vector<qint64>> entries_;  // per text field: each table row's dictionary number
    std::unordered_map<std::string_view, int> rowOfKey_;
    std::vector<int> ofEntry_;  // per key dictionary entry: its table row, -2 not yet looked up
    std::vector<int> of_;       // per row of a page: its table row
    size_t done_ = 0;
    int key_ = -1;  // the key's column
    bool ok_ = true;
};

}  // namespace

bool Connection::readPages(Recordset::Data& x, const std::vector<Page>& pages, size_t expectRows,
                           const std::function<void(int)>& afterPage, std::vector<int>* ends,
                           const std::function<bool()>& afterRead) {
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
    bool stop = false;
    for (size_t i = 0; i < pages.size(); ++i) {
        std::future<bool> read =
            std::async(std::launch::async, [&x, &current, &page = pages[i], expectRows, &afterRead, &stop] {
                const bool whole = readRows(x, current->h, page.sql, false, expectRows);
                if (whole && afterRead && !afterRead())
                    stop = true;
                return whole;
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
        x.report.pages = int(i + 1);
        if (stop)
            return true;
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
        ++x.report.fallbacks;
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
        ++x.report.fallbacks;
        appendWhole(x, sql, params, size_t(total));  // a value came back cut: row by row
        return;
    }
    if (x.rows != total) {
        // The pages missed or repeated rows (a key the server compares
        // otherwise than it groups): the single statement is the result.
        qCWarning(lcOdbc) << "paged fetch got" << x.rows << "rows of" << total << "; fetched whole instead";
        ++x.report.fallbacks;
        appendWhole(x, sql, params, size_t(total));
    }
}

bool Connection::appendSmall(Recordset::Data& x, const QVariantList& params, int pageRows) {
    const PagedSelect& s = x.select;
    // The subquery has a second row once the statement's tables and criteria
    // find a row past the most: the statement then fails before its first
    // row, having read at most that many rows to find out.
    const QString guarded =
        s.select + s.from + s.criteria + QStringLiteral(" AND (SELECT 1 UNION ALL (SELECT 1") + s.from + s.criteria +
        QStringLiteral(" LIMIT 1 OFFSET %1)) = 1").arg(oneStatementRows(pageRows)) + s.orderClause();
    try {
        appendWhole(x, guarded, params + params);
    } catch (const DbError& e) {
        constexpr int kSubqueryRows = 1242;  // "Subquery returns more than 1 row"
        if (e.nativeCode() != kSubqueryRows || e.isConnectionLost())
            throw;
        x.cols.clear();
        x.rows = 0;
        x.report = {};
        return false;
    }
    return true;
}

void Connection::appendRanges(Recordset::Data& x, const QVariantList& params, int pageRows,
                              const std::function<void(int)>& afterPage) {
    const QString& sql = x.sql;
    const auto whole = [&](size_t expectRows) {
        appendWhole(x, sql, params, expectRows);
        if (afterPage)
            afterPage(x.rows);
    };
    const auto fallBack = [&](size_t expectRows) {
        ++x.report.fallbacks;
        whole(expectRows);
    };
    const PagedSelect& s = x.select;
    const QString& column = s.ranges.column;
    const QString bare = column.section(QLatin1Char('.'), -1);
    // The key's bounds and the table's rows, which bound the result's (a row
    // at most per key), in the pages' snapshot. Pages are ranges of as many
    // keys as hold a page's share of those rows, so that their number and
    // the room made for the rows follow the rows there are, never the gaps
    // between the keys (the ledger's appends leave every other key unused).
    Recordset::Data bounds;
    appendWhole(bounds, QStringLiteral("SELECT MIN(%1), MAX(%1), COUNT(*) FROM %2").arg(bare, s.ranges.table), {});
    if (bounds.rows != 1 || bounds.cols.size() != 3 || bounds.cols[0].type != ColType::Int || bounds.cols[0].nulls[0])
        return fallBack(0);
    const qint64 lo = bounds.cols[0].intAt(0), hi = bounds.cols[1].intAt(0), total = bounds.cols[2].intAt(0);
    if (total <= oneStatementRows(pageRows))
        return whole(size_t(total));
    const __int128 span = __int128(hi) - lo + 1;
    const qint64 keysAPage = qint64(std::max<__int128>(1, (span * pageShare(total, pageRows) + total - 1) / total));
    // The looked-up table is read in the snapshot of the pages.
    const PagedSelect::LookedUp& l = s.lookedUp;
    Recordset::Data table;
    if (l.isSet()) {
        QString columns = l.key;
        for (const PagedSelect::LookedUp::Field& f : l.fields)
            columns += QStringLiteral(", ") + f.column;
        appendWhole(table, QStringLiteral("SELECT ") + columns + QStringLiteral(" FROM ") + l.table, {});
    }
    // Without the table when nothing else names it. A row whose key is not
    // exactly one of the table's, which only the join can match or drop, has
    // the pages read again with it.
    const QString orderBy = s.orderClause();
    bool unjoined =
        l.isSet() && !l.fromWithout.isEmpty() && !namesAlias(s.criteria, l.alias) && !namesAlias(orderBy, l.alias);
    const size_t expectRows = size_t(std::min<qint64>(total, std::numeric_limits<int>::max()));
    std::vector<int> ends;
    x.report.byRanges = true;
    for (;;) {
        const QString select = l.isSet() ? lookingUp(s, unjoined) : s.select;
        if (unjoined && namesAlias(select, l.alias)) {
            unjoined = false;
            continue;
        }
        const QString pageWhere = select + (unjoined ? l.fromWithout : s.from) + s.criteria + QStringLiteral(" AND ") +
                                  column + QStringLiteral(" >= ? AND ") + column + QStringLiteral(" <= ?");
        std::vector<Page> pages;
        for (qint64 from = lo;;) {
            const qint64 to = hi - from < keysAPage ? hi : from + keysAPage - 1;
            // One text for every page (prepared once): the bounds were read in
            // the snapshot the pages are read in.
            QVariantList values = params;
            values << from << to;
            pages.push_back({pageWhere + orderBy, std::move(values)});
            if (to == hi)
                break;
            from = to + 1;
        }
        std::optional<LookupFill> fill;
        const QString& keyName = unjoined ? l.joinedBy : kLookupKey;
        if (l.isSet()) {
            fill.emplace(table.cols, table.rows, l, expectRows);
            for (const PagedSelect::LookedUp::Field& f : l.fields)
                x.filledLater << f.name;
        }
        const bool read = readPages(
            x, pages, expectRows, afterPage, &ends,
            fill ? std::function<bool()>([&] { return fill->add(x.cols, x.rows, keyName); }) : std::function<bool()>());
        x.filledLater.clear();
        if (!read)
            return fallBack(expectRows);  // a value came back cut: row by row
        if (!fill)
            break;
        if (fill->finish(x.cols)) {
            x.report.lookedUp = true;
            // What the look-up held is freed after the last page: handed back too.
            x.released = false;
            break;
        }
        x.cols.clear();
        x.rows = 0;
        ends.clear();
        if (!unjoined) {
            qCWarning(lcOdbc) << "a looked-up row is missing, fetched whole:" << sql;
            return fallBack(expectRows);
        }
        unjoined = false;
    }
    // The pages' rows in the statement's order.
    std::vector<std::pair<int, bool>> keys;  // field, descending
    for (const PagedSelect::OrderItem& item : s.order) {
        const int c = item.field.isEmpty() ? -1 : fieldOf(x.cols, item.field);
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
        return fallBack(expectRows);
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
    const PagedSelect::LookedUp& l = s.lookedUp;
    const auto columnsNamed = [&] {
        const auto bare = [](const QString& name) { return isColumnName(name) && !name.contains(QLatin1Char('.')); };
        for (const PagedSelect::LookedUp::Field& f : l.fields)
            if (!bare(f.column) || !bare(f.name))
                return false;
        return isColumnName(l.table) && bare(l.alias) && bare(l.key) && (l.joinedBy.isEmpty() || bare(l.joinedBy));
    };
    if (l.isSet() && !columnsNamed())
        usage(QStringLiteral("A looked-up field is a column of a table: ") + l.table);
    if (l.isSet() && lookingUp(s, false).isEmpty())
        usage(QStringLiteral("A looked-up field is not in the select list as <alias>.<column> as <name>: ") + s.select);
    const bool split = s.tail.isEmpty() && (s.ranges.isSet() || byColumns);
    // START TRANSACTION inside a transaction would commit it: there the
    // statement runs whole, as it sees the transaction's own writes anyway.
    if (!split || pageRows <= 0 || inTransaction_) {
        appendWhole(x, x.sql, params);
        if (afterPage)
            afterPage(x.rows);
    } else if (appendSmall(x, params, pageRows)) {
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
