#include "platform/translations/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace translations {

bool installQtChinese(QCoreApplication& app) {
    // qt_zh_CN.qm is the meta catalogue that pulls in qtbase_zh_CN.qm.
    auto* t = new QTranslator(&app);
    if (!t->load(QStringLiteral("qt_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete t;
        return false;
    }
    return QCoreApplication::installTranslator(t);
}

}  // namespace translations
