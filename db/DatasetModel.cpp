/*
 * Keeps the dataset model's cursor and its read-only defaults: the current row is clamped to the
 * rows there are (-1 when none) and each change is announced. Edits held by controls queue in the
 * order made and are handed over one by one.
 */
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
    // With 5 rows, 9 becomes 4 and -3 becomes 0; with no rows any request becomes -1.
    row = rows == 0 ? -1 : std::clamp(row, 0, rows - 1);
    if (row == current_)
        return;
    current_ = row;
    emit currentRowChanged(row);
}

void DatasetModel::endResetAtFirstRow()
{
    // Clearing first makes the move to row 0 a change, so its signal goes out even if row 0 was
    // current.
    current_ = -1;
    endResetModel();
    setCurrentRowNoPost(0);
    // With no rows the move stayed at -1 and sent nothing.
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

std::optional<std::string_view> DatasetModel::fieldUtf8(int) const
{
    return std::nullopt;
}

void DatasetModel::setFieldText(int, const QString &)
{
    throw Error(QStringLiteral("The data set cannot be modified."));
}

void DatasetModel::setFieldUtf8(int col, const QByteArray &utf8)
{
    setFieldText(col, QString::fromUtf8(utf8));
}

void DatasetModel::holdEdit(QObject *holder, std::function<void()> handOver)
{
    // Each holder keeps at most one held edit; a new one replaces the old.
    releaseEdit(holder);
    held_.push_back({holder, std::move(handOver)});
}

void DatasetModel::releaseEdit(QObject *holder)
{
    // Also drops entries whose holder was destroyed, since the QPointer is then null.
    std::erase_if(held_, [holder](const HeldEdit &h) { return h.holder == holder || !h.holder; });
}

void DatasetModel::collectHeldEdits()
{
    while (!held_.empty()) {
        HeldEdit h = std::move(held_.front());
        // Removed before handOver runs, so a throwing edit is gone while later ones stay queued.
        held_.erase(held_.begin());
        if (h.holder)
            h.handOver();
    }
}

} // namespace db
