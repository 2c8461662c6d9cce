#pragma once
#include "db/DatasetModel.h"
#include "db/EditableTable.h"

namespace db {

class OutcomeUnknown;

// Editable grid model over an EditableTable (the Data Browser). Edits of the current row are kept
// in a row buffer and written with the row when the user leaves it or posts; cancel drops them.
// A new row that was never changed is dropped instead of being written.
class TableModel : public DatasetModel {
    Q_OBJECT
public:
    explicit TableModel(EditableTable *table, QObject *parent = nullptr);
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation o, int role = Qt::DisplayRole) const override;

    bool isActive() const override;
    State state() const override;
    bool canModify() const override { return true; }
    // Text cells are edited as text; bytes that are not text (shown as hex) are not, so nothing
    // shown in their place can be written back over them.
    bool canEditField(int row, int col) const override;
    QString fieldName(int col) const override;
    void setCurrentRow(int row) override; // posts the edited row first; an untouched new row is dropped
    void setFieldText(int col, const QString &text) override;
    std::optional<std::string_view> fieldUtf8(int col) const override;
    void setFieldUtf8(int col, const QByteArray &utf8) override;
    bool takesHeldEdits() const override { return true; } // asked for before a post or a row change

    void insert() override; // appends a buffered new row and makes it current
    void edit() override;
    // Writes the buffered row (insert or update); throws db::Error. A write whose answer was lost
    // throws OutcomeUnknown after the table was read again: the edit is not kept to be sent again.
    void post() override;
    void cancel() override;         // drops the buffer; a new row disappears
    void deleteCurrent() override;  // deletes the current row on the server at once (a lost answer: as post)
    void refresh() override;        // reads the table again
    void cancelIfUntouchedInsert(); // focus left the grid: drop a new row nobody typed into

    void reload(); // call after the table was opened, closed or refreshed outside the model
private:
    [[noreturn]] void showServerRows(const OutcomeUnknown &e, bool typed);
    std::optional<std::string_view> cellBytes(int row, int col) const; // the shown value, buffer included
    bool isTextCell(int col, std::string_view bytes) const;
    void store(int col, const Value &v); // into the row buffer
    struct Impl;
    std::shared_ptr<Impl> d;
    EditableTable *table_;
};

} // namespace db
