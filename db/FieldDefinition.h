#pragma once
#include "db/ColumnDefinition.h"
#include "db/Quote.h"
#include <QChar>
#include <QString>
#include <array>
#include <optional>

namespace db {

// The field dialog's column definition as a pure function of its controls' states, and the table
// of column types it offers: plain data and text, checked without a window or a server.

// One column type offered by the field dialog.
struct TTypeEntry {
    QString typeName;
    QChar kind;        // 'A': "Auto Increment" is offered; 'H': it is not
    int lenMode;       // 0: no length part; 1: "(" length box ")"; 2: "(" chars of the pattern ")"
    QString defLength; // "0": no length box; with a comma: pattern list; else the default length
    QChar unsignedFlag;
    QChar zerofillFlag;
    QString hint;
};

extern const std::array<TTypeEntry, 25> FieldTypes; // FieldTypes[k-1] is entry k

// What the OK button reads from the dialog's controls.
struct FieldInputs {
    QString name;
    int typeIndex = -1;  // selected item of the type box, -1 when the text was typed
    QString typeBoxText; // the type box's text
    QString lengthText;  // the length box's text
    QString patternText; // the pattern list's text
    bool unsignedChecked = false;
    bool zerofillChecked = false;
    bool autoIncChecked = false;      // "Auto Increment" radio
    bool nullDefaultChecked = true;   // "<NULL>" radio
    bool valueDefaultChecked = false; // value radio
    QString defaultText;
    bool nullAllowed = true;
    int posIndex = 0; // selected entry of the position box, -1 when typed
    QString posText;  // text of the chosen position entry
    bool noPosition = false;
    db::LiteralEscapes escapes = db::LiteralEscapes::Backslash; // the connection's, for the default text
    // Properties: the column's present definition. What the dialog does not show is written back
    // from it, and a default left as the dialog showed it stays what it was (an expression stays
    // an expression, a literal the same literal).
    std::optional<ColumnDefinition> present;
};

// A column as the field dialog builds it, which is what the dialog hands back; OK sets every member,
// Cancel none (fieldOK stays false).
struct ColumnChoice {
    bool fieldOK = false; // closed with OK
    QString colDef;       // the column definition alone
    QString fieldSql;     // colDef plus the position clause unless noPosition
    int fieldPos = 0;
    QString newFieldName;
    QString typeText;
    QString nullText;
    QString defaultClause; // " default <value>", or empty without a default
    QString defaultValue;  // the <value> of defaultClause as written there (quoted, or an expression)
    QString attrText;
};

// Builds the column from the controls' states.
ColumnChoice buildColumnChoice(const FieldInputs &in);

// Index into FieldTypes of a server type text such as "int(10) unsigned zerofill" or
// "int unsigned" (base cut at the first "(" or blank, ASCII case folded); -1 when none matches.
int fieldTypeIndexOf(const QString &serverType);

// Whether the type has a length box / a list of patterns instead.
bool hasLengthBox(const TTypeEntry &e);
bool hasPatternList(const TTypeEntry &e);

} // namespace db
