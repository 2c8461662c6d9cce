#pragma once
#include <QString>

namespace db {

// The only ways a name or a text value typed or chosen by the user enters a statement.
QString quoteIdent(const QString &name);                              // `name`, an inner backquote doubled

// How the server reads a backslash inside '...': as an escape (the default) or as itself (sql_mode
// NO_BACKSLASH_ESCAPES). The connection knows which is in force; see Connection::literalEscapes().
enum class LiteralEscapes { Backslash, QuotesOnly };

// 'value' with ' doubled, and with Backslash also \ doubled. Text without a backslash quotes the
// same in both modes.
QString quoteLiteral(const QString &value, LiteralEscapes escapes);
QString qualifiedName(const QString &database, const QString &table); // `db`.`table`

} // namespace db
