#pragma once
#include "db/Quote.h"
#include <QString>
#include <optional>

// One column's definition as the server itself writes it in SHOW CREATE TABLE, cut into the parts
// the field dialog shows (type, NULL, default, auto_increment) and the parts it does not. A change
// made through the dialog writes the latter back as they were, so that nothing the user did not
// touch is lost (character set, collation, ON UPDATE, comment, CHECK, generated expression ...).
struct ColumnDefinition {
    QString name;
    QString type;         // "int(10) unsigned zerofill", "varchar(20)", "enum('a','b')"
    QString beforeNull;   // the unshown parts the server writes before NULL and DEFAULT, in its order
    QString nullClause;   // "NOT NULL", "NULL" or empty
    QString defaultValue; // what follows DEFAULT, as written: "current_timestamp()", "'hello'", "NULL"; empty: none
    bool autoIncrement = false;
    QString afterNull; // the unshown parts written after them
    QString afterName; // everything after the name, as written
};

// The definition of `column` (exact name) in a SHOW CREATE TABLE text; nothing when it has none.
std::optional<ColumnDefinition> findColumnDefinition(const QString &createTable, const QString &column);

// Server text made fit to be sent back. SHOW CREATE TABLE writes '...' with backslash escapes
// whatever the sql_mode, so where backslashes do not escape each string is written again in the
// connection's form. A quoted reference to the column's old name (its own CHECK) takes the new name.
QString carryOver(const QString &serverText, const QString &oldName, const QString &newName,
                  db::LiteralEscapes escapes);

// The same without the parts a new type may not take: character set and collation unless it is a
// text type, ON UPDATE unless it is a time type.
QString withoutTypeBoundParts(const QString &serverText, bool keepCharset, bool keepOnUpdate);

// Whether the definition has a default other than NULL.
bool hasValueDefault(const ColumnDefinition &d);
// The text the dialog shows for a default as the server wrote it: a plain string literal's value,
// anything else (an expression, a number, b'101') as written.
QString defaultShownText(const QString &defaultValue);
