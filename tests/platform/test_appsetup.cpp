// Qt's own dialogs speak Chinese once the translations are loaded.
#include "platform/appsetup/AppSetup.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QPrintPreviewDialog>
#include <QPushButton>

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
