// Single instance across real processes: a forked child takes or asks for the
// lock while this process holds it, and the lock goes when a holder dies.
#include "platform/instance/SingleInstance.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

using instance::SingleInstance;

namespace {

// A second process of the same kind. It tries to take the lock, reports the
// outcome over a pipe and then holds on until released or killed.
class OtherProcess {
public:
    // Hold keeps the child alive until the parent closes its end of the down pipe;
    // StartSleeperAndExit has the child start a `sleep 30` program and then exit.
    enum class Then { Hold, StartSleeperAndExit };

    // The up pipe carries the child's report (acquired, saw another, sleeper pid) to the parent.
    // The parent keeps only the down pipe's write end as the release handle. A failed pipe or an
    // incomplete report throws.
    OtherProcess(const QString& name, Then then) {
        int up[2], down[2];
        if (pipe(up) != 0 || pipe(down) != 0)
            throw std::runtime_error("pipe");
        pid_ = fork();
        // The child leaves by _exit only, so it never returns into the test runner or runs the
        // parent's exit handlers.
        if (pid_ == 0) {
            ::close(up[0]);
            ::close(down[1]);
            SingleInstance me(name);
            char got = me.acquire() ? '1' : '0';
            char seen = me.anotherRunning() ? '1' : '0';
            pid_t sleeper = 0;
            if (then == Then::StartSleeperAndExit) {
                // The pipe closes when the exec has happened: from then on only
                // close-on-exec decides whether the sleeper keeps the lock.
                int execd[2];
                // O_CLOEXEC closes the sleeper's copy of the write end at exec. Once this process
                // has closed its own copy, the read below returns end-of-file only after the exec
                // (or after the sleeper dies).
                if (pipe2(execd, O_CLOEXEC) != 0)
                    _exit(2);
                sleeper = fork();
                if (sleeper == 0) {
                    execlp("sleep", "sleep", "30", static_cast<char*>(nullptr));
                    _exit(127);
                }
                ::close(execd[1]);
                char c;
                (void)!read(execd[0], &c, 1);
            }
            // The order got, seen, sleeper pid must match the parent's reads. The sleeper pid
            // stays 0 for Hold.
            if (write(up[1], &got, 1) != 1 || write(up[1], &seen, 1) != 1 ||
                write(up[1], &sleeper, sizeof sleeper) != sizeof sleeper)
                _exit(2);
            // The read returns 0 once release_ is closed, and the child then exits.
            if (then == Then::Hold) {
                char c;
                (void)!read(down[0], &c, 1);  // returns when the parent closes its end
            }
            _exit(0);
        }
        ::close(up[1]);
        ::close(down[0]);
        release_ = down[1];
        char got = 0, seen = 0;
        if (read(up[0], &got, 1) != 1 || read(up[0], &seen, 1) != 1 ||
            read(up[0], &sleeper_, sizeof sleeper_) != sizeof sleeper_)
            throw std::runtime_error("child did not report");
        ::close(up[0]);
        acquired = got == '1';
        sawAnother = seen == '1';
    }
    // The sleeper is killed first so `sleep 30` does not outlive the test, then end() reaps the
    // child.
    ~OtherProcess() {
        if (sleeper_ > 0)
            ::kill(sleeper_, SIGKILL);
        end();
    }
    // The signal goes first, if any. Closing release_ then frees a held child, and waitpid reaps
    // it. Resetting both fields to -1 makes later calls, including the destructor's, do nothing.
    void end(int sig = 0) {
        if (sig && pid_ > 0)
            ::kill(pid_, sig);
        if (release_ >= 0) {
            ::close(release_);
            release_ = -1;
        }
        if (pid_ > 0) {
            int status;
            waitpid(pid_, &status, 0);
            pid_ = -1;
        }
    }
    pid_t sleeper() const { return sleeper_; }

    bool acquired = false;
    bool sawAnother = false;

private:
    pid_t pid_ = -1;
    pid_t sleeper_ = 0;
    int release_ = -1;
};

// Each test gets a fresh runtime folder for its lock files. oldRuntime is read when the fixture is
// built, before SetUp changes it. isNull tells an unset variable from an empty one on restore.
class Instance : public ::testing::Test {
protected:
    QTemporaryDir runtime;
    QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
    void SetUp() override { qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit()); }
    void TearDown() override {
        if (oldRuntime.isNull())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", oldRuntime);
    }
};

TEST_F(Instance, SecondProcessIsRefusedWhileTheFirstHoldsTheLock) {
    SingleInstance first("Skev_Client");
    ASSERT_TRUE(first.acquire());
    EXPECT_TRUE(first.acquire()) << "taking it again in the holder is harmless";
    EXPECT_FALSE(first.anotherRunning()) << "the holder is not another instance";
    OtherProcess second("Skev_Client", OtherProcess::Then::Hold);
    EXPECT_FALSE(second.acquired);
    EXPECT_TRUE(second.sawAnother);
}

TEST_F(Instance, LockIsFreeAgainOnceTheHolderEndsHoweverItEnds) {
    // With 0 the holder ends by leaving its read normally; with SIGKILL it dies abruptly. The lock
    // must come free in both cases.
    for (int sig : {0, SIGKILL}) {
        OtherProcess holder("Skev_Server", OtherProcess::Then::Hold);
        ASSERT_TRUE(holder.acquired);
        EXPECT_FALSE(holder.sawAnother);
        SingleInstance me("Skev_Server");
        EXPECT_TRUE(me.anotherRunning());
        EXPECT_FALSE(me.acquire());
        holder.end(sig);
        EXPECT_FALSE(me.anotherRunning()) << "signal " << sig;
        EXPECT_TRUE(me.acquire()) << "signal " << sig;
    }
}

TEST_F(Instance, ProgramsStartedByTheHolderDoNotKeepTheLock) {
    // The server starts the database as a daemon that outlives it.
    OtherProcess holder("Skev_Server", OtherProcess::Then::StartSleeperAndExit);
    ASSERT_TRUE(holder.acquired);
    ASSERT_GT(holder.sleeper(), 0);
    holder.end();
    // Signal 0 only checks that the process exists.
    ASSERT_EQ(::kill(holder.sleeper(), 0), 0) << "the started program still runs";
    SingleInstance me("Skev_Server");
    EXPECT_FALSE(me.anotherRunning());
    EXPECT_TRUE(me.acquire());
}

TEST_F(Instance, KindsAreIndependent) {
    SingleInstance client("Skev_Client");
    ASSERT_TRUE(client.acquire());
    OtherProcess server("Skev_Server", OtherProcess::Then::Hold);
    EXPECT_TRUE(server.acquired);
    SingleInstance secondClient("Skev_Client");
    // The lock is per object, not per process.
    EXPECT_FALSE(secondClient.acquire()) << "a second object in one process is a second instance too";
}

TEST_F(Instance, LockFileLiesInTheRuntimeFolderAndNamesKindAndUser) {
    SingleInstance s("Skev_Client");
    const QString uid = QString::number(getuid());
    // The expected name is the kind, a dash, the numeric uid and ".lock", inside XDG_RUNTIME_DIR.
    EXPECT_EQ(s.lockPath(), runtime.filePath("Skev_Client-" + uid + ".lock"));
    ASSERT_TRUE(s.acquire());
    struct stat st {};
    ASSERT_EQ(stat(s.lockPath().toLocal8Bit().constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A name with a parent-folder step and a blank must still resolve inside the runtime folder.
    SingleInstance odd("../x y");
    EXPECT_EQ(QFileInfo(odd.lockPath()).absolutePath(), runtime.path()) << "a name cannot leave the folder";

    // /tmp is used both when the variable is unset and when it names a folder that does not exist.
    qunsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(SingleInstance("Skev_Client").lockPath(), "/tmp/Skev_Client-" + uid + ".lock");
    qputenv("XDG_RUNTIME_DIR", "/no/such/folder");
    EXPECT_EQ(SingleInstance("Skev_Client").lockPath(), "/tmp/Skev_Client-" + uid + ".lock");
}

TEST_F(Instance, SymlinkInPlaceOfTheLockIsNotFollowed) {
    SingleInstance s("Skev_Client");
    const QString victim = runtime.filePath("victim");
    ASSERT_TRUE(QFile::link(victim, s.lockPath()));
    // The result is not checked. The test only requires that the link's target is never created.
    s.acquire();
    EXPECT_FALSE(QFileInfo::exists(victim)) << "the lock must not create a file elsewhere";
}

}  // namespace
