// Creating and dropping databases from the database list, through a connected main window.
#include "db/Quote.h"
#include "forms/ErrorBox.h"
#include "forms/StringGrid.h"
#include "forms/uAddDb.h"
#include "forms/uMain.h"
#include "support/MainWindowFixture.h"
#include "support/Modal.h"
#include <QAction>
#include <QLineEdit>
#include <QMessageBox>
#include <QTreeWidgetItem>
#include <QtTest>
#include <memory>

using namespace testsupport;

namespace {
// Every name a test here may create, so reset and cleanupTestCase drop all of them. The name with
// a backquote checks that db::quoteIdent keeps it one identifier.
const QStringList kDbs = {"vt_dbact_a", "vt_dbact_b", "vt_dbact_c", "vt_dbact_new", "vt_dbact_ghost", "vt_dbact_q`x"};
}

// Each test slot begins with reset. The slots therefore share only the account and the two SQL
// sessions made once in initTestCase, and never a window or databases.
class DbActions : public QObject {
    Q_OBJECT

    std::unique_ptr<ScopedAccount> account;
    std::unique_ptr<SandboxSql> sql;     // test account: sets up and checks
    std::unique_ptr<SandboxSql> userSql; // sees what the window's account sees
    // Replaced by every reset, which destroys the previous test's window, so no tree or grid state
    // carries over between slots.
    std::unique_ptr<TfrmMain> w;

    StringGrid *grid() { return ui(*w).sgObject; }
    QStringList gridNames() { return testsupport::gridNames(*w); }
    QStringList treeNames() { return childTexts(w->rootNode()); }
    // Asks through the test account rather than the window, so it shows the server's real state
    // even when the window's lists disagree with it.
    bool onServer(const QString &d) { return sql->databases().contains(d); }

    // Fresh databases a, b, c and a window connected to them with the host node selected. The
    // account sees information_schema (first row, never droppable) and our databases.
    void reset()
    {
        // Drops with "if exists" because any of the names may be absent, depending on what earlier
        // slots left behind.
        for (const QString &d : kDbs)
            sql->exec("drop database if exists " + db::quoteIdent(d));
        for (const char *d : {"vt_dbact_a", "vt_dbact_b", "vt_dbact_c"})
            sql->exec("create database " + db::quoteIdent(QString::fromLatin1(d)));
        w = std::make_unique<TfrmMain>();
        QVERIFY(connectMain(*w, account->profile()));
        QCOMPARE(w->nodeLevel, 0);
        // The window's account was granted only names matching vt\_dbact\_%, so information_schema
        // and our three databases are the whole list.
        QCOMPARE(gridNames(), (QStringList{"information_schema", "vt_dbact_a", "vt_dbact_b", "vt_dbact_c"}));
    }
    // Selects the row with the left mouse button and opens the menu.
    void pickRow(const QString &name)
    {
        // The grid has one row more than its names (see rowCount in removeDatabase), so a name's
        // row is its index plus one; vt_dbact_b at index 2 is row 3. A missing name gives indexOf
        // -1, so r is 0 and the check below fails.
        const int r = int(gridNames().indexOf(name)) + 1;
        QVERIFY2(r > 0, qPrintable(name + " not listed: " + gridNames().join(',')));
        grid()->setCurrentCell(0, r);
        w->pmDBPopup();
    }
    // whenModal is armed before the menu action fires, so the add dialog is filled and closed as
    // soon as it opens. The result holds the message boxes raised meanwhile.
    QList<BoxWatcher::Box> newDatabase(const QString &name, const QString &button = "btOK")
    {
        whenModal([=](QWidget *m) {
            QVERIFY(qobject_cast<TfrmAddDb *>(m));
            // The dialog always opens with "newDb" in the field, whatever name is wanted.
            QCOMPARE(m->findChild<QLineEdit *>("Edit1")->text(), QString("newDb"));
            m->findChild<QLineEdit *>("Edit1")->setText(name);
            clickButton(m, button);
        });
        return boxesDuring([this] { w->pmdNew->trigger(); });
    }
    // The answer goes to the confirmation question; every slot but answeredNo accepts it.
    QList<BoxWatcher::Box> removeDb(const QString &answer = "Yes")
    {
        return boxesDuring([this] { w->MenuItem10->trigger(); }, answer);
    }

private slots:
    void initTestCase()
    {
        isolateProfileStore();
        // Cancelling the error box would call the terminate handler, so any test that reaches it
        // fails instead of ending the run.
        forms::setTerminateHandler([] { QFAIL("the error box was cancelled"); });
        sql = std::make_unique<SandboxSql>();
        // Underscores are escaped so they match only themselves: vt_dbact_a is inside the grants,
        // but vt_dbact is not.
        account = std::make_unique<ScopedAccount>("vt_dbact_user", "vt-dbact-pw", "vt\\_dbact\\_%");
        userSql = std::make_unique<SandboxSql>("vt_dbact_user", "vt-dbact-pw");
    }
    void cleanupTestCase()
    {
        // The window and the user's session are released before the databases are dropped and the
        // account is removed.
        w.reset();
        userSql.reset();
        for (const QString &d : kDbs)
            sql->exec("drop database if exists " + db::quoteIdent(d));
        account.reset();
    }

    void createDatabase()
    {
        reset();
        const QStringList tree = treeNames();
        auto boxes = newDatabase("vt_dbact_new");
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.value(0).text));
        QVERIFY(onServer("vt_dbact_new"));
        QCOMPARE(treeNames(), tree + QStringList{"vt_dbact_new"}); // appended, not sorted in
        // The grid is re-read from the server, so it equals the user account's own listing, not
        // the tree.
        QCOMPARE(gridNames(), userSql->databases());
        QVERIFY(gridNames().contains("vt_dbact_new"));

        // An existing name: the server accepts it, the tree gets a second node, the list shows it once.
        boxes = newDatabase("vt_dbact_a");
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.value(0).text));
        QCOMPARE(treeNames().count("vt_dbact_a"), 2);
        QCOMPARE(gridNames().count("vt_dbact_a"), 1);

        // A backquote in the name stays part of the one name.
        newDatabase("vt_dbact_q`x");
        QVERIFY(onServer("vt_dbact_q`x"));
        QCOMPARE(treeNames().last(), QString("vt_dbact_q`x"));
    }

    void cancelCreatesNothing()
    {
        reset();
        const QStringList tree = treeNames(), list = gridNames();
        // Pressing btCancel must leave the server, the tree and the grid as they were.
        newDatabase("vt_dbact_new", "btCancel");
        QVERIFY(!onServer("vt_dbact_new"));
        QCOMPARE(treeNames(), tree);
        QCOMPARE(gridNames(), list);
    }

    void refusedCreateChangesNothing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty name") << ""
                                    << "Incorrect database name";
        // vt_dbact lacks the trailing underscore the grant pattern requires, so the server denies
        // it.
        QTest::newRow("outside the grants") << "vt_dbact"
                                            << "denied";
    }
    void refusedCreateChangesNothing()
    {
        QFETCH(QString, name);
        QFETCH(QString, message);
        reset();
        const QStringList tree = treeNames(), list = gridNames();
        auto boxes = newDatabase(name);
        // Exactly one box, the error, with no success notice or second attempt.
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].icon, int(QMessageBox::Critical));
        QVERIFY2(boxes[0].text.contains(message), qPrintable(boxes[0].text));
        QCOMPARE(treeNames(), tree);
        QCOMPARE(gridNames(), list);
    }

    void removeDatabase_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("first of ours: the rows below move up") << "vt_dbact_a";
        QTest::newRow("middle row") << "vt_dbact_b";
        QTest::newRow("last row") << "vt_dbact_c";
    }
    void removeDatabase()
    {
        QFETCH(QString, name);
        reset();
        QStringList list = gridNames(), tree = treeNames();
        pickRow(name);
        auto boxes = removeDb();
        // Only the confirmation appears; a failed drop would add a second box.
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].title, QString("Remove Database"));
        QCOMPARE(boxes[0].text, QString("Are you sure to delete this database ?"));
        QCOMPARE(boxes[0].icon, int(QMessageBox::NoIcon));
        QVERIFY(!onServer(name));
        list.removeOne(name);
        QCOMPARE(gridNames(), list);
        // Each removal also takes out a grid row: dropping vt_dbact_b leaves 3 names and 4 rows.
        QCOMPARE(grid()->rowCount(), list.size() + 1);
        tree.removeOne(name);
        QCOMPARE(treeNames(), tree);
    }

    void answeredNo()
    {
        reset();
        const QStringList tree = treeNames(), list = gridNames();
        pickRow("vt_dbact_a");
        QCOMPARE(removeDb("No").size(), 1);
        QVERIFY(onServer("vt_dbact_a"));
        QCOMPARE(treeNames(), tree);
        QCOMPARE(gridNames(), list);
    }

    void databaseWithoutNode()
    {
        reset();
        sql->exec("create database `vt_dbact_ghost`");
        // Creating an existing name makes the grid list the server again, which brings in
        // vt_dbact_ghost. The tree gains only a second vt_dbact_a node.
        newDatabase("vt_dbact_a"); // relists the databases
        // The tree is captured after that create, so dropping the database that has no node must
        // leave it untouched.
        const QStringList tree = treeNames();
        QVERIFY(!tree.contains("vt_dbact_ghost"));
        QStringList list = gridNames();
        pickRow("vt_dbact_ghost");
        removeDb();
        QVERIFY(!onServer("vt_dbact_ghost"));
        QCOMPARE(treeNames(), tree);
        list.removeOne("vt_dbact_ghost");
        QCOMPARE(gridNames(), list);
    }

    void alreadyDroppedElsewhere()
    {
        reset();
        pickRow("vt_dbact_b");
        // The database vanishes between picking the row and the drop. The window is expected to
        // raise no error and still remove it from both lists.
        sql->exec("drop database `vt_dbact_b`");
        QCOMPARE(removeDb().size(), 1); // the question only, no error
        QVERIFY(!treeNames().contains("vt_dbact_b"));
        QVERIFY(!gridNames().contains("vt_dbact_b"));
    }

    // The first row, information_schema, can never be dropped: the server refuses and the tree
    // and the list keep showing it.
    void refusedDropKeepsTreeAndGrid()
    {
        reset();
        const QStringList tree = treeNames(), list = gridNames();
        pickRow("information_schema");
        auto boxes = removeDb();
        // The confirmation comes first, then the server's refusal as the second box.
        QCOMPARE(boxes.size(), 2);
        QCOMPARE(boxes[1].icon, int(QMessageBox::Critical));
        QVERIFY2(boxes[1].text.contains("denied"), qPrintable(boxes[1].text));
        QCOMPARE(treeNames(), tree);
        QCOMPARE(gridNames(), list);
    }

    void onlyAtHostLevel()
    {
        reset();
        // With a database node selected, nodeLevel is 1 and the remove action raises nothing and
        // drops nothing.
        selectNode(*w, nodeAt(*w, {"vt_dbact_a"}));
        QCOMPARE(w->nodeLevel, 1);
        QVERIFY(removeDb().isEmpty());
        QVERIFY(onServer("vt_dbact_a"));
    }
};

// Data functions feed the matching slots, and reset runs afresh for each data row.
QTEST_MAIN(DbActions)
#include "dbactions.moc"
