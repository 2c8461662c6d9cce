/*
 * Runs the Add Table dialog. The field grid and the two lists all mirror one db::TableDraft: each
 * button changes the draft, then showRows and showLists redraw from it. Add opens the field dialog
 * and turns an accepted choice into a draft column. Delete removes the grid's current row and
 * shifts the field list's selection to match. The two arrow buttons move a field into or out of
 * the key list through the draft, which returns a notice when it refuses. OK needs a key, then
 * fills the result with the create statement's lines and the field names.
 */
#include "forms/uAddtable.h"
#include "forms/DialogKeys.h"
#include "forms/ErrorBox.h"
#include "forms/GuardedConnect.h"
#include "forms/LineEdits.h"
#include "forms/uAddfield.h"
#include "ui_uAddtable.h"
#include <algorithm>
#include <array>

using db::ColumnDraft;
using db::TableDraft;

// The setters run before exec, so the name, engines and escapes are in place when the dialog
// shows. The result is read after exec whichever button closed it, so Cancel returns a default
// Result with tableOK false.
TfrmAddTable::Result TfrmAddTable::ask(QWidget *parent, const Input &in)
{
    TfrmAddTable dlg(parent);
    dlg.setTargetDb(in.targetDb);
    dlg.setTableName(in.tableName);
    dlg.setEngines(in.engines, in.engineIndex);
    dlg.setEscapes(in.escapes);
    dlg.exec();
    return dlg.tableResult();
}

TfrmAddTable::TfrmAddTable(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::TfrmAddTable>())
{
    ui->setupUi(this);
    forms::liftLengthLimits(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(344, 364);
    ignoreEscape(this); // no button answers Escape; Cancel is the way out
    ui->Notebook1->setCurrentIndex(0);
    ui->edName->setFocus();

    // The grid asks this before a cell becomes current.
    ui->sgField->onSelectCell = [this](int c, int r) { return sgFieldSelectCell(c, r); };
    using forms::connectGuarded;
    connectGuarded(ui->sbAdd, &QAbstractButton::clicked, this, &TfrmAddTable::sbAddClick);
    connectGuarded(ui->sbDel, &QAbstractButton::clicked, this, &TfrmAddTable::sbDelClick);
    connectGuarded(ui->btgo2Index, &QAbstractButton::clicked, this, &TfrmAddTable::btgo2IndexClick);
    connectGuarded(ui->btgo2Field, &QAbstractButton::clicked, this, &TfrmAddTable::btgo2FieldClick);
    connectGuarded(ui->btOk, &QAbstractButton::clicked, this, &TfrmAddTable::btOkClick);
    connectGuarded(ui->btCancel, &QAbstractButton::clicked, this, &TfrmAddTable::btCancelClick);
    connectGuarded(ui->Notebook1, &QTabWidget::currentChanged, this, &TfrmAddTable::Notebook1PageChanged);

    FormCreate();
}

TfrmAddTable::~TfrmAddTable() = default;

void TfrmAddTable::FormCreate()
{
    StringGrid *g = ui->sgField;
    g->setColCount(5);
    g->setRowCount(2); // the title row and one empty row until the first field comes
    const QStringList titles{QStringLiteral("Name"), QStringLiteral("Type"), QStringLiteral("Null"),
                             QStringLiteral("Default"), QStringLiteral("Extra")};
    for (int c = 0; c < 5; ++c) {
        g->setCell(c, 0, titles[c]);
        g->setColumnWidth(c, 60);
    }
    // Row 1 starts as the current row, so once fields exist the grid's row() points at a data row
    // rather than the title.
    g->setCurrentCell(0, 1);
}

void TfrmAddTable::setTableName(const QString &name)
{
    ui->edName->setText(name);
}

void TfrmAddTable::setEngines(const QStringList &engines, int selected)
{
    ui->cbEngine->clear();
    ui->cbEngine->addItems(engines);
    ui->cbEngine->setCurrentIndex(selected);
}

// Only the Name column can become current; the row is not checked.
bool TfrmAddTable::sgFieldSelectCell(int col, int)
{
    return col == 0;
}

void TfrmAddTable::sbAddClick()
{
    // The draft decides its own limit, and the field dialog is not opened once it is reached.
    if (draft_.isFull()) {
        forms::showMessage(TableDraft::kMsgTooManyFields);
        return;
    }
    int fieldCurrent = ui->lbField->currentRow();
    TfrmAddField::Input in;
    // The position box is shown, but its choice does not enter the accepted field's SQL.
    in.noPosition = true;
    in.escapes = escapes_;
    in.positions << QStringLiteral("First");
    for (const ColumnDraft &r : draft_.rows)
        in.positions << QStringLiteral("After Field ") + r.name;
    // This preselects the last entry. With three fields the entries are First plus three After
    // Field ones, so index 3 is after the last field.
    in.selectedPosition = draft_.fieldCount();
    const FieldDefinition accepted = TfrmAddField::ask(this, in);
    if (!accepted.fieldOK)
        return;
    draft_.addField(db::columnDraftOf(accepted));
    showRows();
    // fieldCurrent was read before the dialog opened, so the field list's selection comes back as
    // it was, and the key list keeps its row.
    showLists(fieldCurrent, ui->lbIndex->currentRow());
}

void TfrmAddTable::sbDelClick()
{
    if (draft_.fieldCount() == 0)
        return;
    // The grid row counts the title row and is passed to the draft as is; a result of 0 or more is
    // taken as an index in the field list.
    const int r = ui->sgField->row();
    int fieldCurrent = ui->lbField->currentRow();
    const int removed = draft_.deleteRow(r);
    if (removed >= 0) {
        // Example: with field-list row 2 selected, removing index 0 moves the selection to 1,
        // removing 2 clears it, and removing 3 leaves it at 2.
        if (removed == fieldCurrent)
            fieldCurrent = -1;
        else if (removed < fieldCurrent)
            --fieldCurrent;
    }
    const int keyCurrent = draft_.keyList.isEmpty() ? -1 : ui->lbIndex->currentRow();
    showRows();
    showLists(fieldCurrent, keyCurrent);
}

void TfrmAddTable::btgo2IndexClick()
{
    // A non-empty notice means the draft refused, and the lists are not redrawn.
    const QString notice = draft_.chooseKey(ui->lbField->currentRow());
    if (!notice.isEmpty()) {
        forms::showMessage(notice);
        return;
    }
    // After a move, both lists lose their selections.
    showLists(-1, -1);
}

void TfrmAddTable::btgo2FieldClick()
{
    const QString notice = draft_.returnKey(ui->lbIndex->currentRow());
    if (!notice.isEmpty()) {
        forms::showMessage(notice);
        return;
    }
    showLists(-1, -1);
}

void TfrmAddTable::btOkClick()
{
    // Without a key field the dialog stays open.
    if (!draft_.hasKey()) {
        forms::showMessage(TableDraft::kMsgIndexNotSelected);
        return;
    }
    Result r;
    r.sqlLines =
        draft_.lines(targetDb_, ui->edName->text(), ui->cbEngine->currentText(), ui->edComment->text(), escapes_);
    r.lineCount = int(r.sqlLines.size());
    // The count comes first, then the names: fields a and b give "2", "a", "b".
    r.fieldNames << QString::number(draft_.fieldCount());
    for (const ColumnDraft &f : draft_.rows)
        r.fieldNames << f.name;
    r.newTableName = ui->edName->text();
    r.tableOK = true;
    // result_ is set before accept, because ask reads it once exec returns.
    result_ = r;
    accept();
}

void TfrmAddTable::btCancelClick()
{
    reject();
}

void TfrmAddTable::Notebook1PageChanged() {}

void TfrmAddTable::showRows()
{
    StringGrid *g = ui->sgField;
    const int n = draft_.fieldCount();
    const int current = g->row();
    // There is one grid row per field plus the title row, so with no fields only the title row
    // remains.
    g->setRowCount(n + 1);
    for (int r = 1; r <= n; ++r) {
        const ColumnDraft &f = draft_.rows[r - 1];
        const std::array<const QString *, 5> cells{&f.name, &f.type, &f.null, &f.deflt, &f.extra};
        for (int c = 0; c < 5; ++c)
            g->setCell(c, r, *cells[c]);
    }
    // The previous current row is kept, but never the title row.
    g->setCurrentCell(0, std::max(current, 1));
}

void TfrmAddTable::showLists(int fieldCurrent, int keyCurrent)
{
    auto fill = [](QListWidget *lb, const QStringList &items, int current) {
        lb->clear();
        lb->addItems(items);
        // An out-of-range selection, such as 5 in a 3-item list, becomes -1. The extra
        // setCurrentIndex also clears the current index, not just the selection.
        lb->setCurrentRow(current >= 0 && current < items.size() ? current : -1);
        if (lb->currentRow() < 0)
            lb->setCurrentIndex(QModelIndex());
    };
    fill(ui->lbField, draft_.fieldList, fieldCurrent);
    fill(ui->lbIndex, draft_.keyList, keyCurrent);
}
