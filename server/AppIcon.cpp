/*
 * Draws the program icon in code through appsetup::drawnIcon, and converts twips to pixels at the
 * primary screen's logical resolution.
 */
#include "server/AppIcon.h"

#include "platform/appsetup/AppSetup.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

namespace server {

QIcon appIcon() {
    return appsetup::drawnIcon([](QPainter& p, int size) {
        // Width, left margin and disc height all scale with size, so every drawn size keeps the
        // same shape.
        const qreal w = size * 0.8, x = size * 0.1, h = size * 0.22;
        // A database drum: three stacked discs.
        for (int i = 2; i >= 0; --i) {
            // Discs are painted from the bottom (i = 2) up, so each higher disc covers the top of
            // the one below; at size 32 the discs start at y 3.84, 11.52 and 19.2.
            const qreal y = size * 0.12 + i * size * 0.24;
            p.setPen(QPen(QColor(20, 60, 120), qMax(1.0, size / 32.0)));
            p.setBrush(QColor(40 + i * 30, 110 + i * 25, 200));
            p.drawRect(QRectF(x, y + h / 2, w, size * 0.24));
            p.drawEllipse(QRectF(x, y + size * 0.24, w, h));
            p.drawEllipse(QRectF(x, y, w, h));
        }
    });
}

int twipsToPixels(int twips) {
    const QScreen* s = QGuiApplication::primaryScreen();
    // With no primary screen the standard 96 dpi is used.
    const qreal dpi = s ? s->logicalDotsPerInchX() : 96.0;
    // At 96 dpi, 1440 twips give 96 pixels and 7200 twips give 480.
    return qRound(twips * dpi / 1440.0);
}

}  // namespace server
