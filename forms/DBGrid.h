#pragma once
#include "db/DatasetModel.h"
#include <QTableView>

// A data-aware grid: shows a dataset's rows, follows and moves its current row, shows a record
// indicator, and (for editable datasets) edits cells in place.
class DBGrid : public QTableView {
    Q_OBJECT
public:
    explicit DBGrid(QWidget *parent = nullptr);
    void setDataSource(db::DatasetModel *model);
    db::DatasetModel *dataSource() const { return source_; }
    // The model column (0-based field position) of the grid's current column, -1 when none.
    int currentField() const;

signals:
    void cellClicked(int field);   // field: 0-based model column of the clicked cell, -1 when none
    void keyReleased(int key, Qt::KeyboardModifiers mods);

protected:
    void keyReleaseEvent(QKeyEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    db::DatasetModel *source_ = nullptr;
};
