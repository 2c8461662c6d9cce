#include "db/ColumnDefinition.h"

#include <QStringList>

namespace db {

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

// Index just past the quoted run that starts at s[i]. Inside a '...' string a backslash escapes
// the next character (the server writes its strings so in every mode); a name, in `...` or (under
// ANSI_QUOTES) in "...", has no escapes, so a name may end in a backslash. In all three a doubled
// quote stands for one.
qsizetype skipQuoted(const QString &s, qsizetype i)
{
    const QChar q = s[i];
    for (++i; i < s.size(); ++i) {
        if (s[i] == QLatin1Char('\\') && q == QLatin1Char('\'')) {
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

// One word of a definition and where it stands.
struct Word {
    QString text;
    qsizetype at = 0;
};

// The words of a definition: runs without blanks, where quoted texts and parenthesised groups
// count as part of the run (so "current_timestamp()", "b'101'" and "(`x` + 1)" are one word each)
// and a comment is a word of its own.
QList<Word> spans(const QString &s)
{
    QList<Word> out;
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
        out << Word{s.mid(start, i - start), start};
    }
    return out;
}

QStringList words(const QString &s)
{
    QStringList out;
    for (const Word &w : spans(s))
        out << w.text;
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

// One item of a create statement's list, and where it starts in the statement.
struct Item {
    QString text;
    qsizetype at = 0;
};

Item itemAt(const QString &create, qsizetype start, qsizetype end)
{
    const QString raw = create.mid(start, end - start);
    qsizetype lead = 0;
    while (lead < raw.size() && raw[lead].isSpace())
        ++lead;
    return Item{raw.trimmed(), start + lead};
}

// The items between the outermost parentheses of a create statement, split at their commas.
QList<Item> tableItems(const QString &create)
{
    QList<Item> items;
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
                items << itemAt(create, start, i);
                break;
            }
        } else if (c == QLatin1Char(',') && depth == 1) {
            items << itemAt(create, start, i);
            start = i + 1;
        }
        ++i;
    }
    return items;
}

// The column an item of the create statement defines, and where its afterName starts in the item;
// nothing for keys and constraints.
std::optional<ColumnDefinition> columnOf(const QString &item, qsizetype *afterNameAt = nullptr)
{
    if (item.isEmpty() || (item[0] != QLatin1Char('`') && item[0] != QLatin1Char('"')))
        return std::nullopt;
    const qsizetype nameEnd = skipQuoted(item, 0);
    ColumnDefinition d;
    d.name = unquoteName(item.left(nameEnd));
    qsizetype from = nameEnd;
    while (from < item.size() && item[from].isSpace())
        ++from;
    if (afterNameAt)
        *afterNameAt = from;
    d.afterName = item.mid(from).trimmed();
    const QList<Word> spanned = spans(d.afterName);
    QStringList w;
    for (const Word &word : spanned)
        w << word.text;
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
            d.defaultAt = spanned[k + 1].at;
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

} // namespace

std::optional<ColumnDefinition> findColumnDefinition(const QString &createTable, const QString &column)
{
    for (const Item &item : tableItems(createTable))
        if (auto d = columnOf(item.text); d && d->name == column)
            return d;
    return std::nullopt;
}

QList<PrintedDefault> defaultsThatMayHide(const QString &createTable)
{
    QList<PrintedDefault> out;
    for (const Item &item : tableItems(createTable)) {
        qsizetype afterNameAt = 0;
        const auto d = columnOf(item.text, &afterNameAt);
        if (d && mayHidePrintedCharacters(d->defaultValue))
            out << PrintedDefault{d->name, item.at + afterNameAt + d->defaultAt, d->defaultValue};
    }
    return out;
}

namespace {

// An executable comment ("/*!50100 ...*/", "/*M!100301 ...*/"): the server runs its text, so its
// strings and names count. Its opener's length, 0 for a plain comment.
qsizetype executableOpener(const QString &comment)
{
    qsizetype i = 2;
    if (i < comment.size() && comment[i] == QLatin1Char('M'))
        ++i;
    if (i >= comment.size() || comment[i] != QLatin1Char('!'))
        return 0;
    ++i;
    while (i < comment.size() && comment[i].isDigit())
        ++i;
    return i;
}

struct Rewrite {
    bool names = true; // names written in backquotes, the old column name as the new one
    QString oldName, newName;
    db::LiteralEscapes escapes = db::LiteralEscapes::Backslash;
};

QString rewrite(const QString &serverText, const Rewrite &r)
{
    const bool renamed = !r.oldName.isEmpty() && r.oldName != r.newName;
    QString out;
    qsizetype i = 0;
    while (i < serverText.size()) {
        const QChar c = serverText[i];
        if (isQuote(c)) {
            const qsizetype end = skipQuoted(serverText, i);
            const QString quoted = serverText.mid(i, end - i);
            if (c == QLatin1Char('\'')) {
                out += r.escapes == db::LiteralEscapes::Backslash ? quoted
                                                                  : db::quoteLiteral(decodeLiteral(quoted), r.escapes);
            } else if (r.names && quoted.size() >= 2 && quoted.endsWith(c)) {
                const QString name = unquoteName(quoted);
                // Column names are not case-sensitive.
                out += db::quoteIdent(renamed && name.compare(r.oldName, Qt::CaseInsensitive) == 0 ? r.newName : name);
            } else {
                out += quoted;
            }
            i = end;
        } else if (startsComment(serverText, i)) {
            const qsizetype end = skipComment(serverText, i);
            const QString comment = serverText.mid(i, end - i);
            const qsizetype opener = executableOpener(comment);
            if (opener > 0 && comment.endsWith(QLatin1String("*/")))
                out += comment.left(opener) + rewrite(comment.mid(opener, comment.size() - 2 - opener), r) +
                       QLatin1String("*/");
            else
                out += comment;
            i = end;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

} // namespace

QString carryOver(const QString &serverText, const QString &oldName, const QString &newName, db::LiteralEscapes escapes)
{
    return rewrite(serverText, Rewrite{true, oldName, newName, escapes});
}

QString literalsForSession(const QString &serverText, db::LiteralEscapes escapes)
{
    return rewrite(serverText, Rewrite{false, {}, {}, escapes});
}

namespace {

// COMPRESSED, COMPRESSED=zlib, or either in an executable comment as MariaDB writes it.
bool isCompressed(const QString &word)
{
    QString w = word;
    if (startsComment(w, 0)) {
        const qsizetype opener = executableOpener(w);
        if (opener == 0 || !w.endsWith(QLatin1String("*/")))
            return false;
        w = w.mid(opener, w.size() - 2 - opener).trimmed();
    }
    return is(w, "COMPRESSED") || w.startsWith(QLatin1String("COMPRESSED="), Qt::CaseInsensitive);
}

} // namespace

QString withoutTypeBoundParts(const QString &serverText, bool keepCharset, bool keepOnUpdate, bool keepCompressed)
{
    const QStringList w = words(serverText);
    QStringList out;
    for (qsizetype k = 0; k < w.size();) {
        if (!keepCompressed && isCompressed(w[k]))
            k += 1;
        else if (!keepCharset && is(w[k], "CHARACTER") && k + 1 < w.size() && is(w[k + 1], "SET"))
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

void replaceDefault(ColumnDefinition &d, const QString &value)
{
    if (d.defaultAt >= 0)
        d.afterName.replace(d.defaultAt, d.defaultValue.size(), value);
    d.defaultValue = value;
}

bool printedAs(const QString &intact, const QString &printed)
{
    const QList<uint> a = intact.toUcs4(), b = printed.toUcs4();
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && !(b[i] == '?' && a[i] > 0xFFFF))
            return false;
    return true;
}

bool mayHidePrintedCharacters(const QString &defaultValue)
{
    return isPlainLiteral(defaultValue) && defaultValue.contains(QLatin1Char('?'));
}

ColumnListing columnListingOf(const ColumnDefinition &d)
{
    ColumnListing c;
    c.field = d.name;
    c.type = d.type;
    c.null = d.nullClause == QLatin1String("NOT NULL") ? QStringLiteral("NO") : QStringLiteral("YES");
    c.defaultValue = hasValueDefault(d) ? defaultShownText(d.defaultValue) : QString();
    c.extra = d.autoIncrement ? QStringLiteral("auto_increment") : QString();
    return c;
}

} // namespace db
