// The programs' log file: what the categories write reaches it (and still the
// handler before it), it is the owner's only, and it keeps within its cap.
#include "platform/logfile/LogFile.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTemporaryDir>

namespace {

Q_LOGGING_CATEGORY(lcTest, "skev.test")

QStringList linesOf(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
}

TEST(LogFile, HoldsWhatTheCategoriesWrite) {
    QTemporaryDir d;
    LogCapture before;
    logfile::start(d.path(), "client");
    qCWarning(lcTest) << "a warning" << 42;
    qCInfo(lcTest) << "some info";
    logfile::stop();
    qCWarning(lcTest) << "after the stop";

    const QString path = logfile::path(d.path(), "client");
    EXPECT_EQ(path, d.path() + "/log/client.log");
    const QStringList lines = linesOf(path);
    ASSERT_EQ(lines.size(), 2) << lines.join('\n').toStdString();
    // "yyyy-MM-dd hh:mm:ss.zzz <type> <category>: <text>"
    EXPECT_TRUE(lines[0].endsWith(" warning skev.test: a warning 42")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].endsWith(" info skev.test: some info")) << lines[1].toStdString();
    EXPECT_EQ(lines[0].indexOf(' ', 11), 23) << lines[0].toStdString();
    const QFileDevice::Permissions p = QFileInfo(path).permissions();
    EXPECT_TRUE(p.testFlags(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    EXPECT_EQ(int(p & 0x00FF), 0) << "group or others may read it: " << std::hex << int(p);
    // The handler before it still got every line, the last one too.
    EXPECT_EQ(LogCapture::of("skev.test"), (QStringList{"a warning 42", "some info", "after the stop"}));

    // A later start goes on in the same file.
    logfile::start(d.path(), "client");
    qCWarning(lcTest) << "next run";
    logfile::stop();
    EXPECT_EQ(linesOf(path).size(), 3);
}

TEST(LogFile, KeepsWithinItsCapInTwoFiles) {
    QTemporaryDir d;
    LogCapture quiet;
    constexpr qint64 kCap = 400;
    logfile::start(d.path(), "server", kCap);
    for (int i = 0; i < 60; ++i)
        qCWarning(lcTest, "line %02d", i);
    const QString path = logfile::path(d.path(), "server");
    EXPECT_LE(QFileInfo(path).size(), kCap);
    EXPECT_LE(QFileInfo(path + ".1").size(), kCap);
    EXPECT_FALSE(QFileInfo::exists(path + ".2"));
    // The newest lines, in order and none lost between the two files.
    const QStringList kept = linesOf(path + ".1") + linesOf(path);
    ASSERT_GE(kept.size(), 6);
    ASSERT_LT(kept.size(), 60);
    for (int k = 0; k < kept.size(); ++k)
        EXPECT_TRUE(kept[k].endsWith(QStringLiteral("line %1").arg(60 - kept.size() + k, 2, 10, QChar('0'))))
            << kept[k].toStdString();

    // A line longer than the cap is cut to it.
    qCWarning(lcTest) << QString(1000, 'x');
    logfile::stop();
    EXPECT_EQ(QFileInfo(path).size(), kCap);
}

TEST(LogFile, AFolderThatCannotBeWrittenLeavesStandardErrorAlone) {
    QTemporaryDir d;
    QFile blocker(d.path() + "/log");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));  // a file where the folder goes
    blocker.close();
    LogCapture log;
    logfile::start(d.path(), "client");
    qCWarning(lcTest) << "still here";
    logfile::stop();
    EXPECT_EQ(LogCapture::of("skev.test"), QStringList{"still here"});
}

}  // namespace
