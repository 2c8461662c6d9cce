/*
 * Wraps a single statement in a Query, which either keeps its result rows behind a forward cursor
 * or runs without keeping rows, and runs whole scripts statement by statement through
 * ScriptProcessor. Both Query paths check that the text is exactly one statement, using the
 * connection's current backslash mode, before anything is sent. open() replaces any earlier result
 * and emits opened(); close() emits closed() only when a result was held.
 */
#include "db/Query.h"
#include "db/Error.h"
#include "db/MysqlResult.h"
#include "db/Splitter.h"

namespace db {

namespace {

// The one statement of a query's text; none or several are refused before anything is sent.
QString singleStatement(const QString &sql, LiteralEscapes escapes)
{
    // Splitting uses the escape mode the server will apply, so quotes are read as the server reads
    // them when deciding where statements end.
    const QStringList parts = splitStatements(sql, escapes);
    if (parts.isEmpty())
        throw Error(QStringLiteral("The SQL text holds no statement."));
    if (parts.size() > 1)
        throw Error(QStringLiteral("The SQL text holds more than one statement."));
    return parts.front();
}

void appendLine(QString &text, const QString &line)
{
    if (!text.isEmpty())
        text += QLatin1Char('\n');
    text += line;
}

} // namespace

Query::Query(Connection &c, QObject *parent) : QObject(parent), Dataset(c) {}

Query::~Query() = default;

void Query::setSql(const QString &sql)
{
    sql_ = sql;
}
void Query::clearSql()
{
    sql_.clear();
}
void Query::addLine(const QString &line)
{
    appendLine(sql_, line);
}
QString Query::sql() const
{
    return sql_;
}

void Query::open()
{
    // The text is checked before close(), so a refused text leaves the previous result and cursor
    // in place.
    const QString statement = singleStatement(sql_, connection().literalEscapes());
    close();
    Connection &c = connection();
    std::unique_ptr<ResultSet> rs = c.query(statement);
    // Affected rows are stored before the result check, so rowsAffected reflects this statement
    // even when open() then throws for a missing result set.
    affected_ = c.affectedRows();
    if (!rs)
        throw Error(QStringLiteral("The statement returned no result set."));
    // result_ is shared, so whoever already took result() keeps those rows after a later close()
    // resets this pointer.
    result_ = std::move(rs);
    cursor_ = 0;
    emit opened();
}

void Query::execSql()
{
    const QString statement = singleStatement(sql_, connection().literalEscapes());
    Connection &c = connection();
    c.execute(statement);
    affected_ = c.affectedRows();
}

void Query::close()
{
    cursor_ = 0;
    if (result_) {
        result_.reset();
        emit closed();
    }
}

bool Query::isOpen() const
{
    return result_ != nullptr;
}

std::shared_ptr<const ResultSet> Query::result() const
{
    return result_;
}
qint64 Query::rowCount() const
{
    return result_ ? result_->rowCount() : 0;
}
int Query::fieldCount() const
{
    return result_ ? result_->columnCount() : 0;
}

QString Query::fieldName(int col) const
{
    if (!result_ || col < 0 || col >= result_->columnCount())
        return {};
    return result_->columns()[size_t(col)].name;
}

bool Query::eof() const
{
    return !result_ || cursor_ >= result_->rowCount();
}
void Query::first()
{
    cursor_ = 0;
}

void Query::next()
{
    // next() stops at rowCount, so past the last row eof() stays true and value() gives empty
    // text.
    if (result_ && cursor_ < result_->rowCount())
        ++cursor_;
}

qint64 Query::recNo() const
{
    return cursor_;
}

QString Query::fieldByName(const QString &name) const
{
    const int col = result_ ? result_->columnIndex(name) : -1;
    // A closed query and an absent field name both end in the same not-found error.
    if (col < 0)
        throw Error(QStringLiteral("Field \"%1\" not found.").arg(name));
    return value(col);
}

QString Query::value(int col) const
{
    // A position at eof or an out-of-range column reads as empty text rather than failing.
    if (eof() || col < 0 || col >= result_->columnCount())
        return {};
    return result_->text(cursor_, col);
}

bool Query::isNull(int col) const
{
    // The same out-of-range cases count as NULL here, matching the empty text value() gives.
    if (eof() || col < 0 || col >= result_->columnCount())
        return true;
    return result_->isNull(cursor_, col);
}

qint64 Query::rowsAffected() const
{
    return affected_;
}

void ScriptProcessor::addLine(const QString &line)
{
    appendLine(script_, line);
}

void ScriptProcessor::execute()
{
    // A missing connection is refused before anything goes out. The loop ends at the first empty
    // statement text; a throwing execute stops the script with the earlier statements already run.
    if (!conn_)
        throw Error(QStringLiteral("The script has no connection."));
    // Each statement is cut with the backslash mode in force when it goes out, so a SET sql_mode
    // earlier in the script decides how the statements after it are read, as the server reads them.
    for (NextStatement s = nextStatement(script_, 0, conn_->literalEscapes()); !s.text.isEmpty();
         s = nextStatement(script_, s.end, conn_->literalEscapes()))
        conn_->execute(s.text);
}

} // namespace db
