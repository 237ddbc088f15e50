#pragma once
// The list windows' 转Excel: a list's result with one caption row above it,
// in a new workbook on a sheet of the given name, shown to the user.

#include "platform/odbc/Odbc.h"

#include <QString>
#include <QStringList>

#include <memory>

// False (and nothing made, no box) for an empty result; False after an error
// box for a missing result, too few captions or a failed write. The export
// holds the result it writes, whatever its window does with its own.
bool ExportToExcel(std::shared_ptr<odbc::Recordset> result, const QString& sheetName, const QStringList& captions);
// The same for the first fieldCount fields only: a list that keeps its row ids
// after the fields it shows exports the shown fields.
bool ExportToExcel(std::shared_ptr<odbc::Recordset> result, const QString& sheetName, const QStringList& captions,
                   int fieldCount);
