#pragma once
#include "db/ResultSet.h"
#include <QHash>
#include <QString>
#include <string_view>
#include <utility>

namespace db {

// How the grids show a cell. Text is decoded from UTF-8; bytes that are not text (a binary column,
// or a value that is not valid UTF-8) are shown as hex and never decoded, so no replacement
// character can stand for them. Either way only the beginning of a long value is shown: a grid
// cell is one line, and decoding megabytes on every repaint would freeze the window.
QString shownText(std::string_view bytes, bool asHex);

// Whether values are valid UTF-8, and their decoded text, remembered for large values so that a
// repaint or a memo following the data set does not scan and decode megabytes again: the
// validity of every large value looked at, the text of the last one decoded (shared with whoever
// holds it, so it costs no copy). The bytes must not change while they are remembered: clear()
// whenever a value may have been replaced.
class CellDecoder {
public:
    bool isValid(std::string_view bytes) const;
    QString text(std::string_view bytes) const;
    void clear();

private:
    mutable QHash<const char *, std::pair<size_t, bool>> valid_;
    mutable const char *lastBytes_ = nullptr;
    mutable size_t lastSize_ = 0;
    mutable QString lastText_;
};

} // namespace db
