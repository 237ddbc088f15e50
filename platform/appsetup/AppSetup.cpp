#include "platform/appsetup/AppSetup.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QPainter>
#include <QPixmap>
#include <QTranslator>

namespace appsetup {

bool installQtChinese(QCoreApplication& app) {
    // qt_zh_CN.qm is the meta catalogue that pulls in qtbase_zh_CN.qm.
    auto* t = new QTranslator(&app);
    if (!t->load(QStringLiteral("qt_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete t;
        return false;
    }
    return QCoreApplication::installTranslator(t);
}

QIcon drawnIcon(const std::function<void(QPainter&, int)>& draw) {
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64}) {
        QPixmap pm(size, size);
        pm.fill(Qt::transparent);
        {
            QPainter p(&pm);
            p.setRenderHint(QPainter::Antialiasing);
            draw(p, size);
        }
        icon.addPixmap(pm);
    }
    return icon;
}

}  // namespace appsetup
