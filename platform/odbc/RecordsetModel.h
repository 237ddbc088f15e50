#pragma once
// The one grid model: shows a Recordset (its visible rows, in its filter and
// sort) in a QTableView. Columns can be a subset of the recordset's fields, so
// a key such as the row id can travel beside the shown fields.

#include "platform/odbc/Odbc.h"

#include <QAbstractTableModel>
#include <QStringList>

#include <memory>
#include <vector>

namespace odbc {

class RecordsetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit RecordsetModel(QObject* parent = nullptr);

    // Shows rs (shared with the window that keeps it); all fields by default.
    void setRecordset(std::shared_ptr<Recordset> rs);
    std::shared_ptr<Recordset> recordset() const { return rs_; }
    // The recordset fields shown, by name, in this order (empty = all).
    void setFields(const QStringList& fieldNames);
    // Header texts of the shown columns (missing ones show the field name).
    void setCaptions(const QStringList& captions);
    // Recordset field index of a shown column, -1 when out of range.
    int fieldOf(int column) const;
    // Call after changing the recordset's filter or sort.
    void refresh();

    // How a value is shown: date-times year-first to the minute, numbers in
    // their shortest form, NULL as the empty text.
    static QString displayText(const QVariant& v);
    // The text of one cell as the grid shows it: decimals as the database
    // writes them (2.40), anything else by displayText. Reports print it too.
    static QString cellText(const Recordset& rs, int row, int col);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation o, int role = Qt::DisplayRole) const override;

private:
    void mapFields();
    std::shared_ptr<Recordset> rs_;
    QStringList fieldNames_;
    QStringList captions_;
    std::vector<int> cols_;
};

}  // namespace odbc
