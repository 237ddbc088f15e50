// The desktop opener runs a real xdg-open: stand-ins on PATH answer as the
// real one does when an application opens the target, when none does, and
// when the application keeps xdg-open running. A workbook is opened only when
// the desktop's own associations (the real xdg-mime, on private XDG folders)
// name an application for it.
#include "platform/desktop/Opener.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <csignal>

namespace {

class OpenerTest : public ::testing::Test {
protected:
    QTemporaryDir bin;
    QTemporaryDir xdg;
    QByteArray savedPath = qgetenv("PATH");
    QList<QPair<const char*, QByteArray>> savedXdg;

    void TearDown() override {
        qputenv("PATH", savedPath);
        for (const auto& [name, value] : savedXdg) {
            if (value.isNull())
                qunsetenv(name);
            else
                qputenv(name, value);
        }
    }
    // The desktop's associations in private folders, as a desktop with no
    // environment of its own (xdg-mime's generic lookup) keeps them; no
    // association at all until associate() makes one.
    void privateDesktop() {
        for (const char* v : {"XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS",
                              "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID"})
            savedXdg.append({v, qgetenv(v)});
        for (const char* v : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID"})
            qunsetenv(v);
        for (const char* d : {"home", "dirs", "config", "config-dirs"})
            QDir().mkpath(xdg.filePath(QString::fromLatin1(d)) + "/applications");
        // The system's type database, without the system's applications.
        QFile::link(QStringLiteral("/usr/share/mime"), xdg.filePath("dirs/mime"));
        qputenv("XDG_DATA_HOME", QFile::encodeName(xdg.filePath("home")));
        qputenv("XDG_DATA_DIRS", QFile::encodeName(xdg.filePath("dirs")));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(xdg.filePath("config")));
        qputenv("XDG_CONFIG_DIRS", QFile::encodeName(xdg.filePath("config-dirs")));
    }
    // A spreadsheet application installed and made the default for workbooks.
    void associate() {
        const QString type = QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
        QFile app(xdg.filePath("home/applications/calc.desktop"));
        ASSERT_TRUE(app.open(QIODevice::WriteOnly));
        app.write(("[Desktop Entry]\nType=Application\nName=Calc\nExec=calc %f\nMimeType=" + type + ";\n").toUtf8());
        app.close();
        QFile list(xdg.filePath("config/mimeapps.list"));
        ASSERT_TRUE(list.open(QIODevice::WriteOnly));
        list.write(("[Default Applications]\n" + type + "=calc.desktop\n").toUtf8());
    }

    // An xdg-open that writes its pid and argument to `seen`, then runs `then`.
    void fakeXdgOpen(const QString& then) {
        QFile f(bin.filePath("xdg-open"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(("#!/bin/sh\necho \"$$ $1\" > '" + seen() + "'\n" + then + "\n").toUtf8());
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("PATH", QFile::encodeName(bin.path()));
    }
    // The same, with the system's programs (xdg-mime among them) behind it.
    void fakeXdgOpenBeforeTheSystem(const QString& then) {
        fakeXdgOpen(then);
        qputenv("PATH", QFile::encodeName(bin.path()) + ":/usr/bin:/bin");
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

// With nothing for workbooks xdg-open searches for a while (3 to 6 s on a busy
// computer) before it gives up; no association means no application, at once.
TEST_F(OpenerTest, AWorkbookWithoutAnApplicationIsNotOpened) {
    privateDesktop();
    fakeXdgOpenBeforeTheSystem("sleep 5; echo \"xdg-open: no method available for opening '$1'\" >&2; exit 3");
    QString failure;
    EXPECT_FALSE(desktop::openWithDefaultApp(xdg.filePath("out.xlsx"), &failure));
    EXPECT_TRUE(failure.contains("spreadsheetml")) << failure.toStdString();
    EXPECT_TRUE(seenLine().isEmpty()) << "xdg-open ran: " << seenLine().toStdString();

    // Once an application is the default for workbooks, xdg-open opens it.
    associate();
    fakeXdgOpenBeforeTheSystem("exit 0");
    failure.clear();
    EXPECT_TRUE(desktop::openWithDefaultApp(xdg.filePath("out.xlsx"), &failure)) << failure.toStdString();
    EXPECT_TRUE(seenLine().endsWith(" " + xdg.filePath("out.xlsx"))) << seenLine().toStdString();
}

TEST_F(OpenerTest, NoXdgOpenOnTheComputerIsAFailure) {
    qputenv("PATH", QFile::encodeName(bin.path()));  // an empty folder
    QString failure;
    EXPECT_FALSE(desktop::openWithDefaultApp("/tmp/x.xlsx", &failure));
    EXPECT_TRUE(failure.startsWith("xdg-open")) << failure.toStdString();
}

}  // namespace
