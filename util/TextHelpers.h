#pragma once
#include <QString>
#include <array>

// The pieces of a text cut at a separator character. items[1]..items[count] hold the pieces;
// items[0] is unused so that piece k is items[k].
struct TMemsplit {
    static constexpr int kMaxItems = 200;
    int count = 0;
    QString text;
    std::array<QString, kMaxItems + 1> items;
};

// Cuts text at every sep; with keepSep each separator stays at the end of the piece it closes.
// A text with more than 199 separators keeps its first 199 cuts: the 200th piece holds the whole
// rest of the text, separators included, so nothing is lost.
TMemsplit SplitText(const QString &text, QChar sep, bool keepSep);

// Case-insensitive search that folds only the ASCII letters a to z.
bool ContainsNoCase(const QString &text, const QString &sought);
int PosNoCase(const QString &text, const QString &sought); // 1-based; 0 when absent; empty sought -> 1
QString UpperAscii(const QString &s);
