/*
 * Builds the quoted forms in which names and text values enter SQL, doubling backquotes in names
 * and quotes in values.
 */
#include "db/Quote.h"

namespace db {

QString quoteIdent(const QString &name)
{
    QString out;
    out.reserve(name.size() + 2);
    out += QLatin1Char('`');
    for (QChar c : name) {
        // Example: a`b becomes `a``b`.
        if (c == QLatin1Char('`'))
            out += QLatin1Char('`');
        out += c;
    }
    out += QLatin1Char('`');
    return out;
}

QString quoteLiteral(const QString &value, LiteralEscapes escapes)
{
    QString out;
    out.reserve(value.size() + 2);
    out += QLatin1Char('\'');
    for (QChar c : value) {
        if (c == QLatin1Char('\'')) {
            out += QLatin1String("''"); // valid whether or not backslashes escape
            continue;
        }
        if (c == QLatin1Char('\\') && escapes == LiteralEscapes::Backslash)
            out += QLatin1Char('\\');
        out += c;
    }
    out += QLatin1Char('\'');
    return out;
}

QString qualifiedName(const QString &database, const QString &table)
{
    // Each part is quoted on its own, so a dot inside a name stays part of that name.
    return quoteIdent(database) + QLatin1Char('.') + quoteIdent(table);
}

} // namespace db
