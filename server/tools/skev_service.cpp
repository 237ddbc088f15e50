// Command-line service control of the database server (install, start, stop,
// remove), run by Skev_Server as a child process for each service command.
#include "platform/service/Service.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    QStringList args = app.arguments();
    args.removeFirst();
    return service::runTool(args, out, err);
}
