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

constexpr size_t firstChunk = 4096;
// Large results are stored in huge pages where the system offers them: filling a million rows
// otherwise spends a good part of its time faulting in 4 KiB pages one by one.
constexpr size_t hugePage = size_t(2) << 20;
constexpr size_t largestChunk = size_t(4) << 20;
constexpr int offsetBits = 40;
constexpr uint64_t offsetMask = (uint64_t(1) << offsetBits) - 1;

char foldAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

void adviseHugePages(void *p, size_t bytes)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // Only whole huge pages inside the block; the advice is a hint and may be refused.
    const uintptr_t begin = (uintptr_t(p) + hugePage - 1) & ~(uintptr_t(hugePage) - 1);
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

} // namespace

void ResultSet::FreeBytes::operator()(char *p) const
{
    std::free(p);
}

void *ResultSet::enlarge(void *p, size_t *capacity, size_t need, size_t elementSize)
{
    size_t cap = std::max<size_t>(*capacity * 2, 64);
    cap = std::max(cap, need);
    void *q = std::realloc(p, cap * elementSize);
    if (!q)
        throw std::bad_alloc();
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

const char *ResultSet::rowBase(qint64 row) const
{
    const uint64_t pos = rowPos_[size_t(row)];
    return chunks_[size_t(pos >> offsetBits)].bytes.get() + (pos & offsetMask);
}

bool ResultSet::isNull(qint64 row, int col) const
{
    const uint64_t bit = uint64_t(row) * columns_.size() + uint64_t(col);
    return nulls_[size_t(bit >> 3)] & (1u << (bit & 7));
}

std::string_view ResultSet::raw(qint64 row, int col) const
{
    const size_t cell = size_t(row) * columns_.size() + size_t(col);
    const uint32_t begin = col == 0 ? 0 : cellEnd_[cell - 1];
    return std::string_view(rowBase(row) + begin, cellEnd_[cell] - begin);
}

QString ResultSet::text(qint64 row, int col) const
{
    const std::string_view v = raw(row, col);
    return QString::fromUtf8(v.data(), qsizetype(v.size()));
}

void ResultSet::reserveRows(qint64 rows)
{
    rowPos_.reserve(size_t(rows));
    cellEnd_.reserve(size_t(rows) * columns_.size());
    nulls_.reserve((size_t(rows) * columns_.size() + 7) / 8);
}

void ResultSet::appendRow(const char *const *cells, const unsigned long *lengths)
{
    const size_t ncols = columns_.size();
    size_t rowBytes = 0;
    for (size_t i = 0; i < ncols; ++i)
        if (cells[i])
            rowBytes += lengths[i];
    if (rowBytes > UINT32_MAX)
        throw Error(QStringLiteral("A row is too large to be held in memory."));

    if (chunks_.empty() || chunks_.back().size - chunks_.back().used < rowBytes) {
        const size_t grown = chunks_.empty() ? firstChunk : std::min(chunks_.back().size * 2, largestChunk);
        Chunk c;
        c.size = std::max(grown, rowBytes);
        c.bytes.reset(allocateChunk(c.size));
        chunks_.push_back(std::move(c));
    }
    Chunk &chunk = chunks_.back();
    rowPos_.push_back((uint64_t(chunks_.size() - 1) << offsetBits) | chunk.used);
    char *base = chunk.bytes.get() + chunk.used;

    const uint64_t firstBit = uint64_t(rows_) * ncols;
    nulls_.resize(size_t((firstBit + ncols + 7) / 8), 0);
    uint32_t end = 0;
    for (size_t i = 0; i < ncols; ++i) {
        if (cells[i]) {
            if (lengths[i])
                std::memcpy(base + end, cells[i], lengths[i]);
            end += uint32_t(lengths[i]);
        } else {
            const uint64_t bit = firstBit + i;
            nulls_[size_t(bit >> 3)] |= uint8_t(1u << (bit & 7));
        }
        cellEnd_.push_back(end);
    }
    chunk.used += rowBytes;
    ++rows_;
}

} // namespace db
