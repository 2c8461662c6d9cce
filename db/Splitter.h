#pragma once
#include "db/Quote.h"
#include <QStringList>

namespace db {

// Splits SQL text into statements at ";" — but never inside '...', "...", `...` (doubled quotes
// honoured, and backslash escapes where the server reads them: see LiteralEscapes) nor inside -- , # and /* */
// comments. Each returned statement is the text between two delimiters, trimmed of surrounding white space, without its
// ";". Pieces that hold only white space and comments are dropped. One splitter serves the single-statement check and
// scripts.
QStringList splitStatements(const QString &sql, LiteralEscapes escapes);

// The first statement of sql at or after `from`, as splitStatements would give it, and where the
// text after it begins; an empty text when none is left. A script is read one statement at a time,
// since a statement can change how the rest must be read (a SET of sql_mode).
struct NextStatement {
    QString text;
    qsizetype end = 0;
};
NextStatement nextStatement(const QString &sql, qsizetype from, LiteralEscapes escapes);

} // namespace db
