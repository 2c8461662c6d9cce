/*
 * Holds two pieces. TUpDown is a pair of auto-repeating arrow buttons that step a number shown in
 * an associated line edit. TfrmAddField is the column dialog: ask() builds it, fills positions,
 * escapes and optionally an existing column, runs it modally and returns fieldResult(). Choosing
 * or typing a type runs cbTypeChange, which shows only the length, pattern-list and attribute
 * controls that the FieldTypes entry allows. OK gathers every control into db::FieldInputs and
 * hands them to db::buildColumnChoice.
 */
#include "forms/uAddfield.h"
#include "ui_uAddfield.h"

#include "db/Quote.h"
#include "forms/DialogKeys.h"
#include "forms/GuardedConnect.h"
#include "forms/LineEdits.h"
#include "util/TextHelpers.h"

#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

using db::FieldTypes;
using db::TTypeEntry;

// ---- TUpDown

TUpDown::TUpDown(QWidget *parent) : QWidget(parent)
{
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    up_ = new QToolButton(this);
    down_ = new QToolButton(this);
    up_->setArrowType(Qt::UpArrow);
    down_->setArrowType(Qt::DownArrow);
    up_->setAutoRepeat(true);
    down_->setAutoRepeat(true);
    for (QToolButton *b : {up_, down_}) {
        // With no focus policy, clicks leave the keyboard in the associated edit.
        b->setFocusPolicy(Qt::NoFocus);
        b->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
        lay->addWidget(b);
    }
    forms::connectGuarded(up_, &QToolButton::clicked, this, [this] { stepBy(1); });
    forms::connectGuarded(down_, &QToolButton::clicked, this, [this] { stepBy(-1); });
}

void TUpDown::setRange(int min, int max)
{
    min_ = min;
    max_ = max;
    // Only the stored position is clamped; the edit's text is not rewritten here.
    position_ = std::clamp(position_, min_, max_);
}

void TUpDown::setPosition(int p)
{
    position_ = std::clamp(p, min_, max_);
    // Each position change is mirrored into the associated edit.
    if (associate_)
        associate_->setText(QString::number(position_));
}

void TUpDown::stepBy(int delta)
{
    int base = position_;
    if (associate_) {
        bool ok = false;
        // A typed number in range wins over the stored position. With range 1..255, "10" steps up
        // to 11, while "300" or "abc" steps from position_.
        const int typed = associate_->text().trimmed().toInt(&ok);
        if (ok && typed >= min_ && typed <= max_)
            base = typed;
    }
    setPosition(base + delta);
}

// ---- TfrmAddField

namespace {

// Typing into a combo box leaves no item selected unless the text is exactly an item's.
void selectByTypedText(QComboBox *box, const QString &text)
{
    // findText gives -1 when no item matches exactly, so partial typing deselects any item.
    const int wanted = box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (wanted == box->currentIndex())
        return;
    QLineEdit *edit = box->lineEdit();
    const int cursor = edit->cursorPosition();
    // Signals are blocked while setCurrentIndex replaces the edit text; the typed text and the
    // cursor are then put back.
    const QSignalBlocker block(box);
    box->setCurrentIndex(wanted);
    box->setEditText(text);
    edit->setCursorPosition(cursor);
}

} // namespace

db::ColumnChoice TfrmAddField::ask(QWidget *parent, const Input &in)
{
    TfrmAddField dlg(parent);
    if (!in.caption.isEmpty())
        dlg.setWindowTitle(in.caption);
    dlg.setPositions(in.positions, in.selectedPosition);
    dlg.setNoPosition(in.noPosition);
    dlg.setEscapes(in.escapes);
    if (in.column)
        dlg.loadColumn(*in.column, in.definition);
    dlg.exec();
    return dlg.fieldResult();
}

TfrmAddField::TfrmAddField(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::TfrmAddField>())
{
    ui->setupUi(this);
    forms::liftLengthLimits(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(346, 406);
    ignoreEscape(this); // no button answers Escape; Cancel is the way out
    ui->UpDown1->setAssociate(ui->edLength);
    ui->UpDown1->setRange(1, 255);
    ui->UpDown1->setPosition(255);
    // Without a completer, typing never auto-fills an item's text.
    ui->cbType->setCompleter(nullptr);
    ui->cbPos->setCompleter(nullptr);

    using forms::connectGuarded;
    connectGuarded(ui->cbType, &QComboBox::activated, this, &TfrmAddField::cbTypeChange);
    // Typing also runs the type handler, since activated is not emitted for each keystroke.
    connectGuarded(ui->cbType->lineEdit(), &QLineEdit::textEdited, this, [this](const QString &t) {
        selectByTypedText(ui->cbType, t);
        cbTypeChange();
    });
    connectGuarded(ui->cbPos->lineEdit(), &QLineEdit::textEdited, this,
                   [this](const QString &t) { selectByTypedText(ui->cbPos, t); });
    connectGuarded(ui->rbD1, &QRadioButton::toggled, this, &TfrmAddField::rbD1Change);
    connectGuarded(ui->rbD2, &QRadioButton::toggled, this, &TfrmAddField::rbD2Change);
    connectGuarded(ui->rbD3, &QRadioButton::toggled, this, &TfrmAddField::rbD3Change);
    connectGuarded(ui->btOK, &QPushButton::clicked, this, &TfrmAddField::btOKClick);
    connectGuarded(ui->btCancel, &QPushButton::clicked, this, &TfrmAddField::btCancelClick);

    FormCreate();
    ui->cbPos->setFocus();
}

TfrmAddField::~TfrmAddField() = default;

void TfrmAddField::FormCreate()
{
    ui->cbType->clear();
    for (const TTypeEntry &e : FieldTypes)
        ui->cbType->addItem(e.typeName);
    ui->cbType->setCurrentIndex(14); // VarChar; the layout already shows its controls
    ui->sb->showMessage(FieldTypes[14].hint);
    result_ = db::ColumnChoice{};
}

void TfrmAddField::setPositions(const QStringList &entries, int selected)
{
    ui->cbPos->clear();
    ui->cbPos->addItems(entries);
    ui->cbPos->setCurrentIndex(selected);
}

void TfrmAddField::cbTypeChange()
{
    const int idx = ui->cbType->currentIndex();
    // A current index of -1 means the text was typed and matches no entry.
    if (idx < 0 || idx >= int(FieldTypes.size())) {
        // A typed type is used as it stands: nothing of the table's length or attribute rows applies.
        ui->sb->clearMessage();
        for (QWidget *w : std::initializer_list<QWidget *>{ui->Label4, ui->edLength, ui->UpDown1, ui->cbItem, ui->cbU,
                                                           ui->cbZ, ui->rbD3})
            w->setVisible(false);
        return;
    }
    const TTypeEntry &e = FieldTypes[size_t(idx)];
    ui->sb->showMessage(e.hint);

    const bool hasLength = db::hasLengthBox(e);
    ui->Label4->setVisible(hasLength);
    ui->edLength->setVisible(hasLength);
    ui->UpDown1->setVisible(hasLength);
    if (hasLength)
        ui->edLength->setText(e.defLength);

    ui->cbU->setVisible(e.unsignedFlag == QLatin1Char('1'));
    ui->cbZ->setVisible(e.zerofillFlag == QLatin1Char('1'));
    ui->rbD3->setVisible(e.kind == QLatin1Char('A'));

    const bool isList = db::hasPatternList(e);
    ui->cbItem->setVisible(isList);
    // A pattern list replaces the length box, even for an entry that has one.
    if (isList) {
        ui->edLength->setVisible(false);
        ui->UpDown1->setVisible(false);
        ui->cbItem->clear();
        // SplitText's items are used from index 1 up to count, one combo item each.
        const TMemsplit parts = SplitText(e.defLength, QLatin1Char(','), false);
        for (int i = 1; i <= parts.count; ++i)
            ui->cbItem->addItem(parts.items[size_t(i)]);
        ui->cbItem->setCurrentIndex(0);
    }
}

void TfrmAddField::rbD1Change()
{
    if (!ui->rbD1->isChecked())
        return;
    // Checking one default radio unchecks the other two; an uncheck does nothing, so these
    // handlers do not recurse.
    ui->rbD2->setChecked(false);
    ui->rbD3->setChecked(false);
}

void TfrmAddField::rbD2Change()
{
    if (!ui->rbD2->isChecked())
        return;
    ui->rbD1->setChecked(false);
    ui->rbD3->setChecked(false);
}

void TfrmAddField::rbD3Change()
{
    if (!ui->rbD3->isChecked())
        return;
    ui->rbD1->setChecked(false);
    ui->rbD2->setChecked(false);
}

db::FieldInputs TfrmAddField::inputs() const
{
    db::FieldInputs in;
    in.name = ui->edName->text();
    in.typeIndex = ui->cbType->currentIndex();
    in.typeBoxText = ui->cbType->currentText();
    in.lengthText = ui->edLength->text();
    in.patternText = ui->cbItem->currentText();
    in.unsignedChecked = ui->cbU->isChecked();
    in.zerofillChecked = ui->cbZ->isChecked();
    in.autoIncChecked = ui->rbD3->isChecked();
    in.nullDefaultChecked = ui->rbD1->isChecked();
    in.valueDefaultChecked = ui->rbD2->isChecked();
    in.defaultText = ui->edDefault->text();
    in.nullAllowed = ui->cbNull->isChecked();
    in.posIndex = ui->cbPos->currentIndex();
    // The position text comes from the chosen item, not the edit, so typed text that matches no
    // item gives -1 and an empty text.
    in.posText = in.posIndex >= 0 ? ui->cbPos->itemText(in.posIndex) : QString();
    in.noPosition = noPosition_;
    in.escapes = escapes_;
    in.present = present_;
    return in;
}

void TfrmAddField::setTypedType(const QString &text)
{
    // The index goes to -1 before the text is set, so the box shows the typed type with no entry
    // selected.
    ui->cbType->setCurrentIndex(-1);
    ui->cbType->setEditText(text);
    cbTypeChange();
}

void TfrmAddField::loadColumn(const db::ColumnListing &c, const std::optional<db::ColumnDefinition> &present)
{
    present_ = present;
    ui->edName->setText(c.field);

    const int open = c.type.indexOf(QLatin1Char('('));
    const int close = c.type.indexOf(QLatin1Char(')'));
    // Takes the text between the first '(' and the first ')': "varchar(40) unsigned" gives "40",
    // and a type without parentheses gives an empty length.
    const QString length = (open >= 0 && close > open) ? c.type.mid(open + 1, close - open - 1) : QString();

    // A type the table cannot write back as it is (no entry, or a length the entry has no place
    // for, such as time(3)) stays as typed text, so that OK never changes the column's type.
    int idx = db::fieldTypeIndexOf(c.type);
    // Example: time(3) has an entry but no length box, so it becomes a typed type.
    if (idx >= 0 && open >= 0 && !db::hasLengthBox(FieldTypes[size_t(idx)]))
        idx = -1;
    if (idx < 0) {
        setTypedType(c.type);
    } else {
        const TTypeEntry &e = FieldTypes[size_t(idx)];
        ui->cbType->setCurrentIndex(idx);
        cbTypeChange();
        if (db::hasPatternList(e)) {
            // Selects the item whose length equals the number from the type; if several match, the
            // last one wins.
            for (int i = 0; i < ui->cbItem->count(); ++i)
                if (ui->cbItem->itemText(i).size() == length.toInt())
                    ui->cbItem->setCurrentIndex(i);
        } else if (e.lenMode == 1 || db::hasLengthBox(e)) {
            ui->edLength->setText(length);
        }
    }

    ui->cbNull->setChecked(c.null == QLatin1String("YES"));
    // The listing's Default cell cannot tell an expression from a text, nor an empty text from
    // none; the server's definition can.
    const bool valueDefault = present ? db::hasValueDefault(*present) : !c.defaultValue.isEmpty();
    if (valueDefault) {
        ui->edDefault->setText(present ? db::defaultShownText(present->defaultValue) : c.defaultValue);
        ui->rbD1->setChecked(false);
        ui->rbD2->setChecked(true);
    } else {
        ui->rbD1->setChecked(true);
        ui->rbD2->setChecked(false);
    }

    // A typed type has no entry, so all three attribute boxes end up hidden and unchecked.
    const TTypeEntry *e = idx >= 0 ? &FieldTypes[size_t(idx)] : nullptr;
    const bool allowU = e && e->unsignedFlag == QLatin1Char('1');
    const bool allowZ = e && e->zerofillFlag == QLatin1Char('1');
    const bool allowA = e && e->kind == QLatin1Char('A');
    ui->cbU->setVisible(allowU);
    // Checked when ContainsNoCase finds UNSIGNED in the type text; ZEROFILL below works the same
    // way.
    ui->cbU->setChecked(allowU && ContainsNoCase(c.type, QStringLiteral("UNSIGNED")));
    ui->cbZ->setVisible(allowZ);
    ui->cbZ->setChecked(allowZ && ContainsNoCase(c.type, QStringLiteral("ZEROFILL")));
    // Last: checking it clears both default radios.
    ui->rbD3->setVisible(allowA);
    ui->rbD3->setChecked(allowA && ContainsNoCase(c.extra, QStringLiteral("auto_increment")));
}

void TfrmAddField::btOKClick()
{
    // result_ is set only here; Cancel and the close box keep the empty choice FormCreate left.
    result_ = db::buildColumnChoice(inputs());
    result_.fieldOK = true;
    accept();
}

void TfrmAddField::btCancelClick()
{
    reject();
}
