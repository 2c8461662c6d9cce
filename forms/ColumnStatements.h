#pragma once
#include "db/Quote.h"
#include "forms/ColumnDefinition.h"
#include <QString>

namespace db {
class Connection;
}

// Statement texts of the column and database actions of the main window.

// Whether the server understands "rename column" (MariaDB 10.5.2 and later, MySQL 8.0 and later).
bool serverHasRenameColumn(unsigned long versionNumber, bool isMariaDB);

// The column's definition as the server writes it in its create statement. Throws db::Error when
// the table (or view) has no such column.
ColumnDefinition readColumnDefinition(db::Connection &conn, const QString &database, const QString &table,
                                      const QString &column);

// "alter table `d`.`t` rename column `old` to `new`".
QString renameColumnStatement(const QString &database, const QString &table, const QString &oldName,
                              const QString &newName);

// For servers without "rename column": a CHANGE that repeats the column's whole definition as the
// server writes it, so that only its name changes.
QString changeColumnNameStatement(const QString &database, const QString &table, const ColumnDefinition &column,
                                  const QString &newName, db::LiteralEscapes escapes);

// Reads the column's definition from the server and builds the statement that fits the server
// (or the CHANGE form when useRenameColumn is false). Throws db::Error when the column is gone.
QString buildRenameStatement(db::Connection &conn, const QString &database, const QString &table,
                             const QString &oldName, const QString &newName, bool useRenameColumn);
