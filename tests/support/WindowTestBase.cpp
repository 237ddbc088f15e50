/*
 * Gives window tests a prepared AppState on the test database and the helpers that drive a window.
 * setUpState connects, empties the given tables and fills st with language columns, a message
 * recordset, a logged-in user and two callbacks that count their calls. It must run first: msg,
 * addPart and count all use st.gConn. show loads and activates a form. focusTo and type act at
 * once, while queueClick and queueKey post input to the control's top-level QWindow.
 * largestEmptyBand measures layouts.
 */
#include "tests/support/WindowTestBase.h"

#include "client/foundation/AppLook.h"
#include "client/foundation/Language.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>
#include <QWindow>

#include <algorithm>
#include <vector>

void WindowTestBase::setUpState(const QStringList& tables) {
    // TestDb::connect fails the test and throws when it cannot connect, so reset never runs on an
    // unopened connection.
    TestDb::connect(st.gConn);
    TestDb::reset(st.gConn, tables);
    st.gLangCol = {QStringLiteral("eng"), QStringLiteral("chs"), QStringLiteral("cht")};
    st.gLangIdx = 2;
    st.gLangRs = std::make_unique<odbc::Recordset>(
        st.gConn.query(QStringLiteral("select id,eng,chs from tb_lang where id>280")));
    st.gUserID = QStringLiteral("clerk1");
    st.gUserName = QStringLiteral("王小明");
    st.gUserRole = 2;
    // The callback counts each call and also queries real rows, so a test can check both how often
    // the window asks and what it gets back.
    st.lowStockCount = [this] {
        ++lowCountCalls;
        return st.gConn
            .scalar(QStringLiteral("SELECT count(*) as num FROM tb_store a , tb_part b where  b.part_no=a.part_no "
                                   "and isBalance='Y' and balance<safety_num"))
            .toInt();
    };
    st.setInterval = [this] { ++intervalCalls; };
    boxes = std::make_unique<prompt::ScriptedPrompter>();
}

QString WindowTestBase::msg(int id) { return LangText(st, id); }

QWidget* WindowTestBase::show(MdiForm& f) {
    f.load();
    QWidget* w = f.widget();
    if (!w)
        return nullptr;
    w->show();
    w->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(w));
    return w;
}

int WindowTestBase::largestEmptyBand(const QWidget* form) {
    std::vector<std::pair<int, int>> spans;
    for (const QWidget* c : form->findChildren<QWidget*>()) {
        if (!c->isVisibleTo(form) || c->isWindow())
            continue;
        const int top = c->mapTo(form, QPoint(0, 0)).y();
        if (qobject_cast<const QLabel*>(c)) {
            // A label shows its text in the middle of a taller rectangle.
            const int h = std::min(c->height(), c->sizeHint().height());
            const int mid = top + c->height() / 2;
            spans.emplace_back(mid - h / 2, mid - h / 2 + h);
        } else {
            spans.emplace_back(top, top + c->height());
        }
    }
    // The spans are swept in order of their top edge, and covered holds the lowest bottom reached
    // so far. With a height of 100 and spans (0,20), (10,30), (50,60), the gaps are 0, negative
    // and 20, and the final gap is 100-60=40, so the result is 40.
    std::sort(spans.begin(), spans.end());
    int covered = 0, band = 0;
    for (const auto& [top, bottom] : spans) {
        band = std::max(band, top - covered);
        covered = std::max(covered, bottom);
    }
    return std::max(band, form->height() - covered);
}

// The old font is captured before setFont, so the destructor can restore it.
WindowTestBase::ClientFontScope::ClientFontScope() : previous(QApplication::font()) {
    QApplication::setFont(clientFont());
}

WindowTestBase::ClientFontScope::~ClientFontScope() { QApplication::setFont(previous); }

void WindowTestBase::focusTo(QWidget* w) {
    w->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
}

void WindowTestBase::type(QLineEdit* box, const QString& text) {
    focusTo(box);
    QTest::keyClicks(box, text);
}

void WindowTestBase::queueClick(QWidget* target) {
    QWidget* top = target->window();
    // The position is relative to the top-level window, because the event goes to that window's
    // QWindow and not to the control.
    const QPointF local = target->mapTo(top, target->rect().center());
    const QPointF global = target->mapToGlobal(target->rect().center());
    QCoreApplication::postEvent(top->windowHandle(), new QMouseEvent(QEvent::MouseButtonPress, local, global,
                                                                     Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(top->windowHandle(), new QMouseEvent(QEvent::MouseButtonRelease, local, global,
                                                                     Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
}

void WindowTestBase::queueKey(QWidget* to, int key, Qt::KeyboardModifiers modifiers) {
    for (QEvent::Type t : {QEvent::KeyPress, QEvent::KeyRelease})
        QCoreApplication::postEvent(to->window()->windowHandle(), new QKeyEvent(t, key, modifiers));
}

void WindowTestBase::addPart(const QString& no, const QString& name, int safety) {
    st.gConn.execute(QStringLiteral("INSERT INTO tb_part (part_no, part_name, safety_num, location, status) "
                                    "VALUES (?, ?, ?, 'A1', 'Y')"),
                     {no, name, safety});
}

long long WindowTestBase::count(const QString& sql, const QVariantList& params) {
    return st.gConn.scalar(sql, params).toLongLong();
}
