#include "forms/DBMemo.h"
#include "forms/ErrorBox.h"
#include "forms/GuardedConnect.h"
#include <QAccessible>
#include <QAccessibleWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <Qsci/qsciscintillabase.h>
#include <algorithm>
#include <cstring>

namespace {

// The characters the editor turns into a paragraph break when it is given a text ("\r\n" too,
// as one break).
bool breaksLine(QChar c)
{
    return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::ParagraphSeparator ||
           c.unicode() == 0xFDD0 || c.unicode() == 0xFDD1;
}

// From here on the page editor's cost (a block and a layout per line) is felt; the large view
// costs the same for a line or a million.
constexpr size_t largeBytes = 1024 * 1024;
constexpr qsizetype largeLines = 20000;

bool isLarge(std::string_view v)
{
    if (v.size() >= largeBytes)
        return true;
    return std::count(v.begin(), v.end(), '\n') + std::count(v.begin(), v.end(), '\r') >= largeLines;
}

// A value's own first line break: what Enter types into it. A value without one gets "\n".
enum class Newline { CrLf, Cr, Lf };
Newline firstNewline(QStringView v)
{
    const qsizetype lf = v.indexOf(QLatin1Char('\n')), cr = v.indexOf(QLatin1Char('\r'));
    if (cr >= 0 && (lf < 0 || cr < lf))
        return cr + 1 == lf ? Newline::CrLf : Newline::Cr;
    return Newline::Lf;
}
Newline firstNewline(std::string_view v)
{
    const size_t i = v.find_first_of("\r\n");
    if (i == std::string_view::npos || v[i] == '\n')
        return Newline::Lf;
    return i + 1 < v.size() && v[i + 1] == '\n' ? Newline::CrLf : Newline::Cr;
}

// Scintilla's accessible text interface counts the characters from the start of the text on
// every keystroke and caret move, and converts every inserted text to UTF-16, whether or not an
// assistive technology listens: for a 100 MB value that is most of a second per key. While none
// listens, the large view is offered as a plain editable widget instead.
QAccessibleInterface *plainAccessible(const QString &className, QObject *object)
{
    if (className == QLatin1String("DBMemoLargeView") && object && object->isWidgetType() && !QAccessible::isActive())
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::EditableText);
    return nullptr;
}

} // namespace

// The editor of a large value: Scintilla keeps the text as the value's bytes in one buffer with
// a line index of a few bytes per line, lays out only the lines on screen, and changes the buffer
// where the user types.
class DBMemoLargeView : public QsciScintillaBase {
    Q_OBJECT
public:
    explicit DBMemoLargeView(QWidget *parent) : QsciScintillaBase(parent)
    {
        static const bool plain = (QAccessible::installFactory(plainAccessible), true);
        (void)plain;
        // Scintilla's change reports go through its accessible text interface, which counts every
        // character before the change on every keystroke; none are asked for. A change shows as
        // the document leaving the point marked when the value was shown or last handed over.
        send(SCI_SETMODEVENTMASK, 0);
        send(SCI_SETWRAPMODE, SC_WRAP_NONE);
        for (unsigned long m = 0; m < 5; ++m)
            send(SCI_SETMARGINWIDTHN, m, 0);
        send(SCI_SETMARGINLEFT, 0, 4);
        send(SCI_SETSCROLLWIDTH, 1);
        send(SCI_SETSCROLLWIDTHTRACKING, 1);
        const QFont f = parent ? parent->font() : font();
        SendScintilla(SCI_STYLESETFONT, STYLE_DEFAULT, f.family().toUtf8().constData());
        if (f.pointSizeF() > 0)
            send(SCI_STYLESETSIZEFRACTIONAL, STYLE_DEFAULT, long(f.pointSizeF() * 100));
        const QPalette p = parent ? parent->palette() : palette();
        SendScintilla(SCI_STYLESETFORE, STYLE_DEFAULT, p.color(QPalette::Text));
        SendScintilla(SCI_STYLESETBACK, STYLE_DEFAULT, p.color(QPalette::Base));
        send(SCI_STYLECLEARALL);
        SendScintilla(SCI_SETSELFORE, 1, p.color(QPalette::HighlightedText));
        SendScintilla(SCI_SETSELBACK, 1, p.color(QPalette::Highlight));
        SendScintilla(SCI_SETCARETFORE, p.color(QPalette::Text));
        load({}, true);
    }

    // Shows the value in a document of its own: no undo history of the value before, no style
    // bytes (plain text needs none), and room for typing before the buffer has to grow.
    void load(std::string_view v, bool readOnly)
    {
        const long doc = SendScintilla(SCI_CREATEDOCUMENT, (unsigned long)(v.empty() ? 0 : v.size() + typingRoom),
                                       long(SC_DOCUMENTOPTION_STYLES_NONE));
        SendScintilla(SCI_SETDOCPOINTER, 0, reinterpret_cast<void *>(doc));
        SendScintilla(SCI_RELEASEDOCUMENT, 0, reinterpret_cast<void *>(doc)); // the view keeps it
        send(SCI_SETCODEPAGE, SC_CP_UTF8);
        switch (firstNewline(v)) {
        case Newline::CrLf:
            send(SCI_SETEOLMODE, SC_EOL_CRLF);
            break;
        case Newline::Cr:
            send(SCI_SETEOLMODE, SC_EOL_CR);
            break;
        case Newline::Lf:
            send(SCI_SETEOLMODE, SC_EOL_LF);
            break;
        }
        send(SCI_SETUNDOCOLLECTION, 0);
        SendScintilla(SCI_APPENDTEXT, uintptr_t(v.size()), v.data());
        send(SCI_SETUNDOCOLLECTION, 1);
        send(SCI_EMPTYUNDOBUFFER);
        send(SCI_SETSAVEPOINT);
        setReadOnly(readOnly);
    }

    void setReadOnly(bool on) { send(SCI_SETREADONLY, on ? 1 : 0); }
    void markHandedOver() { send(SCI_SETSAVEPOINT); } // the next change is reported again

    // The text as one run of bytes, valid until the next change.
    std::string_view bytes() const
    {
        const auto *p = static_cast<const char *>(SendScintillaPtrResult(SCI_GETCHARACTERPOINTER));
        const long n = SendScintilla(SCI_GETLENGTH);
        return n > 0 && p ? std::string_view(p, size_t(n)) : std::string_view();
    }

private:
    static constexpr size_t typingRoom = 1024 * 1024;
    long send(unsigned int msg, unsigned long w = 0, long l = 0) const { return SendScintilla(msg, w, l); }
};

DBMemo::DBMemo(QWidget *parent) : QPlainTextEdit(parent)
{
    setReadOnly(true);
    // The document reports where it changed; the value is brought up to date there, and handed
    // over once the editor has finished the edit.
    forms::connectGuarded(document(), &QTextDocument::contentsChange, this, [this](int pos, int removed, int added) {
        if (!loading_ && !writing_ && !largeShown())
            contentsChanged(pos, removed, added);
    });
    forms::connectGuarded(this, &QPlainTextEdit::textChanged, this, [this] { changed(); });
}

DBMemo::~DBMemo()
{
    if (holding_ && source_)
        source_->releaseEdit(this);
}

void DBMemo::setDataSource(db::DatasetModel *model)
{
    if (model == source_) {
        refresh(Change::Other);
        return;
    }
    handOver(); // what was typed goes to the row it was typed for
    for (const auto &c : links_)
        disconnect(c);
    links_.clear();
    dropEdit();
    source_ = model;
    if (model) {
        auto rebound = [this] { refresh(Change::Rebound); };
        // A change elsewhere in the data set leaves the shown value as it is; reading a large
        // value again for every edited cell would make the grid slow.
        auto cells = [this](const QModelIndex &from, const QModelIndex &to) {
            const int col = fieldColumn();
            const int row = source_ ? source_->currentRow() : -1;
            if (col < 0 || (row >= from.row() && row <= to.row() && col >= from.column() && col <= to.column()))
                refresh(Change::Cell);
        };
        links_ << connect(model, &QAbstractItemModel::modelReset, this, rebound)
               << connect(model, &QAbstractItemModel::layoutChanged, this, rebound)
               << connect(model, &QAbstractItemModel::rowsInserted, this, rebound)
               << connect(model, &QAbstractItemModel::rowsRemoved, this, rebound)
               << connect(model, &QAbstractItemModel::columnsInserted, this, rebound)
               << connect(model, &QAbstractItemModel::columnsRemoved, this, rebound)
               << connect(model, &QAbstractItemModel::dataChanged, this, cells)
               << connect(model, &QAbstractItemModel::headerDataChanged, this, rebound)
               << connect(model, &db::DatasetModel::currentRowChanged, this, rebound)
               << connect(model, &db::DatasetModel::stateChanged, this, [this] { refresh(Change::Other); })
               << connect(model, &QObject::destroyed, this, rebound);
    }
    refresh(Change::Rebound);
}

void DBMemo::setDataField(const QString &name)
{
    if (name == field_) {
        refresh(Change::Other);
        return;
    }
    handOver();
    dropEdit();
    field_ = name;
    refresh(Change::Rebound);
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

bool DBMemo::largeShown() const
{
    return large_ && !large_->isHidden();
}

void DBMemo::refresh(Change why)
{
    // While our own edit is handed over, the data set's signals only echo it (and may come
    // before the new value is stored): the text on screen is already right.
    if (writing_)
        return;
    const int col = fieldColumn();
    const int row = source_ ? source_->currentRow() : -1;
    const bool onRow = col >= 0 && row >= 0 && row < source_->rowCount();
    // A value the data set does not offer as text (bytes shown as hex) is shown, not edited.
    setEditable(onRow && source_->canModify() && source_->canEditField(row, col));
    if (edited_) {
        // The data set's state changes with the edit this memo started: what was typed stays.
        // Anything else means the data set went on without it (Cancel, another row or value).
        if (why == Change::Other && onRow)
            return;
        dropEdit();
        why = Change::Rebound;
    }
    const std::optional<std::string_view> bytes = onRow ? source_->fieldUtf8(col) : std::nullopt;
    if (bytes && isLarge(*bytes))
        showLarge(*bytes, why);
    else
        showSmall(onRow ? source_->fieldText(col) : QString(), why == Change::Rebound);
}

void DBMemo::showSmall(const QString &text, bool force)
{
    if (largeShown()) {
        const bool focused = large_->hasFocus();
        setFocusProxy(nullptr);
        large_->hide();
        loading_ = true;
        large_->load({}, true); // the large value's memory goes with it
        loading_ = false;
        largeBytes_ = nullptr;
        largeSize_ = 0;
        if (focused)
            setFocus();
        force = true;
    }
    // The data set hands out a large text it decoded once; the same text is not loaded again.
    const bool same = text.constData() == value_.constData() && text.size() == value_.size();
    if (force || (!same && (text != value_ || document()->isEmpty() != text.isEmpty())))
        load(text);
}

void DBMemo::showLarge(std::string_view value, Change why)
{
    bool force = why == Change::Rebound;
    if (!largeShown()) {
        if (!large_) {
            large_ = new DBMemoLargeView(this);
            forms::connectGuarded(large_, &QsciScintillaBase::SCN_SAVEPOINTLEFT, this, [this] {
                if (!loading_ && !writing_) {
                    edited_ = true;
                    changed();
                }
            });
        }
        loading_ = true;
        value_.clear();
        pairs_.clear();
        setPlainText(QString());
        loading_ = false;
        large_->setGeometry(rect());
        large_->show();
        large_->raise();
        const bool focused = hasFocus();
        setFocusProxy(large_);
        if (focused)
            large_->setFocus();
        force = true;
    }
    // The same bytes are the same text as long as the data set has not said it changed the cell
    // (after such a change, new bytes may well be at the address of the old ones).
    if (why == Change::Other && value.data() == largeBytes_ && value.size() == largeSize_)
        return;
    // Other bytes may still be the text shown (the row as stored after a post): then the caret,
    // the scroll position and the undo history stay.
    bool same = false;
    if (!force) {
        const std::string_view shown = large_->bytes();
        same = shown.size() == value.size() && std::memcmp(shown.data(), value.data(), value.size()) == 0;
    }
    if (!same) {
        loading_ = true;
        large_->load(value, isReadOnly());
        loading_ = false;
    }
    largeBytes_ = value.data();
    largeSize_ = value.size();
}

void DBMemo::setEditable(bool on)
{
    setReadOnly(!on);
    if (large_)
        large_->setReadOnly(!on);
}

void DBMemo::resizeEvent(QResizeEvent *e)
{
    QPlainTextEdit::resizeEvent(e);
    if (large_)
        large_->setGeometry(rect());
}

QString DBMemo::toPlainText() const
{
    if (!largeShown())
        return QPlainTextEdit::toPlainText();
    const std::string_view v = large_->bytes();
    QString text = QString::fromUtf8(v.data(), qsizetype(v.size()));
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    for (QChar &c : text) {
        if (breaksLine(c) || c == QChar::LineSeparator)
            c = QLatin1Char('\n');
        else if (c == QChar::Nbsp)
            c = QLatin1Char(' ');
    }
    return text;
}

void DBMemo::load(const QString &value)
{
    value_ = value;
    dropEdit();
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
    switch (firstNewline(QStringView(value_))) {
    case Newline::CrLf:
        newline_ = QStringLiteral("\r\n");
        break;
    case Newline::Cr:
        newline_ = QStringLiteral("\r");
        break;
    case Newline::Lf:
        newline_ = QStringLiteral("\n");
        break;
    }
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
        // The editor's report does not fit the value: take its text as it stands, every
        // paragraph break as the value's own kind and every other character as typed.
        value_ = document()->toRawText();
        value_.replace(QChar::ParagraphSeparator, newline_);
        pairs_.clear();
        if (newline_.size() == 2)
            for (qsizetype i = 0, d = 0; i < value_.size(); ++i, ++d)
                if (value_.at(i) == QLatin1Char('\r') && i + 1 < value_.size() && value_.at(i + 1) == QLatin1Char('\n'))
                    pairs_.push_back(d), ++i;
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

void DBMemo::changed()
{
    if (!edited_ || loading_ || writing_)
        return;
    if (!source_ || !source_->takesHeldEdits()) {
        handOver();
        return;
    }
    if (holding_)
        return;
    // The first change of the row: the data set asks for the text when it posts or leaves the
    // row, and the row is in edit from here, as after typing into a cell (Post and Cancel are
    // offered).
    holding_ = true;
    source_->holdEdit(this, [this] { handOver(); });
    if (source_->state() == db::DatasetModel::State::Browse) {
        writing_ = true;
        try {
            source_->edit();
        } catch (...) {
            writing_ = false;
            throw;
        }
        writing_ = false;
    }
}

void DBMemo::dropEdit()
{
    edited_ = false;
    if (holding_) {
        holding_ = false;
        if (source_)
            source_->releaseEdit(this);
    }
}

void DBMemo::handOver()
{
    if (!edited_)
        return;
    dropEdit();
    const int col = fieldColumn();
    if (col < 0 || isReadOnly() || source_->currentRow() < 0)
        return;
    writing_ = true;
    try {
        if (largeShown()) {
            const std::string_view v = large_->bytes();
            source_->setFieldUtf8(col, QByteArray(v.data(), qsizetype(v.size())));
            large_->markHandedOver();
            // The data set now holds the text shown; its bytes need not be compared again.
            if (const auto held = source_->fieldUtf8(col)) {
                largeBytes_ = held->data();
                largeSize_ = held->size();
            }
        } else {
            source_->setFieldText(col, value_);
        }
    } catch (...) {
        // The data set refused the edit: show what it still holds, then report why.
        writing_ = false;
        refresh(Change::Rebound);
        throw;
    }
    writing_ = false;
}

#include "DBMemo.moc"
