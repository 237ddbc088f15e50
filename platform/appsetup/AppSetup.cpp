#include "platform/appsetup/AppSetup.h"

#include <QApplication>
#include <QByteArray>
#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QStringList>
#include <QStyle>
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

void chineseSystemTimeFormat() {
    const QByteArray all = qgetenv("LC_ALL");
    if (!all.isEmpty()) {
        for (const char* category : {"LC_CTYPE", "LC_NUMERIC", "LC_COLLATE", "LC_MONETARY", "LC_MESSAGES", "LC_PAPER",
                                     "LC_NAME", "LC_ADDRESS", "LC_TELEPHONE", "LC_MEASUREMENT", "LC_IDENTIFICATION"})
            qputenv(category, all);
        qunsetenv("LC_ALL");
    }
    qputenv("LC_TIME", "zh_CN.UTF-8");
}

bool setUp(QApplication& app) {
    // Qt's dialogs take their date and file-type texts from the default
    // locale; a C or English environment would mix them into the Chinese.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));

    // The style draws disabled text #BEBEBE or #ABABAB on #EFEFEF, about 2:1,
    // in the boxes a user reads most (an item's name, its balance). Windows'
    // own grey #6D6D6D is 4.5:1 on its #F0F0F0 but just below it on #EFEFEF;
    // #666666 is 5:1.
    QPalette p = QApplication::style()->standardPalette();
    p = QApplication::palette().resolve(p);
    for (QPalette::ColorRole r : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, r, QColor(0x66, 0x66, 0x66));
    QApplication::setPalette(p);

    return installQtChinese(app);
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

std::optional<int> writeIconOnRequest(const QStringList& arguments, const QIcon& icon) {
    if (arguments.size() != 3 || arguments.at(1) != QLatin1String("--write-icon"))
        return std::nullopt;
    QSize largest(64, 64);
    for (const QSize& size : icon.availableSizes())
        largest = size.width() > largest.width() ? size : largest;
    return icon.pixmap(largest).save(arguments.at(2), "PNG") ? 0 : 1;
}

}  // namespace appsetup
