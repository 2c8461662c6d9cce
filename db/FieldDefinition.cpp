#include "db/FieldDefinition.h"
#include "util/TextHelpers.h"

#include <QStringList>

namespace db {

const std::array<TTypeEntry, 25> FieldTypes = {{
    {"bit", 'A', 0, "1", '0', '0', "Jumlah bit:1 to 64"},
    {"TinyInt", 'A', 1, "3", '1', '1', "S:-128 to 127; U:0 to 255"},
    {"SmallInt", 'A', 1, "5", '1', '1', "S:-32768 to 32767; U:0 to 65535"},
    {"MediumInt", 'A', 1, "8", '1', '1', "S:-8388608 to 8388607; U:0 to 16777215"},
    {"Int", 'A', 1, "11", '1', '1', "S:-2147483648-2147483647; U:0 to 4294967295"},
    {"BigInt", 'A', 1, "21", '1', '1', "S:-9.2e+18-9.2e+18; U:0 to 1.8e+19"},
    {"Float", 'A', 1, "16", '1', '1', "-3.4e+38 to -1.17e-38,0,1.17e-38 to 3.4e+38"},
    // No length of its own: a double takes none or two numbers ("10,2"), never one.
    {"Double", 'A', 1, "", '1', '1', "-1.7e+308 to -2.2e-308,0,2.2e-308 to 1.7e+308"},
    {"Decimal", 'A', 1, "65", '1', '1', "65 digit 30 decimal (65,30); default 10,0"},
    {"Date", 'H', 0, "0", '0', '0', "R:1000-01-01 to 9999-12-31; F:YYYY-MM-DD"},
    {"TimeStamp", 'H', 0, "0", '0', '0', "R:1970-01-01 00:00:01 to 2038"},
    {"Time", 'H', 0, "0", '0', '0', "R:-838:59:59 to 838:59:59; F:HH:MM:SS"},
    {"Year", 'H', 2, "YYYY,YY", '0', '0', "R4:1901 to 2155; R2:70-69 in 1970-2069"},
    {"Char", 'H', 1, "255", '0', '0', "R:0 to 255"},
    {"VarChar", 'H', 1, "255", '0', '0', "R:0 to 65535"},
    {"Binary", 'A', 1, "255", '0', '0', "Similar Char, but in binary byte"},
    // 65535 is beyond what a row holds; the same as VarChar's.
    {"VarBinary", 'A', 1, "255", '0', '0', "Similar VarChar in binary byte"},
    {"TinyBlob", 'A', 0, "0", '0', '0', "255(2e8-1)bytes"},
    {"TinyText", 'H', 0, "0", '0', '0', "255(2e8-1)characters"},
    {"Blob", 'A', 0, "0", '0', '0', "65535(2e16-1)bytes"},
    {"Text", 'H', 0, "0", '0', '0', "65535(2e16-1)characters"},
    {"MediumBlob", 'A', 0, "0", '0', '0', "16Mb(2e24-1)bytes"},
    {"MediumText", 'H', 0, "0", '0', '0', "16Mb(2e24-1)characters"},
    {"LongBlob", 'A', 0, "0", '0', '0', "4Gb(2e32-1)bytes"},
    {"LongText", 'H', 0, "0", '0', '0', "4Gb(2e32-1)characters"},
}};

bool hasLengthBox(const TTypeEntry &e)
{
    return e.defLength != QLatin1String("0");
}
bool hasPatternList(const TTypeEntry &e)
{
    return e.defLength.contains(QLatin1Char(','));
}

namespace {

const QString kAfterField = QStringLiteral("After Field ");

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

// Types that take COMPRESSED: the table's variable-length string and blob types, and typed text.
bool takesCompressed(const TTypeEntry *e)
{
    if (!e)
        return true;
    for (const char *name : {"VarChar", "VarBinary", "TinyBlob", "TinyText", "Blob", "Text", "MediumBlob", "MediumText",
                             "LongBlob", "LongText"})
        if (e->typeName == QLatin1String(name))
            return true;
    return false;
}

// Empty parentheses are a syntax error, so an empty length gives no length part at all.
QString inParentheses(const QString &length)
{
    if (length.trimmed().isEmpty())
        return {};
    return QLatin1Char('(') + length + QLatin1Char(')');
}

} // namespace

ColumnChoice buildColumnChoice(const FieldInputs &in)
{
    ColumnChoice out;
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
    const ColumnDefinition *present = in.present ? &*in.present : nullptr;
    // A typed type of an existing column is shown as the server writes it (an enum's members with
    // backslash escapes), so its strings are written again for the session.
    out.colDef = db::quoteIdent(in.name) + QLatin1Char(' ') +
                 (present && !e ? literalsForSession(out.typeText, in.escapes) : out.typeText);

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
    const auto keep = [&](const QString &serverText) {
        const QString kept =
            carryOver(withoutTypeBoundParts(serverText, takesCharset(e), takesOnUpdate(e), takesCompressed(e)),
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

} // namespace db
