/*
 * Runs db::Connection against a live server, with a new ScratchDatabase built before each test
 * function and destroyed after it. Some tests use the scratch database's admin connection and
 * others use a sandbox connection from the testsupport helpers. Results are checked against the
 * server's own answers, or against rows read back through the scratch helpers. The tests cover
 * opening, closing and reopening, the server's error text, closing of attached queries, literal
 * quoting under both backslash modes, and pipelined runs. For pipelined runs they check callback
 * order, follow-up statements, stopping at the first error and exceptions thrown from the
 * callback.
 */
#include "db/Connection.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/Quote.h"
#include "support/DbFixture.h"
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using testsupport::DbFailure;
using testsupport::failureOf;
using testsupport::ScratchDatabase;

class TestDbConnection : public QObject {
    Q_OBJECT
    std::unique_ptr<ScratchDatabase> scratch;
    // Also the database the connection selects: it is compared with DATABASE() below and used as
    // the prefix of the databases created in databaseListInServerOrder.
    QString dbName = QStringLiteral("vt_dbconn");

private slots:
    // Each test function gets a ScratchDatabase built for dbName, and cleanup destroys it before
    // the next one is built.
    void init() { scratch = std::make_unique<ScratchDatabase>(dbName); }
    void cleanup() { scratch.reset(); }

    void opensAndReportsVersion()
    {
        db::Connection c;
        // configure only fills in settings, so the connection is still closed until open() is
        // called.
        testsupport::configure(c, dbName);
        QVERIFY(!c.isOpen());
        c.open();
        QVERIFY(c.isOpen());
        // The version must be exactly three dot-separated digit groups with nothing before or
        // after them, so any suffix makes the match fail.
        QVERIFY(QRegularExpression("^\\d+\\.\\d+\\.\\d+$").match(c.serverVersion()).hasMatch());
        // The server's own VERSION() starts with the same three numbers.
        const auto rs = c.query("SELECT VERSION(), DATABASE(), @@character_set_client, @@character_set_results");
        QVERIFY(rs->text(0, 0).startsWith(c.serverVersion()));
        QCOMPARE(rs->text(0, 1), dbName);
        // Both the client and the result character sets are utf8mb4 once opened, which the
        // non-ASCII round trips in textRoundTrips depend on.
        QCOMPARE(rs->text(0, 2), QString("utf8mb4"));
        QCOMPARE(rs->text(0, 3), QString("utf8mb4"));
        QVERIFY(c.isMariaDB());
        c.close();
        QVERIFY(!c.isOpen());
        // close also clears the version read at open, so nothing from the old session is left.
        QCOMPARE(c.serverVersion(), QString());
    }

    void refusedLoginCarriesServerText()
    {
        db::Connection c;
        testsupport::configure(c);
        // Only the password is wrong, so the server itself refuses the login and its message and
        // error number 1045 reach the DbFailure unchanged.
        c.password = "wrong-password";
        {
            const DbFailure e = failureOf([&] { c.open(); });
            QVERIFY2(e.message().startsWith("Access denied for user 'vt'@"), qPrintable(e.message()));
            QCOMPARE(e.code(), 1045u);
        }
        QVERIFY(!c.isOpen());
        // Never opened: a statement does not try to connect on its own.
        {
            const DbFailure e = failureOf([&] { c.execute("SELECT 1"); });
            // The message comes from Connection itself, not the server, because no session exists
            // yet.
            QCOMPARE(e.message(), QString("The connection is not open."));
        }
    }

    void databaseListInServerOrder()
    {
        // Both databases are made through the admin connection before the sandbox connection is
        // opened, so the list it reads already holds them.
        auto &a = scratch->admin();
        a.execute("CREATE DATABASE vt_dbconn_b");
        a.execute("CREATE DATABASE vt_dbconn_a");
        auto c = testsupport::openSandbox();
        // Other test files create databases meanwhile: compare the ones this test knows of.
        const auto known = [](QStringList l) {
            l.removeIf([](const QString &n) {
                return !n.startsWith("vt_dbconn") && n != "mysql" && n != "information_schema" &&
                       n != "performance_schema";
            });
            return l;
        };
        const QStringList names = c->databaseNames();
        // databaseNames must keep the order SHOW DATABASES gives, not apply an order of its own.
        QCOMPARE(known(names), known(scratch->rows("SHOW DATABASES")));
        QVERIFY(names.contains("vt_dbconn_a"));
        QVERIFY(names.contains("vt_dbconn_b"));
        QVERIFY(names.contains("information_schema"));
        // The databases are dropped by hand because the ScratchDatabase only knows its own.
        a.execute("DROP DATABASE vt_dbconn_b");
        a.execute("DROP DATABASE vt_dbconn_a");
    }

    void closedConnectionReopensForNextStatement()
    {
        auto c = testsupport::openSandbox(dbName);
        // CONNECTION_ID differs for each server session, so comparing it shows whether a new
        // session was made.
        const QString firstId = c->query("SELECT CONNECTION_ID()")->text(0, 0);
        c->close();
        QVERIFY(!c->isOpen());
        // A connection that was once opened and then closed reopens with its stored settings when
        // the next statement runs. This differs from the never-opened case in
        // refusedLoginCarriesServerText.
        const auto rs = c->query("SELECT CONNECTION_ID(), DATABASE()");
        QVERIFY(c->isOpen());
        QVERIFY(rs->text(0, 0) != firstId);
        QCOMPARE(rs->text(0, 1), dbName); // same settings
        const QString before = rs->text(0, 0);
        // reconnect makes a new session even though the connection is already open.
        c->reconnect();
        QVERIFY(c->isOpen());
        QVERIFY(c->query("SELECT CONNECTION_ID()")->text(0, 0) != before);
    }

    void closingClosesEveryDataset()
    {
        auto c = testsupport::openSandbox(dbName);
        // Both queries are attached to the same connection, so closing the connection must reach
        // each of them.
        db::Query q1(*c), q2(*c);
        q1.setSql("SELECT 1 AS a UNION SELECT 2");
        q2.setSql("SELECT 'x' AS b");
        q1.open();
        q2.open();
        // The spies are attached after open, so each counts only the close caused by the
        // connection.
        QSignalSpy closed1(&q1, &db::Query::closed);
        QSignalSpy closed2(&q2, &db::Query::closed);
        c->close();
        QVERIFY(!q1.isOpen());
        QVERIFY(!q2.isOpen());
        // A closed dataset reports itself as empty, with no rows, no fields and eof true, and
        // emits closed exactly once.
        QCOMPARE(q1.rowCount(), 0);
        QCOMPARE(q2.fieldCount(), 0);
        QVERIFY(q1.eof());
        QCOMPARE(closed1.count(), 1);
        QCOMPARE(closed2.count(), 1);
    }

    void affectedRowsCountMatchedRows()
    {
        auto &a = scratch->admin();
        a.execute("CREATE TABLE t (id INT PRIMARY KEY, v INT)");
        a.execute("INSERT INTO t VALUES (1, 5), (2, 5)");
        // Setting a value to what it already is still counts the matched row.
        a.execute("UPDATE t SET v = 5 WHERE id = 1");
        QCOMPARE(a.affectedRows(), 1);
        // No row has id 3, so nothing is matched and the count is 0.
        a.execute("UPDATE t SET v = 5 WHERE id = 3");
        QCOMPARE(a.affectedRows(), 0);
    }

    void textRoundTrips_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("noBackslashEscapes");
        // Each value holds something quoting must keep intact: every quote kind, backslashes, an
        // escaped-quote trick, multi-byte UTF-8 including a character outside the Basic
        // Multilingual Plane, and separator and comment marks.
        const QList<QPair<const char *, QString>> values = {
            {"quotes", "it's \"quoted\" `x`"},
            {"backslashes", "C:\\path\\ \\' \\\\"},
            {"injection attempt", "x\\' or 1=1 -- "},
            {"non-ASCII", QString::fromUtf8("żółć € 日本 😀")},
            {"semicolon and comment marks", "a; -- b # c /* d */"},
        };
        // The same text must arrive whole whether or not the server reads backslashes as escapes.
        for (bool nbe : {false, true})
            for (const auto &[name, value] : values)
                QTest::addRow("%s, %s", name, nbe ? "NO_BACKSLASH_ESCAPES" : "default mode") << value << nbe;
    }
    void textRoundTrips()
    {
        QFETCH(QString, value);
        QFETCH(bool, noBackslashEscapes);
        auto &a = scratch->admin();
        // Appending the flag to @@sql_mode keeps the session's other flags, while DEFAULT restores
        // the server's default mode.
        a.execute(noBackslashEscapes ? "SET SESSION sql_mode = CONCAT(@@sql_mode, ',NO_BACKSLASH_ESCAPES')"
                                     : "SET SESSION sql_mode = DEFAULT");
        // literalEscapes must follow the sql_mode just set, so that literal() below quotes for the
        // mode in force.
        QCOMPARE(a.literalEscapes(),
                 noBackslashEscapes ? db::LiteralEscapes::QuotesOnly : db::LiteralEscapes::Backslash);
        a.execute("CREATE TABLE rt (v TEXT)");
        a.execute("INSERT INTO rt VALUES (" + a.literal(value) + ")");
        // The mode is reset before reading back, so the read-back does not run under the mode the
        // literal was written in.
        a.execute("SET SESSION sql_mode = DEFAULT");
        QCOMPARE(scratch->scalar("SELECT v FROM rt"), value);
        a.execute(noBackslashEscapes ? "SET SESSION sql_mode = CONCAT(@@sql_mode, ',NO_BACKSLASH_ESCAPES')"
                                     : "SET SESSION sql_mode = DEFAULT");
        // The literal is built again under the same mode and used in a comparison, and exactly one
        // row must match it.
        QCOMPARE(a.query("SELECT COUNT(*) FROM rt WHERE v = " + a.literal(value))->text(0, 0), QString("1"));
        // The admin connection is left in the default mode.
        a.execute("SET SESSION sql_mode = DEFAULT");
    }

    void pipelinedResultsInOrder()
    {
        auto &a = scratch->admin();
        a.execute("CREATE TABLE p (n INT)");
        QStringList seen;
        QStringList firstCells;
        QList<bool> hadResult;
        a.runPipelined({"SELECT 1 AS one", "INSERT INTO p VALUES (7)", "SELECT n FROM p", "SELECT 'a;b' AS s"},
                       [&](int i, const QString &stmt, db::ResultSet *rs) {
                           seen << QString::number(i) + ":" + stmt;
                           hadResult << (rs != nullptr);
                           firstCells << (rs && rs->rowCount() ? rs->text(0, 0) : QString());
                           return QStringList{};
                       });
        QCOMPARE(seen, (QStringList{"0:SELECT 1 AS one", "1:INSERT INTO p VALUES (7)", "2:SELECT n FROM p",
                                    "3:SELECT 'a;b' AS s"}));
        // The INSERT gives no result set, so it is the one call that gets nullptr.
        QCOMPARE(hadResult, (QList<bool>{true, false, true, true}));
        // The semicolon inside the string literal of the last statement is not taken as a
        // separator.
        QCOMPARE(firstCells, (QStringList{"1", "", "7", "a;b"}));
        // Several statements in one text are refused again afterwards.
        QVERIFY_THROWS_EXCEPTION(db::Error, a.execute("SELECT 1; SELECT 2"));
    }

    void pipelinedCallbackQueuesMore()
    {
        auto &a = scratch->admin();
        // Many statements, larger than one batch, plus follow-ups queued from results.
        QStringList first;
        // 3000 statements, each padded with 100 characters, are more than one batch, so results
        // must still arrive in index order across batch boundaries.
        for (int i = 0; i < 3000; ++i)
            first << QStringLiteral("SELECT %1 AS n, '%2' AS pad").arg(i).arg(QString(100, 'x'));
        QList<int> order;
        QStringList followUps;
        a.runPipelined(first, [&](int i, const QString &stmt, db::ResultSet *rs) {
            order << i;
            if (!rs)
                return QStringList{};
            const QString n = rs->text(0, 0);
            // Indexes below 3000 are the first statements. Queued follow-ups get indexes from 3000
            // onward, in the order they were queued.
            if (i < 3000) {
                // The exception would propagate out of runPipelined and fail the test.
                if (n.toInt() != i)
                    throw std::runtime_error("result out of order");
                // Indexes 0, 1000 and 2000 each queue one follow-up, giving 3000 + 3 = 3003
                // callbacks in all.
                if (i % 1000 == 0)
                    return QStringList{"SELECT " + n + " * 2 -- follow-up"};
                return QStringList{};
            }
            // Entries look like "SELECT 1000 * 2 -- follow-up=2000": the trailing SQL comment
            // stays in the statement text, and the server ignores it.
            followUps << stmt + "=" + n;
            return QStringList{};
        });
        QCOMPARE(order.size(), 3003);
        for (int i = 0; i < order.size(); ++i)
            QCOMPARE(order[i], i);
        QCOMPARE(followUps, (QStringList{"SELECT 0 * 2 -- follow-up=0", "SELECT 1000 * 2 -- follow-up=2000",
                                         "SELECT 2000 * 2 -- follow-up=4000"}));
    }

    void pipelinedStopsAtFirstError()
    {
        auto &a = scratch->admin();
        QList<int> seen;
        {
            // failureOf returns the db::Error thrown inside the lambda as a DbFailure.
            const DbFailure e = failureOf([&] {
                a.runPipelined({"CREATE TABLE before_err (a INT)", "SELECT * FROM no_such_table",
                                "CREATE TABLE after_err (a INT)"},
                               [&](int i, const QString &, db::ResultSet *) {
                                   seen << i;
                                   return QStringList{};
                               });
            });
            QCOMPARE(e.message(), QString("Table 'vt_dbconn.no_such_table' doesn't exist"));
            QCOMPARE(e.code(), 1146u);
        }
        // Only the first statement reached the callback. The failing one gets no callback and the
        // third is never sent.
        QCOMPARE(seen, QList<int>{0});
        QCOMPARE(scratch->scalar("SHOW TABLES LIKE 'before_err'"), QString("before_err"));
        QCOMPARE(scratch->scalar("SHOW TABLES LIKE 'after_err'"), QString("<none>"));
        // The connection still works, one statement at a time.
        QCOMPARE(scratch->scalar("SELECT 42"), QString("42"));
        // Multi-statement text is refused again, so the pipelined mode did not outlive the error.
        QVERIFY_THROWS_EXCEPTION(db::Error, a.execute("SELECT 1; SELECT 2"));
    }

    void pipelinedCallbackExceptionLeavesConnectionUsable()
    {
        auto &a = scratch->admin();
        a.execute("CREATE TABLE cb (a INT)");
        // An exception thrown by the callback leaves runPipelined with its own type, not wrapped
        // as db::Error, even though statements were still pending.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 a.runPipelined({"SELECT 1", "SELECT 2", "INSERT INTO cb VALUES (1)", "SELECT 3"},
                                                [&](int, const QString &, db::ResultSet *) -> QStringList {
                                                    throw std::runtime_error("stop");
                                                }));
        // Results still pending when the callback threw do not get in the way of the next
        // statement.
        QCOMPARE(scratch->scalar("SELECT 5"), QString("5"));
        QVERIFY_THROWS_EXCEPTION(db::Error, a.execute("SELECT 1; SELECT 2"));
    }
};

QTEST_MAIN(TestDbConnection)
#include "db_connection.moc"
