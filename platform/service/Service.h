#pragma once
// Database service control in place of a service manager: a registered service
// is a definition file "<services>/<name>.service" holding its name and its
// start command (the "ImagePath" value). Start runs that command as a daemon
// (start-stop-daemon, pid file "<name>.pid") and returns once the server takes
// connections or has died; stop ends the process and waits for it; remove
// deletes the definition. Starting a started service or stopping a stopped one
// changes nothing, as with the commands this stands in for.
//
// The command-line tool skev_service (runTool) offers these as commands, so the
// server program runs real processes for them.

#include <QString>
#include <QStringList>

#include <optional>

class QTextStream;

namespace service {

enum class Outcome {
    Done,         // the command did what it says
    AlreadyDone,  // nothing to do: already registered / running / stopped
    Failed,
};

struct Result {
    Outcome outcome = Outcome::Failed;
    QString message;
    bool ok() const { return outcome != Outcome::Failed; }
};

// The value types of the stand-in registry value.
constexpr const char* kRegSz = "REG_SZ";
constexpr const char* kRegExpandSz = "REG_EXPAND_SZ";

struct Definition {
    QString name;
    QString imagePath;      // the start command line
    QString imagePathType;  // kRegSz or kRegExpandSz
};

// Where a database server listens, read from its option file.
struct Endpoint {
    QString socket;  // empty: none configured
    int port = 3306;
    QString logError;
};

class ServiceManager {
public:
    explicit ServiceManager(QString servicesDir);

    const QString& servicesDir() const { return dir_; }
    QString definitionPath(const QString& name) const;
    QString pidPath(const QString& name) const;
    QString outputPath(const QString& name) const;

    bool isRegistered(const QString& name) const;
    std::optional<Definition> definition(const QString& name) const;
    // pid of the service's live process, 0 when it does not run.
    long long runningPid(const QString& name) const;
    bool isRunning(const QString& name) const { return runningPid(name) != 0; }

    // Registers name with the start command; an existing definition is kept.
    Result install(const QString& name, const QString& command);
    // Writes one value into an existing definition (never creates one).
    bool writeValue(const QString& name, const QString& item, const QString& value, const QString& type);
    // Runs the start command as a daemon and waits until it takes connections,
    // dies, or timeoutMs passes (then it is ended: no stray process).
    Result start(const QString& name, int timeoutMs = 120000);
    // Ends the running process (TERM, after timeoutMs KILL) and waits for it.
    Result stop(const QString& name, int timeoutMs = 120000);
    // Deletes the definition; a running service is stopped first so that no
    // database process outlives its registration.
    Result remove(const QString& name);

private:
    QString dir_;
};

// The database server program of this computer (mariadbd), empty when none.
QString databaseServerProgram();
// Its start command for an option file: "<mariadbd> --defaults-file=<file>".
QString serverCommand(const QString& optionFile);
// Quotes an argument for a command line when it holds blanks or quotes.
QString quoteArg(const QString& arg);
// The --defaults-file= of a command line, empty when it has none.
QString optionFileOf(const QStringList& args);
// Socket, port and error log from an option file's server sections.
Endpoint readEndpoint(const QString& optionFile);
// True when something takes connections at the endpoint (socket, else TCP port).
bool acceptsConnections(const Endpoint& e);
// True when pid names a live (not zombie) process.
bool processAlive(long long pid);

// The installation folder of a program folder: the folder itself when it holds
// installation.ini, else its parent. Services live in "<installation>/services".
QString installationFolderOf(const QString& programDir);

// skev_service [--services DIR] install NAME FOLDER | start NAME | stop NAME |
//              remove NAME | status NAME
// Returns the exit code: 0 done, 2 nothing to do, 1 failed, 3 usage.
int runTool(const QStringList& args, QTextStream& out, QTextStream& err);

}  // namespace service
