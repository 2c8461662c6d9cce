// Reading one column's definition out of the server's create statement, and writing its parts back.
#include "db/ColumnDefinition.h"
#include <QTest>

namespace {
// A create statement as MariaDB and MySQL write it, with names and texts that look like syntax.
const QString kCreate = QStringLiteral(
    "CREATE TABLE `t(x, y)` (\n"
    "  `id` int(10) unsigned zerofill NOT NULL AUTO_INCREMENT COMMENT 'key, DEFAULT 1 (see `id`)',\n"
    "  `a``b,c` varchar(20) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin DEFAULT 'it''s \\\\ (x), `y`' COMMENT 'a',\n"
    "  `j` longtext CHARACTER SET utf8mb4 COLLATE utf8mb4_bin DEFAULT NULL CHECK (json_valid(`j`)),\n"
    "  `ts` timestamp NOT NULL DEFAULT current_timestamp() ON UPDATE current_timestamp(),\n"
    "  `x` int(11) DEFAULT (1 + 1),\n"
    "  `g` int(11) GENERATED ALWAYS AS (`x` + 1) VIRTUAL,\n"
    "  `inv` int(11) INVISIBLE DEFAULT NULL,\n"
    "  `bt` bit(3) DEFAULT b'101',\n"
    "  `my` char(36) NOT NULL DEFAULT (uuid()) /*!80023 INVISIBLE */,\n"
    "  `e` enum('a,b','c)') DEFAULT 'c)',\n"
    "  PRIMARY KEY (`id`),\n"
    "  KEY `k` (`x`)\n"
    ") ENGINE=InnoDB DEFAULT CHARSET=latin1 COMMENT='`id` int, `x` text'");
} // namespace

class TestColumnDefinition : public QObject {
    Q_OBJECT
private slots:
    void parts_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("beforeNull");
        QTest::addColumn<QString>("nullClause");
        QTest::addColumn<QString>("defaultValue");
        QTest::addColumn<bool>("autoIncrement");
        QTest::addColumn<QString>("afterNull");
        QTest::newRow("auto_increment, comment that looks like syntax")
            << "id"
            << "int(10) unsigned zerofill"
            << ""
            << "NOT NULL"
            << "" << true << "COMMENT 'key, DEFAULT 1 (see `id`)'";
        QTest::newRow("name with backquote and comma, quoted default")
            << "a`b,c"
            << "varchar(20)"
            << "CHARACTER SET utf8mb4 COLLATE utf8mb4_bin"
            << ""
            << "'it''s \\\\ (x), `y`'" << false << "COMMENT 'a'";
        QTest::newRow("JSON") << "j"
                              << "longtext"
                              << "CHARACTER SET utf8mb4 COLLATE utf8mb4_bin"
                              << ""
                              << "NULL" << false << "CHECK (json_valid(`j`))";
        QTest::newRow("on update") << "ts"
                                   << "timestamp"
                                   << ""
                                   << "NOT NULL"
                                   << "current_timestamp()" << false << "ON UPDATE current_timestamp()";
        QTest::newRow("expression default") << "x"
                                            << "int(11)"
                                            << ""
                                            << ""
                                            << "(1 + 1)" << false << "";
        QTest::newRow("generated") << "g"
                                   << "int(11)"
                                   << "GENERATED ALWAYS AS (`x` + 1) VIRTUAL"
                                   << ""
                                   << "" << false << "";
        QTest::newRow("invisible first") << "inv"
                                         << "int(11)"
                                         << "INVISIBLE"
                                         << ""
                                         << "NULL" << false << "";
        QTest::newRow("bit value") << "bt"
                                   << "bit(3)"
                                   << ""
                                   << ""
                                   << "b'101'" << false << "";
        QTest::newRow("MySQL 8 forms") << "my"
                                       << "char(36)"
                                       << ""
                                       << "NOT NULL"
                                       << "(uuid())" << false << "/*!80023 INVISIBLE */";
        QTest::newRow("enum with comma and parenthesis") << "e"
                                                         << "enum('a,b','c)')"
                                                         << ""
                                                         << ""
                                                         << "'c)'" << false << "";
    }
    void parts()
    {
        QFETCH(QString, column);
        const auto d = findColumnDefinition(kCreate, column);
        QVERIFY(d);
        QCOMPARE(d->name, column);
        QTEST(d->type, "type");
        QTEST(d->beforeNull, "beforeNull");
        QTEST(d->nullClause, "nullClause");
        QTEST(d->defaultValue, "defaultValue");
        QTEST(d->autoIncrement, "autoIncrement");
        QTEST(d->afterNull, "afterNull");
    }

    void keysAndTableOptionsAreNoColumns()
    {
        QVERIFY(!findColumnDefinition(kCreate, "k"));
        QVERIFY(!findColumnDefinition(kCreate, "PRIMARY"));
        QVERIFY(!findColumnDefinition(kCreate, "t(x, y)"));
        QVERIFY(!findColumnDefinition(kCreate, "b")); // names match whole and exactly
        QVERIFY(!findColumnDefinition(kCreate, "ID"));
        QCOMPARE(findColumnDefinition(kCreate, "g")->afterName,
                 QString("int(11) GENERATED ALWAYS AS (`x` + 1) VIRTUAL"));
    }

    void carryOver_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("backslashEscapes");
        QTest::addColumn<QString>("newName");
        QTest::addColumn<QString>("out");
        const QString lit = "DEFAULT 'a''b\\\\c\\n' COMMENT 'x\\'y'";
        QTest::newRow("server text as it is") << lit << true << "k" << lit;
        QTest::newRow("strings rewritten without backslash escapes") << lit << false << "k"
                                                                     << "DEFAULT 'a''b\\c\n' COMMENT 'x''y'";
        QTest::newRow("own name renamed, not texts or other names")
            << "CHECK (`k` <> 'k' and `K` > `kk` and `k``` < 1)" << true << "n`w"
            << "CHECK (`n``w` <> 'k' and `n``w` > `kk` and `k``` < 1)";
        QTest::newRow("comments kept") << "/*!80023 INVISIBLE */ COMMENT '\\\\'" << false << "k"
                                       << "/*!80023 INVISIBLE */ COMMENT '\\'";
    }
    void carryOver()
    {
        QFETCH(QString, text);
        QFETCH(bool, backslashEscapes);
        QFETCH(QString, newName);
        QTEST(::carryOver(text, "k", newName,
                          backslashEscapes ? db::LiteralEscapes::Backslash : db::LiteralEscapes::QuotesOnly),
              "out");
    }

    void typeBoundParts()
    {
        const QString kept = "CHARACTER SET utf8mb4 COLLATE utf8mb4_bin INVISIBLE COMMENT 'COLLATE x ON UPDATE y'";
        QCOMPARE(withoutTypeBoundParts(kept, false, false), QString("INVISIBLE COMMENT 'COLLATE x ON UPDATE y'"));
        QCOMPARE(withoutTypeBoundParts(kept, true, false), kept);
        QCOMPARE(withoutTypeBoundParts("ON UPDATE current_timestamp() COMMENT 'c'", true, false),
                 QString("COMMENT 'c'"));
    }

    void shownDefault_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("hasValue");
        QTest::newRow("text") << "'hello'"
                              << "hello" << true;
        QTest::newRow("quote, backslash, line break") << "'a''b\\\\c\\n'"
                                                      << "a'b\\c\n"
                                                      << true;
        QTest::newRow("empty text") << "''"
                                    << "" << true;
        QTest::newRow("the text NULL") << "'NULL'"
                                       << "NULL" << true;
        QTest::newRow("NULL") << "NULL"
                              << "NULL" << false;
        QTest::newRow("expression") << "current_timestamp()"
                                    << "current_timestamp()" << true;
        QTest::newRow("number") << "1.50"
                                << "1.50" << true;
        QTest::newRow("bit value") << "b'101'"
                                   << "b'101'" << true;
        QTest::newRow("two texts are no plain text") << "concat('a','b')"
                                                     << "concat('a','b')" << true;
    }
    void shownDefault()
    {
        QFETCH(QString, server);
        QTEST(defaultShownText(server), "shown");
        ColumnDefinition d;
        d.defaultValue = server;
        QTEST(hasValueDefault(d), "hasValue");
    }
};

QTEST_APPLESS_MAIN(TestColumnDefinition)
#include "column_definition.moc"
