#include "db/Connection.h"
#include "db/CallThread.h"
#include "db/Error.h"
#include "db/MysqlResult.h"
#include "db/SignIn.h"
#include "db/Statements.h"
#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <mysql.h>
#include <optional>
#include <string>
#include <thread>

#ifdef _WIN32
#include <winsock2.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace db {

namespace {

// Several statements go out in one request. The server refuses a request larger than its
// max_allowed_packet and drops the session, so a batch stays a little below that; the first batch
// asks for the limit and carries one statement besides. A batch is smaller still: the server
// spends more on each statement the more statements came before it in the same request (3,000
// column listings took it three times as long in one request as in requests of a hundred), so a
// batch of a few hundred listings saves the round trips without that cost.
constexpr qsizetype largestBatch = 16 * 1024;
constexpr qsizetype packetMargin = 1024;
constexpr char askPacketLimit[] = "select @@max_allowed_packet";

const char *cstrOrNull(const QByteArray &b)
{
    return b.isEmpty() ? nullptr : b.constData();
}

// A program started later (the web browser from the Help menu) must not inherit the logged-in
// socket.
void keepFromChildren(MYSQL *m)
{
    const my_socket fd = mysql_get_socket(m);
    if (fd == my_socket(MARIADB_INVALID_SOCKET))
        return;
#ifdef _WIN32
    SetHandleInformation(HANDLE(fd), HANDLE_FLAG_INHERIT, 0);
#else
    const int flags = ::fcntl(fd, F_GETFD);
    if (flags >= 0)
        ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
#endif
}

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How the waiting is paced. A call that is back within `quick` never reaches the waiter, so short
// work costs one hand-over and the window behaves as if it had blocked. Calls that follow each
// other with gaps below `seriesGap` make one series (the tree build, an open with its listings):
// after `drawAfter` of a series the waiter gets every call at least every `drawEvery`, so that the
// window keeps drawing through thousands of quick calls too.
constexpr auto quick = milliseconds(30);
constexpr auto seriesGap = milliseconds(100);
constexpr auto drawAfter = milliseconds(100);
constexpr auto drawEvery = milliseconds(40);
// How long a cancelled statement may take to end before its session is cut, and the timeouts of
// the connection that sends the KILL QUERY.
constexpr auto cutAfter = std::chrono::seconds(3);
constexpr int killTimeout = 3;

// The key under which a handle keeps the connection it belongs to.
char ownerKey[] = "vorntallisk.connection";

const QString cancelledText =
    QStringLiteral("The statement was cancelled. The server may or may not have carried it out.");
const QString connectCancelledText = QStringLiteral("Connecting to the server was cancelled.");

// The largest batch the server takes, read from its answer to askPacketLimit.
qsizetype batchLimit(MYSQL *m)
{
    MYSQL_RES *res = mysql_use_result(m);
    if (!res)
        detail::throwError(m);
    unsigned long long limit = 0;
    if (MYSQL_ROW row = mysql_fetch_row(res); row && row[0])
        limit = std::strtoull(row[0], nullptr, 10);
    while (mysql_fetch_row(res)) {
    }
    mysql_free_result(res);
    if (mysql_errno(m))
        detail::throwError(m);
    const auto usable = qsizetype(std::min<unsigned long long>(limit, largestBatch + packetMargin)) - packetMargin;
    return std::max<qsizetype>(usable, 1);
}

} // namespace

struct Connection::Waiting {
    std::atomic<Waiter *> waker{nullptr};
    std::unique_ptr<detail::CallThread> calls;
    detail::CallThread::JobPtr job; // the call being waited for
    bool inWait = false;
    bool cancelled = false;
    bool abandoned = false;
    QString what;
    bool hadCall = false;
    Clock::time_point seriesStart, lastEnd, lastDrawn;
    // The session's thread on the server, and a second descriptor of its socket: shutting that
    // down ends a wait that the server does not end, without any risk of hitting a descriptor
    // that the client library has closed and the system has handed out again.
    unsigned long threadId = 0;
    std::mutex cutMutex;
    int cutFd = -1;
    // Threads that stop a cancelled statement. Before the next call starts they must be done, so
    // that a late KILL QUERY can never meet the next statement.
    std::vector<std::thread> cancellers;

    void run(Connection &c, const QString &text, const std::function<void()> &work,
             std::function<void()> ifAbandoned = {}, const QString &cancelMessage = cancelledText);
    void startCanceller(const Connection &c);
    void cut(detail::CallThread &ct, const detail::CallThread::JobPtr &j);
    void closeCutFd();
    void joinCancellers();
};

void Connection::Waiting::run(Connection &c, const QString &text, const std::function<void()> &work,
                              std::function<void()> ifAbandoned, const QString &cancelMessage)
{
    if (inWait)
        throw Error(QStringLiteral("The connection is still waiting for the server."));
    const Clock::time_point start = Clock::now();
    if (!hadCall || start - lastEnd > seriesGap)
        seriesStart = start;
    hadCall = true;
    if (!calls)
        calls = std::make_unique<detail::CallThread>([this] {
            if (Waiter *w = waker.load())
                w->wake();
        });
    if (!cancellers.empty()) {
        auto old = std::make_shared<std::vector<std::thread>>(std::move(cancellers));
        cancellers.clear();
        calls->post([old] {
            for (std::thread &t : *old)
                t.join();
        });
    }
    inWait = true;
    cancelled = false;
    abandoned = false;
    what = text;
    job = calls->post(work, std::move(ifAbandoned));
    struct Leave {
        Waiting &w;
        ~Leave()
        {
            w.inWait = false;
            w.job.reset();
            w.lastEnd = Clock::now();
        }
    } leave{*this};

    const bool drawNow = start - seriesStart >= drawAfter && start - lastDrawn >= drawEvery;
    if (drawNow || !calls->waitUntil(job, start + quick)) {
        calls->watch(job);
        try {
            c.waiter_->wait(c);
        } catch (...) {
            // The work may point into the caller's frame: it must end before the caller goes on.
            while (!calls->waitUntil(job, Clock::now() + std::chrono::hours(1))) {
            }
            throw;
        }
        lastDrawn = Clock::now();
        while (!calls->waitUntil(job, Clock::now() + std::chrono::hours(1))) {
        }
    }
    if (cancelled)
        throw Error(cancelMessage, cancelledCode);
    if (job->error)
        std::rethrow_exception(job->error);
}

void Connection::Waiting::startCanceller(const Connection &c)
{
    struct Settings {
        QString host, user, password;
        int port;
        unsigned long id;
    };
    const Settings s{c.hostName, c.user, c.password, c.port, threadId};
    const detail::CallThread::JobPtr j = job;
    detail::CallThread *ct = calls.get();
    cancellers.emplace_back([this, s, j, ct] {
        const Clock::time_point deadline = Clock::now() + cutAfter;
        std::thread kill([s] {
            mysql_thread_init();
            try {
                Connection k;
                k.hostName = s.host;
                k.port = s.port;
                k.user = s.user;
                k.password = s.password;
                k.connectTimeout = k.readTimeout = k.writeTimeout = killTimeout;
                k.open();
                if (s.id)
                    k.execute(killQuery(s.id));
            } catch (...) {
                // The server may be gone or stalled: cutting the session ends the wait then.
            }
            mysql_thread_end();
        });
        if (!ct->waitUntil(j, deadline))
            cut(*ct, j);
        kill.join();
    });
}

void Connection::Waiting::cut(detail::CallThread &ct, const detail::CallThread::JobPtr &j)
{
    std::lock_guard<std::mutex> l(cutMutex);
    if (cutFd < 0 || ct.isOver(j))
        return;
#ifdef _WIN32
    ::shutdown(SOCKET(cutFd), SD_BOTH);
#else
    ::shutdown(cutFd, SHUT_RDWR);
#endif
}

void Connection::Waiting::closeCutFd()
{
    std::lock_guard<std::mutex> l(cutMutex);
#ifndef _WIN32
    if (cutFd >= 0)
        ::close(cutFd);
#endif
    cutFd = -1;
}

void Connection::Waiting::joinCancellers()
{
    for (std::thread &t : cancellers)
        t.join();
    cancellers.clear();
}

Connection::Connection() : waiting_(std::make_unique<Waiting>()) {}

Connection::~Connection()
{
    close();
    // A dataset that outlives the connection must not call back into it.
    for (Dataset *d : datasets_)
        d->conn_ = nullptr;
    waiting_->joinCancellers();
    waiting_->calls.reset(); // lets a connect the user gave up on end first
}

void Connection::open()
{
    if (mysql_)
        return;
    openSession(database);
    resume_.reset();
}

void Connection::openSession(const QString &schema)
{
    // A port beyond 16 bits would wrap around in the library and reach some other service.
    if (port < 0 || port > 65535)
        throw Error(QStringLiteral("Port %1 is not a valid port number (0 to 65535).").arg(port));
    MYSQL *m = mysql_init(nullptr);
    if (!m)
        throw Error(QStringLiteral("Out of memory."));
    mysql_options(m, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    // "localhost" would otherwise mean the library's default Unix socket, whatever server
    // listens there, rather than the port the profile names.
    const unsigned int protocol = MYSQL_PROTOCOL_TCP;
    mysql_options(m, MYSQL_OPT_PROTOCOL, &protocol);
    const unsigned int connectSecs = unsigned(std::max(connectTimeout, 1));
    const unsigned int readSecs = unsigned(std::max(readTimeout, 1));
    const unsigned int writeSecs = unsigned(std::max(writeTimeout, 1));
    mysql_options(m, MYSQL_OPT_CONNECT_TIMEOUT, &connectSecs);
    mysql_options(m, MYSQL_OPT_READ_TIMEOUT, &readSecs);
    mysql_options(m, MYSQL_OPT_WRITE_TIMEOUT, &writeSecs);
    // Which sign-in methods may run, and how the password may leave: see signin::prepare.
    signin::prepare(m);
    // TLS whenever the server offers it; a server without TLS is still reached in plain.
    const my_bool yes = 1;
    mysql_options(m, MYSQL_OPT_SSL_ENFORCE, &yes);
    const QByteArray host = hostName.toUtf8();
    const QByteArray usr = user.toUtf8();
    const QByteArray pwd = password.toUtf8();
    const QByteArray dbName = schema.toUtf8();
    // Found rows: an update that matches a row but leaves its values as they were still counts,
    // so "no row affected" really means the row was not found.
    if (!connectHandle(m, cstrOrNull(host), cstrOrNull(usr), pwd.constData(), cstrOrNull(dbName), unsigned(port),
                       CLIENT_FOUND_ROWS)) {
        Error e(QString::fromUtf8(mysql_error(m)), mysql_errno(m));
        mysql_close(m);
        throw e;
    }
    keepFromChildren(m);
    mysql_ = m;
    everOpened_ = true;
    sessionOpened();
}

bool Connection::connectHandle(MYSQL *m, const char *host, const char *user, const char *password, const char *schema,
                               unsigned port, unsigned long flags)
{
    if (!waiter_)
        return mysql_real_connect(m, host, user, password, schema, port, nullptr, flags) != nullptr;
    // The user may give up waiting for a connect: it then ends on the connection's thread on its
    // own and closes its handle, so the work owns copies of everything it uses.
    struct Args {
        MYSQL *m;
        std::optional<std::string> host, user, password, schema;
        unsigned port;
        unsigned long flags;
        bool ok = false;
        static std::optional<std::string> copy(const char *s)
        {
            return s ? std::optional<std::string>(s) : std::nullopt;
        }
        static const char *c(const std::optional<std::string> &s) { return s ? s->c_str() : nullptr; }
    };
    auto a = std::make_shared<Args>(
        Args{m, Args::copy(host), Args::copy(user), Args::copy(password), Args::copy(schema), port, flags});
    try {
        waiting_->run(
            *this, QStringLiteral("Connecting to %1\u2026").arg(hostName),
            [a] {
                a->ok = mysql_real_connect(a->m, Args::c(a->host), Args::c(a->user), Args::c(a->password),
                                           Args::c(a->schema), a->port, nullptr, a->flags) != nullptr;
            },
            [a] { mysql_close(a->m); }, connectCancelledText);
    } catch (...) {
        if (!waiting_->abandoned)
            mysql_close(m); // cancelled after the connect had ended: the handle is still ours
        throw;
    }
    return a->ok;
}

// What a waiter and a cancel need of a new session.
void Connection::sessionOpened()
{
    waiting_->threadId = mysql_thread_id(mysql_);
    mysql_optionsv(mysql_, MARIADB_OPT_USERDATA, static_cast<void *>(ownerKey), static_cast<void *>(this));
    const my_socket fd = mysql_get_socket(mysql_);
    std::lock_guard<std::mutex> l(waiting_->cutMutex);
#ifdef _WIN32
    waiting_->cutFd = fd == my_socket(MARIADB_INVALID_SOCKET) ? -1 : int(fd);
#else
    waiting_->cutFd = fd == my_socket(MARIADB_INVALID_SOCKET) ? -1 : ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
#endif
}

void Connection::closeHandle()
{
    waiting_->closeCutFd();
    mysql_close(mysql_);
    mysql_ = nullptr;
}

void Connection::close()
{
    // Copy: a dataset's close may detach others (a model dropping its table, say).
    const std::vector<Dataset *> open = datasets_;
    for (Dataset *d : open)
        if (std::find(datasets_.begin(), datasets_.end(), d) != datasets_.end())
            d->close();
    if (mysql_)
        closeHandle();
    resume_.reset();
}

bool Connection::isOpen() const
{
    return mysql_ != nullptr;
}

void Connection::reconnect()
{
    close();
    open();
}

void Connection::ensureOpen()
{
    if (mysql_) {
        if (!sessionLost())
            return;
        // Nothing of the next statement has been sent yet, so replacing the session cannot run
        // anything twice. Only the handle goes: the datasets keep their rows and pending edits.
        // The new session starts where the old one was (a USE from the SQL editor included);
        // other session settings made with SET are not carried over.
        Resume r{database, literalEscapes()};
        const char *current = nullptr;
        if (mariadb_get_infov(mysql_, MARIADB_CONNECTION_SCHEMA, &current) == 0)
            r.schema = current ? QString::fromUtf8(current) : QString();
        resume_ = r;
        closeHandle();
    }
    if (resume_) {
        const Resume r = *resume_;
        openSession(r.schema); // when the server is still away, the next statement tries again
        resume_.reset();
        // The caller may already have quoted its values for the old session's backslash mode;
        // sent in the other mode, such a literal could end early. Nothing is sent: the action is
        // repeated and quotes for the new session.
        if (literalEscapes() != r.escapes)
            throw Error(QStringLiteral("The connection to the server was lost and has been opened again; "
                                       "please repeat the action."));
        return;
    }
    if (!everOpened_)
        throw Error(QStringLiteral("The connection is not open."));
    open();
}

// Whether the session has gone while it was idle, found out without sending a statement. The
// library drops the socket itself after a failed read or write; a server that ends a session
// (idle timeout, shutdown, a refused packet) closes it, which shows as end of file here.
bool Connection::sessionLost()
{
    const my_socket fd = mysql_get_socket(mysql_);
    if (fd == my_socket(MARIADB_INVALID_SOCKET))
        return true;
#ifdef _WIN32
    WSAPOLLFD p{SOCKET(fd), POLLRDNORM, 0};
    const int ready = WSAPoll(&p, 1, 0);
#else
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, 0);
#endif
    if (ready <= 0)
        return false; // nothing waiting: the usual case
    char byte;
    const auto n = ::recv(fd, &byte, 1, MSG_PEEK);
    if (n == 0)
        return true;
    if (n < 0)
        return true; // reset by the peer
    // Bytes nobody asked for: a server's parting message, or TLS housekeeping. Ask the server.
    bool failed = false;
    waitFor(QString(), [&] { failed = mysql_ping(mysql_) != 0; });
    return failed;
}

QString Connection::serverVersion() const
{
    if (!mysql_)
        return {};
    const unsigned long v = serverVersionNumber();
    return QStringLiteral("%1.%2.%3").arg(v / 10000).arg((v / 100) % 100).arg(v % 100);
}

unsigned long Connection::serverVersionNumber() const
{
    return mysql_ ? mysql_get_server_version(mysql_) : 0;
}

bool Connection::isMariaDB() const
{
    if (!mysql_)
        return false;
    const char *info = mysql_get_server_info(mysql_);
    return info && QByteArray(info).contains("MariaDB");
}

LiteralEscapes Connection::literalEscapes() const
{
    unsigned int status = 0;
    if (mysql_)
        mariadb_get_infov(mysql_, MARIADB_CONNECTION_SERVER_STATUS, &status);
    return (status & SERVER_STATUS_NO_BACKSLASH_ESCAPES) ? LiteralEscapes::QuotesOnly : LiteralEscapes::Backslash;
}

QStringList Connection::databaseNames()
{
    QStringList names;
    const auto rs = query(showDatabases());
    if (rs)
        for (qint64 r = 0; r < rs->rowCount(); ++r)
            names << rs->text(r, 0);
    return names;
}

void Connection::execute(const QString &statement)
{
    ensureOpen();
    const QByteArray sql = statement.toUtf8();
    waitFor(statement, [&] {
        if (mysql_real_query(mysql_, sql.constData(), (unsigned long)sql.size()) != 0)
            detail::throwError(mysql_);
        if (MYSQL_RES *res = mysql_use_result(mysql_)) {
            while (mysql_fetch_row(res)) {
            }
            const bool failed = mysql_errno(mysql_) != 0;
            Error e(QString::fromUtf8(mysql_error(mysql_)), mysql_errno(mysql_));
            mysql_free_result(res);
            if (failed) {
                detail::drainResults(mysql_);
                throw e;
            }
        } else if (mysql_field_count(mysql_) != 0) {
            detail::throwError(mysql_);
        }
        affected_ = qint64(mysql_affected_rows(mysql_));
        insertId_ = qint64(mysql_insert_id(mysql_));
        detail::drainResults(mysql_);
    });
}

std::unique_ptr<ResultSet> Connection::query(const QString &statement)
{
    ensureOpen();
    const QByteArray sql = statement.toUtf8();
    std::unique_ptr<ResultSet> rs;
    waitFor(statement, [&] {
        if (mysql_real_query(mysql_, sql.constData(), (unsigned long)sql.size()) != 0)
            detail::throwError(mysql_);
        if (MYSQL_RES *res = mysql_use_result(mysql_)) {
            try {
                rs = detail::readResult(mysql_, res);
            } catch (...) {
                detail::drainResults(mysql_);
                throw;
            }
        } else if (mysql_field_count(mysql_) != 0) {
            detail::throwError(mysql_);
        }
        affected_ = qint64(mysql_affected_rows(mysql_));
        insertId_ = qint64(mysql_insert_id(mysql_));
        detail::drainResults(mysql_);
    });
    return rs;
}

void Connection::runPipelined(const QStringList &statements, const BatchCallback &onResult)
{
    ensureOpen();
    if (statements.isEmpty())
        return;
    waitFor(statements.first(), [&] {
        if (mysql_set_server_option(mysql_, MYSQL_OPTION_MULTI_STATEMENTS_ON) != 0)
            detail::throwError(mysql_);
    });
    struct MultiOff {
        Connection &c;
        MYSQL *m;
        ~MultiOff()
        {
            try {
                c.waitFor(QString(), [this] { mysql_set_server_option(m, MYSQL_OPTION_MULTI_STATEMENTS_OFF); });
            } catch (...) {
                // cancelled or gone: a new session starts with multi-statements off anyway
            }
        }
    } multiOff{*this, mysql_};

    QStringList queue = statements;
    qsizetype next = 0; // first statement not yet sent
    qsizetype cap = 0;  // the largest batch, once the server has told its limit
    while (next < queue.size()) {
        // One batch: as many queued statements as fit under the cap, at least one. A line break
        // before each ";" keeps a statement's trailing "-- " or "#" comment from hiding it.
        const qsizetype first = next;
        const bool askLimit = cap == 0;
        QByteArray packet = askLimit ? QByteArray(askPacketLimit) + "\n;" : QByteArray();
        packet += queue[next++].toUtf8();
        while (!askLimit && next < queue.size()) {
            const QByteArray s = queue[next].toUtf8();
            if (packet.size() + s.size() + 2 > cap)
                break;
            packet += "\n;";
            packet += s;
            ++next;
        }
        const qsizetype sent = next;

        // The whole batch is read in one wait and then handed to the callbacks in order: one
        // hand-over per batch instead of one per statement keeps the tree build as fast as when
        // it blocked. A statement the server refuses ends the batch; the results before it are
        // handed over first, as when each result was handed over as soon as it was read.
        std::vector<std::unique_ptr<ResultSet>> results;
        std::exception_ptr failure, stopped;
        try {
            waitFor(queue[first], [&] {
                if (mysql_real_query(mysql_, packet.constData(), (unsigned long)packet.size()) != 0)
                    detail::throwError(mysql_);
                if (askLimit) {
                    try {
                        cap = batchLimit(mysql_);
                    } catch (...) {
                        failure = std::current_exception();
                        detail::drainResults(mysql_);
                        return;
                    }
                }
                for (qsizetype i = first; i < sent; ++i) {
                    try {
                        if (i > first || askLimit) {
                            const int status = mysql_next_result(mysql_);
                            if (status > 0)
                                detail::throwError(mysql_); // the server stopped at this statement
                            if (status < 0)
                                throw Error(
                                    QStringLiteral("The server returned fewer results than statements were sent."));
                        }
                        std::unique_ptr<ResultSet> rs;
                        if (MYSQL_RES *res = mysql_use_result(mysql_))
                            rs = detail::readResult(mysql_, res);
                        else if (mysql_field_count(mysql_) != 0)
                            detail::throwError(mysql_);
                        results.push_back(std::move(rs));
                    } catch (...) {
                        failure = std::current_exception();
                        detail::drainResults(mysql_);
                        return;
                    }
                }
                // A statement that yields more than one result (a procedure call) would shift the rest.
                if (mysql_more_results(mysql_)) {
                    detail::drainResults(mysql_);
                    failure = std::make_exception_ptr(
                        Error(QStringLiteral("The server returned more results than statements were sent.")));
                }
            });
        } catch (...) {
            stopped = std::current_exception(); // the batch was not sent, or the user cancelled the wait
        }
        for (size_t k = 0; k < results.size(); ++k) {
            const qsizetype i = first + qsizetype(k);
            queue += onResult(int(i), queue[i], results[k].get());
        }
        if (stopped)
            std::rethrow_exception(stopped);
        if (failure)
            std::rethrow_exception(failure);
    }
}

void Connection::setWaiter(Waiter *w)
{
    waiter_ = w;
    waiting_->waker = w;
}

void Connection::waitFor(const QString &what, const std::function<void()> &work)
{
    if (!waiter_) {
        work();
        return;
    }
    waiting_->run(*this, what, work);
}

void Connection::waitFor(st_mysql *handle, const QString &what, const std::function<void()> &work)
{
    void *owner = nullptr;
    if (handle && mysql_get_optionv(handle, MARIADB_OPT_USERDATA, static_cast<void *>(ownerKey), &owner) == 0 && owner)
        static_cast<Connection *>(owner)->waitFor(what, work);
    else
        work();
}

bool Connection::isWaiting() const
{
    return waiting_->inWait;
}

bool Connection::waitOver() const
{
    return !waiting_->job || waiting_->calls->isOver(waiting_->job);
}

QString Connection::waitText() const
{
    if (!activity_.isEmpty())
        return activity_;
    const QStringList lines = waiting_->what.split(QLatin1Char('\n'));
    for (const QString &line : lines)
        if (!line.trimmed().isEmpty())
            return line.trimmed();
    return {};
}

qint64 Connection::waitElapsedMs() const
{
    if (!waiting_->hadCall)
        return 0;
    return std::chrono::duration_cast<milliseconds>(Clock::now() - waiting_->seriesStart).count();
}

void Connection::cancel()
{
    Waiting &w = *waiting_;
    if (!w.inWait || w.cancelled || !w.job)
        return;
    w.cancelled = true;
    switch (w.calls->stop(w.job)) {
    case detail::CallThread::Stop::Over:
    case detail::CallThread::Stop::Dropped:
        break;
    case detail::CallThread::Stop::Abandoned:
        w.abandoned = true;
        break;
    case detail::CallThread::Stop::Running:
        w.startCanceller(*this);
        break;
    }
}

bool Connection::cancelRequested() const
{
    return waiting_->inWait && waiting_->cancelled;
}

qint64 Connection::affectedRows() const
{
    return affected_;
}
qint64 Connection::insertId() const
{
    return insertId_;
}

st_mysql *Connection::handle()
{
    return mysql_;
}

void Connection::attach(Dataset *d)
{
    datasets_.push_back(d);
}
void Connection::detach(Dataset *d)
{
    std::erase(datasets_, d);
}

} // namespace db
