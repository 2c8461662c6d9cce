#include "db/Statements.h"
#include "db/ColumnDefinition.h"
#include "db/Quote.h"
#include "util/TextHelpers.h"

namespace db {

namespace {

QString onTable(const char *words, const QString &database, const QString &table)
{
    return QLatin1String(words) + QLatin1Char(' ') + qualifiedName(database, table);
}

// Where the table name sits in a create statement: its start and length.
struct HeadName {
    int start = 0;
    int length = 0;
};

// Length of the quoted identifier that starts at `from`, in backquotes or (as the server writes
// names under ANSI_QUOTES) in double quotes, a doubled quote staying inside; 0 when there is none.
int quotedIdentLength(const QString &s, int from)
{
    if (from >= s.size() || (s[from] != QLatin1Char('`') && s[from] != QLatin1Char('"')))
        return 0;
    const QChar q = s[from];
    for (int i = from + 1; i < s.size(); ++i) {
        if (s[i] != q)
            continue;
        if (i + 1 < s.size() && s[i + 1] == q) {
            ++i;
            continue;
        }
        return i + 1 - from;
    }
    return 0;
}

// "CREATE TABLE `name` (..." (or "name" under ANSI_QUOTES), or "CREATE TABLE `db`.`name` (..."
// after a paste rewrote it.
std::optional<HeadName> findHeadName(const QString &sql)
{
    static const QString head = QStringLiteral("CREATE TABLE ");
    if (!sql.startsWith(head))
        return std::nullopt;
    const int start = int(head.size());
    int len = quotedIdentLength(sql, start);
    if (len == 0)
        return std::nullopt;
    if (start + len < sql.size() && sql[start + len] == QLatin1Char('.')) {
        const int second = quotedIdentLength(sql, start + len + 1);
        if (second == 0)
            return std::nullopt;
        len += 1 + second;
    }
    if (start + len >= sql.size() || sql[start + len] != QLatin1Char(' '))
        return std::nullopt;
    return HeadName{start, len};
}

} // namespace

QString showDatabases()
{
    return QStringLiteral("SHOW DATABASES");
}

QString useDatabase(const QString &database)
{
    return QStringLiteral("use ") + quoteIdent(database);
}

QString showTableStatus(const QString &database)
{
    return QStringLiteral("show table status from ") + quoteIdent(database);
}

QString showColumns(const QString &database, const QString &table)
{
    return QStringLiteral("show columns from ") + quoteIdent(table) + QStringLiteral(" from ") + quoteIdent(database);
}

QString listTableNames()
{
    return QStringLiteral("select table_schema, table_name from information_schema.tables");
}

QString showEngines()
{
    return QStringLiteral("show engines");
}

QString showCreateTable(const QString &database, const QString &table)
{
    return onTable("show create table", database, table);
}

QString createDatabase(const QString &name)
{
    return QStringLiteral("create database if not exists ") + quoteIdent(name);
}

QString dropDatabase(const QString &name)
{
    return QStringLiteral("drop database if exists ") + quoteIdent(name);
}

QString dropTable(const QString &database, const QString &table)
{
    return onTable("drop table", database, table);
}

QString renameTable(const QString &database, const QString &table, const QString &newName)
{
    return onTable("rename table", database, table) + QStringLiteral(" to ") + qualifiedName(database, newName);
}

QString checkTable(const QString &database, const QString &table)
{
    return onTable("check table", database, table);
}

QString analyzeTable(const QString &database, const QString &table)
{
    return onTable("analyze table", database, table);
}

QString repairTable(const QString &database, const QString &table)
{
    return onTable("repair table", database, table);
}

QString optimizeTable(const QString &database, const QString &table)
{
    return onTable("optimize table", database, table);
}

std::optional<PastedTable> pasteTable(const QString &copied, const QString &database, const QString &table, int number,
                                      LiteralEscapes escapes)
{
    const std::optional<HeadName> head = findHeadName(copied);
    if (!head)
        return std::nullopt;
    // The head holds quoted identifiers, so the name is sought as it is written there (an inner
    // quote doubled); for any name without that quote it is the name itself.
    const QChar q = copied[head->start];
    QString written = table;
    written.replace(q, QString(2, q));
    if (PosNoCase(copied.mid(head->start, head->length), written) == 0)
        return std::nullopt;
    PastedTable out;
    out.name = table + QString::number(number);
    out.sql = copied;
    // Only the head name changes; the rest is the server's own text.
    out.sql.replace(head->start, head->length, qualifiedName(database, out.name));
    // The server's text written for this session, so that it means what the server wrote.
    out.statement = carryOver(out.sql, QString(), QString(), escapes);
    return out;
}

QString killQuery(unsigned long threadId)
{
    return QStringLiteral("KILL QUERY ") + QString::number(threadId);
}

} // namespace db
