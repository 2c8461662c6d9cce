#pragma once
#include "db/Quote.h"
#include <QString>
#include <optional>

// Every statement the program builds from names, as pure functions: the exact text, with each
// name quoted as an identifier, and nothing else. Keywords keep the case the program has always
// sent. No statement carries a terminating ";".
//
// How a statement is sent: a statement built here (or in db/ColumnStatements) is one statement
// and never goes through the script processor, which splits its text at ";" and is kept for text
// that really is a script: the SQL editor's multi-line text. One built from names alone goes
// through a query (setSql, then open() when it returns rows, execSql() when it does not), which
// refuses none or several before anything reaches the server. One that carries a definition or a
// text value goes whole through Connection::execute: the splitter reads backslashes as escapes
// and could cut it at a ";" inside a literal when the server does not, and the connection does
// not allow several statements in one request, so the server refuses a text that holds two.
namespace db {

// ---- listings
QString showDatabases();                                                // SHOW DATABASES
QString useDatabase(const QString &database);                           // use `d`
QString showTableStatus(const QString &database);                       // show table status from `d`
QString showColumns(const QString &database, const QString &table);     // show columns from `t` from `d`
QString showEngines();                                                  // show engines
QString showCreateTable(const QString &database, const QString &table); // show create table `d`.`t`
// Every table's database and name, of every database the account may see, in no set order:
// select table_schema, table_name from information_schema.tables
QString listTableNames();

// ---- sessions
// Stops the statement that the session with this thread id is running; the session stays.
QString killQuery(unsigned long threadId); // KILL QUERY 42

// ---- databases
QString createDatabase(const QString &name); // create database if not exists `n`
QString dropDatabase(const QString &name);   // drop database if exists `n`

// ---- tables
QString dropTable(const QString &database, const QString &table); // drop table `d`.`t`
// rename table `d`.`t` to `d`.`n`
QString renameTable(const QString &database, const QString &table, const QString &newName);

// The table services; each answers rows of Table, Op, Msg_type, Msg_text.
QString checkTable(const QString &database, const QString &table);    // check table `d`.`t`
QString analyzeTable(const QString &database, const QString &table);  // analyze table `d`.`t`
QString repairTable(const QString &database, const QString &table);   // repair table `d`.`t`
QString optimizeTable(const QString &database, const QString &table); // optimize table `d`.`t`

// ---- paste: a copied create statement sent again under a new name
struct PastedTable {
    QString name;      // the new table's name: the table's own name followed by the number
    QString sql;       // the copied statement with its head name replaced by `database`.`name`
    QString statement; // sql as this session must be sent it (see carryOver in db/ColumnDefinition)
};
// The copied statement ("CREATE TABLE `x` (..." as the server writes it, "CREATE TABLE "x" (..."
// under ANSI_QUOTES, or "CREATE TABLE `d`.`x` (..." after an earlier paste) under the name
// `table` + `number`, in `database`. Nothing when the statement has no such head name, or when
// `table` does not occur in it (ASCII letters compared without regard to case). Apart from the
// head, sql is the server's own text; statement writes its strings for the session's backslash
// mode and its names in backquotes, which keeps their meaning in every mode.
std::optional<PastedTable> pasteTable(const QString &copied, const QString &database, const QString &table, int number,
                                      LiteralEscapes escapes);

} // namespace db
