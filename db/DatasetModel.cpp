#include "db/DatasetModel.h"
#include "db/Error.h"
#include <algorithm>

namespace db {

void DatasetModel::setCurrentRow(int row)
{
    setCurrentRowNoPost(row);
}

void DatasetModel::setCurrentRowNoPost(int row)
{
    const int rows = rowCount();
    row = rows == 0 ? -1 : std::clamp(row, 0, rows - 1);
    if (row == current_)
        return;
    current_ = row;
    emit currentRowChanged(row);
}

void DatasetModel::endResetAtFirstRow()
{
    current_ = -1;
    endResetModel();
    setCurrentRowNoPost(0);
    if (current_ < 0)
        emit currentRowChanged(-1);
    emit stateChanged();
}

QString DatasetModel::fieldText(int col) const
{
    if (current_ < 0 || col < 0 || col >= columnCount())
        return {};
    return data(index(current_, col), Qt::EditRole).toString();
}

void DatasetModel::setFieldText(int, const QString &)
{
    throw Error(QStringLiteral("The data set cannot be modified."));
}

} // namespace db
