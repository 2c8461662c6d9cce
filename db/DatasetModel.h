#pragma once
#include <QAbstractTableModel>
#include <QPointer>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace db {

// What the data-aware controls (grid, navigator, memo) see of a dataset: a table model with a
// current row (the dataset's cursor) and, for editable datasets, an edit state of that row.
// Field numbers are 1-based result-column positions; a grid column's field never changes when
// the user moves the column on screen.
class DatasetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum class State { Inactive, Browse, Edit, Insert };
    using QAbstractTableModel::QAbstractTableModel;

    virtual bool isActive() const = 0;
    virtual State state() const = 0;
    virtual bool canModify() const { return false; }
    // Whether a field of a row can be edited as text (a value that is not text cannot).
    virtual bool canEditField(int row, int col) const
    {
        (void)row;
        (void)col;
        return canModify();
    }

    int currentRow() const { return current_; }
    // Moving away from a row that is being edited posts it first (which may throw db::Error;
    // the cursor then stays). Out-of-range rows are clamped.
    virtual void setCurrentRow(int row);

    int fieldCount() const { return columnCount(); }
    virtual QString fieldName(int col) const = 0;
    QString fieldText(int col) const; // value at the current row, NULL as empty text
    // The current row's field as the UTF-8 bytes of its text, without decoding them (NULL as no
    // bytes); std::nullopt when the value is not text (it is shown as hex) or the data set keeps
    // no such bytes. Valid until the data set changes.
    virtual std::optional<std::string_view> fieldUtf8(int col) const;
    // Edits the current row's field (starting an edit when browsing). Throws when read-only.
    virtual void setFieldText(int col, const QString &text);
    // The same with the text as UTF-8 bytes.
    virtual void setFieldUtf8(int col, const QByteArray &utf8);

    // A control may keep its edit of the current row to itself while the user types, so that a
    // keystroke costs nothing whatever the size of the value, when the data set takes such edits:
    // it asks for them (handOver, which calls setFieldText or setFieldUtf8) before it posts the
    // row or leaves it.
    // A data set that does not take them gets each change at once.
    virtual bool takesHeldEdits() const { return false; }
    void holdEdit(QObject *holder, std::function<void()> handOver);
    void releaseEdit(QObject *holder);

    // Navigator operations; the read-only defaults do nothing.
    virtual void insert() {}
    virtual void edit() {}
    virtual void post() {}
    virtual void cancel() {}
    virtual void deleteCurrent() {}
    virtual void refresh() {}

signals:
    void currentRowChanged(int row);
    void stateChanged();

protected:
    // Has every held edit handed over, in the order they were made; an edit that fails to hand
    // over throws, and the edits after it stay held.
    void collectHeldEdits();
    void setCurrentRowNoPost(int row);
    // Ends a model reset begun with beginResetModel(): the first row becomes current, and
    // currentRowChanged(-1) is still sent when there is none, so views always hear of the reset.
    void endResetAtFirstRow();
    int current_ = -1;

private:
    struct HeldEdit {
        QPointer<QObject> holder;
        std::function<void()> handOver;
    };
    std::vector<HeldEdit> held_;
};

} // namespace db
