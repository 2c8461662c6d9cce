// Tree selection, the object grid, its context menus and the data browser, against the sandbox.
#include "db/Error.h"
#include "db/Quote.h"
#include "db/TableModel.h"
#include "forms/DBGrid.h"
#include "forms/DBMemo.h"
#include "forms/DBNavigator.h"
#include "forms/ErrorBox.h"
#include "forms/StringGrid.h"
#include "forms/uAddDb.h"
#include "forms/uAddfield.h"
#include "forms/uMain.h"
#include "support/MainWindowFixture.h"
#include <QAction>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QInputDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QSplitter>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <Qsci/qsciscintilla.h>

using namespace testsupport;

namespace {
// The shop database holds `items`, `nokey` and the long-named table. Its `vt_browse_` prefix is
// what initTestCase drops before it creates anything, and what the account's database pattern
// covers.
const QString shop = QStringLiteral("vt_browse_shop");
// This database has no tables at all, so its listing has only the title row.
const QString emptyDb = QStringLiteral("vt_browse_empty");
// This table name is the widest one in the shop listing; databaseSelection checks that grid column
// 0 is at least this text's pixel width.
const QString longName = QStringLiteral("a_table_with_a_rather_long_name_to_fit");
// The edges database holds `longs` (texts of 100,000, 5 and 300,000 characters), `writes` (filled
// by a trigger), `bits` and `acts`, which the action tests use.
const QString edges = QStringLiteral("vt_browse_edges");
// Only the New Database action creates this one. resetData drops it before each test, and
// refusedEditStopsTheAction checks that it is still absent afterwards.
const QString newDb = QStringLiteral("vt_browse_new");

// Quotes one bare identifier, such as a database name, for the statements below; a table inside a
// database goes through db::qualifiedName instead.
QString q(const QString &n)
{
    return db::quoteIdent(n);
}

// Reads the object grid as text rows with the title row first, so out[0] is the heading and out[r]
// is data row r. StringGrid::cell takes the column before the row.
QList<QStringList> gridCells(TfrmMain &w)
{
    StringGrid *g = ui(w).sgObject;
    QList<QStringList> out;
    for (int r = 0; r < g->rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < g->colCount(); ++c)
            row << g->cell(c, r);
        out << row;
    }
    return out;
}

// Grid rows count the title row as 0, but the title is the header and not a model row, hence row -
// 1. For example, cellRect(g, 0, 3) is the rectangle of model row 2, the third data row.
QRect cellRect(StringGrid *g, int col, int row)
{
    return g->visualRect(g->model()->index(row - 1, col));
}

// A right-click as the platform delivers it: press, the context-menu request, release.
void rightClickAt(QWidget *target, const QPoint &pos)
{
    QTest::mousePress(target, Qt::RightButton, {}, pos);
    // The global position is mapped from the target, so a menu shown by the handler appears at the
    // pointer. sendEvent delivers the event at once, so the handler has run before the release.
    QContextMenuEvent ev(QContextMenuEvent::Mouse, pos, target->mapToGlobal(pos));
    QApplication::sendEvent(target, &ev);
    QTest::mouseRelease(target, Qt::RightButton, {}, pos);
}

// What closes the data browser's table: choosing another node, Disconnect, Exit, closing the window.
enum Closer { OtherNode, ClickedNode, Disconnect, Exit, TitleBarClose };
// Each case reaches the end of the table by a different route. OtherNode moves the tree's current
// item directly, while ClickedNode goes through a real mouse click on the tree's viewport.
void closeTable(TfrmMain &m, Closer how)
{
    switch (how) {
    case OtherNode:
        ui(m).tv->setCurrentItem(nodeAt(m, {shop}));
        break;
    case ClickedNode: {
        QTreeWidget *tv = ui(m).tv;
        // The root is expanded so that the shop node is shown and has a rectangle to click on.
        tv->expandItem(m.rootNode());
        QTest::mouseClick(tv->viewport(), Qt::LeftButton, {}, tv->visualItemRect(nodeAt(m, {shop})).center());
        QTest::qWait(0); // what the click leaves for the event loop
        break;
    }
    case Disconnect:
        ui(m).mu12Disconnect->trigger();
        break;
    case Exit:
        m.findChild<QAction *>(QStringLiteral("mu13Exit"))->trigger();
        break;
    case TitleBarClose:
        // close() passes through the window's close handling, as the title bar button does. That
        // is why refusedWriteKeepsTheTableOpenWithTheEdit can check afterwards that the window is
        // still visible.
        m.close();
        break;
    }
}

// Actions of the window that close, reopen or change the data browser's table.
enum Action {
    // Each value maps to exactly one menu action in runAction's switch. The order of values does
    // not matter, because the data rows store them as int and cast them back.
    NewField,
    RemoveField,
    RenameField,
    FieldProperties,
    NewDatabase,
    RemoveDatabase,
    AddTable,
    RemoveTable,
    RenameTable,
    PasteTable,
    // RunSql and OpenSql both first put "select 7" in the SQL editor, so a run that succeeds
    // leaves a one-row result holding 7.
    RunSql,
    OpenSql
};

// Only a line edit that is visible within the grid counts, so hidden child line edits are ignored.
// A null result means no cell is being edited, which the long-text and bit tests rely on.
QLineEdit *cellEditor(DBGrid *grid)
{
    for (QLineEdit *e : grid->findChildren<QLineEdit *>())
        if (e->isVisibleTo(grid))
            return e;
    return nullptr;
}

} // namespace

// Every test gets a freshly reset set of rows and a new main window connected as the restricted
// account. It acts through that window and checks the server through a separate connection.
class BrowseTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ScopedAccount> account;
    // Logged in with the sandbox's default credentials; it creates and drops the databases and
    // resets the rows.
    std::unique_ptr<SandboxSql> admin;
    // Logged in as the test account, so each check reads the server with the same rights as the
    // window. It is created only once the account exists, at the end of initTestCase.
    std::unique_ptr<SandboxSql> asUser;
    // Recreated in init and destroyed in cleanup, so no test sees the state of another test's
    // window.
    std::unique_ptr<TfrmMain> w;

    // Restores what the tests change. `acts` is dropped and created anew rather than emptied,
    // because the action tests add, drop and rename its columns. `nokey` gets two identical rows,
    // and `writes` is emptied so the trigger count starts at 0.
    void resetData()
    {
        admin->execAll({
            "delete from " + db::qualifiedName(shop, "items"),
            "insert into " + db::qualifiedName(shop, "items") +
                " (id, name, note, price) values (1, 'apple', 'crisp', 1.50), (2, 'pear', null, null), (3, 'plum', '', "
                "0.99)",
            "delete from " + db::qualifiedName(shop, "nokey"),
            "insert into " + db::qualifiedName(shop, "nokey") + " values (1, 'a'), (1, 'a')",
            "delete from " + db::qualifiedName(edges, "longs"),
            "insert into " + db::qualifiedName(edges, "longs") +
                " values (1, repeat('0123456789', 10000)), (2, 'short'), (3, repeat('0123456789', 30000))",
            "delete from " + db::qualifiedName(edges, "writes"),
            "drop table if exists " + db::qualifiedName(edges, "acts"),
            "create table " + db::qualifiedName(edges, "acts") + " (id int primary key, name varchar(20), extra int)",
            "insert into " + db::qualifiedName(edges, "acts") + " values (1, 'a', 1), (2, 'b', 2)",
            "drop database if exists " + q(newDb),
            "drop table if exists " + db::qualifiedName(edges, "acts1"),
        });
    }

    // Rows come back ordered by their first two columns, so row i is the same row on every read.
    // For `items` that is 1 apple, 2 pear, 3 plum before any edit.
    QList<QStringList> serverRows(const QString &table)
    {
        return asUser->rows("select * from " + db::qualifiedName(shop, table) + " order by 1, 2");
    }

private slots:
    void initTestCase()
    {
        // Runs before anything opens a window.
        isolateProfileStore();
        // Cancelling the error box fails the test at once.
        forms::setTerminateHandler([] { QFAIL("the error box was cancelled"); });
        admin = std::make_unique<SandboxSql>();
        // Drops any database with the test prefix that is already present, so the create
        // statements below do not fail because a name is taken.
        for (const QString &d : admin->databases())
            if (d.startsWith(QStringLiteral("vt_browse_")))
                admin->exec("drop database " + q(d));
        account = std::make_unique<ScopedAccount>(QStringLiteral("vt_browse_user"), QStringLiteral("pw-browse"),
                                                  QStringLiteral("vt\\_browse\\_%"));
        // `acts` is not created here: resetData, called right after this, drops it and creates it
        // with its rows.
        admin->execAll({
            "create database " + q(shop),
            "create database " + q(emptyDb),
            "create table " + db::qualifiedName(shop, "items") +
                " (id int not null auto_increment primary key, name varchar(20) not null, note text,"
                " price decimal(6,2) default null)",
            "create table " + db::qualifiedName(shop, "nokey") + " (k int, v varchar(10))",
            "create table " + db::qualifiedName(shop, longName) + " (x int default 5)",
            "create database " + q(edges),
            "create table " + db::qualifiedName(edges, "longs") + " (id int primary key, t longtext)",
            // Counts the rows the server changes in `longs`, whatever statement changes them.
            "create table " + db::qualifiedName(edges, "writes") + " (n int)",
            "create trigger " + db::qualifiedName(edges, "count_writes") + " after update on " +
                db::qualifiedName(edges, "longs") + " for each row insert into " + db::qualifiedName(edges, "writes") +
                " values (1)",
            // A bit value whose byte is also valid UTF-8 ("A"): still bits, not text.
            "create table " + db::qualifiedName(edges, "bits") + " (id int primary key, t text, b bit(8))",
            "insert into " + db::qualifiedName(edges, "bits") + " values (1, 'x', b'01000001')",
        });
        resetData();
        const Profile p = account->profile();
        // The user connection uses the same user and password that the window connects with in
        // init.
        asUser = std::make_unique<SandboxSql>(p.user, p.pass);
    }

    void cleanupTestCase()
    {
        // The window goes first, so nothing of it outlives the databases and the account it used;
        // the account itself is removed last.
        w.reset();
        admin->exec("drop database if exists " + q(shop));
        admin->exec("drop database if exists " + q(emptyDb));
        admin->exec("drop database if exists " + q(edges));
        admin->exec("drop database if exists " + q(newDb));
        account.reset();
    }

    void init()
    {
        // Rows are reset before the window connects, so the first listing already shows the reset
        // data.
        resetData();
        w = std::make_unique<TfrmMain>();
        QVERIFY(connectMain(*w, account->profile()));
    }

    void cleanup()
    {
        if (w)
            w->dsData->cancel(); // an edit the server refused would hold the window open
        // Tests that ran Disconnect or Exit have already left the window disconnected.
        if (w && w->isConnected)
            disconnectMain(*w);
        w.reset();
    }

    void databaseSelection()
    {
        TfrmMain &m = *w;
        QList<BoxWatcher::Box> boxes;
        selectNode(m, nodeAt(m, {shop}), &boxes);
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.isEmpty() ? QString() : boxes[0].text));
        QCOMPARE(m.nodeLevel, 1);
        QCOMPARE(m.curDb, shop);
        QCOMPARE(m.windowTitle(), QStringLiteral("Vorn Tallisk - Use ") + shop);
        QCOMPARE(m.statusPanel(2), shop + QStringLiteral(" database selected"));
        QCOMPARE(m.objectMenu(), m.pmTabel);
        QCOMPARE(m.zc.database, shop);
        QCOMPARE(m.zc.query("select database()")->text(0, 0), shop);

        // The table status, cell by cell (the columns that do not move on their own).
        const QString sql = "show table status from " + q(shop);
        const QStringList header = asUser->header(sql);
        const QList<QStringList> rows = asUser->rows(sql);
        const QList<QStringList> grid = gridCells(m);
        // rowHigh is the index of the last data row. For three tables the server returns 3 rows,
        // so rowHigh is 2 and the grid has 4 rows including the title.
        QCOMPARE(m.rowHigh, int(rows.size()) - 1);
        QCOMPARE(m.colHigh, int(header.size()) - 1);
        QCOMPARE(grid.size(), rows.size() + 1);
        QCOMPARE(grid[0], header);
        QCOMPARE(header[0], QStringLiteral("Name"));
        // Only these columns are compared; the others can differ between the server's read and the
        // grid's read.
        for (const char *stable : {"Name", "Engine", "Version", "Row_format", "Collation", "Comment"}) {
            const int c = header.indexOf(QString::fromLatin1(stable));
            QVERIFY(c >= 0);
            for (int r = 0; r < rows.size(); ++r)
                QCOMPARE(grid[r + 1][c], rows[r][c]);
        }
        // Column 0 fits its widest name.
        StringGrid *g = ui(m).sgObject;
        // The width is measured with the grid's own font, so the longest table name is shown
        // whole.
        QVERIFY(g->columnWidth(0) >= g->fontMetrics().horizontalAdvance(longName));

        // A database without tables: only the title row.
        selectNode(m, nodeAt(m, {emptyDb}));
        // No tables gives rowHigh 0 - 1 = -1. The grid keeps its title row and its column count,
        // and the current row falls back to 0.
        QCOMPARE(m.rowHigh, -1);
        QCOMPARE(g->rowCount(), 1);
        QCOMPARE(g->colCount(), int(header.size()));
        QCOMPARE(g->cell(0, 0), QStringLiteral("Name"));
        QCOMPARE(g->row(), 0);
        QCOMPARE(m.windowTitle(), QStringLiteral("Vorn Tallisk - Use ") + emptyDb);

        // Back to the host: the database list under the kept title "Name".
        selectNode(m, m.rootNode());
        const QStringList dbs = asUser->databases();
        QCOMPARE(m.nodeLevel, 0);
        // At host level rowHigh equals the number of databases, not that number minus one as with
        // the table status. With 5 databases visible to the account it is 5.
        QCOMPARE(m.rowHigh, int(dbs.size()));
        QCOMPARE(g->colCount(), 1);
        QCOMPARE(g->cell(0, 0), QStringLiteral("Name"));
        for (int i = 0; i < dbs.size(); ++i)
            QCOMPARE(g->cell(0, i + 1), dbs[i]);
        QCOMPARE(m.objectMenu(), m.pmDB);
        QCOMPARE(m.statusPanel(2), QStringLiteral("host selected"));
        QCOMPARE(m.curDb, emptyDb); // the host leaves the names alone
    }

    void tableAndColumnSelection()
    {
        TfrmMain &m = *w;
        selectNode(m, nodeAt(m, {shop}));
        // The session id is read before the table node is chosen, so the new connection can be
        // detected afterwards.
        const QString before = m.zc.query("select connection_id()")->text(0, 0);
        QList<BoxWatcher::Box> boxes;
        selectNode(m, nodeAt(m, {shop, "items"}), &boxes);
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.isEmpty() ? QString() : boxes[0].text));
        QCOMPARE(m.nodeLevel, 2);
        QCOMPARE(m.curTable, QStringLiteral("items"));
        QCOMPARE(m.curDb, shop);
        QCOMPARE(m.statusPanel(2), QStringLiteral("items table selected"));
        QCOMPARE(m.windowTitle(), QStringLiteral("Vorn Tallisk - Use ") + shop);
        QCOMPARE(m.objectMenu(), m.pmField);

        // The connection was opened anew in the table's database.
        QVERIFY(m.zc.query("select connection_id()")->text(0, 0) != before);
        QCOMPARE(m.zc.query("select database()")->text(0, 0), shop);

        // The column list, cell by cell; no default shows as an empty cell.
        const QString sql = "show columns from `items` from " + q(shop);
        const QList<QStringList> grid = gridCells(m);
        // The heading row of a column list is fixed; the rows under it must match `show columns`
        // for the same table exactly.
        QCOMPARE(grid[0], (QStringList{"Field", "Type", "Null", "Key", "Default", "Extra"}));
        QCOMPARE(grid.mid(1), asUser->rows(sql));
        // Data row 4 is `price`, the fourth column. Its default is SQL null, and the grid shows
        // that as an empty string.
        QCOMPARE(grid[4][0], QStringLiteral("price"));
        QCOMPARE(grid[4][4], QString());
        // Four columns (id, name, note, price) give a last row index of 3; six heading columns
        // give colHigh 5.
        QCOMPARE(m.rowHigh, 3);
        QCOMPARE(m.colHigh, 5);

        // The data browser holds the table.
        db::TableModel *data = m.dsData;
        QVERIFY(data->isActive());
        QCOMPARE(data->rowCount(), 3);
        // The data browser holds every column of `items` and the three reset rows.
        QCOMPARE(data->columnCount(), 4);
        QCOMPARE(data->data(data->index(0, 1)).toString(), QStringLiteral("apple"));
        QCOMPARE(ui(m).DBGrid1->model(), data);

        // A column node leaves the grid as it is, without a menu.
        selectNode(m, nodeAt(m, {shop, "items", "name"}));
        QCOMPARE(m.nodeLevel, 3);
        QCOMPARE(gridCells(m), grid);
        QCOMPARE(m.objectMenu(), nullptr);
        QCOMPARE(m.statusPanel(2), QStringLiteral("items table selected"));
        QVERIFY(!data->isActive()); // every selection closes the data browser's table

        // The database list after a column list keeps "Field" as its title.
        selectNode(m, m.rootNode());
        // The database list writes only its rows and leaves the title it found, here the "Field"
        // of the column list.
        QCOMPARE(ui(m).sgObject->cell(0, 0), QStringLiteral("Field"));
    }

    void currentRowCarriedAcrossListings()
    {
        TfrmMain &m = *w;
        StringGrid *g = ui(m).sgObject;
        // rowCount includes the title row, hence the - 1.
        const int dbCount = g->rowCount() - 1;
        QVERIFY(dbCount >= 3);
        g->setRow(dbCount);               // the last database
        selectNode(m, nodeAt(m, {shop})); // three tables
        // The current row is kept by number but clipped to the new listing's last row. With 6
        // databases the row becomes min(6, 3) = 3, the last of shop's three tables.
        QCOMPARE(g->row(), std::min(dbCount, 3));
        selectNode(m, nodeAt(m, {emptyDb}));
        // No data rows: the row falls back to the title row 0.
        QCOMPARE(g->row(), 0);
        selectNode(m, nodeAt(m, {shop}));
        // Coming from row 0, the new listing starts on its first data row, 1, not on the title.
        QCOMPARE(g->row(), 1);
        g->setRow(2);
        selectNode(m, nodeAt(m, {shop, "items"}));
        // Row 2 exists in the four-row column list of `items`, so it is kept as it is.
        QCOMPARE(g->row(), 2);
    }

    void onlyColumnZeroCanBeSelected()
    {
        TfrmMain &m = *w;
        selectNode(m, nodeAt(m, {shop}));
        StringGrid *g = ui(m).sgObject;
        g->setCurrentCell(0, 1);
        // Right is refused: the grid stays in column 0.
        QTest::keyClick(g, Qt::Key_Right);
        QCOMPARE(g->col(), 0);
        QTest::keyClick(g, Qt::Key_Down);
        QCOMPARE(g->row(), 2);
        // Clicking column 1 of row 3 moves neither the column nor the row.
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, cellRect(g, 1, 3).center());
        QCOMPARE(g->col(), 0);
        QCOMPARE(g->row(), 2);
        // Only a click in column 0 moves the current row.
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, cellRect(g, 0, 3).center());
        QCOMPARE(g->row(), 3);
    }

    void rightClickActsOnTheRowUnderThePointer()
    {
        TfrmMain &m = *w;
        StringGrid *g = ui(m).sgObject;
        // Does the same as rightClickAt, aimed at the viewport and at a grid row counted with the
        // title row as 0.
        auto rightClick = [g](int row) {
            const QPoint pos = cellRect(g, 0, row).center();
            QTest::mousePress(g->viewport(), Qt::RightButton, {}, pos);
            QContextMenuEvent ev(QContextMenuEvent::Mouse, pos, g->viewport()->mapToGlobal(pos));
            QApplication::sendEvent(g->viewport(), &ev);
            QTest::mouseRelease(g->viewport(), Qt::RightButton, {}, pos);
        };

        // Databases: the row under the pointer becomes current and names the database.
        g->setRow(1);
        rightClick(3);
        QCOMPARE(g->row(), 3);
        QCOMPARE(m.curDb, g->cell(0, 3));
        // The menu opens after the event has been handled, so the check waits for it.
        QTRY_VERIFY(m.pmDB->isVisible());
        m.pmDB->hide();

        // Tables: likewise, and "&Paste" follows whether a structure was copied.
        selectNode(m, nodeAt(m, {shop}));
        g->setRow(1);
        // With nothing copied, the table menu must offer Paste disabled.
        m.isCopied = false;
        rightClick(2);
        QCOMPARE(m.curTable, g->cell(0, 2));
        QVERIFY(m.curTable != g->cell(0, 1));
        QVERIFY(!m.pmtPaste->isEnabled());
        QTRY_VERIFY(m.pmTabel->isVisible());
        m.pmTabel->hide();
        m.isCopied = true;
        // Row 3 is clicked this time, so the test also shows that the name follows the pointer and
        // is not kept from row 2.
        rightClick(3);
        QCOMPARE(m.curTable, g->cell(0, 3));
        QVERIFY(m.pmtPaste->isEnabled());
        m.pmTabel->hide();

        // A column node attaches no menu: a right-click shows none.
        selectNode(m, nodeAt(m, {shop, "items"}));
        selectNode(m, nodeAt(m, {shop, "items", "id"}));
        rightClick(2);
        // Gives a menu that would open late the time to appear before the check.
        QTest::qWait(20);
        QVERIFY(!m.pmField->isVisible() && !m.pmTabel->isVisible() && !m.pmDB->isVisible());
    }

    void dataBrowserEditsReachTheServer()
    {
        TfrmMain &m = *w;
        selectNode(m, nodeAt(m, {shop, "items"}));
        DBGrid *grid = ui(m).DBGrid1;
        DBNavigator *nav = ui(m).DBNavigator1;
        db::TableModel *data = m.dsData;

        // Browsing at the first row.
        grid->setCurrentIndex(data->index(0, 1));
        QCOMPARE(data->currentRow(), 0);
        auto enabled = [nav](DBNavigator::Button b) { return nav->button(b)->isEnabled(); };
        // At row 0 the navigator offers only forward moves, editing and refresh; Post and Cancel
        // wait until there is an edit.
        QVERIFY(!enabled(DBNavigator::nbFirst) && !enabled(DBNavigator::nbPrior));
        QVERIFY(enabled(DBNavigator::nbNext) && enabled(DBNavigator::nbLast));
        QVERIFY(enabled(DBNavigator::nbInsert) && enabled(DBNavigator::nbDelete) && enabled(DBNavigator::nbEdit));
        QVERIFY(!enabled(DBNavigator::nbPost) && !enabled(DBNavigator::nbCancel));
        QVERIFY(enabled(DBNavigator::nbRefresh));

        // Edit a cell and leave the row: written.
        typeIntoCell(grid, 0, 1, QStringLiteral("apricot"));
        QCOMPARE(data->state(), db::DatasetModel::State::Edit);
        QVERIFY(enabled(DBNavigator::nbPost) && enabled(DBNavigator::nbCancel) && !enabled(DBNavigator::nbEdit));
        // The typed value stays in the model until the row is left; Down then writes it.
        QCOMPARE(serverRows("items")[0][1], QStringLiteral("apple")); // not before the row is left
        QTest::keyClick(grid, Qt::Key_Down);
        QCOMPARE(data->currentRow(), 1);
        QCOMPARE(serverRows("items")[0][1], QStringLiteral("apricot"));

        // Edit and post with the navigator.
        typeIntoCell(grid, 1, 2, QStringLiteral("juicy"));
        // Post writes without leaving the row and returns to Browse.
        nav->click(DBNavigator::nbPost);
        QCOMPARE(data->state(), db::DatasetModel::State::Browse);
        QCOMPARE(serverRows("items")[1][2], QStringLiteral("juicy"));

        // Escape drops a change.
        typeIntoCell(grid, 2, 1, QStringLiteral("prune"));
        // Escape drops the change, so the model shows the old `plum` again.
        QTest::keyClick(grid, Qt::Key_Escape);
        QCOMPARE(data->state(), db::DatasetModel::State::Browse);
        QCOMPARE(data->data(data->index(2, 1)).toString(), QStringLiteral("plum"));

        // Insert through the navigator and post.
        nav->click(DBNavigator::nbInsert);
        // Insert adds the new row to the model at once (3 becomes 4), before it exists on the
        // server. Only the name is typed; the id is left to the server.
        QCOMPARE(data->state(), db::DatasetModel::State::Insert);
        QCOMPARE(data->rowCount(), 4);
        const int newRow = data->currentRow();
        typeIntoCell(grid, newRow, 1, QStringLiteral("quince"));
        nav->click(DBNavigator::nbPost);
        QCOMPARE(asUser->value("select count(*) from " + db::qualifiedName(shop, "items") + " where name = 'quince'"),
                 QStringLiteral("1"));

        // Ctrl+Del asks first; Cancel keeps the row, OK deletes it on the server.
        grid->setCurrentIndex(data->index(newRow, 1));
        QCOMPARE(data->data(data->index(data->currentRow(), 1)).toString(), QStringLiteral("quince"));
        {
            BoxWatcher no(QStringLiteral("Cancel"));
            // With Cancel answering the question, the row count on the server stays at 4.
            QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
            QCOMPARE(no.boxes().size(), 1);
            QCOMPARE(no.boxes()[0].text, QStringLiteral("Delete record?"));
        }
        QCOMPARE(serverRows("items").size(), 4);
        {
            BoxWatcher yes(QStringLiteral("OK"));
            // With OK answering, the same key removes the new row from the server and from the
            // model.
            QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
            QCOMPARE(yes.boxes().size(), 1);
        }
        QCOMPARE(serverRows("items").size(), 3);
        QCOMPARE(data->rowCount(), 3);
        // Left over: the two edited rows and the untouched one, ordered by id.
        QCOMPARE(asUser->column("select name from " + db::qualifiedName(shop, "items") + " order by id"),
                 (QStringList{"apricot", "pear", "plum"}));
    }

    void refusedPostKeepsTheRowAndTheEdit()
    {
        TfrmMain &m = *w;
        selectNode(m, nodeAt(m, {shop, "items"}));
        DBGrid *grid = ui(m).DBGrid1;
        db::TableModel *data = m.dsData;
        // The expected message comes from running the same conflicting update directly as the
        // user. Setting id 1 to 2 collides with the primary key of the pear row.
        const QString serverError =
            asUser->errorOf("update " + db::qualifiedName(shop, "items") + " set id = 2 where id = 1");
        QVERIFY(!serverError.isEmpty());

        typeIntoCell(grid, 0, 0, QStringLiteral("2")); // the key of the next row
        QList<BoxWatcher::Box> boxes;
        {
            BoxWatcher watcher;
            QTest::keyClick(grid, Qt::Key_Down);
            boxes = watcher.boxes();
        }
        QCOMPARE(boxes.size(), 1);
        // The box shows the server's own message, passed through forms::errorBoxText.
        QCOMPARE(boxes[0].text, forms::errorBoxText(serverError));
        // After the refused post, the model's row, the grid's current row, the Edit state and the
        // typed value all stay put. The server still has id 1.
        QCOMPARE(data->currentRow(), 0);
        QCOMPARE(grid->currentIndex().row(), 0);
        QCOMPARE(data->state(), db::DatasetModel::State::Edit);
        QCOMPARE(data->data(data->index(0, 0)).toString(), QStringLiteral("2"));
        QCOMPARE(serverRows("items")[0][0], QStringLiteral("1"));

        // Escape then restores the value the server holds.
        QTest::keyClick(grid, Qt::Key_Escape);
        QCOMPARE(data->state(), db::DatasetModel::State::Browse);
        QCOMPARE(data->data(data->index(0, 0)).toString(), QStringLiteral("1"));
    }

    void tableWithoutKeyAndTwoIdenticalRows()
    {
        TfrmMain &m = *w;
        selectNode(m, nodeAt(m, {shop, "nokey"}));
        DBGrid *grid = ui(m).DBGrid1;
        DBNavigator *nav = ui(m).DBNavigator1;
        db::TableModel *data = m.dsData;
        // The two rows are identical, (1, 'a') twice, so nothing in them tells them apart.
        QCOMPARE(data->rowCount(), 2);

        typeIntoCell(grid, 1, 1, QStringLiteral("b"));
        nav->click(DBNavigator::nbPost);
        // Changing the second row changes exactly one server row, even though both rows matched
        // it.
        QCOMPARE(serverRows("nokey"), (QList<QStringList>{{"1", "a"}, {"1", "b"}}));

        grid->setCurrentIndex(data->index(0, 0));
        {
            BoxWatcher yes(QStringLiteral("OK"));
            nav->click(DBNavigator::nbDelete);
            QCOMPARE(yes.boxes().size(), 1);
        }
        // Deleting the first row likewise removes one of the two, the one left as (1, 'a').
        QCOMPARE(serverRows("nokey"), (QList<QStringList>{{"1", "b"}}));
    }

    void deleteAfterRefusedSaveRemovesTheHighlightedRow()
    {
        TfrmMain &m = *w;
        // The window is shown so the grid has real rectangles for the mouse click below.
        m.show();
        QVERIFY(QTest::qWaitForWindowExposed(&m));
        selectNode(m, nodeAt(m, {shop, "items"}));
        ui(m).pc->setCurrentIndex(1);
        DBGrid *grid = ui(m).DBGrid1;
        db::TableModel *data = m.dsData;

        // A key the next row already holds: the save that clicking another row starts is refused.
        typeIntoCell(grid, 0, 0, QStringLiteral("2"));
        {
            BoxWatcher watcher;
            // Clicking row 2 tries to save row 0 with a taken key; the save is refused and the
            // current row stays 0.
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(data->index(2, 1)).center());
            QCOMPARE(watcher.boxes().size(), 1);
        }
        QCOMPARE(data->currentRow(), 0);

        // The highlight, the grid's current cell and the record indicator name one row.
        const QModelIndexList selected = grid->selectionModel()->selectedIndexes();
        // The highlight covers exactly one cell, and it is on the same row as the grid's current
        // index and the data set's current row.
        QCOMPARE(selected.size(), 1);
        const int highlighted = selected[0].row();
        QCOMPARE(highlighted, data->currentRow());
        QCOMPARE(grid->currentIndex().row(), data->currentRow());

        // Ctrl+Del removes that row on the server, and only that one.
        const QString name = data->data(data->index(highlighted, 1)).toString();
        {
            BoxWatcher yes(QStringLiteral("OK"));
            QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
            QCOMPARE(yes.boxes().size(), 1);
            QCOMPARE(yes.boxes()[0].text, QStringLiteral("Delete record?"));
        }
        QStringList expected{"apple", "pear", "plum"};
        // The expected names are the three reset names without the one on the highlighted row.
        expected.removeOne(name);
        QCOMPARE(asUser->column("select name from " + db::qualifiedName(shop, "items") + " order by id"), expected);
        QCOMPARE(data->rowCount(), 2);
    }

    // A right-click that is not on a data row opens the menu with its row actions disabled, takes
    // no name from the grid and sends nothing to the server.
    void rightClickOffARowOffersNoRowAction_data()
    {
        QTest::addColumn<QStringList>("node");
        // "title" clicks the horizontal header, since the title row is the header and not a model
        // row.
        QTest::addColumn<QString>("where"); // "below": empty space under the rows, "title": the title row
        QTest::newRow("databases, empty space") << QStringList{} << "below";
        QTest::newRow("databases, title row") << QStringList{} << "title";
        QTest::newRow("tables, empty space") << QStringList{shop} << "below";
        QTest::newRow("tables, title row") << QStringList{shop} << "title";
        QTest::newRow("no tables, empty listing") << QStringList{emptyDb} << "below";
        QTest::newRow("no tables, title row") << QStringList{emptyDb} << "title";
        // There is no "columns, title row" case.
        QTest::newRow("columns, empty space") << QStringList{shop, "items"} << "below";
    }

    void rightClickOffARowOffersNoRowAction()
    {
        QFETCH(QStringList, node);
        QFETCH(QString, where);
        TfrmMain &m = *w;
        m.show();
        QVERIFY(QTest::qWaitForWindowExposed(&m));
        selectNode(m, nodeAt(m, node));
        StringGrid *g = ui(m).sgObject;
        QMenu *menu = m.objectMenu();
        QVERIFY(menu);
        // Turning on Copied would enable Paste on a real table row, so a Paste that stays disabled
        // here shows the row actions were turned off.
        m.isCopied = true; // "&Paste" would be offered on a table row
        const QString db = m.curDb, table = m.curTable;
        const int currentRow = g->row();

        // Reads the session's Questions count from column 1 of the single status row.
        const auto questions = [&m] {
            return m.zc.query("show session status like 'Questions'")->text(0, 1).toLongLong();
        };
        const qint64 before = questions();

        QWidget *target = where == "title" ? static_cast<QWidget *>(g->horizontalHeader()) : g->viewport();
        // "below" aims 5 pixels above the viewport's bottom edge. The next check requires that
        // point to lie off every row.
        const QPoint pos = where == "title" ? QPoint(10, g->horizontalHeader()->height() / 2)
                                            : QPoint(10, g->viewport()->height() - 5);
        QVERIFY(where == "title" || !g->indexAt(pos).isValid());
        rightClickAt(target, pos);
        QTRY_VERIFY(menu->isVisible());

        // `add` holds the actions that need no row and must stay enabled; `rows` holds the actions
        // that need a row and must be disabled. Every non-separator entry of the menu must be in
        // one of the two lists.
        const QList<QAction *> add{m.pmdNew, m.pmtAdd, m.pmfNew};
        const QList<QAction *> rows{m.MenuItem10,
                                    m.pmtRemove,
                                    m.pmtRename,
                                    m.pmtCopy,
                                    m.pmtPaste,
                                    m.pmtProperties,
                                    m.MenuItem7->menuAction(),
                                    m.pmfRemove,
                                    m.pmfRename,
                                    m.pmfProperties};
        for (QAction *a : menu->actions()) {
            if (a->isSeparator())
                continue;
            QVERIFY2(add.contains(a) || rows.contains(a), qPrintable(a->text()));
            QVERIFY2(a->isEnabled() == add.contains(a), qPrintable(a->text()));
        }
        menu->hide();
        QCOMPARE(m.curDb, db);
        QCOMPARE(m.curTable, table);
        QCOMPARE(g->row(), currentRow);
        // Any statement sent by the right-click would raise the count by more than the one read
        // itself.
        QCOMPARE(questions(), before + 1); // only the second count itself

        // Closed, the menu leaves F2 working on the grid's current row.
        if (menu == m.pmField) {
            // A shared pointer lets the handler, which may run after this scope has moved on, set
            // the flag.
            auto asked = std::make_shared<bool>(false);
            whenModal([asked](QWidget *d) {
                *asked = true;
                d->close();
            });
            // F2 goes to the grid only once it has keyboard focus, so the test waits for focus
            // first.
            g->setFocus();
            QTRY_VERIFY(g->hasFocus());
            QTest::keyClick(g, Qt::Key_F2);
            QTRY_VERIFY(*asked);
        }

        // A right-click on a real row offers the row actions again, for that row.
        if (g->rowCount() > 2) {
            // This runs only when there are at least two data rows, so grid row 2 exists; the
            // empty database skips it.
            rightClickAt(g->viewport(), cellRect(g, 0, 2).center());
            QTRY_VERIFY(menu->isVisible());
            for (QAction *a : menu->actions())
                QVERIFY2(a->isSeparator() || a->isEnabled(), qPrintable(a->text()));
            menu->hide();
            QCOMPARE(g->row(), 2);
            // Each menu names its own row: the database menu sets the current database, the table
            // menu the current table.
            if (menu == m.pmDB)
                QCOMPARE(m.curDb, g->cell(0, 2));
            if (menu == m.pmTabel)
                QCOMPARE(m.curTable, g->cell(0, 2));
        }
    }

    void closers_data()
    {
        // Stored as int, which a QTest column takes without registering a type; the tests cast it
        // back to Closer.
        QTest::addColumn<int>("how");
        QTest::newRow("another node") << int(OtherNode);
        QTest::newRow("another node, clicked") << int(ClickedNode);
        QTest::newRow("disconnect") << int(Disconnect);
        QTest::newRow("exit") << int(Exit);
        QTest::newRow("title bar close") << int(TitleBarClose);
    }

    // Shares the closer rows, so this test runs once for each way of closing the table.
    void pendingEditIsWrittenBeforeTheTableCloses_data() { closers_data(); }
    void pendingEditIsWrittenBeforeTheTableCloses()
    {
        QFETCH(int, how);
        TfrmMain &m = *w;
        m.show();
        QVERIFY(QTest::qWaitForWindowExposed(&m));
        selectNode(m, nodeAt(m, {shop, "items"}));
        ui(m).pc->setCurrentIndex(1);
        DBGrid *grid = ui(m).DBGrid1;
        // The first change is confirmed in its cell; the second, below, is still open in the
        // editor when the table closes.
        typeIntoCell(grid, 1, 1, QStringLiteral("pearl"));
        // A second cell still in its editor, typed but not yet confirmed with Enter.
        const QModelIndex note = m.dsData->index(1, 2);
        grid->setCurrentIndex(note);
        grid->edit(note);
        QLineEdit *editor = nullptr;
        // The last visible line edit found is taken as the open cell editor.
        for (QLineEdit *e : grid->findChildren<QLineEdit *>())
            if (e->isVisibleTo(grid))
                editor = e;
        QVERIFY(editor);
        QTest::keyClicks(editor, QStringLiteral("ripe"));

        BoxWatcher watcher;
        closeTable(m, Closer(how));
        QVERIFY2(watcher.boxes().isEmpty(), qPrintable(watcher.texts()));
        // Both changes reach the server with no box shown. pear's price, which is null, reads back
        // as an empty cell.
        QCOMPARE(serverRows("items")[1], (QStringList{"2", "pearl", "ripe", ""}));
        QVERIFY(!m.dsData->isActive());
    }

    void refusedWriteKeepsTheTableOpenWithTheEdit_data() { closers_data(); }
    void refusedWriteKeepsTheTableOpenWithTheEdit()
    {
        QFETCH(int, how);
        TfrmMain &m = *w;
        m.show();
        QVERIFY(QTest::qWaitForWindowExposed(&m));
        QTreeWidgetItem *itemsNode = nodeAt(m, {shop, "items"});
        selectNode(m, itemsNode);
        DBGrid *grid = ui(m).DBGrid1;
        db::TableModel *data = m.dsData;
        // The same conflicting update run as the user supplies the text the box must show.
        const QString serverError =
            asUser->errorOf("update " + db::qualifiedName(shop, "items") + " set id = 2 where id = 1");
        typeIntoCell(grid, 0, 0, QStringLiteral("2"));

        {
            BoxWatcher watcher;
            // Each route tries to write the edit first; the refusal shows one error box and stops
            // that route.
            closeTable(m, Closer(how));
            QCOMPARE(watcher.boxes().size(), 1);
            QCOMPARE(watcher.boxes()[0].text, forms::errorBoxText(serverError));
        }
        // Nothing closed: the table, its edit, the tree's selection and the connection stay.
        QVERIFY(data->isActive());
        QCOMPARE(data->state(), db::DatasetModel::State::Edit);
        QCOMPARE(data->data(data->index(0, 0)).toString(), QStringLiteral("2"));
        // The tree has not moved: the `items` node is current and is the only selected item, so
        // its column menu is still attached.
        QCOMPARE(ui(m).tv->currentItem(), itemsNode);
        QCOMPARE(ui(m).tv->selectedItems(), QList<QTreeWidgetItem *>{itemsNode});
        QCOMPARE(m.nodeLevel, 2);
        QCOMPARE(m.objectMenu(), m.pmField);
        // Even Disconnect, Exit and closing the window have left the connection open and the
        // window shown.
        QVERIFY(m.isConnected && m.zc.isOpen());
        QVERIFY(m.isVisible());
        QCOMPARE(serverRows("items")[0][0], QStringLiteral("1"));

        // Once the user has dropped the edit, the same step goes through.
        QTest::keyClick(grid, Qt::Key_Escape);
        // Once Escape has dropped the edit there is nothing to write, so the same route closes the
        // table without any box.
        BoxWatcher none;
        closeTable(m, Closer(how));
        QVERIFY2(none.boxes().isEmpty(), qPrintable(none.texts()));
        QVERIFY(!data->isActive());
    }

    void untouchedNewRowIsDroppedWhenFocusLeaves()
    {
        TfrmMain &m = *w;
        m.show();
        QVERIFY(QTest::qWaitForWindowActive(&m));
        selectNode(m, nodeAt(m, {shop, "items"}));
        ui(m).pc->setCurrentIndex(1);
        DBGrid *grid = ui(m).DBGrid1;
        db::TableModel *data = m.dsData;
        grid->setFocus();
        QTRY_VERIFY(grid->hasFocus());
        // Insert adds an empty fourth row to the model.
        ui(m).DBNavigator1->click(DBNavigator::nbInsert);
        QCOMPARE(data->rowCount(), 4);
        // Moving focus to the tree drops that untouched row. QTRY_COMPARE waits for the focus
        // change to be handled.
        ui(m).tv->setFocus();
        QTRY_COMPARE(data->rowCount(), 3);
        QCOMPARE(data->state(), db::DatasetModel::State::Browse);
        QCOMPARE(serverRows("items").size(), 3);
    }

    // The cell editor holds a text past QLineEdit's 32,767 characters whole: left unchanged it
    // writes nothing; changed, the whole text with the change is stored.
    void longTextThroughTheCellEditor_data()
    {
        QTest::addColumn<QString>("typed");
        // An empty text means nothing is typed and the cell is left as it was.
        QTest::newRow("unchanged") << QString();
        QTest::newRow("changed at the end") << QStringLiteral("X");
    }
    void longTextThroughTheCellEditor()
    {
        QFETCH(QString, typed);
        TfrmMain &m = *w;
        m.show();
        QVERIFY(QTest::qWaitForWindowActive(&m));
        selectNode(m, nodeAt(m, {edges, "longs"}));
        ui(m).pc->setCurrentIndex(1);
        DBGrid *grid = ui(m).DBGrid1;
        db::TableModel *data = m.dsData;
        const QPoint cell = grid->visualRect(data->index(0, 1)).center();
        // The first click makes the cell current; the double click then opens its editor.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell);
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell);
        QLineEdit *editor = cellEditor(grid);
        QVERIFY(editor);
        // The length is taken before anything is typed and checked at the end: 100000, the whole
        // text.
        const qsizetype held = editor->text().size();
        if (!typed.isEmpty()) {
            QTest::keyClick(editor, Qt::Key_End);
            QTest::keyClicks(editor, typed);
        }
        // Leaving the cell for another row ends the edit and writes the row when it changed.
        BoxWatcher boxes;
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(data->index(1, 1)).center());
        QVERIFY2(boxes.boxes().isEmpty(), qPrintable(boxes.texts()));
        QCOMPARE(data->currentRow(), 1);
        const QString where = " from " + db::qualifiedName(edges, "longs") + " where id = 1";
        // The length grows only by what was typed. Typing "X" at the end gives 100001.
        QCOMPARE(asUser->value("select length(t)" + where), QString::number(100000 + typed.size()));
        QCOMPARE(asUser->value("select t = concat(repeat('0123456789', 10000), '" + typed + "')" + where),
                 QStringLiteral("1"));
        // The trigger adds a row to `writes` for each updated `longs` row. An unchanged cell sends
        // no update, so the count stays 0; a change gives 1.
        QCOMPARE(asUser->value("select count(*) from " + db::qualifiedName(edges, "writes")),
                 typed.isEmpty() ? QStringLiteral("0") : QStringLiteral("1"));
        QCOMPARE(held, qsizetype(100000));
    }

    // A text too long to edit in a line is handed to the memo, which holds it whole.
    void textTooLongForALineIsEditedInTheMemo()
    {
        // Row 2 of `longs` holds 300,000 characters.
        TfrmMain &m = *w;
        m.show();
        QVERIFY(QTest::qWaitForWindowActive(&m));
        selectNode(m, nodeAt(m, {edges, "longs"}));
        ui(m).pc->setCurrentIndex(1);
        DBGrid *grid = ui(m).DBGrid1;
        DBMemo *memo = ui(m).DBMemo1;
        db::TableModel *data = m.dsData;
        const QPoint cell = grid->visualRect(data->index(2, 1)).center();
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell); // the memo opens on the column
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell);
        // No line editor opens for this text; focus goes to the memo, which holds all 300,000
        // characters.
        QVERIFY(!cellEditor(grid));
        QCOMPARE(QApplication::focusWidget(), memo);
        QCOMPARE(memo->toPlainText().size(), 300000);
        // Opening the text in the memo writes nothing by itself.
        QCOMPARE(asUser->value("select count(*) from " + db::qualifiedName(edges, "writes")), QStringLiteral("0"));

        // Ctrl+End puts the cursor after the last character, so "Y" is appended to the text.
        QTest::keyClick(memo, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(memo, QStringLiteral("Y"));
        BoxWatcher boxes;
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(data->index(0, 0)).center());
        QVERIFY2(boxes.boxes().isEmpty(), qPrintable(boxes.texts()));
        // Clicking row 0 saves row 2. The text ends in "...9" followed by "Y", so the length
        // 300001 joined with the last two characters gives "3000019Y".
        QCOMPARE(asUser->value("select concat(length(t), right(t, 2)) from " + db::qualifiedName(edges, "longs") +
                               " where id = 3"),
                 QStringLiteral("3000019Y"));
    }

    // A bit value whose byte happens to be valid UTF-8 is shown as hex and is not edited, in the
    // data browser, its memo, the SQL editor's grid and that grid's memo.
    void bitHoldingATextByteStaysBinary()
    {
        TfrmMain &m = *w;
        m.show();
        QVERIFY(QTest::qWaitForWindowActive(&m));
        selectNode(m, nodeAt(m, {edges, "bits"}));
        ui(m).pc->setCurrentIndex(1);
        DBGrid *grid = ui(m).DBGrid1;
        db::TableModel *data = m.dsData;
        const QModelIndex b = data->index(0, 2);
        // b'01000001' is shown as hex in both the display role and the edit role, and the cell
        // cannot be edited.
        QCOMPARE(data->data(b).toString(), QStringLiteral("0x41"));
        QCOMPARE(data->data(b, Qt::EditRole).toString(), QStringLiteral("0x41"));
        QVERIFY(!(data->flags(b) & Qt::ItemIsEditable));
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(b).center());
        QVERIFY(!cellEditor(grid));

        DBMemo *memo = ui(m).DBMemo1;
        // The memo is pointed at column b by hand, for this check only.
        memo->setDataField(QStringLiteral("b"));
        memo->setDataSource(data);
        QCOMPARE(memo->toPlainText(), QStringLiteral("0x41"));
        QVERIFY(memo->isReadOnly());
        // A key typed into the read-only memo leaves the data set in Browse.
        QTest::keyClicks(memo, QStringLiteral("B"));
        QCOMPARE(data->state(), db::DatasetModel::State::Browse);

        // In the result, b stands where the selected table has its text column: the memo opens on it.
        m.findChild<QsciScintilla *>(QStringLiteral("sqlEditor"))
            ->setText("select id, b, t from " + db::qualifiedName(edges, "bits"));
        {
            BoxWatcher boxes;
            // The run goes through the same action as the Run menu item.
            m.findChild<QAction *>(QStringLiteral("mu21Run"))->trigger();
            QVERIFY2(boxes.boxes().isEmpty(), qPrintable(boxes.texts()));
        }
        ui(m).pc->setCurrentIndex(2);
        db::ResultModel *r = m.dsEditor;
        QCOMPARE(r->data(r->index(0, 1)).toString(), QStringLiteral("0x41"));
        QCOMPARE(r->data(r->index(0, 1), Qt::EditRole).toString(), QStringLiteral("0x41"));
        QVERIFY(!(r->flags(r->index(0, 1)) & Qt::ItemIsEditable));
        DBGrid *grid2 = m.findChild<DBGrid *>(QStringLiteral("DBGrid2"));
        QTest::mouseClick(grid2->viewport(), Qt::LeftButton, {}, grid2->visualRect(r->index(0, 1)).center());
        DBMemo *memo2 = m.findChild<DBMemo *>(QStringLiteral("DBMemo2"));
        // The grid's memo follows column 1 of the result, which here is b; it too shows hex and is
        // read-only.
        QCOMPARE(memo2->dataField(), QStringLiteral("b"));
        QCOMPARE(memo2->toPlainText(), QStringLiteral("0x41"));
        QVERIFY(memo2->isReadOnly());
        // The server still holds the original byte, so nothing was written back along the way.
        QCOMPARE(asUser->value("select hex(b) from " + db::qualifiedName(edges, "bits")), QStringLiteral("41"));
    }

    // Every action that closes, reopens or changes the data browser's table writes its pending
    // edit first; when the server refuses the edit, the error shows and the action does not run.
    void actions_data()
    {
        QTest::addColumn<int>("action");
        QTest::newRow("New Field") << int(NewField);
        QTest::newRow("Remove field") << int(RemoveField);
        QTest::newRow("Rename field") << int(RenameField);
        QTest::newRow("Field Properties") << int(FieldProperties);
        QTest::newRow("New Database") << int(NewDatabase);
        QTest::newRow("Remove database") << int(RemoveDatabase);
        QTest::newRow("Add Table") << int(AddTable);
        QTest::newRow("Remove table") << int(RemoveTable);
        QTest::newRow("Rename table") << int(RenameTable);
        QTest::newRow("Paste table") << int(PasteTable);
        QTest::newRow("Run SQL") << int(RunSql);
        QTest::newRow("Open SQL") << int(OpenSql);
    }

    void pendingEditIsWrittenBeforeAnAction_data() { actions_data(); }
    // Dialogs are filled in as a user would fill them. The edit is typed in row 0, column 1
    // (name), and is still pending when the action starts.
    void pendingEditIsWrittenBeforeAnAction()
    {
        QFETCH(int, action);
        TfrmMain &m = *w;
        openActsWithAnEdit(1, QStringLiteral("pending"));
        int dialogs = 0;
        const QList<BoxWatcher::Box> boxes = runAction(Action(action), true, &dialogs);
        // Whatever the action does, the pending name must have reached the server.
        QCOMPARE(asUser->value("select name from " + db::qualifiedName(edges, "acts") + " where id = 1"),
                 QStringLiteral("pending"));

        const QStringList columns = asUser->column("show columns from " + db::qualifiedName(edges, "acts"));
        switch (Action(action)) {
        case NewField:
            // NewField's dialog names the new column "added"; RemoveField removes `extra`, the
            // current row of the column list.
            QCOMPARE(columns, (QStringList{"id", "name", "extra", "added"}));
            break;
        case RemoveField:
            QCOMPARE(columns, (QStringList{"id", "name"}));
            break;
        case RenameField:
            // RenameField's input prompt receives "extra2"; FieldProperties' dialog renames the
            // column to "extra3".
            QCOMPARE(columns, (QStringList{"id", "name", "extra2"}));
            break;
        case FieldProperties:
            QCOMPARE(columns, (QStringList{"id", "name", "extra3"}));
            break;
        case NewDatabase:
            QVERIFY(asUser->databases().contains(newDb));
            break;
        case AddTable:
            // AddTable's dialog is not filled in: runAction rejects it, so this case only checks
            // that exactly one dialog opened.
            QCOMPARE(dialogs, 1);
            break;
        case RemoveTable:
            QCOMPARE(boxes.size(), 1);
            // RemoveTable is answered No, so `acts` stays and only the question is checked.
            QCOMPARE(boxes[0].text, QStringLiteral("Are you sure to delete this table ?"));
            break;
        case PasteTable:
            QVERIFY(asUser->column("show tables from " + q(edges)).contains(QStringLiteral("acts1")));
            break;
        case RunSql:
        case OpenSql:
            QCOMPARE(m.dsEditor->rowCount(), 1);
            QCOMPARE(m.dsEditor->data(m.dsEditor->index(0, 0)).toString(), QStringLiteral("7"));
            break;
        case RemoveDatabase:
        case RenameTable:
            break; // these act only at another tree level
        }
        // Only RemoveField and RemoveTable ask a question; any other box is the text of an error.
        if (Action(action) == RemoveField)
            QCOMPARE(boxes.value(0).text, QStringLiteral("Are you sure to delete this field ?"));
        else if (Action(action) != RemoveTable)
            QVERIFY2(boxes.isEmpty(), qPrintable(boxes.value(0).text));
    }

    void refusedEditStopsTheAction_data() { actions_data(); }
    // Nothing is answered; every dialog is only counted and closed. The edit sets id 1 to 2, which
    // the server refuses.
    void refusedEditStopsTheAction()
    {
        QFETCH(int, action);
        TfrmMain &m = *w;
        const QString serverError =
            asUser->errorOf("update " + db::qualifiedName(edges, "acts") + " set id = 2 where id = 1");
        QVERIFY(!serverError.isEmpty());
        openActsWithAnEdit(0, QStringLiteral("2")); // the key of the other row
        int dialogs = 0;
        const QList<BoxWatcher::Box> boxes = runAction(Action(action), false, &dialogs);
        // The single box is the refusal; no dialog of the action ever opened.
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].text, forms::errorBoxText(serverError));
        QCOMPARE(dialogs, 0);

        // Nothing of the action: the table, its columns and the edit are as they were.
        QCOMPARE(asUser->column("show columns from " + db::qualifiedName(edges, "acts")),
                 (QStringList{"id", "name", "extra"}));
        QCOMPARE(asUser->column("select id from " + db::qualifiedName(edges, "acts") + " order by id"),
                 (QStringList{"1", "2"}));
        QVERIFY(!asUser->databases().contains(newDb));
        QVERIFY(!asUser->column("show tables from " + q(edges)).contains(QStringLiteral("acts1")));
        // The SQL actions never ran: the editor's result is still empty.
        QCOMPARE(m.dsEditor->rowCount(), 0);
        db::TableModel *data = m.dsData;
        // The table stays open with the refused edit, and `acts` is still the current table.
        QVERIFY(data->isActive());
        QCOMPARE(data->state(), db::DatasetModel::State::Edit);
        QCOMPARE(data->data(data->index(0, 0)).toString(), QStringLiteral("2"));
        QCOMPARE(m.curTable, QStringLiteral("acts"));
    }

private:
    // Opens `acts` in the data browser and types a value into row 0 without posting it; the user
    // then goes to the column list, with its last row (`extra`) current.
    void openActsWithAnEdit(int col, const QString &value)
    {
        // Row 0 is given a value without posting it. The view then goes back to page 0 with row 3
        // of the column list current; that row is `extra`, after id and name.
        TfrmMain &m = *w;
        m.show();
        QVERIFY(QTest::qWaitForWindowExposed(&m));
        selectNode(m, nodeAt(m, {edges, "acts"}));
        ui(m).pc->setCurrentIndex(1);
        typeIntoCell(ui(m).DBGrid1, 0, col, value);
        QCOMPARE(m.dsData->state(), db::DatasetModel::State::Edit);
        // The edit is still pending while the view changes, which is the state the actions must
        // deal with.
        ui(m).pc->setCurrentIndex(0);
        ui(m).sgObject->setCurrentCell(0, 3);
        QCOMPARE(ui(m).sgObject->cell(0, 3), QStringLiteral("extra"));
    }

    // Runs an action as its menu item or shortcut would. With `answer`, the dialogs it opens are
    // filled in as a user would; without, any dialog is only counted and closed. Message boxes
    // are answered (Yes for removing a field, No for removing a table) and returned.
    QList<BoxWatcher::Box> runAction(Action action, bool answer, int *dialogs)
    {
        TfrmMain &m = *w;
        // A dialog runs its own event loop, so the trigger below does not return until the dialog
        // closes. The timer handles dialogs from inside that loop, every 10 ms.
        QTimer dialogWatch;
        int seen = 0;
        QObject::connect(&dialogWatch, &QTimer::timeout, [&] {
            auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            // Message boxes are left to boxesDuring, which answers them with `button`.
            if (!d || !d->isVisible() || qobject_cast<QMessageBox *>(d))
                return;
            ++seen;
            if (!answer) {
                d->reject();
            } else if (auto *field = qobject_cast<TfrmAddField *>(d)) {
                field->findChild<QLineEdit *>(QStringLiteral("edName"))
                    ->setText(action == NewField ? QStringLiteral("added") : QStringLiteral("extra3"));
                clickButton(field, QStringLiteral("btOK"));
            } else if (auto *prompt = qobject_cast<QInputDialog *>(d)) {
                prompt->setTextValue(QStringLiteral("extra2"));
                prompt->accept();
            } else if (auto *addDb = qobject_cast<TfrmAddDb *>(d)) {
                addDb->findChild<QLineEdit *>(QStringLiteral("Edit1"))->setText(newDb);
                clickButton(addDb, QStringLiteral("btOK"));
            } else {
                d->reject();
            }
        });
        dialogWatch.start(10);

        auto trigger = [](QAction *a) { a->trigger(); };
        auto sql = [&m](const char *handler) {
            m.findChild<QsciScintilla *>(QStringLiteral("sqlEditor"))->setText(QStringLiteral("select 7"));
            m.findChild<QAction *>(QLatin1String(handler))->trigger();
        };
        // Yes lets RemoveField go through; No keeps `acts` for RemoveTable; OK answers any error
        // box.
        const QString button = action == RemoveField   ? QStringLiteral("Yes")
                               : action == RemoveTable ? QStringLiteral("No")
                                                       : QStringLiteral("OK");
        const QList<BoxWatcher::Box> boxes = boxesDuring(
            [&] {
                switch (action) {
                case NewField:
                    return trigger(m.pmfNew);
                case RemoveField:
                    return trigger(m.pmfRemove);
                case RenameField:
                    return trigger(m.pmfRename);
                case FieldProperties:
                    return trigger(m.pmfProperties);
                case NewDatabase:
                    return trigger(m.pmdNew);
                case RemoveDatabase:
                    return trigger(m.MenuItem10);
                case AddTable:
                    return trigger(m.pmtAdd);
                case RemoveTable:
                    return trigger(m.pmtRemove);
                case RenameTable:
                    return trigger(m.pmtRename);
                case PasteTable:
                    m.pmtCopy->trigger(); // copying reads the table and leaves the edit alone
                    // Triggering does not open the menu that sets Paste's state, so Paste is
                    // enabled here by hand, from isCopied.
                    m.pmtPaste->setEnabled(m.isCopied);
                    return trigger(m.pmtPaste);
                case RunSql:
                    return sql("mu21Run");
                case OpenSql:
                    return sql("mu22open");
                }
            },
            button);
        *dialogs = seen;
        return boxes;
    }
};

// QTEST_MAIN creates the application object the windows need. It runs initTestCase, then init, the
// test and cleanup for each function and data row, then cleanupTestCase.
QTEST_MAIN(BrowseTest)
#include "browse.moc"
