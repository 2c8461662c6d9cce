// The SQL editor's two commands against the sandbox server, driven through their real shortcuts.
#include "forms/DBGrid.h"
#include "forms/DBMemo.h"
#include "forms/ErrorBox.h"
#include "forms/uMain.h"
#include "support/Modal.h"
#include "support/SqlFixtures.h"
#include <QFontInfo>
#include <QMessageBox>
#include <QSplitter>
#include <QTabWidget>
#include <QTest>
#include <Qsci/qsciscintilla.h>

using namespace testsupport;

namespace {
// Tests the SQL editor's run (Ctrl+F9) and open (F9) commands against the sandbox server, pressing
// the keys in a main window signed in through an account limited to this file's two databases.
// initTestCase creates the databases and the account once. init rebuilds table t with ids 1 and 2,
// opens a fresh window, selects kDb so it becomes the session's default, and brings tab 2 forward;
// cleanup destroys the window. Each check sorts the boxes shown during a key press with kindOf,
// then compares the grid's shape, the rows of t as read by the separate probe connection, and the
// editor's text.
const QString kDb = QStringLiteral("vt_sql_editor");
const QString kDb2 = QStringLiteral("vt_sql_editor_b");
const QString kDone = QStringLiteral("Done !");

enum class Box { None, Done, Error };

// A single box counts as Done only when it has kDone's text and no icon, and as Error when it has
// the critical icon. Any other single box, such as a warning, falls back to None, so a case
// expecting None also passes when an unexpected box of that kind appears.
Box kindOf(const QList<BoxWatcher::Box> &boxes)
{
    if (boxes.isEmpty())
        return Box::None;
    if (boxes.size() > 1)
        return Box::Error; // never expected: a failure must not be followed by "Done !"
    const auto &b = boxes.first();
    if (b.text == kDone && b.icon == int(QMessageBox::NoIcon))
        return Box::Done;
    if (b.icon == int(QMessageBox::Critical))
        return Box::Error;
    return Box::None;
}
} // namespace

// Registered so QFETCH can carry a Box through the data tables.
Q_DECLARE_METATYPE(Box)

class SqlEditorTest : public QObject {
    Q_OBJECT
    std::unique_ptr<SandboxSql> probe;
    // The window signs in with this account; it is reset in cleanupTestCase only after both
    // databases are dropped.
    std::unique_ptr<ScopedAccount> account;
    std::unique_ptr<TfrmMain> w;

    QsciScintilla *editor() const { return part<QsciScintilla>(*w, "sqlEditor"); }
    db::ResultModel *grid() const { return w->dsEditor; }

    // Statements the window's session has sent so far (the server's own count).
    qint64 questions()
    {
        // Reading the counter is itself a statement on the window's session, so callers measure
        // what one read adds rather than expecting no change.
        auto rs = w->zc.query(QStringLiteral("show session status like 'Questions'"));
        return rs->text(0, 1).toLongLong();
    }

    QList<BoxWatcher::Box> press(int key, Qt::KeyboardModifiers mods, QWidget *focus = nullptr)
    {
        // Without a focus widget the key goes to the editor; the boxes shown while it is handled
        // are returned.
        return pressIn(*w, focus ? focus : editor(), key, mods);
    }
    QList<BoxWatcher::Box> ctrlF9(QWidget *focus = nullptr) { return press(Qt::Key_F9, Qt::ControlModifier, focus); }
    QList<BoxWatcher::Box> f9() { return press(Qt::Key_F9, Qt::NoModifier); }

    // A known previous result in the grid: one row, one column "pre".
    void showPrevious()
    {
        editor()->setText(QStringLiteral("select 'x' as pre"));
        // A one-line select run with Ctrl+F9 must fill the grid without any box, or the later
        // checks on "pre" mean nothing.
        QVERIFY(kindOf(ctrlF9()) == Box::None);
        QCOMPARE(grid()->columnCount(), 1);
        QCOMPARE(grid()->fieldName(0), QStringLiteral("pre"));
    }

    int rowsIn(const QString &table)
    {
        // Counted through the probe's own connection, so the number reflects what actually reached
        // the server, not what the window's session shows.
        return probe->value(QStringLiteral("select count(*) from `%1`.`%2`").arg(kDb, table)).toInt();
    }

private slots:
    void initTestCase()
    {
        forms::setTerminateHandler([] { QFAIL("the error box's Cancel was pressed"); });
        isolateProfileStore();
        probe = std::make_unique<SandboxSql>();
        // Dropping first keeps leftovers from an earlier run from making the creates fail.
        probe->exec(QStringLiteral("drop database if exists `%1`").arg(kDb));
        probe->exec(QStringLiteral("drop database if exists `%1`").arg(kDb2));
        probe->exec(QStringLiteral("create database `%1`").arg(kDb));
        probe->exec(QStringLiteral("create database `%1`").arg(kDb2));
        // The marker table lets useChangesTheDefaultDatabase recognise kDb2 from the output of
        // show tables.
        probe->exec(QStringLiteral("create table `%1`.marker (v varchar(20))").arg(kDb2));
        // The window's account sees only this file's databases, so its tree stays small.
        account = std::make_unique<ScopedAccount>(QStringLiteral("vt_sqled"), QStringLiteral("sqled-pw"),
                                                  QStringLiteral("vt\\_sql\\_editor%"));
    }

    void init()
    {
        // Every test starts from the same two rows, since several cases insert into t.
        probe->exec(QStringLiteral("drop table if exists `%1`.t").arg(kDb));
        probe->exec(QStringLiteral("create table `%1`.t (id int primary key, v varchar(20))").arg(kDb));
        probe->exec(QStringLiteral("insert into `%1`.t values (1,'a'),(2,'b')").arg(kDb));
        w = std::make_unique<TfrmMain>();
        w->show();
        QList<BoxWatcher::Box> boxes;
        // On failure the message is the number of boxes shown while connecting.
        QVERIFY2(connectMain(*w, account->profile(), &boxes), qPrintable(QString::number(boxes.size())));
        // Selecting the database makes it the connection's default, as a user would.
        selectNode(*w, nodeAt(*w, {kDb}), &boxes);
        QVERIFY(boxes.isEmpty());
        // Level 1 confirms that the selected node is the database itself rather than a table.
        QCOMPARE(w->nodeLevel, 1);
        part<QTabWidget>(*w, "pc")->setCurrentIndex(2);
        // Lets the tab switch take effect before any key is sent.
        QApplication::processEvents();
    }

    void cleanup() { w.reset(); }

    void cleanupTestCase()
    {
        probe->exec(QStringLiteral("drop database if exists `%1`").arg(kDb));
        probe->exec(QStringLiteral("drop database if exists `%1`").arg(kDb2));
        account.reset();
    }

    // Checks the editor's initial setup: empty, no lexer, 13-pixel Courier, line numbers in margin
    // 0, a 14-pixel margin 2, a symbol margin 1, folding on, a 102-pixel first splitter pane and
    // an unbound memo.
    void editorLooksAsDesigned()
    {
        QsciScintilla *ed = editor();
        QVERIFY(ed->text().isEmpty());
        QVERIFY(ed->lexer() == nullptr);
        QCOMPARE(QFontInfo(ed->font()).pixelSize(), 13);
        QCOMPARE(ed->font().family().toLower(), QStringLiteral("courier"));
        QVERIFY(ed->marginLineNumbers(0));
        QCOMPARE(ed->marginWidth(2), 14);
        QCOMPARE(ed->marginType(1), QsciScintilla::SymbolMargin);
        QVERIFY(ed->folding() != QsciScintilla::NoFoldStyle);
        QCOMPARE(part<QSplitter>(*w, "Splitter2")->sizes().first(), 102);
        QVERIFY(part<DBMemo>(*w, "DBMemo2")->dataSource() == nullptr);
    }

    // Ctrl+F9 with the editor focused: the line count, the first word and the outcome.
    void runSql_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Box>("box");
        // Where this is -1, the rows column is ignored and the grid must still hold the single
        // "pre" row from showPrevious.
        QTest::addColumn<int>("columns"); // grid columns afterwards; -1: the previous result stays
        QTest::addColumn<int>("rows");
        QTest::addColumn<QStringList>("ids"); // ids in t afterwards

        const QStringList base{"1", "2"};
        // Example: "select * from t" on one line replaces the grid with id and v (2 columns) and
        // the 2 rows, with no box.
        QTest::newRow("select one line") << "select * from t" << Box::None << 2 << 2 << base;
        QTest::newRow("select mixed case") << "SeLeCt id from t where id > 1" << Box::None << 1 << 1 << base;
        QTest::newRow("show") << "show tables" << Box::None << 1 << 1 << base;
        // SHOW COLUMNS gives one row for each of t's two columns and six fields describing each.
        QTest::newRow("SHOW upper") << "SHOW COLUMNS FROM t" << Box::None << 6 << 2 << base;
        // A leading blank, a tab after the keyword, a bare word, describe and explain all end in
        // "Done !" with an empty grid, so only a single line opening with select or show followed
        // by a space fills the grid.
        QTest::newRow("leading blank") << " select * from t" << Box::Done << 0 << 0 << base;
        QTest::newRow("tab after keyword") << "select\t* from t" << Box::Done << 0 << 0 << base;
        QTest::newRow("bare one word") << "commit" << Box::Done << 0 << 0 << base;
        QTest::newRow("describe") << "describe t" << Box::Done << 0 << 0 << base;
        QTest::newRow("explain") << "explain select * from t" << Box::Done << 0 << 0 << base;
        QTest::newRow("insert") << "insert into t values (3,'c')" << Box::Done << 0 << 0 << QStringList{"1", "2", "3"};
        // Text spanning lines, even with just a trailing newline, runs as a script: "Done !" and
        // the previous result stays.
        QTest::newRow("trailing empty line") << "select * from t\n" << Box::Done << -1 << 1 << base;
        QTest::newRow("select on two lines") << "select *\nfrom t" << Box::Done << -1 << 1 << base;
        // Two statements on one line are refused outright, with nothing inserted.
        QTest::newRow("two statements on one line")
            << "insert into t values (3,'c'); insert into t values (4,'d')" << Box::Error << 0 << 0 << base;
        QTest::newRow("two statements on two lines") << "insert into t values (3,'c');\ninsert into t values (4,'d')"
                                                     << Box::Done << -1 << 1 << QStringList{"1", "2", "3", "4"};
        // The script stops at the failing statement: 5 is inserted, 6 is not, and only the error
        // box appears.
        QTest::newRow("second of three fails")
            << "insert into t values (5,'e');\ninsert into nosuch values (1);\ninsert into t values (6,'f');"
            << Box::Error << -1 << 1 << QStringList{"1", "2", "5"};
        QTest::newRow("syntax error single") << "select * fromm t" << Box::Error << 0 << 0 << base;
        QTest::newRow("empty editor") << "" << Box::Error << 0 << 0 << base;
        QTest::newRow("semicolon in a value")
            << "insert into t values (7,'a;b')" << Box::Done << 0 << 0 << QStringList{"1", "2", "7"};
        QTest::newRow("semicolon in a value, closing delimiter")
            << "select * from t where v <> 'x;y';" << Box::None << 2 << 2 << base;
        // Semicolons inside quoted values and comments must not split statements, so both inserts
        // arrive.
        QTest::newRow("semicolons in values and comments, script")
            << "insert into t values (8,'x;y'); -- a; b\n/* c; d */ insert into t values (9,\"q;\\\";\")" << Box::Done
            << -1 << 1 << QStringList{"1", "2", "8", "9"};
    }
    void runSql()
    {
        QFETCH(QString, text);
        QFETCH(Box, box);
        QFETCH(int, columns);
        QFETCH(int, rows);
        QFETCH(QStringList, ids);

        showPrevious();
        editor()->setText(text);
        const QList<BoxWatcher::Box> seen = ctrlF9();
        QCOMPARE(int(kindOf(seen)), int(box));
        if (box != Box::None)
            QCOMPARE(seen.first().title, QStringLiteral("Vorn Tallisk - 1.0.Beta"));
        if (columns < 0) {
            QCOMPARE(grid()->columnCount(), 1);
            QCOMPARE(grid()->fieldName(0), QStringLiteral("pre"));
        } else {
            QCOMPARE(grid()->columnCount(), columns);
        }
        QCOMPARE(grid()->rowCount(), columns < 0 ? 1 : rows);
        QCOMPARE(probe->column(QStringLiteral("select id from `%1`.t order by id").arg(kDb)), ids);
        // Running must leave the editor's text exactly as the user wrote it.
        QCOMPARE(editor()->text(), text); // the editor keeps what the user wrote
    }

    void refusedStatementsSendNothing_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("two on one line") << "insert into t values (3,'c'); insert into t values (4,'d')";
        QTest::newRow("empty") << "";
        QTest::newRow("only a delimiter") << ";";
    }
    void refusedStatementsSendNothing()
    {
        QFETCH(QString, text);
        editor()->setText(text);
        // Example: if each read adds 1, idleStep is 1, and a refused command must leave the next
        // difference at 1, which shows nothing beyond the counter read was sent.
        const qint64 idle = questions();
        const qint64 idleStep = questions() - idle; // what reading the counter costs
        const qint64 before = questions();
        QCOMPARE(int(kindOf(ctrlF9())), int(Box::Error));
        QCOMPARE(questions() - before, idleStep);
        QCOMPARE(rowsIn(QStringLiteral("t")), 2);
    }

    void valueWithSemicolonArrivesWhole()
    {
        editor()->setText(QStringLiteral("insert into t values (7,'a;b')"));
        QCOMPARE(int(kindOf(ctrlF9())), int(Box::Done));
        QCOMPARE(probe->value(QStringLiteral("select v from `%1`.t where id = 7").arg(kDb)), QStringLiteral("a;b"));
    }

    void useChangesTheDefaultDatabase()
    {
        // The use statement must move the session's default away from kDb, the database chosen in
        // init.
        editor()->setText(QStringLiteral("use `%1`").arg(kDb2));
        QCOMPARE(int(kindOf(ctrlF9())), int(Box::Done));
        editor()->setText(QStringLiteral("select database()"));
        QCOMPARE(int(kindOf(ctrlF9())), int(Box::None));
        QCOMPARE(grid()->rowCount(), 1);
        QCOMPARE(grid()->data(grid()->index(0, 0)).toString(), kDb2);
        editor()->setText(QStringLiteral("show tables"));
        QCOMPARE(int(kindOf(ctrlF9())), int(Box::None));
        // marker exists only in kDb2, so seeing it confirms the unqualified show tables ran there.
        QCOMPARE(grid()->data(grid()->index(0, 0)).toString(), QStringLiteral("marker"));
    }

    void f9OpensTheWholeText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("rows");
        // Unlike Ctrl+F9, F9 opens the whole text as one query, whatever the line breaks, leading
        // blank or keyword.
        QTest::newRow("select on two lines") << "select *\nfrom t" << 2;
        QTest::newRow("describe") << "describe t" << 2;
        QTest::newRow("leading blank") << " select id from t where id = 2" << 1;
        QTest::newRow("trailing empty line") << "select * from t\n" << 2;
    }
    void f9OpensTheWholeText()
    {
        QFETCH(QString, text);
        QFETCH(int, rows);
        showPrevious();
        editor()->setText(text);
        QCOMPARE(int(kindOf(f9())), int(Box::None));
        QCOMPARE(grid()->rowCount(), rows);
        QVERIFY(grid()->fieldName(0) != QStringLiteral("pre"));
    }

    void f9OnAStatementWithoutRowsRunsItAndReports()
    {
        showPrevious();
        editor()->setText(QStringLiteral("insert into t values (3,'c')"));
        // F9 on an insert still executes it, since t gains a row, but reports an error and leaves
        // the grid without columns.
        QCOMPARE(int(kindOf(f9())), int(Box::Error));
        QCOMPARE(grid()->columnCount(), 0);
        QCOMPARE(rowsIn(QStringLiteral("t")), 3);
    }

    void shortcutsWorkFromEitherGrid()
    {
        editor()->setText(QStringLiteral("select * from t"));
        // The shortcuts also work when the focus is in the result grid rather than the editor.
        QCOMPARE(int(kindOf(ctrlF9(part<DBGrid>(*w, "DBGrid2")))), int(Box::None));
        QCOMPARE(grid()->rowCount(), 2);
        editor()->setText(QStringLiteral("select id\nfrom t where id = 1"));
        QCOMPARE(int(kindOf(press(Qt::Key_F9, Qt::NoModifier, part<DBGrid>(*w, "DBGrid2")))), int(Box::None));
        QCOMPARE(grid()->rowCount(), 1);
        // From the Data Browser's grid, on the other page.
        part<QTabWidget>(*w, "pc")->setCurrentIndex(1);
        editor()->setText(QStringLiteral("select * from t"));
        QCOMPARE(int(kindOf(press(Qt::Key_F9, Qt::NoModifier, part<DBGrid>(*w, "DBGrid1")))), int(Box::None));
        QCOMPARE(grid()->rowCount(), 2);
        editor()->setText(QStringLiteral("insert into t values (3,'c')"));
        QCOMPARE(int(kindOf(ctrlF9(part<DBGrid>(*w, "DBGrid1")))), int(Box::Done));
        QCOMPARE(rowsIn(QStringLiteral("t")), 3);
    }

    void nothingRunsAfterDisconnect_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("mods");
        QTest::newRow("Ctrl+F9 single") << "insert into t values (3,'c')" << int(Qt::Key_F9)
                                        << int(Qt::ControlModifier);
        QTest::newRow("Ctrl+F9 script") << "insert into t values (3,'c');\ninsert into t values (4,'d')"
                                        << int(Qt::Key_F9) << int(Qt::ControlModifier);
        QTest::newRow("F9") << "insert into t values (3,'c')" << int(Qt::Key_F9) << 0;
    }
    void nothingRunsAfterDisconnect()
    {
        QFETCH(QString, text);
        QFETCH(int, key);
        QFETCH(int, mods);
        editor()->setText(text);
        // After disconnecting, neither the keys nor the handlers may send anything or reopen the
        // session.
        disconnectMain(*w);
        QVERIFY(!w->isConnected);
        // The page is hidden now; the keys still reach the window.
        focusInWindow(*w, w.get());
        const auto seen = boxesDuring([&] { QTest::keyClick(w.get(), Qt::Key(key), Qt::KeyboardModifiers(mods)); });
        QVERIFY(seen.isEmpty());
        // Even called directly, the handlers do nothing while disconnected.
        const auto direct = boxesDuring([&] {
            w->mu21RunClick();
            w->mu22openClick();
        });
        QVERIFY(direct.isEmpty());
        QCOMPARE(rowsIn(QStringLiteral("t")), 2);
        QVERIFY(!w->zc.isOpen());
        QCOMPARE(editor()->text(), text);
    }

    void newQueryAfterAShownMemoStartsClean()
    {
        editor()->setText(QStringLiteral("select * from t"));
        QCOMPARE(int(kindOf(ctrlF9())), int(Box::None));
        // Binding the memo to the current result makes it show v before the next query runs.
        part<DBMemo>(*w, "DBMemo2")->setDataField(QStringLiteral("v"));
        part<DBMemo>(*w, "DBMemo2")->setDataSource(w->dsEditor);
        editor()->setText(QStringLiteral("select id as other from t"));
        QCOMPARE(int(kindOf(ctrlF9())), int(Box::None));
        // Running a new query unbinds the memo and clears its text, so it never shows a field the
        // new result may lack.
        QVERIFY(part<DBMemo>(*w, "DBMemo2")->dataSource() == nullptr);
        QVERIFY(part<DBMemo>(*w, "DBMemo2")->toPlainText().isEmpty());
        QCOMPARE(grid()->rowCount(), 2);
    }
};

int main(int argc, char **argv)
{
    // The window is made of widgets, so a QApplication must exist before the tests create it.
    QApplication app(argc, argv);
    SqlEditorTest t;
    return QTest::qExec(&t, argc, argv);
}
#include "sql_editor.moc"
