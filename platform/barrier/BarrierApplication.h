#pragma once
// The application object of both programs. It is the last line behind every
// event handler: an exception that a handler did not trap is shown in a
// critical box with the program's title, and the program goes on with the
// next event instead of ending (and losing every open window).

#include <QApplication>
#include <QString>

class BarrierApplication : public QApplication {
    Q_OBJECT
public:
    // title: the title of the box (the client's application title, the
    // server's title).
    BarrierApplication(int& argc, char** argv, QString title);

    bool notify(QObject* receiver, QEvent* event) override;

private:
    void report(const QString& description);

    QString title_;
    bool reporting_ = false;
};
