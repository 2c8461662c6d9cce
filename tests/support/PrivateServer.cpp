/*
 * Runs a private database server for one test through scripts/sandbox and controls the server
 * process directly by its pid with signals, reading its state from /proc. The constructor learns
 * the settings from the script's output and records the process's command line, which start()
 * reuses to launch it again after stop(). An optional tripwire forwarder sits between clients and
 * the server, copying bytes both ways on its own threads. It stops the server the first time the
 * client side carries a marker. The destructor resumes a paused server, tears the forwarder down
 * and lets the script remove the sandbox.
 */
#include "PrivateServer.h"
#include "db/Connection.h"
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <arpa/inet.h>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace testsupport {

namespace {

[[noreturn]] void die(const QString &why)
{
    std::fprintf(stderr, "PrivateServer: %s\n", qPrintable(why));
    // The message is flushed before abort, which ends the process without the usual exit handling.
    std::fflush(stderr);
    std::abort();
}

// A process we did not start ourselves (the sandbox script's child) counts as gone once it has
// exited, even while nobody has reaped it yet.
bool processAlive(qint64 pid)
{
    // kill with signal 0 sends nothing; it only checks that the pid exists and may be signalled.
    if (pid <= 0 || ::kill(pid_t(pid), 0) != 0)
        return false;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray s = stat.readAll();
    const qsizetype close = s.lastIndexOf(')');
    // The state letter follows the ") " that closes the command name, and searching from the end
    // copes with parentheses inside the name. Z (zombie) and X (dead) count as gone.
    return !(close >= 0 && close + 2 < s.size() && (s[close + 2] == 'Z' || s[close + 2] == 'X'));
}

QStringList commandLineOf(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList args;
    // cmdline separates arguments with NUL bytes and ends with one, so the empty last piece is
    // skipped.
    for (const QByteArray &a : f.readAll().split('\0'))
        if (!a.isEmpty())
            args << QString::fromLocal8Bit(a);
    return args;
}

} // namespace

QString sourceRoot()
{
    const auto hasScripts = [](const QString &d) {
        return !d.isEmpty() && QFileInfo::exists(d + QStringLiteral("/scripts/sandbox"));
    };
    // The environment wins over the build-time path, and each is accepted only if it holds
    // scripts/sandbox.
    const QString fromEnv = qEnvironmentVariable("VT_SOURCE_DIR");
    if (hasScripts(fromEnv))
        return fromEnv;
    // The build names its source tree (__FILE__ may be relative, as under a compiler cache).
    const QString fromBuild = QStringLiteral(VT_SOURCE_ROOT);
    return hasScripts(fromBuild) ? fromBuild : QString();
}

// ---- the tripwire forwarder

struct PrivateServer::Tripwire {
    PrivateServer *server = nullptr;
    QByteArray marker;
    int listenFd = -1;
    std::atomic<bool> stopping{false};
    std::atomic<bool> fired{false};   // the marker was seen
    std::atomic<bool> tripped{false}; // and the server has stopped
    std::mutex m;
    // Lists every socket the forwarder opens, both client and upstream, so the destructor can shut
    // them all down. It is guarded by m because the acceptor and the serve threads both add to it.
    std::vector<int> fds;
    std::vector<std::thread> threads;
    std::thread acceptor;

    void track(int fd)
    {
        std::lock_guard<std::mutex> l(m);
        fds.push_back(fd);
    }

    static void pump(Tripwire *t, int from, int to, bool watch)
    {
        std::vector<char> buf(64 * 1024);
        QByteArray tail; // the end of what came before, so a marker split over two reads is seen
        for (;;) {
            const ssize_t n = ::recv(from, buf.data(), buf.size(), 0);
            if (n <= 0)
                break;
            if (watch && !t->fired) {
                // Example: with marker "ABC", a read ending in "AB" followed by one starting with
                // "C" is joined here into "...ABC..." and matches.
                QByteArray seen = tail + QByteArray(buf.data(), qsizetype(n));
                // exchange lets only one pump thread, across all connections, stop the server.
                // stop() returns before the send below, so the server never receives the marker
                // bytes.
                if (seen.contains(t->marker) && !t->fired.exchange(true)) {
                    t->server->stop(); // the server goes before it sees these bytes
                    t->tripped = true;
                }
                tail = seen.right(t->marker.size());
            }
            if (::send(to, buf.data(), size_t(n), MSG_NOSIGNAL) != n)
                break;
        }
        ::shutdown(to, SHUT_WR);
        ::shutdown(from, SHUT_RD);
    }

    void serve(int client)
    {
        // Each client gets its own upstream connection to the server's real port on loopback.
        const int up = ::socket(AF_INET, SOCK_STREAM, 0);
        track(up);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(server->port_));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(up, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
            ::shutdown(client, SHUT_RDWR);
            return;
        }
        // Server-to-client bytes are copied unwatched on a second thread. This thread copies and
        // watches client-to-server bytes, then waits for the other direction to end.
        std::thread down(pump, this, up, client, false);
        pump(this, client, up, true);
        down.join();
    }

    void start()
    {
        listenFd = ::socket(AF_INET, SOCK_STREAM, 0);
        // Port 0 in the zeroed address lets the kernel choose a free port, which port() reads back
        // with getsockname.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(listenFd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(listenFd, 16) != 0)
            die(QStringLiteral("the tripwire cannot listen"));
        acceptor = std::thread([this] {
            while (!stopping) {
                pollfd p{listenFd, POLLIN, 0};
                // Each poll waits at most 50 ms, so the loop notices stopping soon after the
                // destructor sets it.
                if (::poll(&p, 1, 50) <= 0)
                    continue;
                const int c = ::accept(listenFd, nullptr, nullptr);
                if (c < 0)
                    continue;
                track(c);
                std::lock_guard<std::mutex> l(m);
                threads.emplace_back([this, c] { serve(c); });
            }
        });
    }

    int port() const
    {
        sockaddr_in a{};
        socklen_t len = sizeof a;
        ::getsockname(listenFd, reinterpret_cast<sockaddr *>(&a), &len);
        return ntohs(a.sin_port);
    }

    ~Tripwire()
    {
        stopping = true;
        if (acceptor.joinable())
            acceptor.join();
        {
            std::lock_guard<std::mutex> l(m);
            // Shutting every socket down wakes the pump threads blocked in recv so they can be
            // joined. Descriptors are closed only after the joins, so no thread uses a closed
            // descriptor number.
            for (int fd : fds)
                ::shutdown(fd, SHUT_RDWR);
        }
        for (std::thread &t : threads)
            t.join();
        for (int fd : fds)
            ::close(fd);
        if (listenFd >= 0)
            ::close(listenFd);
    }
};

// ---- the server

PrivateServer::PrivateServer()
{
    const QString root = sourceRoot();
    if (root.isEmpty())
        die(QStringLiteral("scripts/sandbox not found: set VT_SOURCE_DIR to the source tree"));
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    // The script gets empty input, so it cannot wait on the terminal.
    p.start(QStringLiteral("bash"), {root + QStringLiteral("/scripts/sandbox"), QStringLiteral("start")});
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        die(QStringLiteral("scripts/sandbox start failed: ") + QString::fromLocal8Bit(p.readAllStandardError()));
    // Only lines of the form NAME='value' are read; other output and unknown names are skipped.
    static const QRegularExpression assignment(QStringLiteral("^(\\w+)='(.*)'$"));
    for (const QString &line : QString::fromLocal8Bit(p.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        const auto m = assignment.match(line.trimmed());
        if (!m.hasMatch())
            continue;
        const QString k = m.captured(1), v = m.captured(2);
        if (k == QLatin1String("VT_SANDBOX_DIR"))
            dir_ = v;
        else if (k == QLatin1String("VT_TEST_HOST"))
            host_ = v;
        else if (k == QLatin1String("VT_TEST_PORT"))
            port_ = v.toInt();
        else if (k == QLatin1String("VT_TEST_USER"))
            user_ = v;
        else if (k == QLatin1String("VT_TEST_PASSWORD"))
            password_ = v;
    }
    QFile pidFile(dir_ + QStringLiteral("/server.pid"));
    if (dir_.isEmpty() || !port_ || !pidFile.open(QIODevice::ReadOnly))
        die(QStringLiteral("scripts/sandbox start printed no usable settings"));
    pid_ = pidFile.readAll().trimmed().toLongLong();
    // This is the command line that start() relaunches. It comes back empty when the pid names no
    // running process.
    command_ = commandLineOf(pid_);
    if (command_.isEmpty())
        die(QStringLiteral("the private server is not running"));
}

PrivateServer::~PrivateServer()
{
    resume(); // a frozen server would not hear the request to stop
    // The forwarder's threads and sockets are ended before the script stops the server.
    tripwire_.reset();
    if (dir_.isEmpty())
        return;
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(QStringLiteral("bash"), {sourceRoot() + QStringLiteral("/scripts/sandbox"), QStringLiteral("stop"), dir_});
    p.waitForFinished(60000);
}

bool PrivateServer::isRunning() const
{
    return processAlive(pid_);
}

void PrivateServer::pause()
{
    // Nothing happens, and paused_ stays false, when the process is gone or cannot be signalled.
    if (!processAlive(pid_) || ::kill(pid_t(pid_), SIGSTOP) != 0)
        return;
    paused_ = true;
    // The signal is only queued: wait until every thread has stopped, so that nothing sent from
    // now on is answered.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 10000) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid_));
        if (!stat.open(QIODevice::ReadOnly))
            return;
        const QByteArray s = stat.readAll();
        const qsizetype close = s.lastIndexOf(')');
        // T marks a stopped process. The wait gives up after 10 s or when the stat file vanishes,
        // and paused_ stays set either way.
        if (close >= 0 && close + 2 < s.size() && s[close + 2] == 'T')
            return;
        QThread::msleep(5);
    }
}

void PrivateServer::resume()
{
    if (paused_)
        ::kill(pid_t(pid_), SIGCONT);
    paused_ = false;
}

void PrivateServer::stop()
{
    resume();
    if (!processAlive(pid_))
        return;
    ::kill(pid_t(pid_), SIGTERM);
    QElapsedTimer t;
    t.start();
    // After 30 s of waiting, SIGKILL is sent again on every 10 ms pass until the process is gone.
    while (processAlive(pid_)) {
        if (t.elapsed() > 30000)
            ::kill(pid_t(pid_), SIGKILL);
        QThread::msleep(10);
    }
}

void PrivateServer::start(const QStringList &extraArguments)
{
    // Calling start() on a running server changes nothing.
    if (processAlive(pid_))
        return;
    QProcess p;
    p.setProgram(command_.first());
    // extraArguments apply to this launch only; command_ keeps the original line for later starts.
    p.setArguments(command_.mid(1) + extraArguments);
    p.setWorkingDirectory(dir_);
    p.setStandardInputFile(QProcess::nullDevice());
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    if (!p.startDetached(&pid_))
        die(QStringLiteral("the private server did not start again"));
    QFile pidFile(dir_ + QStringLiteral("/server.pid")); // scripts/sandbox stop finds it there
    if (pidFile.open(QIODevice::WriteOnly | QIODevice::Truncate))
        pidFile.write(QByteArray::number(pid_) + '\n');
    QElapsedTimer t;
    t.start();
    for (;;) {
        // The server counts as ready once the test account can log in. Each failed open is retried
        // every 50 ms, and the test process is aborted after 60 s or as soon as the new process
        // dies.
        try {
            db::Connection c;
            c.hostName = host_;
            c.port = port_;
            c.user = user_;
            c.password = password_;
            c.open();
            return;
        } catch (const std::exception &) {
            if (t.elapsed() > 60000 || !processAlive(pid_))
                die(QStringLiteral("the private server does not answer after a restart"));
            QThread::msleep(50);
        }
    }
}

void PrivateServer::exec(const QStringList &statements)
{
    db::Connection c;
    c.hostName = host_;
    c.port = port_;
    c.user = user_;
    c.password = password_;
    c.open();
    for (const QString &s : statements)
        c.execute(s);
}

int PrivateServer::tripwirePort(const QByteArray &marker)
{
    // Only the first call builds the forwarder; later calls return its port and ignore their
    // marker.
    if (!tripwire_) {
        tripwire_ = std::make_unique<Tripwire>();
        tripwire_->server = this;
        tripwire_->marker = marker;
        tripwire_->start();
    }
    return tripwire_->port();
}

bool PrivateServer::tripped() const
{
    // The null check covers calls made before any tripwire exists.
    return tripwire_ && tripwire_->tripped;
}

} // namespace testsupport
