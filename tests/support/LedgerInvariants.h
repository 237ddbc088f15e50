#pragma once
// Recomputes the running-balance rules of tb_store from the table itself:
//  1. taking an item's rows in id order, each balance is the previous one plus
//     the row's signed quantity (the first counting from 0);
//  2. an item with rows has exactly one 'Y' row, its row with the greatest id.
// Tests of every folder call it after writing movements.

#include "platform/odbc/Odbc.h"

#include <QString>
#include <QStringList>

// One line per fault found (at most `limit` lines, then a count of the rest);
// empty when both rules hold. partNo limits the check to one item.
QStringList ledgerInvariantViolations(odbc::Connection& c, const QString& partNo = {}, int limit = 20);
