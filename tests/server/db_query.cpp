/*
 * Tests db::Query and db::ScriptProcessor against a scratch database created for each test. A
 * Query text must hold exactly one statement, checked before anything is sent, and semicolons
 * inside quotes or comments do not count. open must yield a result set and gives a cursor whose
 * fields are looked up by name with ASCII case folded. Server errors surface as db::Error with the
 * server's text and code, and the connection keeps working after them. ScriptProcessor sends
 * statements one by one, stops at the first failure, and cuts each statement by the backslash mode
 * the session has at the moment it is sent.
 */
#include "db/Error.h"
#include "db/Query.h"
#include "support/DbFixture.h"
#include <QSignalSpy>
#include <QTest>

using testsupport::DbFailure;
using testsupport::failureOf;
using testsupport::ScratchDatabase;

namespace {
// The messages for a text with no statement or with several; code 0 marks these refusals as made
// before anything was sent, unlike server errors.
const QString noStatement = QStringLiteral("The SQL text holds no statement.");
const QString severalStatements = QStringLiteral("The SQL text holds more than one statement.");
} // namespace

class TestDbQuery : public QObject {
    Q_OBJECT
    std::unique_ptr<ScratchDatabase> scratch;
    std::unique_ptr<db::Connection> conn;
    const QString dbName = QStringLiteral("vt_dbquery");

    QString tableExists(const QString &t) { return scratch->scalar("SHOW TABLES LIKE '" + t + "'"); }

private slots:
    void init()
    {
        scratch = std::make_unique<ScratchDatabase>(dbName);
        conn = testsupport::openSandbox(dbName);
    }
    void cleanup()
    {
        conn.reset();
        scratch.reset();
    }

    void refusesNoneOrSeveralBeforeSending_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty") << "" << noStatement;
        QTest::newRow("blanks and semicolons") << "  ;\n ; " << noStatement;
        // Dash-dash, block and hash comments all count as no statement, even with a semicolon
        // inside the block comment.
        QTest::newRow("comments only") << "-- create table x1 (a int)\n/* ; */ # x" << noStatement;
        QTest::newRow("two") << "CREATE TABLE x1 (a INT); CREATE TABLE x2 (a INT)" << severalStatements;
        QTest::newRow("two with trailing ;") << "CREATE TABLE x1 (a INT);CREATE TABLE x2 (a INT);" << severalStatements;
    }
    void refusesNoneOrSeveralBeforeSending()
    {
        QFETCH(QString, sql);
        QFETCH(QString, message);
        db::Query q(*conn);
        q.setSql(sql);
        // Mode 0 tries execSql and mode 1 tries open; both must refuse the same text with code 0,
        // and the table checks after the loop show nothing reached the server.
        for (int mode = 0; mode < 2; ++mode) {
            {
                const DbFailure e = failureOf([&] { mode == 0 ? q.execSql() : q.open(); });
                QCOMPARE(e.message(), message);
                QCOMPARE(e.code(), 0u);
            }
        }
        QCOMPARE(tableExists("x1"), QString("<none>"));
        QCOMPARE(tableExists("x2"), QString("<none>"));
    }

    void oneStatementRuns()
    {
        db::Query q(*conn);
        q.setSql("CREATE TABLE t (id INT PRIMARY KEY, s VARCHAR(20));");
        q.execSql();
        QCOMPARE(tableExists("t"), QString("t"));
        // ";" inside quotes or a comment does not split.
        q.clearSql();
        q.addLine("INSERT INTO t VALUES (1, 'a;b'), -- one; two");
        q.addLine("(2, \"c;d\") /* ; */;");
        // addLine joins lines with a newline and adds none at the end.
        QCOMPARE(q.sql(), QString("INSERT INTO t VALUES (1, 'a;b'), -- one; two\n(2, \"c;d\") /* ; */;"));
        q.execSql();
        // One INSERT of two rows is a single statement that affects 2 rows.
        QCOMPARE(q.rowsAffected(), 2);
        QCOMPARE(scratch->rows("SELECT * FROM t ORDER BY id"), (QStringList{"1|a;b", "2|c;d"}));
    }

    void openGivesRowsAndCursor()
    {
        auto &a = scratch->admin();
        a.execute("CREATE TABLE t (Id INT, Name VARCHAR(20), Note TEXT)");
        a.execute("INSERT INTO t VALUES (1, 'one', NULL), (2, '', 'x'), (3, 'żółć', 'y')");
        db::Query q(*conn);
        QSignalSpy opened(&q, &db::Query::opened);
        QSignalSpy closed(&q, &db::Query::closed);
        q.setSql("SELECT Id, Name, Note AS `Äx` FROM t ORDER BY Id");
        q.open();
        QVERIFY(q.isOpen());
        QCOMPARE(opened.count(), 1);
        QCOMPARE(q.fieldCount(), 3);
        QCOMPARE(q.fieldName(1), QString("Name"));
        QCOMPARE(q.rowCount(), 3);
        QStringList seen;
        // The cursor walks from first until eof, so after three rows recNo is 3.
        for (q.first(); !q.eof(); q.next())
            seen << q.fieldByName("id") + "/" + q.fieldByName("NAME") + "/" + q.value(2) + "/" +
                        (q.isNull(2) ? "null" : "set");
        // An empty VARCHAR and a NULL both read as empty text through value; only isNull tells
        // them apart.
        QCOMPARE(seen, (QStringList{"1/one//null", "2//x/set", QString::fromUtf8("3/żółć/y/set")}));
        QCOMPARE(q.recNo(), 3);
        // Only ASCII letters are folded.
        q.first();
        // Lookup folds only ASCII case: 'id' and 'NAME' match, and 'Äx' matches exactly, but 'äX'
        // differs in a non-ASCII letter and throws.
        QCOMPARE(q.fieldByName(QString::fromUtf8("Äx")), QString());
        QVERIFY_THROWS_EXCEPTION(db::Error, q.fieldByName(QString::fromUtf8("äX")));
        {
            const DbFailure e = failureOf([&] { q.fieldByName("missing"); });
            QCOMPARE(e.message(), QString("Field \"missing\" not found."));
        }
        q.close();
        QCOMPARE(closed.count(), 1);
        QVERIFY(!q.isOpen());
        QCOMPARE(q.rowCount(), 0);
    }

    void openWithoutResultSetStillRuns()
    {
        db::Query q(*conn);
        q.setSql("CREATE TABLE made (a INT)");
        {
            // open still sends a statement without a result set: the table gets created, then the
            // call throws and the query stays closed.
            const DbFailure e = failureOf([&] { q.open(); });
            QCOMPARE(e.message(), QString("The statement returned no result set."));
        }
        QVERIFY(!q.isOpen());
        QCOMPARE(tableExists("made"), QString("made"));
    }

    void serverErrorCarriesServerText()
    {
        db::Query q(*conn);
        q.setSql("SELECT * FROM missing_table");
        {
            const DbFailure e = failureOf([&] { q.open(); });
            QCOMPARE(e.message(), QString("Table 'vt_dbquery.missing_table' doesn't exist"));
            // The server's own error number is passed through along with its text.
            QCOMPARE(e.code(), 1146u);
        }
        q.setSql("SELEC 1");
        {
            const DbFailure e = failureOf([&] { q.execSql(); });
            QVERIFY2(e.message().startsWith("You have an error in your SQL syntax"), qPrintable(e.message()));
        }
        // The connection goes on working.
        q.setSql("SELECT 2");
        q.open();
        QCOMPARE(q.value(0), QString("2"));
    }

    void reopeningReplacesResult()
    {
        db::Query q(*conn);
        QSignalSpy opened(&q, &db::Query::opened);
        QSignalSpy closed(&q, &db::Query::closed);
        q.setSql("SELECT 1 AS a");
        q.open();
        q.setSql("SELECT 'x' AS b, 'y' AS c");
        // Opening again closes the old result first, giving two opened signals but one closed, and
        // field names now come from the new result.
        q.open();
        QCOMPARE(opened.count(), 2);
        QCOMPARE(closed.count(), 1);
        QCOMPARE(q.fieldName(1), QString("c"));
    }

    void scriptStopsAtFailingStatement()
    {
        db::ScriptProcessor sp(conn.get());
        sp.addLine("CREATE TABLE s1 (v VARCHAR(20)); INSERT INTO s1 VALUES ('a;b'); -- c; d");
        sp.addLine("INSERT INTO s1 VALUES ('e'); INSERT INTO no_such VALUES (1);");
        sp.addLine("CREATE TABLE s2 (a INT)");
        {
            // The first failing statement ends the run: earlier statements stay applied and later
            // ones are never sent, so s1 holds 'a;b' and 'e' while s2 is never created.
            const DbFailure e = failureOf([&] { sp.execute(); });
            QCOMPARE(e.message(), QString("Table 'vt_dbquery.no_such' doesn't exist"));
        }
        QCOMPARE(scratch->rows("SELECT v FROM s1 ORDER BY v"), (QStringList{"a;b", "e"}));
        QCOMPARE(tableExists("s2"), QString("<none>"));
    }

    void scriptRunsLastStatementWithoutSemicolon()
    {
        db::ScriptProcessor sp;
        sp.setConnection(conn.get());
        // The last statement has no semicolon and still runs, and the comment holding a semicolon
        // between statements is skipped.
        sp.setScript(
            "CREATE TABLE s3 (a INT);\n/* comment ; */\nINSERT INTO s3 VALUES (1);\n\nINSERT INTO s3 VALUES (2)\n");
        sp.execute();
        QCOMPARE(scratch->rows("SELECT a FROM s3 ORDER BY a"), (QStringList{"1", "2"}));
        // Statements with results in a script are read and discarded.
        sp.setScript("SELECT * FROM s3; INSERT INTO s3 VALUES (3)");
        // A count of 3 shows the INSERT after the discarded SELECT ran.
        sp.execute();
        QCOMPARE(scratch->scalar("SELECT COUNT(*) FROM s3"), QString("3"));
    }

    // With NO_BACKSLASH_ESCAPES on the session, 'C:\' is a whole string: the script splits after it
    // and a query holding it is still one statement.
    void splittingFollowsTheSessionsBackslashMode()
    {
        conn->execute("SET SESSION sql_mode = CONCAT(@@sql_mode, ',NO_BACKSLASH_ESCAPES')");
        db::ScriptProcessor sp(conn.get());
        // In this mode the backslash does not escape the quote, so 'C:\' ends there and the
        // following semicolon splits; ';' sorts before 'C:\' in the result.
        sp.setScript("CREATE TABLE s4 (v VARCHAR(20)); INSERT INTO s4 VALUES ('C:\\'); INSERT INTO s4 VALUES (';')");
        sp.execute();
        QCOMPARE(scratch->rows("SELECT v FROM s4 ORDER BY v"), (QStringList{";", "C:\\"}));
        db::Query q(*conn);
        // For the same reason the Query counts one statement, because the semicolon is inside the
        // next quoted string.
        q.setSql("SELECT v, 'C:\\', ';' FROM s4 ORDER BY v");
        q.open();
        QCOMPARE(q.fieldByName("v"), QString(";"));
    }

    // A SET of sql_mode in a script decides how the statements after it are cut, in either
    // direction: each statement is read in the mode in force when it is sent.
    void scriptFollowsAModeChangeWithinIt_data()
    {
        QTest::addColumn<QString>("startMode");
        QTest::addColumn<QString>("script");
        QTest::addColumn<QStringList>("rows");
        // The mode is switched on mid-script, so 'a\' is a complete string and the next semicolon
        // cuts the statement.
        QTest::newRow("to NO_BACKSLASH_ESCAPES")
            << ""
            << "SET sql_mode='NO_BACKSLASH_ESCAPES';\nINSERT INTO s5 VALUES ('a\\'); INSERT INTO s5 VALUES ('b');"
            << QStringList{"a\\", "b"};
        // The mode is switched off mid-script, so in 'a\';b' the backslash escapes the quote and
        // the stored value is a';b.
        QTest::newRow("from NO_BACKSLASH_ESCAPES")
            << "NO_BACKSLASH_ESCAPES"
            << "SET sql_mode='';\nINSERT INTO s5 VALUES ('a\\';b'); INSERT INTO s5 VALUES ('b');"
            << QStringList{"a';b", "b"};
    }

    void scriptFollowsAModeChangeWithinIt()
    {
        QFETCH(QString, startMode);
        QFETCH(QString, script);
        QFETCH(QStringList, rows);
        conn->execute("CREATE TABLE s5 (v VARCHAR(20))");
        // The starting mode is set directly on the session before the script runs.
        conn->execute("SET SESSION sql_mode = '" + startMode + "'");
        db::ScriptProcessor sp(conn.get());
        sp.setScript(script);
        // Comparing with "(no error)" requires the whole script to run without a failure.
        QCOMPARE(failureOf([&] { sp.execute(); }).message(), QString("(no error)"));
        QCOMPARE(scratch->rows("SELECT v FROM s5 ORDER BY v"), rows);
    }
};

QTEST_MAIN(TestDbQuery)
#include "db_query.moc"
