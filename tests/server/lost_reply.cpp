// A Data Browser write whose answer never comes back (the connection is cut after the server
// carried it out): the program says that the outcome is unknown, shows what the server holds, and
// never sends the write again on its own.
#include "db/EditableTable.h"
#include "db/Error.h"
#include "db/TableModel.h"
#include "forms/DBGrid.h"
#include "forms/ErrorBox.h"
#include "forms/uMain.h"
#include "support/CuttingProxy.h"
#include "support/DbFixture.h"
#include "support/MainWindowFixture.h"
#include "support/Sandbox.h"
#include <QApplication>
#include <QTest>
#include <QTreeWidget>

using namespace testsupport;

namespace {
const QString kDb = QStringLiteral("vt_lost_reply");

enum class Write { Insert, Update, Delete };

// What the grid shows, row by row, cells joined by "|".
QStringList shownRows(const db::DatasetModel &m)
{
    QStringList out;
    for (int r = 0; r < m.rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < m.columnCount(); ++c)
            cells << m.data(m.index(r, c)).toString();
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}
} // namespace

Q_DECLARE_METATYPE(Write)

class LostReplyTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ScratchDatabase> scratch;
    std::unique_ptr<CuttingProxy> proxy;
    std::unique_ptr<db::Connection> conn;

    QStringList serverRows() { return scratch->rows(QStringLiteral("select id, name from items order by id")); }

private slots:
    void initTestCase()
    {
        forms::setTerminateHandler([] { QFAIL("the error box's Cancel was pressed"); });
        isolateProfileStore();
    }

    void init()
    {
        scratch = std::make_unique<ScratchDatabase>(kDb);
        scratch->admin().execute(
            QStringLiteral("create table items (id int auto_increment primary key, name varchar(20))"));
        scratch->admin().execute(QStringLiteral("insert into items values (1, 'a'), (2, 'b')"));
        const SandboxSettings s = sandbox();
        proxy = std::make_unique<CuttingProxy>(s.host, s.port);
        conn = std::make_unique<db::Connection>();
        configure(*conn, kDb);
        conn->port = proxy->port();
        conn->open();
    }

    void cleanup()
    {
        conn.reset();
        proxy.reset();
        scratch.reset();
    }

    // Each kind of write, cut off after the server carried it out: the caller hears that the
    // outcome is unknown, the grid shows the server's rows, and leaving the row, posting again or
    // deleting the same row sends nothing more.
    void lostAnswerIsNeverSentAgain_data()
    {
        QTest::addColumn<Write>("write");
        QTest::addColumn<QByteArray>("statement");
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QString>("told"); // what the message says besides the outcome
        QTest::newRow("insert") << Write::Insert << QByteArray("INSERT") << QStringList{"1|a", "2|b", "3|new"}
                                << "what you typed is shown only if";
        QTest::newRow("update") << Write::Update << QByteArray("UPDATE") << QStringList{"1|changed", "2|b"}
                                << "what you typed is shown only if";
        QTest::newRow("delete") << Write::Delete << QByteArray("DELETE") << QStringList{"1|a"}
                                << "shows what the server holds now";
    }
    void lostAnswerIsNeverSentAgain()
    {
        QFETCH(Write, write);
        QFETCH(QByteArray, statement);
        QFETCH(QStringList, stored);
        QFETCH(QString, told);
        db::EditableTable table(*conn);
        table.setDatabase(kDb);
        table.setTableName(QStringLiteral("items"));
        table.open();
        db::TableModel model(&table);

        const auto act = [&] {
            switch (write) {
            case Write::Insert:
                model.insert();
                model.setFieldText(1, QStringLiteral("new"));
                model.post();
                break;
            case Write::Update:
                model.setCurrentRow(0);
                model.setFieldText(1, QStringLiteral("changed"));
                model.post();
                break;
            case Write::Delete:
                model.setCurrentRow(1);
                model.deleteCurrent();
                break;
            }
        };
        proxy->cutAfter(statement);
        QString message;
        bool unknown = false;
        try {
            act();
        } catch (const db::OutcomeUnknown &e) {
            unknown = true;
            message = e.message();
        } catch (const db::Error &e) {
            message = e.message();
        }
        QVERIFY(proxy->hasCut());
        QVERIFY2(unknown, qPrintable(message));
        QVERIFY2(message.contains(QLatin1String("may or may not")), qPrintable(message));
        QVERIFY2(message.contains(told), qPrintable(message));
        QCOMPARE(serverRows(), stored);
        QCOMPARE(model.state(), db::DatasetModel::State::Browse);
        QCOMPARE(shownRows(model), stored);

        // What a user does next, and what the program does on its own when the row is left or
        // the table closes: none of it repeats the write.
        const int writes = proxy->count(statement);
        QCOMPARE(writes, 1);
        forms::guarded([&] { model.setCurrentRow(0); });
        forms::guarded([&] { model.setCurrentRow(model.rowCount() - 1); });
        forms::guarded([&] { model.post(); });
        forms::guarded([&] { model.cancelIfUntouchedInsert(); });
        QCOMPARE(proxy->count(statement), writes);
        QCOMPARE(serverRows(), stored);

        // The table read again is the server's: the row can be changed as usual.
        model.setCurrentRow(0);
        model.setFieldText(1, QStringLiteral("later"));
        model.post();
        QCOMPARE(scratch->scalar(QStringLiteral("select name from items where id = 1")), QStringLiteral("later"));
    }

    // The window: a new row typed into the grid whose insert loses its answer when the row is
    // left. The box says so, and neither leaving the row nor choosing another node inserts it again.
    void windowShowsTheUnknownOutcomeOnce()
    {
        // The window's account sees only this file's database, so other tests' databases do not
        // come and go under its tree.
        const ScopedAccount account(QStringLiteral("vt_lost"), QStringLiteral("lost-pw"),
                                    QStringLiteral("vt\\_lost\\_reply"));
        auto w = std::make_unique<TfrmMain>();
        w->show();
        Profile p = account.profile(kDb);
        p.port = QString::number(proxy->port());
        QList<BoxWatcher::Box> boxes;
        QVERIFY(connectMain(*w, p, &boxes));
        QVERIFY(boxes.isEmpty());
        QTreeWidgetItem *items = nodeAt(*w, {kDb, QStringLiteral("items")});
        QVERIFY(items);
        selectNode(*w, items, &boxes);
        QVERIFY(boxes.isEmpty());
        DBGrid *grid = ui(*w).DBGrid1;
        QCOMPARE(grid->model()->rowCount(), 2);
        w->dsData->insert();
        typeIntoCell(grid, 2, 1, QStringLiteral("typed"));
        proxy->cutAfter("INSERT");
        boxes = boxesDuring([&] { grid->setCurrentIndex(grid->model()->index(0, 1)); });
        QVERIFY(proxy->hasCut());
        QCOMPARE(boxes.size(), 1);
        QVERIFY2(boxes.first().text.contains(QLatin1String("may or may not")), qPrintable(boxes.first().text));
        QCOMPARE(serverRows(), (QStringList{"1|a", "2|b", "3|typed"}));
        QCOMPARE(shownRows(*w->dsData), serverRows());

        QList<BoxWatcher::Box> more;
        selectNode(*w, nodeAt(*w, {kDb}), &more);
        QVERIFY2(more.isEmpty(), qPrintable(more.isEmpty() ? QString() : more.first().text));
        QCOMPARE(proxy->count("INSERT"), 1);
        QCOMPARE(serverRows(), (QStringList{"1|a", "2|b", "3|typed"}));
    }
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    LostReplyTest t;
    return QTest::qExec(&t, argc, argv);
}
#include "lost_reply.moc"
