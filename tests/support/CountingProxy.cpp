/*
 * Relays bytes between loopback clients and a MySQL server on a loopback port, counting the
 * commands clients start and how many of those starts follow an answer from the server. The
 * constructor binds an ephemeral port and starts the acceptor thread. For each client, the
 * acceptor connects upstream and starts two pump threads, one per direction. The client-to-server
 * pump feeds each chunk to that connection's ClientStream under the shared mutex and adds the
 * stream's increments to the totals; the server-to-client pump only raises a flag shared with the
 * other direction.
 */
#include "CountingProxy.h"
#include <arpa/inet.h>
#include <atomic>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace testsupport {

namespace {

// Follows the client's packets (3-byte length, 1-byte sequence number) to see where a command
// starts: a packet with sequence number 0.
struct ClientStream {
    // Zero means the next byte begins a header; a payload can span several chunks, so this count
    // carries across feed calls.
    size_t remaining = 0; // bytes of the current packet still to come
    unsigned char header[4] = {};
    // A chunk may end inside a header, so the partial header bytes wait here until a later call
    // completes all four.
    int headerHave = 0;
    long commands = 0;
    long roundTrips = 0;

    // One chunk as it came off the socket; `turn`: the server spoke since the previous chunk.
    void feed(const char *p, size_t n, bool turn)
    {
        // Only the first packet start in a chunk can be a round trip: a chunk carrying three
        // pipelined commands after the server spoke adds 3 commands but 1 round trip.
        bool first = true;
        while (n > 0) {
            if (remaining == 0) {
                while (headerHave < 4 && n > 0) {
                    header[headerHave++] = static_cast<unsigned char>(*p++);
                    --n;
                }
                if (headerHave < 4)
                    return;
                headerHave = 0;
                // The length is 24-bit little-endian: header bytes 05 00 00 01 give remaining 5
                // and sequence 1, which is not a command start.
                remaining = size_t(header[0]) | size_t(header[1]) << 8 | size_t(header[2]) << 16;
                const bool startsCommand = header[3] == 0;
                // The first payload byte is checked only when it is already in this chunk; a
                // sequence-0 packet beginning with 0x01 counts as neither command nor round trip.
                const bool quit = startsCommand && remaining > 0 && n > 0 && static_cast<unsigned char>(*p) == 0x01;
                if (startsCommand && !quit) {
                    ++commands;
                    if (first && turn)
                        ++roundTrips;
                }
                first = false;
                if (remaining == 0)
                    continue;
            }
            const size_t take = std::min(remaining, n);
            p += take;
            n -= take;
            remaining -= take;
            first = false;
        }
    }
};

// Loops because send may write only part of the buffer; MSG_NOSIGNAL turns a closed peer into a
// failed send rather than SIGPIPE.
bool sendAll(int fd, const char *p, size_t n)
{
    while (n > 0) {
        const ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
        if (w <= 0)
            return false;
        p += w;
        n -= size_t(w);
    }
    return true;
}

} // namespace

struct CountingProxy::Impl {
    int targetPort = 0;
    int listenFd = -1;
    int port = 0;
    std::atomic<bool> stopping{false};
    std::thread acceptor;
    std::mutex m;
    std::vector<std::thread> lanes;
    std::vector<int> sockets;
    long roundTrips = 0, commands = 0;

    void acceptLoop()
    {
        while (!stopping) {
            pollfd p{listenFd, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const int client = ::accept(listenFd, nullptr, nullptr);
            if (client < 0)
                continue;
            const int server = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(uint16_t(targetPort));
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (::connect(server, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
                ::close(client);
                ::close(server);
                continue;
            }
            int one = 1;
            ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            ::setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            auto serverSpoke = std::make_shared<std::atomic<bool>>(false);
            auto stream = std::make_shared<ClientStream>();
            std::lock_guard<std::mutex> l(m);
            sockets.push_back(client);
            sockets.push_back(server);
            // Client to server: counted. Server to client: marks that the server has answered.
            lanes.emplace_back([this, client, server, serverSpoke, stream] {
                pump(client, server, [&](const char *p, size_t n) {
                    std::lock_guard<std::mutex> l(m);
                    const long rt = stream->roundTrips, cmd = stream->commands;
                    // exchange reads and clears the flag in one step, so a chunk counts as a turn
                    // only if the server sent something since the previous client chunk.
                    stream->feed(p, n, serverSpoke->exchange(false));
                    roundTrips += stream->roundTrips - rt;
                    commands += stream->commands - cmd;
                });
            });
            lanes.emplace_back([this, client, server, serverSpoke] {
                pump(server, client, [&](const char *, size_t) { serverSpoke->store(true); });
            });
        }
    }

    // Forwards until the source ends or fails or a send fails, then half-closes the destination
    // while the opposite lane keeps going. seen runs before the chunk goes on, so the server's
    // answer to it cannot set the flag before this chunk's exchange.
    template <class Seen> void pump(int from, int to, Seen seen)
    {
        std::vector<char> buf(256 * 1024);
        for (;;) {
            const ssize_t n = ::recv(from, buf.data(), buf.size(), 0);
            if (n <= 0)
                break;
            seen(buf.data(), size_t(n));
            if (!sendAll(to, buf.data(), size_t(n)))
                break;
        }
        ::shutdown(to, SHUT_WR);
    }
};

// The address's port is left zero, so the kernel picks a free port, which getsockname reads back.
CountingProxy::CountingProxy(int targetPort) : d(std::make_unique<Impl>())
{
    d->targetPort = targetPort;
    d->listenFd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(d->listenFd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(d->listenFd, 16) != 0 ||
        ::getsockname(d->listenFd, reinterpret_cast<sockaddr *>(&a), &len) != 0) {
        ::close(d->listenFd);
        throw std::runtime_error("the counting proxy cannot listen");
    }
    d->port = ntohs(a.sin_port);
    d->acceptor = std::thread([this] { d->acceptLoop(); });
}

// Order matters: the acceptor is joined first so no lane is added later, and shutdown under the
// lock wakes pumps blocked in recv. Descriptors close only after every lane is joined, so no lane
// uses a released number.
CountingProxy::~CountingProxy()
{
    d->stopping = true;
    d->acceptor.join();
    {
        std::lock_guard<std::mutex> l(d->m);
        for (int s : d->sockets)
            ::shutdown(s, SHUT_RDWR);
    }
    for (std::thread &t : d->lanes)
        t.join();
    for (int s : d->sockets)
        ::close(s);
    ::close(d->listenFd);
}

int CountingProxy::port() const
{
    return d->port;
}

long CountingProxy::roundTrips() const
{
    std::lock_guard<std::mutex> l(d->m);
    return d->roundTrips;
}

long CountingProxy::commands() const
{
    std::lock_guard<std::mutex> l(d->m);
    return d->commands;
}

} // namespace testsupport
