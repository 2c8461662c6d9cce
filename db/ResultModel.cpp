/*
 * Exposes a Query's current result as a read-only grid model that reloads whenever the query
 * opens, closes or is destroyed. Each reload takes a new shared reference to the result, so rows
 * stay readable here until the next reload even after the query drops its own. Cells are shown as
 * text when the bytes are valid UTF-8 and the column is neither bit nor geometry, otherwise
 * through shownText in its binary form.
 */
#include "db/ResultModel.h"
#include "db/CellText.h"
#include <mysql.h>

namespace db {

ResultModel::ResultModel(Query *query, QObject *parent) : DatasetModel(parent), query_(query)
{
    if (query_) {
        connect(query_, &Query::opened, this, &ResultModel::reload);
        connect(query_, &Query::closed, this, &ResultModel::reload);
        // The pointer is cleared before reload so reload never calls into the destroyed query; the
        // model then shows no result.
        connect(query_, &QObject::destroyed, this, [this] {
            query_ = nullptr;
            reload();
        });
    }
    reload();
}

void ResultModel::reload()
{
    beginResetModel();
    utf8_.clear();
    rs_ = query_ ? query_->result() : nullptr;
    endResetAtFirstRow();
}

int ResultModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() || !rs_ ? 0 : int(rs_->rowCount());
}

int ResultModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() || !rs_ ? 0 : rs_->columnCount();
}

QVariant ResultModel::data(const QModelIndex &index, int role) const
{
    if (!rs_ || !index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    // NULL shows as empty text in both roles, so here it looks the same as an empty string.
    if (rs_->isNull(index.row(), index.column()))
        return QString();
    const std::string_view v = rs_->raw(index.row(), index.column());
    const bool text = isText(index.column(), v);
    // Only the edit role of a text cell gets the decoded text; display, and binary cells in either
    // role, go through shownText.
    if (role == Qt::EditRole && text)
        return utf8_.text(v);
    return shownText(v, !text);
}

bool ResultModel::isText(int col, std::string_view bytes) const
{
    // Nothing goes back from this grid, so a binary string that is valid UTF-8 is shown as the text
    // it holds (some servers label their catalogue listings binary); bytes that are not text, and
    // bit and geometry values, are shown as hex.
    const int type = rs_->columns()[size_t(col)].type;
    return type != MYSQL_TYPE_BIT && type != MYSQL_TYPE_GEOMETRY && utf8_.isValid(bytes);
}

std::optional<std::string_view> ResultModel::fieldUtf8(int col) const
{
    // Gives nullopt when there is no result, no valid current row or column, or a non-text cell; a
    // NULL cell gives an empty view, so callers cannot tell NULL from empty text.
    if (!rs_ || current_ < 0 || current_ >= rowCount() || col < 0 || col >= columnCount())
        return std::nullopt;
    if (rs_->isNull(current_, col))
        return std::string_view();
    const std::string_view v = rs_->raw(current_, col);
    return isText(col, v) ? std::optional<std::string_view>(v) : std::nullopt;
}

QVariant ResultModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (o == Qt::Horizontal && role == Qt::DisplayRole)
        return fieldName(section);
    return DatasetModel::headerData(section, o, role);
}

bool ResultModel::isActive() const
{
    return rs_ != nullptr;
}

DatasetModel::State ResultModel::state() const
{
    // With a result the model is only ever Browse, since nothing is written back from this grid.
    return rs_ ? State::Browse : State::Inactive;
}

QString ResultModel::fieldName(int col) const
{
    if (!rs_ || col < 0 || col >= rs_->columnCount())
        return {};
    return rs_->columns()[size_t(col)].name;
}

} // namespace db
