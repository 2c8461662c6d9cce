#pragma once
#include "db/DatasetModel.h"
#include <QPointer>
#include <QTableView>

class QWidget;

namespace dbcontrols {
// "Delete record?" with OK and Cancel; true when the user pressed OK.
bool confirmDelete(QWidget *parent);
} // namespace dbcontrols

// A data-aware grid: shows a dataset's rows, follows and moves its current row, shows a record
// indicator, and (for editable datasets) edits cells in place. A changed row is written when the
// user leaves it; Escape drops the changes; Ctrl+Del deletes the current row after confirmation;
// a new row nobody typed into is dropped when the focus leaves the grid. When the data set starts
// a new row, the grid moves to its first cell and takes the keyboard focus, so typing fills it.
class DBGrid : public QTableView {
    Q_OBJECT
public:
    explicit DBGrid(QWidget *parent = nullptr);
    ~DBGrid() override;
    void setDataSource(db::DatasetModel *model);
    db::DatasetModel *dataSource() const { return source_; }
    // The model column (0-based field position) of the grid's current column, -1 when none.
    int currentField() const;
    using QTableView::edit;
    // Hands text still open in a cell editor to the data set, as leaving the cell would.
    void commitEditor();
    // The longest text edited in a cell (in UTF-16 units). A line editor lays out its whole text
    // again at every key; a longer value is edited in the memo that shows its column.
    static constexpr qsizetype longestLineValue = qsizetype(1) << 17;

signals:
    void cellClicked(int field); // field: 0-based model column of the clicked cell, -1 when none
    void keyReleased(int key, Qt::KeyboardModifiers mods);

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void keyReleaseEvent(QKeyEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override;
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;

private:
    void followModelRow(int row);
    void goToFirstCell(); // of the current row, and the keyboard focus with it
    void handToMemo(int field);
    void deleteWithConfirmation();
    void focusMoved(QWidget *from, QWidget *to);
    void keepHighlightOnCurrent();

    QPointer<db::DatasetModel> source_;
    QList<QMetaObject::Connection> links_;
    bool syncing_ = false; // the view's current row is being set from the model
    int modelBusy_ = 0;    // the model is inserting, removing or resetting rows
    db::DatasetModel::State lastState_ = db::DatasetModel::State::Inactive;
};
