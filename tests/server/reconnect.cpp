// A connection the server dropped comes back at the next action with the same settings, and an
// edit the user has not yet posted in the data browser survives and is written. Runs on a private
// server, which the test may stop, restart and reconfigure.
#include "db/Connection.h"
#include "db/Error.h"
#include "db/Quote.h"
#include "db/TableModel.h"
#include "forms/DBGrid.h"
#include "forms/DBNavigator.h"
#include "forms/uMain.h"
#include "forms/ErrorBox.h"
#include "support/MainWindowFixture.h"
#include "support/PrivateServer.h"
#include <QTest>
#include <QTreeWidget>

using namespace testsupport;

namespace {

const QString kShop = QStringLiteral("vt_recon_shop");

enum class Loss { IdleTimeout, ServerRestart, ServerAwayAtFirst, RefusedPacket };

QString valueOnServer(PrivateServer &s)
{
    db::Connection c;
    c.hostName = s.host();
    c.port = s.port();
    c.user = s.user();
    c.password = s.password();
    c.open();
    return c.query(QStringLiteral("select name from ") + kShop + QStringLiteral(".items where id = 1"))->text(0, 0);
}

} // namespace

Q_DECLARE_METATYPE(Loss)

class ReconnectTest : public QObject {
    Q_OBJECT
    std::unique_ptr<PrivateServer> server;

    Profile profile() const
    {
        return {server->host(), QString::number(server->port()), server->user(), server->password(), QString()};
    }

private slots:
    void initTestCase()
    {
        isolateProfileStore();
        forms::setTerminateHandler([] { QFAIL("the error box was cancelled"); });
        server = std::make_unique<PrivateServer>();
        server->exec(
            {QStringLiteral("create database ") + kShop,
             QStringLiteral("create table ") + kShop + QStringLiteral(".items (id int primary key, name varchar(20))"),
             QStringLiteral("insert into ") + kShop + QStringLiteral(".items values (1, 'pen'), (2, 'ink')")});
    }

    void cleanupTestCase() { server.reset(); }

    void cleanup()
    {
        server->start();
        server->exec({QStringLiteral("set global wait_timeout = 28800"),
                      QStringLiteral("set global max_allowed_packet = 16777216"),
                      QStringLiteral("update ") + kShop + QStringLiteral(".items set name = 'pen' where id = 1")});
    }

    void pendingEditIsPostedAfterTheConnectionWasLost_data()
    {
        QTest::addColumn<Loss>("loss");
        QTest::newRow("idle timeout") << Loss::IdleTimeout;
        QTest::newRow("server restarted") << Loss::ServerRestart;
        QTest::newRow("server still away at the first post") << Loss::ServerAwayAtFirst;
        QTest::newRow("oversized packet refused") << Loss::RefusedPacket;
    }

    void pendingEditIsPostedAfterTheConnectionWasLost()
    {
        QFETCH(Loss, loss);
        if (loss == Loss::IdleTimeout)
            server->exec({QStringLiteral("set global wait_timeout = 2")});
        if (loss == Loss::RefusedPacket)
            server->exec({QStringLiteral("set global max_allowed_packet = 16384")});

        TfrmMain w;
        QVERIFY(connectMain(w, profile()));
        selectNode(w, nodeAt(w, {kShop, QStringLiteral("items")}));
        DBGrid *grid = ui(w).DBGrid1;
        db::TableModel *data = w.dsData;
        typeIntoCell(grid, 0, 1, QStringLiteral("quill"));
        QCOMPARE(data->state(), db::DatasetModel::State::Edit);

        switch (loss) {
        case Loss::IdleTimeout:
            QTest::qWait(4000);
            break;
        case Loss::ServerRestart:
            server->stop();
            server->start();
            break;
        case Loss::ServerAwayAtFirst: {
            // The post fails with the library's message; the edit stays for the next try.
            server->stop();
            QList<BoxWatcher::Box> boxes = boxesDuring([&] { ui(w).DBNavigator1->click(DBNavigator::nbPost); });
            QCOMPARE(boxes.size(), 1);
            QCOMPARE(data->state(), db::DatasetModel::State::Edit);
            QCOMPARE(data->data(data->index(0, 1)).toString(), QStringLiteral("quill"));
            server->start();
            break;
        }
        case Loss::RefusedPacket: {
            // A statement the server refuses as too big ends the session; its error is shown.
            QList<BoxWatcher::Box> boxes = boxesDuring([&] {
                forms::guarded([&] {
                    w.zc.execute(QStringLiteral("select '") + QString(40000, QLatin1Char('x')) + QStringLiteral("'"));
                });
            });
            QCOMPARE(boxes.size(), 1);
            break;
        }
        }

        QList<BoxWatcher::Box> boxes = boxesDuring([&] { ui(w).DBNavigator1->click(DBNavigator::nbPost); });
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.isEmpty() ? QString() : boxes.first().text));
        QCOMPARE(data->state(), db::DatasetModel::State::Browse);
        QCOMPARE(valueOnServer(*server), QStringLiteral("quill"));

        // The actions after it work as well.
        QList<BoxWatcher::Box> later;
        selectNode(w, nodeAt(w, {kShop}), &later);
        QVERIFY2(later.isEmpty(), qPrintable(later.isEmpty() ? QString() : later.first().text));
        QVERIFY(w.isConnected);
    }

    // The new session starts in the default database the lost one had, even when the server was
    // still away at the first attempt to reopen it.
    void defaultDatabaseIsKeptOverAFailedReopen()
    {
        db::Connection c;
        c.hostName = server->host();
        c.port = server->port();
        c.user = server->user();
        c.password = server->password();
        c.open();
        c.execute(QStringLiteral("use ") + kShop);
        server->stop();
        QVERIFY_THROWS_EXCEPTION(db::Error, c.execute(QStringLiteral("select 1")));
        server->start();
        QCOMPARE(c.query(QStringLiteral("select database()"))->text(0, 0), kShop);
        QCOMPARE(c.database, QString());
    }
};

QTEST_MAIN(ReconnectTest)
#include "reconnect.moc"
