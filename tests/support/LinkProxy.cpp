/*
 * Forwards each loopback connection to the target port from one poll thread. It queues bytes per
 * direction and reads the packet framing only to log statement texts and to spot the marked one.
 * Client packets are put together whole; the server stream is walked header by header, keeping
 * only what maps a prepare's reply id to its text. Public calls set atomics or fields guarded by
 * the mutex, then write a byte to the pipe so the blocked poll returns and rebuilds its set.
 */
#include "tests/support/LinkProxy.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <vector>

namespace {

// Command bytes of a text query, a prepare and an execution; other commands are forwarded but
// never logged.
constexpr char kQuery = 0x03, kPrepare = 0x16, kExecute = 0x17;
// A 1 MiB cap per direction: a side is not read while the queue towards the other side is this
// full.
constexpr qsizetype kMaxPending = 1 << 20;

// Reads an unsigned little-endian value of n bytes, the form of packet lengths and statement ids:
// the bytes 10 00 00 give 16.
quint32 le(const char* p, int n) {
    quint32 v = 0;
    for (int i = n - 1; i >= 0; --i)
        v = v << 8 | quint8(p[i]);
    return v;
}

void nonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

// Writes what the socket takes now; false when the link is gone.
bool flush(int fd, QByteArray& out) {
    while (!out.isEmpty()) {
        // MSG_NOSIGNAL turns a send to a closed peer into an error instead of a SIGPIPE that would
        // end the test process.
        const ssize_t n = ::send(fd, out.constData(), size_t(out.size()), MSG_NOSIGNAL);
        if (n < 0)
            return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        out.remove(0, n);
    }
    return true;
}

}  // namespace

// One client connection and its server connection, owned by run() and touched only by the proxy
// thread.
struct LinkProxy::Link {
    int client = -1, server = -1;
    QByteArray toClient, toServer;
    QByteArray clientPacket;  // the client's packet being read, whole
    // The server's stream, read header by header: only the start of the
    // reply to a prepare is kept (it names the statement's id).
    QByteArray serverHead;
    quint32 serverSkip = 0;
    // The text of a prepare that is waiting for its reply, and the text of the latest prepare,
    // which serves executions with id -1.
    QByteArray preparing, lastPrepared;
    std::map<quint32, QByteArray> prepared;
    // dropping: the marked statement went out, so server bytes are discarded; frozen: the link is
    // no longer polled; gone: the link is closed at the end of the pass.
    bool dropping = false, frozen = false, gone = false;
};

LinkProxy::LinkProxy(int targetPort) : targetPort_(targetPort) {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Any failure leaves port_ at 0 and starts no thread, so the destructor only closes what was
    // opened.
    if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(listenFd_, 16) != 0 || ::pipe(wakePipe_) != 0)
        return;
    socklen_t len = sizeof a;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    nonBlocking(wakePipe_[0]);
    thread_ = std::thread([this] { run(); });
}

LinkProxy::~LinkProxy() {
    // stop_ is set before the wake so the returning poll sees it; descriptors are closed only
    // after the join, once no thread uses them.
    stop_ = true;
    wake();
    if (thread_.joinable())
        thread_.join();
    for (int fd : {listenFd_, wakePipe_[0], wakePipe_[1]})
        if (fd >= 0)
            ::close(fd);
}

void LinkProxy::wake() {
    if (wakePipe_[1] >= 0) {
        const char b = 1;
        [[maybe_unused]] ssize_t n = ::write(wakePipe_[1], &b, 1);
    }
}

void LinkProxy::freeze() {
    frozen_ = true;
    wake();
}

void LinkProxy::thaw() {
    frozen_ = false;
    // release_ makes the next pass close links frozen after a dropped reply; links stopped only by
    // freeze() simply resume.
    release_ = true;
    wake();
}

// Only one marker is pending at a time: a new call replaces it, and fromClient clears it at its
// first match, so only one link drops.
void LinkProxy::dropReplyTo(const QByteArray& marker, Then then) {
    std::lock_guard<std::mutex> g(m_);
    marker_ = marker;
    then_ = then;
    dropped_ = false;
}

QByteArrayList LinkProxy::statements() const {
    std::lock_guard<std::mutex> g(m_);
    return statements_;
}

int LinkProxy::countStatements(const QByteArray& containing) const {
    int n = 0;
    for (const QByteArray& s : statements())
        n += s.contains(containing) ? 1 : 0;
    return n;
}

void LinkProxy::run() {
    std::vector<std::unique_ptr<Link>> links;
    // A whole packet of the client: a statement that runs is recorded and,
    // when it is the one marked, its reply will be thrown away.
    const auto fromClient = [this](Link& l, const QByteArray& packet) {
        if (packet.size() < 5 || packet[3] != 0)  // sequence 0 starts a command
            return;
        const char command = packet[4];
        QByteArray text;
        if (command == kQuery) {
            text = packet.mid(5);
        } else if (command == kPrepare) {
            // A prepare is not logged as run; its text waits for the id in the server's reply.
            l.preparing = l.lastPrepared = packet.mid(5);
            return;
        } else if (command == kExecute && packet.size() >= 9) {
            // Id -1 runs the statement prepared just before, sent with it.
            const quint32 id = le(packet.constData() + 5, 4);
            text = id == 0xffffffffu ? l.lastPrepared : l.prepared[id];
        } else {
            return;
        }
        std::lock_guard<std::mutex> g(m_);
        statements_ << text;
        if (!marker_.isEmpty() && text.contains(marker_)) {
            marker_.clear();
            l.dropping = true;
        }
    };
    // Walks the server's bytes across reads: a 4-byte header gives the payload length, and that
    // many bytes are then skipped. While a prepare is pending, the first 9 bytes of the packet are
    // kept.
    const auto fromServer = [](Link& l, const char* p, qsizetype n) {
        while (n > 0) {
            if (l.serverSkip > 0) {
                const qsizetype k = std::min<qsizetype>(n, l.serverSkip);
                if (!l.preparing.isEmpty() && l.serverHead.size() < 9)
                    l.serverHead.append(p, std::min<qsizetype>(k, 9 - l.serverHead.size()));
                l.serverSkip -= quint32(k);
                p += k;
                n -= k;
                if (l.serverSkip == 0 && !l.preparing.isEmpty()) {
                    // The first packet of the reply to a prepare: OK, id.
                    if (l.serverHead.size() >= 9 && l.serverHead[4] == 0)
                        l.prepared[le(l.serverHead.constData() + 5, 4)] = l.preparing;
                    l.preparing.clear();
                }
                if (l.serverSkip == 0)
                    l.serverHead.clear();
                continue;
            }
            const qsizetype k = std::min<qsizetype>(n, 4 - l.serverHead.size());
            l.serverHead.append(p, k);
            p += k;
            n -= k;
            if (l.serverHead.size() == 4) {
                l.serverSkip = le(l.serverHead.constData(), 3);
                if (l.serverSkip == 0)
                    l.serverHead.clear();
            }
        }
    };
    char buf[65536];
    while (!stop_) {
        std::vector<pollfd> fds{{wakePipe_[0], POLLIN, 0}};
        std::vector<std::pair<Link*, bool>> owners{{nullptr, false}};
        // One snapshot per pass: while frozen, only the wake pipe is polled, so nothing is
        // accepted, read or written.
        const bool frozen = frozen_;
        if (!frozen)
            fds.push_back({listenFd_, POLLIN, 0}), owners.push_back({nullptr, false});
        for (auto& l : links) {
            if (frozen || l->frozen)
                continue;
            short c = l->toClient.isEmpty() ? 0 : POLLOUT, s = l->toServer.isEmpty() ? 0 : POLLOUT;
            if (l->toServer.size() < kMaxPending)
                c |= POLLIN;
            if (l->toClient.size() < kMaxPending)
                s |= POLLIN;
            fds.push_back({l->client, c, 0}), owners.push_back({l.get(), true});
            fds.push_back({l->server, s, 0}), owners.push_back({l.get(), false});
        }
        if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR)
            break;
        if (fds[0].revents & POLLIN)
            while (::read(wakePipe_[0], buf, sizeof buf) > 0) {
            }
        for (size_t i = 1; i < fds.size(); ++i) {
            if (!fds[i].revents)
                continue;
            Link* l = owners[i].first;
            // Index 0 is the wake pipe, so a null owner from index 1 on is the listener.
            if (!l) {
                const int c = ::accept(listenFd_, nullptr, nullptr);
                if (c < 0)
                    continue;
                const int s = ::socket(AF_INET, SOCK_STREAM, 0);
                sockaddr_in a{};
                a.sin_family = AF_INET;
                a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                a.sin_port = htons(quint16(targetPort_));
                if (s < 0 || ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
                    ::close(c);
                    if (s >= 0)
                        ::close(s);
                    continue;
                }
                nonBlocking(c);
                nonBlocking(s);
                auto link = std::make_unique<Link>();
                link->client = c;
                link->server = s;
                links.push_back(std::move(link));
                continue;
            }
            if (l->gone || l->frozen)
                continue;
            const bool isClient = owners[i].second;
            const int fd = isClient ? l->client : l->server;
            if (fds[i].revents & POLLOUT)
                l->gone |= !flush(fd, isClient ? l->toClient : l->toServer);
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            // At end of stream or on an error, what is queued for the other side gets one last
            // try, and the link then closes at the end of the pass.
            if (n <= 0) {
                flush(isClient ? l->server : l->client, isClient ? l->toServer : l->toClient);
                l->gone = true;
                continue;
            }
            if (isClient) {
                l->toServer.append(buf, n);
                l->clientPacket.append(buf, n);
                // Client bytes are forwarded unchanged, while the copy is cut into whole packets;
                // for example, the header 05 00 00 00 makes a 9-byte packet.
                while (l->clientPacket.size() >= 4) {
                    const qsizetype whole = 4 + qsizetype(le(l->clientPacket.constData(), 3));
                    if (l->clientPacket.size() < whole)
                        break;
                    fromClient(*l, l->clientPacket.left(whole));
                    l->clientPacket.remove(0, whole);
                }
                l->gone |= !flush(l->server, l->toServer);
            } else if (l->dropping) {
                // The reply reached this far and is lost on the wire.
                dropped_ = true;
                std::lock_guard<std::mutex> g(m_);
                // Close ends the link at the end of this pass; Freeze keeps it open and unpolled
                // until thaw().
                if (then_ == Then::Close)
                    l->gone = true;
                else
                    l->frozen = true;
            } else {
                fromServer(*l, buf, n);
                l->toClient.append(buf, n);
                l->gone |= !flush(l->client, l->toClient);
            }
        }
        if (release_.exchange(false))
            for (auto& l : links)
                l->gone |= l->frozen;  // its reply is lost: the link goes
        for (auto it = links.begin(); it != links.end();) {
            if ((*it)->gone) {
                ::close((*it)->client);
                ::close((*it)->server);
                it = links.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& l : links) {
        ::close(l->client);
        ::close(l->server);
    }
}
