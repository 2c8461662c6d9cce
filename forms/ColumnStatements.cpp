/*
 * Builds the ALTER TABLE text that renames a column. Servers that know "rename column" get the
 * short form and no query. Other servers get a CHANGE: readColumnDefinition runs "show create
 * table", findColumnDefinition picks the column out of the first row's Create Table text, and
 * changeColumnNameStatement repeats that definition under the new name. buildRenameStatement
 * chooses between the two paths.
 */
#include "forms/ColumnStatements.h"

#include "db/Connection.h"
#include "db/Error.h"
#include "db/Quote.h"

bool serverHasRenameColumn(unsigned long versionNumber, bool isMariaDB)
{
    // The version number is major*10000 + minor*100 + patch. MariaDB 10.5.1 gives 100501 and falls
    // back to CHANGE; MySQL 8.0.0 gives 80000 and passes.
    return isMariaDB ? versionNumber >= 100502 : versionNumber >= 80000;
}

QString renameColumnStatement(const QString &database, const QString &table, const QString &oldName,
                              const QString &newName)
{
    return QStringLiteral("alter table ") + db::qualifiedName(database, table) + QStringLiteral(" rename column ") +
           db::quoteIdent(oldName) + QStringLiteral(" to ") + db::quoteIdent(newName);
}

ColumnDefinition readColumnDefinition(db::Connection &conn, const QString &database, const QString &table,
                                      const QString &column)
{
    const auto rs = conn.query(QStringLiteral("show create table ") + db::qualifiedName(database, table));
    // A null or empty result falls through to the throw, as does a missing column.
    if (rs && rs->rowCount() > 0) {
        const int create = rs->columnIndex(QStringLiteral("Create Table")); // a view has none
        if (create >= 0)
            if (auto d = findColumnDefinition(rs->text(0, create), column))
                return *d;
    }
    throw db::Error(QStringLiteral("Unknown column '%1' in '%2'").arg(column, table));
}

QString changeColumnNameStatement(const QString &database, const QString &table, const ColumnDefinition &column,
                                  const QString &newName, db::LiteralEscapes escapes)
{
    return QStringLiteral("alter table ") + db::qualifiedName(database, table) + QStringLiteral(" change ") +
           db::quoteIdent(column.name) + QLatin1Char(' ') + db::quoteIdent(newName) + QLatin1Char(' ') +
           carryOver(column.afterName, column.name, newName, escapes);
}

QString buildRenameStatement(db::Connection &conn, const QString &database, const QString &table,
                             const QString &oldName, const QString &newName, bool useRenameColumn)
{
    if (useRenameColumn)
        return renameColumnStatement(database, table, oldName, newName);
    // Only this path costs a round trip, and it throws before any statement text exists.
    const ColumnDefinition column = readColumnDefinition(conn, database, table, oldName);
    return changeColumnNameStatement(database, table, column, newName, conn.literalEscapes());
}
