#pragma once
#include "db/FieldDefinition.h"
#include <QChar>
#include <QDialog>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <array>
#include <memory>
#include <optional>

class QLineEdit;
class QToolButton;

// A small up/down spinner attached to a line edit: each step writes the new position into the
// edit, which stays the place the number is read from.
class TUpDown : public QWidget {
    Q_OBJECT
public:
    explicit TUpDown(QWidget *parent = nullptr);
    void setAssociate(QLineEdit *edit) { associate_ = edit; }
    void setRange(int min, int max);
    int min() const { return min_; }
    int max() const { return max_; }
    int position() const { return position_; }
    void setPosition(int p);
    void stepBy(int delta); // starts from the edit's number when it holds one in range
    QToolButton *upButton() const { return up_; }
    QToolButton *downButton() const { return down_; }

private:
    QLineEdit *associate_ = nullptr;
    QToolButton *up_ = nullptr;
    QToolButton *down_ = nullptr;
    int min_ = 0, max_ = 100, position_ = 0;
};

namespace Ui {
class TfrmAddField;
}

// The field dialog: collects one column and hands it back as a db::ColumnChoice.
class TfrmAddField : public QDialog {
    Q_OBJECT
public:
    // What a caller gives the dialog.
    struct Input {
        QString caption;          // empty: the form's own "Add Field"
        QStringList positions;    // the position box's entries ("First", "After Field …")
        int selectedPosition = 0; // the entry chosen at the start
        bool noPosition = false;  // the result's fieldSql carries no position clause
        db::LiteralEscapes escapes = db::LiteralEscapes::Backslash; // the connection's
        std::optional<db::ColumnListing> column;                    // Properties: the column to show
        std::optional<db::ColumnDefinition> definition;             // and its definition as the server writes it
    };

    // Shows a new dialog modally over parent and returns what it handed back.
    static db::ColumnChoice ask(QWidget *parent, const Input &in);

    explicit TfrmAddField(QWidget *parent = nullptr); // fills cbType, selects VarChar, fieldOK=false
    ~TfrmAddField() override;

    const db::ColumnChoice &fieldResult() const { return result_; }

    // The position box's entries and the one chosen.
    void setPositions(const QStringList &entries, int selected);
    void setNoPosition(bool on) { noPosition_ = on; }
    // The connection's string-literal form, for the default text.
    void setEscapes(db::LiteralEscapes e) { escapes_ = e; }
    db::LiteralEscapes escapes() const { return escapes_; }

    void FormCreate();
    void cbTypeChange(); // adapts the controls to the selected type (callers that select in code call it)
    void rbD1Change();
    void rbD2Change();
    void rbD3Change();
    void btOKClick();
    void btCancelClick();
    void Label3Click() {}

    // Reads the controls into the builder's input.
    db::FieldInputs inputs() const;

    // Fills name, type, length, NULL, default and marks from an existing column (position is the
    // caller's). With the column's definition as the server writes it, the default is taken from
    // there and OK keeps every part of it that the dialog does not show.
    void loadColumn(const db::ColumnListing &c, const std::optional<db::ColumnDefinition> &present = std::nullopt);

    // Puts a type the table does not list into the type box as typed text (no item selected).
    void setTypedType(const QString &text);

private:
    std::unique_ptr<Ui::TfrmAddField> ui; // cbPos, edName, cbType, edLength, UpDown1, cbItem, rbD1,
                                          // rbD2, edDefault, rbD3, cbNull, cbU, cbZ, btOK, btCancel, sb
    bool noPosition_ = false;
    db::LiteralEscapes escapes_ = db::LiteralEscapes::Backslash;
    std::optional<db::ColumnDefinition> present_;
    db::ColumnChoice result_;
};

// The names the main window's column actions use.
using FieldDefinition = db::ColumnChoice;
using db::ColumnDefinition;
inline db::ColumnListing columnRowOf(const db::ColumnDefinition &d)
{
    return db::columnListingOf(d);
}
