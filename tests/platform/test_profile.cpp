// Profile files on disk: reading odd files, writing that keeps the rest intact.
#include "platform/profile/Profile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

using profile::readValue;
using profile::writeValue;

namespace {

// Each test gets a fresh temporary folder, and path names Config.ini inside it; the file does not
// exist until put() or writeValue() makes it. The tests compare exact bytes, so nothing here
// converts text or line endings.
class ProfileFile : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Declared after dir because members are initialised in declaration order, so dir already
    // exists when filePath() is called.
    QString path = dir.filePath(QStringLiteral("Config.ini"));

    // Opening WriteOnly truncates the file, and f closes when it leaves scope, so the bytes are on
    // disk before the test reads them. ASSERT_TRUE inside a void helper ends only the helper, not
    // the test.
    void put(const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // EXPECT rather than ASSERT because ASSERT cannot be used in a function that returns a value;
    // on failure readAll() gives an empty array, and the test's own comparison then fails.
    QByteArray bytes() {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }
};

// One parameter row. content is a QByteArray so that stray bytes survive, and a NUL survives only
// when the length is given explicitly. An empty expected value stands for a missing key, a missing
// section and an empty value alike.
struct ReadCase {
    const char* name;
    QByteArray content;
    const char* section;
    const char* key;
    QString expected;
};

// Takes both the fixture and the parameter, so every row gets its own temporary folder and file.
class ProfileRead : public ProfileFile, public ::testing::WithParamInterface<ReadCase> {};

// Each row writes its bytes, then reads a single section and key; no row writes anything back.
TEST_P(ProfileRead, ReadsAsThePlatformDoes) {
    const ReadCase& c = GetParam();
    put(c.content);
    EXPECT_EQ(readValue(path, QString::fromUtf8(c.section), QString::fromUtf8(c.key)), c.expected) << c.name;
}

// 300 bytes, well past the 255-byte cut, so the "ASCII cut" row expects exactly 255 characters.
const QByteArray k300Ascii = QByteArray(300, 'x');
// 84 three-byte characters are 252 bytes; the 85th would end at byte 255, the
// 86th crosses it and must not be split.
const QByteArray kChinese = QByteArray("中").repeated(90);

// In the last row "ab" takes 2 bytes and 84 characters of 3 bytes bring it to 254; the 85th would
// end at 257, past 255, so it is dropped whole and 84 remain. Without the prefix, 85 characters
// end exactly at byte 255 and all of them are kept.
INSTANTIATE_TEST_SUITE_P(
    OddFiles, ProfileRead,
    ::testing::Values(
        ReadCase{"plain", "[ServerInfo]\nserverName=localhost\n", "ServerInfo", "serverName", "localhost"},
        ReadCase{"case of section and key", "[serverinfo]\nSERVERNAME=db1\n", "ServerInfo", "serverName", "db1"},
        ReadCase{"blanks around everything", "  [ ServerInfo ]  \n\t serverName \t=  db 2  \r\n", "ServerInfo",
                 "serverName", "db 2"},
        ReadCase{"CRLF file", "[LoginInfo]\r\nlastUser=admin\r\n", "LoginInfo", "lastUser", "admin"},
        ReadCase{"no final newline", "[LoginInfo]\nlastUser=admin", "LoginInfo", "lastUser", "admin"},
        ReadCase{"missing key", "[LoginInfo]\nlanguage=2\n", "LoginInfo", "lastUser", ""},
        ReadCase{"missing section", "[LoginInfo]\nlastUser=a\n", "ServerInfo", "lastUser", ""},
        ReadCase{"empty file", "", "ServerInfo", "serverName", ""},
        ReadCase{"empty value", "[ServerInfo]\nserverName=\n", "ServerInfo", "serverName", ""},
        ReadCase{"blank value", "[ServerInfo]\nserverName=    \n", "ServerInfo", "serverName", ""},
        ReadCase{"first duplicate key wins", "[ServerInfo]\nserverName=one\nservername=two\n", "ServerInfo",
                 "serverName", "one"},
        ReadCase{"first duplicate section wins", "[A]\nk=1\n[B]\nk=2\n[a]\nk=3\nj=4\n", "A", "k", "1"},
        ReadCase{"key only in a repeated section", "[A]\nk=1\n[B]\n[A]\nj=4\n", "A", "j", ""},
        ReadCase{"key in another section", "[A]\nk=1\n[B]\nj=2\n", "A", "j", ""},
        ReadCase{"lines before any section", "serverName=early\n[ServerInfo]\nx=1\n", "ServerInfo", "serverName", ""},
        ReadCase{"value holding '='", "[S]\nk=a=b\n", "S", "k", "a=b"},
        ReadCase{"matching quotes removed", "[S]\nk=\"quoted value\"\n", "S", "k", "quoted value"},
        ReadCase{"single quotes removed", "[S]\nk='x'\n", "S", "k", "x"},
        ReadCase{"unmatched quote kept", "[S]\nk=\"open\n", "S", "k", "\"open"},
        ReadCase{"line without '=' is no key", "[S]\nk\nk=v\n", "S", "k", "v"},
        ReadCase{"empty key name ignored", "[S]\n=v\n", "S", "", ""},
        ReadCase{"section without closing bracket", "[S\nk=v\n", "S", "k", ""},
        ReadCase{"comment line is a key of its own", "[S]\n;k=c\nk=v\n", "S", "k", "v"},
        ReadCase{"UTF-8 byte order mark", "\xEF\xBB\xBF[S]\nk=v\n", "S", "k", "v"},
        ReadCase{"Chinese value", "[LoginInfo]\nlastUser=管理员\n", "LoginInfo", "lastUser", QStringLiteral("管理员")},
        ReadCase{"Chinese section and key", "[设置]\n键=值\n", "设置", "键", QStringLiteral("值")},
        ReadCase{"bytes that are not UTF-8",
                 "[S]\nk=a\xFF\xFE"
                 "b\n",
                 "S", "k",
                 QString::fromUtf8("a\xFF\xFE"
                                   "b")},
        ReadCase{"stray bytes in other lines", "\xC3\x28\xA0\xA1\n[S]\n\xF0\x28\x8C\xBC=\x80\nk=ok\n", "S", "k", "ok"},
        ReadCase{"NUL ends the value", QByteArray("[S]\nk=ab\0cd\n", 12), "S", "k", "ab"},
        ReadCase{"ASCII cut at 255 bytes", "[S]\nk=" + k300Ascii + "\n", "S", "k", QString(255, QLatin1Char('x'))},
        ReadCase{"cut on a character boundary", "[S]\nk=" + kChinese + "\n", "S", "k",
                 QStringLiteral("中").repeated(85)},
        ReadCase{"cut mid-character moves back", "[S]\nk=ab" + kChinese + "\n", "S", "k",
                 QStringLiteral("ab") + QStringLiteral("中").repeated(84)}),
    [](const ::testing::TestParamInfo<ReadCase>& info) {
        // gtest accepts only letters, digits and '_' in parameter names, so every other character
        // becomes '_': "value holding '='" turns into "value_holding____". The row names must stay
        // unique after this change.
        QString n = QString::fromUtf8(info.param.name);
        for (QChar& c : n)
            if (!c.isLetterOrNumber())
                c = QLatin1Char('_');
        return n.toStdString();
    });

// A missing file is not an error for reading: it gives the empty text and leaves the file
// uncreated.
TEST_F(ProfileFile, MissingFileReadsEmptyAndIsNotCreated) {
    EXPECT_EQ(readValue(path, "ServerInfo", "serverName"), QString());
    EXPECT_FALSE(QFileInfo::exists(path));
}

// Unlike a missing file, a folder at the path makes both reading and writing throw.
TEST_F(ProfileFile, FolderInPlaceOfFileIsAnError) {
    ASSERT_TRUE(QDir(dir.path()).mkdir("Config.ini"));
    EXPECT_THROW(readValue(path, "S", "k"), profile::ProfileError);
    EXPECT_THROW(writeValue(path, "S", "k", "v"), profile::ProfileError);
}

// The writes run in order: the first creates the file with LF endings, the second appends a new
// section at the end, and the third puts a new key after the last line of LoginInfo, before
// [runtime]. Section and key names match regardless of case, but a blank inside a name still makes
// it a different name.
TEST_F(ProfileFile, WritingCreatesFileSectionAndKey) {
    writeValue(path, "LoginInfo", "lastUser", "admin");
    EXPECT_EQ(bytes(), "[LoginInfo]\nlastUser=admin\n");
    writeValue(path, "runtime", "bgTimer", "3600.5");
    EXPECT_EQ(bytes(), "[LoginInfo]\nlastUser=admin\n[runtime]\nbgTimer=3600.5\n");
    writeValue(path, "LoginInfo", "language", "2");
    EXPECT_EQ(bytes(), "[LoginInfo]\nlastUser=admin\nlanguage=2\n[runtime]\nbgTimer=3600.5\n");
    EXPECT_EQ(readValue(path, "Login Info", "language"), QString());
    EXPECT_EQ(readValue(path, "LOGININFO", "LANGUAGE"), "2");
}

// The original mixes CRLF endings, a comment line, padded blanks, two keys that differ only in
// case, bytes that are not UTF-8 and an unterminated last line; apart from the changed value every
// byte must come back as it was.
TEST_F(ProfileFile, WritingKeepsEveryOtherLineByteForByte) {
    const QByteArray before =
        "; written by hand\r\n"
        "[ServerInfo]\r\n"
        "  serverName = db-host   \r\n"
        "\r\n"
        "[loginInfo]\r\n"
        "LASTUSER=old\r\n"
        "lastUser=second copy\r\n"
        "odd line \xFF\xFE\r\n"
        "\r\n"
        "[runtime]\r\n"
        "bgTimer=1";
    put(before);
    writeValue(path, "LoginInfo", "lastUser", "新用户");
    QByteArray expected = before;
    // "LoginInfo"/"lastUser" matches [loginInfo] and the first key, LASTUSER, regardless of case.
    // Only the text after '=' changes and the key keeps its own spelling, while the "second copy"
    // line stays untouched.
    expected.replace("LASTUSER=old", "LASTUSER=新用户");
    EXPECT_EQ(bytes(), expected);

    // A new key goes after the section's last line, in the file's line ending.
    writeValue(path, "ServerInfo", "port", "3306");
    // The new key follows the last key line of ServerInfo, so the blank line stays between it and
    // [loginInfo].
    expected.replace("db-host   \r\n", "db-host   \r\nport=3306\r\n");
    EXPECT_EQ(bytes(), expected);

    // A new section goes at the end, after closing the unterminated last line.
    writeValue(path, "Extra", "k", "v");
    EXPECT_EQ(bytes(), expected + "\r\n[Extra]\r\nk=v\r\n");
    // Reading the file back shows that the UTF-8 value survives and that the last line, which now
    // has its ending, still reads as "1".
    EXPECT_EQ(readValue(path, "LoginInfo", "lastUser"), QStringLiteral("新用户"));
    EXPECT_EQ(readValue(path, "runtime", "bgTimer"), "1");
}

// A written value comes back trimmed, cut to 255 characters and, when empty, as a key line with
// nothing after '='.
TEST_F(ProfileFile, WrittenValueReadsBackTrimmedAndCut) {
    writeValue(path, "S", "k", "  padded  ");
    EXPECT_EQ(readValue(path, "S", "k"), "padded");
    writeValue(path, "S", "k", QString(400, QLatin1Char('y')));
    EXPECT_EQ(readValue(path, "S", "k").size(), 255);
    writeValue(path, "S", "k", "");
    EXPECT_EQ(bytes(), "[S]\nk=\n");
}

// Each refused call throws before the file changes, as the last check confirms. A line break in a
// value would add a key of its own, '=' in a key and ']' in a section would be read back
// differently, and an empty section or blank key could not be found again.
TEST_F(ProfileFile, RefusesNamesAndValuesThatWouldBreakTheFile) {
    put("[S]\nk=v\n");
    EXPECT_THROW(writeValue(path, "S", "k", "a\nserverName=evil"), profile::ProfileError);
    EXPECT_THROW(writeValue(path, "S", "k", "a\rb"), profile::ProfileError);
    EXPECT_THROW(writeValue(path, "S", "a=b", "v"), profile::ProfileError);
    EXPECT_THROW(writeValue(path, "S]x", "k", "v"), profile::ProfileError);
    EXPECT_THROW(writeValue(path, "", "k", "v"), profile::ProfileError);
    EXPECT_THROW(writeValue(path, "S", "  ", "v"), profile::ProfileError);
    EXPECT_EQ(bytes(), "[S]\nk=v\n");
}

TEST_F(ProfileFile, WriteReplacesTheFileAtomicallyAndKeepsItsMode) {
    put("[S]\nk=v\n");
    // 0600 differs from the usual default mode, so keeping the mode can be told apart from a new
    // file that simply got the default.
    ASSERT_EQ(chmod(QFile::encodeName(path).constData(), 0600), 0);
    struct stat before {};
    ASSERT_EQ(stat(QFile::encodeName(path).constData(), &before), 0);
    writeValue(path, "S", "k", "w");
    struct stat after {};
    ASSERT_EQ(stat(QFile::encodeName(path).constData(), &after), 0);
    // A new inode: the old file was replaced by rename, not rewritten in place.
    EXPECT_NE(before.st_ino, after.st_ino);
    // Masking with 0777 drops the file-type bits of st_mode and leaves only the permissions.
    EXPECT_EQ(after.st_mode & 0777, 0600u);
    // No temporary file is left beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"Config.ini"});
}

// The writer does not create missing folders; a path under one throws.
TEST_F(ProfileFile, WriteIntoAMissingFolderIsAnError) {
    const QString nowhere = dir.filePath("no/such/folder/Config.ini");
    EXPECT_THROW(writeValue(nowhere, "S", "k", "v"), profile::ProfileError);
}

}  // namespace

namespace {

// Replacing by rename must not turn the link into a plain file: the link stays a link and the new
// value lands in its target.
TEST(ProfileLink, WritingThroughASymlinkUpdatesItsTarget) {
    QTemporaryDir dir;
    const QString target = dir.filePath("real.ini");
    const QString link = dir.filePath("Config.ini");
    {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[S]\nk=v\n");
    }
    ASSERT_TRUE(QFile::link(target, link));
    writeValue(link, "S", "k", "w");
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(readValue(target, "S", "k"), "w");
}

}  // namespace
