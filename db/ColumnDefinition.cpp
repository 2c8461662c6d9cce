#include "db/ColumnDefinition.h"

#include <QStringList>

namespace {

bool isQuote(QChar c)
{
    return c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`');
}

bool startsComment(const QString &s, qsizetype i)
{
    return i + 1 < s.size() && s[i] == QLatin1Char('/') && s[i + 1] == QLatin1Char('*');
}

qsizetype skipComment(const QString &s, qsizetype i)
{
    const qsizetype end = s.indexOf(QLatin1String("*/"), i + 2);
    return end < 0 ? s.size() : end + 2;
}

// Index just past the quoted run that starts at s[i]. Inside '...' and "..." a backslash escapes
// the next character (the server writes its definitions so); in all three a doubled quote stands
// for one.
qsizetype skipQuoted(const QString &s, qsizetype i)
{
    const QChar q = s[i];
    for (++i; i < s.size(); ++i) {
        if (s[i] == QLatin1Char('\\') && q != QLatin1Char('`')) {
            ++i;
        } else if (s[i] == q) {
            if (i + 1 < s.size() && s[i + 1] == q)
                ++i;
            else
                return i + 1;
        }
    }
    return s.size();
}

// Index just past the parenthesised group that starts at s[i].
qsizetype skipGroup(const QString &s, qsizetype i)
{
    int depth = 0;
    while (i < s.size()) {
        const QChar c = s[i];
        if (isQuote(c)) {
            i = skipQuoted(s, i);
            continue;
        }
        if (startsComment(s, i)) {
            i = skipComment(s, i);
            continue;
        }
        if (c == QLatin1Char('('))
            ++depth;
        else if (c == QLatin1Char(')') && --depth == 0)
            return i + 1;
        ++i;
    }
    return s.size();
}

// The words of a definition: runs without blanks, where quoted texts and parenthesised groups
// count as part of the run (so "current_timestamp()", "b'101'" and "(`x` + 1)" are one word each)
// and a comment is a word of its own.
QStringList words(const QString &s)
{
    QStringList out;
    qsizetype i = 0;
    while (i < s.size()) {
        if (s[i].isSpace()) {
            ++i;
            continue;
        }
        const qsizetype start = i;
        if (startsComment(s, i)) {
            i = skipComment(s, i);
        } else {
            while (i < s.size() && !s[i].isSpace() && !startsComment(s, i)) {
                if (isQuote(s[i]))
                    i = skipQuoted(s, i);
                else if (s[i] == QLatin1Char('('))
                    i = skipGroup(s, i);
                else
                    ++i;
            }
        }
        out << s.mid(start, i - start);
    }
    return out;
}

bool is(const QString &word, const char *keyword)
{
    return word.compare(QLatin1String(keyword), Qt::CaseInsensitive) == 0;
}

// The text of a quoted name (`a``b` or "a""b").
QString unquoteName(const QString &word)
{
    const QChar q = word[0];
    QString inner = word.mid(1, word.size() - 2);
    return inner.replace(QString(2, q), QString(q));
}

// The value of a '...' literal as the server writes it (backslash escapes and doubled quotes).
QString decodeLiteral(const QString &quoted)
{
    QString out;
    const qsizetype end = quoted.size() - 1; // the closing quote
    for (qsizetype i = 1; i < end; ++i) {
        const QChar c = quoted[i];
        if (c == QLatin1Char('\\') && i + 1 < end) {
            const QChar n = quoted[++i];
            switch (n.unicode()) {
            case '0':
                out += QChar(0);
                break;
            case 'b':
                out += QLatin1Char('\b');
                break;
            case 'n':
                out += QLatin1Char('\n');
                break;
            case 'r':
                out += QLatin1Char('\r');
                break;
            case 't':
                out += QLatin1Char('\t');
                break;
            case 'Z':
                out += QChar(0x1a);
                break;
            case '%':
            case '_':
                out += QLatin1Char('\\') + n;
                break; // kept with its backslash by the server too
            default:
                out += n;
            }
        } else if (c == QLatin1Char('\'') && i + 1 < end && quoted[i + 1] == QLatin1Char('\'')) {
            out += c;
            ++i;
        } else {
            out += c;
        }
    }
    return out;
}

bool isPlainLiteral(const QString &word)
{
    return word.size() >= 2 && word[0] == QLatin1Char('\'') && skipQuoted(word, 0) == word.size();
}

// The items between the outermost parentheses of a create statement, split at their commas.
QStringList tableItems(const QString &create)
{
    QStringList items;
    qsizetype i = 0;
    while (i < create.size() && create[i] != QLatin1Char('(')) // past the table's name
        i = isQuote(create[i]) ? skipQuoted(create, i) : i + 1;
    if (i >= create.size())
        return items;
    int depth = 0;
    qsizetype start = i + 1;
    while (i < create.size()) {
        const QChar c = create[i];
        if (isQuote(c)) {
            i = skipQuoted(create, i);
            continue;
        }
        if (startsComment(create, i)) {
            i = skipComment(create, i);
            continue;
        }
        if (c == QLatin1Char('(')) {
            ++depth;
        } else if (c == QLatin1Char(')')) {
            if (--depth == 0) {
                items << create.mid(start, i - start).trimmed();
                break;
            }
        } else if (c == QLatin1Char(',') && depth == 1) {
            items << create.mid(start, i - start).trimmed();
            start = i + 1;
        }
        ++i;
    }
    return items;
}

} // namespace

std::optional<ColumnDefinition> findColumnDefinition(const QString &createTable, const QString &column)
{
    for (const QString &item : tableItems(createTable)) {
        if (item.isEmpty() || (item[0] != QLatin1Char('`') && item[0] != QLatin1Char('"')))
            continue; // keys and constraints
        const qsizetype nameEnd = skipQuoted(item, 0);
        if (unquoteName(item.left(nameEnd)) != column)
            continue;

        ColumnDefinition d;
        d.name = column;
        d.afterName = item.mid(nameEnd).trimmed();
        const QStringList w = words(d.afterName);
        qsizetype k = 0;
        if (k < w.size())
            d.type = w[k++];
        while (k < w.size() && (is(w[k], "unsigned") || is(w[k], "signed") || is(w[k], "zerofill")))
            d.type += QLatin1Char(' ') + w[k++];

        QStringList before, after;
        bool shownSeen = false; // NULL, DEFAULT or AUTO_INCREMENT met
        while (k < w.size()) {
            if (is(w[k], "NOT") && k + 1 < w.size() && is(w[k + 1], "NULL")) {
                d.nullClause = QStringLiteral("NOT NULL");
                k += 2;
                shownSeen = true;
            } else if (is(w[k], "NULL")) {
                d.nullClause = QStringLiteral("NULL");
                ++k;
                shownSeen = true;
            } else if (is(w[k], "DEFAULT") && k + 1 < w.size()) {
                d.defaultValue = w[k + 1];
                k += 2;
                shownSeen = true;
            } else if (is(w[k], "AUTO_INCREMENT")) {
                d.autoIncrement = true;
                ++k;
                shownSeen = true;
            } else {
                (shownSeen ? after : before) << w[k++];
            }
        }
        d.beforeNull = before.join(QLatin1Char(' '));
        d.afterNull = after.join(QLatin1Char(' '));
        return d;
    }
    return std::nullopt;
}

QString carryOver(const QString &serverText, const QString &oldName, const QString &newName, db::LiteralEscapes escapes)
{
    const bool renamed = !oldName.isEmpty() && oldName != newName;
    QString out;
    qsizetype i = 0;
    while (i < serverText.size()) {
        const QChar c = serverText[i];
        if (isQuote(c)) {
            const qsizetype end = skipQuoted(serverText, i);
            const QString quoted = serverText.mid(i, end - i);
            if (c == QLatin1Char('`') && renamed && unquoteName(quoted).compare(oldName, Qt::CaseInsensitive) == 0)
                out += db::quoteIdent(newName); // column names are not case-sensitive
            else if (c == QLatin1Char('\'') && escapes != db::LiteralEscapes::Backslash)
                out += db::quoteLiteral(decodeLiteral(quoted), escapes);
            else
                out += quoted;
            i = end;
        } else if (startsComment(serverText, i)) {
            const qsizetype end = skipComment(serverText, i);
            out += serverText.mid(i, end - i);
            i = end;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

QString withoutTypeBoundParts(const QString &serverText, bool keepCharset, bool keepOnUpdate)
{
    const QStringList w = words(serverText);
    QStringList out;
    for (qsizetype k = 0; k < w.size();) {
        if (!keepCharset && is(w[k], "CHARACTER") && k + 1 < w.size() && is(w[k + 1], "SET"))
            k += 3;
        else if (!keepCharset && (is(w[k], "CHARSET") || is(w[k], "COLLATE")))
            k += 2;
        else if (!keepOnUpdate && is(w[k], "ON") && k + 1 < w.size() && is(w[k + 1], "UPDATE"))
            k += 3;
        else
            out << w[k++];
    }
    return out.join(QLatin1Char(' '));
}

bool hasValueDefault(const ColumnDefinition &d)
{
    return !d.defaultValue.isEmpty() && !is(d.defaultValue, "NULL");
}

QString defaultShownText(const QString &defaultValue)
{
    return isPlainLiteral(defaultValue) ? decodeLiteral(defaultValue) : defaultValue;
}
