#pragma once
// What both programs know of the installation they belong to: its settings
// file (installation.ini, readable by its owner only), the connection string
// built from it, the six-line text shown when the database cannot be reached,
// the check for a program's Config.ini and this computer's name.

#include <QString>
#include <QStringList>

namespace installation {

inline const QString kSettingsFileName = QStringLiteral("installation.ini");
// The account of the server computer's own installation.
inline const QString kDefaultUser = QStringLiteral("root");

// The settings a program reads at its start. Never logged or shown.
struct Settings {
    QString user = kDefaultUser;  // [database] user: a workstation's own account
    QString password;             // [database] password
    QString socket;               // [database] socket: the local database's
    QString helpUrl;              // [help] url
    QStringList dbFolders;        // [server] dbFolders, ';'-separated, blanks dropped
};

// "<folder>/installation.ini".
QString settingsFile(const QString& folder);
// Reads the settings file; a missing file or key reads as "" (user: root). Throws
// profile::ProfileError when the file cannot be read.
Settings readSettings(const QString& file);

// "dsn=<dsn>;server=<serverName>;uid=<user>;pwd=<password>;<options>" (user
// and password braced when they hold ";", "{" or "}"), then
// "socket=<socket>;" when serverName is localhost: the local database.
QString connectionString(const QString& dsn, const QString& serverName, const QString& user, const QString& password,
                         const QString& socket = {}, const QString& options = {});

// The six lines (CR LF between them) shown when the connection cannot be opened.
QString connectionFailureText(const QString& helpUrl);

enum class ConfigCheck {
    Present,  // a regular file
    Missing,  // no such file, or something else of that name
    Unknown,  // the check itself failed (e.g. a folder on the way not searchable)
};
ConfigCheck checkConfigFile(const QString& path);
// "配置文件不存在或被损坏." for Missing, "未知错误." for Unknown, "" for Present.
QString configCheckText(ConfigCheck result);

// This computer's name, at most 255 characters; "" when it has none.
QString pcName();

}  // namespace installation
