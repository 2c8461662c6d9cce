#include "forms/DBMemo.h"
#include "forms/ErrorBox.h"
#include "forms/GuardedConnect.h"
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>

namespace {

// The characters the editor turns into a paragraph break when it is given a text ("\r\n" too,
// as one break).
bool breaksLine(QChar c)
{
    return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::ParagraphSeparator ||
           c.unicode() == 0xFDD0 || c.unicode() == 0xFDD1;
}

} // namespace

DBMemo::DBMemo(QWidget *parent) : QPlainTextEdit(parent)
{
    setReadOnly(true);
    // The document reports where it changed; the value is brought up to date there, and handed
    // to the data set once the editor has finished the edit.
    forms::connectGuarded(document(), &QTextDocument::contentsChange, this, [this](int pos, int removed, int added) {
        if (!loading_ && !writing_)
            contentsChanged(pos, removed, added);
    });
    forms::connectGuarded(this, &QPlainTextEdit::textChanged, this, [this] {
        if (edited_ && !loading_ && !writing_) {
            edited_ = false;
            writeBack();
        }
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
            // A change elsewhere in the data set leaves the shown value as it is; reading a large
            // value again for every edited cell would make the grid slow.
            auto cells = [this](const QModelIndex &from, const QModelIndex &to) {
                const int col = fieldColumn();
                const int row = source_ ? source_->currentRow() : -1;
                if (col < 0 || (row >= from.row() && row <= to.row() && col >= from.column() && col <= to.column()))
                    refresh();
            };
            links_ << connect(model, &QAbstractItemModel::modelReset, this, r)
                   << connect(model, &QAbstractItemModel::layoutChanged, this, r)
                   << connect(model, &QAbstractItemModel::rowsInserted, this, r)
                   << connect(model, &QAbstractItemModel::rowsRemoved, this, r)
                   << connect(model, &QAbstractItemModel::columnsInserted, this, r)
                   << connect(model, &QAbstractItemModel::columnsRemoved, this, r)
                   << connect(model, &QAbstractItemModel::dataChanged, this, cells)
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
    const int row = source_ ? source_->currentRow() : -1;
    const bool onRow = col >= 0 && row >= 0 && row < source_->rowCount();
    const QString text = onRow ? source_->fieldText(col) : QString();
    // A value the data set does not offer as text (bytes shown as hex) is shown, not edited.
    setReadOnly(!onRow || !source_->canModify() || !source_->canEditField(row, col));
    // The data set hands out a large text it decoded once; the same text is not loaded again.
    const bool same = text.constData() == value_.constData() && text.size() == value_.size();
    if (!same && (text != value_ || document()->isEmpty() != text.isEmpty()))
        load(text);
}

void DBMemo::load(const QString &value)
{
    value_ = value;
    edited_ = false;
    pairs_.clear();
    qsizetype doc = 0, from = 0;
    for (qsizetype cr; (cr = value_.indexOf(QLatin1Char('\r'), from)) >= 0; from = cr + 1) {
        if (cr + 1 < value_.size() && value_.at(cr + 1) == QLatin1Char('\n')) {
            doc += cr - from;
            pairs_.push_back(doc);
            ++doc;
            ++cr; // the "\n" of the pair
        } else {
            doc += cr - from + 1;
        }
    }
    const qsizetype lf = value_.indexOf(QLatin1Char('\n')), cr = value_.indexOf(QLatin1Char('\r'));
    if (cr >= 0 && (lf < 0 || cr < lf))
        newline_ = cr + 1 == lf ? QStringLiteral("\r\n") : QStringLiteral("\r");
    else
        newline_ = QStringLiteral("\n");
    loading_ = true;
    setPlainText(value_);
    loading_ = false;
}

qsizetype DBMemo::valuePos(qsizetype docPos) const
{
    return docPos + (std::lower_bound(pairs_.begin(), pairs_.end(), docPos) - pairs_.begin());
}

void DBMemo::contentsChanged(int p, int r, int a)
{
    qsizetype pos = p, removed = r, added = a;
    const qsizetype oldLen = value_.size() - qsizetype(pairs_.size());
    const qsizetype newLen = document()->characterCount() - 1; // without the closing break
    // A change at the end may count the document's closing paragraph break on both sides.
    if (pos + removed > oldLen) {
        const qsizetype extra = pos + removed - oldLen;
        removed -= extra;
        added -= extra;
    }
    added = std::min(added, newLen - pos);
    if (pos < 0 || removed < 0 || added < 0 || oldLen - removed + added != newLen) {
        // The editor's report does not fit the value: take its text as it stands.
        value_ = toPlainText();
        pairs_.clear();
        edited_ = true;
        return;
    }
    QTextCursor c(document());
    c.setPosition(int(pos));
    c.setPosition(int(pos + added), QTextCursor::KeepAnchor);
    QString typed = c.selectedText(); // paragraph breaks as U+2029

    // The editor may report a wider range than was changed (whole paragraphs, or all of it after
    // a new text): only the characters that really differ replace characters of the value.
    auto oldChar = [this](qsizetype doc) {
        const QChar ch = value_.at(valuePos(doc));
        return breaksLine(ch) ? QChar(QChar::ParagraphSeparator) : ch;
    };
    qsizetype head = 0;
    while (head < removed && head < typed.size() && oldChar(pos + head) == typed.at(head))
        ++head;
    qsizetype tail = 0;
    while (tail < removed - head && tail < typed.size() - head &&
           oldChar(pos + removed - 1 - tail) == typed.at(typed.size() - 1 - tail))
        ++tail;
    pos += head;
    removed -= head + tail;
    typed = typed.mid(head, typed.size() - head - tail);
    if (removed == 0 && typed.isEmpty())
        return;

    const qsizetype from = valuePos(pos), to = valuePos(pos + removed);
    const auto first = std::lower_bound(pairs_.begin(), pairs_.end(), pos);
    const auto last = std::lower_bound(first, pairs_.end(), pos + removed);
    for (auto it = last; it != pairs_.end(); ++it)
        *it += typed.size() - removed;
    auto at = pairs_.erase(first, last);
    std::vector<qsizetype> newPairs;
    for (qsizetype i = 0; i < typed.size(); ++i)
        if (typed.at(i) == QChar::ParagraphSeparator && newline_.size() == 2)
            newPairs.push_back(pos + i);
    pairs_.insert(at, newPairs.begin(), newPairs.end());
    typed.replace(QChar::ParagraphSeparator, newline_);
    value_.replace(from, to - from, typed);
    edited_ = true;
}

void DBMemo::writeBack()
{
    const int col = fieldColumn();
    if (col < 0 || isReadOnly() || source_->currentRow() < 0)
        return;
    writing_ = true;
    try {
        source_->setFieldText(col, value_);
    } catch (...) {
        // The data set refused the edit: show what it still holds, then report why.
        writing_ = false;
        refresh();
        throw;
    }
    writing_ = false;
}
