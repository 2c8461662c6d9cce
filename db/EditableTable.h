#pragma once
#include "db/Connection.h"
#include <QByteArray>
#include <QVector>
#include <functional>
#include <optional>
#include <string_view>

namespace db {

using Value = std::optional<QByteArray>; // std::nullopt is SQL NULL
using RowValues = QVector<Value>;

// A whole table read into memory and kept editable. Every insert, update and delete is sent to
// the server at once as a prepared statement with the values as parameters, naming the database
// and the table the rows were read from. A changed or deleted row is found by its primary key or,
// without one, by all its columns compared byte for byte and NULL-safely, limited to one row, so
// an edit only ever touches a row identical to the one shown; a TIMESTAMP is compared as the
// instant it holds, since its local text can name two instants (the hour repeated when clocks go
// back). When the server changes no row, or the row cannot be told apart from a look-alike, the
// edit is refused with an Error and nothing is stored here. After an insert or update the row is
// kept as the server stored it; a row whose stored form cannot be read back is refused for
// further writes until the table is read again. A write whose answer never arrives (the session
// was lost, or the wait was cancelled, after it was sent) throws OutcomeUnknown: it is never sent
// again from here, and the row it was meant for is refused until the table is read again.
class EditableTable : public Dataset {
public:
    explicit EditableTable(Connection &c);
    ~EditableTable() override;

    // The database the table belongs to; empty: the connection's default database when the table
    // is opened. Either way the statements name it, so a USE elsewhere changes nothing here.
    void setDatabase(const QString &name);
    QString database() const;
    void setTableName(const QString &name);
    QString tableName() const;

    void open(); // reads every row and column (select * from `database`.`table`)
    void close() override;
    bool isOpen() const override;
    void refresh(); // reads the table again

    const std::vector<Column> &columns() const;
    int columnCount() const;
    qint64 rowCount() const;
    Value value(qint64 row, int col) const;
    QString text(qint64 row, int col) const; // NULL as empty text
    // A cell's bytes without copying them, std::nullopt for NULL; valid until the table changes.
    std::optional<std::string_view> bytes(qint64 row, int col) const;
    QVector<int> keyColumns() const; // primary-key columns, empty when the table has none

    void updateRow(qint64 row, const RowValues &values); // values: the whole new row
    qint64 insertRow(const RowValues &values);           // appended last; returns its row index
    void deleteRow(qint64 row);

private:
    friend class TableModel;
    // The grid model's view of the table: told of open/close/refresh (gone=true when the table is
    // destroyed), and a delete split in two so the model can announce the row's removal in between.
    void setResetHook(std::function<void(bool gone)> hook);
    void deleteOnServer(qint64 row);
    void dropRow(qint64 row);
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace db
