#pragma once
// Collects every log line while it lives ("category: text"), so a test can look
// for the line a swallowed error leaves and for what must never be logged.

#include <QMessageLogContext>
#include <QStringList>

#include <utility>

class LogCapture {
public:
    LogCapture() : previous_(qInstallMessageHandler(&LogCapture::handle)) { lines().clear(); }
    ~LogCapture() { qInstallMessageHandler(previous_); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    static QStringList& lines() {
        static QStringList all;
        return all;
    }
    // The lines of one category, without the category.
    static QStringList of(const QString& category) {
        QStringList out;
        const QString prefix = category + QStringLiteral(": ");
        for (const QString& l : std::as_const(lines()))
            if (l.startsWith(prefix))
                out << l.mid(prefix.size());
        return out;
    }

private:
    static void handle(QtMsgType, const QMessageLogContext& context, const QString& text) {
        lines() << QString::fromUtf8(context.category ? context.category : "default") + QStringLiteral(": ") + text;
    }

    QtMessageHandler previous_;
};
