/*
 * Writes a recordset into a new workbook under one caption row and shows it, reporting failures in
 * feedback boxes. The three-argument form forwards with -1, meaning every field. Before any
 * workbook is made, the result is checked for presence, emptiness and the sheet's row limit.
 * Captions then go to row 1 and each record to the rows from 2, one typed cell per field. A
 * failure inside the write discards the workbook and rethrows, so the outer handlers show
 * spreadsheet and database errors in a box.
 */
#include "client/queries/SpreadsheetExport.h"

#include "client/foundation/AppState.h"
#include "client/foundation/BusyCursor.h"
#include "client/foundation/Feedback.h"
#include "platform/spreadsheet/Workbook.h"

#include <algorithm>

bool ExportToExcel(std::shared_ptr<odbc::Recordset> result, const QString& sheetName, const QStringList& captions) {
    // -1 is read by the fieldCount < 0 branch below as every field of the result.
    return ExportToExcel(std::move(result), sheetName, captions, -1);
}

bool ExportToExcel(std::shared_ptr<odbc::Recordset> result, const QString& sheetName, const QStringList& captions,
                   int fieldCount) {
    auto failWith = [](const QString& description) {
        feedback::showFailure(description, AppState::kAppTitle, static_cast<QWidget*>(nullptr), "spreadsheet export");
        return false;
    };
    if (!result)
        return failWith(QStringLiteral("Operation is not allowed when the object is closed."));
    if (result->recordCount() < 1)
        return false;
    // Said before the long write, not after it.
    constexpr int kMaxDataRows = spreadsheet::Workbook::kMaxRows - 1;  // under the caption row
    if (result->recordCount() > kMaxDataRows)
        return failWith(QStringLiteral("查询结果有 %1 条记录，工作表最多能放 %2 条（另有一行标题），无法转Excel。"
                                       "请缩小查询范围后再试。")
                            .arg(result->recordCount())
                            .arg(kMaxDataRows));
    try {
        BusyCursor busy;
        // A negative fieldCount takes every field, and a larger one is capped at the result's
        // count: fieldCount 5 on a 3-field result writes 3 columns.
        const int fields = fieldCount < 0 ? result->fieldCount() : std::min(fieldCount, result->fieldCount());
        spreadsheet::Workbook wb(sheetName);
        try {
            // Checked after the cap, so only the written fields need captions; it is thrown as a
            // SpreadsheetError so the catch below discards the workbook before the outer handler
            // shows it.
            if (captions.size() < fields)
                throw spreadsheet::SpreadsheetError(QStringLiteral("Subscript out of range"));
            for (int i = 0; i < fields; ++i)
                wb.setCell(1, i + 1, captions[i].trimmed());
            int row = 2;
            QDate date;
            QTime time;
            // The row counter advances with the cursor, so record k (counting from 0) lands on
            // sheet row k+2; cells are 1-based, so field j goes to column j+1.
            for (result->moveFirst(); !result->eof(); result->moveNext(), ++row) {
                const int at = result->position();
                for (int j = 0; j < fields; ++j) {
                    // Straight from the stored values: texts as their UTF-8,
                    // date-times as their parts (no time-zone work).
                    const std::string_view text = result->utf8Text(at, j);
                    double number = 0;
                    // A non-null text view marks a text value; otherwise a number and then a
                    // date-time are tried, and a field that gives none of these leaves its cell
                    // empty.
                    if (text.data())
                        wb.setText(row, j + 1, text);
                    else if (result->number(at, j, number))
                        wb.setNumber(row, j + 1, number);
                    else if (result->dateTimeParts(at, j, date, time))
                        wb.setDateTime(row, j + 1, date, time);
                }
            }
            // close() runs inside the inner try, so a failure while closing also discards the
            // file.
            wb.close();
        } catch (...) {
            // Nobody will see a workbook that is not shown: its file goes.
            wb.discard();
            throw;
        }
        // A workbook that no application opens stays, and the box names it.
        wb.show();
        return true;
    } catch (const spreadsheet::SpreadsheetError& e) {
        feedback::showFailure(e, AppState::kAppTitle, static_cast<QWidget*>(nullptr), "spreadsheet export");
        return false;
    } catch (const odbc::DbError& e) {
        feedback::showFailure(e, AppState::kAppTitle, static_cast<QWidget*>(nullptr), "spreadsheet export");
        return false;
    }
}
