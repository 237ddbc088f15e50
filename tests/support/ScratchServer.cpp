/*
 * Each operation runs bash with the project's lib.sh sourced and the data folder, option file and
 * password in the environment, and returns the script's exit status. The constructor starts the
 * server and expects only "port password" as output. The routine's stdout is discarded, but stderr
 * is merged in, so any message from it, or a failure, leaves ok() false with that output as
 * error().
 */
#include "tests/support/ScratchServer.h"
#include "tests/support/TestDb.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

namespace {

// SKEV_SCRATCH_PORT, or above the suite's own server (SKEV_TEST_PORT), so
// parallel runs on other ports do not meet.
int firstPort() {
    if (const int own = qEnvironmentVariableIntValue("SKEV_SCRATCH_PORT"); own > 0)
        return own;
    const int base = qEnvironmentVariableIntValue("SKEV_TEST_PORT");
    // Otherwise the port is 4 above SKEV_TEST_PORT, or above 23306 when that is unset: 23310 by
    // default, 3310 for a suite on 3306.
    return (base > 0 ? base : 23306) + 4;
}

}  // namespace

ScratchServer::ScratchServer(const QString& bindAddress)
    : tmp_(QDir::tempPath() + QStringLiteral("/skev-scratch-XXXXXX")) {
    QString out;
    const int rc = shell(QStringLiteral("SKEV_DB_BIND=%1 skev_private_server \"$DIR\" %2 64M >/dev/null || exit 1\n"
                                        "echo \"$SKEV_TEST_PORT $SKEV_TEST_DBPASSWORD\"")
                             .arg(bindAddress)
                             .arg(firstPort()),
                         &out);
    const QStringList parts = out.trimmed().split(u' ');
    if (rc != 0 || parts.size() != 2) {
        error_ = out;
        return;
    }
    port_ = parts[0].toInt();
    password_ = parts[1];
    ok_ = true;
}

// Runs even when the start failed, and the stop routine's result is ignored.
ScratchServer::~ScratchServer() { stop(); }

bool ScratchServer::stop() { return shell(QStringLiteral("skev_mariadb_stop \"$MYCNF\"")) == 0; }

bool ScratchServer::start() { return shell(QStringLiteral("skev_mariadb_start \"$MYCNF\"")) == 0; }

int ScratchServer::shell(const QString& script, QString* out) const {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DIR"), dir());
    env.insert(QStringLiteral("MYCNF"), optionFile());
    env.insert(QStringLiteral("PW"), password_);
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("bash"),
            {QStringLiteral("-c"), QStringLiteral(". \"%1/scripts/lib.sh\"\n").arg(TestDb::sourceRoot()) + script});
    // After three minutes the script is killed and -1 is returned, as for a crash; its output is
    // then not read.
    if (!p.waitForFinished(180000)) {
        p.kill();
        p.waitForFinished();
        return -1;
    }
    if (out)
        *out = QString::fromUtf8(p.readAll());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

bool ScratchServer::sql(const QString& statements) const {
    // The quoted 'SQL' delimiter keeps the shell from expanding $ or backquotes in the statements.
    return shell(QStringLiteral("skev_mariadb_sql \"$MYCNF\" \"$PW\" <<'SQL'\n") + statements +
                 QStringLiteral("\nSQL\n")) == 0;
}
