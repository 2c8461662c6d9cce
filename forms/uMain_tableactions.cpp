#include "db/Quote.h"
#include "forms/uAddtable.h"
#include "forms/uMain.h"
#include "forms/uProper.h"
#include "platform/ErrorBox.h"
#include "ui_uAddtable.h"
#include "ui_uMain.h"
#include "util/TextHelpers.h"
#include <QTreeWidget>
#include <optional>

namespace {

// Where the table name sits in a create statement as the server writes it:
// "CREATE TABLE `name` (...", or "CREATE TABLE `db`.`name` (..." after a paste rewrote it.
struct HeadName {
    int start = 0;
    int length = 0;
};

// Length of the backquoted identifier that starts at `from` (a doubled backquote stays inside);
// 0 when there is none.
int quotedIdentLength(const QString &s, int from)
{
    if (from >= s.size() || s[from] != QLatin1Char('`'))
        return 0;
    for (int i = from + 1; i < s.size(); ++i) {
        if (s[i] != QLatin1Char('`'))
            continue;
        if (i + 1 < s.size() && s[i + 1] == QLatin1Char('`')) {
            ++i;
            continue;
        }
        return i + 1 - from;
    }
    return 0;
}

std::optional<HeadName> findHeadName(const QString &sql)
{
    static const QString head = QStringLiteral("CREATE TABLE ");
    if (!sql.startsWith(head))
        return std::nullopt;
    const int start = int(head.size());
    int len = quotedIdentLength(sql, start);
    if (len == 0)
        return std::nullopt;
    if (start + len < sql.size() && sql[start + len] == QLatin1Char('.')) {
        const int second = quotedIdentLength(sql, start + len + 1);
        if (second == 0)
            return std::nullopt;
        len += 1 + second;
    }
    if (start + len >= sql.size() || sql[start + len] != QLatin1Char(' '))
        return std::nullopt;
    return HeadName{start, len};
}

// The server's create statement of a table, read through `q`.
QString createStatementOf(db::Query &q, const QString &database, const QString &table)
{
    q.close();
    q.setSql(QStringLiteral("show create table ") + db::qualifiedName(database, table));
    q.open();
    const QString text = q.fieldByName(QStringLiteral("create table"));
    q.close();
    return text;
}

void runService(TfrmMain &w, const QString &words, const QString &caption)
{
    w.qrOB.close();
    w.qrOB.setSql(words + QLatin1Char(' ') + db::qualifiedName(w.curDb, w.curTable));
    w.qrOB.open();
    const QString type = w.qrOB.fieldByName(QStringLiteral("msg_type"));
    const QString text = w.qrOB.fieldByName(QStringLiteral("msg_text"));
    w.qrOB.close();
    platform::showMessageCaption(QStringLiteral("Table : ") + w.curDb + QLatin1Char('.') + w.curTable +
                                     QStringLiteral("\r\n") + type + QStringLiteral(" : ") + text,
                                 caption);
}

} // namespace

void TfrmMain::pmtAddClick()
{
    qrOB.close();
    qrOB.setSql(QStringLiteral("show engines"));
    qrOB.open();
    auto dlg = std::make_unique<TfrmAddTable>(this);
    frmAddTable = dlg.get();
    QComboBox *engines = dlg->ui->cbEngine;
    engines->clear();
    QStringList support;
    for (qrOB.first(); !qrOB.eof(); qrOB.next()) {
        engines->addItem(qrOB.fieldByName(QStringLiteral("engine")));
        support << qrOB.fieldByName(QStringLiteral("support"));
    }
    qrOB.close();
    // The server's default engine is the one meant for ordinary tables (on MariaDB the third
    // listed is MEMORY, which loses every row at a restart).
    engines->setCurrentIndex(uAddtable::preselectedEngine(support));
    dlg->ui->edName->setText(QStringLiteral("table1"));
    dlg->targetDb = curDb;
    dlg->escapes = zc.literalEscapes();
    dlg->exec();
    if (!dlg->tableOK)
        return;
    dlg.reset();

    qrOB.close();
    qrOB.clearSql();
    for (int i = 0; i < uAddtable::lineCount; ++i)
        qrOB.addLine(uAddtable::sqlLines[i]);
    // Sent as it stands, as exactly one statement: the server applies it whole or refuses it
    // whole. It does not go through the statement splitter, which reads backslashes as escapes
    // and could cut a valid statement at a ";" inside a literal when the server does not.
    zc.execute(qrOB.sql());

    // Only a table the server has created gets its nodes.
    if (QTreeWidgetItem *dbNode = databaseNode(curDb)) {
        auto *tableItem = new QTreeWidgetItem(dbNode, QStringList{uAddtable::newTableName});
        for (int i = 1; i < uAddtable::fieldNames.size(); ++i)
            new QTreeWidgetItem(tableItem, QStringList{uAddtable::fieldNames[i]});
    }
    refreshData(1);
}

void TfrmMain::pmtRemoveClick()
{
    if (!platform::askYesNo(QStringLiteral("Are you sure to delete this table ?"), QStringLiteral("Remove Table")))
        return;
    ztData.close();
    qrEditor.close();
    zpc.setScript(QStringLiteral("drop table ") + db::qualifiedName(curDb, curTable) + QLatin1Char(';'));
    zpc.execute();
    delete tableNode(curDb, curTable);
    if (QTreeWidgetItem *dbNode = databaseNode(curDb))
        ui->tv->setCurrentItem(dbNode);
    refreshData(1);
}

void TfrmMain::pmtRenameClick()
{
    if (nodeLevel != 1)
        return;
    QString newName;
    if (!platform::inputQuery(QStringLiteral("Table name"), QStringLiteral("New Table"), newName))
        return;
    const QString shownName = ui->sgObject->cell(0, ui->sgObject->row());
    zpc.setScript(QStringLiteral("rename table ") + db::qualifiedName(curDb, curTable) + QStringLiteral(" to ") +
                  db::qualifiedName(curDb, newName));
    zpc.execute();
    // The tree follows only once the server has renamed the table.
    if (QTreeWidgetItem *dbNode = databaseNode(curDb))
        if (QTreeWidgetItem *node = childByText(dbNode, shownName))
            node->setText(0, newName);
    refreshData(1);
}

void TfrmMain::pmtCopyClick()
{
    isCopied = true;
    copySql = createStatementOf(qrOB1, curDb, curTable);
}

void TfrmMain::pmtPasteClick()
{
    if (!isCopied)
        return;
    const std::optional<HeadName> head = findHeadName(copySql);
    // The head holds quoted identifiers, so the name is sought as it is written there (an inner
    // backquote doubled); for any name without a backquote that is the name itself.
    QString written = curTable;
    written.replace(QLatin1Char('`'), QStringLiteral("``"));
    if (!head || PosNoCase(copySql.mid(head->start, head->length), written) == 0)
        return;
    const QString newName = curTable + QString::number(pasteNo);
    // Only the head name changes, written as quoted identifiers; the rest is the server's own text.
    copySql.replace(head->start, head->length, db::qualifiedName(curDb, newName));
    ++pasteNo;
    qrOB.close();
    qrOB.setSql(copySql);
    qrOB.execSql();
    if (QTreeWidgetItem *dbNode = databaseNode(curDb))
        new QTreeWidgetItem(dbNode, QStringList{newName});
    refreshData(1);
}

void TfrmMain::pmtCheckClick()
{
    runService(*this, QStringLiteral("check table"), QStringLiteral("Check Table"));
}

void TfrmMain::pmtAnalyzeClick()
{
    runService(*this, QStringLiteral("analyze table"), QStringLiteral("Analyze Table"));
}

void TfrmMain::pmtRepairClick()
{
    runService(*this, QStringLiteral("repair table"), QStringLiteral("Repair Table"));
}

void TfrmMain::pmtOptimizeClick()
{
    runService(*this, QStringLiteral("optimize table"), QStringLiteral("Optimize Table"));
}

void TfrmMain::pmtPropertiesClick()
{
    const QString text = createStatementOf(qrOB1, curDb, curTable);
    auto w = std::make_unique<TfrmProperties>(this);
    frmProperties = w.get();
    w->setSource(text);
    w->exec();
}
