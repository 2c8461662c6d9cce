#include "FakeMysqlServer.h"
#include <QElapsedTimer>
#include <arpa/inet.h>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace testsupport {

namespace {

constexpr quint32 kLongPassword = 0x1, kConnectWithDb = 0x8, kProtocol41 = 0x200, kSsl = 0x800, kTransactions = 0x2000,
                  kSecureConnection = 0x8000, kPluginAuth = 0x80000;

QByteArray packet(quint8 seq, const QByteArray &payload)
{
    QByteArray p;
    const auto n = quint32(payload.size());
    p += char(n & 0xff);
    p += char((n >> 8) & 0xff);
    p += char((n >> 16) & 0xff);
    p += char(seq);
    return p + payload;
}

QByteArray le(quint32 v, int bytes)
{
    QByteArray b;
    for (int i = 0; i < bytes; ++i)
        b += char((v >> (8 * i)) & 0xff);
    return b;
}

QByteArray greeting(bool offerTls)
{
    quint32 caps = kLongPassword | kConnectWithDb | kProtocol41 | kTransactions | kSecureConnection | kPluginAuth;
    if (offerTls)
        caps |= kSsl;
    QByteArray g;
    g += char(10);
    g += QByteArrayLiteral("5.7.99-fake");
    g += '\0';
    g += le(7, 4);                      // thread id
    g += QByteArrayLiteral("abcdefgh"); // first part of the scramble
    g += '\0';
    g += le(caps & 0xffff, 2);
    g += char(45); // utf8mb4
    g += le(2, 2); // autocommit
    g += le(caps >> 16, 2);
    g += char(21);
    g += QByteArray(10, '\0');
    g += QByteArrayLiteral("ijklmnopqrst"); // second part of the scramble
    g += '\0';
    g += QByteArrayLiteral("mysql_native_password");
    g += '\0';
    return g;
}

} // namespace

struct FakeMysqlServer::Impl {
    Behaviour behaviour;
    int holdMs;
    int listenFd = -1;
    std::atomic<bool> stopping{false};
    std::atomic<int> clients{0};
    mutable std::mutex m;
    QByteArray received, first;
    std::thread worker;

    // Reads what arrives within waitMs (less when the client closes); false on end of stream.
    bool readSome(int fd, int waitMs, QByteArray *into)
    {
        QElapsedTimer t;
        t.start();
        while (!stopping && t.elapsed() < waitMs) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            char buf[4096];
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0)
                return false;
            std::lock_guard<std::mutex> l(m);
            received.append(buf, int(n));
            if (into)
                into->append(buf, int(n));
            return true;
        }
        return true;
    }

    // One whole packet from the client (its payload), or an empty array when none came.
    QByteArray readPacket(int fd, int waitMs)
    {
        QByteArray buf;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < waitMs) {
            if (buf.size() >= 4) {
                const int n = quint8(buf[0]) | (quint8(buf[1]) << 8) | (quint8(buf[2]) << 16);
                if (buf.size() >= 4 + n)
                    return buf.mid(4, n);
            }
            if (!readSome(fd, 100, &buf))
                break;
        }
        return {};
    }

    void send(int fd, const QByteArray &bytes) { ::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL); }

    void serve(int fd)
    {
        ++clients;
        switch (behaviour) {
        case Behaviour::Silent: {
            QElapsedTimer t;
            t.start();
            while (!stopping && t.elapsed() < holdMs && readSome(fd, 100, nullptr)) {
            }
            break;
        }
        case Behaviour::AskClearPassword: {
            send(fd, packet(0, greeting(false)));
            const QByteArray login = readPacket(fd, 10000);
            {
                std::lock_guard<std::mutex> l(m);
                if (first.isEmpty())
                    first = login;
            }
            if (login.isEmpty())
                break;
            send(fd, packet(2, QByteArray("\xfe") + QByteArrayLiteral("mysql_clear_password") + '\0'));
            readPacket(fd, 5000); // whatever the client answers is recorded
            send(fd, packet(4, QByteArray("\xff\x15\x04#28000", 9) + QByteArrayLiteral("Access denied")));
            break;
        }
        case Behaviour::OfferTls: {
            send(fd, packet(0, greeting(true)));
            const QByteArray p = readPacket(fd, 10000);
            {
                std::lock_guard<std::mutex> l(m);
                if (first.isEmpty())
                    first = p;
            }
            // Whatever follows (a TLS hello, or nothing) is recorded too; then the line is dropped.
            QElapsedTimer t;
            t.start();
            while (t.elapsed() < 2000 && readSome(fd, 100, nullptr)) {
            }
            break;
        }
        }
        ::shutdown(fd, SHUT_RDWR);
        ::close(fd);
    }
};

FakeMysqlServer::FakeMysqlServer(Behaviour b, int holdMs, int port) : d(std::make_unique<Impl>())
{
    d->behaviour = b;
    d->holdMs = holdMs;
    d->listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(d->listenFd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (d->listenFd < 0 || ::bind(d->listenFd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 ||
        ::listen(d->listenFd, 8) != 0) {
        if (port != 0) {
            ::close(d->listenFd);
            d->listenFd = -1;
            return;
        }
        std::fprintf(stderr, "FakeMysqlServer: cannot listen on loopback\n");
        std::abort();
    }
    d->worker = std::thread([impl = d.get()] {
        while (!impl->stopping) {
            pollfd p{impl->listenFd, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const int c = ::accept4(impl->listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (c >= 0)
                impl->serve(c);
        }
    });
}

FakeMysqlServer::~FakeMysqlServer()
{
    if (d->listenFd < 0)
        return;
    d->stopping = true;
    d->worker.join();
    ::close(d->listenFd);
}

bool FakeMysqlServer::isListening() const
{
    return d->listenFd >= 0;
}

int FakeMysqlServer::port() const
{
    sockaddr_in a{};
    socklen_t len = sizeof a;
    ::getsockname(d->listenFd, reinterpret_cast<sockaddr *>(&a), &len);
    return ntohs(a.sin_port);
}

QByteArray FakeMysqlServer::received() const
{
    std::lock_guard<std::mutex> l(d->m);
    return d->received;
}

QByteArray FakeMysqlServer::firstPacket() const
{
    std::lock_guard<std::mutex> l(d->m);
    return d->first;
}

int FakeMysqlServer::connections() const
{
    return d->clients;
}

} // namespace testsupport
