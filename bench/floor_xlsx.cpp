// The floor of the export benchmark: libxlsxwriter alone writing the cells of
// a tab-separated file into a new workbook with one sheet, as a program that
// already holds them in memory would. Prints the writing time in ms.
//   floor_xlsx CELLS.tsv OUT.xlsx
// CELLS.tsv: a line of column kinds (n number, d date-time, t text), a line of
// captions, then the rows; \N is an empty cell. No Qt, no project code.
#include <xlsxwriter.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> split(const std::string& line) {
    std::vector<std::string> out;
    size_t from = 0;
    for (;;) {
        const size_t tab = line.find('\t', from);
        out.push_back(line.substr(from, tab == std::string::npos ? std::string::npos : tab - from));
        if (tab == std::string::npos)
            return out;
        from = tab + 1;
    }
}

struct Cell {
    char kind = 0;  // 0 empty, 'n', 'd', 't'
    double number = 0;
    lxw_datetime when{};
    std::string text;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: floor_xlsx CELLS.tsv OUT.xlsx\n");
        return 2;
    }
    std::ifstream in(argv[1]);
    std::string line;
    std::getline(in, line);
    const std::vector<std::string> kinds = split(line);
    std::getline(in, line);
    const std::vector<std::string> captions = split(line);
    std::vector<std::vector<Cell>> rows;
    while (std::getline(in, line)) {
        const std::vector<std::string> f = split(line);
        std::vector<Cell> row(f.size());
        for (size_t c = 0; c < f.size() && c < kinds.size(); ++c) {
            Cell& x = row[c];
            if (f[c] == "\\N")
                continue;
            x.kind = kinds[c][0];
            if (x.kind == 'n') {
                x.number = std::strtod(f[c].c_str(), nullptr);
            } else if (x.kind == 'd') {
                int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
                std::sscanf(f[c].c_str(), "%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s);
                x.when = {y, mo, d, h, mi, double(s)};
            } else {
                x.text = f[c];
            }
        }
        rows.push_back(std::move(row));
    }

    const auto t0 = std::chrono::steady_clock::now();
    lxw_workbook* wb = workbook_new(argv[2]);
    lxw_worksheet* ws = workbook_add_worksheet(wb, "schResult");
    lxw_format* dates = workbook_add_format(wb);
    format_set_num_format(dates, "yyyy-m-d hh:mm");
    for (size_t c = 0; c < captions.size(); ++c)
        worksheet_write_string(ws, 0, lxw_col_t(c), captions[c].c_str(), nullptr);
    for (size_t r = 0; r < rows.size(); ++r) {
        for (size_t c = 0; c < rows[r].size(); ++c) {
            Cell& x = rows[r][c];
            const lxw_row_t rr = lxw_row_t(r + 1);
            const lxw_col_t cc = lxw_col_t(c);
            if (x.kind == 'n')
                worksheet_write_number(ws, rr, cc, x.number, nullptr);
            else if (x.kind == 'd')
                worksheet_write_datetime(ws, rr, cc, &x.when, dates);
            else if (x.kind == 't')
                worksheet_write_string(ws, rr, cc, x.text.c_str(), nullptr);
        }
    }
    const lxw_error e = workbook_close(wb);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    if (e != LXW_NO_ERROR) {
        std::fprintf(stderr, "floor_xlsx: %s\n", lxw_strerror(e));
        return 1;
    }
    std::printf("%.1f\n", ms);
    return 0;
}
