#pragma once
// The spreadsheet export target: a new workbook with one named sheet, cells
// written by row and column (numbers as numbers, texts as texts, date-times as
// dates), then saved to a fresh .xlsx in the user's temporary folder and shown
// with the desktop's default application for it (platform/desktop).

#include <QDate>
#include <QString>
#include <QTime>
#include <QVariant>

#include <memory>
#include <stdexcept>
#include <string_view>

namespace spreadsheet {

class SpreadsheetError : public std::runtime_error {
public:
    explicit SpreadsheetError(const QString& description);
    const QString& description() const { return description_; }

private:
    QString description_;
};

class Workbook {
public:
    // Rows of a worksheet, the caption row included.
    static constexpr int kMaxRows = 1048576;

    // Creates the workbook file and its sheet; throws SpreadsheetError.
    explicit Workbook(const QString& sheetName);
    ~Workbook();
    Workbook(const Workbook&) = delete;
    Workbook& operator=(const Workbook&) = delete;

    // Rows and columns count from 1, as in the spreadsheet application.
    void setCell(int row, int col, const QVariant& value);
    // A text cell from UTF-8, for texts that are UTF-8 already.
    void setText(int row, int col, std::string_view utf8);
    void setNumber(int row, int col, double value);
    // A date-time cell in the sheet's date style.
    void setDateTime(int row, int col, QDate date, QTime time);
    // Finishes the file (what was written stays) without showing it. Each
    // column is made wide enough for its widest value, up to a cap.
    void close();
    // Finishes the file and opens it with the default application. When none
    // opens it the file stays and the error names its full path.
    void show();
    // Drops the workbook and its file: a workbook that will not be shown.
    void discard();

    const QString& path() const { return path_; }

private:
    struct Impl;
    std::unique_ptr<Impl> d;
    QString path_;
};

}  // namespace spreadsheet
