#pragma once
// A TCP proxy between a loopback port of its own and a MariaDB port, standing
// in for a network that stops answering or loses a reply. One thread forwards
// every link; it reads the MariaDB packets going through (3-byte length,
// sequence byte, then the command byte at sequence 0) to find the statements.

#include <QByteArray>
#include <QByteArrayList>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

class LinkProxy {
public:
    // Forwards 127.0.0.1:port() to 127.0.0.1:targetPort; port() is 0 when it
    // could not listen.
    explicit LinkProxy(int targetPort);
    ~LinkProxy();
    LinkProxy(const LinkProxy&) = delete;
    LinkProxy& operator=(const LinkProxy&) = delete;

    int port() const { return port_; }

    // Stops forwarding both ways on every link without closing any; a new
    // link waits in the backlog without the server's greeting. thaw() goes on,
    // and closes a link frozen after a reply was thrown away.
    void freeze();
    void thaw();

    enum class Then { Close, Freeze };
    // The first statement run (a query, or the execution of a prepared one)
    // whose text contains marker goes to the server; the server's reply to it
    // is thrown away, and then the link is closed or frozen (only that link).
    void dropReplyTo(const QByteArray& marker, Then then);
    // True once a reply was thrown away.
    bool dropped() const { return dropped_; }

    // The texts of every statement run through the proxy so far (for a
    // prepared one its text at prepare, counted at each execution).
    QByteArrayList statements() const;
    int countStatements(const QByteArray& containing) const;

private:
    struct Link;
    void run();
    void wake();
    int port_ = 0;
    int targetPort_;
    int listenFd_ = -1;
    int wakePipe_[2] = {-1, -1};
    std::atomic<bool> stop_{false}, frozen_{false}, dropped_{false}, release_{false};
    mutable std::mutex m_;
    QByteArray marker_;
    Then then_ = Then::Close;
    QByteArrayList statements_;
    std::thread thread_;
};
