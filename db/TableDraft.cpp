/*
 * Holds the create-table dialog's draft apart from any widget. The rows keep each column as the
 * grid shows it, while fieldList and keyList divide the names between the two lists, and pkRow and
 * pkKind remember the one key column. chooseKey moves a not-null field into the key list and
 * returnKey puts it back at its grid position. deleteRow keeps pkRow on the key's row as rows
 * shift. lines passes every row's definition, the key name and, for a kind 'A' key, its 0-based
 * row to createTableLines.
 */
#include "db/TableDraft.h"
#include "db/ColumnStatements.h"
#include "db/FieldDefinition.h"
#include "util/TextHelpers.h"
#include <algorithm>

namespace db {

QChar kindOfType(const QString &typeCell)
{
    // Only the part before "(" counts, so "int(11) unsigned" becomes "INT" and the first
    // FieldTypes entry whose upper-cased name matches gives the kind.
    QString t = UpperAscii(typeCell);
    const int paren = t.indexOf(QLatin1Char('('));
    if (paren >= 0)
        t.truncate(paren);
    for (const TTypeEntry &e : FieldTypes)
        if (UpperAscii(e.typeName) == t)
            return e.kind;
    return {};
}

ColumnDraft columnDraftOf(const ColumnChoice &d)
{
    ColumnDraft row;
    row.name = d.newFieldName;
    row.type = d.typeText;
    row.null = d.nullText;
    row.deflt = d.defaultValue; // the cell shows the value alone, as the clause quotes it
    row.extra = d.attrText;
    row.colDef = d.fieldSql;
    return row;
}

int preselectedEngine(const QStringList &support)
{
    for (int i = 0; i < support.size(); ++i)
        if (UpperAscii(support[i]) == QLatin1String("DEFAULT"))
            return i;
    // With no DEFAULT entry, the third is chosen only when at least three are listed; two entries
    // give -1.
    return support.size() > 2 ? 2 : -1;
}

bool TableDraft::addField(const ColumnDraft &row)
{
    if (isFull())
        return false;
    rows.push_back(row);
    fieldList.append(row.name);
    return true;
}

int TableDraft::deleteRow(int r)
{
    if (r < 1 || r > fieldCount())
        return -1;
    const QString name = rows[r - 1].name;
    rows.erase(rows.begin() + (r - 1));
    // The key's name sits in keyList, not fieldList, so deleting its row only clears the key and
    // returns -1.
    if (!keyList.isEmpty() && r == pkRow) {
        keyList.clear();
        return -1;
    }
    const int i = fieldList.indexOf(name);
    if (i >= 0)
        fieldList.removeAt(i);
    if (!keyList.isEmpty() && r < pkRow)
        --pkRow; // the key's row moved up with the rows below the deleted one
    return i;
}

int TableDraft::rowOfName(const QString &name) const
{
    for (int i = 0; i < fieldCount(); ++i)
        if (rows[i].name == name)
            return i + 1;
    return 0;
}

QString TableDraft::chooseKey(int fieldIndex)
{
    // With a key already chosen any selection is refused; a name no row carries returns no notice
    // and changes nothing.
    if (fieldIndex < 0 || fieldIndex >= fieldList.size() || !keyList.isEmpty())
        return kMsgFieldNotSelected;
    const QString name = fieldList[fieldIndex];
    const int i = rowOfName(name);
    if (i == 0)
        return {};
    const ColumnDraft &row = rows[i - 1];
    if (UpperAscii(row.null) != QLatin1String("NO"))
        return kMsgNotNull;
    pkRow = i;
    pkKind = kindOfType(row.type);
    fieldList.removeAt(fieldIndex);
    keyList.append(name);
    return {};
}

QString TableDraft::returnKey(int keyIndex)
{
    if (keyIndex < 0 || keyIndex >= keyList.size())
        return kMsgIndexNotSelected;
    const QString name = keyList.takeAt(keyIndex);
    // Back at its grid position; a name no row carries any more goes to the end.
    const int i = rowOfName(name);
    // The index is capped at the list's end: row 5 with two names left inserts at index 2.
    const int at = i > 0 ? std::min(i - 1, int(fieldList.size())) : int(fieldList.size());
    fieldList.insert(at, name);
    return {};
}

QStringList TableDraft::lines(const QString &database, const QString &table, const QString &engine,
                              const QString &comment, LiteralEscapes escapes) const
{
    QStringList defs;
    for (const ColumnDraft &r : rows)
        defs << r.colDef;
    // createTableLines takes a 0-based row, hence pkRow - 1; with no key, keyList.value(0) is
    // empty text.
    const int autoInc = pkKind == QLatin1Char('A') ? pkRow - 1 : -1;
    return createTableLines(database, table, defs, autoInc, keyList.value(0), engine, comment, escapes);
}

} // namespace db
