#pragma once
#include "db/Quote.h"
#include <QChar>
#include <QDialog>
#include <QString>
#include <QStringList>
#include <array>
#include <memory>
#include <vector>

struct FieldDefinition;

namespace Ui {
class TfrmAddTable;
}

namespace uAddtable {

constexpr int kMaxFields = 48; // head line + fields + key line make at most kMaxLines lines
constexpr int kMaxLines = kMaxFields + 2;

// The dialog's own notices.
inline const QString kMsgFieldNotSelected = QStringLiteral("Field not selected or Index must be empty");
inline const QString kMsgNotNull = QStringLiteral("Field must be not null");
inline const QString kMsgIndexNotSelected = QStringLiteral("Index not selected");
inline const QString kMsgTooManyFields = QStringLiteral("A table can have at most 48 fields.");

// Kind letter of a field's Type cell ("Int(11)" -> 'A', "VarChar(255)" -> 'H'): the type name
// cut at its first "(" and compared without regard to case. A null QChar when no column type
// matches (a type typed by hand).
QChar kindOfType(const QString &typeCell);

// One field as the grid shows it, with the definition the field dialog built for it.
struct FieldRow {
    QString name, type, null, deflt, extra;
    QString colDef;
};

// The grid row of a field the field dialog accepted: its parts, the default cell being the quoted
// value out of the default clause, and the definition as the statement takes it.
FieldRow fieldRowOf(const FieldDefinition &d);

// Which entry of the engine list to preselect, from the Support column of the server's engine
// list: the engine the server uses by default, else the third one listed; -1 for none.
int preselectedEngine(const QStringList &support);

// What the dialog edits: the ordered fields, the field list, the key list (empty or one name)
// and the key's row and kind. Kept apart from the widgets so that the rules and the statement
// lines can be checked without a window.
class TableDraft {
public:
    std::vector<FieldRow> rows; // grid row i is rows[i - 1]
    QStringList fieldList;      // every field but the key, in grid order
    QStringList keyList;        // no name, or the key's
    int pkRow = 0;
    QChar pkKind;

    int fieldCount() const { return int(rows.size()); }
    bool isFull() const { return fieldCount() >= kMaxFields; }

    // Appends a field as the last row and to the field list; false (nothing changed) when full.
    bool addField(const FieldRow &row);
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
                      db::LiteralEscapes escapes) const;

private:
    int rowOfName(const QString &name) const; // first exact match, 1-based; 0 when none
};

} // namespace uAddtable

// "Add Table": name, engine, fields (each through the field dialog) and one primary-key field.
// OK builds the create statement's lines and hands them back; nothing is sent.
class TfrmAddTable : public QDialog {
    Q_OBJECT
public:
    // What a caller gives the dialog.
    struct Input {
        QString targetDb;    // the database the table is created in
        QString tableName;   // the name proposed in edName
        QStringList engines; // the engine box's entries
        int engineIndex = -1;
        // How the server reads backslashes in literals, for the defaults and the comment.
        db::LiteralEscapes escapes = db::LiteralEscapes::Backslash;
    };
    // What the dialog hands back; OK sets every member, Cancel none (tableOK stays false).
    struct Result {
        bool tableOK = false;
        QString newTableName;
        QStringList sqlLines; // the create statement's lines, lineCount of them
        int lineCount = 0;
        QStringList fieldNames; // [0] = the number of fields n as text, [1..n] = the names
    };

    // Shows a new dialog modally over parent and returns what it handed back.
    static Result ask(QWidget *parent, const Input &in);

    explicit TfrmAddTable(QWidget *parent = nullptr);
    ~TfrmAddTable() override;

    const Result &tableResult() const { return result_; }

    void setTargetDb(const QString &database) { targetDb_ = database; }
    void setTableName(const QString &name);
    void setEngines(const QStringList &engines, int selected);
    void setEscapes(db::LiteralEscapes e) { escapes_ = e; }

    void FormCreate();
    bool sgFieldSelectCell(int col, int row);
    void sbAddClick();
    void sbDelClick();
    void btgo2IndexClick();
    void btgo2FieldClick();
    void btOkClick();
    void btCancelClick();
    void Notebook1PageChanged();

    const uAddtable::TableDraft &draft() const { return draft_; }

private:
    void showRows();                                  // grid from the draft
    void showLists(int fieldCurrent, int keyCurrent); // lists from the draft, with their selections
    std::unique_ptr<Ui::TfrmAddTable> ui;
    QString targetDb_;
    db::LiteralEscapes escapes_ = db::LiteralEscapes::Backslash;
    uAddtable::TableDraft draft_;
    Result result_;
};
