/*
 * Forwards loopback clients to a MySQL server at a given host and port, splitting both directions
 * into protocol packets to learn the text of each query and each prepared-statement execution. The
 * constructor's acceptor thread starts one serve thread per client. serve connects upstream, then
 * multiplexes both sockets with poll and logs statements through record under the shared mutex.
 * cutAfter stores a prefix; the first logged statement matching it clears the prefix and marks its
 * connection. That connection's next server bytes are then discarded, cut is set and both sides
 * are shut down. The destructor raises stopping, which every loop checks after its 50 ms poll.
 */
#include "CuttingProxy.h"
#include <arpa/inet.h>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace testsupport {

namespace {

// stderr is flushed before abort, which ends the process without normal cleanup.
[[noreturn]] void die(const char *why)
{
    std::fprintf(stderr, "CuttingProxy: %s\n", why);
    std::fflush(stderr);
    std::abort();
}

// Leading spaces, tabs and line breaks of text are skipped, so "  select 1" starts with "SELECT";
// an empty start matches any text.
bool startsWithNoCase(const QByteArray &text, const QByteArray &start)
{
    qsizetype i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n'))
        ++i;
    return text.mid(i, start.size()).compare(start, Qt::CaseInsensitive) == 0;
}

quint32 le32(const char *p)
{
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    return quint32(u[0]) | quint32(u[1]) << 8 | quint32(u[2]) << 16 | quint32(u[3]) << 24;
}

// Splits a byte stream into protocol packets: three bytes of length, one of sequence, payload.
struct Packets {
    QByteArray pending;
    // The next whole packet (header included), or an empty array when it has not all arrived.
    QByteArray next()
    {
        if (pending.size() < 4)
            return {};
        const qsizetype len =
            qsizetype(quint8(pending[0])) | qsizetype(quint8(pending[1])) << 8 | qsizetype(quint8(pending[2])) << 16;
        // Example: a header of 03 00 00 00 needs 7 bytes buffered; with fewer, everything stays
        // pending.
        if (pending.size() < 4 + len)
            return {};
        QByteArray p = pending.left(4 + len);
        pending.remove(0, 4 + len);
        return p;
    }
};

bool sendAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

} // namespace

struct CuttingProxy::Impl {
    QString host;
    int targetPort = 0;
    int listenFd = -1;
    std::atomic<bool> stopping{false};
    // Counts every accepted client, including those whose upstream connection then fails.
    std::atomic<int> accepted{0};
    std::atomic<bool> cut{false};
    // Mutable so that the const accessors can lock it; it guards armed, seen and fds.
    mutable std::mutex m;
    QByteArray armed; // empty: nothing to cut
    QByteArrayList seen;
    // Client and upstream sockets of all connections; serve only shuts them down, and the
    // destructor closes them.
    std::vector<int> fds;
    std::vector<std::thread> threads;
    std::thread acceptor;

    // Every statement is logged, armed or not; a match clears armed, so one cutAfter marks only
    // one statement on one connection.
    void record(const QByteArray &statement, bool *cutThis)
    {
        std::lock_guard<std::mutex> l(m);
        seen << statement;
        if (!armed.isEmpty() && startsWithNoCase(statement, armed)) {
            armed.clear();
            *cutThis = true;
        }
    }

    // Tries each resolved address in turn until a connect succeeds; returns -1 when resolution or
    // every connect fails.
    int connectUpstream()
    {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo *res = nullptr;
        if (::getaddrinfo(host.toUtf8().constData(), QByteArray::number(targetPort).constData(), &hints, &res) != 0)
            return -1;
        int fd = -1;
        for (addrinfo *a = res; a && fd < 0; a = a->ai_next) {
            fd = ::socket(a->ai_family, a->ai_socktype, a->ai_protocol);
            if (fd >= 0 && ::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
                ::close(fd);
                fd = -1;
            }
        }
        ::freeaddrinfo(res);
        return fd;
    }

    void serve(int client)
    {
        const int server = connectUpstream();
        // The client is only shut down here; its descriptor stays in fds for the destructor.
        if (server < 0) {
            ::shutdown(client, SHUT_RDWR);
            return;
        }
        {
            std::lock_guard<std::mutex> l(m);
            fds.push_back(server);
        }
        Packets fromClient, fromServer;
        std::map<quint32, QByteArray> prepared; // statement id -> its text
        QByteArray preparing;                   // the text of a prepare whose answer is awaited
        bool awaitingPrepared = false;
        bool cutPending = false;
        std::vector<char> buf(64 * 1024);
        for (;;) {
            pollfd p[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
            // stopping is checked after each poll of at most 50 ms, so the destructor's joins do
            // not wait on idle connections.
            const int ready = ::poll(p, 2, 50);
            if (stopping)
                break;
            if (ready <= 0)
                continue;
            if (p[0].revents) {
                const ssize_t n = ::recv(client, buf.data(), buf.size(), 0);
                if (n <= 0)
                    break;
                fromClient.pending.append(buf.data(), qsizetype(n));
                // A partial packet stays pending until later bytes complete it.
                for (QByteArray pk = fromClient.next(); !pk.isEmpty(); pk = fromClient.next()) {
                    // A command is the first packet a client sends after the server's last answer.
                    if (quint8(pk[3]) == 0 && pk.size() > 4) {
                        const char command = pk[4];
                        const QByteArray body = pk.mid(5);
                        if (command == 0x03) { // a query
                            record(body, &cutPending);
                        } else if (command == 0x16) { // prepare
                            preparing = body;
                            awaitingPrepared = true;
                        } else if (command == 0x17 && body.size() >= 4) { // run a prepared statement
                            const auto it = prepared.find(le32(body.constData()));
                            // An execution of an id the proxy never saw prepared is logged as
                            // empty text.
                            record(it == prepared.end() ? QByteArray() : it->second, &cutPending);
                        } else if (command == 0x19 && body.size() >= 4) { // close a prepared statement
                            prepared.erase(le32(body.constData()));
                        }
                    }
                    // Each packet is inspected before it is forwarded, so the armed statement is
                    // flagged before the server can answer it.
                    if (!sendAll(server, pk))
                        goto done;
                }
            }
            if (p[1].revents) {
                const ssize_t n = ::recv(server, buf.data(), buf.size(), 0);
                if (n <= 0)
                    break;
                // Once the armed statement has gone upstream, the next server bytes on this
                // connection are never forwarded: cut is set and both sides are shut down.
                if (cutPending) {
                    // The server has carried the statement out and answered: the answer is lost.
                    cut = true;
                    break;
                }
                fromServer.pending.append(buf.data(), qsizetype(n));
                for (QByteArray pk = fromServer.next(); !pk.isEmpty(); pk = fromServer.next()) {
                    // Only the first server packet after a prepare is read. A 0x00 status gives
                    // the statement id in payload bytes 1 to 4, hence at least 9 bytes; any other
                    // answer leaves no mapping.
                    if (awaitingPrepared) {
                        if (pk.size() >= 9 && pk[4] == 0x00)
                            prepared[le32(pk.constData() + 5)] = preparing;
                        awaitingPrepared = false;
                    }
                    if (!sendAll(client, pk))
                        goto done;
                }
            }
        }
    // Every exit reaches here; sockets are only shut down, and closing is left to the destructor.
    done:
        ::shutdown(client, SHUT_RDWR);
        ::shutdown(server, SHUT_RDWR);
    }
};

// The address's port is zero, so the proxy binds an ephemeral loopback port; failure aborts the
// process.
CuttingProxy::CuttingProxy(const QString &host, int port) : d(std::make_unique<Impl>())
{
    d->host = host;
    d->targetPort = port;
    d->listenFd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (d->listenFd < 0 || ::bind(d->listenFd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 ||
        ::listen(d->listenFd, 16) != 0)
        die("cannot listen on 127.0.0.1");
    Impl *impl = d.get();
    d->acceptor = std::thread([impl] {
        while (!impl->stopping) {
            pollfd p{impl->listenFd, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const int c = ::accept(impl->listenFd, nullptr, nullptr);
            if (c < 0)
                continue;
            // Counted before the thread starts, so connections() includes clients still being
            // served.
            ++impl->accepted;
            // The lock is needed because serve threads append their upstream sockets to fds.
            std::lock_guard<std::mutex> l(impl->m);
            impl->fds.push_back(c);
            impl->threads.emplace_back([impl, c] { impl->serve(c); });
        }
    });
}

// All threads are joined before any descriptor closes, so no thread uses a released number.
CuttingProxy::~CuttingProxy()
{
    d->stopping = true;
    if (d->acceptor.joinable())
        d->acceptor.join();
    for (std::thread &t : d->threads)
        t.join();
    for (int fd : d->fds)
        ::close(fd);
    if (d->listenFd >= 0)
        ::close(d->listenFd);
}

int CuttingProxy::port() const
{
    sockaddr_in a{};
    socklen_t len = sizeof a;
    ::getsockname(d->listenFd, reinterpret_cast<sockaddr *>(&a), &len);
    return ntohs(a.sin_port);
}

// Replaces any pending prefix and clears cut, so hasCut reflects only this arming.
void CuttingProxy::cutAfter(const QByteArray &statementStart)
{
    std::lock_guard<std::mutex> l(d->m);
    d->armed = statementStart;
    d->cut = false;
}

bool CuttingProxy::hasCut() const
{
    return d->cut;
}

int CuttingProxy::connections() const
{
    return d->accepted;
}

QByteArrayList CuttingProxy::statements() const
{
    std::lock_guard<std::mutex> l(d->m);
    return d->seen;
}

// Matches against a copy from statements(), so the lock is not held while comparing.
int CuttingProxy::count(const QByteArray &statementStart) const
{
    int n = 0;
    for (const QByteArray &s : statements())
        if (startsWithNoCase(s, statementStart))
            ++n;
    return n;
}

} // namespace testsupport
