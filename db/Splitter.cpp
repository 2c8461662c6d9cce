#include "db/Splitter.h"

namespace db {

namespace {

bool isBlankOrControl(QChar c)
{
    return c.unicode() <= 0x20;
}

} // namespace

QStringList splitStatements(const QString &sql, LiteralEscapes escapes)
{
    QStringList out;
    const qsizetype n = sql.size();
    qsizetype start = 0;
    bool hasCode = false; // the current piece holds something other than blanks and comments

    auto finish = [&](qsizetype end) {
        if (hasCode) {
            QString piece = sql.mid(start, end - start).trimmed();
            if (!piece.isEmpty())
                out << piece;
        }
        hasCode = false;
    };

    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql[i];
        if (c == QLatin1Char(';')) {
            finish(i);
            start = ++i;
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`')) {
            hasCode = true;
            const bool backslashEscapes = c != QLatin1Char('`') && escapes == LiteralEscapes::Backslash;
            ++i;
            while (i < n) {
                const QChar d = sql[i];
                if (backslashEscapes && d == QLatin1Char('\\')) {
                    i += 2;
                    continue;
                }
                if (d == c) {
                    if (i + 1 < n && sql[i + 1] == c) { // doubled quote stands for itself
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
            continue;
        }
        if (c == QLatin1Char('#') || (c == QLatin1Char('-') && i + 1 < n && sql[i + 1] == QLatin1Char('-') &&
                                      (i + 2 >= n || isBlankOrControl(sql[i + 2])))) {
            while (i < n && sql[i] != QLatin1Char('\n'))
                ++i;
            continue;
        }
        if (c == QLatin1Char('/') && i + 1 < n && sql[i + 1] == QLatin1Char('*')) {
            // Executable comments (/*! ... */, MariaDB's /*M! ... */) carry code the server runs.
            if (i + 2 < n && (sql[i + 2] == QLatin1Char('!') ||
                              (sql[i + 2] == QLatin1Char('M') && i + 3 < n && sql[i + 3] == QLatin1Char('!'))))
                hasCode = true;
            const qsizetype close = sql.indexOf(QLatin1String("*/"), i + 2);
            i = close < 0 ? n : close + 2;
            continue;
        }
        if (!c.isSpace())
            hasCode = true;
        ++i;
    }
    finish(n);
    return out;
}

} // namespace db
