#pragma once
#include <QAbstractTableModel>
#include <QTableView>
#include <functional>
#include <vector>

// A grid of texts addressed like the classic string grid: cell (col, row), row 0 being the one
// fixed title row, shown as the header. The current cell is (col(), row()); row() is 0 only while
// the grid has no data row.
class StringGrid : public QTableView {
    Q_OBJECT
public:
    explicit StringGrid(QWidget *parent = nullptr);

    int colCount() const;
    void setColCount(int n);
    int rowCount() const;    // including the title row
    void setRowCount(int n); // keeps the texts of surviving cells; new cells are empty
    void clear();            // every count to 0
    QString cell(int col, int row) const;
    void setCell(int col, int row, const QString &text);

    int row() const;
    int col() const;
    void setRow(int row); // moves the current cell within column col()
    void setCurrentCell(int col, int row);

    void autoSizeColumn(int col); // fits the widest text of the column, title included

    // Asked before the current cell moves; returning false refuses the move.
    std::function<bool(int col, int row)> onSelectCell;
    // Makes a right-click move the current row to the row under the pointer before the
    // context menu opens (so a menu action acts on the row the user clicked).
    void setRightClickSelects(bool on) { rightClickSelects_ = on; }
    // The data row the last context menu was asked for: the row under the pointer for a mouse
    // click, the current row for the keyboard; 0 when there was none (the title row, empty space,
    // a listing without data rows).
    int menuRow() const { return menuRow_; }

signals:
    void cellClicked(int col, int row);

protected:
    bool event(QEvent *e) override;
    bool viewportEvent(QEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex &index, const QEvent *event) const override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;

private:
    class Model;
    Model *model_;
    bool rightClickSelects_ = false;
    int menuRow_ = 0;
};
