#pragma once
#include "db/Quote.h"
#include <QStringList>

namespace db {

// Splits SQL text into statements at ";" — but never inside '...', "...", `...` (doubled quotes
// honoured, and backslash escapes where the server reads them: see LiteralEscapes) nor inside -- , # and /* */ comments. Each returned statement is the
// text between two delimiters, trimmed of surrounding white space, without its ";". Pieces that hold
// only white space and comments are dropped. One splitter serves the single-statement check and scripts.
QStringList splitStatements(const QString &sql, LiteralEscapes escapes);

} // namespace db
