// The service layer against a real MariaDB started and stopped as a daemon.
#include "platform/odbc/Odbc.h"
#include "platform/service/Service.h"
#include "tests/server/DbInstallation.h"

#include <gtest/gtest.h>

#include <QTextStream>

#include <sys/wait.h>

using service::Outcome;
using service::ServiceManager;

namespace {

// Each test gets its own database installation, with the service definitions kept in a folder
// under the installation's root; the ASSERT in SetUp stops the test before initialise if the
// temporary directory could not be made.
class ServiceDb : public ::testing::Test {
protected:
    testdb::DbInstallation db;
    QString services;
    void SetUp() override {
        ASSERT_TRUE(db.tmp.isValid());
        services = db.root + QStringLiteral("/services");
        db.initialise(services);
    }
};

// Walks one service through its whole life, and checks that every step repeated on the same state
// answers AlreadyDone rather than Failed or Done.
TEST_F(ServiceDb, RegisterStartConnectStopRemove) {
    ServiceManager m(services);
    const QString cmd = service::serverCommand(db.optionFile);
    // Starting a name that was never installed is a failure, not an AlreadyDone.
    EXPECT_EQ(m.start("mysql").outcome, Outcome::Failed) << "not registered yet";

    ASSERT_EQ(m.install("mysql", cmd).outcome, Outcome::Done);
    EXPECT_EQ(m.install("mysql", "/bin/false").outcome, Outcome::AlreadyDone);
    // The definition is looked up as "MySQL" though installed as "mysql", so names match in any
    // case.
    ASSERT_TRUE(m.definition("MySQL"));
    EXPECT_EQ(m.definition("MySQL")->imagePath, cmd) << "a second install keeps the first";

    const auto started = m.start("mysql");
    ASSERT_EQ(started.outcome, Outcome::Done) << started.message.toStdString();
    // After a Done start the manager knows a nonzero pid, and serversOf finds exactly that one
    // server for the option file, so no second server was launched.
    const long long pid = m.runningPid("mysql");
    ASSERT_NE(pid, 0);
    EXPECT_EQ(testdb::serversOf(db.optionFile), QList<long long>{pid});
    {
        // The block closes the connection before the server is stopped below.
        odbc::Connection c;
        c.open(db.directConnection());
        // The query answering 0 shows the server is up and the installation's schema is reachable
        // over the direct connection.
        EXPECT_EQ(c.scalar("SELECT COUNT(*) FROM verezover.tb_user").toLongLong(), 0);
    }

    // Starting a started service changes nothing.
    EXPECT_EQ(m.start("mysql").outcome, Outcome::AlreadyDone);
    EXPECT_EQ(m.runningPid("mysql"), pid);

    // A Done stop must leave no live process, no server for the option file, and an endpoint that
    // refuses connections; stopping again is then AlreadyDone.
    ASSERT_EQ(m.stop("mysql").outcome, Outcome::Done);
    EXPECT_FALSE(service::processAlive(pid));
    EXPECT_TRUE(testdb::serversOf(db.optionFile).isEmpty());
    EXPECT_FALSE(service::acceptsConnections(service::readEndpoint(db.optionFile)));
    EXPECT_EQ(m.stop("mysql").outcome, Outcome::AlreadyDone);

    // Remove unregisters the name; a second remove is AlreadyDone.
    ASSERT_EQ(m.remove("mysql").outcome, Outcome::Done);
    EXPECT_FALSE(m.isRegistered("mysql"));
    EXPECT_EQ(m.remove("mysql").outcome, Outcome::AlreadyDone);
}

// Remove on a running service still returns Done, and no server of the option file is left
// running.
TEST_F(ServiceDb, RemovingARunningServiceStopsItFirst) {
    ServiceManager m(services);
    ASSERT_TRUE(m.install("mysql", service::serverCommand(db.optionFile)).ok());
    ASSERT_EQ(m.start("mysql").outcome, Outcome::Done);
    ASSERT_FALSE(testdb::serversOf(db.optionFile).isEmpty());
    EXPECT_EQ(m.remove("mysql").outcome, Outcome::Done);
    EXPECT_TRUE(testdb::serversOf(db.optionFile).isEmpty());
}

// A server that cannot start is reported, with the reason from its log, and
// leaves no process behind.
TEST_F(ServiceDb, FailedStartsLeaveNoProcess) {
    ServiceManager m(services);
    ASSERT_TRUE(m.install("mysql", service::serverCommand(db.optionFile)).ok());

    // The unknown option is written just before the [client] line, so it lands in the section that
    // precedes it; the failed start must name it in its message, taken from the server log.
    db.writeOptions(db.goodOptions().replace("[client]", "no_such_variable_at_all=1\n[client]"));
    auto r = m.start("mysql");
    EXPECT_EQ(r.outcome, Outcome::Failed);
    EXPECT_TRUE(r.message.contains("no_such_variable_at_all")) << r.message.toStdString();
    EXPECT_TRUE(testdb::serversOf(db.optionFile).isEmpty());
    EXPECT_FALSE(m.isRunning("mysql"));

    // The port is taken by somebody else.
    db.writeOptions(db.goodOptions());
    // A listening socket on loopback at the server's own port keeps the port busy while the
    // service starts.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(db.port));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(fd, 1), 0);
    // The socket is closed only after the start has returned, so the whole start sees the port as
    // taken.
    r = m.start("mysql");
    ::close(fd);
    EXPECT_EQ(r.outcome, Outcome::Failed);
    EXPECT_TRUE(r.message.contains("port", Qt::CaseInsensitive)) << r.message.toStdString();
    EXPECT_TRUE(testdb::serversOf(db.optionFile).isEmpty());

    // With the port free again the same service starts.
    EXPECT_EQ(m.start("mysql").outcome, Outcome::Done);
    // The service is stopped so the test leaves no server process behind.
    EXPECT_EQ(m.stop("mysql").outcome, Outcome::Done);
}

}  // namespace

// No database needed below.

TEST(Service, AStartThatNeverAnswersIsEndedAtTheTimeOut) {
    // The script execs sleep, so the started process never opens the socket the option file names,
    // and the start must end at its time-out of 700.
    QTemporaryDir tmp;
    const QString script = tmp.filePath("slow");
    ASSERT_TRUE(testdb::writeFile(script, "#!/bin/sh\nexec sleep 600\n"));
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString options = tmp.filePath("my.ini");
    // The socket path points into the temporary folder where nothing ever creates it.
    ASSERT_TRUE(testdb::writeFile(options, "[mysqld]\nsocket=" + tmp.filePath("none.sock").toUtf8() + "\n"));
    ServiceManager m(tmp.filePath("services"));
    // quoteArg keeps the script path one word even if the temporary path holds blanks.
    ASSERT_TRUE(m.install("slow", service::quoteArg(script) + " --defaults-file=" + options).ok());
    const auto r = m.start("slow", 700);
    EXPECT_EQ(r.outcome, Outcome::Failed);
    QFile pidFile(m.pidPath("slow"));
    EXPECT_FALSE(pidFile.exists()) << "the pid file of an ended start is removed";
    // Nothing of it runs on: no live "sleep 600" child of ours under that script.
    for (const QString& p : QDir("/proc").entryList(QDir::Dirs)) {
        QFile f("/proc/" + p + "/cmdline");
        if (f.open(QIODevice::ReadOnly) && f.readAll() == QByteArray("sleep\0"
                                                                     "600\0",
                                                                     10)) {
            EXPECT_FALSE(service::processAlive(p.toLongLong())) << "stray sleep " << p.toStdString();
        }
    }
}

// A forked child that exits at once stays in the process table until it is reaped; the loop waits
// up to 200 × 10 ms = 2 s for its state to read Z.
TEST(Service, AZombieIsNotAlive) {
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ASSERT_GT(child, 0);
    // Not reaped yet: the process table still holds it, but it runs no more.
    for (int i = 0; i < 200; ++i) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(child));
        // In /proc/<pid>/stat the state letter follows the command name in parentheses, hence ") Z
        // ".
        if (stat.open(QIODevice::ReadOnly) && stat.readAll().contains(") Z "))
            break;
        QThread::msleep(10);
    }
    // kill with signal 0 still succeeds on the unreaped zombie, yet processAlive must call it
    // dead; the test's own pid serves as the live control.
    EXPECT_EQ(::kill(child, 0), 0);
    EXPECT_FALSE(service::processAlive(child));
    EXPECT_TRUE(service::processAlive(::getpid()));
    ::waitpid(child, nullptr, 0);
    EXPECT_FALSE(service::processAlive(child));
}

// writeValue needs an existing definition and never creates one; value names match in any case; a
// line break in the data is refused, as is "Start" written as kRegSz, and neither refusal changes
// the stored ImagePath.
TEST(Service, WriteValueOpensOnlyAnExistingDefinition) {
    QTemporaryDir tmp;
    ServiceManager m(tmp.filePath("services"));
    EXPECT_FALSE(m.writeValue("mysql", "ImagePath", "/x", service::kRegSz));
    EXPECT_FALSE(QFile::exists(m.definitionPath("mysql")));

    ASSERT_TRUE(m.install("mysql", "/usr/sbin/mariadbd").ok());
    EXPECT_TRUE(m.writeValue("mysql", "imagepath", "/a b/mariadbd --defaults-file=/c", service::kRegSz));
    EXPECT_EQ(m.definition("mysql")->imagePath, "/a b/mariadbd --defaults-file=/c");
    EXPECT_EQ(m.definition("mysql")->imagePathType, service::kRegSz);
    EXPECT_FALSE(m.writeValue("mysql", "ImagePath", "/x\nImagePath=/y", service::kRegSz))
        << "a line break would forge a second value";
    EXPECT_FALSE(m.writeValue("mysql", "Start", "2", service::kRegSz));
    EXPECT_EQ(m.definition("mysql")->imagePath, "/a b/mariadbd --defaults-file=/c");
    // Names that would leave the service folder are refused.
    EXPECT_FALSE(m.install("../evil", "/bin/true").ok());
    EXPECT_FALSE(m.isRegistered("../mysql"));
}

// Each argument quoted by quoteArg comes back from QProcess::splitCommand as a single word, blanks
// and quotes intact; serverCommand's option file survives the same round trip, and its first word
// is an executable file.
TEST(Service, CommandLinesKeepBlanksAndQuotes) {
    for (const QString& arg : {QString("plain"), QString("/a b/c"), QString("say \"hi\"")}) {
        const QStringList back = QProcess::splitCommand("prog " + service::quoteArg(arg) + " end");
        ASSERT_EQ(back.size(), 3) << arg.toStdString();
        EXPECT_EQ(back.at(1), arg);
    }
    const QString cmd = service::serverCommand("/my dir/my.ini");
    EXPECT_EQ(service::optionFileOf(QProcess::splitCommand(cmd)), "/my dir/my.ini");
    EXPECT_TRUE(QFileInfo(QProcess::splitCommand(cmd).first()).isExecutable());
}

// Only server sections are read ([mariadbd], [mysqld], [server] and [mysqld-10.11] here); keys in
// [client] or before any section are ignored; blanks around "=", double or single quotes and
// log-error with a dash are all accepted. Port defaults to 3306, socket and log to empty, also for
// a missing file.
TEST(Service, EndpointFromOptionFile) {
    QTemporaryDir tmp;
    struct Case {
        const char* text;
        const char* socket;
        int port;
        const char* log;
    };
    const Case cases[] = {
        {"[mariadbd]\nsocket=/s\nport=4000\nlog_error=/l\n", "/s", 4000, "/l"},
        {"[client]\nsocket=/c\nport=1\n[mysqld]\nsocket = \"/q s\"\n", "/q s", 3306, ""},
        {"# no section\nsocket=/x\n[server]\nport=5\n", "", 5, ""},
        {"[mysqld-10.11]\nlog-error='/e'\n", "", 3306, "/e"},
    };
    for (const Case& c : cases) {
        const QString f = tmp.filePath("my.ini");
        ASSERT_TRUE(testdb::writeFile(f, c.text));
        const auto e = service::readEndpoint(f);
        EXPECT_EQ(e.socket, c.socket) << c.text;
        EXPECT_EQ(e.port, c.port) << c.text;
        EXPECT_EQ(e.logError, c.log) << c.text;
    }
    EXPECT_EQ(service::readEndpoint(tmp.filePath("missing.ini")).port, 3306);
}

// Exit codes as the steps show: 3 for no arguments, an unknown verb or install without a command;
// 1 for status of an unknown service and a failed start; 0 for done; 2 when already done or not
// running. The "--services=dir" form works like "--services dir".
TEST(Service, ToolExitCodes) {
    QTemporaryDir tmp;
    const QString dir = tmp.filePath("services");
    QString outText, errText;
    QTextStream out(&outText), err(&errText);
    struct Step {
        QStringList args;
        int code;
    };
    const QList<Step> steps = {
        {{}, 3},
        {{"--services", dir, "frobnicate", "mysql"}, 3},
        {{"--services", dir, "install", "mysql"}, 3},
        {{"--services", dir, "status", "mysql"}, 1},
        {{"--services", dir, "install", "mysql", tmp.path()}, 0},
        {{"--services=" + dir, "install", "mysql", tmp.path()}, 2},
        {{"--services", dir, "status", "mysql"}, 2},
        {{"--services", dir, "stop", "mysql"}, 2},
        {{"--services", dir, "remove", "mysql"}, 0},
        {{"--services", dir, "remove", "mysql"}, 2},
        {{"--services", dir, "start", "mysql"}, 1},
    };
    // All steps write into the same two streams, so errText gathers every message and "usage" is
    // checked once at the end.
    for (const Step& s : steps)
        EXPECT_EQ(service::runTool(s.args, out, err), s.code) << s.args.join(' ').toStdString();
    EXPECT_TRUE(errText.contains("usage"));
}
