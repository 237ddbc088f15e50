#pragma once
// Private to platform/odbc: nothing outside this folder includes it.

#include "platform/odbc/internal/ColumnStore.h"
#include "platform/odbc/internal/Errors.h"

#include <malloc.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace odbc {

// A result of this many rows hands the memory its fetch freed back.
constexpr int kTrimAfterRows = 10000;

// Once the driver's copy of many rows is freed: the C library keeps the
// pages unless asked, so hand them back to the system.
inline void releaseFreedPages() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

struct Recordset::Data {
    using Column = odbc::Column;
    // The rows of one column compared as the statements' ORDER BY compares
    // them: nulls first, texts by the collation's weights.
    class Order {
    public:
        Order(const Column& col, int rows);
        int compare(int a, int b) const;
        // The rows as numbers below span that sort as compare() does, a null
        // as 0: a coded text by its place, an integer, date-time or scaled
        // decimal from its least value on. False for other columns.
        bool numbered(int rows, quint64& span);
        quint64 number(int r) const;

    private:
        const Column& col_;
        qint64 least_ = 0;
        std::vector<quint32> ranks_;    // a coded text: each dictionary entry's place
        std::vector<quint16> weights_;  // other texts: each row's weights...
        std::vector<quint32> from_;     // ...from here
        std::vector<double> decimals_;  // decimals kept as text
    };
    // The order of the rows of runs that are each sorted by keys (field,
    // descending), ends[i] the end of run i: order[i] is the raw row that
    // comes i-th. False when a run is not in that order as compared here.
    bool mergeOrder(const std::vector<int>& ends, const std::vector<std::pair<int, bool>>& keys,
                    std::vector<quint32>& order) const;
    std::vector<Column> cols;
    int rows = 0;
    // The block buffers the driver writes into, per field, while fetching.
    struct Block {
        std::unique_ptr<char[]> data;
        size_t size = 0;
    };
    std::vector<Block> blocks;
    // What fetching freed went back to the system while the last page was read.
    bool released = false;
    FetchReport report;

    // Visible rows (filter and sort) as raw row numbers; empty + !viewActive = all.
    std::vector<int> view;
    bool viewActive = false;
    QString filterField;
    QVariant filterValue;
    std::function<bool(const Recordset&, int)> filterPred;
    QString sortSpec;
    int pos = 0;

    Connection* conn = nullptr;
    QString sql;
    QVariantList params;
    // Fetched in pages (Connection::queryPaged): sql is select.text().
    bool paged = false;
    PagedSelect select;
    int pageRows = 0;
    // While the pages are read: the fields they leave to be filled in later
    // (Column::later).
    QStringList filledLater;

    // Where a fetched row is stored: merged pages keep their rows where they
    // were read and their order here (empty: in the fetched order).
    std::vector<quint32> order;
    int stored(int raw) const { return order.empty() ? raw : int(order[size_t(raw)]); }

    int raw(int row) const { return viewActive ? view[row] : row; }
    int count() const { return viewActive ? int(view.size()) : rows; }
    // Where a visible row's field is stored, both checked.
    int rawOf(int row, int col) const {
        if (row < 0 || row >= count() || col < 0 || col >= int(cols.size()))
            usage(QStringLiteral("Row %1, field %2 out of range").arg(row).arg(col));
        return stored(raw(row));
    }

    QVariant get(int r, int c) const {
        const Column& col = cols[c];
        if (col.nulls[r])
            return QVariant();
        switch (col.type) {
            case ColType::Int:
                return QVariant(qlonglong(col.intAt(r)));
            case ColType::Double:
                return QVariant(col.dbls[r]);
            case ColType::Decimal:
                return QVariant(col.decimalValue(r));
            case ColType::DateTime:
                return QVariant(unpackTimestamp(col.ints[r]));
            case ColType::Text: {
                const std::string_view v = col.text.at(r);
                return QVariant(QString::fromUtf8(v.data(), qsizetype(v.size())));
            }
        }
        return QVariant();
    }
};

}  // namespace odbc
