#pragma once
// Private to platform/odbc: nothing outside this folder includes it.

#include "platform/odbc/Odbc.h"

#include <sql.h>
#include <sqlext.h>

#include <QDateTime>

#include <algorithm>
#include <charconv>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace odbc {

// The texts of one column, stored in chunks of at most 1 MiB that never move
// once written: fetching a large result costs little more than its text.
// A value never straddles two chunks; one above 1 MiB gets a chunk of its own.
class TextStore {
public:
    void add(const char* p, size_t n) {
        if (chunks_.empty() || chunks_.back().size() + n > kChunk || chunks_.back().size() >= kChunk ||
            chunks_.back().size() + n > chunks_.back().capacity()) {
            if (chunks_.size() >= kMaxChunks)
                throw DbError(DbError::Kind::Usage, QStringLiteral("Result too large"));
            const size_t prev = chunks_.empty() ? 0 : chunks_.back().capacity();
            chunks_.emplace_back();
            chunks_.back().reserve(std::max(n, std::min<size_t>(kChunk, std::max<size_t>(4096, prev * 2))));
        }
        std::string& c = chunks_.back();
        starts_.push_back(quint32((chunks_.size() - 1) << kBits | c.size()));
        c.append(p, n);
    }
    std::string_view at(size_t r) const {
        const quint32 s = starts_[r];
        const size_t chunk = s >> kBits, from = s & (kChunk - 1);
        const std::string& c = chunks_[chunk];
        size_t to = c.size();
        if (r + 1 < starts_.size() && (starts_[r + 1] >> kBits) == chunk)
            to = starts_[r + 1] & (kChunk - 1);
        return std::string_view(c.data() + from, to - from);
    }
    void reserve(size_t n) { starts_.reserve(n); }
    void shrink() {
        if (!chunks_.empty())
            chunks_.back().shrink_to_fit();
        starts_.shrink_to_fit();
    }

private:
    static constexpr unsigned kBits = 20;
    static constexpr size_t kChunk = size_t(1) << kBits;
    static constexpr size_t kMaxChunks = size_t(1) << (32 - kBits);
    std::vector<std::string> chunks_;
    std::vector<quint32> starts_;
};

// The texts of one column. A text repeated on many rows (a goods name on
// every movement of its item) is held once: each row keeps the number of its
// text in the column's dictionary, one, two or four bytes wide as the
// dictionary grows. A column whose texts mostly differ (a document number)
// keeps them one after another instead, with no dictionary beside them.
class TextColumn {
public:
    void add(const char* p, size_t n) {
        if (!coded_) {
            plain_.add(p, n);
            ++rows_;
            return;
        }
        addCode(entryOf(std::string_view(p, n)));
        if (mostlyDistinct())
            uncode();
    }
    // A column filled from the texts of another result: the number of text v
    // in the dictionary (added if new), and a row of a number it gave. Once
    // filled, settle() decides as add() does whether the dictionary stays.
    quint32 entryOf(std::string_view v) {
        if (slots_.empty())
            rehash(64);
        const size_t mask = slots_.size() - 1;
        size_t s = std::hash<std::string_view>()(v) & mask;
        for (; slots_[s] != 0; s = (s + 1) & mask)
            if (dict_.at(slots_[s] - 1) == v)
                return slots_[s] - 1;
        dict_.add(v.data(), v.size());
        const quint32 code = quint32(distinct_++);
        slots_[s] = code + 1;
        if (distinct_ * 2 > slots_.size())
            rehash(slots_.size() * 2);
        return code;
    }
    void addCode(quint32 c) {
        pushCode(c);
        ++rows_;
    }
    void settle() {
        if (coded_ && mostlyDistinct())
            uncode();
    }
    std::string_view at(size_t r) const { return coded_ ? dict_.at(code(r)) : plain_.at(r); }
    size_t size() const { return rows_; }
    // The dictionary: its number of each row's text, and its texts.
    bool coded() const { return coded_; }
    quint32 code(size_t r) const { return width_ == 1 ? c8_[r] : width_ == 2 ? c16_[r] : c32_[r]; }
    size_t distinct() const { return distinct_; }
    std::string_view entry(size_t i) const { return dict_.at(i); }
    void reserve(size_t n) {
        if (coded_)
            c8_.reserve(n);
        else
            plain_.reserve(n);
    }
    void shrink() {
        plain_.shrink();
        dict_.shrink();
        c8_.shrink_to_fit();
        c16_.shrink_to_fit();
        c32_.shrink_to_fit();
        std::vector<quint32>().swap(slots_);  // made again if a row is added
    }

private:
    static constexpr size_t kMostlyDistinctFrom = 0x10000, kNearlyAllDistinctFrom = 0x1000;
    // Decided once the dictionary has outgrown two-byte numbers: a result
    // read out of its order (by key ranges) meets most of its items early.
    // Texts that nearly all differ (a document number) are seen sooner: the
    // dictionary of a large result would be the slower part of its read,
    // while pages sorted by an item bring its rows together.
    bool mostlyDistinct() const {
        return (distinct_ > kMostlyDistinctFrom && distinct_ * 2 > rows_) ||
               (distinct_ > kNearlyAllDistinctFrom && distinct_ * 8 > rows_ * 7);
    }
    void rehash(size_t n) {
        slots_.assign(n, 0);
        for (size_t i = 0; i < distinct_; ++i) {
            size_t s = std::hash<std::string_view>()(dict_.at(i)) & (n - 1);
            while (slots_[s] != 0)
                s = (s + 1) & (n - 1);
            slots_[s] = quint32(i) + 1;
        }
    }
    void pushCode(quint32 c) {
        if (width_ == 1 && c > 0xFF) {
            c16_.reserve(std::max(c8_.capacity(), c8_.size() + 1));
            c16_.assign(c8_.begin(), c8_.end());
            std::vector<quint8>().swap(c8_);
            width_ = 2;
        } else if (width_ == 2 && c > 0xFFFF) {
            c32_.reserve(std::max(c16_.capacity(), c16_.size() + 1));
            c32_.assign(c16_.begin(), c16_.end());
            std::vector<quint16>().swap(c16_);
            width_ = 4;
        }
        width_ == 1 ? c8_.push_back(quint8(c)) : width_ == 2 ? c16_.push_back(quint16(c)) : c32_.push_back(c);
    }
    // From the dictionary to the texts one after another.
    void uncode() {
        TextStore out;
        out.reserve(std::max(rows_, c8_.capacity() + c16_.capacity() + c32_.capacity()));
        for (size_t r = 0; r < rows_; ++r) {
            const std::string_view v = at(r);
            out.add(v.data(), v.size());
        }
        plain_ = std::move(out);
        dict_ = TextStore();
        std::vector<quint8>().swap(c8_);
        std::vector<quint16>().swap(c16_);
        std::vector<quint32>().swap(c32_);
        std::vector<quint32>().swap(slots_);
        distinct_ = 0;
        coded_ = false;
    }
    TextStore plain_, dict_;
    std::vector<quint8> c8_;
    std::vector<quint16> c16_;
    std::vector<quint32> c32_;
    int width_ = 1;
    std::vector<quint32> slots_;  // open addressing: dictionary number + 1, 0 free
    size_t distinct_ = 0, rows_ = 0;
    bool coded_ = true;
};

enum class ColType { Int, Double, Decimal, DateTime, Text };

ColType typeOf(SQLSMALLINT sqlType);

// A decimal's text ("-12.50") as an integer scaled by 10^scale (-1250); false
// when it has more decimals than scale or does not fit in 63 bits.
bool parseScaled(std::string_view t, int scale, qint64& out);

// The text the server writes for a scaled decimal: all scale decimals.
std::string formatScaled(qint64 v, int scale);

// Date-times are kept packed as yyyyMMddhhmmss, which sorts like the value.
inline qint64 packTimestamp(const SQL_TIMESTAMP_STRUCT& t) {
    return ((((qint64(t.year) * 100 + t.month) * 100 + t.day) * 100 + t.hour) * 100 + t.minute) * 100 + t.second;
}

inline void unpackTimestamp(qint64 v, QDate& date, QTime& time) {
    const int s = v % 100;
    v /= 100;
    const int mi = v % 100;
    v /= 100;
    const int h = v % 100;
    v /= 100;
    const int d = v % 100;
    v /= 100;
    const int mo = v % 100;
    v /= 100;
    date = QDate(int(v), mo, d);
    time = QTime(h, mi, s);
}

inline QDateTime unpackTimestamp(qint64 v) {
    QDate date;
    QTime time;
    unpackTimestamp(v, date, time);
    return QDateTime(date, time);
}

// One field of a fetched result, stored by its type.
struct Column {
    QString name;
    ColType type = ColType::Text;
    std::vector<qint64> ints;    // DateTime, and Int once a value needs 64 bits
    std::vector<qint32> ints32;  // Int while every value fits in 32 bits
    // Decimal: the value times 10^scale in ints, so its text is the
    // server's own; texts that do not fit so are kept as text instead.
    int scale = 0;
    bool decimalAsText = false;
    std::vector<double> dbls;  // Double
    TextColumn text;           // Text
    std::vector<bool> nulls;
    // Not fetched: filled in once the rows are read (a looked-up field).
    bool later = false;

    void addInt(qint64 v) {
        if (ints.empty() && v >= std::numeric_limits<qint32>::min() && v <= std::numeric_limits<qint32>::max()) {
            ints32.push_back(qint32(v));
            return;
        }
        if (ints.empty()) {
            ints.assign(ints32.begin(), ints32.end());
            std::vector<qint32>().swap(ints32);
        }
        ints.push_back(v);
    }
    qint64 intAt(size_t r) const { return ints.empty() ? ints32[r] : ints[r]; }
    // Room for n values, so that a result of known size never grows by copying.
    void reserve(size_t n) {
        nulls.reserve(n);
        switch (type) {
            case ColType::Int:
                ints32.reserve(n);
                break;
            case ColType::Double:
                dbls.reserve(n);
                break;
            case ColType::Decimal:
            case ColType::DateTime:
                ints.reserve(n);
                break;
            case ColType::Text:
                text.reserve(n);
                break;
        }
    }

    void addDecimal(std::string_view t) {
        qint64 v = 0;
        if (!decimalAsText && !parseScaled(t, scale, v)) {
            decimalAsText = true;
            for (qint64 old : ints) {
                const std::string o = formatScaled(old, scale);
                text.add(o.data(), o.size());
            }
            std::vector<qint64>().swap(ints);
        }
        if (decimalAsText)
            text.add(t.data(), t.size());
        else
            ints.push_back(v);
    }
    // Row r of a column of this one's type and scale, not a text (texts go
    // into the dictionary by TextColumn::entryOf).
    void addFrom(const Column& s, size_t r) {
        nulls.push_back(s.nulls[r]);
        switch (type) {
            case ColType::Int:
                addInt(s.intAt(r));
                break;
            case ColType::Double:
                dbls.push_back(s.dbls[r]);
                break;
            case ColType::Decimal:
                if (s.decimalAsText || decimalAsText)
                    addDecimal(s.decimalText(r));
                else
                    ints.push_back(s.ints[r]);
                break;
            case ColType::DateTime:
                ints.push_back(s.ints[r]);
                break;
            case ColType::Text:
                throw DbError(DbError::Kind::Usage, QStringLiteral("A text is added through its dictionary"));
        }
    }
    std::string decimalText(size_t r) const {
        return decimalAsText ? std::string(text.at(r)) : formatScaled(ints[r], scale);
    }
    double decimalValue(size_t r) const {
        if (!decimalAsText && scale <= 22) {
            // Both exact in a double: the quotient is the nearest double to the text.
            const qint64 v = ints[r];
            if (v > -(qint64(1) << 53) && v < (qint64(1) << 53)) {
                static constexpr double kTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                  1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                  1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
                return double(v) / kTen[scale];
            }
        }
        const std::string t = decimalText(r);
        double d = 0;
        std::from_chars(t.data(), t.data() + t.size(), d);
        return d;
    }
};

// The column of a result named name: as spelt, else ignoring case; -1 when none.
inline int fieldOf(const std::vector<Column>& cols, const QString& name) {
    // Callers mostly spell a field as its statement does: that compares bytes.
    for (size_t i = 0; i < cols.size(); ++i)
        if (cols[i].name == name)
            return int(i);
    for (size_t i = 0; i < cols.size(); ++i)
        if (cols[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

}  // namespace odbc
