// The server goes away under a connected window, or in the middle of the tree build: the user
// sees the client library's message in the error box, the program keeps running, and once the
// server is back a new connect works. Runs on a private server, never the shared one.
#include "db/Connection.h"
#include "db/Error.h"
#include "forms/ErrorBox.h"
#include "forms/uMain.h"
#include "support/MainWindowFixture.h"
#include "support/PrivateServer.h"
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QSplitter>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <Qsci/qsciscintilla.h>
#include <mysql.h>

using namespace testsupport;

namespace {

const QString kShop = QStringLiteral("vt_fault_shop");
const QStringList kCatalogue = {QStringLiteral("vt_fault_a"), QStringLiteral("vt_fault_b"),
                                QStringLiteral("vt_fault_c"), QStringLiteral("vt_fault_d"),
                                QStringLiteral("vt_fault_e")};

bool terminated = false;

// What the client library says when a statement meets a server that has gone, and when a new
// connection finds no server: asked of connections of our own in the same situation.
QString messageOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const db::Error &e) {
        return e.message();
    }
    return QString();
}

// What a statement meets when it is sent on a session whose server has gone. Asked of the client
// library directly: our connection would first try to open a new session instead.
QString messageOnGoneSession(db::Connection &c)
{
    MYSQL *m = c.handle();
    if (mysql_query(m, "select 1") == 0) {
        if (MYSQL_RES *r = mysql_store_result(m))
            mysql_free_result(r);
        return QString();
    }
    return QString::fromUtf8(mysql_error(m));
}

enum class Action { SelectDatabase, SelectTable, RunSql };

} // namespace

Q_DECLARE_METATYPE(Action)

class FaultServerStopTest : public QObject {
    Q_OBJECT
    std::unique_ptr<PrivateServer> server;

    Profile profile(int port) const
    {
        return {server->host(), QString::number(port), server->user(), server->password(), QString()};
    }

    std::unique_ptr<db::Connection> probe()
    {
        auto c = std::make_unique<db::Connection>();
        c->hostName = server->host();
        c->port = server->port();
        c->user = server->user();
        c->password = server->password();
        c->open();
        return c;
    }

    // The error box as the user sees it: the library's text, the error icon, the program's title.
    void verifyErrorBox(const QList<BoxWatcher::Box> &boxes, const QStringList &libraryTexts)
    {
        QVERIFY2(boxes.size() == 1, qPrintable(QStringLiteral("boxes: %1").arg(boxes.size())));
        const BoxWatcher::Box &b = boxes.first();
        QCOMPARE(b.icon, int(QMessageBox::Critical));
        QCOMPARE(b.title, forms::appTitle());
        QStringList shown;
        for (const QString &t : libraryTexts)
            if (!t.isEmpty())
                shown << forms::errorBoxText(t);
        QVERIFY2(shown.contains(b.text), qPrintable(b.text + QStringLiteral(" | expected one of: ") +
                                                    libraryTexts.join(QStringLiteral(" / "))));
        QVERIFY(!terminated);
    }

    void verifyReconnect(TfrmMain &w)
    {
        QList<BoxWatcher::Box> boxes;
        QVERIFY2(connectMain(w, profile(server->port()), &boxes),
                 qPrintable(QStringLiteral("boxes: ") + QString::number(boxes.size())));
        QVERIFY(boxes.isEmpty());
        QCOMPARE(w.windowTitle(), QStringLiteral("Vorn Tallisk - Ready"));
        QVERIFY(ui(w).tv->isVisible());
        for (const QString &db : kCatalogue)
            QCOMPARE(childTexts(nodeAt(w, {db})), (QStringList{QStringLiteral("t1"), QStringLiteral("t2")}));
        QCOMPARE(childTexts(nodeAt(w, {kShop, QStringLiteral("items")})),
                 (QStringList{QStringLiteral("id"), QStringLiteral("name")}));
    }

private slots:
    void initTestCase()
    {
        isolateProfileStore();
        forms::setTerminateHandler([] { terminated = true; });
        server = std::make_unique<PrivateServer>();
        QStringList sql{QStringLiteral("create database ") + kShop,
                        QStringLiteral("create table ") + kShop +
                            QStringLiteral(".items (id int primary key, name varchar(20))"),
                        QStringLiteral("insert into ") + kShop + QStringLiteral(".items values (1, 'pen')")};
        for (const QString &db : kCatalogue)
            sql << QStringLiteral("create database ") + db
                << QStringLiteral("create table ") + db + QStringLiteral(".t1 (a int)")
                << QStringLiteral("create table ") + db + QStringLiteral(".t2 (b int)");
        server->exec(sql);
    }

    void cleanupTestCase() { server.reset(); }

    void init()
    {
        terminated = false;
        server->start();
    }

    // The next action after the server stopped: its error box, then recovery.
    void nextActionAfterStop_data()
    {
        QTest::addColumn<Action>("action");
        QTest::newRow("select a database node") << Action::SelectDatabase; // "use" on the dead connection
        QTest::newRow("select a table node") << Action::SelectTable;       // reopens the connection: no server
        QTest::newRow("Ctrl+F9 in the SQL editor") << Action::RunSql;
    }

    void nextActionAfterStop()
    {
        QFETCH(Action, action);
        TfrmMain w;
        w.show();
        QVERIFY(connectMain(w, profile(server->port())));
        std::unique_ptr<db::Connection> idle = probe();

        server->stop();
        const QStringList libraryTexts{
            messageOnGoneSession(*idle),
            messageOf([&] { probe(); }),
        };
        QVERIFY2(!libraryTexts.at(0).isEmpty() && !libraryTexts.at(1).isEmpty(), "the probes did not fail");

        QList<BoxWatcher::Box> boxes;
        switch (action) {
        case Action::SelectDatabase:
            selectNode(w, nodeAt(w, {kShop}), &boxes);
            break;
        case Action::SelectTable:
            selectNode(w, nodeAt(w, {kShop, QStringLiteral("items")}), &boxes);
            break;
        case Action::RunSql: {
            auto *editor = w.findChild<QsciScintilla *>(QStringLiteral("sqlEditor"));
            editor->setText(QStringLiteral("select * from vt_fault_shop.items"));
            QApplication::setActiveWindow(&w);
            w.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&w));
            editor->setFocus();
            BoxWatcher watcher;
            QTest::keyClick(editor, Qt::Key_F9, Qt::ControlModifier);
            boxes = watcher.boxes();
            break;
        }
        }
        verifyErrorBox(boxes, libraryTexts);
        QVERIFY(w.isVisible());
        QVERIFY(w.isConnected); // the window stays as it was; Disconnect is the way out

        server->start();
        disconnectMain(w);
        QVERIFY(!w.isConnected);
        QVERIFY(ui(w).mu11Connect->isEnabled());
        verifyReconnect(w);
    }

    // The server stops while the tree is being read: the window is left half switched, the
    // tree holds what was read, and Disconnect brings it back even while the server is still down.
    void stopDuringTreeBuild()
    {
        TfrmMain w;
        w.show();
        std::unique_ptr<db::Connection> idle = probe();
        const int port = server->tripwirePort(QByteArrayLiteral("show table status from `vt_fault_c`"));

        QList<BoxWatcher::Box> boxes;
        connectMain(w, profile(port), &boxes);
        QTRY_VERIFY_WITH_TIMEOUT(server->tripped(), 60000);
        QVERIFY(!server->isRunning());
        const QStringList libraryTexts{
            messageOnGoneSession(*idle),
        };
        verifyErrorBox(boxes, libraryTexts);

        // Half switched: connected, caption still "Reading Data...", the tree and pages hidden.
        const MainParts p = ui(w);
        QVERIFY(w.isConnected);
        QCOMPARE(w.windowTitle(), QStringLiteral("Vorn Tallisk - Reading Data..."));
        QVERIFY(!p.mu11Connect->isEnabled());
        QVERIFY(p.mu12Disconnect->isEnabled());
        QVERIFY(p.mu20Db->menuAction()->isVisible());
        QVERIFY(p.tv->isHidden());
        QVERIFY(p.pc->isHidden());
        QVERIFY(p.Splitter1->isHidden());
        // The nodes read before the server went: the listings go out in batches, and the server
        // answered none of the one that lists vt_fault_c. The tree holds the databases up to the
        // one being read when that batch went out, each one before it with all its tables, and
        // nothing after vt_fault_c.
        const QStringList dbs = childTexts(w.rootNode());
        QVERIFY2(!dbs.isEmpty() && !dbs.contains(QStringLiteral("vt_fault_d")) &&
                     !dbs.contains(QStringLiteral("vt_fault_e")),
                 qPrintable(dbs.join(u',')));
        for (const QString &db : dbs.mid(0, dbs.size() - 1))
            if (kCatalogue.contains(db))
                QCOMPARE(childTexts(nodeAt(w, {db})), (QStringList{QStringLiteral("t1"), QStringLiteral("t2")}));
        QVERIFY(p.tv->currentItem() == nullptr);

        // Disconnect while the server is still down.
        {
            BoxWatcher watcher;
            disconnectMain(w);
            QVERIFY2(watcher.boxes().isEmpty(), qPrintable(watcher.texts()));
        }
        QVERIFY(!w.isConnected);
        QCOMPARE(w.windowTitle(), QStringLiteral("Vorn Tallisk - Beta version"));
        QCOMPARE(p.tv->topLevelItemCount(), 0);
        QVERIFY(p.tv->isHidden());
        QVERIFY(p.mu11Connect->isEnabled());
        QVERIFY(!p.mu12Disconnect->isEnabled());
        QVERIFY(!p.mu20Db->menuAction()->isVisible());

        server->start();
        verifyReconnect(w);
    }
};

QTEST_MAIN(FaultServerStopTest)
#include "fault_server_stop.moc"
