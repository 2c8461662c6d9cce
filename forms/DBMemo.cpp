#include "forms/DBMemo.h"

DBMemo::DBMemo(QWidget *parent) : QPlainTextEdit(parent) {}

void DBMemo::setDataSource(db::DatasetModel *model)
{
    source_ = model;
    if (!model)
        clear();
}

void DBMemo::setDataField(const QString &name) { field_ = name; }
