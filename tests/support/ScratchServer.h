#pragma once
// A throw-away MariaDB of a test's own, made by the scripts' routines
// (scripts/lib.sh): schema and seed data loaded, every root account with one
// password, a data source `radivod` for it in dir()/odbc.ini, listening on the
// given loopback address. It can be stopped and started again on the same data
// directory; it is stopped when the object goes.

#include <QString>
#include <QTemporaryDir>

class ScratchServer {
public:
    // Starts the server on bindAddress; ok() says whether it came up.
    explicit ScratchServer(const QString& bindAddress = QStringLiteral("127.0.0.1"));
    ~ScratchServer();
    ScratchServer(const ScratchServer&) = delete;
    ScratchServer& operator=(const ScratchServer&) = delete;

    bool ok() const { return ok_; }
    QString error() const { return error_; }
    QString dir() const { return tmp_.path(); }
    QString optionFile() const { return dir() + QStringLiteral("/my.cnf"); }
    QString odbcIni() const { return dir() + QStringLiteral("/odbc.ini"); }
    QString socket() const { return dir() + QStringLiteral("/mysql.sock"); }
    QString password() const { return password_; }
    int port() const { return port_; }

    bool stop();
    bool start();
    // Runs a shell script with scripts/lib.sh loaded, MYCNF and PW set; returns
    // its exit status, its output in *out.
    int shell(const QString& script, QString* out = nullptr) const;
    // Runs SQL as root over the socket; true on success.
    bool sql(const QString& statements) const;

private:
    QTemporaryDir tmp_;
    QString password_;
    int port_ = 0;
    bool ok_ = false;
    QString error_;
};
