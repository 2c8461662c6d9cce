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

// Whether values are valid UTF-8, remembered for large ones so that a repaint does not scan
// megabytes again. The bytes must not change while they are remembered: clear() whenever a
// value may have been replaced.
class Utf8Check {
public:
    bool isValid(std::string_view bytes) const;
    void clear() { large_.clear(); }

private:
    mutable QHash<const char *, std::pair<size_t, bool>> large_;
};

} // namespace db
