#include "forms/DBGrid.h"
#include <QKeyEvent>
#include <QMouseEvent>

DBGrid::DBGrid(QWidget *parent) : QTableView(parent) {}

void DBGrid::setDataSource(db::DatasetModel *model)
{
    source_ = model;
    setModel(model);
}

int DBGrid::currentField() const
{
    const QModelIndex i = currentIndex();
    return i.isValid() ? i.column() : -1;
}

void DBGrid::keyReleaseEvent(QKeyEvent *e)
{
    QTableView::keyReleaseEvent(e);
    emit keyReleased(e->key(), e->modifiers());
}

void DBGrid::mouseReleaseEvent(QMouseEvent *e)
{
    QTableView::mouseReleaseEvent(e);
    const QModelIndex i = indexAt(e->position().toPoint());
    emit cellClicked(i.isValid() ? i.column() : -1);
}
