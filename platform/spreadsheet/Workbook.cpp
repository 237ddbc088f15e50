#include "platform/spreadsheet/Workbook.h"

#include <xlsxwriter.h>

#include "platform/desktop/Opener.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTemporaryFile>

#include <algorithm>
#include <charconv>
#include <string>
#include <utility>
#include <vector>

namespace spreadsheet {

Q_LOGGING_CATEGORY(lcSpreadsheet, "skev.platform.spreadsheet")

SpreadsheetError::SpreadsheetError(const QString& description)
    : std::runtime_error(description.toStdString()), description_(description) {}

namespace {

[[noreturn]] void failed(lxw_error e, const char* what) {
    throw SpreadsheetError(QStringLiteral("%1: %2").arg(QString::fromLatin1(what), QString::fromUtf8(lxw_strerror(e))));
}

void cellWritten(lxw_error e) {
    if (e != LXW_NO_ERROR)
        failed(e, "Cannot write a cell");
}

}  // namespace

// Column widths in characters of the sheet's default font; a CJK character
// takes two. Wider texts are cut off at the cap rather than widening the sheet.
constexpr int kWidestColumn = 50;
constexpr int kDateTimeWidth = 16;  // yyyy-mm-dd hh:mm at its longest

struct Workbook::Impl {
    lxw_workbook* wb = nullptr;
    lxw_worksheet* ws = nullptr;
    lxw_format* dateFormat = nullptr;
    std::string text;
    std::vector<int> widths;  // per column, the widest value so far

    // The widest value of a column so far, growing the list as columns come.
    int& width(lxw_col_t c) {
        if (c >= widths.size())
            widths.resize(c + 1, 0);
        return widths[c];
    }
    void setWidths() {
        for (size_t c = 0; c < widths.size(); ++c)
            if (widths[c] > 0)
                worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), std::min(widths[c], kWidestColumn) + 1.0, nullptr);
    }
};

namespace {

// Characters a text takes on screen: a character of three or four UTF-8
// bytes (CJK among them) counts two.
int textWidth(std::string_view utf8) {
    int w = 0;
    for (unsigned char b : utf8)
        if ((b & 0xC0) != 0x80)
            w += b >= 0xE0 ? 2 : 1;
    return w;
}

// Characters of a number in the General format: its shortest form, at most
// eleven characters.
int numberWidth(double v) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::min(11, int(r.ptr - buf));
}

}  // namespace

Workbook::Workbook(const QString& sheetName) : d(std::make_unique<Impl>()) {
    // A fresh name in the temporary folder: the file stays for the user.
    QTemporaryFile probe(QDir::tempPath() + QStringLiteral("/%1-XXXXXX.xlsx").arg(sheetName));
    probe.setAutoRemove(false);
    if (!probe.open())
        throw SpreadsheetError(QStringLiteral("Cannot create a file in %1").arg(QDir::tempPath()));
    path_ = probe.fileName();
    probe.close();
    const QByteArray p = QFile::encodeName(path_);
    d->wb = workbook_new(p.constData());
    if (!d->wb) {
        QFile::remove(path_);
        throw SpreadsheetError(QStringLiteral("Cannot create the workbook %1").arg(path_));
    }
    const QByteArray name = sheetName.toUtf8();
    d->ws = workbook_add_worksheet(d->wb, name.constData());
    if (!d->ws) {
        workbook_close(d->wb);
        d->wb = nullptr;
        QFile::remove(path_);
        throw SpreadsheetError(QStringLiteral("Invalid sheet name %1").arg(sheetName));
    }
    d->dateFormat = workbook_add_format(d->wb);
    format_set_num_format(d->dateFormat, "yyyy-m-d hh:mm");
}

Workbook::~Workbook() {
    if (d->wb)
        workbook_close(d->wb);
}

namespace {

// The sheet's own row and column of a cell numbered from 1, checked.
std::pair<lxw_row_t, lxw_col_t> cellOf(lxw_worksheet* ws, int row, int col) {
    if (!ws)
        throw SpreadsheetError(QStringLiteral("The workbook is closed."));
    if (row < 1 || col < 1)
        throw SpreadsheetError(QStringLiteral("Cell %1,%2 out of range").arg(row).arg(col));
    return {lxw_row_t(row - 1), lxw_col_t(col - 1)};
}

}  // namespace

void Workbook::setText(int row, int col, std::string_view utf8) {
    const auto [r, c] = cellOf(d->ws, row, col);
    // The library wants a terminated string; one buffer serves every cell.
    d->text.assign(utf8.data(), utf8.size());
    cellWritten(worksheet_write_string(d->ws, r, c, d->text.c_str(), nullptr));
    // A text of no more bytes than the column's width cannot widen it.
    int& w = d->width(c);
    if (int(utf8.size()) > w && w < kWidestColumn)
        w = std::max(w, textWidth(utf8));
}

void Workbook::setNumber(int row, int col, double value) {
    const auto [r, c] = cellOf(d->ws, row, col);
    cellWritten(worksheet_write_number(d->ws, r, c, value, nullptr));
    int& w = d->width(c);
    if (w < 11)
        w = std::max(w, numberWidth(value));
}

void Workbook::setDateTime(int row, int col, QDate date, QTime time) {
    const auto [r, c] = cellOf(d->ws, row, col);
    lxw_datetime x{date.year(), date.month(), date.day(), time.hour(), time.minute(), double(time.second())};
    cellWritten(worksheet_write_datetime(d->ws, r, c, &x, d->dateFormat));
    int& w = d->width(c);
    w = std::max(w, kDateTimeWidth);
}

void Workbook::setCell(int row, int col, const QVariant& value) {
    cellOf(d->ws, row, col);  // checked for an empty cell too
    if (!value.isValid() || value.isNull())
        return;  // an empty cell
    switch (value.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Double:
        case QMetaType::Float:
            setNumber(row, col, value.toDouble());
            break;
        case QMetaType::QDateTime:
        case QMetaType::QDate: {
            const QDateTime dt = value.toDateTime();
            setDateTime(row, col, dt.date(), dt.time());
            break;
        }
        default: {
            const QByteArray s = value.toString().toUtf8();
            setText(row, col, std::string_view(s.constData(), size_t(s.size())));
            break;
        }
    }
}

void Workbook::close() {
    if (!d->wb)
        return;
    d->setWidths();
    const lxw_error e = workbook_close(d->wb);
    d->wb = nullptr;
    d->ws = nullptr;
    if (e != LXW_NO_ERROR)
        failed(e, "Cannot save the workbook");
}

void Workbook::show() {
    close();
    if (!desktop::openWithDefaultApp(path_))
        throw SpreadsheetError(QStringLiteral("没有应用程序能打开这个工作簿。它已保存为：\r\n") +
                               QDir::toNativeSeparators(QFileInfo(path_).absoluteFilePath()));
}

void Workbook::discard() {
    try {
        close();
    } catch (const SpreadsheetError& e) {
        // The file goes anyway.
        qCWarning(lcSpreadsheet) << "closing a discarded workbook failed:" << e.what();
    }
    QFile::remove(path_);
}

}  // namespace spreadsheet
