#include "db/ColumnStatements.h"
#include "db/Statements.h"
#include "forms/ErrorBox.h"
#include "forms/uAddtable.h"
#include "forms/uMain.h"
#include "forms/uProper.h"
#include "ui_uMain.h"
#include <QTreeWidget>
#include <optional>

namespace {

// The server's create statement of a table, read through `q`.
QString createStatementOf(db::Query &q, const QString &database, const QString &table)
{
    q.close();
    q.setSql(db::showCreateTable(database, table));
    q.open();
    const QString text = q.fieldByName(QStringLiteral("create table"));
    q.close();
    return text;
}

void runService(TfrmMain &w, const QString &statement, const QString &caption)
{
    w.qrOB.close();
    w.qrOB.setSql(statement);
    w.qrOB.open();
    const QString type = w.qrOB.fieldByName(QStringLiteral("msg_type"));
    const QString text = w.qrOB.fieldByName(QStringLiteral("msg_text"));
    w.qrOB.close();
    forms::showMessageCaption(QStringLiteral("Table : ") + w.curDb + QLatin1Char('.') + w.curTable +
                                  QStringLiteral("\r\n") + type + QStringLiteral(" : ") + text,
                              caption);
}

} // namespace

void TfrmMain::pmtAddClick()
{
    if (!postDataEdit())
        return;
    qrOB.close();
    qrOB.setSql(db::showEngines());
    qrOB.open();
    TfrmAddTable::Input in;
    QStringList support;
    for (qrOB.first(); !qrOB.eof(); qrOB.next()) {
        in.engines << qrOB.fieldByName(QStringLiteral("engine"));
        support << qrOB.fieldByName(QStringLiteral("support"));
    }
    qrOB.close();
    // The server's default engine is the one meant for ordinary tables (on MariaDB the third
    // listed is MEMORY, which loses every row at a restart).
    in.engineIndex = uAddtable::preselectedEngine(support);
    in.tableName = QStringLiteral("table1");
    in.targetDb = curDb;
    in.escapes = zc.literalEscapes();
    const TfrmAddTable::Result table = TfrmAddTable::ask(this, in);
    if (!table.tableOK)
        return;

    qrOB.close();
    qrOB.clearSql();
    for (int i = 0; i < table.lineCount; ++i)
        qrOB.addLine(table.sqlLines[i]);
    // Sent as it stands, as exactly one statement: the server applies it whole or refuses it
    // whole. It does not go through the statement splitter, which reads backslashes as escapes
    // and could cut a valid statement at a ";" inside a literal when the server does not.
    zc.execute(qrOB.sql());

    // Only a table the server has created gets its nodes.
    if (QTreeWidgetItem *dbNode = databaseNode(curDb)) {
        auto *tableItem = new QTreeWidgetItem(dbNode, QStringList{table.newTableName});
        for (int i = 1; i < table.fieldNames.size(); ++i)
            new QTreeWidgetItem(tableItem, QStringList{table.fieldNames[i]});
    }
    refreshData(1);
}

void TfrmMain::pmtRemoveClick()
{
    if (!postDataEdit())
        return;
    if (!forms::askYesNo(QStringLiteral("Are you sure to delete this table ?"), QStringLiteral("Remove Table")))
        return;
    ztData.close();
    qrEditor.close();
    qrOB.close();
    qrOB.setSql(db::dropTable(curDb, curTable));
    qrOB.execSql();
    delete tableNode(curDb, curTable);
    if (QTreeWidgetItem *dbNode = databaseNode(curDb))
        ui->tv->setCurrentItem(dbNode);
    refreshData(1);
}

void TfrmMain::pmtRenameClick()
{
    if (!postDataEdit())
        return;
    if (nodeLevel != 1)
        return;
    QString newName;
    if (!forms::inputQuery(QStringLiteral("Table name"), QStringLiteral("New Table"), newName))
        return;
    const QString shownName = ui->sgObject->cell(0, ui->sgObject->row());
    qrOB.close();
    qrOB.setSql(db::renameTable(curDb, curTable, newName));
    qrOB.execSql();
    // The tree follows only once the server has renamed the table.
    if (QTreeWidgetItem *dbNode = databaseNode(curDb))
        if (QTreeWidgetItem *node = childByText(dbNode, shownName))
            node->setText(0, newName);
    refreshData(1);
}

void TfrmMain::pmtCopyClick()
{
    isCopied = true;
    // The server prints a default beyond its three-byte character set with "?" in place of such
    // characters; the copy takes the default the table really has.
    copySql = db::withIntactDefaults(zc, curDb, curTable, createStatementOf(qrOB1, curDb, curTable));
}

void TfrmMain::pmtPasteClick()
{
    if (!postDataEdit())
        return;
    if (!isCopied)
        return;
    zc.ensureOpen(); // the statement is written for the session that sends it
    const std::optional<db::PastedTable> paste = db::pasteTable(copySql, curDb, curTable, pasteNo, zc.literalEscapes());
    if (!paste)
        return;
    copySql = paste->sql;
    ++pasteNo;
    qrOB.close();
    qrOB.setSql(paste->statement);
    qrOB.execSql();
    if (QTreeWidgetItem *dbNode = databaseNode(curDb))
        new QTreeWidgetItem(dbNode, QStringList{paste->name});
    refreshData(1);
}

void TfrmMain::pmtCheckClick()
{
    runService(*this, db::checkTable(curDb, curTable), QStringLiteral("Check Table"));
}

void TfrmMain::pmtAnalyzeClick()
{
    runService(*this, db::analyzeTable(curDb, curTable), QStringLiteral("Analyze Table"));
}

void TfrmMain::pmtRepairClick()
{
    runService(*this, db::repairTable(curDb, curTable), QStringLiteral("Repair Table"));
}

void TfrmMain::pmtOptimizeClick()
{
    runService(*this, db::optimizeTable(curDb, curTable), QStringLiteral("Optimize Table"));
}

void TfrmMain::pmtPropertiesClick()
{
    const QString text = createStatementOf(qrOB1, curDb, curTable);
    auto w = std::make_unique<TfrmProperties>(this);
    w->setSource(text);
    w->exec();
}
