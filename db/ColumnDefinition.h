#pragma once
#include "db/Quote.h"
#include <QList>
#include <QString>
#include <optional>

namespace db {

// One column, seen four ways, each a type of its own: ColumnDefinition (as the server writes it in
// its create statement, below), ColumnListing (as the server lists it, below), ColumnChoice (as the
// field dialog builds it, db/FieldDefinition.h) and ColumnDraft (a column of a table being drafted,
// db/TableDraft.h).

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
    QString afterNull;        // the unshown parts written after them
    QString afterName;        // everything after the name, as written
    qsizetype defaultAt = -1; // where defaultValue stands in afterName; -1: it has none
};

// One row of the server's column listing (SHOW COLUMNS), as the object grid shows it.
struct ColumnListing {
    QString field, type, null, key, defaultValue, extra;
};

// The row the listing would show for a column, taken from its definition as the server writes it.
ColumnListing columnListingOf(const ColumnDefinition &d);

// The definition of `column` (exact name) in a SHOW CREATE TABLE text; nothing when it has none.
std::optional<ColumnDefinition> findColumnDefinition(const QString &createTable, const QString &column);

// Server text made fit to be sent back in this session. SHOW CREATE TABLE writes '...' with
// backslash escapes whatever the sql_mode, and names in double quotes under ANSI_QUOTES: each
// string is written again for the session's backslash mode, each name in backquotes (read as a
// name in every mode), and a reference to the column's old name (its own CHECK) takes the new
// name. Plain comments stay as they are; executable ones are rewritten like the rest.
QString carryOver(const QString &serverText, const QString &oldName, const QString &newName,
                  db::LiteralEscapes escapes);

// Only the '...' strings of a text written as the server writes them, written again for the
// session's backslash mode; everything else as it stands (a type's text, which the user may edit).
QString literalsForSession(const QString &serverText, db::LiteralEscapes escapes);

// The same without the parts a new type may not take: character set and collation unless it is a
// text type, ON UPDATE unless it is a time type, COMPRESSED unless it is a string or blob type.
QString withoutTypeBoundParts(const QString &serverText, bool keepCharset, bool keepOnUpdate, bool keepCompressed);

// Whether the definition has a default other than NULL.
bool hasValueDefault(const ColumnDefinition &d);
// The text the dialog shows for a default as the server wrote it: a plain string literal's value,
// anything else (an expression, a number, b'101') as written.
QString defaultShownText(const QString &defaultValue);

// The server writes its definitions in a three-byte character set, so a character beyond it (an
// emoji) shows as "?" in a default's text while the column keeps the whole value. Whether a
// default as written may hide such characters (a string holding "?"), and whether `printed` is
// what the server prints for the value `intact`.
bool mayHidePrintedCharacters(const QString &defaultValue);
bool printedAs(const QString &intact, const QString &printed);
// Puts another default (as the server writes one) in place of the definition's own.
void replaceDefault(ColumnDefinition &d, const QString &value);
// The defaults of a create statement that may hide such characters: the column, where the
// default's text stands in the statement, and that text.
struct PrintedDefault {
    QString column;
    qsizetype at = 0;
    QString value;
};
QList<PrintedDefault> defaultsThatMayHide(const QString &createTable);

} // namespace db
