#include "db/TreeReader.h"
#include "db/Connection.h"
#include "db/Error.h"
#include "db/ResultSet.h"
#include "db/Statements.h"
#include <algorithm>

namespace db {

namespace {

// Ends a pipelined run whose statements already sent no longer fit the server's listing; the
// rest is sent again.
struct Resend {};

int columnOf(const ResultSet &rs, const QString &name)
{
    const int c = rs.columnIndex(name);
    if (c < 0)
        throw Error(QStringLiteral("Field %1 not found").arg(name));
    return c;
}

QStringList columnTexts(const ResultSet *rs, const QString &name)
{
    QStringList out;
    if (!rs)
        return out;
    const int c = columnOf(*rs, name);
    const qint64 n = rs->rowCount();
    out.reserve(qsizetype(n));
    for (qint64 r = 0; r < n; ++r)
        out << rs->text(r, c);
    return out;
}

} // namespace

TreeReader::TreeReader(Connection &connection, const QStringList &databases, Sink &sink)
    : conn_(connection), databases_(databases), sink_(sink)
{
}

QString TreeReader::progress(int done) const
{
    return QStringLiteral("Reading the server… %1 of %2 databases").arg(done).arg(databases_.size());
}

void TreeReader::read()
{
    if (databases_.isEmpty())
        return;
    struct ClearActivity {
        Connection &c;
        ~ClearActivity() { c.setActivity(QString()); }
    } clear{conn_};
    conn_.setActivity(progress(0));

    steps_.clear();
    steps_.push_back({Step::Kind::Tables, -1, {}, listTableNames()});
    next_ = 0;
    for (;;) {
        QStringList pending;
        for (size_t i = next_; i < steps_.size(); ++i)
            pending << steps_[i].sql;
        if (pending.isEmpty())
            return;
        try {
            conn_.runPipelined(pending, [this](int, const QString &, ResultSet *rs) { return onResult(rs); });
            return;
        } catch (const Resend &) {
            // Each resend follows a listing that has been taken in, so this comes to an end.
        }
    }
}

QStringList TreeReader::onResult(ResultSet *result)
{
    const Step s = steps_[next_];
    QStringList more;
    bool resend = false;
    switch (s.kind) {
    case Step::Kind::Tables:
        more = planAll(result);
        break;
    case Step::Kind::Use:
        conn_.database = databases_.at(s.database);
        break;
    case Step::Kind::Status:
        resend = !listed(s.database, result);
        break;
    case Step::Kind::Columns:
        sink_.columns(columnTexts(result, QStringLiteral("field")));
        break;
    }
    ++next_;
    announceNext();
    if (resend)
        throw Resend{};
    return more;
}

// The whole sequence, each database's column listings for the tables the catalogue names.
QStringList TreeReader::planAll(ResultSet *result)
{
    QHash<QString, QStringList> tables;
    if (result)
        for (qint64 r = 0; r < result->rowCount(); ++r)
            tables[result->text(r, 0)] << result->text(r, 1);
    QStringList more;
    for (int d = 0; d < databases_.size(); ++d) {
        const QString &name = databases_.at(d);
        steps_.push_back({Step::Kind::Use, d, {}, useDatabase(name)});
        steps_.push_back({Step::Kind::Status, d, {}, showTableStatus(name)});
        more << steps_[steps_.size() - 2].sql << steps_.back().sql;
        // The server's table-status listing is sorted by name (for a database stored in files),
        // the catalogue in no set order: sorted alike, the column listings go out in the listing's.
        QStringList names = tables.value(name);
        std::sort(names.begin(), names.end());
        for (const QString &t : names) {
            steps_.push_back({Step::Kind::Columns, d, t, showColumns(name, t)});
            more << steps_.back().sql;
        }
    }
    return more;
}

// Takes in the database's table-status listing. False when the column listings already queued
// after it are not for exactly its tables (one made or dropped since the catalogue was read):
// they are replaced by the listing's own, to be sent again.
bool TreeReader::listed(int database, ResultSet *result)
{
    const QStringList names = columnTexts(result, QStringLiteral("name"));
    rank_.clear();
    reported_.clear();
    for (int i = 0; i < names.size(); ++i)
        rank_.insert(names.at(i), i);

    const size_t first = next_ + 1;
    size_t last = first;
    QStringList queued;
    while (last < steps_.size() && steps_[last].kind == Step::Kind::Columns && steps_[last].database == database)
        queued << steps_[last++].table;
    QStringList listing = names;
    std::sort(queued.begin(), queued.end());
    std::sort(listing.begin(), listing.end());
    if (queued == listing)
        return true;

    const QString &db = databases_.at(database);
    std::vector<Step> replan;
    replan.reserve(size_t(names.size()));
    for (const QString &t : names)
        replan.push_back({Step::Kind::Columns, database, t, showColumns(db, t)});
    steps_.erase(steps_.begin() + qsizetype(first), steps_.begin() + qsizetype(last));
    steps_.insert(steps_.begin() + qsizetype(first), replan.begin(), replan.end());
    return false;
}

// Tells the sink about the node whose statement is next.
void TreeReader::announceNext()
{
    if (next_ >= steps_.size())
        return;
    const Step &s = steps_[next_];
    if (s.kind == Step::Kind::Use) {
        conn_.setActivity(progress(s.database));
        sink_.database(databases_.at(s.database));
    } else if (s.kind == Step::Kind::Columns) {
        // The column listings may go out in another order than the tables are listed in (the
        // server's own information_schema); each node still takes its place in the listing.
        const int rank = rank_.value(s.table);
        const auto at = std::lower_bound(reported_.begin(), reported_.end(), rank);
        const int index = int(at - reported_.begin());
        reported_.insert(at, rank);
        sink_.table(s.table, index);
    }
}

} // namespace db
