// Connecting through a saved profile, the server tree, the failures and disconnecting,
// against the sandbox server.
#include "db/Error.h"
#include "db/Quote.h"
#include "forms/DBMemo.h"
#include "forms/ErrorBox.h"
#include "forms/StringGrid.h"
#include "forms/uMain.h"
#include "support/CountingProxy.h"
#include "support/FakeMysqlServer.h"
#include "support/MainWindowFixture.h"
#include <QAction>
#include <QElapsedTimer>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSplitter>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItem>

using namespace testsupport;

namespace {
const QString odd = QStringLiteral("vt_conn_a b-c`d"); // blank, hyphen and backquote
const QString emptyDb = QStringLiteral("vt_conn_empty");
const QString oddTable = QStringLiteral("t 1-`x`");
const QString oddColumn = QStringLiteral("c `y`-z");

QString q(const QString &n)
{
    return db::quoteIdent(n);
}

// The state that "&Connect" and "&Disconnect     " switch, as one comparable text.
QStringList windowState(TfrmMain &w)
{
    QStringList s;
    s << w.windowTitle() << w.statusPanel(1) << w.statusPanel(2) << QString::number(ui(w).mu11Connect->isEnabled())
      << QString::number(ui(w).mu12Disconnect->isEnabled()) << QString::number(ui(w).mu20Db->menuAction()->isVisible())
      << QString::number(!ui(w).tv->isHidden()) << QString::number(!ui(w).pc->isHidden())
      << QString::number(!ui(w).Splitter1->isHidden()) << QString::number(!ui(w).DBMemo1->isHidden())
      << QString::number(w.isConnected);
    return s;
}

QStringList gridColumn0(TfrmMain &w)
{
    QStringList out;
    for (int r = 0; r < ui(w).sgObject->rowCount(); ++r)
        out << ui(w).sgObject->cell(0, r);
    return out;
}

QStringList listHideItems(TfrmMain &w)
{
    QStringList out;
    for (int i = 0; i < ui(w).listHide->count(); ++i)
        out << ui(w).listHide->item(i)->text();
    return out;
}

void checkDisconnected(TfrmMain &w)
{
    QCOMPARE(w.windowTitle(), QStringLiteral("Vorn Tallisk - Beta version"));
    QVERIFY(!w.isConnected);
    QVERIFY(ui(w).mu11Connect->isEnabled());
    QVERIFY(!ui(w).mu12Disconnect->isEnabled());
    QVERIFY(!ui(w).mu20Db->menuAction()->isVisible());
    QVERIFY(ui(w).tv->isHidden() || ui(w).Splitter1->isHidden());
    QVERIFY(ui(w).pc->isHidden() || ui(w).Splitter1->isHidden());
    QVERIFY(ui(w).DBMemo1->isHidden());
}
} // namespace

class ConnectTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ScopedAccount> account;
    std::unique_ptr<SandboxSql> admin;

private slots:
    void initTestCase()
    {
        isolateProfileStore();
        forms::setTerminateHandler([] { QFAIL("the error box was cancelled"); });
        admin = std::make_unique<SandboxSql>();
        cleanupDatabases();
        account = std::make_unique<ScopedAccount>(QStringLiteral("vt_conn_user"), QStringLiteral("pw-conn"),
                                                  QStringLiteral("vt\\_conn\\_%"));
        admin->execAll({
            "create database " + q(odd),
            "create database " + q(emptyDb),
            // Columns deliberately not in alphabetical order: the tree keeps the table's order.
            "create table " + db::qualifiedName(odd, oddTable) + " (zeta int, " + q(oddColumn) +
                " varchar(10), alpha int)",
            "create table " + db::qualifiedName(odd, "plain") + " (id int primary key, name varchar(20))",
        });
    }

    void cleanupTestCase()
    {
        cleanupDatabases();
        account.reset();
    }

    void connectBuildsTheWholeTree()
    {
        TfrmMain w;
        const Profile p = account->profile();
        QList<BoxWatcher::Box> boxes;
        QVERIFY(connectMain(w, p, &boxes));
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.isEmpty() ? QString() : boxes.first().text));

        // Window state.
        QCOMPARE(w.windowTitle(), QStringLiteral("Vorn Tallisk - Ready"));
        QVERIFY(!ui(w).mu11Connect->isEnabled());
        QVERIFY(ui(w).mu12Disconnect->isEnabled());
        QVERIFY(ui(w).mu20Db->menuAction()->isVisible());
        QVERIFY(!ui(w).tv->isHidden() && !ui(w).pc->isHidden() && !ui(w).Splitter1->isHidden());
        QVERIFY(!ui(w).DBMemo1->isHidden());
        QCOMPARE(w.statusPanel(2), QStringLiteral("host selected"));

        // Panel 1: the server version and the connect time in the user's formats.
        QCOMPARE(w.statusPanel(1), QStringLiteral("Server version ") + w.zc.serverVersion() +
                                       QStringLiteral(" - Start : ") + w.startTime);
        QVERIFY(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+$")).match(w.zc.serverVersion()).hasMatch());
        const QLocale loc = QLocale::system();
        const QString dateFmt = loc.dateFormat(QLocale::ShortFormat), timeFmt = loc.timeFormat(QLocale::LongFormat);
        const QDateTime now = QDateTime::currentDateTime();
        const QString expectNow =
            loc.toString(now.date(), dateFmt) + QLatin1Char(' ') + loc.toString(now.time(), timeFmt);
        QCOMPARE(w.startTime.section(QLatin1Char(' '), 0, 0), expectNow.section(QLatin1Char(' '), 0, 0));
        QVERIFY2(w.startTime.size() == expectNow.size(), qPrintable(w.startTime + " / " + expectNow));

        // The root is named by the profile's host text; the databases in the server's order.
        SandboxSql asUser(p.user, p.pass);
        const QStringList dbs = asUser.databases();
        QCOMPARE(ui(w).tv->topLevelItemCount(), 1);
        QTreeWidgetItem *root = w.rootNode();
        QCOMPARE(root->text(0), p.host);
        QCOMPARE(childTexts(root), dbs);
        QVERIFY(dbs.contains(odd) && dbs.contains(emptyDb));
        QVERIFY(!root->isExpanded());
        QCOMPARE(ui(w).tv->currentItem(), root);

        // Tables in the table-status order, columns in the table's order, an empty database childless.
        const QStringList oddTables = asUser.column("show table status from " + q(odd));
        QCOMPARE(oddTables.size(), 2);
        QCOMPARE(childTexts(nodeAt(w, {odd})), oddTables);
        QCOMPARE(childTexts(nodeAt(w, {odd, oddTable})), (QStringList{"zeta", oddColumn, "alpha"}));
        QCOMPARE(childTexts(nodeAt(w, {odd, "plain"})), (QStringList{"id", "name"}));
        QCOMPARE(nodeAt(w, {emptyDb})->childCount(), 0);
        QCOMPARE(TfrmMain::nodeLevelOf(nodeAt(w, {odd, oddTable, "zeta"})), 3);
        // information_schema is read like any other database.
        QCOMPARE(childTexts(nodeAt(w, {"information_schema"})),
                 asUser.column("show table status from `information_schema`"));

        // The object grid and the hidden name list hold the database list.
        QCOMPARE(listHideItems(w), dbs);
        QCOMPARE(w.rowHigh, int(dbs.size()));
        QCOMPARE(ui(w).sgObject->colCount(), 1);
        QCOMPARE(gridColumn0(w), QStringList{QString()} + dbs);
        QCOMPARE(w.objectMenu(), w.pmDB);
        QCOMPARE(w.nodeLevel, 0);

        // The last database and the last table visited; the connection works in the last database.
        QString lastTable;
        for (const QString &d : dbs) {
            const QStringList t = asUser.column("show table status from " + q(d));
            if (!t.isEmpty())
                lastTable = t.last();
        }
        QCOMPARE(w.curDb, dbs.last());
        QCOMPARE(w.curTable, lastTable);
        QCOMPARE(w.zc.database, dbs.last());
        QCOMPARE(w.zc.query("select database()")->text(0, 0), dbs.last());
        disconnectMain(w);
    }

    void userWhoSeesNoDatabaseOfHisOwn()
    {
        // Without any privilege the server still lists information_schema, and nothing else.
        ScopedAccount bare(QStringLiteral("vt_conn_bare"), QStringLiteral("pw-bare"), QString());
        TfrmMain w;
        QList<BoxWatcher::Box> boxes;
        QVERIFY(connectMain(w, bare.profile(), &boxes));
        QVERIFY(boxes.isEmpty());
        QCOMPARE(childTexts(w.rootNode()), QStringList{"information_schema"});
        QCOMPARE(gridColumn0(w), (QStringList{QString(), "information_schema"}));
        QCOMPARE(w.rowHigh, 1);
        QCOMPARE(w.windowTitle(), QStringLiteral("Vorn Tallisk - Ready"));
        disconnectMain(w);
    }

    void cancelLeavesEverythingAsItWas()
    {
        TfrmMain w;
        QVERIFY(connectMain(w, account->profile()));
        disconnectMain(w);
        const QStringList state = windowState(w), grid = gridColumn0(w), names = listHideItems(w);
        const QString user = w.zc.user, host = w.zc.hostName, db = w.zc.database;
        const int port = w.zc.port;

        cancelConnect(w);
        QCOMPARE(windowState(w), state);
        QCOMPARE(gridColumn0(w), grid);
        QCOMPARE(listHideItems(w), names);
        QCOMPARE(w.zc.user, user);
        QCOMPARE(w.zc.hostName, host);
        QCOMPARE(w.zc.database, db);
        QCOMPARE(w.zc.port, port);
        QVERIFY(!w.zc.isOpen());
    }

    void failedConnectShowsTheErrorAndCanBeRetried_data()
    {
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("expected"); // empty: the library's own text, checked below
        QTest::addColumn<bool>("portTaken");
        const Profile p = account->profile();
        QTest::newRow("port not a number") << "33o6" << p.pass << "\"33o6\" is an invalid integer" << false;
        QTest::newRow("empty port") << "" << p.pass << "\"\" is an invalid integer" << false;
        QTest::newRow("refused login") << p.port << "wrong"
                                       << "" << true;
        QTest::newRow("unreachable server") << "1" << p.pass << "" << true;
    }

    void failedConnectShowsTheErrorAndCanBeRetried()
    {
        QFETCH(QString, port);
        QFETCH(QString, password);
        QFETCH(QString, expected);
        QFETCH(bool, portTaken);
        TfrmMain w;
        // A previous session leaves the grid filled; a failed connect empties it.
        QVERIFY(connectMain(w, account->profile()));
        disconnectMain(w);
        QVERIFY(ui(w).sgObject->rowCount() > 1);
        const int oldPort = w.zc.port;

        Profile bad = account->profile(QStringLiteral("vt_conn_empty"));
        bad.port = port;
        bad.pass = password;
        if (expected.isEmpty()) {
            // What the client library or the server says to the same attempt.
            db::Connection probe;
            probe.hostName = bad.host;
            probe.port = port.toInt();
            probe.user = bad.user;
            probe.password = bad.pass;
            try {
                probe.open();
                QFAIL("the attempt was expected to fail");
            } catch (const db::Error &e) {
                expected = e.message();
            }
        }
        QList<BoxWatcher::Box> boxes;
        QVERIFY(!connectMain(w, bad, &boxes));
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].text, forms::errorBoxText(expected));
        QCOMPARE(boxes[0].title, forms::appTitle());
        QCOMPARE(boxes[0].icon, int(QMessageBox::Critical));

        checkDisconnected(w);
        QCOMPARE(ui(w).sgObject->rowCount(), 1);
        QCOMPARE(ui(w).sgObject->colCount(), 1);
        QCOMPARE(ui(w).sgObject->cell(0, 0), QString());
        QCOMPARE(w.zc.user, bad.user);
        QCOMPARE(w.zc.hostName, bad.host);
        if (portTaken) {
            QCOMPARE(w.zc.port, port.toInt());
            QCOMPARE(w.zc.password, bad.pass);
            QCOMPARE(w.zc.database, bad.db);
        } else {
            QCOMPARE(w.zc.port, oldPort); // the conversion failed before the port was written
        }

        // The user can try again at once.
        QVERIFY(connectMain(w, account->profile()));
        QCOMPARE(w.windowTitle(), QStringLiteral("Vorn Tallisk - Ready"));
        disconnectMain(w);
    }

    void treeFailureLeavesWindowHalfSwitched()
    {
        const QString broken = QStringLiteral("vt_conn_m_broken"), after = QStringLiteral("vt_conn_z_after");
        admin->execAll({
            "create database " + q(broken),
            "create database " + q(after),
            "create table " + db::qualifiedName(broken, "a_ok") + " (k int)",
            "create table " + db::qualifiedName(broken, "base") + " (k int)",
            "create view " + db::qualifiedName(broken, "v") + " as select k from " + db::qualifiedName(broken, "base"),
            "create table " + db::qualifiedName(broken, "w_later") + " (k int)",
            "create table " + db::qualifiedName(after, "t") + " (k int)",
            "drop table " + db::qualifiedName(broken, "base"),
        });
        const Profile p = account->profile();
        SandboxSql asUser(p.user, p.pass);
        const QStringList dbs = asUser.databases();
        const QString serverError = asUser.errorOf("show columns from `v` from " + q(broken));
        QVERIFY(!serverError.isEmpty());
        QVERIFY(dbs.indexOf(broken) < dbs.indexOf(after));

        TfrmMain w;
        QList<BoxWatcher::Box> boxes;
        QVERIFY(connectMain(w, p, &boxes));
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].text, forms::errorBoxText(serverError));

        // Half switched: connected, menus flipped, panel 1 filled, but the tree and pages hidden.
        QCOMPARE(w.windowTitle(), QStringLiteral("Vorn Tallisk - Reading Data..."));
        QVERIFY(w.zc.isOpen());
        QVERIFY(w.statusPanel(1).startsWith(QStringLiteral("Server version ")));
        QVERIFY(!ui(w).mu11Connect->isEnabled());
        QVERIFY(ui(w).mu12Disconnect->isEnabled());
        QVERIFY(ui(w).mu20Db->menuAction()->isVisible());
        QVERIFY(ui(w).tv->isHidden() || ui(w).Splitter1->isHidden());
        QVERIFY(ui(w).Splitter1->isHidden());
        QCOMPARE(listHideItems(w), dbs);
        QCOMPARE(gridColumn0(w), QStringList{QString()} + dbs);

        // The tree holds what was read up to the failing statement; nothing is selected.
        QTreeWidgetItem *root = w.rootNode();
        QVERIFY(root);
        QCOMPARE(childTexts(root), dbs.mid(0, dbs.indexOf(broken) + 1));
        QCOMPARE(childTexts(nodeAt(w, {broken})), (QStringList{"a_ok", "v"})); // w_later never read
        QCOMPARE(childTexts(nodeAt(w, {broken, "a_ok"})), QStringList{"k"});
        QCOMPARE(nodeAt(w, {broken, "v"})->childCount(), 0);
        QCOMPARE(ui(w).tv->currentItem(), nullptr);
        QCOMPARE(w.curDb, broken);
        QCOMPARE(w.curTable, QStringLiteral("v"));
        QCOMPARE(w.zc.database, broken);

        // Disconnect brings the window back; after the repair a connect succeeds.
        disconnectMain(w);
        checkDisconnected(w);
        QCOMPARE(w.statusPanel(1), QString());
        QCOMPARE(ui(w).tv->topLevelItemCount(), 0);
        admin->exec("drop view " + db::qualifiedName(broken, "v"));
        QVERIFY(connectMain(w, p));
        QCOMPARE(w.windowTitle(), QStringLiteral("Vorn Tallisk - Ready"));
        QCOMPARE(childTexts(nodeAt(w, {after})), QStringList{"t"});
        disconnectMain(w);
        admin->exec("drop database " + q(broken));
        admin->exec("drop database " + q(after));
    }

    // Reading the tree costs a few round trips, not one more for each database or table: a slow
    // network must not turn a large catalogue into minutes of waiting. Forty databases cost what
    // two cost, as long as their listings fit the same batches.
    void treeRoundTripsDoNotGrowWithEachDatabase()
    {
        ScopedAccount reader(QStringLiteral("vt_conn_rt"), QStringLiteral("pw-rt"),
                             QStringLiteral("vt\\_conn\\_rt\\_%"));
        CountingProxy proxy(account->profile().port.toInt());
        Profile p = reader.profile();
        p.host = QStringLiteral("127.0.0.1");
        p.port = QString::number(proxy.port());

        addRoundTripDatabases(0, 2, 1);
        const long few = connectRoundTrips(proxy, p, 2 + 1);
        QVERIFY(few > 0);
        addRoundTripDatabases(2, 40, 2);
        const long many = connectRoundTrips(proxy, p, 40 + 1);
        QCOMPARE(many, few);
        for (const QString &d : admin->databases())
            if (d.startsWith(QStringLiteral("vt_conn_rt_")))
                admin->exec("drop database " + q(d));
    }

    void disconnectKeepsWhatItShould()
    {
        TfrmMain w;
        QVERIFY(connectMain(w, account->profile()));
        w.isCopied = true;
        w.copySql = QStringLiteral("CREATE TABLE `x` (k int)");
        w.pasteNo = 3;
        const QStringList grid = gridColumn0(w), names = listHideItems(w);
        const QString db = w.curDb, table = w.curTable;

        disconnectMain(w);
        checkDisconnected(w);
        QCOMPARE(w.statusPanel(1), QString());
        QCOMPARE(w.statusPanel(2), QString());
        QCOMPARE(ui(w).tv->topLevelItemCount(), 0);
        QVERIFY(!w.zc.isOpen());
        QCOMPARE(gridColumn0(w), grid);
        QCOMPARE(listHideItems(w), names);
        QCOMPARE(w.curDb, db);
        QCOMPARE(w.curTable, table);
        QVERIFY(w.isCopied);
        QCOMPARE(w.copySql, QStringLiteral("CREATE TABLE `x` (k int)"));
        QCOMPARE(w.pasteNo, 3);

        // A second session builds the same tree again.
        QVERIFY(connectMain(w, account->profile()));
        QCOMPARE(childTexts(nodeAt(w, {odd, oddTable})), (QStringList{"zeta", oddColumn, "alpha"}));
        disconnectMain(w);
    }

    // "localhost" names this machine; the profile's port still counts. The window reaches the
    // sandbox on its port, not whatever server listens on the client library's default socket.
    void localhostReachesTheProfilesPort()
    {
        const QString marker =
            QStringLiteral("vt_conn_mark_%1").arg(QRandomGenerator::global()->generate() % 1000000000u);
        admin->exec("create database " + q(marker));
        TfrmMain w;
        Profile p = account->profile();
        p.host = QStringLiteral("localhost");
        QList<BoxWatcher::Box> boxes;
        const bool connected = connectMain(w, p, &boxes);
        QVERIFY2(connected && boxes.isEmpty(), qPrintable(boxes.isEmpty() ? QString() : boxes.first().text));
        QVERIFY(listHideItems(w).contains(marker));
        QCOMPARE(w.rootNode()->text(0), QStringLiteral("localhost"));
        disconnectMain(w);
        admin->exec("drop database " + q(marker));
    }

    // A port text must be a number from 0 to 65535. Anything else is refused before a byte goes
    // out: a number that wrapped around would hand the login to whatever listens there.
    void portTextIsCheckedBeforeAnythingIsSent_data()
    {
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("expected"); // empty: in range, so the attempt itself is made
        const QString range = QStringLiteral("\"%1\" is not a valid port number (0 to 65535)");
        QTest::newRow("beyond 16 bits") << "99655" << range.arg("99655");
        QTest::newRow("negative") << "-1" << range.arg("-1");
        QTest::newRow("one past the end") << "65536" << range.arg("65536");
        QTest::newRow("letters") << "abc"
                                 << "\"abc\" is an invalid integer";
        QTest::newRow("empty") << ""
                               << "\"\" is an invalid integer";
        QTest::newRow("zero: the default port") << "0" << QString();
        QTest::newRow("highest") << "65535" << QString();
    }

    void portTextIsCheckedBeforeAnythingIsSent()
    {
        QFETCH(QString, port);
        QFETCH(QString, expected);
        // Whatever listens where the number would land (a wrapped port, or the default one).
        bool isNumber = false;
        const int wrapped = int(unsigned(port.toInt(&isNumber)) & 0xffffu);
        FakeMysqlServer trap(FakeMysqlServer::Behaviour::Silent, 3000, wrapped == 0 ? 3306 : wrapped);

        TfrmMain w;
        Profile p = account->profile();
        p.host = QStringLiteral("127.0.0.1");
        p.port = port;
        QList<BoxWatcher::Box> boxes;
        QVERIFY(!connectMain(w, p, &boxes));
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].icon, int(QMessageBox::Critical));
        if (!expected.isEmpty()) {
            QCOMPARE(boxes[0].text, forms::errorBoxText(expected));
            QVERIFY(!w.zc.isOpen());
            if (isNumber && trap.isListening())
                QCOMPARE(trap.connections(), 0);
        } else {
            QVERIFY2(!boxes[0].text.contains(QStringLiteral("valid port")), qPrintable(boxes[0].text));
        }
        checkDisconnected(w);
    }

    // A server that accepts the connection and then says nothing: the error box comes within the
    // connect timeout instead of the window freezing until the system gives up.
    void silentServerGivesTheErrorBoxInTime()
    {
        FakeMysqlServer silent(FakeMysqlServer::Behaviour::Silent, 90000);
        TfrmMain w;
        Profile p = account->profile();
        p.host = QStringLiteral("127.0.0.1");
        p.port = QString::number(silent.port());
        QElapsedTimer t;
        t.start();
        QList<BoxWatcher::Box> boxes;
        QVERIFY(!connectMain(w, p, &boxes));
        const qint64 ms = t.elapsed();
        QVERIFY2(ms < 30000, qPrintable(QString::number(ms)));
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].icon, int(QMessageBox::Critical));
        QCOMPARE(silent.connections(), 1);
        checkDisconnected(w);
    }

private:
    // Databases vt_conn_rt_<from> up to before <to>, each with `tables` tables of two columns.
    void addRoundTripDatabases(int from, int to, int tables)
    {
        QStringList sql;
        for (int i = from; i < to; ++i) {
            const QString d = QStringLiteral("vt_conn_rt_%1").arg(i, 3, 10, QLatin1Char('0'));
            sql << "create database " + q(d);
            for (int t = 0; t < tables; ++t)
                sql << "create table " + db::qualifiedName(d, QStringLiteral("t%1").arg(t)) + " (a int, b int)";
        }
        admin->execAll(sql);
    }

    // The round trips of one connect through the proxy, up to "Ready"; -1 when it did not get
    // there or the tree does not hold `databases` databases with every table and column.
    long connectRoundTrips(const CountingProxy &proxy, const Profile &p, int databases)
    {
        TfrmMain w;
        const long before = proxy.roundTrips();
        QList<BoxWatcher::Box> boxes;
        if (!connectMain(w, p, &boxes) || !boxes.isEmpty() || w.windowTitle() != QStringLiteral("Vorn Tallisk - Ready"))
            return -1;
        const long cost = proxy.roundTrips() - before;
        QTreeWidgetItem *root = w.rootNode();
        bool complete = root->childCount() == databases;
        for (int i = 0; complete && i < root->childCount(); ++i) {
            QTreeWidgetItem *d = root->child(i);
            if (d->text(0).startsWith(QStringLiteral("vt_conn_rt_"))) {
                complete = d->childCount() > 0;
                for (int t = 0; complete && t < d->childCount(); ++t)
                    complete = childTexts(d->child(t)) == QStringList{"a", "b"};
            }
        }
        disconnectMain(w);
        return complete ? cost : -1;
    }

    void cleanupDatabases()
    {
        for (const QString &d : admin->databases())
            if (d.startsWith(QStringLiteral("vt_conn_")))
                admin->exec("drop database " + q(d));
    }
};

QTEST_MAIN(ConnectTest)
#include "connect.moc"
