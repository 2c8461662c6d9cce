#include "forms/DBMemo.h"
#include "forms/ErrorBox.h"

DBMemo::DBMemo(QWidget *parent) : QPlainTextEdit(parent)
{
    setReadOnly(true);
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (!loading_ && !writing_)
            forms::guarded([this] { writeBack(); });
    });
}

void DBMemo::setDataSource(db::DatasetModel *model)
{
    if (model != source_) {
        for (const auto &c : links_)
            disconnect(c);
        links_.clear();
        source_ = model;
        if (model) {
            auto r = [this] { refresh(); };
            links_ << connect(model, &QAbstractItemModel::modelReset, this, r)
                   << connect(model, &QAbstractItemModel::layoutChanged, this, r)
                   << connect(model, &QAbstractItemModel::rowsInserted, this, r)
                   << connect(model, &QAbstractItemModel::rowsRemoved, this, r)
                   << connect(model, &QAbstractItemModel::columnsInserted, this, r)
                   << connect(model, &QAbstractItemModel::columnsRemoved, this, r)
                   << connect(model, &QAbstractItemModel::dataChanged, this, r)
                   << connect(model, &QAbstractItemModel::headerDataChanged, this, r)
                   << connect(model, &db::DatasetModel::currentRowChanged, this, r)
                   << connect(model, &db::DatasetModel::stateChanged, this, r)
                   << connect(model, &QObject::destroyed, this, r);
        }
    }
    refresh();
}

void DBMemo::setDataField(const QString &name)
{
    field_ = name;
    refresh();
}

int DBMemo::fieldColumn() const
{
    if (!source_ || field_.isEmpty() || !source_->isActive())
        return -1;
    const int n = source_->fieldCount();
    for (int c = 0; c < n; ++c)
        if (source_->fieldName(c) == field_)
            return c;
    // Field names are matched like the data layer matches column names: ASCII case folded.
    auto fold = [](QString s) {
        for (QChar &ch : s)
            if (ch >= QLatin1Char('A') && ch <= QLatin1Char('Z'))
                ch = QChar(ch.unicode() + 32);
        return s;
    };
    const QString want = fold(field_);
    for (int c = 0; c < n; ++c)
        if (fold(source_->fieldName(c)) == want)
            return c;
    return -1;
}

void DBMemo::refresh()
{
    // While our own edit is handed over, the data set's signals only echo it (and may come
    // before the new value is stored): the text on screen is already right.
    if (writing_)
        return;
    const int col = fieldColumn();
    const bool onRow = col >= 0 && source_->currentRow() >= 0 && source_->currentRow() < source_->rowCount();
    const QString text = onRow ? source_->fieldText(col) : QString();
    setReadOnly(!onRow || !source_->canModify());
    if (toPlainText() != text) {
        loading_ = true;
        setPlainText(text);
        loading_ = false;
    }
}

void DBMemo::writeBack()
{
    const int col = fieldColumn();
    if (col < 0 || isReadOnly() || source_->currentRow() < 0)
        return;
    const QString text = toPlainText();
    if (source_->fieldText(col) == text)
        return;
    writing_ = true;
    try {
        source_->setFieldText(col, text);
    } catch (...) {
        // The data set refused the edit: show what it still holds, then report why.
        writing_ = false;
        refresh();
        throw;
    }
    writing_ = false;
}
