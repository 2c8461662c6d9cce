// The Data Browser writes to and reads from the database and table chosen in the tree, whatever
// the connection's default database is by then and whatever the table's first column is.
#include "db/TableModel.h"
#include "forms/DBGrid.h"
#include "forms/ErrorBox.h"
#include "forms/uMain.h"
#include "support/MainWindowFixture.h"
#include "support/SqlFixtures.h"
#include <QTabWidget>
#include <QTest>
#include <Qsci/qsciscintilla.h>

using namespace testsupport;

namespace {
// The view is built so that its first column is the computed calc (1 + id) rather than the key id.
const QString kDb1 = QStringLiteral("vt_bdb_one");
const QString kDb2 = QStringLiteral("vt_bdb_two");
} // namespace

class BrowseDatabaseTest : public QObject {
    Q_OBJECT
    std::unique_ptr<SandboxSql> probe;
    std::unique_ptr<ScopedAccount> account;

private slots:
    void initTestCase()
    {
        // Cancel in an error box would end the run, so it fails the test instead.
        forms::setTerminateHandler([] { QFAIL("the error box's Cancel was pressed"); });
        isolateProfileStore();
        probe = std::make_unique<SandboxSql>();
        // The third argument is written with escaped underscores, so the pattern covers both
        // vt_bdb_one and vt_bdb_two literally.
        account = std::make_unique<ScopedAccount>(QStringLiteral("vt_bdb"), QStringLiteral("bdb-pw"),
                                                  QStringLiteral("vt\\_bdb\\_%"));
    }

    void init()
    {
        // init runs before each test slot, so every test starts from fresh databases with one row
        // whose v is 'a'.
        probe->execAll({
            QStringLiteral("drop database if exists `%1`").arg(kDb1),
            QStringLiteral("drop database if exists `%1`").arg(kDb2),
            QStringLiteral("create database `%1`").arg(kDb1),
            QStringLiteral("create database `%1`").arg(kDb2),
            QStringLiteral("create table `%1`.t (id int primary key, v varchar(10))").arg(kDb1),
            QStringLiteral("insert into `%1`.t values (1, 'a')").arg(kDb1),
            QStringLiteral("create view `%1`.vx as select 1 + id as calc, id, v from `%1`.t").arg(kDb1),
            QStringLiteral("create table `%1`.vx (calc int, id int primary key, v varchar(10))").arg(kDb2),
            QStringLiteral("insert into `%1`.vx values (2, 1, 'a')").arg(kDb2),
        });
    }

    // The databases are dropped through probe before the account is released.
    void cleanupTestCase()
    {
        probe->exec(QStringLiteral("drop database if exists `%1`").arg(kDb1));
        probe->exec(QStringLiteral("drop database if exists `%1`").arg(kDb2));
        account.reset();
    }

    // The view of the first database is opened; the SQL editor then switches the session to the
    // second, which holds a table of the same name. Editing, refreshing and deleting in the grid
    // still reach the view.
    void viewStaysTheTableOpened()
    {
        TfrmMain w;
        w.show();
        QVERIFY(connectMain(w, account->profile()));
        // Opening kDb1/vx loads the view into dsData; its single row comes from the one row of t.
        selectNode(w, nodeAt(w, {kDb1, QStringLiteral("vx")}));
        QCOMPARE(w.dsData->rowCount(), 1);

        part<QTabWidget>(w, "pc")->setCurrentIndex(2);
        // The text switches the session's default database to kDb2, where vx is a plain table
        // whose row (2, 1, 'a') matches the view's row, so only the database tells the two apart.
        part<QsciScintilla>(w, "sqlEditor")->setText(QStringLiteral("use ") + kDb2);
        const QList<BoxWatcher::Box> done =
            pressIn(w, part<QsciScintilla>(w, "sqlEditor"), Qt::Key_F9, Qt::ControlModifier);
        // Exactly one box reading "Done !" shows that the use statement ran.
        QCOMPARE(done.size(), 1);
        QCOMPARE(done.first().text, QStringLiteral("Done !"));

        part<QTabWidget>(w, "pc")->setCurrentIndex(1);
        DBGrid *grid = ui(w).DBGrid1;
        // Column 2 is v (calc is 0, id is 1); the row becomes 'b' in the grid before it is posted.
        typeIntoCell(grid, 0, 2, QStringLiteral("b"));
        // An empty list from boxesDuring means the post raised no error box.
        QList<BoxWatcher::Box> boxes = boxesDuring([&] { forms::guarded([&] { w.dsData->post(); }); });
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.isEmpty() ? QString() : boxes.first().text));
        // The change must land in kDb1.t through the view, while kDb2.vx keeps 'a'.
        QCOMPARE(probe->value(QStringLiteral("select v from `%1`.t").arg(kDb1)), QStringLiteral("b"));
        QCOMPARE(probe->value(QStringLiteral("select v from `%1`.vx").arg(kDb2)), QStringLiteral("a"));
        QCOMPARE(w.dsData->data(w.dsData->index(0, 2)).toString(), QStringLiteral("b"));

        // Refresh must re-read from kDb1.vx; reading kDb2's table would show 'a' again.
        boxes = boxesDuring([&] { forms::guarded([&] { w.dsData->refresh(); }); });
        QVERIFY(boxes.isEmpty());
        QCOMPARE(w.dsData->rowCount(), 1);
        QCOMPARE(w.dsData->data(w.dsData->index(0, 2)).toString(), QStringLiteral("b"));

        boxes = boxesDuring([&] { forms::guarded([&] { w.dsData->deleteCurrent(); }); });
        QVERIFY(boxes.isEmpty());
        // Deleting through the view empties t, and the same-named table in kDb2 still has its row.
        QCOMPARE(probe->value(QStringLiteral("select count(*) from `%1`.t").arg(kDb1)), QStringLiteral("0"));
        QCOMPARE(probe->value(QStringLiteral("select count(*) from `%1`.vx").arg(kDb2)), QStringLiteral("1"));
    }
};

QTEST_MAIN(BrowseDatabaseTest)
#include "browse_database.moc"
