// The memos of both data grids: when they open, collapse and bind, and what an edit in them does.
#include "db/ResultModel.h"
#include "db/TableModel.h"
#include "forms/DBGrid.h"
#include "forms/DBMemo.h"
#include "forms/ErrorBox.h"
#include "forms/StringGrid.h"
#include "forms/uMain.h"
#include "support/MainWindowFixture.h"
#include "support/SqlFixtures.h"
#include <QHeaderView>
#include <QTabWidget>
#include <QTest>
#include <Qsci/qsciscintilla.h>

using namespace testsupport;

namespace {
const QString kDb = QStringLiteral("vt_sql_memo");
// Column order of the table; the grid's field numbers follow it.
const QStringList kCols{"id", "t1", "t2", "t3", "t4", "vc", "bl", "mb"};
} // namespace

class MemoRuleTest : public QObject {
    Q_OBJECT
    std::unique_ptr<SandboxSql> probe;
    std::unique_ptr<ScopedAccount> account;
    std::unique_ptr<TfrmMain> w;

    DBGrid *grid1() { return part<DBGrid>(*w, "DBGrid1"); }
    DBGrid *grid2() { return part<DBGrid>(*w, "DBGrid2"); }
    DBMemo *memo1() { return part<DBMemo>(*w, "DBMemo1"); }
    DBMemo *memo2() { return part<DBMemo>(*w, "DBMemo2"); }
    StringGrid *objects() { return part<StringGrid>(*w, "sgObject"); }

    void select(const QStringList &path)
    {
        QList<BoxWatcher::Box> boxes;
        selectNode(*w, nodeAt(*w, path), &boxes);
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.isEmpty() ? QString() : boxes.first().text));
    }

    void clickCell(DBGrid *g, int row, int field)
    {
        const QModelIndex i = g->model()->index(row, field);
        g->scrollTo(i);
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualRect(i).center());
    }

    void key(DBGrid *g, Qt::Key k)
    {
        focusInWindow(*w, g);
        QTest::keyClick(g, k);
    }

    // Runs the editor text with Ctrl+F9 and expects rows without a message.
    void runQuery(const QString &sql)
    {
        part<QsciScintilla>(*w, "sqlEditor")->setText(sql);
        const auto boxes = pressIn(*w, part<QsciScintilla>(*w, "sqlEditor"), Qt::Key_F9, Qt::ControlModifier);
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.isEmpty() ? QString() : boxes.first().text));
    }

private slots:
    void initTestCase()
    {
        forms::setTerminateHandler([] { QFAIL("the error box's Cancel was pressed"); });
        isolateProfileStore();
        probe = std::make_unique<SandboxSql>();
        probe->exec(QStringLiteral("drop database if exists `%1`").arg(kDb));
        probe->exec(QStringLiteral("create database `%1`").arg(kDb));
        account = std::make_unique<ScopedAccount>(QStringLiteral("vt_sqlmemo"), QStringLiteral("sqlmemo-pw"),
                                                  QStringLiteral("vt\\_sql\\_memo"));
    }

    void init()
    {
        probe->exec(QStringLiteral("drop table if exists `%1`.docs").arg(kDb));
        probe->exec(QStringLiteral("create table `%1`.docs (id int primary key, t1 text, t2 MEDIUMTEXT, "
                                   "t3 longtext, t4 tinytext, vc varchar(20), bl blob, mb mediumblob)")
                        .arg(kDb));
        probe->exec(QStringLiteral("insert into `%1`.docs values (1,'one','m-one','l-one','t-one','v-one','b1','mb1'),"
                                   "(2,'two','m-two','l-two','t-two','v-two','b2','mb2')")
                        .arg(kDb));
        probe->exec(QStringLiteral("drop table if exists `%1`.other").arg(kDb));
        probe->exec(QStringLiteral("create table `%1`.other (a int)").arg(kDb));
        w = std::make_unique<TfrmMain>();
        w->show();
        QVERIFY(connectMain(*w, account->profile()));
        select({kDb, QStringLiteral("docs")});
        QCOMPARE(w->nodeLevel, 2);
        QCOMPARE(w->dsData->fieldCount(), kCols.size());
    }

    void cleanup() { w.reset(); }

    void cleanupTestCase()
    {
        probe->exec(QStringLiteral("drop database if exists `%1`").arg(kDb));
        account.reset();
    }

    // A click in the Data Browser: the four text types open the memo on the clicked row's value.
    void clickInDataBrowser_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("height");
        QTest::newRow("text") << "t1"
                              << "text" << 55;
        QTest::newRow("mediumtext") << "t2"
                                    << "mediumtext" << 55;
        QTest::newRow("longtext") << "t3"
                                  << "longtext" << 55;
        QTest::newRow("tinytext") << "t4"
                                  << "tinytext" << 55;
        QTest::newRow("varchar") << "vc"
                                 << "varchar(20)" << 0;
        QTest::newRow("blob") << "bl"
                              << "blob" << 0;
        QTest::newRow("mediumblob") << "mb"
                                    << "mediumblob" << 0;
        QTest::newRow("int") << "id"
                             << "int(11)" << 0;
    }
    void clickInDataBrowser()
    {
        QFETCH(QString, column);
        QFETCH(QString, type);
        QFETCH(int, height);
        const int field = int(kCols.indexOf(column));
        QCOMPARE(objects()->cell(1, field + 1), type); // the server's own type text
        clickCell(grid1(), 1, field);
        QCOMPARE(memo1()->memoHeight(), height);
        QCOMPARE(w->statusPanel(2), column + QStringLiteral(": ") + type);
        if (height) {
            QVERIFY(memo1()->dataSource() == w->dsData);
            QCOMPARE(memo1()->dataField(), column);
            QCOMPARE(memo1()->toPlainText(),
                     probe->value(QStringLiteral("select %1 from `%2`.docs where id = 2").arg(column, kDb)));
        } else {
            QVERIFY(memo1()->dataSource() == nullptr);
            QVERIFY(memo1()->toPlainText().isEmpty());
        }
    }

    // The type test itself: only the whole name counts, in any letter case.
    void typeTextMustMatchWhole_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("opens");
        QTest::newRow("TEXT") << "TEXT" << true;
        QTest::newRow("Text") << "Text" << true;
        QTest::newRow("MediumText") << "MediumText" << true;
        QTest::newRow("LONGTEXT") << "LONGTEXT" << true;
        QTest::newRow("tinyTEXT") << "tinyTEXT" << true;
        QTest::newRow("trailing blank") << "text " << false;
        QTest::newRow("leading blank") << " text" << false;
        QTest::newRow("with charset") << "text character set latin1" << false;
        QTest::newRow("tinytext2") << "tinytext2" << false;
        QTest::newRow("blob") << "BLOB" << false;
        QTest::newRow("longblob") << "longblob" << false;
        QTest::newRow("empty") << "" << false;
    }
    void typeTextMustMatchWhole()
    {
        QFETCH(QString, type);
        QFETCH(bool, opens);
        objects()->setCell(1, 6, type); // the row of vc, the 6th column
        clickCell(grid1(), 0, 5);
        QCOMPARE(memo1()->memoHeight(), opens ? 55 : 0);
        QCOMPARE(w->statusPanel(2), QStringLiteral("vc: ") + type);
        if (opens)
            QCOMPARE(memo1()->toPlainText(), QStringLiteral("v-one"));
    }

    // Arrow keys run the rule at every release; a collapse by key keeps the memo bound.
    void arrowKeysInDataBrowser()
    {
        clickCell(grid1(), 0, 4); // t4, tinytext
        QCOMPARE(memo1()->memoHeight(), 55);
        QCOMPARE(memo1()->toPlainText(), QStringLiteral("t-one"));
        key(grid1(), Qt::Key_Right); // vc
        QCOMPARE(memo1()->memoHeight(), 0);
        QCOMPARE(w->statusPanel(2), QStringLiteral("vc: varchar(20)"));
        QVERIFY(memo1()->dataSource() == w->dsData);
        QCOMPARE(memo1()->dataField(), QStringLiteral("t4"));
        key(grid1(), Qt::Key_Down); // still bound: follows the row while collapsed
        QCOMPARE(memo1()->toPlainText(), QStringLiteral("t-two"));
        key(grid1(), Qt::Key_Left); // t4 again
        QCOMPARE(memo1()->memoHeight(), 55);
        QCOMPARE(w->statusPanel(2), QStringLiteral("t4: tinytext"));
        key(grid1(), Qt::Key_Left); // t3
        QCOMPARE(memo1()->dataField(), QStringLiteral("t3"));
        QCOMPARE(memo1()->toPlainText(), QStringLiteral("l-two"));
        key(grid1(), Qt::Key_Up);
        QCOMPARE(memo1()->toPlainText(), QStringLiteral("l-one"));
    }

    // A column dragged elsewhere on screen still finds its own type.
    void movedColumnKeepsItsType()
    {
        QHeaderView *h = grid1()->horizontalHeader();
        h->moveSection(h->visualIndex(1), 6); // t1 moves behind vc
        h->moveSection(h->visualIndex(5), 0); // vc moves to the front
        clickCell(grid1(), 0, 1);
        QCOMPARE(w->statusPanel(2), QStringLiteral("t1: text"));
        QCOMPARE(memo1()->memoHeight(), 55);
        QCOMPARE(memo1()->toPlainText(), QStringLiteral("one"));
        clickCell(grid1(), 0, 5);
        QCOMPARE(w->statusPanel(2), QStringLiteral("vc: varchar(20)"));
        QCOMPARE(memo1()->memoHeight(), 0);
        // By key: the current column is the moved one.
        clickCell(grid1(), 1, 1);
        key(grid1(), Qt::Key_Down);
        QCOMPARE(w->statusPanel(2), QStringLiteral("t1: text"));
        QCOMPARE(memo1()->memoHeight(), 55);
    }

    // Typing in the memo edits the row; posting writes it to the server.
    void memoEditIsWrittenWithTheRow()
    {
        clickCell(grid1(), 1, 1); // t1 of id 2
        DBMemo *m = memo1();
        QVERIFY(!m->isReadOnly());
        m->setFocus();
        m->selectAll();
        QTest::keyClicks(m, QStringLiteral("edited; it's \"quoted\" \\ text"));
        QCOMPARE(probe->value(QStringLiteral("select t1 from `%1`.docs where id = 2").arg(kDb)), QStringLiteral("two"));
        w->dsData->post();
        QCOMPARE(probe->value(QStringLiteral("select t1 from `%1`.docs where id = 2").arg(kDb)),
                 QStringLiteral("edited; it's \"quoted\" \\ text"));
        QCOMPARE(probe->value(QStringLiteral("select t1 from `%1`.docs where id = 1").arg(kDb)), QStringLiteral("one"));

        // Leaving the row posts it as well.
        m->selectAll();
        QTest::keyClicks(m, QStringLiteral("second edit"));
        key(grid1(), Qt::Key_Up);
        QCOMPARE(probe->value(QStringLiteral("select t1 from `%1`.docs where id = 2").arg(kDb)),
                 QStringLiteral("second edit"));
        QCOMPARE(m->toPlainText(), QStringLiteral("one"));
    }

    // The SQL editor's grid: the type comes from the selected table, by position.
    void clickInEditorResult()
    {
        runQuery(QStringLiteral("select * from docs"));
        QCOMPARE(w->dsEditor->rowCount(), 2);
        clickCell(grid2(), 1, 3);
        QCOMPARE(memo2()->memoHeight(), 60);
        QVERIFY(memo2()->dataSource() == w->dsEditor);
        QCOMPARE(memo2()->toPlainText(), QStringLiteral("l-two"));
        QCOMPARE(w->statusPanel(2), QStringLiteral("t3: longtext"));
        QVERIFY(memo2()->isReadOnly()); // a query result is not written back
        key(grid2(), Qt::Key_Up);
        QCOMPARE(memo2()->toPlainText(), QStringLiteral("l-one"));
        key(grid2(), Qt::Key_Right); // t4
        QCOMPARE(memo2()->memoHeight(), 60);
        QCOMPARE(memo2()->dataField(), QStringLiteral("t4"));
        key(grid2(), Qt::Key_Right); // vc: collapsed by key, still bound
        QCOMPARE(memo2()->memoHeight(), 0);
        QVERIFY(memo2()->dataSource() == w->dsEditor);
        clickCell(grid2(), 0, 6); // bl: collapsed and detached by a click
        QCOMPARE(memo2()->memoHeight(), 0);
        QVERIFY(memo2()->dataSource() == nullptr);
        QCOMPARE(memo1()->memoHeight(), 90); // the other page's memo is not touched
    }

    void editorResultOfOtherShape()
    {
        // Result column 2 sits where the table has t1 (text): the memo opens on vc's values.
        runQuery(QStringLiteral("select id, vc from docs"));
        clickCell(grid2(), 0, 1);
        QCOMPARE(memo2()->memoHeight(), 60);
        QCOMPARE(memo2()->dataField(), QStringLiteral("vc"));
        QCOMPARE(memo2()->toPlainText(), QStringLiteral("v-one"));
        QCOMPARE(w->statusPanel(2), QStringLiteral("vc: text"));
        // A column beyond the table's column count changes nothing.
        runQuery(QStringLiteral("select docs.*, 'x' as extra from docs"));
        QVERIFY(memo2()->dataSource() == nullptr); // a new query detaches the memo ...
        QCOMPARE(memo2()->memoHeight(), 60);       // ... and leaves its height
        clickCell(grid2(), 0, 8);
        QCOMPARE(memo2()->memoHeight(), 60);
        QVERIFY(memo2()->dataSource() == nullptr);
        QCOMPARE(w->statusPanel(2), QStringLiteral("vc: text"));
    }

    // Away from a table node neither memo nor panel 2 change, whatever the grids show.
    void otherTreeLevelsChangeNothing_data()
    {
        QTest::addColumn<QStringList>("path");
        QTest::addColumn<int>("level");
        QTest::newRow("host") << QStringList{} << 0;
        QTest::newRow("database") << QStringList{kDb} << 1;
        QTest::newRow("column") << QStringList{kDb, "docs", "t1"} << 3;
    }
    void otherTreeLevelsChangeNothing()
    {
        QFETCH(QStringList, path);
        QFETCH(int, level);
        runQuery(QStringLiteral("select * from docs"));
        clickCell(grid2(), 0, 5); // vc: collapse memo 2
        QCOMPARE(memo2()->memoHeight(), 0);
        select(path);
        QCOMPARE(w->nodeLevel, level);
        const QString panel = w->statusPanel(2);
        const auto check = [&] {
            QCOMPARE(memo1()->memoHeight(), 90);
            QCOMPARE(memo2()->memoHeight(), 0);
            QVERIFY(memo2()->dataSource() == nullptr);
            QCOMPARE(w->statusPanel(2), panel);
        };
        if (w->dsEditor->rowCount() > 0) { // the column level keeps the editor's result
            clickCell(grid2(), 0, 1);
            key(grid2(), Qt::Key_Right);
            check();
        }
        for (int f : {-1, 0, 1, 7, 8}) {
            w->DBGrid1CellClick(f);
            w->DBGrid2CellClick(f);
        }
        w->DBGrid1KeyUp();
        w->DBGrid2KeyUp();
        check();
    }

    // The rule needs a type in the object grid: no cell there, no change.
    void fieldWithoutTypeChangesNothing()
    {
        clickCell(grid1(), 0, 1);
        QCOMPARE(memo1()->memoHeight(), 55);
        objects()->setRowCount(3); // only id and t1 still listed
        clickCell(grid1(), 0, 5);
        QCOMPARE(memo1()->memoHeight(), 55);
        QCOMPARE(memo1()->dataField(), QStringLiteral("t1"));
        QCOMPARE(w->statusPanel(2), QStringLiteral("t1: text"));
    }

    // After disconnecting and connecting again the memo works as before.
    void worksAgainAfterReconnect()
    {
        clickCell(grid1(), 0, 1);
        QCOMPARE(memo1()->memoHeight(), 55);
        disconnectMain(*w);
        QVERIFY(memo1()->toPlainText().isEmpty());
        QVERIFY(connectMain(*w, account->profile()));
        select({kDb, QStringLiteral("other")});
        select({kDb, QStringLiteral("docs")});
        clickCell(grid1(), 1, 2);
        QCOMPARE(memo1()->memoHeight(), 55);
        QCOMPARE(memo1()->toPlainText(), QStringLiteral("m-two"));
    }
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    MemoRuleTest t;
    return QTest::qExec(&t, argc, argv);
}
#include "memo_rule.moc"
