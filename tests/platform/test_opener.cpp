// The desktop opener runs a real xdg-open: stand-ins on PATH answer as the
// real one does when an application opens the target, when none does, and
// when the application keeps xdg-open running.
#include "platform/desktop/Opener.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <csignal>

namespace {

class OpenerTest : public ::testing::Test {
protected:
    QTemporaryDir bin;
    QByteArray savedPath = qgetenv("PATH");

    void TearDown() override { qputenv("PATH", savedPath); }

    // An xdg-open that writes its pid and argument to `seen`, then runs `then`.
    void fakeXdgOpen(const QString& then) {
        QFile f(bin.filePath("xdg-open"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(("#!/bin/sh\necho \"$$ $1\" > '" + seen() + "'\n" + then + "\n").toUtf8());
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("PATH", QFile::encodeName(bin.path()));
    }
    QString seen() const { return bin.filePath("seen"); }
    QString seenLine() const {
        QFile f(seen());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
    }
};

TEST_F(OpenerTest, TheExitStatusOfXdgOpenIsTheOutcome) {
    struct Case {
        const char* name;
        const char* script;
        bool opened;
        const char* failure;  // part of the reported failure
    } cases[] = {
        {"an application opened it", "exit 0", true, ""},
        {"nothing opens it", "echo \"xdg-open: no method available for opening '$1'\" >&2; exit 3", false,
         "no method available for opening '/tmp/x.xlsx'"},
        {"it failed without a word", "exit 4", false, "exit code 4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fakeXdgOpen(QString::fromLatin1(c.script));
        QString failure;
        EXPECT_EQ(desktop::openWithDefaultApp("/tmp/x.xlsx", &failure), c.opened);
        EXPECT_TRUE(seenLine().endsWith(" /tmp/x.xlsx")) << seenLine().toStdString();
        EXPECT_TRUE(failure.contains(QString::fromLatin1(c.failure))) << failure.toStdString();
        if (c.opened) {
            EXPECT_TRUE(failure.isEmpty());
        }
    }
}

TEST_F(OpenerTest, AnApplicationThatKeepsXdgOpenRunningCountsAsOpened) {
    fakeXdgOpen("exec /bin/sleep 60");
    EXPECT_TRUE(desktop::openWithDefaultApp("https://help.example.test/"));
    const QStringList seenParts = seenLine().split(' ');
    ASSERT_EQ(seenParts.size(), 2);
    EXPECT_EQ(seenParts[1], "https://help.example.test/");
    // Still running: the opener left it alone.
    const pid_t pid = seenParts[0].toInt();
    ASSERT_GT(pid, 0);
    EXPECT_EQ(::kill(pid, 0), 0);
    ::kill(pid, SIGTERM);
}

TEST_F(OpenerTest, NoXdgOpenOnTheComputerIsAFailure) {
    qputenv("PATH", QFile::encodeName(bin.path()));  // an empty folder
    QString failure;
    EXPECT_FALSE(desktop::openWithDefaultApp("/tmp/x.xlsx", &failure));
    EXPECT_TRUE(failure.startsWith("xdg-open")) << failure.toStdString();
}

}  // namespace
