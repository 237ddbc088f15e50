// The wait cursor of a long search on a real X display (xcb under a private
// Xvfb): the display shows it while the search holds the window's thread,
// which handles no event until the search ends.

#include "client/queries/FrmPtSchListMH.h"
#include "tests/queries/test_search_support.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTest>

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <set>
#include <thread>
#include <vector>

namespace {

// The pointer's cursor as the X server shows it, read on a connection of the
// test's own.
std::vector<unsigned long> shownCursor(Display* d) {
    std::vector<unsigned long> pixels;
    if (XFixesCursorImage* img = XFixesGetCursorImage(d)) {
        pixels.assign(img->pixels, img->pixels + size_t(img->width) * img->height);
        XFree(img);
    }
    return pixels;
}

constexpr int kRows = 200000;

struct WaitCursorOnX11 : SearchTest {
    void TearDown() override {
        if (st.gConn.isOpen())
            st.gConn.execute(QStringLiteral("DELETE FROM tb_store WHERE id > 100"));
        SearchTest::TearDown();
    }
};

}  // namespace

TEST_F(WaitCursorOnX11, IsOnTheDisplayWhileALongSearchRuns) {
    ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run under an X server";
    // Enough earlier movements of one item that the search takes a while.
    st.gConn.execute(QStringLiteral("INSERT INTO tb_store (id, part_no, t_date, staff, actions, min_qty, menu, "
                                    "balance, filler, fill_date, isBalance, local_price, local_money) "
                                    "SELECT 100 + seq, 'P00001', '2024-01-01 10:00', 'u1', 1, 1, 'D', 1, 'u1', "
                                    "'2024-01-01 10:00', 'N', 2, 2 FROM seq_1_to_%1")
                         .arg(kRows));
    st.gSchKind = 9;
    FrmPtSchListMH f(st);
    QWidget* w = show(f);
    ASSERT_NE(w, nullptr);
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    // The pointer rests over the window, as it does after a click on 查询.
    const QPoint centre = w->mapToGlobal(w->rect().center());
    XWarpPointer(d, None, DefaultRootWindow(d), 0, 0, 0, 0, centre.x(), centre.y());
    XSync(d, False);
    QTest::qWait(300);
    // The wait cursor of a cursor theme may be animated: all its pictures.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    QTest::qWait(300);
    std::set<std::vector<unsigned long>> wait;
    for (int i = 0; i < 100; ++i) {
        wait.insert(shownCursor(d));
        QTest::qWait(10);
    }
    QGuiApplication::restoreOverrideCursor();
    QTest::qWait(300);
    const std::vector<unsigned long> arrow = shownCursor(d);
    ASSERT_FALSE(wait.count(arrow));

    std::atomic<bool> searching{true};
    std::vector<std::vector<unsigned long>> seen;
    std::thread watch([&] {
        Display* own = XOpenDisplay(nullptr);
        while (searching) {
            seen.push_back(shownCursor(own));
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        XCloseDisplay(own);
    });
    QElapsedTimer took;
    took.start();
    f.cmdSch_Click();
    const qint64 ms = took.elapsed();
    searching = false;
    watch.join();
    ASSERT_TRUE(f.resultIsOpen());
    ASSERT_EQ(f.result()->recordCount(), kRows + 6);
    ASSERT_GE(seen.size(), 10u) << "a search of " << ms << " ms is too short to watch";
    // The first looks may come before the search set the cursor; from then
    // on the display shows the wait cursor until the search is over.
    const auto waiting = std::count_if(seen.begin(), seen.end(), [&](const auto& c) { return wait.count(c) > 0; });
    EXPECT_GE(waiting, std::ptrdiff_t(seen.size() * 3 / 4))
        << waiting << " of " << seen.size() << " in " << ms << " ms";
    EXPECT_TRUE(wait.count(seen.back()));
    QTest::qWait(300);
    EXPECT_EQ(shownCursor(d), arrow);
    XCloseDisplay(d);
}
