// The splash window on a real X display (xcb under a private Xvfb, with a
// window manager): by the time the start-up checks run, the X server shows its
// picture. The window manager is held still while the splash is shown and
// wakes half a second later, as a busy desktop maps a new window late.
#include "client/foundation/ClientStartup.h"
#include "platform/prompt/Prompt.h"
#include "tests/support/ScriptedPrompter.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>
#include <QWindow>

#include <unistd.h>
#include <csignal>
#include <thread>

namespace {

// At the first box, what the X server shows of the splash window and what
// the window itself paints; read once the window manager has long woken.
struct SplashOnScreen : prompt::ScriptedPrompter {
    QElapsedTimer sinceStart;
    int readAtMs = 0;
    bool splashUp = false;
    QImage onScreen, painted;
    prompt::Answer show(const prompt::Box& box, QWidget* owner) override {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->objectName() != "frmSplash" || !w->isVisible())
                continue;
            splashUp = true;
            if (const qint64 left = readAtMs - sinceStart.elapsed(); left > 0)
                QThread::msleep(left);  // no events run: the thread is busy, as in a check
            onScreen = w->screen()->grabWindow(w->winId()).toImage().convertToFormat(QImage::Format_RGB32);
            painted = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
        }
        return ScriptedPrompter::show(box, owner);
    }
};

TEST(SplashOnX11, IsPaintedOnTheScreenBeforeTheChecksRun) {
    ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run under an X server";
    QProcess wm;
    wm.start("openbox", {"--sm-disable"});
    ASSERT_TRUE(wm.waitForStarted()) << "openbox is needed (scripts/setup installs it)";
    QThread::msleep(1000);  // it takes over the display
    ASSERT_EQ(wm.state(), QProcess::Running);

    QTemporaryDir dir;
    QFile config(dir.filePath("Config.ini"));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write("[ServerInfo]\r\nserverName=\r\n");  // fails at once, with a box
    config.close();
    AppState st;
    st.programDir = dir.path();
    StartupOptions opt;
    opt.instanceName = QStringLiteral("Skev_Client_splash_%1").arg(::getpid());
    opt.pauses = false;
    ClientShell shell(st);
    SplashOnScreen watch;
    watch.readAtMs = 1500;

    const pid_t wmPid = pid_t(wm.processId());
    ::kill(wmPid, SIGSTOP);
    std::thread wake([wmPid] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        ::kill(wmPid, SIGCONT);
    });
    watch.sinceStart.start();
    const bool started = startClient(st, shell, opt);
    wake.join();
    wm.kill();
    wm.waitForFinished();

    EXPECT_FALSE(started);
    ASSERT_EQ(watch.boxes.size(), 1u);
    ASSERT_TRUE(watch.splashUp);
    ASSERT_FALSE(watch.painted.isNull());
    EXPECT_EQ(watch.onScreen.size(), watch.painted.size());
    EXPECT_TRUE(watch.onScreen == watch.painted) << "the X server does not show what the splash paints";
}

}  // namespace
