#include "db/TableModel.h"
#include "db/CellText.h"
#include "db/Error.h"
#include <mysql.h>

namespace db {

namespace {

// What an edited cell stores: empty text clears the field to NULL, except in a text column that
// cannot hold NULL, where it is the empty string.
Value valueFromText(const Column &col, const QString &text)
{
    if (text.isEmpty() && !((col.flags & NOT_NULL_FLAG) && col.isString()))
        return std::nullopt;
    return text.toUtf8();
}
Value valueFromUtf8(const Column &col, const QByteArray &utf8)
{
    if (utf8.isEmpty() && !((col.flags & NOT_NULL_FLAG) && col.isString()))
        return std::nullopt;
    return utf8;
}

bool sameValue(const std::optional<std::string_view> &a, const Value &b)
{
    return a ? b && *a == std::string_view(b->constData(), size_t(b->size())) : !b;
}

// From this size a value of the edited row is left where the table keeps it until it is changed
// or the row is written, so that starting an edit copies no megabytes.
constexpr qsizetype leftInTable = 64 * 1024;

} // namespace

struct TableModel::Impl {
    State state = State::Inactive;
    CellDecoder utf8;      // forgotten whenever a value may have been replaced
    RowValues buffer;      // the current row while it is edited or inserted
    QVector<bool> inTable; // buffer columns whose value is still the table's (a large one, unchanged)
    int bufferRow = -1;
    bool touched = false; // a new row that somebody typed into
};

TableModel::TableModel(EditableTable *table, QObject *parent)
    : DatasetModel(parent), d(std::make_shared<Impl>()), table_(table)
{
    if (table_) {
        std::weak_ptr<Impl> alive = d;
        table_->setResetHook([alive, this](bool gone) {
            if (alive.expired())
                return;
            if (gone)
                table_ = nullptr;
            reload();
        });
    }
    reload();
}

void TableModel::reload()
{
    beginResetModel();
    d->utf8.clear();
    d->state = table_ && table_->isOpen() ? State::Browse : State::Inactive;
    d->buffer.clear();
    d->inTable.clear();
    d->bufferRow = -1;
    d->touched = false;
    endResetAtFirstRow();
}

int TableModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !table_ || !table_->isOpen())
        return 0;
    return int(table_->rowCount()) + (d->state == State::Insert ? 1 : 0);
}

int TableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() || !table_ ? 0 : table_->columnCount();
}

std::optional<std::string_view> TableModel::cellBytes(int row, int col) const
{
    if (row == d->bufferRow && (d->state == State::Edit || d->state == State::Insert)) {
        if (d->inTable.value(col))
            return table_->bytes(row, col);
        const Value &v = d->buffer.value(col);
        return v ? std::optional<std::string_view>(std::string_view(v->constData(), size_t(v->size()))) : std::nullopt;
    }
    return table_->bytes(row, col);
}

bool TableModel::isTextCell(int col, std::string_view bytes) const
{
    return !table_->columns()[size_t(col)].isBinary() && d->utf8.isValid(bytes);
}

QVariant TableModel::data(const QModelIndex &index, int role) const
{
    if (!table_ || !index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    const auto v = cellBytes(index.row(), index.column());
    if (!v)
        return QString();
    const bool text = isTextCell(index.column(), *v);
    if (role == Qt::EditRole && text)
        return d->utf8.text(*v);
    return shownText(*v, !text);
}

bool TableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || role != Qt::EditRole || !isActive())
        return false;
    if (index.row() != current_)
        setCurrentRow(index.row());
    if (index.row() != current_)
        return false;
    setFieldText(index.column(), value.toString());
    return true;
}

Qt::ItemFlags TableModel::flags(const QModelIndex &index) const
{
    if (!index.isValid() || !isActive())
        return Qt::NoItemFlags;
    const Qt::ItemFlags f = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    return canEditField(index.row(), index.column()) ? f | Qt::ItemIsEditable : f;
}

QVariant TableModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (o == Qt::Horizontal && role == Qt::DisplayRole)
        return fieldName(section);
    return DatasetModel::headerData(section, o, role);
}

bool TableModel::canEditField(int row, int col) const
{
    if (!isActive() || col < 0 || col >= table_->columnCount())
        return false;
    if (table_->columns()[size_t(col)].isBinary())
        return false;
    const auto v = row >= 0 && row < rowCount() ? cellBytes(row, col) : std::nullopt;
    return !v || d->utf8.isValid(*v);
}

bool TableModel::isActive() const
{
    return table_ && table_->isOpen();
}

DatasetModel::State TableModel::state() const
{
    return isActive() ? d->state : State::Inactive;
}

QString TableModel::fieldName(int col) const
{
    if (!table_ || col < 0 || col >= table_->columnCount())
        return {};
    return table_->columns()[size_t(col)].name;
}

void TableModel::setFieldText(int col, const QString &text)
{
    if (!isActive())
        throw Error(QStringLiteral("The table is not open."));
    if (col < 0 || col >= table_->columnCount())
        return;
    // Handing back the text the cell already shows is no change: the stored value stays as it
    // is, byte for byte, and NULL stays NULL while empty text stays empty.
    if (current_ >= 0 && text == data(index(current_, col), Qt::EditRole).toString())
        return;
    if (!canEditField(current_, col))
        throw Error(QStringLiteral("The value of %1 is not text and cannot be edited here.").arg(fieldName(col)));
    if (d->state == State::Browse) {
        if (current_ < 0)
            insert();
        else
            edit();
    }
    store(col, valueFromText(table_->columns()[size_t(col)], text));
}

std::optional<std::string_view> TableModel::fieldUtf8(int col) const
{
    if (!isActive() || current_ < 0 || current_ >= rowCount() || col < 0 || col >= columnCount())
        return std::nullopt;
    const auto v = cellBytes(current_, col);
    if (!v)
        return std::string_view();
    if (!isTextCell(col, *v))
        return std::nullopt;
    return *v;
}

void TableModel::setFieldUtf8(int col, const QByteArray &utf8)
{
    if (!isActive())
        throw Error(QStringLiteral("The table is not open."));
    if (col < 0 || col >= table_->columnCount())
        return;
    // As for a text: the bytes the cell already holds are no change, and no bytes for NULL
    // leave it NULL.
    if (current_ >= 0) {
        const auto now = cellBytes(current_, col);
        if (now ? isTextCell(col, *now) && *now == std::string_view(utf8.constData(), size_t(utf8.size()))
                : utf8.isEmpty())
            return;
    }
    if (!canEditField(current_, col))
        throw Error(QStringLiteral("The value of %1 is not text and cannot be edited here.").arg(fieldName(col)));
    if (d->state == State::Browse) {
        if (current_ < 0)
            insert();
        else
            edit();
    }
    store(col, valueFromUtf8(table_->columns()[size_t(col)], utf8));
}

void TableModel::store(int col, const Value &v)
{
    if (d->inTable.value(col) ? sameValue(table_->bytes(d->bufferRow, col), v) : d->buffer[col] == v)
        return;
    d->buffer[col] = v;
    if (col < d->inTable.size())
        d->inTable[col] = false;
    d->utf8.clear();
    d->touched = true;
    const QModelIndex i = index(d->bufferRow, col);
    emit dataChanged(i, i);
}

void TableModel::insert()
{
    if (!isActive())
        return;
    collectHeldEdits();
    if (d->state == State::Insert && !d->touched)
        return; // already on a fresh new row
    if (d->state != State::Browse)
        post();
    const int row = int(table_->rowCount());
    beginInsertRows({}, row, row);
    d->buffer = RowValues(table_->columnCount());
    d->inTable.clear();
    d->bufferRow = row;
    d->touched = false;
    d->state = State::Insert;
    endInsertRows();
    setCurrentRowNoPost(row);
    emit stateChanged();
}

void TableModel::edit()
{
    if (!isActive() || d->state != State::Browse || current_ < 0)
        return;
    // Nothing is freed here, so what the decoder remembers of the table's values still holds
    // (a repaint does not check a large value again because an edit began).
    const int n = table_->columnCount();
    d->buffer = RowValues(n);
    d->inTable = QVector<bool>(n, false);
    for (int c = 0; c < n; ++c) {
        const auto b = table_->bytes(current_, c);
        if (b && qsizetype(b->size()) >= leftInTable)
            d->inTable[c] = true;
        else
            d->buffer[c] = table_->value(current_, c);
    }
    d->bufferRow = current_;
    d->touched = false;
    d->state = State::Edit;
    emit stateChanged();
}

// A write whose answer was lost leaves through the handler at the end, which reads the table
// again instead of keeping the row to be posted once more.
void TableModel::post()
try {
    if (!isActive())
        return;
    collectHeldEdits();
    const int row = d->bufferRow;
    if (d->state == State::Edit) {
        for (int c = 0; c < d->inTable.size(); ++c)
            if (d->inTable[c]) {
                d->buffer[c] = table_->value(row, c);
                d->inTable[c] = false;
            }
        table_->updateRow(row, d->buffer); // throws: the edit stays in the buffer
    } else if (d->state == State::Insert) {
        table_->insertRow(d->buffer);
    } else {
        return;
    }
    d->state = State::Browse;
    d->buffer.clear();
    d->inTable.clear();
    d->utf8.clear();
    d->bufferRow = -1;
    d->touched = false;
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    emit stateChanged();
} catch (const OutcomeUnknown &e) {
    showServerRows(e, true);
}

void TableModel::cancel()
{
    if (!isActive())
        return;
    d->utf8.clear();
    const int row = d->bufferRow;
    if (d->state == State::Edit) {
        d->state = State::Browse;
        d->buffer.clear();
        d->inTable.clear();
        d->bufferRow = -1;
        emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    } else if (d->state == State::Insert) {
        beginRemoveRows({}, row, row);
        d->state = State::Browse;
        d->buffer.clear();
        d->inTable.clear();
        d->bufferRow = -1;
        endRemoveRows();
        setCurrentRowNoPost(current_);
    } else {
        return;
    }
    d->touched = false;
    emit stateChanged();
}

void TableModel::setCurrentRow(int row)
{
    if (row == current_)
        return;
    collectHeldEdits();
    if (d->state == State::Insert && !d->touched) {
        cancel();
    } else if (d->state == State::Edit || d->state == State::Insert) {
        post();
    }
    setCurrentRowNoPost(row);
}

void TableModel::deleteCurrent()
{
    if (!isActive())
        return;
    if (d->state == State::Insert) {
        cancel();
        return;
    }
    if (d->state == State::Edit)
        cancel();
    if (current_ < 0)
        return;
    const int row = current_;
    try {
        table_->deleteOnServer(row);
    } catch (const OutcomeUnknown &e) {
        showServerRows(e, false);
    }
    beginRemoveRows({}, row, row);
    table_->dropRow(row);
    d->utf8.clear();
    endRemoveRows();
    // The cursor now stands on the next row (or the last): tell the followers even when the
    // number is the same.
    const int before = current_;
    current_ = -1;
    setCurrentRowNoPost(before);
    if (current_ < 0)
        emit currentRowChanged(-1);
}

void TableModel::showServerRows(const OutcomeUnknown &e, bool typed)
{
    // Nothing of the write is kept to be posted again: the table is read anew, so that the grid
    // shows what the server holds, and the user decides what to do after looking.
    const int keep = current_;
    QString text = e.message();
    try {
        table_->refresh(); // the table tells the model, which drops the edit and resets
        setCurrentRowNoPost(keep);
        text += typed ? QStringLiteral(" The table has been read again and shows what the server holds now; what "
                                       "you typed is shown only if the server stored it.")
                      : QStringLiteral(" The table has been read again and shows what the server holds now.");
    } catch (const Error &f) {
        reload(); // the table is closed: so is the grid, and the edit with it
        QString why = f.message();
        while (why.endsWith(QLatin1Char('.')))
            why.chop(1);
        text += QStringLiteral(" The table could not be read again (%1), so it is closed%2; select the table again "
                               "to see what the server holds.")
                    .arg(why, typed ? QStringLiteral(" and what you typed is no longer shown") : QString());
    }
    throw OutcomeUnknown(text, e.code());
}

void TableModel::refresh()
{
    if (!table_)
        return;
    table_->refresh(); // the table tells the model, which then resets
}

void TableModel::cancelIfUntouchedInsert()
{
    collectHeldEdits(); // a new row typed into only through the memo is not untouched
    if (d->state == State::Insert && !d->touched)
        cancel();
}

} // namespace db
