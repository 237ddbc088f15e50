/*
 * Reads the installation's settings through profile::readValue and builds the ODBC connection
 * string with the odbc helpers for bracing values and the local socket. Also checks a Config.ini
 * path, with the message for each result, and gives the host name cut to 255 characters. The
 * functions share no state and can be called in any order.
 */
#include "platform/installation/Installation.h"

#include "platform/odbc/Odbc.h"
#include "platform/profile/Profile.h"

#include <QDir>
#include <QFile>
#include <QSysInfo>

#include <sys/stat.h>

#include <cerrno>

namespace installation {

QString settingsFile(const QString& folder) { return QDir(folder).filePath(kSettingsFileName); }

Settings readSettings(const QString& file) {
    Settings s;
    const QString user = profile::readValue(file, QStringLiteral("database"), QStringLiteral("user"));
    // A blank or whitespace-only user keeps the default root instead of an empty account.
    if (!user.trimmed().isEmpty())
        s.user = user.trimmed();
    s.password = profile::readValue(file, QStringLiteral("database"), QStringLiteral("password"));
    s.socket = profile::readValue(file, QStringLiteral("database"), QStringLiteral("socket"));
    s.helpUrl = profile::readValue(file, QStringLiteral("help"), QStringLiteral("url"));
    const QString folders = profile::readValue(file, QStringLiteral("server"), QStringLiteral("dbFolders"));
    // For "a;;b; ", SkipEmptyParts drops the empty piece between the semicolons and the trim check
    // drops " ", leaving a and b.
    for (const QString& d : folders.split(u';', Qt::SkipEmptyParts))
        if (!d.trimmed().isEmpty())
            s.dbFolders << d.trimmed();
    return s;
}

QString connectionString(const QString& dsn, const QString& serverName, const QString& user, const QString& password,
                         const QString& socket, const QString& options) {
    // options is inserted as given, directly before the socket key, which is added only for
    // localhost with a socket set.
    return QStringLiteral("dsn=") + dsn + QStringLiteral(";server=") + serverName + QStringLiteral(";uid=") +
           odbc::connectionValue(user) + QStringLiteral(";pwd=") + odbc::connectionValue(password) +
           QStringLiteral(";") + options + odbc::localSocketOption(serverName, socket);
}

QString connectionFailureText(const QString& helpUrl) {
    return QStringList{QStringLiteral("数据库连接失败,请检查:"),
                       QString(),
                       QStringLiteral("1)ODBC配置是否正确."),
                       QStringLiteral("2)网络连接是否正常."),
                       QStringLiteral("3)服务器是否启动."),
                       QStringLiteral("如果不能解决,请访问 ") + helpUrl + QStringLiteral(" 获取更多信息.")}
        .join(QStringLiteral("\r\n"));
}

ConfigCheck checkConfigFile(const QString& path) {
    if (path.isEmpty())
        return ConfigCheck::Missing;
    struct stat sb {};
    // stat follows symbolic links, so a link to a regular file counts as Present.
    const int rc = ::stat(QFile::encodeName(path).constData(), &sb);
    if (rc == 0 && S_ISREG(sb.st_mode))
        return ConfigCheck::Present;
    // A folder of that name is no configuration file either.
    if (rc == 0 || errno == ENOENT || errno == ENOTDIR)
        return ConfigCheck::Missing;
    // Any other errno, such as EACCES on a folder along the path, leaves existence undecided.
    return ConfigCheck::Unknown;
}

QString configCheckText(ConfigCheck result) {
    switch (result) {
        case ConfigCheck::Present:
            return {};
        case ConfigCheck::Missing:
            return QStringLiteral("配置文件不存在或被损坏.");
        case ConfigCheck::Unknown:
            return QStringLiteral("未知错误.");
    }
    return {};
}

QString pcName() {
    const QString name = QSysInfo::machineHostName();
    // Cut in characters, so that no character is split.
    qsizetype i = 0;
    // Counts up to 255 characters, moving i by two code units for a valid surrogate pair. With 254
    // BMP characters then an emoji, i ends at 256.
    for (int taken = 0; taken < 255 && i < name.size(); ++taken)
        i += name[i].isHighSurrogate() && i + 1 < name.size() && name[i + 1].isLowSurrogate() ? 2 : 1;
    return name.left(i);
}

}  // namespace installation
