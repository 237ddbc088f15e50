/*
 * Writes a caption row and then rows of already-converted cells into a new one-sheet workbook,
 * calling only libxlsxwriter.
 */
#include "bench/XlsxFloor.h"

#include <xlsxwriter.h>

namespace bench {

bool writeXlsx(const std::vector<std::string>& captions, const std::vector<std::vector<XlsxCell>>& rows,
               const std::string& path, std::string& error) {
    lxw_workbook* wb = workbook_new(path.c_str());
    if (!wb) {
        error = "cannot create " + path;
        return false;
    }
    lxw_worksheet* ws = workbook_add_worksheet(wb, "schResult");
    lxw_format* dates = workbook_add_format(wb);
    // All date cells share this one format, which the workbook owns.
    format_set_num_format(dates, "yyyy-m-d hh:mm");
    for (size_t c = 0; c < captions.size(); ++c)
        worksheet_write_string(ws, 0, lxw_col_t(c), captions[c].c_str(), nullptr);
    for (size_t r = 0; r < rows.size(); ++r) {
        // Row 0 holds the captions, so data row r goes to sheet row r + 1.
        const lxw_row_t rr = lxw_row_t(r + 1);
        for (size_t c = 0; c < rows[r].size(); ++c) {
            const XlsxCell& x = rows[r][c];
            const lxw_col_t cc = lxw_col_t(c);
            // An Empty cell matches no branch and stays blank.
            if (x.kind == XlsxCell::Number) {
                worksheet_write_number(ws, rr, cc, x.number, nullptr);
            } else if (x.kind == XlsxCell::DateTime) {
                lxw_datetime when{x.year, x.month, x.day, x.hour, x.minute, double(x.second)};
                worksheet_write_datetime(ws, rr, cc, &when, dates);
            } else if (x.kind == XlsxCell::Text) {
                worksheet_write_string(ws, rr, cc, x.text.c_str(), nullptr);
            }
        }
    }
    // workbook_close writes the file and frees the workbook, so a failure to write shows up only
    // here.
    const lxw_error e = workbook_close(wb);
    if (e != LXW_NO_ERROR)
        error = lxw_strerror(e);
    return e == LXW_NO_ERROR;
}

}  // namespace bench
