#include "forms/DBGrid.h"
#include "db/TableModel.h"
#include "forms/DBMemo.h"
#include "forms/ErrorBox.h"
#include "forms/LineEdits.h"
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

namespace dbcontrols {

bool confirmDelete(QWidget *parent)
{
    QMessageBox box(QMessageBox::Question, forms::appTitle(), QStringLiteral("Delete record?"),
                    QMessageBox::Ok | QMessageBox::Cancel, parent);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::Cancel);
    return box.exec() == QMessageBox::Ok;
}

} // namespace dbcontrols

namespace {

// The record indicator: a narrow row header that marks only the current row — a triangle while
// browsing, an I-beam while it is edited, an asterisk for a new row. Every row has the same fixed
// height and the header never asks the model for texts, so a million rows cost nothing extra.
class IndicatorHeader : public QHeaderView {
public:
    explicit IndicatorHeader(QWidget *parent) : QHeaderView(Qt::Vertical, parent)
    {
        setSectionResizeMode(QHeaderView::Fixed);
        setSectionsClickable(true);
        setHighlightSections(false);
        setFixedWidth(14);
    }
    db::DatasetModel *source = nullptr;

protected:
    void paintSection(QPainter *p, const QRect &rect, int logicalIndex) const override
    {
        p->save();
        p->fillRect(rect, palette().button());
        p->setPen(palette().mid().color());
        p->drawLine(rect.bottomLeft(), rect.bottomRight());
        p->drawLine(rect.topRight(), rect.bottomRight());
        if (source && logicalIndex == source->currentRow()) {
            p->setPen(palette().buttonText().color());
            const QPoint c = rect.center();
            switch (source->state()) {
            case db::DatasetModel::State::Edit:
                p->drawLine(c.x(), c.y() - 4, c.x(), c.y() + 4);
                p->drawLine(c.x() - 2, c.y() - 4, c.x() + 2, c.y() - 4);
                p->drawLine(c.x() - 2, c.y() + 4, c.x() + 2, c.y() + 4);
                break;
            case db::DatasetModel::State::Insert:
                p->drawText(rect, Qt::AlignCenter, QStringLiteral("*"));
                break;
            default: {
                p->setRenderHint(QPainter::Antialiasing);
                p->setBrush(palette().buttonText());
                const QPoint tri[3] = {{c.x() - 2, c.y() - 4}, {c.x() + 3, c.y()}, {c.x() - 2, c.y() + 4}};
                p->drawPolygon(tri, 3);
                break;
            }
            }
        }
        p->restore();
    }
    QSize sectionSizeFromContents(int) const override { return {width(), defaultSectionSize()}; }
};

// The cell editor: a line editor that holds the value whole, and hands back only what the user
// changed. Whether a cell was changed is the user's doing, not a comparison with what the editor
// kept of the value: a cell nobody typed into is never written.
class CellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QWidget *w = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto *line = qobject_cast<QLineEdit *>(w))
            forms::liftLengthLimit(line);
        return w;
    }
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        if (auto *line = qobject_cast<QLineEdit *>(editor); line && !line->isModified())
            return;
        QStyledItemDelegate::setModelData(editor, model, index);
    }
};

bool isEditing(const db::DatasetModel *m)
{
    return m && (m->state() == db::DatasetModel::State::Edit || m->state() == db::DatasetModel::State::Insert);
}

} // namespace

DBGrid::DBGrid(QWidget *parent) : QTableView(parent)
{
    auto *indicator = new IndicatorHeader(this);
    setVerticalHeader(indicator);
    indicator->setDefaultSectionSize(fontMetrics().height() + 4);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setSectionsMovable(true);
    horizontalHeader()->setHighlightSections(false);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setTabKeyNavigation(true);
    setWordWrap(false);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed);
    setItemDelegate(new CellDelegate(this));
    connect(qApp, &QApplication::focusChanged, this, &DBGrid::focusMoved);
}

DBGrid::~DBGrid()
{
    // The base class's destructor moves the focus away and the model may still signal; neither
    // may reach this half-destroyed grid.
    disconnect(qApp, nullptr, this, nullptr);
    for (const auto &c : links_)
        disconnect(c);
}

void DBGrid::setDataSource(db::DatasetModel *model)
{
    for (const auto &c : links_)
        disconnect(c);
    links_.clear();
    source_ = model;
    static_cast<IndicatorHeader *>(verticalHeader())->source = model;
    if (model) {
        // While the model adds or drops rows the view moves its current cell on its own; that
        // move is not the user's and must not reach the dataset (it would post, or pick another
        // row to delete). These links are made before the view's own, so they come first.
        auto hold = [this] { ++modelBusy_; };
        auto release = [this] {
            modelBusy_ = std::max(0, modelBusy_ - 1);
            if (source_)
                followModelRow(source_->currentRow());
        };
        links_ << connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this, hold);
        links_ << connect(model, &QAbstractItemModel::rowsRemoved, this, release);
        links_ << connect(model, &QAbstractItemModel::rowsAboutToBeInserted, this, hold);
        links_ << connect(model, &QAbstractItemModel::rowsInserted, this, release);
        links_ << connect(model, &QAbstractItemModel::modelAboutToBeReset, this, hold);
        links_ << connect(model, &QAbstractItemModel::modelReset, this, release);
        links_ << connect(model, &QAbstractItemModel::layoutAboutToBeChanged, this, hold);
        links_ << connect(model, &QAbstractItemModel::layoutChanged, this, release);
    }
    setModel(model);
    if (!model)
        return;
    auto repaintIndicator = [this] { verticalHeader()->viewport()->update(); };
    links_ << connect(model, &db::DatasetModel::currentRowChanged, this, [this, repaintIndicator](int row) {
        followModelRow(row);
        repaintIndicator();
    });
    lastState_ = model->state();
    links_ << connect(model, &db::DatasetModel::stateChanged, this, [this, repaintIndicator] {
        repaintIndicator();
        const db::DatasetModel::State st = source_ ? source_->state() : db::DatasetModel::State::Inactive;
        const bool newRow = st == db::DatasetModel::State::Insert && lastState_ != st;
        lastState_ = st;
        if (newRow)
            goToFirstCell();
    });
    followModelRow(model->currentRow());
}

int DBGrid::currentField() const
{
    const QModelIndex i = currentIndex();
    return i.isValid() ? i.column() : -1;
}

void DBGrid::commitEditor()
{
    if (state() != QAbstractItemView::EditingState)
        return;
    // The open cell editor is the viewport's child that holds the focus (or contains it).
    for (QWidget *w = QApplication::focusWidget(); w; w = w->parentWidget()) {
        if (w->parentWidget() == viewport()) {
            commitData(w);
            closeEditor(w, QAbstractItemDelegate::NoHint);
            return;
        }
    }
}

void DBGrid::followModelRow(int row)
{
    if (modelBusy_ || !source_ || row < 0 || row >= source_->rowCount() || source_->columnCount() == 0)
        return;
    const QModelIndex cur = currentIndex();
    if (cur.isValid() && cur.row() == row)
        return;
    const int col = cur.isValid() ? cur.column() : horizontalHeader()->logicalIndex(0);
    syncing_ = true;
    selectionModel()->setCurrentIndex(source_->index(row, std::max(col, 0)), QItemSelectionModel::ClearAndSelect);
    syncing_ = false;
}

void DBGrid::goToFirstCell()
{
    const int row = source_ ? source_->currentRow() : -1;
    QHeaderView *h = horizontalHeader();
    int first = -1;
    for (int v = 0; v < h->count() && first < 0; ++v)
        if (!h->isSectionHidden(h->logicalIndex(v)))
            first = h->logicalIndex(v);
    if (row < 0 || first < 0)
        return;
    syncing_ = true;
    selectionModel()->setCurrentIndex(source_->index(row, first), QItemSelectionModel::ClearAndSelect);
    syncing_ = false;
    scrollTo(currentIndex());
    // The buttons that start a row never take the focus; the keys the user types next belong here.
    if (isVisible() && isActiveWindow())
        setFocus(Qt::OtherFocusReason);
}

bool DBGrid::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
    const bool opens = index.isValid() && (index.flags() & Qt::ItemIsEditable) &&
                       (trigger == AllEditTriggers || (editTriggers() & trigger));
    if (opens && index.data(Qt::EditRole).toString().size() > longestLineValue) {
        // Handled either way: nothing opens in the cell, and a typed key does not search the rows.
        handToMemo(index.column());
        return true;
    }
    return QTableView::edit(index, trigger, event);
}

void DBGrid::handToMemo(int field)
{
    // The memo that shows this column, when one does (it follows the column the user clicked).
    const QString name = source_ ? source_->fieldName(field) : QString();
    for (DBMemo *memo : window()->findChildren<DBMemo *>()) {
        if (memo->dataSource() == source_ && memo->dataField() == name && memo->isVisible() && memo->height() > 0) {
            memo->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

void DBGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    // The base class hands a cell being edited to the model before the row changes.
    QTableView::currentChanged(current, previous);
    if (syncing_ || modelBusy_ || !source_ || !current.isValid() || current.row() == source_->currentRow())
        return;
    // Leaving a changed row writes it; when the server refuses, the user's row stays current
    // with the edit kept, and the error is shown.
    forms::guarded([&] { source_->setCurrentRow(current.row()); });
    if (source_ && source_->currentRow() != current.row())
        followModelRow(source_->currentRow());
    verticalHeader()->viewport()->update();
}

void DBGrid::setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command)
{
    QTableView::setSelection(rect, command);
    keepHighlightOnCurrent();
}

void DBGrid::keepHighlightOnCurrent()
{
    // A click or key selects the cell it aims at after the move to it was tried; when the data
    // set refused the move (its row could not be written), the highlight must stay on the row
    // that is still current, or Delete would remove a row other than the one the user sees.
    QItemSelectionModel *sel = selectionModel();
    const QModelIndex cur = currentIndex();
    if (!sel || !cur.isValid() || sel->isSelected(cur))
        return;
    sel->select(cur, QItemSelectionModel::ClearAndSelect);
}

void DBGrid::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint)
{
    QTableView::closeEditor(editor, hint);
    // Escape in a cell drops the changes of the whole row, as it does outside the editor.
    if (hint == QAbstractItemDelegate::RevertModelCache && isEditing(source_))
        forms::guarded([&] { source_->cancel(); });
}

void DBGrid::deleteWithConfirmation()
{
    if (!source_ || !source_->canModify() || !source_->isActive() || source_->rowCount() == 0)
        return;
    if (dbcontrols::confirmDelete(this))
        forms::guarded([&] { source_->deleteCurrent(); });
}

void DBGrid::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Delete && (e->modifiers() & Qt::ControlModifier)) {
        deleteWithConfirmation();
        return;
    }
    if (e->key() == Qt::Key_Escape && state() != QAbstractItemView::EditingState && isEditing(source_)) {
        forms::guarded([&] { source_->cancel(); });
        return;
    }
    QTableView::keyPressEvent(e);
}

void DBGrid::keyReleaseEvent(QKeyEvent *e)
{
    QTableView::keyReleaseEvent(e);
    emit keyReleased(e->key(), e->modifiers());
}

void DBGrid::mouseReleaseEvent(QMouseEvent *e)
{
    QTableView::mouseReleaseEvent(e);
    keepHighlightOnCurrent();
    const QModelIndex i = indexAt(e->position().toPoint());
    emit cellClicked(i.isValid() ? i.column() : -1);
}

void DBGrid::focusMoved(QWidget *from, QWidget *to)
{
    // Only a move to another control counts; the cell editor is part of the grid, and a window
    // losing activation is not the user leaving the grid.
    auto inGrid = [this](QWidget *w) { return w && (w == this || isAncestorOf(w)); };
    if (!inGrid(from) || !to || inGrid(to))
        return;
    if (auto *table = qobject_cast<db::TableModel *>(source_.data());
        table && table->state() == db::DatasetModel::State::Insert)
        forms::guarded([&] { table->cancelIfUntouchedInsert(); });
}
