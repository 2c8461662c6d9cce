#pragma once
#include <QByteArray>
#include <QString>
#include <QVector>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace db {

struct Column {
    QString name;          // as the server labels it in the result
    QString table;         // original table name, when the server gives one
    int type = 0;          // enum_field_types of the client library
    unsigned flags = 0;    // field flags of the client library (NOT_NULL, PRI_KEY, AUTO_INCREMENT, BLOB...)
    unsigned long length = 0;
    bool isPrimaryKey() const;
    bool isAutoIncrement() const;
    bool isLargeObject() const; // blob and text types
    bool isNumeric() const;
};

// A whole result held compactly: all cell bytes in one buffer, one offset per cell and a NULL bit
// per cell. No per-cell objects, so a million rows cost little more than their text.
class ResultSet {
public:
    ResultSet() = default;
    explicit ResultSet(std::vector<Column> columns);

    const std::vector<Column> &columns() const { return columns_; }
    int columnCount() const { return int(columns_.size()); }
    qint64 rowCount() const;
    int columnIndex(const QString &name) const; // ASCII case-insensitive; -1 when absent

    bool isNull(qint64 row, int col) const;
    std::string_view raw(qint64 row, int col) const;       // the bytes as the server sent them
    QString text(qint64 row, int col) const;               // UTF-8 decoded; NULL reads as empty text

    void reserveRows(qint64 rows);
    void appendRow(const char *const *cells, const unsigned long *lengths); // cells[i]==nullptr: NULL

private:
    std::vector<Column> columns_;
    std::vector<char> data_;
    std::vector<uint64_t> ends_;   // end offset of each cell in data_
    std::vector<uint8_t> nulls_;   // one bit per cell
    qint64 rows_ = 0;
};

} // namespace db
