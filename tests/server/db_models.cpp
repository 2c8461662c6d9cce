/*
 * Tests the item models over a query and over an editable table, against a scratch database
 * rebuilt for every test: init creates table t with three rows, and cleanup drops the connection
 * before the scratch database. ResultModel is checked as a read-only view that resets along with
 * its query. TableModel is checked as an editable view whose changes are buffered in an Edit or
 * Insert state. The buffer is written to the server when the current row changes or on post, and
 * dropped on cancel. Other tests cover a refused write, insert, delete, a closed connection and a
 * destroyed table.
 */
#include "db/EditableTable.h"
#include "db/Error.h"
#include "db/ResultModel.h"
#include "db/TableModel.h"
#include "support/DbFixture.h"
#include <QSignalSpy>
#include <QTest>

using testsupport::DbFailure;
using testsupport::failureOf;
using testsupport::ScratchDatabase;
using State = db::DatasetModel::State;

class TestDbModels : public QObject {
    Q_OBJECT
    std::unique_ptr<ScratchDatabase> scratch;
    std::unique_ptr<db::Connection> conn;
    const QString dbName = QStringLiteral("vt_dbmodels");

    void exec(const QString &sql) { scratch->admin().execute(sql); }
    // Reads a cell's display text through the generic model interface; a NULL cell comes back as
    // an empty QString.
    static QString cell(const QAbstractItemModel &m, int r, int c) { return m.data(m.index(r, c)).toString(); }

private slots:
    void init()
    {
        scratch = std::make_unique<ScratchDatabase>(dbName);
        conn = testsupport::openSandbox(dbName);
        // The name column is NOT NULL with default 'd' and qty is nullable; the tests below rely
        // on both, since an untyped name becomes 'd' and empty text becomes NULL only in qty.
        exec("CREATE TABLE t (id INT AUTO_INCREMENT PRIMARY KEY, name VARCHAR(20) NOT NULL DEFAULT 'd', qty INT)");
        // Explicit ids 1 to 3 mean the next auto-increment insert gets id 4.
        exec("INSERT INTO t VALUES (1, 'one', 10), (2, 'two', NULL), (3, 'three', 30)");
    }
    void cleanup()
    {
        // The connection goes first so it is never left pointing at a dropped scratch database.
        conn.reset();
        scratch.reset();
    }

    void resultModelFollowsQuery()
    {
        db::Query q(*conn);
        db::ResultModel m(&q);
        QSignalSpy resets(&m, &QAbstractItemModel::modelReset);
        QVERIFY(!m.isActive());
        QCOMPARE(m.rowCount(), 0);
        q.setSql("SELECT id, name, qty FROM t ORDER BY id");
        q.open();
        QCOMPARE(resets.count(), 1);
        QVERIFY(m.isActive());
        QCOMPARE(m.state(), State::Browse);
        QCOMPARE(m.rowCount(), 3);
        QCOMPARE(m.columnCount(), 3);
        QCOMPARE(m.headerData(1, Qt::Horizontal).toString(), QString("name"));
        QCOMPARE(cell(m, 2, 1), QString("three"));
        QCOMPARE(cell(m, 1, 2), QString()); // NULL
        QCOMPARE(m.currentRow(), 0);
        // A row past the end is clamped to the last one: with 3 rows, 99 becomes 2.
        m.setCurrentRow(99);
        QCOMPARE(m.currentRow(), 2);
        QCOMPARE(m.fieldText(1), QString("three"));
        // A result model has no edit buffer, so writing a field throws.
        QVERIFY_THROWS_EXCEPTION(db::Error, m.setFieldText(1, "x"));
        conn->close(); // closes the query, which empties the grid
        // The second reset comes from the close, which also puts the current row back to -1.
        QCOMPARE(resets.count(), 2);
        QVERIFY(!m.isActive());
        QCOMPARE(m.rowCount(), 0);
        QCOMPARE(m.currentRow(), -1);
    }

    void editIsWrittenWhenLeavingRow()
    {
        db::EditableTable t(*conn);
        t.setTableName("t");
        t.open();
        db::TableModel m(&t);
        QSignalSpy states(&m, &db::DatasetModel::stateChanged);
        QCOMPARE(m.rowCount(), 3);
        QCOMPARE(m.headerData(2, Qt::Horizontal).toString(), QString("qty"));
        QVERIFY(m.flags(m.index(0, 1)) & Qt::ItemIsEditable);
        // setData on the current row starts the edit buffer; the server still holds 'one' until
        // the row is left.
        QVERIFY(m.setData(m.index(0, 1), "uno"));
        QCOMPARE(m.state(), State::Edit);
        QVERIFY(states.count() >= 1);
        QCOMPARE(cell(m, 0, 1), QString("uno"));
        QCOMPARE(m.fieldText(1), QString("uno"));
        QCOMPARE(scratch->scalar("SELECT name FROM t WHERE id = 1"), QString("one")); // not yet
        m.setFieldText(2, ""); // empty text in a nullable number: NULL
        // Leaving row 0 writes the buffered name and the NULL qty together and returns to Browse.
        m.setCurrentRow(1);
        QCOMPARE(m.state(), State::Browse);
        QCOMPARE(m.currentRow(), 1);
        QCOMPARE(scratch->rows("SELECT name, qty FROM t WHERE id = 1"), QStringList{"uno|<NULL>"});

        // Editing another row through setData moves there, then post() writes it.
        QVERIFY(m.setData(m.index(2, 1), ""));
        QCOMPARE(m.currentRow(), 2);
        m.post();
        QCOMPARE(scratch->scalar("SELECT name FROM t WHERE id = 3"), QString("")); // NOT NULL text: empty string
        // cancel() drops the buffer.
        m.setFieldText(1, "dropped");
        m.cancel();
        QCOMPARE(m.state(), State::Browse);
        // After cancel the cell shows the server's empty name again, and moving away writes
        // nothing.
        QCOMPARE(cell(m, 2, 1), QString());
        m.setCurrentRow(0);
        QCOMPARE(scratch->scalar("SELECT name FROM t WHERE id = 3"), QString(""));
    }

    void refusedPostKeepsEdit()
    {
        db::EditableTable t(*conn);
        t.setTableName("t");
        t.open();
        db::TableModel m(&t);
        m.setCurrentRow(1);
        m.setFieldText(1, "mine");
        // The row under edit vanishes on the server, so the write made on leaving it matches no
        // row.
        exec("DELETE FROM t WHERE id = 2");
        {
            const DbFailure e = failureOf([&] { m.setCurrentRow(2); });
            QCOMPARE(e.message(), QString("The row was not changed on the server: it was changed or deleted by "
                                          "someone else, or it cannot be found again."));
        }
        // A refused write keeps the current row, the Edit state and the buffered text, while the
        // table still shows 'two'; only cancel brings the field back to it.
        QCOMPARE(m.currentRow(), 1);
        QCOMPARE(m.state(), State::Edit);
        QCOMPARE(m.fieldText(1), QString("mine"));
        QCOMPARE(t.text(1, 1), QString("two"));
        QVERIFY_THROWS_EXCEPTION(db::Error, m.post());
        m.cancel();
        QCOMPARE(m.fieldText(1), QString("two"));
    }

    void insertAndDelete()
    {
        db::EditableTable t(*conn);
        t.setTableName("t");
        t.open();
        db::TableModel m(&t);
        // A new row nobody typed into disappears.
        m.insert();
        QCOMPARE(m.state(), State::Insert);
        QCOMPARE(m.rowCount(), 4);
        QCOMPARE(m.currentRow(), 3);
        // The appended row is removed only because no field of it was set.
        m.cancelIfUntouchedInsert();
        QCOMPARE(m.rowCount(), 3);
        QCOMPARE(m.state(), State::Browse);
        QCOMPARE(scratch->scalar("SELECT COUNT(*) FROM t"), QString("3"));
        // Moving away from an untouched new row drops it too.
        m.insert();
        m.setCurrentRow(0);
        QCOMPARE(m.rowCount(), 3);
        QCOMPARE(scratch->scalar("SELECT COUNT(*) FROM t"), QString("3"));

        m.insert();
        // Only qty is set: id is generated and name takes its server default, so the stored row
        // reads 4|d|44.
        m.setFieldText(2, "44");
        m.post();
        QCOMPARE(m.rowCount(), 4);
        QCOMPARE(cell(m, 3, 0), QString("4")); // generated id
        QCOMPARE(scratch->rows("SELECT id, name, qty FROM t WHERE id = 4"), QStringList{"4|d|44"});

        QSignalSpy removed(&m, &QAbstractItemModel::rowsRemoved);
        m.setCurrentRow(1);
        // Deleting row 1 (id 2) removes one model row and leaves the current index at 1, which now
        // holds id 3.
        m.deleteCurrent();
        QCOMPARE(removed.count(), 1);
        QCOMPARE(m.rowCount(), 3);
        QCOMPARE(m.currentRow(), 1);
        QCOMPARE(m.fieldText(1), QString("three"));
        QCOMPARE(scratch->rows("SELECT id FROM t ORDER BY id"), (QStringList{"1", "3", "4"}));
    }

    void closingConnectionResetsTableModel()
    {
        db::EditableTable t(*conn);
        t.setTableName("t");
        t.open();
        db::TableModel m(&t);
        // This edit is never written: the close discards it, and the reopened table still shows
        // 'one'.
        m.setFieldText(1, "pending");
        QSignalSpy resets(&m, &QAbstractItemModel::modelReset);
        conn->close();
        QCOMPARE(resets.count(), 1);
        QVERIFY(!m.isActive());
        QCOMPARE(m.state(), State::Inactive);
        QCOMPARE(m.rowCount(), 0);
        QCOMPARE(m.currentRow(), -1);
        t.open();
        QCOMPARE(m.rowCount(), 3);
        QCOMPARE(m.state(), State::Browse);
        QCOMPARE(scratch->scalar("SELECT name FROM t WHERE id = 1"), QString("one"));
    }

    void modelOutlivesTable()
    {
        auto t = std::make_unique<db::EditableTable>(*conn);
        t->setTableName("t");
        t->open();
        db::TableModel m(t.get());
        // The model stays usable after its table is destroyed, reporting no rows and no columns.
        t.reset();
        QVERIFY(!m.isActive());
        QCOMPARE(m.rowCount(), 0);
        QCOMPARE(m.columnCount(), 0);
    }
};

QTEST_MAIN(TestDbModels)
#include "db_models.moc"
