#pragma once
#include "db/Quote.h"
#include "db/ResultSet.h"
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct st_mysql;

namespace db {

class Dataset;
namespace detail {
class CallThread;
}

// The one connection of the main window. The settings are plain fields that the caller writes
// before open(); a port of 0 means the client library's default port. The connection always goes
// over TCP to hostName:port and uses TLS when the server offers it; the password leaves only as a
// sign-in method's scramble or inside a TLS session that is really established.
class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    QString hostName;
    int port = 0;
    QString user;
    QString password;
    QString database; // default database; may be empty

    // No wait on the server may be endless. The connect timeout covers reaching the server and its
    // greeting; the read and write timeouts bound each single wait during a statement and are long
    // enough for a long maintenance statement.
    int connectTimeout = 10; // seconds
    int readTimeout = 3600;
    int writeTimeout = 600;

    void open();  // throws Error with the library's or the server's text
    void close(); // closes every dataset on the connection first
    bool isOpen() const;
    void reconnect(); // close, then open with the same settings
    // A statement sent while the connection is closed reopens it first with the same settings,
    // as long as it has been opened once (a closed connection is reopened before the next statement).
    // A session that the server or the network has dropped (idle timeout, server restart, a
    // refused packet, a timed-out wait) is replaced the same way, before anything is sent: its
    // datasets stay open and the new session starts in the default database the old one had.
    void ensureOpen();

    QString serverVersion() const;             // "major.minor.release"
    unsigned long serverVersionNumber() const; // e.g. 101106
    bool isMariaDB() const;
    QStringList databaseNames(); // the databases the account may see, in the server's order

    // Whether the server reads a backslash in a string literal as an escape right now. It follows
    // sql_mode as the server reports it after every statement, so a SET from the SQL editor counts.
    LiteralEscapes literalEscapes() const;
    QString literal(const QString &value) const { return quoteLiteral(value, literalEscapes()); }

    // Runs exactly one statement text as given (no splitting) and discards any rows.
    void execute(const QString &statement);
    // Runs exactly one statement text and keeps its rows; nullptr when it returns no result set.
    std::unique_ptr<ResultSet> query(const QString &statement);
    // Sends the statements as pipelined batches (several statements per round trip), in order,
    // and hands each statement's result (nullptr when it has none) to onResult, in order, once its
    // batch has been read. Stops at the first failing statement and throws its error after the
    // results before it have been handed over; the statements after it are not run. onResult may
    // return more statements to append to the queue (they are sent with the next batch), which
    // lets a caller pipeline work that depends on results.
    // A batch holds up to 16 KiB of statements and stays below the server's packet limit, which the
    // first batch asks for; that one carries a single statement besides.
    using BatchCallback = std::function<QStringList(int index, const QString &statement, ResultSet *result)>;
    void runPipelined(const QStringList &statements, const BatchCallback &onResult);

    // What a long wait for the server is shown as (the tree build names its progress); empty: the
    // first line of the statement that is running.
    void setActivity(const QString &text) { activity_ = text; }
    QString activity() const { return activity_; }

    // ---- waiting for the server
    // Something that keeps a window alive while this connection waits for the server. Without one,
    // every call to the server blocks the thread that makes it.
    class Waiter {
    public:
        virtual ~Waiter() = default;
        // Called on the caller's thread when a call has not come back at once, and now and then
        // during a long series of quick calls. Returns only once waitOver() holds; may cancel().
        virtual void wait(Connection &c) = 0;
        // Called from the connection's own thread when the call being waited for has ended.
        virtual void wake() = 0;
    };
    void setWaiter(Waiter *w); // nullptr: calls block the caller
    Waiter *waiter() const { return waiter_; }

    // Runs one blocking piece of work on the client library for this connection (a statement and
    // the reading of its results, a ping): with a waiter on the connection's own thread while the
    // waiter keeps the caller's window alive, without one right here. `what` is the statement, for
    // the busy window. Rethrows what the work threw. When the user cancelled the wait, throws an
    // Error with cancelledCode once the work has ended, whatever its outcome. Only one wait at a
    // time: a call made while another waits is refused with an Error.
    void waitFor(const QString &what, const std::function<void()> &work);
    // The same for a class of the layer that only has the handle (a prepared statement).
    static void waitFor(st_mysql *handle, const QString &what, const std::function<void()> &work);

    // For the waiter, while it waits.
    bool isWaiting() const;       // a caller is inside waitFor()
    bool waitOver() const;        // the call being waited for has ended
    QString waitText() const;     // activity(), else the first line of the running statement
    qint64 waitElapsedMs() const; // since the series of calls that this one belongs to began
    // Stops the call being waited for. A statement is ended on the server with KILL QUERY, sent
    // through a second, short-lived connection with the same settings; when the statement has not
    // ended a few seconds later, the session is cut (it is opened again before the next
    // statement, as a lost session is). A connect is given up at once. The wait then ends with
    // the cancelled error. Does nothing when no call is waited for.
    void cancel();
    bool cancelRequested() const;

    qint64 affectedRows() const;
    qint64 insertId() const;
    st_mysql *handle(); // for the layer's own classes; ensureOpen() first

    void attach(Dataset *d);
    void detach(Dataset *d);

private:
    void openSession(const QString &schema);
    bool sessionLost();
    bool connectHandle(st_mysql *m, const char *host, const char *user, const char *password, const char *schema,
                       unsigned port, unsigned long flags);
    void sessionOpened();
    void closeHandle();

    st_mysql *mysql_ = nullptr;
    bool everOpened_ = false;
    // Where a dropped session was, kept until a new one has been opened in its place.
    struct Resume {
        QString schema;
        LiteralEscapes escapes;
    };
    std::optional<Resume> resume_;
    qint64 affected_ = -1;
    qint64 insertId_ = 0;
    std::vector<Dataset *> datasets_;
    QString activity_;
    Waiter *waiter_ = nullptr;
    struct Waiting;
    std::unique_ptr<Waiting> waiting_;
};

// Anything that is closed when its connection closes.
class Dataset {
public:
    explicit Dataset(Connection &c) : conn_(&c) { conn_->attach(this); }
    virtual ~Dataset()
    {
        if (conn_)
            conn_->detach(this);
    }
    Dataset(const Dataset &) = delete;
    Dataset &operator=(const Dataset &) = delete;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    Connection &connection() const { return *conn_; }

private:
    friend class Connection; // clears conn_ when the connection goes first
    Connection *conn_;
};

} // namespace db
