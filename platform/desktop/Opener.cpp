#include "platform/desktop/Opener.h"

#include <QCoreApplication>
#include <QMimeDatabase>
#include <QProcess>

#include <optional>

namespace desktop {

namespace {

// Long enough for xdg-open to find out that nothing opens the target; an
// application that is still starting after it counts as opened.
constexpr int kOutcomeWaitMs = 3000;
constexpr int kQueryWaitMs = 10000;

// xdg-mime's answer to `query what argument` (trimmed), nothing when it
// cannot tell (not installed, failed).
std::optional<QString> askXdgMime(const QString& what, const QString& argument) {
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), what, argument});
    if (!p.waitForStarted())
        return std::nullopt;
    if (!p.waitForFinished(kQueryWaitMs)) {
        p.kill();
        p.waitForFinished();
        return std::nullopt;
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return std::nullopt;
    return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
}

bool runXdgOpen(const QString& target, QString* failure) {
    // A file of a type nothing is associated with: xdg-open would search for
    // seconds (longer than the wait below) before it gives up.
    if (target.startsWith(QLatin1Char('/'))) {
        // Qt knows the type by the file's name when it finds the desktop's
        // type database (in XDG_DATA_DIRS); else xdg-mime looks at the file.
        const QMimeType known = QMimeDatabase().mimeTypeForFile(target, QMimeDatabase::MatchExtension);
        const QString type = known.isValid() && !known.isDefault()
                                 ? known.name()
                                 : askXdgMime(QStringLiteral("filetype"), target).value_or(QString());
        // The application the desktop opens files of this type with: empty
        // when none is associated; unknown (xdg-mime cannot tell) leaves the
        // decision to xdg-open.
        if (!type.isEmpty() && askXdgMime(QStringLiteral("default"), type) == QString()) {
            if (failure)
                *failure = QStringLiteral("no application is associated with ") + type;
            return false;
        }
    }
    auto* p = new QProcess(QCoreApplication::instance());
    p->setProcessChannelMode(QProcess::MergedChannels);
    p->setStandardInputFile(QProcess::nullDevice());
    p->start(QStringLiteral("xdg-open"), {target});
    if (!p->waitForStarted()) {
        if (failure)
            *failure = QStringLiteral("xdg-open: ") + p->errorString();
        delete p;
        return false;
    }
    if (!p->waitForFinished(kOutcomeWaitMs)) {
        // The application runs in xdg-open's place: leave both running and
        // drop what they print.
        QObject::connect(p, &QProcess::readyRead, p, [p] { p->readAll(); });
        QObject::connect(p, &QProcess::finished, p, &QObject::deleteLater);
        p->readAll();
        return true;
    }
    const bool ok = p->exitStatus() == QProcess::NormalExit && p->exitCode() == 0;
    if (!ok && failure) {
        const QString said = QString::fromLocal8Bit(p->readAll()).trimmed();
        *failure = said.isEmpty() ? QStringLiteral("xdg-open: exit code %1").arg(p->exitCode())
                                  : said.section(QLatin1Char('\n'), -1);
    }
    delete p;
    return ok;
}

Opener& current() {
    static Opener o = runXdgOpen;
    return o;
}

}  // namespace

bool openWithDefaultApp(const QString& target, QString* failure) { return current()(target, failure); }

Opener setOpener(Opener opener) {
    Opener previous = current();
    current() = std::move(opener);
    return previous;
}

QString addressNotOpenedText(const QString& address) {
    return QStringLiteral("没有浏览器能打开在线帮助的网址：") + QStringLiteral("\r\n") + address;
}

}  // namespace desktop
