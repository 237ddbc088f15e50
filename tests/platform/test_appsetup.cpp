// Qt's own dialogs speak Chinese once the translations are loaded.
#include "platform/appsetup/AppSetup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include <QAction>
#include <QApplication>
#include <QDate>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QLocale>
#include <QMimeDatabase>
#include <QPalette>
#include <QPrintPreviewDialog>
#include <QPushButton>
#include <QStyle>

TEST(QtTranslations, StandardButtonsAndThePrintPreviewAreInChinese) {
    ASSERT_TRUE(appsetup::installQtChinese(*qApp)) << "qt6-translations-l10n is not installed";

    QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));

    QPrintPreviewDialog preview;
    QStringList tips;
    for (const QAction* a : preview.findChildren<QAction*>())
        tips << a->toolTip();
    EXPECT_TRUE(tips.contains(QStringLiteral("打印"))) << tips.join(u'|').toStdString();
    EXPECT_FALSE(tips.contains(QStringLiteral("Print")));
}

namespace {

// WCAG 2 relative luminance and contrast ratio.
double luminance(const QColor& c) {
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}
double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace

TEST(AppLook, ContrastFormulaMatchesKnownPairs) {
    EXPECT_NEAR(contrast(Qt::black, Qt::white), 21.0, 1e-9);
    EXPECT_NEAR(contrast(QColor(0xAB, 0xAB, 0xAB), QColor(0xEF, 0xEF, 0xEF)), 2.0, 0.05);
}

// Disabled boxes (an item's name, its balance) stay readable: their text has
// at least 4.5:1 against every background a disabled control is drawn on.
TEST(AppLook, DisabledTextIsReadable) {
    appsetup::setUp(*qobject_cast<QApplication*>(qApp));
    const QPalette p = QApplication::palette();
    const QPalette::ColorRole texts[] = {QPalette::Text, QPalette::WindowText, QPalette::ButtonText};
    const QPalette::ColorRole grounds[] = {QPalette::Base, QPalette::Window, QPalette::Button};
    for (auto t : texts)
        for (auto g : grounds)
            EXPECT_GE(contrast(p.color(QPalette::Disabled, t), p.color(QPalette::Disabled, g)), 4.5)
                << p.color(QPalette::Disabled, t).name().toStdString() << " on "
                << p.color(QPalette::Disabled, g).name().toStdString();
    // A disabled box takes it.
    QLineEdit box;
    box.setEnabled(false);
    EXPECT_GE(contrast(box.palette().color(QPalette::Disabled, QPalette::Text),
                       box.palette().color(QPalette::Disabled, QPalette::Base)),
              4.5);
    // Enabled text is as the style has it.
    EXPECT_EQ(p.color(QPalette::Active, QPalette::Text),
              QApplication::style()->standardPalette().color(QPalette::Active, QPalette::Text));
}

// Qt's own dialogs (the file dialog's dates and file types) speak Chinese
// whatever the environment's locale.
TEST(AppLocale, DefaultIsChineseWhateverTheEnvironment) {
    QLocale::setDefault(QLocale::c());
    appsetup::setUp(*qobject_cast<QApplication*>(qApp));
    EXPECT_EQ(QLocale().language(), QLocale::Chinese);
    EXPECT_EQ(QLocale().territory(), QLocale::China);
    EXPECT_EQ(QMimeDatabase().mimeTypeForName(QStringLiteral("application/pdf")).comment(), QStringLiteral("PDF 文档"));
}

// The file dialog writes dates in the system locale's time format, which Qt
// reads from the environment: its time category becomes Chinese, the other
// categories keep what LC_ALL said.
TEST(AppLocale, SystemTimeFormatIsChineseAndOtherCategoriesStay) {
    const char* vars[] = {"LC_ALL", "LC_TIME", "LC_NUMERIC", "LC_CTYPE", "LANG"};
    std::map<std::string, QByteArray> saved;
    for (const char* v : vars)
        saved[v] = qgetenv(v);
    qputenv("LC_ALL", "C");
    qputenv("LC_NUMERIC", "en_US.UTF-8");
    appsetup::chineseSystemTimeFormat();
    EXPECT_FALSE(qEnvironmentVariableIsSet("LC_ALL"));
    EXPECT_EQ(qgetenv("LC_TIME"), "zh_CN.UTF-8");
    EXPECT_EQ(qgetenv("LC_NUMERIC"), "C");  // LC_ALL overrode it
    EXPECT_EQ(qgetenv("LC_CTYPE"), "C");

    qunsetenv("LC_ALL");
    qunsetenv("LC_CTYPE");
    qputenv("LANG", "en_US.UTF-8");
    appsetup::chineseSystemTimeFormat();
    EXPECT_EQ(qgetenv("LC_TIME"), "zh_CN.UTF-8");
    EXPECT_FALSE(qEnvironmentVariableIsSet("LC_CTYPE"));
    EXPECT_EQ(qgetenv("LANG"), "en_US.UTF-8");
    // What Qt makes of it: a short date-time in the Chinese form.
    EXPECT_EQ(QLocale(QString::fromLatin1(qgetenv("LC_TIME")))
                  .toString(QDateTime(QDate(2025, 12, 15), QTime(9, 5)), QLocale::ShortFormat),
              QStringLiteral("2025/12/15 09:05"));
    for (const auto& [v, value] : saved)
        value.isNull() ? qunsetenv(v.c_str()) : qputenv(v.c_str(), value);
}
