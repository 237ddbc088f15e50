/*
 * Serves the rows a fetch stored column by column, with a cursor, typed accessors and a view of
 * raw row numbers that the filter and a one-column sort rebuild. Accessors that take a row number
 * pass it through rawOf or raw, while rawValue takes a raw row, checked against every fetched row.
 * Order turns one column into comparisons by type, with text compared by collation weights.
 * mergeOrder uses one Order per key to merge runs of rows, each already sorted on its own, into a
 * single row order, packing the keys into one integer when they fit. requery fetches again with
 * the saved statement and puts the sort back.
 */
#include "platform/odbc/internal/RecordsetData.h"

#include <algorithm>
#include <limits>
#include <numeric>

namespace odbc {

// Starts with an empty Data, so the accessors can read d before any fetch fills it.
Recordset::Recordset() : d(std::make_unique<Data>()) {}
Recordset::~Recordset() = default;
Recordset::Recordset(Recordset&&) noexcept = default;
Recordset& Recordset::operator=(Recordset&&) noexcept = default;

int Recordset::fieldCount() const { return int(d->cols.size()); }

QString Recordset::fieldName(int col) const {
    if (col < 0 || col >= fieldCount())
        usage(QStringLiteral("Field index %1 out of range").arg(col));
    return d->cols[col].name;
}

int Recordset::fieldIndex(const QString& name) const { return fieldOf(d->cols, name); }

// recordCount comes from Data::count; rawRecordCount is every fetched row, the range rebuildView
// filters from and rawValue checks against.
int Recordset::recordCount() const { return d->count(); }
int Recordset::rawRecordCount() const { return d->rows; }

// row is a position among recordCount rows; rawOf turns it into the stored place that get reads.
QVariant Recordset::value(int row, int col) const { return d->get(d->rawOf(row, col), col); }

QVariant Recordset::value(int row, const QString& name) const {
    const int c = fieldIndex(name);
    if (c < 0)
        usage(QStringLiteral("Item cannot be found: %1").arg(name));
    return value(row, c);
}

QString Recordset::decimalText(int row, int col) const {
    const int r = d->rawOf(row, col);
    const Data::Column& c = d->cols[col];
    if (c.type != ColType::Decimal || c.nulls[r])
        return QString();
    return QString::fromStdString(c.decimalText(r));
}

std::string_view Recordset::utf8Text(int row, int col) const {
    const int r = d->rawOf(row, col);
    const Data::Column& c = d->cols[col];
    if (c.type != ColType::Text || c.nulls[r])
        return {};
    return c.text.at(r);
}

// The date-time is kept packed in ints and is unpacked here.
bool Recordset::dateTimeParts(int row, int col, QDate& date, QTime& time) const {
    const int r = d->rawOf(row, col);
    const Data::Column& c = d->cols[col];
    if (c.type != ColType::DateTime || c.nulls[r])
        return false;
    unpackTimestamp(c.ints[r], date, time);
    return true;
}

// Converts each numeric type to a double, decimals through decimalValue; date-time, text and null
// give false and leave v as it was.
bool Recordset::number(int row, int col, double& v) const {
    const int r = d->rawOf(row, col);
    const Data::Column& c = d->cols[col];
    if (c.nulls[r])
        return false;
    switch (c.type) {
        case ColType::Int:
            v = double(c.intAt(r));
            return true;
        case ColType::Double:
            v = c.dbls[r];
            return true;
        case ColType::Decimal:
            v = c.decimalValue(r);
            return true;
        case ColType::DateTime:
        case ColType::Text:
            break;
    }
    return false;
}

// Checked against all fetched rows, not the filtered view, then mapped to its stored place.
QVariant Recordset::rawValue(int rawRow, int col) const {
    if (rawRow < 0 || rawRow >= d->rows || col < 0 || col >= fieldCount())
        usage(QStringLiteral("Row %1, field %2 out of range").arg(rawRow).arg(col));
    return d->get(d->stored(rawRow), col);
}

int Recordset::rawRow(int row) const {
    if (row < 0 || row >= recordCount())
        usage(QStringLiteral("Row %1 out of range").arg(row));
    return d->raw(row);
}

bool Recordset::eof() const { return d->pos >= recordCount(); }
// pos -1, which move allows, is before the first row; an empty set is both BOF and EOF, since pos
// 0 is not below a count of 0.
bool Recordset::bof() const { return d->pos < 0 || recordCount() == 0; }
void Recordset::moveFirst() { d->pos = 0; }
void Recordset::moveNext() {
    if (d->pos < recordCount())
        ++d->pos;
}
// With no records pos stays 0, which eof reports as the end.
void Recordset::moveLast() { d->pos = std::max(0, recordCount() - 1); }
// Clamped so that -1 is before the first row and recordCount is past the last; e.g. move(99) on 10
// rows gives pos 10, which is eof.
void Recordset::move(int row) { d->pos = std::clamp(row, -1, recordCount()); }
int Recordset::position() const { return d->pos; }

QVariant Recordset::field(const QString& name) const {
    const int c = fieldIndex(name);
    if (c < 0)
        usage(QStringLiteral("Item cannot be found: %1").arg(name));
    return field(c);
}

// Reads at the cursor; a position of -1 or one at the end has no current row and is a usage error.
QVariant Recordset::field(int col) const {
    if (eof() || d->pos < 0)
        usage(QStringLiteral("Either BOF or EOF is True, or the current record has been deleted."));
    return value(d->pos, col);
}

namespace {

// Text sorts as the statements' collation utf8mb4_general_ci orders it: each
// code point by its weight (case and accents folded, Chinese by code point,
// everything above the basic plane alike), the shorter text padded with spaces.
const quint16* generalCiWeights() {
    // Built once on first use: every basic-plane code point weighs itself, then each pair from the
    // included table overrides one code point's weight.
    static const std::vector<quint16> table = [] {
        std::vector<quint16> t(0x10000);
        for (size_t i = 0; i < t.size(); ++i)
            t[i] = quint16(i);
        static const quint16 folded[][2] = {
#include "platform/odbc/GeneralCiWeights.inc"
        };
        for (const auto& f : folded)
            t[f[0]] = f[1];
        return t;
    }();
    return table.data();
}

// The collation weights of a UTF-8 text, without its trailing spaces.
void appendWeights(std::string_view s, const quint16* table, std::vector<quint16>& out) {
    // Weights are appended after what out already holds, so start marks where this text's own run
    // begins for the trailing trim.
    const size_t start = out.size();
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const auto* end = p + s.size();
    while (p < end) {
        const unsigned char c = *p;
        char32_t cp;
        int n;
        // Decodes UTF-8 by its lead byte; e.g. C3 A9 gives 0x03 << 6 | 0x29 = 0xE9, which is then
        // looked up in the table.
        if (c < 0x80) {
            cp = c;
            n = 1;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F;
            n = 2;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F;
            n = 3;
        } else {
            // Four-byte sequences and bytes that cannot lead a sequence get a code point above the
            // basic plane, so both weigh 0xFFFD; a stray byte is skipped on its own.
            cp = 0x10000;
            n = (c & 0xF8) == 0xF0 ? 4 : 1;
        }
        // A sequence cut short by the end of the text takes only the bytes left, so p never runs
        // past end.
        if (end - p < n)
            n = int(end - p);
        if (n < 4)
            for (int i = 1; i < n; ++i)
                cp = cp << 6 | (p[i] & 0x3F);
        out.push_back(cp > 0xFFFF ? quint16(0xFFFD) : table[cp]);
        p += n;
    }
    // Trailing spaces are dropped so that texts differing only by them compare equal, as padding
    // would make them; only this text's weights are trimmed.
    while (out.size() > start && out.back() == 0x20)
        out.pop_back();
}

// <0, 0 or >0 as a sorts before, with or after b (both without trailing spaces).
int compareWeights(const quint16* a, size_t na, const quint16* b, size_t nb) {
    const size_t n = std::min(na, nb);
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
    // The longer one goes on against spaces: it ends in something else.
    const quint16* rest = na > nb ? a + n : b + n;
    // After the common prefix only the longer text has weights left, and its first one that is not
    // a space decides. E.g. with b = a plus a weight below 0x20, na > nb is false, so the result
    // is 1 and a sorts after b.
    const size_t left = na > nb ? na - n : nb - n;
    for (size_t i = 0; i < left; ++i)
        if (rest[i] != 0x20)
            return (rest[i] < 0x20) == (na > nb) ? -1 : 1;
    return 0;
}

// Equality for setFilter: an invalid value matches only another invalid one, a string on either
// side compares case-insensitively as text, a date-time compares as date-times, and the rest
// compare as doubles.
bool variantEquals(const QVariant& a, const QVariant& b) {
    if (!a.isValid() || !b.isValid())
        return !a.isValid() && !b.isValid();
    const int ta = a.typeId(), tb = b.typeId();
    if (ta == QMetaType::QString || tb == QMetaType::QString)
        return a.toString().compare(b.toString(), Qt::CaseInsensitive) == 0;
    if (ta == QMetaType::QDateTime || tb == QMetaType::QDateTime)
        return a.toDateTime() == b.toDateTime();
    return a.toDouble() == b.toDouble();
}

}  // namespace

// Precomputes what compare and number need for one column: dense ranks per dictionary entry for
// coded text, a run of weights per row for other text, and doubles for decimals kept as text.
Recordset::Data::Order::Order(const Column& col, int rows) : col_(col) {
    if (col.type == ColType::Text) {
        const quint16* table = generalCiWeights();
        if (col.text.coded()) {
            // Each distinct text is weighed once; the rows compare by its place.
            const size_t n = col.text.distinct();
            std::vector<quint16> w;
            std::vector<quint32> f;
            f.reserve(n + 1);
            for (size_t i = 0; i < n; ++i) {
                f.push_back(quint32(w.size()));
                appendWeights(col.text.entry(i), table, w);
            }
            f.push_back(quint32(w.size()));
            const auto cmp = [&](quint32 a, quint32 b) {
                return compareWeights(w.data() + f[a], f[a + 1] - f[a], w.data() + f[b], f[b + 1] - f[b]);
            };
            std::vector<quint32> byWeight(n);
            std::iota(byWeight.begin(), byWeight.end(), 0);
            std::sort(byWeight.begin(), byWeight.end(), [&](quint32 a, quint32 b) { return cmp(a, b) < 0; });
            ranks_.assign(n, 0);
            // Ranks are dense and ties share one: sorted entries weighing A, A, B get 0, 0, 1, so
            // number stays below distinct + 1.
            for (size_t i = 1; i < n; ++i)
                ranks_[byWeight[i]] = ranks_[byWeight[i - 1]] + (cmp(byWeight[i - 1], byWeight[i]) < 0);
        } else {
            // from_ holds rows + 1 offsets, and row r's weights lie in [from_[r], from_[r+1]); a
            // null row gets an empty run.
            from_.reserve(size_t(rows) + 1);
            for (int r = 0; r < rows; ++r) {
                from_.push_back(quint32(weights_.size()));
                if (!col.nulls[r])
                    appendWeights(col.text.at(r), table, weights_);
            }
            from_.push_back(quint32(weights_.size()));
        }
    }
    if (col.type == ColType::Decimal && col.decimalAsText) {
        decimals_.reserve(size_t(rows));
        // Null decimals hold 0 here; compare checks nulls before it reads this value.
        for (int r = 0; r < rows; ++r)
            decimals_.push_back(col.nulls[r] ? 0 : col.decimalValue(r));
    }
}

// Sets span to how many numbers the column's keys take, with 0 kept for null; double, uncoded text
// and decimals kept as text have no such numbering and give false.
bool Recordset::Data::Order::numbered(int rows, quint64& span) {
    const Column& col = col_;
    if (col.type == ColType::Text && col.text.coded()) {
        span = quint64(col.text.distinct()) + 1;
        return true;
    }
    const bool wide = col.type == ColType::DateTime || (col.type == ColType::Decimal && !col.decimalAsText);
    if (!wide && col.type != ColType::Int)
        return false;
    qint64 lo = std::numeric_limits<qint64>::max(), hi = std::numeric_limits<qint64>::min();
    for (int r = 0; r < rows; ++r) {
        if (col.nulls[r])
            continue;
        const qint64 v = wide ? col.ints[r] : col.intAt(r);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    // Values map to 1..range+1 above least_, and an all-null column gets least_ 0 and span 2. E.g.
    // keys 5..9 give range 4 and span 6, and 7 becomes 3.
    least_ = lo > hi ? 0 : lo;
    const quint64 range = lo > hi ? 0 : quint64(hi) - quint64(lo);
    // span = range + 2 would overflow past this point, e.g. for a column spanning the whole qint64
    // range.
    if (range > std::numeric_limits<quint64>::max() - 2)
        return false;
    span = range + 2;
    return true;
}

quint64 Recordset::Data::Order::number(int r) const {
    const Column& col = col_;
    if (col.nulls[r])
        return 0;
    switch (col.type) {
        case ColType::Text:
            return quint64(ranks_[col.text.code(r)]) + 1;
        case ColType::Int:
            // Unsigned subtraction wraps, giving the true offset even when the value and least_
            // differ in sign.
            return quint64(col.intAt(r)) - quint64(least_) + 1;
        default:
            return quint64(col.ints[r]) - quint64(least_) + 1;
    }
}

namespace {

// Merges runs each sorted by key (ends[i] the end of run i) into order,
// equal keys in run order; false when a run is out of order. key(row) gives
// what cmp compares (<0, 0, >0).
template <class Key, class KeyOf, class Cmp>
bool mergeRuns(const std::vector<int>& ends, int rows, const KeyOf& key, const Cmp& cmp, std::vector<quint32>& order) {
    // Each non-empty run's current row and its key, with the end of the run.
    struct Head {
        Key key;
        int row, end;
    };
    std::vector<Head> heads;
    for (size_t i = 0, from = 0; i < ends.size(); from = size_t(ends[i++]))
        if (int(from) < ends[i])
            heads.push_back({key(int(from)), int(from), ends[i]});
    // Ties go to the lower row; runs lie in row order, so equal keys keep their run order and the
    // merge is stable.
    const auto before = [&](const Head& a, const Head& b) {
        const int c = cmp(a.key, b.key);
        return c < 0 || (c == 0 && a.row < b.row);
    };
    // A heap of the runs' next rows, least on top.
    const auto sink = [&](size_t i) {
        const size_t n = heads.size();
        const Head h = heads[i];
        for (;;) {
            size_t child = 2 * i + 1;
            if (child >= n)
                break;
            if (child + 1 < n && before(heads[child + 1], heads[child]))
                ++child;
            if (!before(heads[child], h))
                break;
            heads[i] = heads[child];
            i = child;
        }
        heads[i] = h;
    };
    // Bottom-up heapify, from the last parent down to 0.
    for (size_t i = heads.size() / 2; i-- > 0;)
        sink(i);
    order.clear();
    order.reserve(size_t(rows));
    while (!heads.empty()) {
        Head& top = heads.front();
        order.push_back(quint32(top.row));
        if (++top.row < top.end) {
            Key next = key(top.row);
            // A run whose next key is below the one just taken was not sorted by these keys, so
            // the merge gives up.
            if (cmp(top.key, next) > 0)
                return false;
            top.key = next;
        } else {
            // An exhausted run is replaced by the last head and the heap shrinks; sink(0) below
            // restores the heap.
            top = heads.back();
            heads.pop_back();
            if (heads.empty())
                break;
        }
        sink(0);
    }
    // Also fails when ends does not cover every row; e.g. a last end of 90 with 100 rows leaves
    // order 10 short.
    return order.size() == size_t(rows);
}

}  // namespace

bool Recordset::Data::mergeOrder(const std::vector<int>& ends, const std::vector<std::pair<int, bool>>& keys,
                                 std::vector<quint32>& order) const {
    std::vector<Order> by;
    by.reserve(keys.size());
    for (const auto& k : keys)
        by.emplace_back(cols[size_t(k.first)], rows);
    const auto three = [](auto a, auto b) { return a < b ? -1 : b < a ? 1 : 0; };
    // Each row's fields as one number when their spans fit in 128 bits: a
    // merge step compares two numbers instead of field after field.
    using Wide = unsigned __int128;
    std::vector<quint64> spans;
    Wide all = 1;
    for (size_t i = 0; i < by.size(); ++i) {
        quint64 span = 0;
        // The numbers fit only while the product of the spans stays within 128 bits; one key
        // without a span, or an overflow, falls back to comparing field by field.
        if (!by[i].numbered(rows, span) || all > std::numeric_limits<Wide>::max() / span) {
            spans.clear();
            break;
        }
        spans.push_back(span);
        all *= span;
    }
    if (!spans.empty()) {
        const auto number = [&](auto zero) {
            return [&, zero](int r) {
                auto v = zero;
                for (size_t i = 0; i < by.size(); ++i) {
                    const quint64 n = by[i].number(r);
                    // Mixed radix with the first key most significant; a descending key flips n to
                    // span - 1 - n, so its nulls (0) come last. E.g. spans 5 and 3 with numbers 2
                    // and 0: ascending gives 2*3+0 = 6, a descending second key gives 2*3+2 = 8.
                    v = v * spans[i] + (keys[i].second ? spans[i] - 1 - n : n);
                }
                return v;
            };
        };
        // The largest packed value is all - 1, so a product up to the 64-bit maximum fits a
        // quint64 key, which is cheaper than 128-bit arithmetic.
        if (all <= std::numeric_limits<quint64>::max())
            return mergeRuns<quint64>(ends, rows, number(quint64(0)), three, order);
        return mergeRuns<Wide>(ends, rows, number(Wide(0)), three, order);
    }
    // Here the key is the row itself, and each comparison walks the Orders, negating descending
    // keys.
    return mergeRuns<int>(
        ends, rows, [](int r) { return r; },
        [&](int a, int b) {
            for (size_t i = 0; i < by.size(); ++i)
                if (const int c = by[i].compare(a, b))
                    return keys[i].second ? -c : c;
            return 0;
        },
        order);
}

int Recordset::Data::Order::compare(int a, int b) const {
    const Column& col = col_;
    const bool na = col.nulls[a], nb = col.nulls[b];
    // Null sorts before any value: a null with b not null gives -1, and two nulls are equal.
    if (na || nb)
        return int(nb) - int(na);
    const auto three = [](auto u, auto v) { return u < v ? -1 : v < u ? 1 : 0; };
    switch (col.type) {
        case ColType::Int:
            return three(col.intAt(a), col.intAt(b));
        case ColType::DateTime:
            return three(col.ints[a], col.ints[b]);
        case ColType::Double:
            return three(col.dbls[a], col.dbls[b]);
        case ColType::Decimal:
            // Decimals kept as text compare by the doubles built in the constructor, the others by
            // their stored integers.
            return col.decimalAsText ? three(decimals_[a], decimals_[b]) : three(col.ints[a], col.ints[b]);
        case ColType::Text:
            // Coded text compares by rank and uncoded text by weights, with the same collation
            // either way.
            if (col.text.coded())
                return three(ranks_[col.text.code(a)], ranks_[col.text.code(b)]);
            return compareWeights(weights_.data() + from_[a], from_[a + 1] - from_[a], weights_.data() + from_[b],
                                  from_[b + 1] - from_[b]);
    }
    return 0;
}

void Recordset::setFilter(const QString& fieldName, const QVariant& value) {
    if (fieldIndex(fieldName) < 0)
        usage(QStringLiteral("Item cannot be found: %1").arg(fieldName));
    // A field filter replaces any predicate filter and setFilterIf does the reverse, so only one
    // filter holds at a time.
    d->filterPred = nullptr;
    d->filterField = fieldName;
    d->filterValue = value;
    rebuildView();
}

void Recordset::setFilterIf(std::function<bool(const Recordset&, int rawRow)> pred) {
    d->filterField.clear();
    d->filterPred = std::move(pred);
    rebuildView();
}

void Recordset::clearFilter() {
    d->filterField.clear();
    d->filterPred = nullptr;
    rebuildView();
}

void Recordset::setSort(const QString& spec) {
    // The spec is "field" or "field ASC|DESC", with the order word in any case; an empty or
    // all-space spec clears the sort.
    const QStringList parts = spec.simplified().split(' ', Qt::SkipEmptyParts);
    if (!parts.isEmpty()) {
        if (fieldIndex(parts[0]) < 0)
            usage(QStringLiteral("Item cannot be found: %1").arg(parts[0]));
        if (parts.size() > 2 || (parts.size() == 2 && parts[1].compare("ASC", Qt::CaseInsensitive) != 0 &&
                                 parts[1].compare("DESC", Qt::CaseInsensitive) != 0))
            usage(QStringLiteral("Bad sort order: %1").arg(spec));
    }
    d->sortSpec = spec.simplified();
    rebuildView();
}

QString Recordset::sort() const { return d->sortSpec; }

void Recordset::rebuildView() {
    Data& x = *d;
    const bool filtering = !x.filterField.isEmpty() || bool(x.filterPred);
    const QStringList parts = x.sortSpec.split(' ', Qt::SkipEmptyParts);
    const bool sorting = !parts.isEmpty();
    x.viewActive = filtering || sorting;
    x.view.clear();
    // Every rebuild puts the cursor back on the first row.
    x.pos = 0;
    if (!x.viewActive)
        return;
    x.view.reserve(x.rows);
    // The filter field's index is looked up once rather than per row; it is -1 when a predicate
    // filters.
    const int fc = filtering && x.filterPred ? -1 : fieldIndex(x.filterField);
    for (int r = 0; r < x.rows; ++r) {
        if (filtering) {
            const bool keep =
                x.filterPred ? x.filterPred(*this, r) : variantEquals(x.get(x.stored(r), fc), x.filterValue);
            if (!keep)
                continue;
        }
        x.view.push_back(r);
    }
    if (!sorting)
        return;
    const int c = fieldIndex(parts[0]);
    const bool desc = parts.size() == 2 && parts[1].compare("DESC", Qt::CaseInsensitive) == 0;
    const Data::Column& col = x.cols[c];
    // The Order covers all rows, since view entries are mapped to their stored places before
    // comparing.
    const Data::Order order(col, x.rows);
    const auto less = [&](int a, int b) { return order.compare(x.stored(a), x.stored(b)) < 0; };
    // stable_sort keeps rows with equal keys, nulls among them, in their fetched order; descending
    // swaps the arguments instead of negating, which keeps that stability and puts nulls last.
    if (desc)
        std::stable_sort(x.view.begin(), x.view.end(), [&](int a, int b) { return less(b, a); });
    else
        std::stable_sort(x.view.begin(), x.view.end(), less);
}

void Recordset::requery() {
    if (!d->conn)
        usage(QStringLiteral("The recordset is not open."));
    // Copies are taken before the fetch, because the fetch replaces d, where these values live.
    Connection* c = d->conn;
    const QString sql = d->sql;
    const QVariantList params = d->params;
    const QString sortSpec = d->sortSpec;
    if (d->paged) {
        const PagedSelect select = d->select;
        const int pageRows = d->pageRows;
        c->runReconnecting([&] { c->fetchPagedInto(*this, select, params, pageRows, {}); });
    } else {
        c->runReconnecting([&] { c->fetchInto(*this, sql, params); });
    }
    // The sort comes back only if its field is still among the new columns; the filter is not
    // reapplied here.
    if (!sortSpec.isEmpty() && fieldIndex(sortSpec.split(' ').first()) >= 0)
        setSort(sortSpec);
}

const QString& Recordset::statementText() const { return d->sql; }
const QVariantList& Recordset::statementValues() const { return d->params; }
const Recordset::FetchReport& Recordset::fetchReport() const { return d->report; }

}  // namespace odbc
