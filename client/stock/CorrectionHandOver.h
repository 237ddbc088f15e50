#pragma once
// What the movement list hands to a correction window with a double-clicked
// row: the row id (the window's Tag), the listed quantity and reference or
// reason, whether it is the current-balance row, and how to refresh the list
// (whoCall / cmdSch_Click of the list).

#include <QString>

#include <functional>

struct CorrectionHandOver {
    qint64 id = 0;
    qint32 oldQty = 0;
    QString oldRefNo;
    QString oldRsn;
    bool isBalance = false;
    std::function<void()> refreshList;  // empty when no list asked
};
