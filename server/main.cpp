// Skev_Server: keeps the database service running from the notification area.
#include "platform/appsetup/AppSetup.h"
#include "platform/barrier/BarrierApplication.h"
#include "platform/logfile/LogFile.h"
#include "platform/service/Service.h"
#include "server/AppIcon.h"
#include "server/Server.h"
#include "server/ServerStartup.h"

#include <QApplication>

int main(int argc, char** argv) {
    appsetup::chineseSystemTimeFormat();
    BarrierApplication app(argc, argv, server::kServerTitle);
    QApplication::setApplicationName(QStringLiteral("Skev_Server"));
    QApplication::setApplicationVersion(
        QStringLiteral("%1.%2.%3").arg(server::kVersionMajor).arg(server::kVersionMinor).arg(server::kVersionRevision));
    // Every window and box of the program shows its icon, not Qt's.
    QApplication::setWindowIcon(server::appIcon());
    if (const auto written = appsetup::writeIconOnRequest(QApplication::arguments(), server::appIcon()))
        return *written;
    appsetup::setUp(app);
    // Closing the window only hides it; the program ends by exit or timer.
    QApplication::setQuitOnLastWindowClosed(false);

    server::ServerState st;
    st.programDir = QApplication::applicationDirPath();
    logfile::start(service::installationFolderOf(st.programDir), QStringLiteral("server"));
    st.inst = server::Installation::load(st.programDir);
    auto window = server::Main(st);
    if (!window)
        return 0;
    return app.exec();
}
