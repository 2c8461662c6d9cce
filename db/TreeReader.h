#pragma once
#include <QHash>
#include <QString>
#include <QStringList>
#include <deque>
#include <vector>

namespace db {

class Connection;
class ResultSet;

// Reads the whole server tree: for each database its USE and its table-status listing, and for
// each table of that listing its column listing, in that order. The round trips do not grow with
// each database or table: one statement first learns every database's table names, and then the
// whole sequence goes out pipelined, a few hundred statements per batch.
//
// The reader tells its sink about each node at the moment the statement that belongs to it is
// next, so when a statement fails the sink holds exactly what reading one statement at a time
// would have left: the failing database's or table's node and everything before it. While it
// reads, the connection's activity names how many databases are done; it is cleared at the end.
class TreeReader {
public:
    class Sink {
    public:
        virtual ~Sink() = default;
        // The database's USE is next.
        virtual void database(const QString &name) = 0;
        // The table's column listing is next. index: where the table goes among the database's
        // tables reported so far, so that they stand in the order of the table-status listing.
        virtual void table(const QString &name, int index) = 0;
        // The column listing of the table reported last: its Field column, in the table's order.
        virtual void columns(const QStringList &fields) = 0;
    };

    TreeReader(Connection &connection, const QStringList &databases, Sink &sink);

    // Throws the error of the first statement that fails; nothing after it is read. After each
    // USE the connection's default database names that database, as when it is opened again.
    void read();

private:
    struct Step {
        enum class Kind { Tables, Use, Status, Columns } kind;
        int database = -1; // index into databases_
        QString table;     // Columns: the table
        QString sql;
    };

    QStringList onResult(ResultSet *result);
    QStringList planAll(ResultSet *result);
    bool listed(int database, ResultSet *result);
    void announceNext();
    QString progress(int done) const;

    Connection &conn_;
    QStringList databases_;
    Sink &sink_;
    std::deque<Step> steps_;
    size_t next_ = 0; // the step whose result comes next
    // The current database's tables: each one's place in its table-status listing, and the places
    // of those already reported, in order.
    QHash<QString, int> rank_;
    std::vector<int> reported_;
};

} // namespace db
