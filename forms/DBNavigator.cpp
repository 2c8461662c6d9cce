#include "forms/DBNavigator.h"

DBNavigator::DBNavigator(QWidget *parent) : QWidget(parent) {}

void DBNavigator::setDataSource(db::DatasetModel *model) { source_ = model; }
