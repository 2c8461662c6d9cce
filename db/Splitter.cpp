/*
 * Scans SQL text one character at a time from a start offset, stepping over quoted literals and
 * comments whole so that only a top-level ";" ends a statement. nextStatement returns one trimmed
 * piece and the offset just past its ";". splitStatements calls it again and again, each call
 * starting where the last one ended.
 */
#include "db/Splitter.h"
#include <algorithm>

namespace db {

namespace {

bool isBlankOrControl(QChar c)
{
    return c.unicode() <= 0x20;
}

} // namespace

NextStatement nextStatement(const QString &sql, qsizetype from, LiteralEscapes escapes)
{
    const qsizetype n = sql.size();
    qsizetype start = std::clamp<qsizetype>(from, 0, n);
    bool hasCode = false; // the current piece holds something other than blanks and comments

    // The piece from start to end, or nothing when it holds only blanks and comments.
    auto piece = [&](qsizetype end) { return hasCode ? sql.mid(start, end - start).trimmed() : QString(); };

    qsizetype i = start;
    while (i < n) {
        const QChar c = sql[i];
        if (c == QLatin1Char(';')) {
            const QString text = piece(i);
            ++i;
            if (!text.isEmpty())
                return {text, i};
            // An empty piece, such as the one between ";;", is skipped, and scanning goes on after
            // its ";".
            start = i;
            hasCode = false;
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`')) {
            hasCode = true;
            // Backquoted names never take backslash escapes. A backslash skips the character after
            // it, so \' stays inside the literal.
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
        // "--" opens a comment only before a blank, a control character or the end of the text, so
        // "1--1" stays code.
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
            // An unclosed comment, like an unclosed literal, runs to the end of the text.
            i = close < 0 ? n : close + 2;
            continue;
        }
        if (!c.isSpace())
            hasCode = true;
        ++i;
    }
    // Text after the last ";" is the final statement. Comments inside a piece are kept; only the
    // white space around it is trimmed.
    return {piece(n), n};
}

QStringList splitStatements(const QString &sql, LiteralEscapes escapes)
{
    QStringList out;
    // nextStatement yields empty text only when nothing but blanks and comments is left, so the
    // loop stops exactly at the end.
    for (NextStatement s = nextStatement(sql, 0, escapes); !s.text.isEmpty(); s = nextStatement(sql, s.end, escapes))
        out << s.text;
    return out;
}

} // namespace db
