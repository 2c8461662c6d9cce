#pragma once
#include <QString>

namespace db {

// The only ways a name or a text value typed or chosen by the user enters a statement.
QString quoteIdent(const QString &name);                              // `name`, an inner backquote doubled
QString quoteLiteral(const QString &value);                           // 'value', ' and \ escaped by a backslash
QString qualifiedName(const QString &database, const QString &table); // `db`.`table`

} // namespace db
