#include "db/Connection.h"
#include "db/Error.h"
#include "db/MysqlResult.h"
#include "db/Statements.h"
#include <algorithm>
#include <cstdlib>
#include <mysql.h>

#ifdef _WIN32
#include <winsock2.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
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

// Sign-in methods that never put the password on the wire as it is: a scramble answer, a
// signature, Kerberos, or (the two SHA-256 methods) the password only inside TLS or encrypted with
// the server's key. The clear-text and dialog methods are left out, since a server that merely
// pretends to be the right one could ask for the stored password and get it.
constexpr const char *allowedAuth =
    "mysql_native_password,client_ed25519,caching_sha2_password,sha256_password,auth_gssapi_client";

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

Connection::Connection() = default;

Connection::~Connection()
{
    close();
    // A dataset that outlives the connection must not call back into it.
    for (Dataset *d : datasets_)
        d->conn_ = nullptr;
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
    const my_bool no = 0;
    mysql_options(m, MYSQL_ENABLE_CLEARTEXT_PLUGIN, &no);
    mysql_options(m, MARIADB_OPT_RESTRICTED_AUTH, allowedAuth);
    // TLS whenever the server offers it; a server without TLS is still reached in plain.
    const my_bool yes = 1;
    mysql_options(m, MYSQL_OPT_SSL_ENFORCE, &yes);
    const QByteArray host = hostName.toUtf8();
    const QByteArray usr = user.toUtf8();
    const QByteArray pwd = password.toUtf8();
    const QByteArray dbName = schema.toUtf8();
    // Found rows: an update that matches a row but leaves its values as they were still counts,
    // so "no row affected" really means the row was not found.
    if (!mysql_real_connect(m, cstrOrNull(host), cstrOrNull(usr), pwd.constData(), cstrOrNull(dbName), unsigned(port),
                            nullptr, CLIENT_FOUND_ROWS)) {
        Error e(QString::fromUtf8(mysql_error(m)), mysql_errno(m));
        mysql_close(m);
        throw e;
    }
    keepFromChildren(m);
    mysql_ = m;
    everOpened_ = true;
}

void Connection::close()
{
    // Copy: a dataset's close may detach others (a model dropping its table, say).
    const std::vector<Dataset *> open = datasets_;
    for (Dataset *d : open)
        if (std::find(datasets_.begin(), datasets_.end(), d) != datasets_.end())
            d->close();
    if (mysql_) {
        mysql_close(mysql_);
        mysql_ = nullptr;
    }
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
        mysql_close(mysql_);
        mysql_ = nullptr;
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
    return mysql_ping(mysql_) != 0;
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
}

std::unique_ptr<ResultSet> Connection::query(const QString &statement)
{
    ensureOpen();
    const QByteArray sql = statement.toUtf8();
    if (mysql_real_query(mysql_, sql.constData(), (unsigned long)sql.size()) != 0)
        detail::throwError(mysql_);
    std::unique_ptr<ResultSet> rs;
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
    return rs;
}

void Connection::runPipelined(const QStringList &statements, const BatchCallback &onResult)
{
    ensureOpen();
    if (statements.isEmpty())
        return;
    if (mysql_set_server_option(mysql_, MYSQL_OPTION_MULTI_STATEMENTS_ON) != 0)
        detail::throwError(mysql_);
    struct MultiOff {
        MYSQL *m;
        ~MultiOff() { mysql_set_server_option(m, MYSQL_OPTION_MULTI_STATEMENTS_OFF); }
    } multiOff{mysql_};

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

        if (mysql_real_query(mysql_, packet.constData(), (unsigned long)packet.size()) != 0)
            detail::throwError(mysql_);
        if (askLimit) {
            try {
                cap = batchLimit(mysql_);
            } catch (...) {
                detail::drainResults(mysql_);
                throw;
            }
        }
        for (qsizetype i = first; i < sent; ++i) {
            if (i > first || askLimit) {
                const int status = mysql_next_result(mysql_);
                if (status > 0)
                    detail::throwError(mysql_); // the server stopped at this statement
                if (status < 0)
                    throw Error(QStringLiteral("The server returned fewer results than statements were sent."));
            }
            std::unique_ptr<ResultSet> rs;
            QStringList more;
            try {
                if (MYSQL_RES *res = mysql_use_result(mysql_))
                    rs = detail::readResult(mysql_, res);
                else if (mysql_field_count(mysql_) != 0)
                    detail::throwError(mysql_);
                more = onResult(int(i), queue[i], rs.get());
            } catch (...) {
                detail::drainResults(mysql_);
                throw;
            }
            queue += more;
        }
        // A statement that yields more than one result (a procedure call) would shift the rest.
        if (mysql_more_results(mysql_)) {
            detail::drainResults(mysql_);
            throw Error(QStringLiteral("The server returned more results than statements were sent."));
        }
    }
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
