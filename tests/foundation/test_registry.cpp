// Sub-windows opened by name land inside the main window's MDI area.
#include "client/foundation/AppState.h"
#include "client/foundation/MdiForm.h"
#include "client/foundation/WindowRegistry.h"

#include <gtest/gtest.h>

#include <QLineEdit>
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
        EXPECT_TRUE(view.contains(sub->geometry())) << n.toStdString() << " at " << sub->x() << "," << sub->y()
                                                    << " size " << sub->width() << "x" << sub->height();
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

namespace {

// The shape of a generated form: raw pointers into the controls it set up.
struct ProbeUi {
    QLineEdit* txtName = nullptr;
    void setupUi(QWidget* w) { txtName = new QLineEdit(w); }
};

class UiForm : public MdiForm {
public:
    explicit UiForm(AppState& st) : MdiForm(st, QStringLiteral("UiForm")) {}
    FormUi<ProbeUi> ui;
    // A late handler: it must find no controls once the window is closed.
    bool handler() {
        if (!ui)
            return false;
        ui->txtName->setText(QStringLiteral("x"));
        return true;
    }

protected:
    QWidget* createControls() override {
        auto* w = new QWidget;
        ui.setUp(*this, w);
        return w;
    }
};

}  // namespace

TEST(FormUiLifetime, TheUiGoesWithTheControlsWhicheverWayTheyGo) {
    AppState st;
    UiForm form(st);
    EXPECT_FALSE(form.ui);
    form.load();
    ASSERT_TRUE(form.ui);
    EXPECT_TRUE(form.handler());

    // Closed by the window itself: gone at once, before the deferred delete.
    form.unload();
    EXPECT_FALSE(form.ui);
    EXPECT_FALSE(form.handler());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Opened again, then its controls deleted from outside (the MDI area going).
    form.load();
    ASSERT_TRUE(form.ui);
    delete form.widget();
    EXPECT_FALSE(form.ui);
    EXPECT_FALSE(form.handler());

    // A third opening works as the first.
    form.load();
    EXPECT_TRUE(form.handler());
    EXPECT_EQ(form.control<QLineEdit>(QString())->text(), QStringLiteral("x"));
}
