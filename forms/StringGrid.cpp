/*
 * Wraps a QTableView over a private model that stores texts by [row][col], with model row 0 shown
 * as the horizontal header and model row r shown as view row r-1. The grid's methods translate the
 * classic (col, row) addressing to view indexes, reshape the store and keep the current cell on a
 * data row. Mouse and keyboard moves pass through onSelectCell, and context-menu events record
 * menuRow_ before the menu is asked for.
 */
#include "forms/StringGrid.h"
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QMouseEvent>

class StringGrid::Model : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;
    int cols = 0;
    int rows = 0;                            // including the title row
    std::vector<std::vector<QString>> cells; // [row][col]

    // The title row is the header, so the view sees rows-1 rows; rows of 0 or 1 both give 0.
    int rowCount(const QModelIndex &p = {}) const override { return p.isValid() ? 0 : std::max(0, rows - 1); }
    int columnCount(const QModelIndex &p = {}) const override { return p.isValid() ? 0 : cols; }
    QVariant data(const QModelIndex &i, int role) const override
    {
        if (role != Qt::DisplayRole || !i.isValid())
            return {};
        return get(i.column(), i.row() + 1);
    }
    QVariant headerData(int s, Qt::Orientation o, int role) const override
    {
        if (role != Qt::DisplayRole)
            return {};
        if (o == Qt::Horizontal)
            return get(s, 0);
        return {};
    }
    QString get(int c, int r) const
    {
        // An out-of-range address yields an empty text instead of failing.
        if (r < 0 || r >= int(cells.size()) || c < 0 || c >= int(cells[r].size()))
            return {};
        return cells[r][c];
    }
    void reshape(int c, int r)
    {
        // This is a full reset, so the view drops its current index and callers save it first.
        // Negative counts become 0, and surviving cells keep their text.
        beginResetModel();
        cols = std::max(0, c);
        rows = std::max(0, r);
        cells.resize(rows);
        for (auto &row : cells)
            row.resize(cols);
        endResetModel();
    }
};

StringGrid::StringGrid(QWidget *parent) : QTableView(parent), model_(new Model(this))
{
    setModel(model_);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab moves to the next control of the window, not to the next cell (the arrow keys do that).
    setTabKeyNavigation(false);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(16);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(false);
    setShowGrid(false);
    setWordWrap(false);
}

int StringGrid::colCount() const
{
    return model_->cols;
}
int StringGrid::rowCount() const
{
    return model_->rows;
}

void StringGrid::setColCount(int n)
{
    const int r = row(), c = col();
    model_->reshape(n, model_->rows);
    // Example: current column 4 with n = 3 gives column 2; setCurrentCell then clamps the row to
    // the remaining data rows.
    setCurrentCell(std::min(c, n - 1), r);
}

void StringGrid::setRowCount(int n)
{
    const int r = row(), c = col();
    model_->reshape(model_->cols, n);
    setCurrentCell(c, r);
}

void StringGrid::clear()
{
    model_->reshape(0, 0);
}

QString StringGrid::cell(int c, int r) const
{
    return model_->get(c, r);
}

void StringGrid::setCell(int c, int r, const QString &text)
{
    // Row 0 is the title and is stored like any other row; out-of-range writes are ignored.
    if (r < 0 || c < 0 || r >= model_->rows || c >= model_->cols)
        return;
    model_->cells[r][c] = text;
    // A title change repaints its header section; a data change is reported at view row r-1.
    if (r == 0)
        emit model_->headerDataChanged(Qt::Horizontal, c, c);
    else
        emit model_->dataChanged(model_->index(r - 1, c), model_->index(r - 1, c));
}

int StringGrid::row() const
{
    const QModelIndex i = currentIndex();
    // View row 0 is grid row 1; no current index reads as row 0.
    return i.isValid() ? i.row() + 1 : 0;
}

int StringGrid::col() const
{
    const QModelIndex i = currentIndex();
    return i.isValid() ? i.column() : 0;
}

void StringGrid::setRow(int r)
{
    setCurrentCell(col(), r);
}

void StringGrid::setCurrentCell(int c, int r)
{
    // A row beyond the last goes to the last row; the title row only when there is no data row.
    const int dataRows = model_->rows - 1;
    if (dataRows <= 0 || model_->cols <= 0) {
        setCurrentIndex({});
        return;
    }
    // Example: rows = 5 gives 4 data rows, so (2, 9) becomes view index row 3, column 2.
    r = std::clamp(r, 1, dataRows);
    c = std::clamp(c, 0, model_->cols - 1);
    setCurrentIndex(model_->index(r - 1, c));
}

void StringGrid::autoSizeColumn(int c)
{
    if (c < 0 || c >= model_->cols)
        return;
    const QFontMetrics fm(font());
    const QFontMetrics hfm(horizontalHeader()->font());
    int w = hfm.horizontalAdvance(cell(c, 0));
    for (int r = 1; r < model_->rows; ++r)
        w = std::max(w, fm.horizontalAdvance(model_->cells[r][c]));
    // The title is measured with the header font and the data with the grid font; 12 pixels pad
    // the widest.
    setColumnWidth(c, w + 12);
}

bool StringGrid::viewportEvent(QEvent *e)
{
    if (e->type() == QEvent::ContextMenu) {
        const auto *ce = static_cast<QContextMenuEvent *>(e);
        const QModelIndex i = indexAt(ce->pos());
        // A keyboard menu uses the current row; a mouse menu uses the row under the pointer, or 0
        // over empty space.
        menuRow_ = ce->reason() == QContextMenuEvent::Keyboard ? row() : (i.isValid() ? i.row() + 1 : 0);
    }
    return QTableView::viewportEvent(e);
}

bool StringGrid::event(QEvent *e)
{
    if (e->type() == QEvent::ContextMenu) {
        auto *ce = static_cast<QContextMenuEvent *>(e);
        if (ce->reason() == QContextMenuEvent::Keyboard) {
            menuRow_ = row();
        } else if (contextMenuPolicy() == Qt::CustomContextMenu) {
            // A right-click on the title row (or the frame) reaches the grid itself; it asks for
            // the menu like a click on empty space, in the viewport's coordinates.
            menuRow_ = 0;
            // globalPos is mapped into viewport coordinates, the ones a menu request from the data
            // area carries.
            emit customContextMenuRequested(viewport()->mapFromGlobal(ce->globalPos()));
            ce->accept();
            return true;
        }
    }
    return QTableView::event(e);
}

void StringGrid::mousePressEvent(QMouseEvent *e)
{
    const QModelIndex i = indexAt(e->position().toPoint());
    if (e->button() == Qt::RightButton) {
        // Moves to column 0 of the clicked row without consulting onSelectCell.
        if (rightClickSelects_ && i.isValid())
            setCurrentCell(0, i.row() + 1);
        return; // a right-click alone never moves the current cell
    }
    // A refused press is swallowed whole: the base class never sees it and cellClicked is not
    // emitted.
    if (i.isValid() && onSelectCell && !onSelectCell(i.column(), i.row() + 1))
        return;
    QTableView::mousePressEvent(e);
    if (i.isValid())
        emit cellClicked(i.column(), i.row() + 1);
}

QItemSelectionModel::SelectionFlags StringGrid::selectionCommand(const QModelIndex &index, const QEvent *event) const
{
    return QTableView::selectionCommand(index, event);
}

QModelIndex StringGrid::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    const QModelIndex next = QTableView::moveCursor(action, modifiers);
    // For keyboard moves, a refused target returns the current index, so the cursor stays where it
    // is.
    if (next.isValid() && onSelectCell && !onSelectCell(next.column(), next.row() + 1))
        return currentIndex();
    return next;
}
