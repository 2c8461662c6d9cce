#include "forms/uAddfield.h"
#include "ui_uAddfield.h"

#include "db/Quote.h"
#include "forms/DialogKeys.h"
#include "forms/ErrorBox.h"
#include "util/TextHelpers.h"

#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

const std::array<TTypeEntry, 25> FieldTypes = {{
    {"bit", 'A', 0, "1", '0', '0', "Jumlah bit:1 to 64"},
    {"TinyInt", 'A', 1, "3", '1', '1', "S:-128 to 127; U:0 to 255"},
    {"SmallInt", 'A', 1, "5", '1', '1', "S:-32768 to 32767; U:0 to 65535"},
    {"MediumInt", 'A', 1, "8", '1', '1', "S:-8388608 to 8388607; U:0 to 16777215"},
    {"Int", 'A', 1, "11", '1', '1', "S:-2147483648-2147483647; U:0 to 4294967295"},
    {"BigInt", 'A', 1, "21", '1', '1', "S:-9.2e+18-9.2e+18; U:0 to 1.8e+19"},
    {"Float", 'A', 1, "16", '1', '1', "-3.4e+38 to -1.17e-38,0,1.17e-38 to 3.4e+38"},
    {"Double", 'A', 1, "24", '1', '1', "-1.7e+308 to -2.2e-308,0,2.2e-308 to 1.7e+308"},
    {"Decimal", 'A', 1, "65", '1', '1', "65 digit 30 decimal (65,30); default 10,0"},
    {"Date", 'H', 0, "0", '0', '0', "R:1000-01-01 to 9999-12-31; F:YYYY-MM-DD"},
    {"TimeStamp", 'H', 0, "0", '0', '0', "R:1970-01-01 00:00:01 to 2038"},
    {"Time", 'H', 0, "0", '0', '0', "R:-838:59:59 to 838:59:59; F:HH:MM:SS"},
    {"Year", 'H', 2, "YYYY,YY", '0', '0', "R4:1901 to 2155; R2:70-69 in 1970-2069"},
    {"Char", 'H', 1, "255", '0', '0', "R:0 to 255"},
    {"VarChar", 'H', 1, "255", '0', '0', "R:0 to 65535"},
    {"Binary", 'A', 1, "255", '0', '0', "Similar Char, but in binary byte"},
    {"VarBinary", 'A', 1, "65535", '0', '0', "Similar VarChar in binary byte"},
    {"TinyBlob", 'A', 0, "0", '0', '0', "255(2e8-1)bytes"},
    {"TinyText", 'H', 0, "0", '0', '0', "255(2e8-1)characters"},
    {"Blob", 'A', 0, "0", '0', '0', "65535(2e16-1)bytes"},
    {"Text", 'H', 0, "0", '0', '0', "65535(2e16-1)characters"},
    {"MediumBlob", 'A', 0, "0", '0', '0', "16Mb(2e24-1)bytes"},
    {"MediumText", 'H', 0, "0", '0', '0', "16Mb(2e24-1)characters"},
    {"LongBlob", 'A', 0, "0", '0', '0', "4Gb(2e32-1)bytes"},
    {"LongText", 'H', 0, "0", '0', '0', "4Gb(2e32-1)characters"},
}};

namespace {

const QString kAfterField = QStringLiteral("After Field ");

bool hasLengthBox(const TTypeEntry &e)
{
    return e.defLength != QLatin1String("0");
}
bool hasPatternList(const TTypeEntry &e)
{
    return e.defLength.contains(QLatin1Char(','));
}

// Types that take a character set and collation: the table's text types, and typed text (enum,
// set ...), which the server judges.
bool takesCharset(const TTypeEntry *e)
{
    if (!e)
        return true;
    for (const char *name : {"Char", "VarChar", "TinyText", "Text", "MediumText", "LongText"})
        if (e->typeName == QLatin1String(name))
            return true;
    return false;
}

// Types that take ON UPDATE: the table's time stamp, and typed text (datetime ...).
bool takesOnUpdate(const TTypeEntry *e)
{
    return !e || e->typeName == QLatin1String("TimeStamp");
}

// Empty parentheses are a syntax error, so an empty length gives no length part at all.
QString inParentheses(const QString &length)
{
    if (length.trimmed().isEmpty())
        return {};
    return QLatin1Char('(') + length + QLatin1Char(')');
}

} // namespace

FieldDefinition buildFieldDefinition(const FieldInputs &in)
{
    FieldDefinition out;
    const TTypeEntry *e =
        (in.typeIndex >= 0 && in.typeIndex < int(FieldTypes.size())) ? &FieldTypes[size_t(in.typeIndex)] : nullptr;

    // Typed text in the type box is taken as the whole type: no length part, no attribute words.
    QString lengthPart;
    if (e) {
        if (e->lenMode == 1)
            lengthPart = inParentheses(in.lengthText);
        else if (e->lenMode == 2)
            lengthPart = in.patternText.isEmpty() ? QString() : inParentheses(QString::number(in.patternText.size()));
        else if (hasLengthBox(*e) && !hasPatternList(*e))
            lengthPart = inParentheses(in.lengthText); // "bit": its shown length box counts
    }
    out.typeText = in.typeBoxText + lengthPart;
    out.colDef = db::quoteIdent(in.name) + QLatin1Char(' ') + out.typeText;

    QStringList attrs;
    if (e) {
        if (e->unsignedFlag == QLatin1Char('1') && in.unsignedChecked)
            attrs << QStringLiteral("unsigned");
        if (e->zerofillFlag == QLatin1Char('1') && in.zerofillChecked)
            attrs << QStringLiteral("zerofill");
        if (e->kind == QLatin1Char('A') && in.autoIncChecked)
            attrs << QStringLiteral("auto_increment");
    }
    out.attrText = attrs.join(QLatin1Char(' '));
    if (!out.attrText.isEmpty())
        out.colDef += QLatin1Char(' ') + out.attrText;

    // What the dialog does not show of an existing column goes back as the server wrote it, less
    // what a newly chosen type cannot take.
    const ColumnDefinition *present = in.present ? &*in.present : nullptr;
    const auto keep = [&](const QString &serverText) {
        const QString kept = carryOver(withoutTypeBoundParts(serverText, takesCharset(e), takesOnUpdate(e)),
                                       present->name, in.name, in.escapes);
        if (!kept.isEmpty())
            out.colDef += QLatin1Char(' ') + kept;
    };
    if (present)
        keep(present->beforeNull);

    if (in.nullAllowed) {
        out.nullText = QStringLiteral("yes");
        // A column that says NULL itself (a timestamp) keeps saying so: without it a server that
        // gives timestamps implicit defaults would make it NOT NULL.
        if (present && present->nullClause == QLatin1String("NULL"))
            out.colDef += QStringLiteral(" null");
    } else {
        out.nullText = QStringLiteral("no");
        out.colDef += QStringLiteral(" not null");
    }
    // A typed default counts whether or not NULL is allowed: dropping it would lose the user's value.
    if (!in.nullDefaultChecked && in.valueDefaultChecked) {
        const bool unchanged =
            present && hasValueDefault(*present) && in.defaultText == defaultShownText(present->defaultValue);
        out.defaultValue = unchanged ? carryOver(present->defaultValue, present->name, in.name, in.escapes)
                                     : db::quoteLiteral(in.defaultText, in.escapes);
        out.defaultClause = QStringLiteral(" default ") + out.defaultValue;
        out.colDef += out.defaultClause;
    }
    if (present)
        keep(present->afterNull);

    out.newFieldName = in.name;
    out.fieldPos = in.posIndex;
    QString position;
    if (in.posIndex < 1) {
        position = QStringLiteral("first");
    } else {
        QString col = in.posText;
        if (col.startsWith(kAfterField))
            col = col.mid(kAfterField.size());
        position = QStringLiteral("After ") + db::quoteIdent(col);
    }
    out.fieldSql = in.noPosition ? out.colDef : out.colDef + QLatin1Char(' ') + position;
    return out;
}

int fieldTypeIndexOf(const QString &serverType)
{
    QString base = serverType;
    const int cut = [&] {
        int p = -1;
        for (int i = 0; i < base.size(); ++i)
            if (base[i] == QLatin1Char('(') || base[i] == QLatin1Char(' ')) {
                p = i;
                break;
            }
        return p;
    }();
    if (cut >= 0)
        base.truncate(cut);
    const QString wanted = UpperAscii(base);
    for (size_t k = 0; k < FieldTypes.size(); ++k)
        if (UpperAscii(FieldTypes[k].typeName) == wanted)
            return int(k);
    return -1;
}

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
        b->setFocusPolicy(Qt::NoFocus);
        b->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
        lay->addWidget(b);
    }
    connect(up_, &QToolButton::clicked, this, [this] { forms::guarded([this] { stepBy(1); }); });
    connect(down_, &QToolButton::clicked, this, [this] { forms::guarded([this] { stepBy(-1); }); });
}

void TUpDown::setRange(int min, int max)
{
    min_ = min;
    max_ = max;
    position_ = std::clamp(position_, min_, max_);
}

void TUpDown::setPosition(int p)
{
    position_ = std::clamp(p, min_, max_);
    if (associate_)
        associate_->setText(QString::number(position_));
}

void TUpDown::stepBy(int delta)
{
    int base = position_;
    if (associate_) {
        bool ok = false;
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
    const int wanted = box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (wanted == box->currentIndex())
        return;
    QLineEdit *edit = box->lineEdit();
    const int cursor = edit->cursorPosition();
    const QSignalBlocker block(box);
    box->setCurrentIndex(wanted);
    box->setEditText(text);
    edit->setCursorPosition(cursor);
}

} // namespace

FieldDefinition TfrmAddField::ask(QWidget *parent, const Input &in)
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
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(346, 406);
    ignoreEscape(this); // no button answers Escape; Cancel is the way out
    ui->UpDown1->setAssociate(ui->edLength);
    ui->UpDown1->setRange(1, 255);
    ui->UpDown1->setPosition(255);
    ui->cbType->setCompleter(nullptr);
    ui->cbPos->setCompleter(nullptr);

    connect(ui->cbType, &QComboBox::activated, this, [this] { forms::guarded([this] { cbTypeChange(); }); });
    connect(ui->cbType->lineEdit(), &QLineEdit::textEdited, this, [this](const QString &t) {
        forms::guarded([this, t] {
            selectByTypedText(ui->cbType, t);
            cbTypeChange();
        });
    });
    connect(ui->cbPos->lineEdit(), &QLineEdit::textEdited, this,
            [this](const QString &t) { forms::guarded([this, t] { selectByTypedText(ui->cbPos, t); }); });
    connect(ui->rbD1, &QRadioButton::toggled, this, [this] { forms::guarded([this] { rbD1Change(); }); });
    connect(ui->rbD2, &QRadioButton::toggled, this, [this] { forms::guarded([this] { rbD2Change(); }); });
    connect(ui->rbD3, &QRadioButton::toggled, this, [this] { forms::guarded([this] { rbD3Change(); }); });
    connect(ui->btOK, &QPushButton::clicked, this, [this] { forms::guarded([this] { btOKClick(); }); });
    connect(ui->btCancel, &QPushButton::clicked, this, [this] { forms::guarded([this] { btCancelClick(); }); });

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
    result_ = FieldDefinition{};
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

    const bool hasLength = hasLengthBox(e);
    ui->Label4->setVisible(hasLength);
    ui->edLength->setVisible(hasLength);
    ui->UpDown1->setVisible(hasLength);
    if (hasLength)
        ui->edLength->setText(e.defLength);

    ui->cbU->setVisible(e.unsignedFlag == QLatin1Char('1'));
    ui->cbZ->setVisible(e.zerofillFlag == QLatin1Char('1'));
    ui->rbD3->setVisible(e.kind == QLatin1Char('A'));

    const bool isList = hasPatternList(e);
    ui->cbItem->setVisible(isList);
    if (isList) {
        ui->edLength->setVisible(false);
        ui->UpDown1->setVisible(false);
        ui->cbItem->clear();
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

FieldInputs TfrmAddField::inputs() const
{
    FieldInputs in;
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
    in.posText = in.posIndex >= 0 ? ui->cbPos->itemText(in.posIndex) : QString();
    in.noPosition = noPosition_;
    in.escapes = escapes_;
    in.present = present_;
    return in;
}

void TfrmAddField::setTypedType(const QString &text)
{
    ui->cbType->setCurrentIndex(-1);
    ui->cbType->setEditText(text);
    cbTypeChange();
}

void TfrmAddField::loadColumn(const ColumnRow &c, const std::optional<ColumnDefinition> &present)
{
    present_ = present;
    ui->edName->setText(c.field);

    const int open = c.type.indexOf(QLatin1Char('('));
    const int close = c.type.indexOf(QLatin1Char(')'));
    const QString length = (open >= 0 && close > open) ? c.type.mid(open + 1, close - open - 1) : QString();

    // A type the table cannot write back as it is (no entry, or a length the entry has no place
    // for, such as time(3)) stays as typed text, so that OK never changes the column's type.
    int idx = fieldTypeIndexOf(c.type);
    if (idx >= 0 && open >= 0 && !hasLengthBox(FieldTypes[size_t(idx)]))
        idx = -1;
    if (idx < 0) {
        setTypedType(c.type);
    } else {
        const TTypeEntry &e = FieldTypes[size_t(idx)];
        ui->cbType->setCurrentIndex(idx);
        cbTypeChange();
        if (hasPatternList(e)) {
            for (int i = 0; i < ui->cbItem->count(); ++i)
                if (ui->cbItem->itemText(i).size() == length.toInt())
                    ui->cbItem->setCurrentIndex(i);
        } else if (e.lenMode == 1 || hasLengthBox(e)) {
            ui->edLength->setText(length);
        }
    }

    ui->cbNull->setChecked(c.null == QLatin1String("YES"));
    // The listing's Default cell cannot tell an expression from a text, nor an empty text from
    // none; the server's definition can.
    const bool valueDefault = present ? hasValueDefault(*present) : !c.defaultValue.isEmpty();
    if (valueDefault) {
        ui->edDefault->setText(present ? defaultShownText(present->defaultValue) : c.defaultValue);
        ui->rbD1->setChecked(false);
        ui->rbD2->setChecked(true);
    } else {
        ui->rbD1->setChecked(true);
        ui->rbD2->setChecked(false);
    }

    const TTypeEntry *e = idx >= 0 ? &FieldTypes[size_t(idx)] : nullptr;
    const bool allowU = e && e->unsignedFlag == QLatin1Char('1');
    const bool allowZ = e && e->zerofillFlag == QLatin1Char('1');
    const bool allowA = e && e->kind == QLatin1Char('A');
    ui->cbU->setVisible(allowU);
    ui->cbU->setChecked(allowU && ContainsNoCase(c.type, QStringLiteral("UNSIGNED")));
    ui->cbZ->setVisible(allowZ);
    ui->cbZ->setChecked(allowZ && ContainsNoCase(c.type, QStringLiteral("ZEROFILL")));
    // Last: checking it clears both default radios.
    ui->rbD3->setVisible(allowA);
    ui->rbD3->setChecked(allowA && ContainsNoCase(c.extra, QStringLiteral("auto_increment")));
}

void TfrmAddField::btOKClick()
{
    result_ = buildFieldDefinition(inputs());
    result_.fieldOK = true;
    accept();
}

void TfrmAddField::btCancelClick()
{
    reject();
}
