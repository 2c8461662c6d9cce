// The create-table dialog driven through its buttons, with the field dialog answered as a user would.
#include "forms/StringGrid.h"
#include "forms/uAddfield.h"
#include "forms/uAddtable.h"
#include "support/Modal.h"
#include "support/TableFixtures.h"
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>
#include <QtTest>
#include <memory>

using testsupport::BoxSeen;

using testsupport::NewField;
using testsupport::noticeOf;
using testsupport::part;

namespace {

// Delegates to the shared fixture, which answers the field dialog that "+" opens with f, or
// cancels it. As the tests use it, the returned list holds the entries of the field dialog's
// position list, and selectedPos receives the index that was chosen.
QStringList addField(TfrmAddTable &dlg, const NewField &f, int *selectedPos = nullptr, bool cancel = false)
{
    return testsupport::addTableField(dlg, f, selectedPos, cancel);
}

// Collects the item texts of a list widget in order, so a whole list can be checked in one
// QCOMPARE.
QStringList items(QListWidget *lb)
{
    QStringList out;
    for (int i = 0; i < lb->count(); ++i)
        out << lb->item(i)->text();
    return out;
}

// Collects the five cells of grid row r; cell takes the column first, then the row.
QStringList gridRow(StringGrid *g, int r)
{
    QStringList out;
    for (int c = 0; c < 5; ++c)
        out << g->cell(c, r);
    return out;
}

} // namespace

class AddTableDialog : public QObject {
    Q_OBJECT
private slots:
    void newDialog()
    {
        TfrmAddTable dlg;
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Add Table"));
        QCOMPARE(dlg.size(), QSize(344, 364));
        QCOMPARE(part<QTabWidget>((&dlg), "Notebook1")->currentIndex(), 0);
        QCOMPARE(part<QTabWidget>((&dlg), "Notebook1")->tabText(0), QStringLiteral("General"));
        QCOMPARE(part<QTabWidget>((&dlg), "Notebook1")->tabText(1), QStringLiteral("Field"));
        QCOMPARE(part<QTabWidget>((&dlg), "Notebook1")->tabText(2), QStringLiteral("Index"));
        QCOMPARE(part<QComboBox>((&dlg), "cbEngine")->count(), 0);
        QVERIFY(part<QComboBox>((&dlg), "cbEngine")->isEditable());
        QVERIFY(!dlg.tableResult().tableOK);
        StringGrid *g = part<StringGrid>((&dlg), "sgField");
        // Row 0 holds the column titles, and a new grid already has one empty data row under it.
        QCOMPARE(g->rowCount(), 2);
        QCOMPARE(gridRow(g, 0), QStringList({"Name", "Type", "Null", "Default", "Extra"}));
        QCOMPARE(gridRow(g, 1), QStringList({"", "", "", "", ""}));
        // "-" on the empty row does nothing.
        part<QToolButton>((&dlg), "sbDel")->click();
        QCOMPARE(g->rowCount(), 2);
        // Only the Name column can be selected.
        QVERIFY(g->onSelectCell(0, 1));
        QVERIFY(!g->onSelectCell(2, 1));
    }

    // Each field's default is written in the connection's literal form, which the dialog hands on.
    void fieldDefaultsFollowTheConnection()
    {
        TfrmAddTable dlg;
        // With QuotesOnly a quote is escaped by doubling it and backslashes are left alone, so the
        // value x'\y becomes 'x''\y'.
        dlg.setEscapes(db::LiteralEscapes::QuotesOnly);
        addField(dlg, {"a", "VarChar", true, "x'\\y"});
        QCOMPARE(dlg.draft().fieldCount(), 1);
        QCOMPARE(dlg.draft().rows[0].colDef, QString("`a` VarChar(255) not null default 'x''\\y'"));
    }

    void addingFields()
    {
        TfrmAddTable dlg;
        StringGrid *g = part<StringGrid>((&dlg), "sgField");
        int pos = -2;
        // The first field has only one place it can go, First, at index 0.
        QCOMPARE(addField(dlg, {"a", "Int", true, "7"}, &pos), QStringList({"First"}));
        QCOMPARE(pos, 0);
        QCOMPARE(g->rowCount(), 2); // the first field fills the empty row
        // A not-null field shows "no" under Null, Int gets its default length 11, and the default
        // value is shown quoted.
        QCOMPARE(gridRow(g, 1), QStringList({"a", "Int(11)", "no", "'7'", ""}));
        // A nullable field keeps its default.
        addField(dlg, {"b", "VarChar", false, "kept"});
        QCOMPARE(gridRow(g, 2), QStringList({"b", "VarChar(255)", "yes", "'kept'", ""}));
        QVERIFY(dlg.draft().rows[1].colDef.endsWith(" default 'kept'"));
        addField(dlg, {"c", "Date", true});
        // With three fields in place, the list offers First plus one "After" entry per field, and
        // the new field goes after the last one, at index 3.
        QCOMPARE(addField(dlg, {"d", "Int", true}, &pos),
                 QStringList({"First", "After Field a", "After Field b", "After Field c"}));
        QCOMPARE(pos, 3);
        QCOMPARE(g->rowCount(), 5);
        QCOMPARE(g->cell(0, 4), QStringLiteral("d"));
        QCOMPARE(items(part<QListWidget>((&dlg), "lbField")), QStringList({"a", "b", "c", "d"}));

        // A cancelled field dialog changes nothing.
        addField(dlg, {}, nullptr, true);
        QCOMPARE(g->rowCount(), 5);
        QCOMPARE(dlg.draft().fieldCount(), 4);

        // "-" on row 2, then on every row: only the title row is left, and "-" does nothing more.
        g->setCurrentCell(0, 2);
        part<QToolButton>((&dlg), "sbDel")->click();
        QCOMPARE(g->rowCount(), 4);
        // The rows below the deleted one move up, and the name list loses the same field.
        QCOMPARE(gridRow(g, 2), QStringList({"c", "Date", "no", "", ""}));
        QCOMPARE(items(part<QListWidget>((&dlg), "lbField")), QStringList({"a", "c", "d"}));
        // Deleting from row 1 three times removes the three remaining fields one by one.
        for (int i = 0; i < 3; ++i) {
            g->setCurrentCell(0, 1);
            part<QToolButton>((&dlg), "sbDel")->click();
        }
        QCOMPARE(g->rowCount(), 1);
        QCOMPARE(part<QListWidget>((&dlg), "lbField")->count(), 0);
        // Once only the title row is left, "-" must not remove it.
        part<QToolButton>((&dlg), "sbDel")->click();
        QCOMPARE(g->rowCount(), 1);
    }

    void keyButtons()
    {
        TfrmAddTable dlg;
        addField(dlg, {"id", "Int", true});
        addField(dlg, {"note", "VarChar", false});
        addField(dlg, {"code", "Char", true});
        QListWidget *lf = part<QListWidget>((&dlg), "lbField"), *li = part<QListWidget>((&dlg), "lbIndex");

        // btgo2Index moves the selected field into the key list and refuses when nothing is
        // selected. noticeOf clicks the button and returns the message box text it raised, or an
        // empty string when there was none.
        lf->setCurrentRow(-1);
        QCOMPARE(noticeOf(part<QPushButton>((&dlg), "btgo2Index")),
                 QStringLiteral("Field not selected or Index must be empty"));
        lf->setCurrentRow(1);
        // A nullable field cannot join the key, and both lists stay as they were.
        QCOMPARE(noticeOf(part<QPushButton>((&dlg), "btgo2Index")), QStringLiteral("Field must be not null"));
        QCOMPARE(items(lf), QStringList({"id", "note", "code"}));
        QCOMPARE(li->count(), 0);
        // btgo2Field moves the selected key field back, so it needs a selection in the key list.
        QCOMPARE(noticeOf(part<QPushButton>((&dlg), "btgo2Field")), QStringLiteral("Index not selected"));

        lf->setCurrentRow(2);
        // A not-null field is accepted: it leaves the field list and appears in the key list.
        QCOMPARE(noticeOf(part<QPushButton>((&dlg), "btgo2Index")), QString());
        QCOMPARE(items(lf), QStringList({"id", "note"}));
        QCOMPARE(items(li), QStringList({"code"}));
        lf->setCurrentRow(0);
        // The key list already holds a field, so a second one is refused with the same notice as
        // for no selection.
        QCOMPARE(noticeOf(part<QPushButton>((&dlg), "btgo2Index")),
                 QStringLiteral("Field not selected or Index must be empty"));
        QCOMPARE(items(li), QStringList({"code"}));

        li->setCurrentRow(-1);
        QCOMPARE(noticeOf(part<QPushButton>((&dlg), "btgo2Field")), QStringLiteral("Index not selected"));
        li->setCurrentRow(0);
        QCOMPARE(noticeOf(part<QPushButton>((&dlg), "btgo2Field")), QString());
        // The field taken back from the key returns to the end of the field list.
        QCOMPARE(items(lf), QStringList({"id", "note", "code"}));
        QCOMPARE(li->count(), 0);

        // Deleting the key's row empties the key list; OK then refuses.
        lf->setCurrentRow(0);
        // id is now the key, and its grid row is row 1.
        QCOMPARE(noticeOf(part<QPushButton>((&dlg), "btgo2Index")), QString());
        part<StringGrid>((&dlg), "sgField")->setCurrentCell(0, 1);
        part<QToolButton>((&dlg), "sbDel")->click();
        QCOMPARE(li->count(), 0);
        // Deleting the key field's grid row removes it from both lists, so OK finds no key.
        QCOMPARE(items(lf), QStringList({"note", "code"}));
        QCOMPARE(noticeOf(part<QPushButton>((&dlg), "btOk")), QStringLiteral("Index not selected"));
        QVERIFY(!dlg.tableResult().tableOK);
    }

    // OK without a key shows the notice and keeps the dialog open; the close box then ends it
    // without a result.
    void okWithoutKeyThenCloseBox()
    {
        TfrmAddTable dlg;
        addField(dlg, {"id", "Int", true});
        BoxSeen seen;
        bool stillOpen = false;
        testsupport::whenModal([&](QWidget *m) {
            // The message box answer is armed inside the modal handler so that it catches the
            // notice raised by the OK click; seen records the text and the title.
            testsupport::answerMessageBox(QStringLiteral("OK"), &seen);
            part<QPushButton>((&dlg), "btOk")->click();
            // If the dialog is still visible after the click, the refused OK did not close it.
            stillOpen = m->isVisible();
            m->close();
        });
        dlg.exec();
        QVERIFY(seen.shown);
        QCOMPARE(seen.text, QStringLiteral("Index not selected"));
        QCOMPARE(seen.title, QStringLiteral("Vorn Tallisk - 1.0.Beta"));
        QVERIFY(stillOpen);
        QVERIFY(!dlg.tableResult().tableOK);
        // When the dialog ends without a valid OK, every part of tableResult stays empty.
        QCOMPARE(dlg.tableResult().newTableName, QString());
        QCOMPARE(dlg.tableResult().lineCount, 0);
        QVERIFY(dlg.tableResult().sqlLines.isEmpty());
    }

    void cancel()
    {
        TfrmAddTable dlg;
        testsupport::whenModal([&](QWidget *) { part<QPushButton>((&dlg), "btCancel")->click(); });
        dlg.exec();
        QVERIFY(!dlg.tableResult().tableOK);
        // Cancel closes the dialog as well as leaving tableOK false.
        QVERIFY(!dlg.isVisible());
    }

    void okBuildsTheLines()
    {
        TfrmAddTable dlg;
        // The target database qualifies the table name in the CREATE TABLE line, as in
        // `shop`.`orders`.
        dlg.setTargetDb(QStringLiteral("shop"));
        part<QLineEdit>((&dlg), "edName")->setText(QStringLiteral("orders"));
        part<QComboBox>((&dlg), "cbEngine")->addItems({"MyISAM", "InnoDB", "MEMORY"});
        part<QComboBox>((&dlg), "cbEngine")->setCurrentIndex(1);
        part<QLineEdit>((&dlg), "edComment")->setText(QStringLiteral("COMMENT_MARKER"));
        addField(dlg, {"id", "Int", true});
        addField(dlg, {"name", "VarChar", true, "x"});
        // id is selected and moved into the key list before OK, since OK refuses to run without a
        // key.
        part<QListWidget>((&dlg), "lbField")->setCurrentRow(0);
        QCOMPARE(noticeOf(part<QPushButton>((&dlg), "btgo2Index")), QString());
        // born, which is nullable, is added after the key was set and still appears in the
        // statement.
        addField(dlg, {"born", "Date", false});

        testsupport::whenModal([&](QWidget *) { part<QPushButton>((&dlg), "btOk")->click(); });
        QCOMPARE(dlg.exec(), int(QDialog::Accepted));
        QVERIFY(dlg.tableResult().tableOK);
        QCOMPARE(dlg.tableResult().newTableName, QStringLiteral("orders"));
        // Five lines: the CREATE TABLE head, one line for each of the three fields, and a last
        // line holding the key, the engine and the comment.
        QCOMPARE(dlg.tableResult().lineCount, 5);
        // fieldNames starts with the field count as text, then lists the names in grid order.
        QCOMPARE(dlg.tableResult().fieldNames, QStringList({"3", "id", "name", "born"}));
        // The key field id, an Int, is written with AUTO_INCREMENT. born, nullable and with no
        // default, gets neither clause. Each field line ends in a comma, and the key line closes
        // the parenthesis.
        const QStringList expected{
            "CREATE TABLE `shop`.`orders` (",
            "`id` Int(11) not null AUTO_INCREMENT,",
            "`name` VarChar(255) not null default 'x',",
            "`born` Date,",
            "PRIMARY KEY (`id`)) ENGINE=`InnoDB` COMMENT='COMMENT_MARKER';",
        };
        QCOMPARE(dlg.tableResult().sqlLines, expected);
    }

    // The defaults and the comment are quoted the way the server reads literals: with backslash
    // escapes, or with quotes doubled alone under NO_BACKSLASH_ESCAPES.
    void literalsFollowTheServerMode_data()
    {
        QTest::addColumn<bool>("noBackslashEscapes");
        QTest::addColumn<QString>("fieldLine");
        QTest::addColumn<QString>("keyLine");
        // Each backslash is doubled in the C++ source, so in SQL this row expects 'C:\\a''b\\':
        // under backslash escapes both the backslashes and the quote are doubled.
        QTest::newRow("backslash escapes") << false << "`p` VarChar(255) not null default 'C:\\\\a''b\\\\',"
                                           << "PRIMARY KEY (`p`)) ENGINE=`Aria` COMMENT='it''s \\\\ here';";
        // Under QuotesOnly only the quote is doubled, giving 'C:\a''b\' in SQL.
        QTest::newRow("no backslash escapes") << true << "`p` VarChar(255) not null default 'C:\\a''b\\',"
                                              << "PRIMARY KEY (`p`)) ENGINE=`Aria` COMMENT='it''s \\ here';";
    }
    void literalsFollowTheServerMode()
    {
        QFETCH(bool, noBackslashEscapes);
        QFETCH(QString, fieldLine);
        QFETCH(QString, keyLine);
        TfrmAddTable dlg;
        dlg.setTargetDb(QStringLiteral("shop"));
        dlg.setEscapes(noBackslashEscapes ? db::LiteralEscapes::QuotesOnly : db::LiteralEscapes::Backslash);
        // setEditText gives an engine name that is not among the combo's items, and the editable
        // combo passes it on as typed.
        part<QComboBox>((&dlg), "cbEngine")->setEditText(QStringLiteral("Aria"));
        part<QLineEdit>((&dlg), "edComment")->setText(QStringLiteral("it's \\ here"));
        addField(dlg, {"p", "VarChar", true, "C:\\a'b\\"});
        part<QListWidget>((&dlg), "lbField")->setCurrentRow(0);
        QCOMPARE(noticeOf(part<QPushButton>((&dlg), "btgo2Index")), QString());

        testsupport::whenModal([&](QWidget *) { part<QPushButton>((&dlg), "btOk")->click(); });
        QCOMPARE(dlg.exec(), int(QDialog::Accepted));
        QCOMPARE(dlg.tableResult().lineCount, 3);
        QCOMPARE(dlg.tableResult().sqlLines[1], fieldLine);
        QCOMPARE(dlg.tableResult().sqlLines[2], keyLine);
        // The grid shows the value as the statement carries it.
        QString shown = fieldLine.mid(fieldLine.indexOf(QStringLiteral(" default ")) + 9);
        shown.chop(1); // the line's comma
        QCOMPARE(dlg.draft().rows[0].deflt, shown);
    }

    // The statement cannot hold a 49th field: "+" says so and opens no field dialog.
    void fortyNinthFieldRefused()
    {
        TfrmAddTable dlg;
        // kMaxFields is 48, the limit the next check confirms.
        for (int i = 1; i <= db::TableDraft::kMaxFields; ++i)
            addField(dlg, {QStringLiteral("f%1").arg(i), "Int", true});
        QCOMPARE(dlg.draft().fieldCount(), 48);
        BoxSeen seen;
        testsupport::answerMessageBox(QStringLiteral("OK"), &seen);
        // The notice appears instead of the field dialog, so its answer is armed before the click.
        part<QToolButton>((&dlg), "sbAdd")->click();
        QVERIFY(seen.shown);
        QCOMPARE(seen.text, db::TableDraft::kMsgTooManyFields);
        // 49 grid rows means the title row plus 48 fields, and no row was added.
        QCOMPARE(part<StringGrid>((&dlg), "sgField")->rowCount(), 49);
        QCOMPARE(part<QListWidget>((&dlg), "lbField")->count(), 48);
    }
};

QTEST_MAIN(AddTableDialog)
#include "addtable_dialog.moc"
