/*
 * Runs database servers as services kept as files in one folder, where each name maps to a
 * lowercased ".service" definition, ".pid" file and ".out" output file. start hands the
 * definition's command to start-stop-daemon, then polls the pid file and the endpoint read from
 * the server's option file until a connection succeeds, the process dies or the deadline passes.
 * stop, remove and the status command rely on runningPid, which accepts a pid only while it is
 * alive, not a zombie, and still runs the defined program. runTool turns command-line arguments
 * into one ServiceManager call and maps its Outcome to an exit code.
 */
#include "platform/service/Service.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTextStream>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <csignal>

#include <cerrno>
#include <cstring>

namespace service {

namespace {

// Every path helper goes through this, so " MyDB" and "mydb" name the same files and names match
// case-insensitively.
QString lowerName(const QString& name) { return name.trimmed().toLower(); }

// Service names become file names: refuse anything that could leave the folder.
bool validName(const QString& name) {
    // The trimmed name must have 1 to 64 characters, each a letter, digit, '_' or '-'. Unicode
    // letters pass too, but "my.db" or "../x" fail on '.' and '/'.
    const QString n = name.trimmed();
    if (n.isEmpty() || n.size() > 64)
        return false;
    for (QChar c : n)
        if (!(c.isLetterOrNumber() || c == u'_' || c == u'-'))
            return false;
    return true;
}

// Reads at most 64 bytes. A missing or unreadable file gives an empty string, which toLongLong
// turns into 0.
QString readPidText(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(f.read(64)).trimmed();
}

// QSaveFile replaces the target only on commit, so a failed write leaves the previous definition
// as it was. The three key=value lines are what definition() parses back.
bool writeDefinition(const QString& path, const Definition& d) {
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    const QByteArray text = "[service]\nname=" + d.name.toUtf8() + "\nImagePath=" + d.imagePath.toUtf8() +
                            "\nImagePathType=" + d.imagePathType.toUtf8() + "\n";
    f.write(text);
    return f.commit();
}

// canonicalFilePath is empty for a path that does not exist, so the input is returned unchanged
// rather than compared as empty.
QString canonical(const QString& program) {
    const QString c = QFileInfo(program).canonicalFilePath();
    return c.isEmpty() ? program : c;
}

// The program a pid runs, empty when unreadable.
QString exeOf(long long pid) { return QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget(); }

// Polls every 50 ms and returns true at once for a process that is already gone. False only when
// the deadline passes first, e.g. about 600 checks for 30000 ms.
bool waitDead(long long pid, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (processAlive(pid)) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(50);
    }
    return true;
}

// Only the last 8192 bytes are read, so the first kept line may be cut. Empty lines are dropped,
// and with n = 3 and five lines, lines three to five remain.
QString lastLines(const QString& path, int n) {
    QFile f(path);
    if (path.isEmpty() || !f.open(QIODevice::ReadOnly))
        return {};
    if (f.size() > 8192)
        f.seek(f.size() - 8192);
    QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    if (lines.size() > n)
        lines = lines.mid(lines.size() - n);
    return lines.join(u'\n');
}

}  // namespace

ServiceManager::ServiceManager(QString servicesDir) : dir_(std::move(servicesDir)) {}

// Names are not validated here; callers check validName before touching these paths. For example,
// "Main" gives "<dir>/main.service".
QString ServiceManager::definitionPath(const QString& name) const {
    return dir_ + u'/' + lowerName(name) + QStringLiteral(".service");
}
QString ServiceManager::pidPath(const QString& name) const {
    return dir_ + u'/' + lowerName(name) + QStringLiteral(".pid");
}
QString ServiceManager::outputPath(const QString& name) const {
    return dir_ + u'/' + lowerName(name) + QStringLiteral(".out");
}

bool ServiceManager::isRegistered(const QString& name) const {
    return validName(name) && QFileInfo(definitionPath(name)).isFile();
}

std::optional<Definition> ServiceManager::definition(const QString& name) const {
    if (!validName(name))
        return std::nullopt;
    QFile f(definitionPath(name));
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    // A file without an ImagePathType line keeps REG_EXPAND_SZ.
    Definition d;
    d.imagePathType = QString::fromLatin1(kRegExpandSz);
    const QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n');
    for (const QString& line : lines) {
        const int eq = line.indexOf(u'=');
        // Skips lines without '=' or starting with it, among them the "[service]" header. Keys are
        // case-insensitive, and a repeated key keeps its last value.
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed().toLower();
        const QString value = line.mid(eq + 1).trimmed();
        if (key == u"name")
            d.name = value;
        else if (key == u"imagepath")
            d.imagePath = value;
        else if (key == u"imagepathtype")
            d.imagePathType = value;
    }
    if (d.name.isEmpty())
        d.name = lowerName(name);
    return d;
}

long long ServiceManager::runningPid(const QString& name) const {
    if (!validName(name))
        return 0;
    bool ok = false;
    const long long pid = readPidText(pidPath(name)).toLongLong(&ok);
    // Rejects 0, 1 and negatives, so a garbled pid file can never report init or a process group
    // as the service.
    if (!ok || pid <= 1 || !processAlive(pid))
        return 0;
    // A reused pid belongs to some other program: the service does not run.
    if (auto d = definition(name)) {
        // The program check applies only when both the command and /proc/<pid>/exe can be read;
        // otherwise a live pid is accepted as it is.
        const QStringList args = QProcess::splitCommand(d->imagePath);
        const QString exe = exeOf(pid);
        if (!args.isEmpty() && !exe.isEmpty() && canonical(args.first()) != canonical(exe))
            return 0;
    }
    return pid;
}

Result ServiceManager::install(const QString& name, const QString& command) {
    if (!validName(name))
        return {Outcome::Failed, QStringLiteral("The service name is invalid.")};
    // An existing definition gives AlreadyDone and is never overwritten. mkpath creates the folder
    // on the first install.
    if (isRegistered(name))
        return {Outcome::AlreadyDone, QStringLiteral("The service already exists!")};
    if (!QDir().mkpath(dir_))
        return {Outcome::Failed, QStringLiteral("Cannot create the service folder %1.").arg(dir_)};
    const Definition d{lowerName(name), command, QString::fromLatin1(kRegExpandSz)};
    if (!writeDefinition(definitionPath(name), d))
        return {Outcome::Failed, QStringLiteral("Cannot write %1.").arg(definitionPath(name))};
    return {Outcome::Done, QStringLiteral("Service successfully installed.")};
}

bool ServiceManager::writeValue(const QString& name, const QString& item, const QString& value, const QString& type) {
    auto d = definition(name);
    if (!d)
        return false;
    // Only ImagePath can be written; any other item returns false without touching the file.
    if (item.compare(u"ImagePath", Qt::CaseInsensitive) != 0)
        return false;
    // The definition is one line per value: a line break would forge another.
    if (value.contains(u'\n') || value.contains(u'\r'))
        return false;
    d->imagePath = value;
    d->imagePathType = type;
    return writeDefinition(definitionPath(name), *d);
}

Result ServiceManager::start(const QString& name, int timeoutMs) {
    const auto d = definition(name);
    if (!d)
        return {Outcome::Failed, QStringLiteral("The service name is invalid.")};
    // A running service is left alone, so its pid file is not removed below.
    if (isRunning(name))
        return {Outcome::AlreadyDone, QStringLiteral("The requested service has already been started.")};
    const QStringList args = QProcess::splitCommand(d->imagePath);
    const QString failed = QStringLiteral("The %1 service could not be started.").arg(d->name);
    // The first word is checked as a path relative to the current folder, not searched in PATH.
    if (args.isEmpty() || !QFileInfo(args.first()).isExecutable())
        return {Outcome::Failed, failed + QStringLiteral("\nNo program: ") + d->imagePath};

    const QString pidFile = pidPath(name);
    QFile::remove(pidFile);  // stale: its process is gone (checked above)
    QFile::remove(outputPath(name));
    // start-stop-daemon forks the program (--background), writes the child's pid (--make-pidfile)
    // and sends its output to the ".out" file. Everything after "--" goes to the program as its
    // arguments.
    QStringList ssd{QStringLiteral("--start"),
                    QStringLiteral("--background"),
                    QStringLiteral("--make-pidfile"),
                    QStringLiteral("--pidfile"),
                    pidFile,
                    QStringLiteral("--output"),
                    outputPath(name),
                    QStringLiteral("--startas"),
                    args.first(),
                    QStringLiteral("--")};
    ssd += args.mid(1);
    // Not every user's PATH holds the system folders.
    QString daemonTool = QStandardPaths::findExecutable(QStringLiteral("start-stop-daemon"));
    if (daemonTool.isEmpty())
        daemonTool = QStandardPaths::findExecutable(QStringLiteral("start-stop-daemon"),
                                                    {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
    if (daemonTool.isEmpty())
        return {Outcome::Failed, failed + QStringLiteral("\nstart-stop-daemon is not installed.")};
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(daemonTool, ssd);
    // This waits only for the tool, which returns after forking. Its merged output becomes the
    // reason when it fails.
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return {Outcome::Failed, failed + u'\n' + QString::fromLocal8Bit(p.readAll()).trimmed()};

    // Without a --defaults-file, the endpoint keeps its defaults: no socket, TCP port 3306.
    const Endpoint ep = readEndpoint(optionFileOf(args));
    QDeadlineTimer deadline(timeoutMs);
    long long pid = 0;
    for (;;) {
        if (!pid)
            pid = readPidText(pidFile).toLongLong();
        // Death is tested before connections, so a server that has exited ends the wait as a
        // failure.
        if (pid && !processAlive(pid))
            break;
        if (pid && acceptsConnections(ep))
            return {Outcome::Done, QStringLiteral("The %1 service was started successfully.").arg(d->name)};
        // On timeout, TERM comes first, KILL after 30 s, then up to 5 s more to see it gone.
        // Without a pid there is nothing to end.
        if (deadline.hasExpired()) {
            // Never leave a half-started server behind.
            if (pid) {
                ::kill(static_cast<pid_t>(pid), SIGTERM);
                if (!waitDead(pid, 30000))
                    ::kill(static_cast<pid_t>(pid), SIGKILL);
                waitDead(pid, 5000);
            }
            break;
        }
        QThread::msleep(50);
    }
    // Every failure path ends here. The server's own error log is preferred over the daemon output
    // for the last three lines shown.
    QFile::remove(pidFile);
    QString why = lastLines(ep.logError, 3);
    if (why.isEmpty())
        why = lastLines(outputPath(name), 3);
    return {Outcome::Failed, why.isEmpty() ? failed : failed + u'\n' + why};
}

Result ServiceManager::stop(const QString& name, int timeoutMs) {
    const long long pid = runningPid(name);
    // A leftover pid file of a service that does not run is removed. validName keeps that path
    // inside the folder.
    if (!pid) {
        if (validName(name))
            QFile::remove(pidPath(name));
        return {Outcome::AlreadyDone, QStringLiteral("The service is not started.")};
    }
    ::kill(static_cast<pid_t>(pid), SIGTERM);
    // TERM gives the server timeoutMs to shut down. KILL follows, and after 10 more seconds the
    // stop is reported failed with the pid file kept.
    if (!waitDead(pid, timeoutMs)) {
        ::kill(static_cast<pid_t>(pid), SIGKILL);
        if (!waitDead(pid, 10000))
            return {Outcome::Failed, QStringLiteral("The service could not be stopped.")};
    }
    QFile::remove(pidPath(name));
    const QString shown = definition(name) ? definition(name)->name : lowerName(name);
    return {Outcome::Done, QStringLiteral("The %1 service was stopped successfully.").arg(shown)};
}

Result ServiceManager::remove(const QString& name) {
    if (!isRegistered(name))
        return {Outcome::AlreadyDone, QStringLiteral("The specified service does not exist as an installed service.")};
    // A failed stop is returned as it is and the definition stays, so a running server never loses
    // its registration.
    if (isRunning(name)) {
        const Result r = stop(name);
        if (!r.ok())
            return r;
    }
    if (!QFile::remove(definitionPath(name)))
        return {Outcome::Failed, QStringLiteral("Cannot delete %1.").arg(definitionPath(name))};
    return {Outcome::Done, QStringLiteral("Service successfully removed.")};
}

// PATH is searched before the fixed system folders, and mariadbd is preferred over mysqld in both.
QString databaseServerProgram() {
    const QStringList extra{QStringLiteral("/usr/sbin"), QStringLiteral("/usr/local/sbin"), QStringLiteral("/usr/bin")};
    for (const char* n : {"mariadbd", "mysqld"}) {
        QString p = QStandardPaths::findExecutable(QString::fromLatin1(n));
        if (p.isEmpty())
            p = QStandardPaths::findExecutable(QString::fromLatin1(n), extra);
        if (!p.isEmpty())
            return p;
    }
    return {};
}

QString quoteArg(const QString& arg) {
    // Empty arguments and those with a blank, tab or quote are quoted. An inner quote becomes
    // three, the form QProcess::splitCommand reads back as one, so a"b becomes "a"""b".
    if (!arg.isEmpty() && !arg.contains(u' ') && !arg.contains(u'"') && !arg.contains(u'\t'))
        return arg;
    QString q = arg;
    q.replace(u'"', QStringLiteral("\"\"\""));
    return u'"' + q + u'"';
}

QString serverCommand(const QString& optionFile) {
    QString program = databaseServerProgram();
    // Without an installed server, a default path is written anyway. start then fails because that
    // file is not executable.
    if (program.isEmpty())
        program = QStringLiteral("/usr/sbin/mariadbd");
    return quoteArg(program) + u' ' + quoteArg(QStringLiteral("--defaults-file=") + optionFile);
}

QString optionFileOf(const QStringList& args) {
    for (const QString& a : args)
        if (a.startsWith(u"--defaults-file="))
            return a.mid(16);
    return {};
}

Endpoint readEndpoint(const QString& optionFile) {
    Endpoint e;
    QFile f(optionFile);
    if (optionFile.isEmpty() || !f.open(QIODevice::ReadOnly))
        return e;
    bool inServer = false;
    const QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n');
    for (QString line : lines) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u'#') || line.startsWith(u';'))
            continue;
        // Only the server groups ([mysqld], [mariadbd], [server], [mariadb] and their "-" suffixed
        // forms) are read. Lines in other groups or before any group are skipped.
        if (line.startsWith(u'[')) {
            const QString s = line.mid(1, line.indexOf(u']') - 1).trimmed().toLower();
            inServer = s == u"mysqld" || s == u"mariadbd" || s == u"server" || s == u"mariadb" ||
                       s.startsWith(u"mysqld-") || s.startsWith(u"mariadb-");
            continue;
        }
        if (!inServer)
            continue;
        const int eq = line.indexOf(u'=');
        if (eq <= 0)
            continue;
        // Underscores equal dashes and matching outer quotes are dropped, so log_error =
        // '/var/log/x.err' sets logError to /var/log/x.err. A port that is not a number becomes 0.
        const QString key = line.left(eq).trimmed().toLower().replace(u'_', u'-');
        QString value = line.mid(eq + 1).trimmed();
        if (value.size() >= 2 && (value.startsWith(u'"') || value.startsWith(u'\'')) && value.endsWith(value.front()))
            value = value.mid(1, value.size() - 2);
        if (key == u"socket")
            e.socket = value;
        else if (key == u"port")
            e.port = value.toInt();
        else if (key == u"log-error")
            e.logError = value;
    }
    return e;
}

bool acceptsConnections(const Endpoint& e) {
    int fd = -1;
    int rc = -1;
    // A configured socket is tried instead of TCP, never both. Success means only that connect()
    // worked; no protocol is spoken.
    if (!e.socket.isEmpty()) {
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(e.socket);
        // The zeroed sun_path must keep one byte for the terminating zero, so a path filling the
        // whole array is refused.
        if (path.size() >= static_cast<int>(sizeof a.sun_path))
            return false;
        std::memcpy(a.sun_path, path.constData(), path.size());
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return false;
        rc = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    } else {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(e.port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return false;
        rc = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    ::close(fd);
    return rc == 0;
}

bool processAlive(long long pid) {
    if (pid <= 0)
        return false;
    // EPERM means the process exists but belongs to another user, so it still counts as present.
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM)
        return false;
    // An ended daemon whose parent does not reap it stays a zombie: it is gone.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray s = stat.readAll();
    // The state letter follows the last ')' after one space ("pid (name) S ..."). A ')' inside the
    // program name cannot mislead the search from the end.
    const int close = s.lastIndexOf(')');
    if (close < 0 || close + 2 >= s.size())
        return false;
    const char state = s.at(close + 2);
    return state != 'Z' && state != 'X' && state != 'x';
}

// For example, "/opt/app/bin" without installation.ini gives "/opt/app".
QString installationFolderOf(const QString& programDir) {
    const QDir d(programDir);
    if (QFileInfo(d.filePath(QStringLiteral("installation.ini"))).isFile())
        return d.absolutePath();
    return QFileInfo(d.absolutePath()).absolutePath();
}

int runTool(const QStringList& argsIn, QTextStream& out, QTextStream& err) {
    QStringList args = argsIn;
    QString dir;
    // The services folder is recognised only as the first argument; 11 is the length of
    // "--services=".
    if (args.size() >= 2 && args.first() == u"--services") {
        dir = args.at(1);
        args = args.mid(2);
    } else if (!args.isEmpty() && args.first().startsWith(u"--services=")) {
        dir = args.first().mid(11);
        args = args.mid(1);
    }
    const QString usage = QStringLiteral(
        "usage: skev_service [--services DIR] install NAME FOLDER | start NAME | stop NAME | "
        "remove NAME | status NAME");
    if (args.size() < 2) {
        err << usage << Qt::endl;
        return 3;
    }
    // Without --services, the folder is "<installation>/services" of the running program, or of
    // the current folder when no application object exists.
    if (dir.isEmpty()) {
        const QString app = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
        dir = installationFolderOf(app) + QStringLiteral("/services");
    }
    ServiceManager m(dir);
    // The command is case-insensitive, and the name is passed on as given because the manager
    // lowers it for file names.
    const QString cmd = args.at(0).toLower();
    const QString name = args.at(1);
    Result r;
    if (cmd == u"install" && args.size() == 3) {
        // FOLDER must hold the server's my.ini, whose path becomes the --defaults-file of the
        // registered command.
        r = m.install(name, serverCommand(QDir(args.at(2)).filePath(QStringLiteral("my.ini"))));
    } else if (cmd == u"start" && args.size() == 2) {
        r = m.start(name);
    } else if (cmd == u"stop" && args.size() == 2) {
        r = m.stop(name);
    } else if (cmd == u"remove" && args.size() == 2) {
        r = m.remove(name);
    } else if (cmd == u"status" && args.size() == 2) {
        // status has its own codes: 0 running, 2 stopped, 1 not registered.
        if (!m.isRegistered(name)) {
            out << "not registered" << Qt::endl;
            return 1;
        }
        const long long pid = m.runningPid(name);
        out << (pid ? QStringLiteral("running %1").arg(pid) : QStringLiteral("stopped")) << Qt::endl;
        return pid ? 0 : 2;
    } else {
        err << usage << Qt::endl;
        return 3;
    }
    (r.ok() ? out : err) << r.message << Qt::endl;
    switch (r.outcome) {
        case Outcome::Done:
            return 0;
        case Outcome::AlreadyDone:
            return 2;
        case Outcome::Failed:
            break;
    }
    return 1;
}

}  // namespace service
