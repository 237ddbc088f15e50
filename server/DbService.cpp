/*
 * Builds the service tool's command lines, runs them as child processes and starts or stops the
 * database service. FindDbFolder picks the first existing database folder of the installation.
 * StartDbService installs the service for that folder, writes its ImagePath through clsadvbs and
 * starts it. StopDbService stops the service and removes its registration only when the stop
 * succeeded or found nothing running. Every command goes through RunAndWait with the state's
 * commandTimeoutMs, and an exception from the commands is logged and turned into a false result.
 */
#include "server/DbService.h"

#include "platform/prompt/Prompt.h"
#include "platform/service/Service.h"
#include "server/Log.h"
#include "server/ServerStartup.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <stdexcept>

namespace server {

// The root is the parent of the first candidate, so ".../db/bin" gives ".../db"; with no
// candidates the message names an empty root.
QString folderMessage(const Installation& inst) {
    QString root;
    if (!inst.dbFolders.isEmpty())
        root = QDir::toNativeSeparators(QFileInfo(QDir::cleanPath(inst.dbFolders.first())).path());
    return QStringLiteral("请检查数据库路径.强烈建议放在") + root + QStringLiteral("下.");
}

std::optional<QString> FindDbFolder(ServerState& st) {
    for (const QString& candidate : st.inst.dbFolders) {
        // Blank candidates and paths that are not directories are skipped; cleanPath removes
        // trailing and doubled separators before the test.
        const QString tested = QDir::cleanPath(candidate.trimmed());
        if (tested.isEmpty() || !QFileInfo(tested).isDir())
            continue;
        // The commands use the folder in lower case. On a case-sensitive file
        // system that is only right when it names the same folder; otherwise
        // the folder is used as found, so the commands never point elsewhere.
        const QString lower = tested.toLower();
        const QFileInfo li(lower);
        // Comparing canonical paths checks that the lower-case spelling reaches the very same
        // directory, as it does on a case-insensitive file system.
        if (li.isDir() && li.canonicalFilePath() == QFileInfo(tested).canonicalFilePath())
            return lower;
        return tested;
    }
    // The message is kept in the state as well as shown, so a caller can still read it after the
    // dialog.
    st.gPendingMessage = folderMessage(st.inst);
    ShowError(st.gPendingMessage);
    return std::nullopt;
}

namespace {
// Every command begins with the quoted tool path and its services folder, so paths with spaces
// stay one argument each.
QString toolPrefix(const ServerState& st) {
    return service::quoteArg(st.inst.serviceTool) + QStringLiteral(" --services ") +
           service::quoteArg(st.inst.servicesDir);
}
}  // namespace

QString installCommand(const ServerState& st, const QString& folder) {
    return toolPrefix(st) + QStringLiteral(" install ") + kServiceName + u' ' + service::quoteArg(folder);
}
QString startCommand(const ServerState& st) { return toolPrefix(st) + QStringLiteral(" start ") + kServiceName; }
QString stopCommand(const ServerState& st) { return toolPrefix(st) + QStringLiteral(" stop ") + kServiceName + u' '; }
QString removeCommand(const ServerState& st) { return toolPrefix(st) + QStringLiteral(" remove ") + kServiceName; }
// The service runs the server with the my.ini that lies inside the chosen folder.
QString imagePathFor(const QString& folder) { return service::serverCommand(folder + QStringLiteral("/my.ini")); }

bool StartDbService(ServerState& st, bool showMessage) {
    const auto folder = FindDbFolder(st);
    if (!folder)
        return false;
    try {
        // The service is installed first so that its definition exists when ImagePath is written
        // into it, and it is started only after that write.
        RunAndWait(installCommand(st, *folder), st.commandTimeoutMs);
        clsadvbs reg(st.inst.servicesDir);
        // "m" selects the machine root, the key's last segment is the service name that
        // setRegValue extracts, and false writes the value as an expandable string.
        reg.setRegValue(QStringLiteral("m"), kServiceKey, QStringLiteral("ImagePath"), imagePathFor(*folder), false);
        RunAndWait(startCommand(st), st.commandTimeoutMs);
    } catch (const std::exception& e) {
        qCWarning(lcServer) << "StartDbService:" << e.what();
        return false;
    }
    if (showMessage)
        prompt::message(QStringLiteral("启动数据库服务成功!"), kServerTitle, prompt::Icon::Information);
    return true;
}

bool StopDbService(ServerState& st, bool showMessage) {
    const auto folder = FindDbFolder(st);
    if (!folder)
        return false;
    try {
        // The tool ends with 0 when it stopped the service and 2 when it was
        // not running: either way the database is stopped. A service still
        // running keeps its registration.
        const int stopped = RunAndWait(stopCommand(st), st.commandTimeoutMs);
        // -1 (timeout or crash) and every other code count as failure, so the service keeps its
        // registration.
        if (stopped != 0 && stopped != 2) {
            qCWarning(lcServer) << "StopDbService: the stop ended with" << stopped;
            if (showMessage)
                ShowError(QStringLiteral("数据库服务停止失败."));
            return false;
        }
        RunAndWait(removeCommand(st), st.commandTimeoutMs);
    } catch (const std::exception& e) {
        qCWarning(lcServer) << "StopDbService:" << e.what();
        return false;
    }
    if (showMessage)
        prompt::message(QStringLiteral("数据库服务被成功停止."), kServerTitle, prompt::Icon::Information);
    return true;
}

int RunAndWait(const QString& commandLine, int timeoutMs) {
    // splitCommand honours the quotes added by quoteArg, so the first element is the program and
    // the rest are its arguments.
    QStringList args = QProcess::splitCommand(commandLine);
    if (args.isEmpty())
        throw std::runtime_error("empty command line");
    const QString program = args.takeFirst();
    QProcess p;
    // The child's output goes straight to this process's standard output and error.
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(program, args);
    // Starting may take up to 30 seconds, whatever timeoutMs is.
    if (!p.waitForStarted(30000))
        throw std::runtime_error(("cannot run " + program + ": " + p.errorString()).toStdString());
    // One pass of the event loop lets pending window events run before the blocking wait.
    QCoreApplication::processEvents();
    // waitForFinished also returns false for a process that had already ended, and the state check
    // keeps such a process from counting as timed out.
    if (!p.waitForFinished(timeoutMs) && p.state() != QProcess::NotRunning) {
        // After the timeout the child is killed and given five more seconds to go away.
        p.kill();
        p.waitForFinished(5000);
        return -1;
    }
    // A crash reports -1 just like a timeout.
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

clsadvbs::clsadvbs(QString machineHive) : machineHive_(std::move(machineHive)) {}

void clsadvbs::setRegValue(const QString& c, const QString& lpSubKey, const QString& itemName, const QString& itemvalue,
                           bool isReg_SZ) {
    // The user hive holds no keys of ours; any other root opens nothing.
    if (c != u"m")
        return;
    // The pattern accepts SYSTEM\ControlSet001\Services\<name> or
    // SYSTEM\CurrentControlSet\Services\<name> in any letter case and captures the name; a deeper
    // subkey does not match, so nothing is written.
    static const QRegularExpression key(
        QStringLiteral("^SYSTEM\\\\(?:ControlSet001|CurrentControlSet)\\\\Services\\\\([^\\\\]+)$"),
        QRegularExpression::CaseInsensitiveOption);
    const auto m = key.match(lpSubKey);
    if (!m.hasMatch())
        return;
    // The value goes to the named service's definition under machineHive_, typed by isReg_SZ as
    // the plain or the expandable string type.
    service::ServiceManager(machineHive_)
        .writeValue(m.captured(1), itemName, itemvalue,
                    QString::fromLatin1(isReg_SZ ? service::kRegSz : service::kRegExpandSz));
}

}  // namespace server
