// The installation layer both programs share: the settings file on disk, the
// connection string, the connection-failure text and the Config.ini check.
#include "platform/installation/Installation.h"
#include "platform/profile/Profile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QTemporaryDir>

namespace {

bool put(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

TEST(InstallationSettings, ReadFromTheFile) {
    QTemporaryDir d;
    const QString file = installation::settingsFile(d.path());
    EXPECT_EQ(QFileInfo(file).fileName(), "installation.ini");
    ASSERT_TRUE(put(file,
                    "[Database]\r\npassword = a b;c}d{e \r\nsocket=/run/x y/db.sock\r\n"
                    "[help]\nURL=http://help.example.test/\n"
                    "[server]\ndbFolders= /i/db/bin ;; ;/i/verezover/bin;\n"));
    const installation::Settings s = installation::readSettings(file);
    // Blanks inside a value are part of it; those around it are not.
    EXPECT_EQ(s.password, "a b;c}d{e");
    EXPECT_EQ(s.socket, "/run/x y/db.sock");
    EXPECT_EQ(s.helpUrl, "http://help.example.test/");
    EXPECT_EQ(s.dbFolders, (QStringList{"/i/db/bin", "/i/verezover/bin"}));
    EXPECT_EQ(s.user, "root");  // the server computer's own installation names none
    ASSERT_TRUE(put(file, "[database]\nuser= workstation \npassword=p\n"));
    EXPECT_EQ(installation::readSettings(file).user, "workstation");
    ASSERT_TRUE(put(file, "[database]\nuser=  \n"));
    EXPECT_EQ(installation::readSettings(file).user, "root");

    // No file, or a file without the keys: everything empty.
    for (const QString& f : {d.filePath("nowhere.ini"), d.filePath("other.ini")}) {
        if (f.endsWith("other.ini")) {
            ASSERT_TRUE(put(f, "[database]\nuser=root\n"));
        }
        const installation::Settings none = installation::readSettings(f);
        EXPECT_TRUE(none.password.isEmpty() && none.socket.isEmpty() && none.helpUrl.isEmpty()) << f.toStdString();
        EXPECT_EQ(none.user, "root");
        EXPECT_TRUE(none.dbFolders.isEmpty());
    }
    // A folder where the file should be cannot be read: the caller is told.
    ASSERT_TRUE(QDir(d.path()).mkdir("folder.ini"));
    EXPECT_THROW(installation::readSettings(d.filePath("folder.ini")), profile::ProfileError);
}

TEST(InstallationSettings, ConnectionStringQuotesThePassword) {
    struct Case {
        const char* server;
        const char* password;
        const char* socket;
        const char* options;
        const char* expected;
    };
    const Case cases[] = {
        {"srv", "abc", "", "", "dsn=radivod;server=srv;uid=root;pwd=abc;"},
        {"srv", "a b c", "", "", "dsn=radivod;server=srv;uid=root;pwd=a b c;"},
        // A ';' or a brace cannot end the value early or open another key.
        {"srv", "a;b", "", "", "dsn=radivod;server=srv;uid=root;pwd={a;b};"},
        {"srv", "a}b", "", "", "dsn=radivod;server=srv;uid=root;pwd={a}}b};"},
        {"srv", "x y;}uid=other", "", "", "dsn=radivod;server=srv;uid=root;pwd={x y;}}uid=other};"},
        {"srv", "{a", "", "", "dsn=radivod;server=srv;uid=root;pwd={{a};"},
        // The socket only for the local database, after the options.
        {"localhost", "p", "/tmp/s.sock", "port=3306;option=3;",
         "dsn=radivod;server=localhost;uid=root;pwd=p;port=3306;option=3;socket=/tmp/s.sock;"},
        {"LocalHost", "p", "/tmp/a;b", "", "dsn=radivod;server=LocalHost;uid=root;pwd=p;socket={/tmp/a;b};"},
        {"srv", "p", "/tmp/s.sock", "", "dsn=radivod;server=srv;uid=root;pwd=p;"},
        {"localhost", "", "", "", "dsn=radivod;server=localhost;uid=root;pwd=;"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(installation::connectionString("radivod", c.server, "root", c.password, c.socket, c.options),
                  c.expected)
            << c.password;
    // A workstation's own account, quoted like the password.
    EXPECT_EQ(installation::connectionString("radivod", "srv", "workstation", "p"),
              "dsn=radivod;server=srv;uid=workstation;pwd=p;");
    EXPECT_EQ(installation::connectionString("radivod", "srv", "a;b", "p"), "dsn=radivod;server=srv;uid={a;b};pwd=p;");
}

TEST(InstallationSettings, ConnectionFailureTextHasSixLines) {
    const QString text = installation::connectionFailureText("http://help.example.test/x");
    const QStringList lines = text.split("\r\n");
    EXPECT_EQ(lines,
              (QStringList{"数据库连接失败,请检查:", "", "1)ODBC配置是否正确.", "2)网络连接是否正常.",
                           "3)服务器是否启动.", "如果不能解决,请访问 http://help.example.test/x 获取更多信息."}));
    // CR LF throughout: no bare line feed.
    EXPECT_EQ(text.count('\n'), 5);
    EXPECT_EQ(text.count("\r\n"), 5);
}

TEST(InstallationSettings, ConfigFileCheck) {
    using installation::ConfigCheck;
    QTemporaryDir d;
    ASSERT_TRUE(put(d.filePath("Config.ini"), "[ServerInfo]\nserverName=localhost\n"));
    ASSERT_TRUE(QDir(d.path()).mkdir("folder"));
    EXPECT_EQ(installation::checkConfigFile(d.filePath("Config.ini")), ConfigCheck::Present);
    for (const QString& missing :
         {QString(), d.filePath("none.ini"), d.filePath("folder"), d.filePath("Config.ini/under-a-file")})
        EXPECT_EQ(installation::checkConfigFile(missing), ConfigCheck::Missing) << missing.toStdString();
    EXPECT_EQ(installation::configCheckText(ConfigCheck::Missing), "配置文件不存在或被损坏.");
    EXPECT_EQ(installation::configCheckText(ConfigCheck::Unknown), "未知错误.");
    EXPECT_TRUE(installation::configCheckText(ConfigCheck::Present).isEmpty());

    // A path the system cannot resolve (links that point at each other): the
    // check itself fails.
    ASSERT_TRUE(QFile::link(d.filePath("loop-b"), d.filePath("loop-a")));
    ASSERT_TRUE(QFile::link(d.filePath("loop-a"), d.filePath("loop-b")));
    EXPECT_EQ(installation::checkConfigFile(d.filePath("loop-a/Config.ini")), ConfigCheck::Unknown);
}

TEST(InstallationSettings, PcNameIsThisComputersName) {
    const QString name = installation::pcName();
    EXPECT_FALSE(name.isEmpty());
    EXPECT_LE(name.size(), 255);
    EXPECT_TRUE(QSysInfo::machineHostName().startsWith(name));
}

}  // namespace
