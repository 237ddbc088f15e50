/*
 * Supplies the client's icon, painted by appsetup::drawnIcon at each square size it asks for, and
 * the window font.
 */
#include "client/foundation/AppLook.h"

#include "platform/appsetup/AppSetup.h"

#include <QPainter>

QIcon clientIcon() {
    return appsetup::drawnIcon([](QPainter& p, int size) {
        // Blue ground, as the product picture, with three boxes stacked on it.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x1f, 0x4e, 0x79));
        p.drawRoundedRect(QRectF(0, 0, size, size), size / 6.0, size / 6.0);
        const qreal s = size * 0.36;
        // Two boxes of side s sit centred side by side and the third rests on them at left + s/2;
        // size 32 gives s = 11.52, left = 4.48, bottom = 28.16.
        const qreal left = (size - 2 * s) / 2, bottom = size * 0.88;
        p.setPen(QPen(QColor(0x33, 0x22, 0x00), qMax(1.0, size / 24.0)));
        p.setBrush(QColor(0xe0, 0xb0, 0x60));
        p.drawRect(QRectF(left, bottom - s, s, s));
        p.drawRect(QRectF(left + s, bottom - s, s, s));
        p.drawRect(QRectF(left + s / 2, bottom - 2 * s, s, s));
    });
}

QFont clientFont() { return QFont(QStringLiteral("宋体"), 9); }
