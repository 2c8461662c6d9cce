// A TCP forwarder on 127.0.0.1 that puts a fixed delay on every chunk in both directions, so a
// loopback server behaves like one a few milliseconds away, and counts the round trips each client
// connection costs.
//
//   bench_delayproxy --target-port PORT [--delay-ms 2] [--listen-port 0]
//
// Prints "port=N" once it listens, then one line per finished client connection:
//   conn=K commands=C roundtrips=R
// commands: MySQL commands the client sent after its login (packets that start a new exchange,
// sequence number 0), COM_QUIT not counted. roundtrips: how often the client spoke again after
// the server had answered, counting only turns that start a command; a batch of pipelined
// statements is one round trip however many statements it carries.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Chunk {
    Clock::time_point due;
    std::vector<char> bytes; // empty: the sender closed its side
};

// One direction of one connection: a reader stamps each chunk with its due time, a writer
// hands it on no earlier than that. Chunks keep flowing while earlier ones wait, so the delay
// adds latency without throttling a pipelined stream.
class Lane {
public:
    void push(Chunk c)
    {
        std::lock_guard<std::mutex> l(m_);
        q_.push_back(std::move(c));
        cv_.notify_one();
    }
    Chunk pop()
    {
        std::unique_lock<std::mutex> l(m_);
        cv_.wait(l, [this] { return !q_.empty(); });
        Chunk c = std::move(q_.front());
        q_.pop_front();
        return c;
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<Chunk> q_;
};

// Follows the client's packet stream (3-byte length, 1-byte sequence) to tell where a command starts.
struct ClientStream {
    size_t remaining = 0; // bytes of the current packet still to come
    unsigned char hdr[4];
    int hdrHave = 0;
    long commands = 0;
    long roundTrips = 0;

    // Feeds one chunk; `turn` is true when the server spoke since the client's previous chunk.
    void feed(const char *p, size_t n, bool turn)
    {
        bool first = true;
        while (n > 0) {
            if (remaining == 0) {
                while (hdrHave < 4 && n > 0) {
                    hdr[hdrHave++] = (unsigned char)*p++;
                    --n;
                }
                if (hdrHave < 4)
                    return;
                remaining = size_t(hdr[0]) | size_t(hdr[1]) << 8 | size_t(hdr[2]) << 16;
                const bool startsCommand = hdr[3] == 0;
                hdrHave = 0;
                bool quit = false;
                if (startsCommand && remaining > 0 && n > 0)
                    quit = (unsigned char)*p == 0x01; // COM_QUIT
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

std::chrono::microseconds delay{2000};
std::atomic<int> connectionNo{0};
std::mutex outMutex;

void pump(int from, Lane &lane, std::atomic<bool> *serverSpoke, ClientStream *client, std::mutex *statMutex)
{
    std::vector<char> buf(256 * 1024);
    for (;;) {
        const ssize_t n = ::recv(from, buf.data(), buf.size(), 0);
        if (n <= 0) {
            lane.push({Clock::now() + delay, {}});
            return;
        }
        if (client) {
            std::lock_guard<std::mutex> l(*statMutex);
            client->feed(buf.data(), size_t(n), serverSpoke->exchange(false));
        } else {
            serverSpoke->store(true);
        }
        lane.push({Clock::now() + delay, std::vector<char>(buf.data(), buf.data() + n)});
    }
}

void deliver(Lane &lane, int to)
{
    for (;;) {
        Chunk c = lane.pop();
        std::this_thread::sleep_until(c.due);
        if (c.bytes.empty()) {
            ::shutdown(to, SHUT_WR);
            return;
        }
        size_t off = 0;
        while (off < c.bytes.size()) {
            const ssize_t w = ::send(to, c.bytes.data() + off, c.bytes.size() - off, MSG_NOSIGNAL);
            if (w <= 0) {
                // The peer is gone: drain the lane so the reader side can finish.
                for (;;)
                    if (lane.pop().bytes.empty())
                        return;
            }
            off += size_t(w);
        }
    }
}

void noDelay(int fd)
{
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

void serve(int clientFd, int targetPort)
{
    const int no = ++connectionNo;
    const int serverFd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(targetPort));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(serverFd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        ::close(clientFd);
        ::close(serverFd);
        return;
    }
    noDelay(clientFd);
    noDelay(serverFd);
    Lane up, down;
    std::atomic<bool> serverSpoke{false};
    ClientStream stats;
    std::mutex statMutex;
    std::thread r1(pump, clientFd, std::ref(up), &serverSpoke, &stats, &statMutex);
    std::thread r2(pump, serverFd, std::ref(down), &serverSpoke, nullptr, nullptr);
    std::thread w1(deliver, std::ref(up), serverFd);
    std::thread w2(deliver, std::ref(down), clientFd);
    r1.join();
    w1.join();
    r2.join();
    w2.join();
    ::close(clientFd);
    ::close(serverFd);
    std::lock_guard<std::mutex> l(outMutex);
    std::printf("conn=%d commands=%ld roundtrips=%ld\n", no, stats.commands, stats.roundTrips);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    int targetPort = 0, listenPort = 0;
    double delayMs = 2.0;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string k = argv[i];
        if (k == "--target-port")
            targetPort = std::atoi(argv[i + 1]);
        else if (k == "--listen-port")
            listenPort = std::atoi(argv[i + 1]);
        else if (k == "--delay-ms")
            delayMs = std::atof(argv[i + 1]);
    }
    if (targetPort <= 0) {
        std::fprintf(stderr, "usage: %s --target-port PORT [--delay-ms 2] [--listen-port 0]\n", argv[0]);
        return 2;
    }
    delay = std::chrono::microseconds(long(delayMs * 1000));

    const int ls = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(ls, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(listenPort));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(ls, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(ls, 64) != 0) {
        std::perror("delayproxy: listen");
        return 1;
    }
    socklen_t len = sizeof a;
    ::getsockname(ls, reinterpret_cast<sockaddr *>(&a), &len);
    std::printf("port=%d\n", ntohs(a.sin_port));
    std::fflush(stdout);
    for (;;) {
        const int c = ::accept(ls, nullptr, nullptr);
        if (c < 0)
            continue;
        std::thread(serve, c, targetPort).detach();
    }
}
