#pragma once
#include "db/ColumnDefinition.h"
#include "db/Quote.h"
#include <QString>
#include <QStringList>

// The statements that carry column definitions: the column actions and the create statement of a
// new table. As in db/Statements: pure texts, every name quoted, no terminating ";" on a single
// statement; the definitions come ready-made from the field dialog or from the server.
namespace db {

class Connection;

// alter table `d`.`t` add column <fieldSql>
QString addColumn(const QString &database, const QString &table, const QString &fieldSql);
// alter table `d`.`t` change `old` <fieldSql>
QString changeColumn(const QString &database, const QString &table, const QString &oldName, const QString &fieldSql);
// alter table `d`.`t` drop column `c`
QString dropColumn(const QString &database, const QString &table, const QString &column);

// Whether the server understands "rename column" (MariaDB 10.5.2 and later, MySQL 8.0 and later).
bool serverHasRenameColumn(unsigned long versionNumber, bool isMariaDB);

// The column's definition as the server writes it in its create statement, with a default that
// the statement cannot show whole (see mayHidePrintedCharacters) read from the column itself.
// Throws db::Error when the table (or view) has no such column, or when the default cannot be
// read exactly.
ColumnDefinition readColumnDefinition(Connection &conn, const QString &database, const QString &table,
                                      const QString &column);
// A table's create statement as the server wrote it, with each default that it may not show whole
// read from the column itself and written as the server writes a string. Throws db::Error when
// one cannot be read exactly (the column changed meanwhile, or the value differs).
QString withIntactDefaults(Connection &conn, const QString &database, const QString &table, const QString &createTable);
// The default a new row gets for the column: "select default(`c`) from `d`.`t` limit 1", and for a
// table without rows "select default(`c`) from (select 1) as `one` left join `d`.`t` on false".
QString columnDefaultFromRow(const QString &database, const QString &table, const QString &column);
QString columnDefaultWithoutRows(const QString &database, const QString &table, const QString &column);

// "alter table `d`.`t` rename column `old` to `new`".
QString renameColumnStatement(const QString &database, const QString &table, const QString &oldName,
                              const QString &newName);

// For servers without "rename column": a CHANGE that repeats the column's whole definition as the
// server writes it, so that only its name changes.
QString changeColumnNameStatement(const QString &database, const QString &table, const ColumnDefinition &column,
                                  const QString &newName, LiteralEscapes escapes);

// Reads the column's definition from the server and builds the statement that fits the server
// (or the CHANGE form when useRenameColumn is false). Throws db::Error when the column is gone.
QString buildRenameStatement(Connection &conn, const QString &database, const QString &table, const QString &oldName,
                             const QString &newName, bool useRenameColumn);

// The lines of a new table's create statement: the head, one line per column definition (the one
// at autoIncrementIndex, if any, with AUTO_INCREMENT), and the primary key on keyColumn with the
// engine and, when not empty, the table's comment quoted for the server's backslash mode. The
// last line ends in ";".
QStringList createTableLines(const QString &database, const QString &table, const QStringList &columnDefs,
                             int autoIncrementIndex, const QString &keyColumn, const QString &engine,
                             const QString &comment, LiteralEscapes escapes);

} // namespace db
