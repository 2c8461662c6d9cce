/*
 * Splits a text at a separator into a fixed-size array of pieces, and searches text
 * case-insensitively by folding a to z to upper case; PosNoCase is built on UpperAscii, and
 * ContainsNoCase on PosNoCase.
 */
#include "util/TextHelpers.h"

TMemsplit SplitText(const QString &text, QChar sep, bool keepSep)
{
    TMemsplit r;
    r.text = text;
    int start = 0;
    int n = 1;
    for (int i = 0; i < text.size() && n < TMemsplit::kMaxItems; ++i) {
        if (text.at(i) != sep)
            continue;
        // For example, "a,b" split at ',' with keepSep gives items[1]="a,", items[2]="b" and count
        // 2.
        r.items[n++] = text.mid(start, i - start + (keepSep ? 1 : 0));
        start = i + 1;
    }
    r.items[n] = text.mid(start);
    r.count = n;
    return r;
}

QString UpperAscii(const QString &s)
{
    QString u = s;
    for (QChar &c : u)
        if (c.unicode() >= 'a' && c.unicode() <= 'z')
            c = QChar(c.unicode() - 'a' + 'A');
    return u;
}

int PosNoCase(const QString &text, const QString &sought)
{
    const int l = text.size(), m = sought.size();
    if (m > l)
        return 0;
    const QString t = UpperAscii(text), s = UpperAscii(sought);
    for (int i = 0; i <= l - m; ++i)
        if (QStringView(t).mid(i, m) == s)
            return i + 1;
    return 0;
}

bool ContainsNoCase(const QString &text, const QString &sought)
{
    return PosNoCase(text, sought) > 0;
}
