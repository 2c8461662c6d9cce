#include "forms/uMain.h"
#include "ui_uMain.h"

#include "db/ColumnStatements.h"
#include "db/Error.h"
#include "db/Quote.h"
#include "db/Statements.h"
#include "forms/ErrorBox.h"
#include "forms/uAddDb.h"
#include "forms/uAddfield.h"

#include <QTreeWidgetItem>

// Every action here edits the tree and the grid only after the server has accepted its
// statement, so a refused statement leaves them showing what is really there.

namespace {

const QString kAfterField = QStringLiteral("After Field ");

// Moves child to position pos among its siblings (beyond the last child: last).
void moveChild(QTreeWidgetItem *parent, QTreeWidgetItem *child, int pos)
{
    const int from = parent->indexOfChild(child);
    if (from < 0)
        return;
    parent->takeChild(from);
    pos = std::clamp(pos, 0, parent->childCount());
    parent->insertChild(pos, child);
}

// Sends a statement that carries the field dialog's definition. A typed default is always written
// as a text value, which the server refuses for a type that wants a number or an expression; its
// message alone does not say why.
void executeDefinition(db::Connection &conn, const QString &sql, const FieldDefinition &field)
{
    constexpr unsigned invalidDefault = 1067; // the server's "Invalid default value for ..."
    try {
        conn.execute(sql);
    } catch (const db::Error &e) {
        if (e.code() != invalidDefault || !field.defaultValue.startsWith(QLatin1Char('\'')))
            throw;
        QString text = e.message();
        if (!text.endsWith(QLatin1Char('.')))
            text += QLatin1Char('.');
        throw db::Error(text + QStringLiteral(" A default is written as a text value: ") + field.defaultValue,
                        e.code());
    }
}

// Whether the object grid still shows the table's columns as the server lists them now.
bool columnListIsCurrent(db::Connection &conn, const StringGrid &grid, const QString &database, const QString &table)
{
    const auto rs = conn.query(db::showColumns(database, table));
    if (!rs || rs->rowCount() != grid.rowCount() - 1 || rs->columnCount() != grid.colCount())
        return false;
    for (qint64 row = 0; row < rs->rowCount(); ++row)
        for (int col = 0; col < rs->columnCount(); ++col)
            if (rs->text(row, col) != grid.cell(col, int(row) + 1))
                return false;
    return true;
}

} // namespace

void TfrmMain::pmdNewClick()
{
    if (!postDataEdit())
        return;
    const TfrmAddDb::Result answer = TfrmAddDb::ask(this);
    if (!answer.addDbOK)
        return;
    qrOB.close();
    qrOB.setSql(db::createDatabase(answer.newDbName));
    qrOB.execSql();
    if (QTreeWidgetItem *root = rootNode())
        root->addChild(new QTreeWidgetItem(QStringList{answer.newDbName}));
    refreshData(0);
}

void TfrmMain::MenuItem10Click()
{
    if (!postDataEdit())
        return;
    if (nodeLevel != 0)
        return;
    StringGrid *grid = ui->sgObject;
    const int r = grid->row();
    if (r < 1) // no data row: the current cell is the title
        return;
    if (!forms::askYesNo(QStringLiteral("Are you sure to delete this database ?"), QStringLiteral("Remove Database")))
        return;
    const QString name = grid->cell(0, r);

    qrOB.close();
    qrOB.setSql(db::dropDatabase(name));
    qrOB.execSql();

    if (QTreeWidgetItem *node = childByText(rootNode(), name)) {
        delete node;
        ui->tv->repaint();
    }
    const int last = grid->rowCount() - 1;
    for (int i = r + 1; i <= last; ++i)
        grid->setCell(0, i - 1, grid->cell(0, i));
    grid->setCell(0, last, QString());
    grid->setRowCount(last);
}

void TfrmMain::pmfNewClick()
{
    if (!postDataEdit())
        return;
    TfrmAddField::Input in;
    in.positions << QStringLiteral("First");
    for (int i = 1; i <= rowHigh + 1; ++i)
        in.positions << kAfterField + ui->sgObject->cell(0, i);
    in.selectedPosition = int(in.positions.size()) - 1;
    in.escapes = zc.literalEscapes();
    const FieldDefinition field = TfrmAddField::ask(this, in);
    if (!field.fieldOK)
        return;

    const QString sql = db::addColumn(curDb, curTable, field.fieldSql);
    // One statement, applied whole or refused whole: no text typed into the dialog can add another.
    executeDefinition(zc, sql, field);

    if (QTreeWidgetItem *table = tableNode(curDb, curTable)) {
        table->addChild(new QTreeWidgetItem(QStringList{field.newFieldName}));
        if (QTreeWidgetItem *node = childByText(table, field.newFieldName))
            moveChild(table, node, std::max(field.fieldPos, 0));
    }
    refreshData(2);
    setStatusPanel(2, sql);
}

void TfrmMain::pmfPropertiesClick()
{
    if (!postDataEdit())
        return;
    StringGrid *grid = ui->sgObject;
    const int r = grid->row();
    if (r < 1)
        return;
    const QString oldName = grid->cell(0, r);
    // The dialog shows the column as the server has it now, every part from the one definition, and
    // OK keeps what it does not show; the list the user picked it from may be older.
    zc.ensureOpen();
    const ColumnDefinition present = db::readColumnDefinition(zc, curDb, curTable, oldName);
    if (!columnListIsCurrent(zc, *grid, curDb, curTable))
        forms::showMessage(
            QStringLiteral("The column list is out of date: the dialog shows the column as the server has it now."));

    TfrmAddField::Input in;
    in.caption = QStringLiteral("Field Properties");
    in.positions << QStringLiteral("First");
    for (int i = 1; i <= rowHigh; ++i)
        in.positions << kAfterField + grid->cell(0, i);
    in.selectedPosition = r - 1;
    in.column = columnRowOf(present);
    in.definition = present;
    in.escapes = zc.literalEscapes();
    const FieldDefinition field = TfrmAddField::ask(this, in);
    if (!field.fieldOK)
        return;

    const QString sql = db::changeColumn(curDb, curTable, oldName, field.fieldSql);
    executeDefinition(zc, sql, field); // one statement, as New Field's

    if (QTreeWidgetItem *table = tableNode(curDb, curTable)) {
        if (QTreeWidgetItem *node = childByText(table, oldName)) {
            node->setText(0, field.newFieldName);
            // Its own old place no longer counts when it moves towards the end.
            const int present = table->indexOfChild(node);
            const int target = std::max(field.fieldPos, 0);
            moveChild(table, node, target <= present ? target : target - 1);
        }
    }
    refreshData(2);
    setStatusPanel(2, sql);
}

void TfrmMain::pmfRemoveClick()
{
    if (!postDataEdit())
        return;
    if (nodeLevel != 2)
        return;
    const int r = ui->sgObject->row();
    if (r < 1)
        return;
    if (!forms::askYesNo(QStringLiteral("Are you sure to delete this field ?"), QStringLiteral("Remove Field")))
        return;
    const QString name = ui->sgObject->cell(0, r);

    qrOB.close();
    qrOB.setSql(db::dropColumn(curDb, curTable, name));
    qrOB.execSql();

    if (QTreeWidgetItem *node = childByText(tableNode(curDb, curTable), name)) {
        delete node;
        ui->tv->repaint();
    }
    refreshData(2);
}

void TfrmMain::pmfRenameClick()
{
    if (!postDataEdit())
        return;
    if (nodeLevel != 2)
        return;
    const int r = ui->sgObject->row();
    if (r < 1)
        return;
    QString newName;
    if (!forms::inputQuery(QStringLiteral("Field name"), QStringLiteral("New Field"), newName))
        return;
    const QString oldName = ui->sgObject->cell(0, r);

    // Only the name changes: the column keeps its type, NULL, default, extra and comment.
    zc.ensureOpen();
    const QString sql = db::buildRenameStatement(zc, curDb, curTable, oldName, newName,
                                                 db::serverHasRenameColumn(zc.serverVersionNumber(), zc.isMariaDB()));
    zc.execute(sql); // one statement: the definition repeated from the server is not split at its ";"

    if (QTreeWidgetItem *node = childByText(tableNode(curDb, curTable), oldName))
        node->setText(0, newName);
    refreshData(2);
}
