// Password hashes: what the login accepts and refuses.
#include "client/foundation/Password.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace {

// Two hashes of the same text must differ, which shows a salt is mixed in; the 128-character bound
// matches the column size.
TEST(Password, HashIsArgon2idAndSaltedNeverTheClearText) {
    const QString a = hashPassword("Secret1");
    const QString b = hashPassword("Secret1");
    EXPECT_TRUE(a.startsWith("$argon2id$")) << a.toStdString();
    EXPECT_NE(a, b) << "each hash has its own salt";
    EXPECT_FALSE(a.contains("ecret1", Qt::CaseInsensitive));
    EXPECT_LE(a.size(), 128) << "tb_user.pwd holds 128 characters";
}

TEST(Password, VerifyIgnoresCaseAndSurroundingBlanksOnly) {
    // The stored text has surrounding blanks and mixed case. The cases show that only case and
    // surrounding whitespace (a tab included) are forgiven, while an inner blank, a missing part
    // or an extra character is refused.
    const QVariant stored = hashPassword("  Abc密码 ");
    const struct {
        const char* typed;
        bool accepted;
    } cases[] = {
        {"abc密码", true}, {"ABC密码", true}, {"  aBc密码\t", true}, {"Abc密码", true},   {"abc 密码", false},
        {"abc", false},    {"", false},       {"   ", false},        {"abc密码x", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(verifyPassword(QString::fromUtf8(c.typed), stored), c.accepted) << c.typed;
}

TEST(Password, NullOrBlankStoredPasswordIsTheEmptyPassword) {
    // A NULL, empty or blank stored value acts as the empty password: blank input passes, and any
    // other text fails, including the word "null".
    for (const QVariant& stored : {QVariant(), QVariant(QString()), QVariant(QStringLiteral("  "))}) {
        EXPECT_TRUE(verifyPassword("", stored));
        EXPECT_TRUE(verifyPassword("   ", stored));
        EXPECT_FALSE(verifyPassword("x", stored));
        EXPECT_FALSE(verifyPassword("null", stored));
    }
}

TEST(Password, HashOfTheEmptyTextAcceptsOnlyBlanks) {
    // Only blanks are hashed, so after trimming this is the hash of the empty text and "" matches
    // it.
    const QVariant stored = hashPassword("   ");
    EXPECT_TRUE(verifyPassword("", stored));
    EXPECT_FALSE(verifyPassword("a", stored));
}

TEST(Password, ClearTextOrDamagedStoredValueNeverMatches) {
    const QString good = hashPassword("abc");
    // Replacing the last three characters keeps the hash's shape but breaks its value.
    const QString damaged = QString(good).replace(good.size() - 3, 3, "AAA");
    EXPECT_FALSE(verifyPassword("abc", QVariant(QStringLiteral("abc")))) << "clear text is no hash";
    EXPECT_FALSE(verifyPassword("abc", QVariant(damaged)));
    EXPECT_FALSE(verifyPassword("abc", QVariant(QStringLiteral("$argon2id$garbage"))));
    EXPECT_FALSE(verifyPassword("abc", QVariant(QString(500, QLatin1Char('$')))));
    // Trailing blanks on the stored value are trimmed before it is checked.
    EXPECT_TRUE(verifyPassword("abc", QVariant(good + "  "))) << "stored values are trimmed";
}

TEST(Password, CommandLineToolPrintsAHashTheLoginAccepts) {
    // The tool is built beside the client program in the build tree.
    const QString tool = QDir(QCoreApplication::applicationDirPath()).filePath("../../client/skev_passwd");
    if (!QFileInfo::exists(tool))
        GTEST_FAIL() << "skev_passwd not built at " << tool.toStdString();
    QProcess p;
    p.start(tool, {});
    ASSERT_TRUE(p.waitForStarted());
    // The line holds mixed case and inner blanks; the check below uses lower case with the same
    // blanks and must pass, while dropping the final "1" must fail.
    p.write("Admin Pw 1\n");
    p.closeWriteChannel();
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QString out = QString::fromLatin1(p.readAllStandardOutput());
    ASSERT_TRUE(out.endsWith('\n'));
    const QString hash = out.trimmed();
    EXPECT_FALSE(hash.contains('\n'));
    EXPECT_TRUE(verifyPassword("admin pw 1", hash));
    EXPECT_FALSE(verifyPassword("admin pw", hash));

    QProcess empty;
    empty.start(tool, {});
    ASSERT_TRUE(empty.waitForStarted());
    // With stdin closed at once, the tool must exit non-zero and print nothing.
    empty.closeWriteChannel();
    ASSERT_TRUE(empty.waitForFinished(30000));
    EXPECT_NE(empty.exitCode(), 0) << "no input, no hash";
    EXPECT_TRUE(empty.readAllStandardOutput().isEmpty());
}

}  // namespace
