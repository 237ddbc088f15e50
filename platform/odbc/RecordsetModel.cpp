/*
 * Shows a shared Recordset in a Qt table view through cols_, which holds the recordset field index
 * behind each shown column. mapFields rebuilds cols_ inside a model reset whenever the recordset
 * or the field list changes. data reads the recordset live by row and mapped field, so a change to
 * its filter or sort needs refresh before views see it. Header texts come from the captions,
 * falling back to field names.
 */
#include "platform/odbc/RecordsetModel.h"

namespace odbc {

RecordsetModel::RecordsetModel(QObject* parent) : QAbstractTableModel(parent) {}

void RecordsetModel::setRecordset(std::shared_ptr<Recordset> rs) {
    beginResetModel();
    rs_ = std::move(rs);
    mapFields();
    endResetModel();
}

void RecordsetModel::setFields(const QStringList& fieldNames) {
    beginResetModel();
    fieldNames_ = fieldNames;
    mapFields();
    endResetModel();
}

void RecordsetModel::setCaptions(const QStringList& captions) {
    captions_ = captions;
    // Signals only when columns exist, since 0 to -1 would be an invalid range.
    if (columnCount() > 0)
        emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

void RecordsetModel::mapFields() {
    // Cleared first, so a null recordset leaves zero columns.
    cols_.clear();
    if (!rs_)
        return;
    if (fieldNames_.isEmpty()) {
        for (int i = 0; i < rs_->fieldCount(); ++i)
            cols_.push_back(i);
        return;
    }
    // Names that fieldIndex cannot find are skipped: fields {"id","nope","name"}, with id at 0 and
    // name at 3, give cols_ {0,3} and two columns.
    for (const QString& f : fieldNames_) {
        const int i = rs_->fieldIndex(f);
        if (i >= 0)
            cols_.push_back(i);
    }
}

int RecordsetModel::fieldOf(int column) const { return column >= 0 && column < int(cols_.size()) ? cols_[column] : -1; }

void RecordsetModel::refresh() {
    // An empty reset makes views requery row count and every cell while keeping cols_.
    beginResetModel();
    endResetModel();
}

QString RecordsetModel::displayText(const QVariant& v) {
    if (!v.isValid() || v.isNull())
        return QString();
    switch (v.typeId()) {
        case QMetaType::QDateTime: {
            const QDateTime dt = v.toDateTime();
            // A value at exactly 00:00 shows as the date alone; month and day carry no leading
            // zeros.
            if (dt.time() == QTime(0, 0))
                return dt.toString(QStringLiteral("yyyy-M-d"));
            return dt.toString(QStringLiteral("yyyy-M-d hh:mm"));
        }
        case QMetaType::Double:
            // Fifteen significant digits hide binary noise: 0.1+0.2 shows "0.3", not
            // "0.30000000000000004".
            return QString::number(v.toDouble(), 'g', 15);
        default:
            return v.toString();
    }
}

QString RecordsetModel::cellText(const Recordset& rs, int row, int col) {
    // Decimals as the database writes them (60.00), not as a double (60).
    const QString dec = rs.decimalText(row, col);
    // A null text falls back to displayText; an empty but non-null decimal text is returned as is.
    if (!dec.isNull())
        return dec;
    return displayText(rs.value(row, col));
}

int RecordsetModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() || !rs_ ? 0 : rs_->recordCount();
}

int RecordsetModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(cols_.size()); }

QVariant RecordsetModel::data(const QModelIndex& index, int role) const {
    // Rejects indexes left over after the recordset shrank or the columns were remapped.
    if (!rs_ || !index.isValid() || index.row() >= rs_->recordCount() || index.column() >= int(cols_.size()))
        return QVariant();
    if (role == Qt::DisplayRole)
        return cellText(*rs_, index.row(), cols_[index.column()]);
    const QVariant v = rs_->value(index.row(), cols_[index.column()]);
    if (role == Qt::EditRole)
        return v;
    // The Parts' column widths cut long names and time stamps: the tooltip
    // shows the whole text.
    if (role == Qt::ToolTipRole) {
        const QString t = data(index, Qt::DisplayRole).toString();
        // An empty cell gets no tooltip rather than an empty one.
        return t.isEmpty() ? QVariant() : QVariant(t);
    }
    if (role == Qt::TextAlignmentRole && (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Double))
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return QVariant();
}

QVariant RecordsetModel::headerData(int section, Qt::Orientation o, int role) const {
    if (role == Qt::ToolTipRole && o == Qt::Horizontal)
        return headerData(section, o, Qt::DisplayRole);
    if (role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, o, role);
    if (o == Qt::Vertical)
        return section + 1;
    // Only a null caption falls back to the field name, so an empty caption leaves the header
    // blank.
    if (section < captions_.size() && !captions_[section].isNull())
        return captions_[section];
    const int f = fieldOf(section);
    return f >= 0 && rs_ ? rs_->fieldName(f) : QVariant();
}

}  // namespace odbc
