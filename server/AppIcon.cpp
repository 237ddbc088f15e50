#include "server/AppIcon.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QScreen>

namespace server {

QIcon appIcon() {
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64}) {
        QPixmap pm(size, size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal w = size * 0.8, x = size * 0.1, h = size * 0.22;
        // A database drum: three stacked discs.
        for (int i = 2; i >= 0; --i) {
            const qreal y = size * 0.12 + i * size * 0.24;
            p.setPen(QPen(QColor(20, 60, 120), qMax(1.0, size / 32.0)));
            p.setBrush(QColor(40 + i * 30, 110 + i * 25, 200));
            p.drawRect(QRectF(x, y + h / 2, w, size * 0.24));
            p.drawEllipse(QRectF(x, y + size * 0.24, w, h));
            p.drawEllipse(QRectF(x, y, w, h));
        }
        icon.addPixmap(pm);
    }
    return icon;
}

int twipsToPixels(int twips) {
    const QScreen* s = QGuiApplication::primaryScreen();
    const qreal dpi = s ? s->logicalDotsPerInchX() : 96.0;
    return qRound(twips * dpi / 1440.0);
}

}  // namespace server
