/*
 * Draws the product picture in code, a blue gradient with three boxes and the short title, and
 * builds the frameless splash window around it, centred on its screen; the login window shows the
 * same picture.
 */
#include "client/foundation/frmSplash.h"

#include "client/foundation/AppState.h"
#include "ui_frmSplash.h"

#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>

QPixmap productPicture(const QSize& size) {
    QPixmap pm(size);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, size.height());
    g.setColorAt(0, QColor(0x1f, 0x4e, 0x79));
    g.setColorAt(1, QColor(0x5b, 0x9b, 0xd5));
    p.fillRect(pm.rect(), g);
    // A stack of boxes: the stock.
    const int s = qMin(size.width(), size.height()) / 5;
    const QPoint base(size.width() / 2 - s, size.height() / 2 - s / 2);
    p.setPen(QPen(QColor(0x33, 0x22, 0x00), 2));
    p.setBrush(QColor(0xe0, 0xb0, 0x60));
    p.drawRect(QRect(base, QSize(s, s)));
    p.drawRect(QRect(base + QPoint(s, 0), QSize(s, s)));
    p.drawRect(QRect(base + QPoint(s / 2, -s), QSize(s, s)));
    QFont f = p.font();
    f.setBold(true);
    f.setPixelSize(qMax(10, size.height() / 10));
    // The title fits the picture's width with a small margin.
    while (f.pixelSize() > 8 && QFontMetrics(f).horizontalAdvance(AppState::kShortTitle) > size.width() - 12)
        f.setPixelSize(f.pixelSize() - 1);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(0, size.height() * 3 / 4 - 10, size.width(), size.height() / 4), Qt::AlignHCenter | Qt::AlignTop,
               AppState::kShortTitle);
    return pm;
}

frmSplash::frmSplash(QWidget* parent) : QWidget(parent) {
    ui.setUp(this);
    setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint);
    ui->Picture->setPixmap(productPicture(ui->Picture->minimumSize()));
    // adjustSize runs first so that rect() has the final size when the window is centred.
    adjustSize();
    if (QScreen* s = screen())
        move(s->availableGeometry().center() - rect().center());
}

frmSplash::~frmSplash() = default;

QProgressBar* frmSplash::prgBar() const { return ui->prgBar; }
