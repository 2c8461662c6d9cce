/*
 * Packs each appended row into the newest chunk, allocating a larger chunk when the row no longer
 * fits, and records the row's offset in rowStart_ and its NULL cells as bits in nulls_. Reads go
 * back through row(), which finds the chunk by binary search on firstRow and recovers the width of
 * the row's ends from its stored length; raw and text then cut one cell out of that view with
 * endAt. Column's predicates classify the type, flag and charset numbers of the MySQL client
 * library.
 */
#include "db/ResultSet.h"
#include "db/Error.h"
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#if defined(__linux__)
#include <sys/mman.h>
#endif
#include <mysql.h>

namespace db {

namespace {

// Each chunk doubles the last one up to largestChunk: 4096, 8192 and so on, reaching 4 MiB after
// ten doublings. A row larger than that gets a chunk of exactly its own size.
constexpr size_t firstChunk = 4096;
// Large results are stored in huge pages where the system offers them: filling a million rows
// otherwise spends a good part of its time faulting in 4 KiB pages one by one.
constexpr size_t hugePage = size_t(2) << 20;
constexpr size_t largestChunk = size_t(4) << 20;

char foldAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

void adviseHugePages(void *p, size_t bytes)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // Only whole huge pages inside the block; the advice is a hint and may be refused.
    const uintptr_t begin = (uintptr_t(p) + hugePage - 1) & ~(uintptr_t(hugePage) - 1);
    // The start is rounded up and the end rounded down to 2 MiB boundaries. A 5 MiB block at
    // 0x1000 gives begin 2 MiB and end 4 MiB, which is one huge page. A block holding no whole
    // aligned page gets no call.
    const uintptr_t end = (uintptr_t(p) + bytes) & ~(uintptr_t(hugePage) - 1);
    if (end > begin)
        madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)p;
    (void)bytes;
#endif
}

char *allocateChunk(size_t bytes)
{
    void *p = nullptr;
    if (bytes >= hugePage) {
        // aligned_alloc wants a size that is a multiple of the alignment, so 3 MiB is requested as
        // 4 MiB. The block then starts on a huge-page boundary.
        p = std::aligned_alloc(hugePage, (bytes + hugePage - 1) & ~(hugePage - 1));
        if (p)
            adviseHugePages(p, bytes);
    } else {
        p = std::malloc(bytes ? bytes : 1);
    }
    if (!p)
        throw std::bad_alloc();
    return static_cast<char *>(p);
}

// How many bytes each cell end of a row takes, by the length of its cells' bytes.
unsigned endWidth(size_t cellBytes)
{
    return cellBytes <= 0xff ? 1 : cellBytes <= 0xffff ? 2 : 4;
}

// The ends of every cell but the last, whose end is the length of all the row's cell bytes.
template <class T> void writeEnds(char *out, const char *const *cells, const unsigned long *lengths, size_t ends)
{
    // Ends are running totals, so a NULL cell adds nothing and its end equals the previous one.
    // memcpy stores each value unaligned, in the host's byte order.
    T end = 0;
    for (size_t i = 0; i < ends; ++i) {
        if (cells[i])
            end = T(end + lengths[i]);
        std::memcpy(out + i * sizeof(T), &end, sizeof(T));
    }
}

} // namespace

void ResultSet::FreeBytes::operator()(char *p) const
{
    std::free(p);
}

void *ResultSet::enlarge(void *p, size_t *capacity, size_t need, size_t elementSize)
{
    // Capacity doubles on each growth, with 64 as the floor. From capacity 0 the first growth
    // gives 64 elements, then 128, unless need asks for more.
    size_t cap = std::max<size_t>(*capacity * 2, 64);
    cap = std::max(cap, need);
    void *q = std::realloc(p, cap * elementSize);
    if (!q)
        throw std::bad_alloc();
    // Advice goes only to blocks of at least 4 MiB, which hold at least one whole aligned huge
    // page wherever realloc placed them.
    if (cap * elementSize >= 2 * hugePage)
        adviseHugePages(q, cap * elementSize);
    *capacity = cap;
    return q;
}

void ResultSet::release(void *p)
{
    std::free(p);
}

bool Column::isPrimaryKey() const
{
    return flags & PRI_KEY_FLAG;
}
bool Column::isAutoIncrement() const
{
    return flags & AUTO_INCREMENT_FLAG;
}

bool Column::isLargeObject() const
{
    switch (type) {
    case MYSQL_TYPE_TINY_BLOB:
    case MYSQL_TYPE_MEDIUM_BLOB:
    case MYSQL_TYPE_LONG_BLOB:
    case MYSQL_TYPE_BLOB:
    case MYSQL_TYPE_GEOMETRY:
        return true;
    default:
        return false;
    }
}

bool Column::isNumeric() const
{
    const auto t = enum_field_types(type);
    return IS_NUM(t) || t == MYSQL_TYPE_DECIMAL;
}

bool Column::isString() const
{
    switch (type) {
    case MYSQL_TYPE_VARCHAR:
    case MYSQL_TYPE_VAR_STRING:
    case MYSQL_TYPE_STRING:
    case MYSQL_TYPE_TINY_BLOB:
    case MYSQL_TYPE_MEDIUM_BLOB:
    case MYSQL_TYPE_LONG_BLOB:
    case MYSQL_TYPE_BLOB:
    case MYSQL_TYPE_ENUM:
    case MYSQL_TYPE_SET:
        return true;
    default:
        return false;
    }
}

bool Column::isBinary() const
{
    if (type == MYSQL_TYPE_BIT || type == MYSQL_TYPE_GEOMETRY)
        return true;
    return isString() && charset == binaryCharset;
}

ResultSet::ResultSet(std::vector<Column> columns) : columns_(std::move(columns)) {}

qint64 ResultSet::rowCount() const
{
    return rows_;
}

int ResultSet::columnIndex(const QString &name) const
{
    const QByteArray want = name.toUtf8();
    for (int i = 0; i < columnCount(); ++i) {
        // Names are compared as UTF-8 bytes with only A–Z folded, so non-ASCII letters must match
        // exactly. When names repeat, the first column wins.
        const QByteArray have = columns_[size_t(i)].name.toUtf8();
        if (have.size() != want.size())
            continue;
        bool same = true;
        for (qsizetype k = 0; k < have.size() && same; ++k)
            same = foldAscii(have[k]) == foldAscii(want[k]);
        if (same)
            return i;
    }
    return -1;
}

ResultSet::RowView ResultSet::row(qint64 r) const
{
    // The chunk is the last one that starts at or before the row.
    const auto it = std::upper_bound(chunks_.begin(), chunks_.end(), r,
                                     [](qint64 row, const Chunk &c) { return row < c.firstRow; });
    // Precondition: 0 ≤ r < rowCount(). The first chunk starts at row 0, so upper_bound never
    // returns the beginning and c is a valid index.
    const auto c = size_t(it - chunks_.begin()) - 1;
    const Chunk &chunk = chunks_[c];
    const size_t begin = rowStart_[size_t(r)];
    // A row ends where the next row begins when that row lies in the same chunk. The last row of a
    // chunk ends at the chunk's used mark.
    const bool nextHere = r + 1 < rows_ && (c + 1 == chunks_.size() || r + 1 < chunks_[c + 1].firstRow);
    const size_t stored = (nextHere ? rowStart_[size_t(r) + 1] : chunk.used) - begin;
    // The width is not stored: the row's stored length tells it, since the lengths possible for
    // each width do not overlap (m ends of one byte and up to 255 bytes of cells, and so on).
    const size_t m = storedEnds();
    // For example, m = 2 and stored = 7 give width 1. Rows of width 2 store at least 2m+256 bytes
    // and rows of width 4 at least 4m+65536, so the three ranges never meet.
    const unsigned width = stored <= m + 0xff ? 1 : stored <= 2 * m + 0xffff ? 2 : 4;
    const char *ends = chunk.bytes.get() + begin;
    return {ends, ends + m * width, width, uint32_t(stored - m * width), int(m)};
}

uint32_t ResultSet::endAt(const RowView &v, int col)
{
    if (col == v.last)
        return v.cellBytes;
    switch (v.width) {
    case 1:
        return uint8_t(v.ends[col]);
    case 2: {
        uint16_t e;
        std::memcpy(&e, v.ends + 2 * col, 2);
        return e;
    }
    default: {
        uint32_t e;
        std::memcpy(&e, v.ends + 4 * col, 4);
        return e;
    }
    }
}

bool ResultSet::isNull(qint64 row, int col) const
{
    // Cells are numbered row by row, low bit first within each byte. Row 2, column 1 of a 3-column
    // result is bit 7 of byte 0.
    const uint64_t bit = uint64_t(row) * columns_.size() + uint64_t(col);
    return nulls_[size_t(bit >> 3)] & (1u << (bit & 7));
}

std::string_view ResultSet::raw(qint64 r, int col) const
{
    const RowView v = row(r);
    // Cell col spans from the end of col−1 (0 for the first cell) to its own end. A NULL cell
    // yields an empty view, so only isNull tells it apart from an empty string.
    const uint32_t begin = col == 0 ? 0 : endAt(v, col - 1);
    return std::string_view(v.cells + begin, endAt(v, col) - begin);
}

QString ResultSet::text(qint64 row, int col) const
{
    const std::string_view v = raw(row, col);
    return QString::fromUtf8(v.data(), qsizetype(v.size()));
}

void ResultSet::reserveRows(qint64 rows)
{
    rowStart_.reserve(size_t(rows));
    nulls_.reserve((size_t(rows) * columns_.size() + 7) / 8);
}

void ResultSet::appendRow(const char *const *cells, const unsigned long *lengths)
{
    const size_t ncols = columns_.size();
    size_t cellBytes = 0;
    for (size_t i = 0; i < ncols; ++i)
        if (cells[i])
            cellBytes += lengths[i];
    const unsigned width = endWidth(cellBytes);
    const size_t m = storedEnds();
    const size_t stored = m * width + cellBytes;
    if (stored > UINT32_MAX)
        throw Error(QStringLiteral("A row is too large to be held in memory."));

    // A new chunk is started only when the row does not fit in what is left of the last one, so no
    // row ever spans two chunks.
    if (chunks_.empty() || chunks_.back().size - chunks_.back().used < stored) {
        const size_t grown = chunks_.empty() ? firstChunk : std::min(chunks_.back().size * 2, largestChunk);
        Chunk c;
        c.size = std::max(grown, stored);
        c.bytes.reset(allocateChunk(c.size));
        c.firstRow = rows_;
        chunks_.push_back(std::move(c));
    }
    Chunk &chunk = chunks_.back();
    rowStart_.push_back(uint32_t(chunk.used));
    char *ends = chunk.bytes.get() + chunk.used;
    char *out = ends + m * width;

    const uint64_t firstBit = uint64_t(rows_) * ncols;
    // Grows the bit array with zero bytes to cover this row's cells. A byte shared with the
    // previous row keeps its earlier bits.
    nulls_.resize(size_t((firstBit + ncols + 7) / 8), 0);
    for (size_t i = 0; i < ncols; ++i) {
        if (cells[i]) {
            if (lengths[i])
                std::memcpy(out, cells[i], lengths[i]);
            out += lengths[i];
        } else {
            const uint64_t bit = firstBit + i;
            nulls_[size_t(bit >> 3)] |= uint8_t(1u << (bit & 7));
        }
    }
    // For the cells "ab", NULL and "xyz": cellBytes is 5, width 1, m 2 and stored 7. The row is
    // the end bytes 2 and 2 followed by "abxyz", and raw later cuts it at 0–2, 2–2 and 2–5.
    if (width == 1)
        writeEnds<uint8_t>(ends, cells, lengths, m);
    else if (width == 2)
        writeEnds<uint16_t>(ends, cells, lengths, m);
    else
        writeEnds<uint32_t>(ends, cells, lengths, m);
    chunk.used += stored;
    ++rows_;
}

} // namespace db
