#pragma once
// The export benchmark's floor: libxlsxwriter alone writing cells a program
// already holds in memory into a new workbook of one sheet, with the client's
// date format. No Qt, no project code; it runs in the benchmark's process,
// warm like the client it is measured beside.

#include <string>
#include <vector>

namespace bench {

struct XlsxCell {
    enum Kind : char { Empty, Number, DateTime, Text } kind = Empty;
    double number = 0;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    std::string text;  // UTF-8
};

// Writes a caption row, then the rows, to a new workbook at path; false with
// the library's reason in error.
bool writeXlsx(const std::vector<std::string>& captions, const std::vector<std::vector<XlsxCell>>& rows,
               const std::string& path, std::string& error);

}  // namespace bench
