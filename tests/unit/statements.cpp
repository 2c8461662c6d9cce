/*
 * Checks that the db statement builders produce exact SQL text and that db::pasteTable rewrites a
 * copied CREATE TABLE for a new table. The text rows call each builder while the row is added and
 * compare the returned string. The paste rows feed a copied buffer, a table name and a number into
 * pasteTable with the database "shop". Each row then either expects no result or checks the new
 * name and the rewritten text. Further slots compare the kept text with the text that is sent
 * under both escape modes, and feed one paste's output into the next.
 */
#include "db/Statements.h"
#include <QTest>

// The exact text of every statement the program builds from names; awkward names must stay one
// quoted identifier whatever they hold.
class TestStatements : public QObject {
    Q_OBJECT
private slots:
    // Each builder runs here, while its row is added, so "built" already holds its text and text()
    // only compares. The expected strings also fix the case of each keyword.
    void text_data()
    {
        QTest::addColumn<QString>("built");
        QTest::addColumn<QString>("expected");
        QTest::newRow("databases") << db::showDatabases() << "SHOW DATABASES";
        QTest::newRow("use") << db::useDatabase("shop") << "use `shop`";
        QTest::newRow("table status") << db::showTableStatus("shop") << "show table status from `shop`";
        // The text puts the table before the database, even though the call takes the database
        // first.
        QTest::newRow("columns: table first")
            << db::showColumns("shop", "orders") << "show columns from `orders` from `shop`";
        QTest::newRow("every table's name")
            << db::listTableNames() << "select table_schema, table_name from information_schema.tables";
        QTest::newRow("engines") << db::showEngines() << "show engines";
        QTest::newRow("create statement")
            << db::showCreateTable("shop", "orders") << "show create table `shop`.`orders`";
        QTest::newRow("create database") << db::createDatabase("new db") << "create database if not exists `new db`";
        QTest::newRow("drop database") << db::dropDatabase("old-db") << "drop database if exists `old-db`";
        QTest::newRow("drop table") << db::dropTable("shop", "orders") << "drop table `shop`.`orders`";
        QTest::newRow("rename table: same database")
            << db::renameTable("shop", "orders", "sales") << "rename table `shop`.`orders` to `shop`.`sales`";
        QTest::newRow("check") << db::checkTable("shop", "orders") << "check table `shop`.`orders`";
        QTest::newRow("analyze") << db::analyzeTable("shop", "orders") << "analyze table `shop`.`orders`";
        QTest::newRow("repair") << db::repairTable("shop", "orders") << "repair table `shop`.`orders`";
        QTest::newRow("optimize") << db::optimizeTable("shop", "orders") << "optimize table `shop`.`orders`";
        // 4294967295, the largest 32-bit unsigned value, is written in plain decimal without
        // quoting.
        QTest::newRow("kill query") << db::killQuery(4294967295UL) << "KILL QUERY 4294967295";

        // Names that would end the identifier or the statement if pasted raw.
        QTest::newRow("backquote in database") << db::dropDatabase("x`; drop database mysql; --")
                                               << "drop database if exists `x``; drop database mysql; --`";
        // A dot stays inside the backquotes and a backquote is doubled. So "a.b" stays one
        // database name and is not read as database a with table b.
        QTest::newRow("backquote and dot in table") << db::dropTable("a.b", "c`d") << "drop table `a.b`.`c``d`";
        QTest::newRow("columns of awkward names")
            << db::showColumns("my db", "t`1") << "show columns from `t``1` from `my db`";
        // An empty name still gets its pair of backquotes.
        QTest::newRow("empty new name stays an empty identifier")
            << db::renameTable("shop", "orders", "") << "rename table `shop`.`orders` to `shop`.``";
        // Only backquotes are doubled inside a name; single quotes, double quotes and backslashes
        // pass through unchanged.
        QTest::newRow("quotes and backslash stay as they are")
            << db::useDatabase("it's \\ \"q\"") << "use `it's \\ \"q\"`";
        QTest::newRow("non-ASCII") << db::showTableStatus(QString::fromUtf8("bázis"))
                                   << QString::fromUtf8("show table status from `bázis`");
    }
    void text()
    {
        QFETCH(QString, built);
        QFETCH(QString, expected);
        QCOMPARE(built, expected);
    }

    // Rows that expect no result leave name and sql empty; paste() never fetches those columns for
    // them.
    void paste_data()
    {
        QTest::addColumn<QString>("copied");
        QTest::addColumn<QString>("table");
        QTest::addColumn<int>("number");
        QTest::addColumn<bool>("pasted");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("sql");
        // Rows vary only the head; the body must come back byte for byte after the replaced head.
        const QString body = " (\n  `id` int(11) NOT NULL,\n  PRIMARY KEY (`id`)\n) ENGINE=InnoDB";
        // The bare head name is replaced by the target database plus the table argument with the
        // number appended: orders and 1 give `shop`.`orders1`.
        QTest::newRow("server's statement") << "CREATE TABLE `orders`" + body << "orders" << 1 << true << "orders1"
                                            << "CREATE TABLE `shop`.`orders1`" + body;
        // A head that is already qualified, with another database and an earlier numbered name, is
        // still accepted for the table "orders". Both parts are replaced, giving `shop`.`orders2`.
        QTest::newRow("after a paste: the qualified head is replaced whole")
            << "CREATE TABLE `old`.`orders1`" + body << "orders" << 2 << true << "orders2"
            << "CREATE TABLE `shop`.`orders2`" + body;
        // `Orders` in the head matches the argument ORDERS, and the new name takes the argument's
        // case.
        QTest::newRow("letters compared without case")
            << "CREATE TABLE `Orders`" + body << "ORDERS" << 1 << true << "ORDERS1"
            << "CREATE TABLE `shop`.`ORDERS1`" + body;
        // The letter t also occurs inside "CREATE TABLE"; only the quoted name counts as the
        // match.
        QTest::newRow("a name also in the keywords: t") << "CREATE TABLE `t`" + body << "t" << 3 << true << "t3"
                                                        << "CREATE TABLE `shop`.`t3`" + body;
        QTest::newRow("a name also in the keywords: create")
            << "CREATE TABLE `create`" + body << "create" << 1 << true << "create1"
            << "CREATE TABLE `shop`.`create1`" + body;
        // The argument is unquoted. The doubled backquote in the head counts as one character and
        // is doubled again in the output.
        QTest::newRow("backquote in the name") << "CREATE TABLE `a``b`" + body << "a`b" << 1 << true << "a`b1"
                                               << "CREATE TABLE `shop`.`a``b1`" + body;
        QTest::newRow("names in double quotes (ANSI_QUOTES)")
            << "CREATE TABLE \"orders\"" + body << "orders" << 1 << true << "orders1"
            << "CREATE TABLE `shop`.`orders1`" + body;
        // The doubled double quote stands for one double quote. Inside backquotes it is written
        // once, without doubling.
        QTest::newRow("double quote in a name in double quotes")
            << "CREATE TABLE \"a\"\"b\"" + body << "a\"b" << 1 << true << "a\"b1"
            << "CREATE TABLE `shop`.`a\"b1`" + body;
        QTest::newRow("table not in the head") << "CREATE TABLE `orders`" + body << "items" << 1 << false << ""
                                               << "";
        // "able" occurs only inside the keyword TABLE and not as the quoted name, so there is no
        // result.
        QTest::newRow("table only in the keywords") << "CREATE TABLE `orders`" + body << "able" << 1 << false << ""
                                                    << "";
        QTest::newRow("table only in the body") << "CREATE TABLE `orders`" + body << "id" << 1 << false << ""
                                                << "";
        QTest::newRow("empty buffer") << ""
                                      << "orders" << 1 << false << ""
                                      << "";
        // Only a CREATE TABLE head is rewritten; a view's statement gives no result.
        QTest::newRow("a view's statement") << "CREATE ALGORITHM=UNDEFINED VIEW `v` AS select 1"
                                            << "v" << 1 << false << ""
                                            << "";
        QTest::newRow("unterminated head") << "CREATE TABLE `orders"
                                           << "orders" << 1 << false << ""
                                           << "";
        QTest::newRow("head without a body") << "CREATE TABLE `orders`"
                                             << "orders" << 1 << false << ""
                                             << "";
    }
    void paste()
    {
        QFETCH(QString, copied);
        QFETCH(QString, table);
        QFETCH(int, number);
        QFETCH(bool, pasted);
        // Every row uses "shop" and Backslash mode; the escape mode is varied only in
        // pasteStatement.
        const std::optional<db::PastedTable> p =
            db::pasteTable(copied, "shop", table, number, db::LiteralEscapes::Backslash);
        QCOMPARE(p.has_value(), pasted);
        if (!p)
            return;
        QFETCH(QString, name);
        QFETCH(QString, sql);
        QCOMPARE(p->name, name);
        QCOMPARE(p->sql, sql);
    }

    // The buffer keeps the server's text; what is sent has its strings written for the session and
    // its names in backquotes.
    void pasteStatement_data()
    {
        QTest::addColumn<bool>("backslashEscapes");
        QTest::addColumn<QString>("statement");
        // Each copied string holds two backslashes. With backslash escapes they stay two in the
        // statement; in the other row each pair becomes one, since there a backslash stands for
        // itself. The doubled quote stays in both rows, and the column name "a" becomes `a`.
        QTest::newRow("backslashes escape")
            << true << "CREATE TABLE `shop`.`o1` (\n  `a` varchar(5) DEFAULT 'it''s;x\\\\y'\n) COMMENT='c\\\\d'";
        QTest::newRow("backslashes are plain characters")
            << false << "CREATE TABLE `shop`.`o1` (\n  `a` varchar(5) DEFAULT 'it''s;x\\y'\n) COMMENT='c\\d'";
    }
    void pasteStatement()
    {
        QFETCH(bool, backslashEscapes);
        const QString copied = "CREATE TABLE \"o\" (\n  \"a\" varchar(5) DEFAULT 'it''s;x\\\\y'\n) COMMENT='c\\\\d'";
        const auto p = db::pasteTable(
            copied, "shop", "o", 1, backslashEscapes ? db::LiteralEscapes::Backslash : db::LiteralEscapes::QuotesOnly);
        QVERIFY(p);
        // sql keeps the buffer's text, double-quoted column name included; only the head is
        // replaced.
        QCOMPARE(p->sql, QString(copied).replace("CREATE TABLE \"o\"", "CREATE TABLE `shop`.`o1`"));
        // QTEST compares the statement with the current row's "statement" column.
        QTEST(p->statement, "statement");
    }

    // The rewritten statement is the buffer of the next paste: its qualified head is found again.
    void pasteTwice()
    {
        const auto first =
            db::pasteTable("CREATE TABLE `orders` (`id` int)", "shop", "orders", 1, db::LiteralEscapes::Backslash);
        QVERIFY(first);
        // The first result's head is `shop`.`orders1`, and it is found again for the table
        // "orders". The backquote in the new database name is doubled in the new head.
        const auto second = db::pasteTable(first->sql, "other`db", "orders", 2, db::LiteralEscapes::Backslash);
        QVERIFY(second);
        QCOMPARE(second->sql, QString("CREATE TABLE `other``db`.`orders2` (`id` int)"));
    }
};

// Runs the slots without creating an application object.
QTEST_APPLESS_MAIN(TestStatements)
#include "statements.moc"
