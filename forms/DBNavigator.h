#pragma once
#include "db/DatasetModel.h"
#include <QWidget>

// Record navigator: first, prior, next, last, insert, delete, edit, post, cancel, refresh.
class DBNavigator : public QWidget {
    Q_OBJECT
public:
    explicit DBNavigator(QWidget *parent = nullptr);
    void setDataSource(db::DatasetModel *model);
    db::DatasetModel *dataSource() const { return source_; }
private:
    db::DatasetModel *source_ = nullptr;
};
