#pragma once
#include "db/Quote.h"
#include "db/TableDraft.h"
#include <QDialog>
#include <QString>
#include <QStringList>
#include <memory>

namespace Ui {
class TfrmAddTable;
}

namespace uAddtable {
// The main window's Add Table preselects the server's default engine with it.
using db::preselectedEngine;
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

    const db::TableDraft &draft() const { return draft_; }

private:
    void showRows();                                  // grid from the draft
    void showLists(int fieldCurrent, int keyCurrent); // lists from the draft, with their selections
    std::unique_ptr<Ui::TfrmAddTable> ui;
    QString targetDb_;
    db::LiteralEscapes escapes_ = db::LiteralEscapes::Backslash;
    db::TableDraft draft_;
    Result result_;
};
