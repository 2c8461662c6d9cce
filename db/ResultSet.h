#pragma once
#include <QByteArray>
#include <QString>
#include <QVector>
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace db {

struct Column {
    QString name;       // as the server labels it in the result
    QString table;      // original table name, when the server gives one
    int type = 0;       // enum_field_types of the client library
    unsigned flags = 0; // field flags of the client library (NOT_NULL, PRI_KEY, AUTO_INCREMENT, BLOB...)
    unsigned long length = 0;
    unsigned decimals = 0; // digits after the point (DECIMAL, fractional seconds); 31 when not fixed
    unsigned charset = 0;  // character set number of the value as sent
    static constexpr unsigned binaryCharset = 63; // the number of "binary": bytes, not text
    bool isPrimaryKey() const;
    bool isAutoIncrement() const;
    bool isLargeObject() const; // blob and text types
    bool isNumeric() const;
    bool isString() const; // character or byte strings, blobs and texts, ENUM and SET
    bool isBinary() const; // bytes rather than text: binary strings, BIT, geometry
};

// A whole result held compactly: rows packed one after another into large blocks, each row the
// ends of its cells (but the last) followed by the cells' bytes, the ends written in as few bytes
// as the row's length allows (one byte each for a row of up to 255 bytes); besides that one
// 32-bit offset per row and a NULL bit per cell. No per-cell objects, so a million rows cost little more than their
// text.
class ResultSet {
public:
    ResultSet() = default;
    explicit ResultSet(std::vector<Column> columns);

    const std::vector<Column> &columns() const { return columns_; }
    int columnCount() const { return int(columns_.size()); }
    qint64 rowCount() const;
    int columnIndex(const QString &name) const; // ASCII case-insensitive; -1 when absent

    bool isNull(qint64 row, int col) const;
    std::string_view raw(qint64 row, int col) const; // the bytes as the server sent them
    QString text(qint64 row, int col) const;         // UTF-8 decoded; NULL reads as empty text

    void reserveRows(qint64 rows);
    void appendRow(const char *const *cells, const unsigned long *lengths); // cells[i]==nullptr: NULL

private:
    // Rows live in chunks that never move once written (no copying while a large result grows);
    // each row lies inside one chunk, and a chunk holds the rows from its first one up to the next
    // chunk's first one. A row is found by its chunk and its offset there.
    struct FreeBytes {
        void operator()(char *p) const;
    };
    struct Chunk {
        std::unique_ptr<char[], FreeBytes> bytes;
        size_t size = 0;
        size_t used = 0;
        qint64 firstRow = 0;
    };
    // A growable array of plain numbers in one malloc block. Growing it reallocates, which for
    // large blocks moves page mappings instead of copying, so each page is touched about once.
    template <class T> class PodArray {
    public:
        PodArray() = default;
        PodArray(PodArray &&o) noexcept : p_(o.p_), n_(o.n_), cap_(o.cap_)
        {
            o.p_ = nullptr;
            o.n_ = o.cap_ = 0;
        }
        PodArray &operator=(PodArray &&o) noexcept
        {
            std::swap(p_, o.p_);
            std::swap(n_, o.n_);
            std::swap(cap_, o.cap_);
            return *this;
        }
        ~PodArray() { release(p_); }
        size_t size() const { return n_; }
        const T &operator[](size_t i) const { return p_[i]; }
        T &operator[](size_t i) { return p_[i]; }
        void reserve(size_t n)
        {
            if (n > cap_)
                grow(n);
        }
        void push_back(T v)
        {
            if (n_ == cap_)
                grow(n_ + 1);
            p_[n_++] = v;
        }
        void resize(size_t n, T v) // grows only, filling with v
        {
            reserve(n);
            for (; n_ < n; ++n_)
                p_[n_] = v;
        }

    private:
        void grow(size_t need) { p_ = static_cast<T *>(enlarge(p_, &cap_, need, sizeof(T))); }
        T *p_ = nullptr;
        size_t n_ = 0, cap_ = 0;
    };
    static void *enlarge(void *p, size_t *capacity, size_t need, size_t elementSize);
    static void release(void *p);
    // Where a row's cell ends and cell bytes are, and how many bytes each end takes.
    struct RowView {
        const char *ends;
        const char *cells;
        unsigned width;
        uint32_t cellBytes; // the end of the last cell
        int last;           // the last column
    };
    RowView row(qint64 r) const;
    size_t storedEnds() const { return columns_.empty() ? 0 : columns_.size() - 1; }
    static uint32_t endAt(const RowView &v, int col);

    std::vector<Column> columns_;
    std::vector<Chunk> chunks_;
    PodArray<uint32_t> rowStart_; // offset of each row in its chunk
    PodArray<uint8_t> nulls_;     // one bit per cell
    qint64 rows_ = 0;
};

} // namespace db
