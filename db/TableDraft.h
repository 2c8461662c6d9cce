#pragma once
#include "db/Quote.h"
#include <QChar>
#include <QString>
#include <QStringList>
#include <vector>

namespace db {

struct ColumnChoice;

// Kind letter of a field's Type cell ("Int(11)" -> 'A', "VarChar(255)" -> 'H'): the type name
// cut at its first "(" and compared without regard to case. A null QChar when no column type
// matches (a type typed by hand).
QChar kindOfType(const QString &typeCell);

// One column of a table being drafted, as the create-table dialog's grid shows it, with the
// definition the field dialog built for it.
struct ColumnDraft {
    QString name, type, null, deflt, extra;
    QString colDef;
};

// The draft column of a field the field dialog accepted: its parts, the default cell being the
// quoted value out of the default clause, and the definition as the statement takes it.
ColumnDraft columnDraftOf(const ColumnChoice &d);

// Which entry of the engine list to preselect, from the Support column of the server's engine
// list: the engine the server uses by default, else the third one listed; -1 for none.
int preselectedEngine(const QStringList &support);

// A new table as the create-table dialog edits it: the ordered columns, the field list, the key
// list (empty or one name) and the key's row and kind. Kept apart from the widgets so that the
// rules and the statement lines can be checked without a window.
class TableDraft {
public:
    static constexpr int kMaxFields = 48; // head line + fields + key line make at most kMaxLines lines
    static constexpr int kMaxLines = kMaxFields + 2;

    // The notices of the rules below.
    inline static const QString kMsgFieldNotSelected = QStringLiteral("Field not selected or Index must be empty");
    inline static const QString kMsgNotNull = QStringLiteral("Field must be not null");
    inline static const QString kMsgIndexNotSelected = QStringLiteral("Index not selected");
    inline static const QString kMsgTooManyFields = QStringLiteral("A table can have at most 48 fields.");

    std::vector<ColumnDraft> rows; // grid row i is rows[i - 1]
    QStringList fieldList;         // every field but the key, in grid order
    QStringList keyList;           // no name, or the key's
    int pkRow = 0;
    QChar pkKind;

    int fieldCount() const { return int(rows.size()); }
    bool isFull() const { return fieldCount() >= kMaxFields; }

    // Appends a field as the last row and to the field list; false (nothing changed) when full.
    bool addField(const ColumnDraft &row);
    // Deletes grid row r (1-based); rows out of range change nothing. Returns the index of the
    // entry removed from the field list, or -1 when none was.
    int deleteRow(int r);
    // ">" with the field list's selected index (-1: none). Returns a notice, empty on success.
    QString chooseKey(int fieldIndex);
    // "<" with the key list's selected index (-1: none). Returns a notice, empty on success.
    QString returnKey(int keyIndex);
    bool hasKey() const { return keyList.size() == 1; }

    // The lines of the create statement: head, one line per field, key line. Only with a key.
    // A comment that is not empty becomes the table's, quoted for the server's backslash mode.
    QStringList lines(const QString &database, const QString &table, const QString &engine, const QString &comment,
                      LiteralEscapes escapes) const;

private:
    int rowOfName(const QString &name) const; // first exact match, 1-based; 0 when none
};

} // namespace db
