#include "db/Statements.h"
#include "forms/uMain.h"
#include "ui_uMain.h"
#include <QSignalBlocker>
#include <QTimer>
#include <QTreeWidgetItem>

// ---- the server tree's nodes

QTreeWidgetItem *TfrmMain::rootNode() const
{
    return ui->tv->topLevelItemCount() > 0 ? ui->tv->topLevelItem(0) : nullptr;
}

QTreeWidgetItem *TfrmMain::childByText(QTreeWidgetItem *parent, const QString &text)
{
    if (!parent)
        return nullptr;
    for (int i = 0, n = parent->childCount(); i < n; ++i)
        if (parent->child(i)->text(0) == text)
            return parent->child(i);
    return nullptr;
}

QTreeWidgetItem *TfrmMain::databaseNode(const QString &db) const
{
    return childByText(rootNode(), db);
}

QTreeWidgetItem *TfrmMain::tableNode(const QString &db, const QString &table) const
{
    return childByText(databaseNode(db), table);
}

int TfrmMain::nodeLevelOf(QTreeWidgetItem *node)
{
    int level = 0;
    for (QTreeWidgetItem *p = node ? node->parent() : nullptr; p; p = p->parent())
        ++level;
    return level;
}

// ---- tree selection

void TfrmMain::tvChange()
{
    QTreeWidgetItem *node = ui->tv->currentItem();
    if (!isConnected || !node)
        return;

    // The open table's changed row is written before the table closes; when the server refuses
    // it, the table stays open with the edit and its node stays selected.
    if (!postDataEdit()) {
        keepTableNodeSelected();
        return;
    }
    ztData.close();
    nodeLevel = nodeLevelOf(node);
    setObjectMenu(nullptr);

    switch (nodeLevel) {
    case 0:
        qrEditor.close();
        qrOB.close();
        listDatabases();
        ui->sgObject->setColCount(1);
        setStatusPanel(2, QStringLiteral("host") + QStringLiteral(" selected"));
        break;
    case 1:
        qrEditor.close();
        curDb = node->text(0);
        setStatusPanel(2, curDb + QStringLiteral(" database") + QStringLiteral(" selected"));
        zc.database = curDb; // for the next time the connection opens
        qrOB.close();
        qrOB.setSql(db::useDatabase(curDb));
        qrOB.execSql();
        setWindowTitle(QStringLiteral("Vorn Tallisk - Use ") + curDb);
        refreshData(1);
        break;
    case 2:
        ui->DBMemo1->setDataSource(nullptr);
        curTable = node->text(0);
        curDb = node->parent()->text(0);
        setStatusPanel(2, curTable + QStringLiteral(" table") + QStringLiteral(" selected"));
        refreshData(2);
        break;
    default:
        break; // a column: the grid keeps its column list
    }
}

void TfrmMain::keepTableNodeSelected()
{
    auto reselect = [this] {
        QTreeWidgetItem *table = tableNode(curDb, curTable);
        if (!table)
            return;
        const QSignalBlocker quiet(ui->tv);
        ui->tv->setCurrentItem(table);
    };
    reselect();
    // A mouse click selects the clicked node once this handler has returned; put it back then.
    QTimer::singleShot(0, this, reselect);
}

// ---- the object grid

void TfrmMain::fillDatabaseList()
{
    const QStringList names = zc.databaseNames();
    ui->listHide->clear();
    ui->listHide->addItems(names);
    rowHigh = int(names.size());
    StringGrid *g = ui->sgObject;
    g->setUpdatesEnabled(false);
    g->setRowCount(rowHigh + 1);
    for (int i = 1; i <= rowHigh; ++i)
        g->setCell(0, i, names.at(i - 1));
    g->setUpdatesEnabled(true);
}

void TfrmMain::listDatabases()
{
    fillDatabaseList();
    setObjectMenu(pmDB);
}

void TfrmMain::fillObjectGrid(db::Query &q, QMenu *menu)
{
    rowHigh = int(q.rowCount()) - 1;
    colHigh = q.fieldCount() - 1;
    StringGrid *g = ui->sgObject;
    g->setUpdatesEnabled(false);
    g->setRowCount(rowHigh + 2);
    g->setColCount(colHigh + 1);
    for (int c = 0; c <= colHigh; ++c)
        g->setCell(c, 0, q.fieldName(c));
    setObjectMenu(menu);
    int r = 1;
    for (q.first(); !q.eof(); q.next(), ++r)
        for (int c = 0; c <= colHigh; ++c)
            g->setCell(c, r, q.value(c));
    g->setUpdatesEnabled(true);
}

void TfrmMain::refreshData(int mode)
{
    switch (mode) {
    case 0:
        // Reopening makes the server list its databases anew.
        zc.close();
        zc.open();
        listDatabases();
        break;
    case 1:
        zc.database = curDb;
        qrOB.close();
        qrOB.setSql(db::showTableStatus(curDb));
        qrOB.open();
        fillObjectGrid(qrOB, pmTabel);
        qrOB.close();
        break;
    case 2:
        ui->DBMemo1->setDataSource(nullptr);
        // Every table selection starts on a fresh connection whose default database is curDb,
        // so the data browser finds the table by its own name.
        zc.close();
        zc.database = curDb;
        zc.open();
        ztData.setDatabase(curDb);
        ztData.setTableName(curTable);
        ztData.open();
        qrOB.close();
        qrOB.setSql(db::showColumns(curDb, curTable));
        qrOB.open();
        fillObjectGrid(qrOB, pmField);
        qrOB.close();
        break;
    default:
        return;
    }
    ui->sgObject->autoSizeColumn(0);
}

bool TfrmMain::sgObjectSelectCell(int col, int)
{
    return col == 0;
}

void TfrmMain::sgObjectClick() {}

void TfrmMain::pmDBPopup()
{
    curDb = ui->sgObject->cell(0, ui->sgObject->row());
}

void TfrmMain::pmTabelPopup()
{
    curTable = ui->sgObject->cell(0, ui->sgObject->row());
    pmtPaste->setEnabled(isCopied);
}

void TfrmMain::pmFieldPopup() {}
