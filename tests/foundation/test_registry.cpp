// Sub-windows opened by name land inside the main window's MDI area.
#include "client/foundation/AppState.h"
#include "client/foundation/MdiForm.h"
#include "client/foundation/WindowRegistry.h"

#include <gtest/gtest.h>

#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>

namespace {

// A form without a layout: its size is the designed one, larger than its hint.
class WideForm : public MdiForm {
public:
    WideForm(AppState& st, const QString& name) : MdiForm(st, name) {}

protected:
    QWidget* createControls() override {
        auto* w = new QWidget;
        w->resize(840, 560);
        return w;
    }
};

}  // namespace

TEST(WindowRegistryPlacement, WindowsOpenedSideBySideStayInsideTheArea) {
    AppState st;
    QMainWindow main;
    auto* area = new QMdiArea;
    main.setCentralWidget(area);
    main.resize(1024, 720);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    WindowRegistry reg(st);
    reg.setMdiArea(area);
    const QStringList names{QStringLiteral("ListA"), QStringLiteral("ListB"), QStringLiteral("ListC")};
    for (const QString& n : names)
        reg.registerWindow(n, [n](AppState& s) { return std::make_unique<WideForm>(s, n); });

    const QRect view = area->viewport()->rect();
    for (const QString& n : names) {
        ASSERT_NE(reg.open(n), nullptr);
        QMdiSubWindow* sub = reg.subWindow(n);
        ASSERT_NE(sub, nullptr);
        EXPECT_GE(sub->width(), 840) << n.toStdString();
        EXPECT_TRUE(view.contains(sub->geometry())) << n.toStdString() << " at " << sub->x() << ","
                                                    << sub->y() << " size " << sub->width() << "x"
                                                    << sub->height();
    }
    reg.closeAll();
}

TEST(WindowRegistryPlacement, CascadeKeepsEachWindowsSizeAndOverlapsThem) {
    AppState st;
    QMainWindow main;
    auto* area = new QMdiArea;
    main.setCentralWidget(area);
    main.resize(1024, 720);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    WindowRegistry reg(st);
    reg.setMdiArea(area);
    for (const QString& n : {QStringLiteral("ListA"), QStringLiteral("ListB")})
        reg.registerWindow(n, [n](AppState& s) { return std::make_unique<WideForm>(s, n); });
    reg.open(QStringLiteral("ListA"));
    reg.open(QStringLiteral("ListB"));
    QMdiSubWindow* a = reg.subWindow(QStringLiteral("ListA"));
    QMdiSubWindow* b = reg.subWindow(QStringLiteral("ListB"));
    ASSERT_TRUE(a && b);
    const QSize sizeA = a->size(), sizeB = b->size();

    cascadeKeepingSizes(area);
    EXPECT_EQ(a->size(), sizeA);
    EXPECT_EQ(b->size(), sizeB);
    EXPECT_NE(a->pos(), b->pos());
    EXPECT_TRUE(a->geometry().intersects(b->geometry()));
    reg.closeAll();
}
