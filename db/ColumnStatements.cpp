/*
 * Builds ALTER TABLE, default-reading and CREATE TABLE statements as text, and reads a column's
 * definition through a Connection. The definition comes from SHOW CREATE TABLE. When its default
 * is a string holding "?", the default is read again from the table with DEFAULT(), checked
 * against the printed text, and put in its place. withIntactDefaults does this for every such
 * default of a whole create statement. A rename built without RENAME COLUMN writes the definition
 * it read back under the new name.
 */
#include "db/ColumnStatements.h"

#include "db/Connection.h"
#include "db/Error.h"
#include "db/Quote.h"
#include "db/Statements.h"

#include <optional>

namespace db {

namespace {

QString alterTable(const QString &database, const QString &table)
{
    return QStringLiteral("alter table ") + qualifiedName(database, table);
}

} // namespace

QString addColumn(const QString &database, const QString &table, const QString &fieldSql)
{
    return alterTable(database, table) + QStringLiteral(" add column ") + fieldSql;
}

QString changeColumn(const QString &database, const QString &table, const QString &oldName, const QString &fieldSql)
{
    // fieldSql must begin with the new name, because CHANGE takes the old name followed by a full
    // new definition.
    return alterTable(database, table) + QStringLiteral(" change ") + quoteIdent(oldName) + QLatin1Char(' ') + fieldSql;
}

QString dropColumn(const QString &database, const QString &table, const QString &column)
{
    return alterTable(database, table) + QStringLiteral(" drop column ") + quoteIdent(column);
}

bool serverHasRenameColumn(unsigned long versionNumber, bool isMariaDB)
{
    return isMariaDB ? versionNumber >= 100502 : versionNumber >= 80000;
}

QString renameColumnStatement(const QString &database, const QString &table, const QString &oldName,
                              const QString &newName)
{
    return alterTable(database, table) + QStringLiteral(" rename column ") + quoteIdent(oldName) +
           QStringLiteral(" to ") + quoteIdent(newName);
}

QString columnDefaultFromRow(const QString &database, const QString &table, const QString &column)
{
    return QStringLiteral("select default(") + quoteIdent(column) + QStringLiteral(") from ") +
           qualifiedName(database, table) + QStringLiteral(" limit 1");
}

QString columnDefaultWithoutRows(const QString &database, const QString &table, const QString &column)
{
    // The derived table gives one row and the join on false matches none of the table's rows, so
    // DEFAULT() still has a row to be evaluated on when the table is empty.
    return QStringLiteral("select default(") + quoteIdent(column) +
           QStringLiteral(") from (select 1) as `one` left join ") + qualifiedName(database, table) +
           QStringLiteral(" on false");
}

namespace {

ColumnDefinition definitionFromCreate(Connection &conn, const QString &database, const QString &table,
                                      const QString &column)
{
    const auto rs = conn.query(showCreateTable(database, table));
    if (rs && rs->rowCount() > 0) {
        // The index is -1 when the result has no such column; the error below is then thrown, as
        // it is when the query returns nothing.
        const int create = rs->columnIndex(QStringLiteral("Create Table")); // a view has none
        if (create >= 0)
            if (auto d = findColumnDefinition(rs->text(0, create), column))
                return *d;
    }
    throw Error(QStringLiteral("Unknown column '%1' in '%2'").arg(column, table));
}

// The default a new row gets, as the server holds it; nothing when it cannot be read.
std::optional<QString> intactDefault(Connection &conn, const QString &database, const QString &table,
                                     const QString &column)
{
    auto rs = conn.query(columnDefaultFromRow(database, table, column));
    // Joined to no row, a table is read whole; so only a table without rows is read that way.
    if (rs && rs->rowCount() == 0)
        rs = conn.query(columnDefaultWithoutRows(database, table, column));
    // A null result counts as unreadable, so callers refuse rather than guess.
    if (!rs || rs->rowCount() == 0 || rs->columnCount() < 1 || rs->isNull(0, 0))
        return std::nullopt;
    return rs->text(0, 0);
}

} // namespace

QString withIntactDefaults(Connection &conn, const QString &database, const QString &table, const QString &createTable)
{
    QString out = createTable;
    const QList<PrintedDefault> printed = defaultsThatMayHide(createTable);
    // Replacing a default can change the text's length. With defaults at 40 and 100, replacing the
    // one at 100 first leaves position 40 still correct.
    for (auto p = printed.crbegin(); p != printed.crend(); ++p) { // from the end: the places before stay
        const std::optional<QString> intact = intactDefault(conn, database, table, p->column);
        // The value read must print as the statement's text, with "?" standing only for characters
        // above U+FFFF; otherwise the two may not be the same default.
        if (!intact || !printedAs(*intact, defaultShownText(p->value)))
            throw Error(QStringLiteral("The default of column '%1' cannot be read exactly, so the table is not copied.")
                            .arg(p->column));
        out.replace(p->at, p->value.size(), quoteLiteral(*intact, LiteralEscapes::Backslash));
    }
    return out;
}

ColumnDefinition readColumnDefinition(Connection &conn, const QString &database, const QString &table,
                                      const QString &column)
{
    // The two reads agree unless another client changed the column between them: then once more.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Each attempt reads the create statement anew, so a column changed between the two reads
        // is seen whole the second time.
        ColumnDefinition d = definitionFromCreate(conn, database, table, column);
        if (!mayHidePrintedCharacters(d.defaultValue))
            return d;
        const std::optional<QString> intact = intactDefault(conn, database, table, column);
        if (intact && printedAs(*intact, defaultShownText(d.defaultValue))) {
            replaceDefault(d, quoteLiteral(*intact, LiteralEscapes::Backslash)); // as the server writes it
            return d;
        }
    }
    // Writing back a default that may differ from the column's would change it for every new row.
    throw Error(QStringLiteral("The default of column '%1' cannot be read exactly, so the column is left as it is.")
                    .arg(column));
}

QString changeColumnNameStatement(const QString &database, const QString &table, const ColumnDefinition &column,
                                  const QString &newName, LiteralEscapes escapes)
{
    // The new name comes first, then everything that followed the old name, with its strings
    // quoted again for the session and the column's own references renamed.
    return changeColumn(database, table, column.name,
                        quoteIdent(newName) + QLatin1Char(' ') +
                            carryOver(column.afterName, column.name, newName, escapes));
}

QString buildRenameStatement(Connection &conn, const QString &database, const QString &table, const QString &oldName,
                             const QString &newName, bool useRenameColumn)
{
    // RENAME COLUMN changes only the name, so the definition is not read at all.
    if (useRenameColumn)
        return renameColumnStatement(database, table, oldName, newName);
    const ColumnDefinition column = readColumnDefinition(conn, database, table, oldName);
    return changeColumnNameStatement(database, table, column, newName, conn.literalEscapes());
}

QStringList createTableLines(const QString &database, const QString &table, const QStringList &columnDefs,
                             int autoIncrementIndex, const QString &keyColumn, const QString &engine,
                             const QString &comment, LiteralEscapes escapes)
{
    QStringList out;
    out << QStringLiteral("CREATE TABLE ") + qualifiedName(database, table) + QStringLiteral(" (");
    // Every column line ends in a comma because the key line follows. AUTO_INCREMENT goes only on
    // the column at autoIncrementIndex, and on none when that matches no index.
    for (int i = 0; i < columnDefs.size(); ++i)
        out << columnDefs[i] + (i == autoIncrementIndex ? QStringLiteral(" AUTO_INCREMENT,") : QStringLiteral(","));
    // No character set is named: the table takes its database's, which is the one the user's
    // data is meant to be stored in.
    QString keyLine =
        QStringLiteral("PRIMARY KEY (") + quoteIdent(keyColumn) + QStringLiteral(")) ENGINE=") + quoteIdent(engine);
    // The key line has already closed the column list. A comment is quoted for the session's
    // escape mode, and an empty one adds no clause.
    if (!comment.isEmpty())
        keyLine += QStringLiteral(" COMMENT=") + quoteLiteral(comment, escapes);
    out << keyLine + QLatin1Char(';');
    return out;
}

} // namespace db
