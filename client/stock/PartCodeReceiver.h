#pragma once
// The goods list hands a picked goods code to the entry window that asked for
// it (gPickFor) through this interface, so queries needs no entry-window code.

#include <QString>

class PartCodeReceiver {
public:
    virtual ~PartCodeReceiver() = default;
    // Puts the code into the window's goods-code box and looks it up.
    virtual void receivePickedPartNo(const QString& partNo) = 0;
};
