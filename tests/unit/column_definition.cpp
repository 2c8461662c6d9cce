// Reading one column's definition out of the server's create statement, and writing its parts back.
#include "db/ColumnDefinition.h"
#include <QTest>

using namespace db;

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

// Checks the create-statement reader on kCreate, whose names, comments, defaults and table options
// hold commas, parentheses, backquotes and keywords that a plain split would take for syntax.
class TestColumnDefinition : public QObject {
    Q_OBJECT
private slots:
    // Each row names a column of kCreate and the parts it must split into: the type, the text
    // between the type and the NULL clause, the NULL clause, the default as the server wrote it,
    // whether AUTO_INCREMENT appeared, and the text after it.
    void parts_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("beforeNull");
        QTest::addColumn<QString>("nullClause");
        QTest::addColumn<QString>("defaultValue");
        QTest::addColumn<bool>("autoIncrement");
        QTest::addColumn<QString>("afterNull");
        // AUTO_INCREMENT is taken out into the flag, while the DEFAULT 1 inside the comment string
        // stays comment text.
        QTest::newRow("auto_increment, comment that looks like syntax")
            << "id"
            << "int(10) unsigned zerofill"
            << ""
            << "NOT NULL"
            << "" << true << "COMMENT 'key, DEFAULT 1 (see `id`)'";
        // The doubled backquote in the name reads as one, and the default keeps its quotes and
        // server escapes unchanged.
        QTest::newRow("name with backquote and comma, quoted default")
            << "a`b,c"
            << "varchar(20)"
            << "CHARACTER SET utf8mb4 COLLATE utf8mb4_bin"
            << ""
            << "'it''s \\\\ (x), `y`'" << false << "COMMENT 'a'";
        // DEFAULT NULL gives the value NULL with an empty NULL clause, and the CHECK stays in the
        // text after it.
        QTest::newRow("JSON") << "j"
                              << "longtext"
                              << "CHARACTER SET utf8mb4 COLLATE utf8mb4_bin"
                              << ""
                              << "NULL" << false << "CHECK (json_valid(`j`))";
        // ON UPDATE is not part of the default; it goes to afterNull.
        QTest::newRow("on update") << "ts"
                                   << "timestamp"
                                   << ""
                                   << "NOT NULL"
                                   << "current_timestamp()" << false << "ON UPDATE current_timestamp()";
        // An expression default keeps its parentheses.
        QTest::newRow("expression default") << "x"
                                            << "int(11)"
                                            << ""
                                            << ""
                                            << "(1 + 1)" << false << "";
        // A generated column has neither a default nor a NULL clause, and its whole expression
        // counts as text before NULL.
        QTest::newRow("generated") << "g"
                                   << "int(11)"
                                   << "GENERATED ALWAYS AS (`x` + 1) VIRTUAL"
                                   << ""
                                   << "" << false << "";
        // INVISIBLE stands before DEFAULT in the server's text and so lands in beforeNull.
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
        // The versioned comment after the default goes to afterNull.
        QTest::newRow("MySQL 8 forms") << "my"
                                       << "char(36)"
                                       << ""
                                       << "NOT NULL"
                                       << "(uuid())" << false << "/*!80023 INVISIBLE */";
        // The quoted comma and parenthesis of the enum stay inside the type.
        QTest::newRow("enum with comma and parenthesis") << "e"
                                                         << "enum('a,b','c)')"
                                                         << ""
                                                         << ""
                                                         << "'c)'" << false << "";
    }
    void parts()
    {
        QFETCH(QString, column);
        // An empty result fails the row before any part is read.
        const auto d = findColumnDefinition(kCreate, column);
        QVERIFY(d);
        QCOMPARE(d->name, column);
        // QTEST compares with the current row's column of that name.
        QTEST(d->type, "type");
        QTEST(d->beforeNull, "beforeNull");
        QTEST(d->nullClause, "nullClause");
        QTEST(d->defaultValue, "defaultValue");
        QTEST(d->autoIncrement, "autoIncrement");
        QTEST(d->afterNull, "afterNull");
    }

    void keysAndTableOptionsAreNoColumns()
    {
        // Key, index and table names are not columns, even though they appear in the same
        // statement.
        QVERIFY(!findColumnDefinition(kCreate, "k"));
        QVERIFY(!findColumnDefinition(kCreate, "PRIMARY"));
        QVERIFY(!findColumnDefinition(kCreate, "t(x, y)"));
        // b is only part of the name a`b,c, and ID differs from id only in case; neither matches.
        QVERIFY(!findColumnDefinition(kCreate, "b")); // names match whole and exactly
        QVERIFY(!findColumnDefinition(kCreate, "ID"));
        // afterName is all the text after the column's name, from the type on.
        QCOMPARE(findColumnDefinition(kCreate, "g")->afterName,
                 QString("int(11) GENERATED ALWAYS AS (`x` + 1) VIRTUAL"));
    }

    void carryOver_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("backslashEscapes");
        QTest::addColumn<QString>("newName");
        QTest::addColumn<QString>("out");
        // In C++ terms the text is DEFAULT 'a''b\\c\n' COMMENT 'x\'y' with real backslashes: an
        // escaped backslash, a \n escape and a \' escape.
        const QString lit = "DEFAULT 'a''b\\\\c\\n' COMMENT 'x\\'y'";
        QTest::newRow("server text as it is") << lit << true << "k" << lit;
        QTest::newRow("strings rewritten without backslash escapes") << lit << false << "k"
                                                                     << "DEFAULT 'a''b\\c\n' COMMENT 'x''y'";
        // Only names equal to k, ignoring case as with `K`, take the new name, whose backquote is
        // doubled. The string 'k', the name `kk` and `k``` (the name k`) stay as they are.
        QTest::newRow("own name renamed, not texts or other names")
            << "CHECK (`k` <> 'k' and `K` > `kk` and `k``` < 1)" << true << "n`w"
            << "CHECK (`n``w` <> 'k' and `n``w` > `kk` and `k``` < 1)";
        // The versioned comment is kept as text, while the string after it is rewritten.
        QTest::newRow("comments kept") << "/*!80023 INVISIBLE */ COMMENT '\\\\'" << false << "k"
                                       << "/*!80023 INVISIBLE */ COMMENT '\\'";
        // A plain comment is left exactly as it is, with the names and strings inside it.
        QTest::newRow("a plain comment's text stays") << "/* `k` 'a\\\\b' */ 1" << false << "n"
                                                      << "/* `k` 'a\\\\b' */ 1";
        QTest::newRow("an executable comment's text is rewritten")
            << "/*!50100 PARTITION BY LIST COLUMNS(\"k\") (PARTITION p0 VALUES IN ('a\\\\b')) */" << false << "n"
            << "/*!50100 PARTITION BY LIST COLUMNS(`n`) (PARTITION p0 VALUES IN ('a\\b')) */";
        // Double-quoted names come out in backquotes; "x""y" is the name x"y, and "K" matches k.
        QTest::newRow("names in double quotes: in backquotes, own name renamed")
            << "CHECK (\"k\" <> 'k' and \"K\" > \"x\"\"y\")" << true << "n`w"
            << "CHECK (`n``w` <> 'k' and `n``w` > `x\"y`)";
        // With QuotesOnly the backslash in "p\" is a plain character, so the name ends at the
        // quote after it and comes out as `p\`.
        QTest::newRow("a name in double quotes ending in a backslash")
            << "AS (\"p\\\" + length('\\\\'))" << false << "n"
            << "AS (`p\\` + length('\\'))";
    }
    void carryOver()
    {
        QFETCH(QString, text);
        QFETCH(bool, backslashEscapes);
        QFETCH(QString, newName);
        // The column's current name is k in every row.
        QTEST(db::carryOver(text, "k", newName,
                            backslashEscapes ? db::LiteralEscapes::Backslash : db::LiteralEscapes::QuotesOnly),
              "out");
    }

    void literalsOnly()
    {
        // A type's text may be edited: only its strings are written again, double quotes stay.
        QCOMPARE(literalsForSession("enum('a''b','c\\\\d',\"e\\\\f\")", db::LiteralEscapes::QuotesOnly),
                 QString("enum('a''b','c\\d',\"e\\\\f\")"));
        // With backslash escapes the type text comes back unchanged.
        QCOMPARE(literalsForSession("enum('c\\\\d')", db::LiteralEscapes::Backslash), QString("enum('c\\\\d')"));
    }

    // Under ANSI_QUOTES the server writes names in double quotes, and a backslash in a name is a
    // plain character.
    void namesInDoubleQuotes()
    {
        // In C++ terms the first name is p followed by one backslash, and "e""f" is the name e"f.
        const QString create = "CREATE TABLE \"x2\" (\n  \"p\\\" int(11) DEFAULT NULL,\n"
                               "  \"c\" varchar(10) DEFAULT NULL COMMENT 'x',\n  \"d\" int(11) DEFAULT 5,\n"
                               "  \"e\"\"f\" int(11) DEFAULT NULL CHECK (\"e\"\"f\" > 0)\n)";
        QCOMPARE(findColumnDefinition(create, "p\\")->afterName, QString("int(11) DEFAULT NULL"));
        QCOMPARE(findColumnDefinition(create, "c")->afterNull, QString("COMMENT 'x'"));
        QCOMPARE(findColumnDefinition(create, "d")->defaultValue, QString("5"));
        QCOMPARE(findColumnDefinition(create, "e\"f")->afterNull, QString("CHECK (\"e\"\"f\" > 0)"));
    }

    void typeBoundParts()
    {
        const QString kept = "CHARACTER SET utf8mb4 COLLATE utf8mb4_bin INVISIBLE COMMENT 'COLLATE x ON UPDATE y'";
        // With the first flag false, CHARACTER SET and COLLATE go, while COLLATE and ON UPDATE
        // inside the comment string stay.
        QCOMPARE(withoutTypeBoundParts(kept, false, false, false),
                 QString("INVISIBLE COMMENT 'COLLATE x ON UPDATE y'"));
        QCOMPARE(withoutTypeBoundParts(kept, true, false, false), kept);
        // ON UPDATE is removed in this call, where the second flag is false.
        QCOMPARE(withoutTypeBoundParts("ON UPDATE current_timestamp() COMMENT 'c'", true, false, true),
                 QString("COMMENT 'c'"));
        const QString compressed = "/*M!100301 COMPRESSED*/ COMPRESSED=zlib /*!80023 INVISIBLE */ COMMENT 'COMPRESSED'";
        QCOMPARE(withoutTypeBoundParts(compressed, true, true, true), compressed);
        // With the last flag false, both the versioned COMPRESSED comment and COMPRESSED=zlib go;
        // the INVISIBLE comment and the string stay.
        QCOMPARE(withoutTypeBoundParts(compressed, true, true, false),
                 QString("/*!80023 INVISIBLE */ COMMENT 'COMPRESSED'"));
    }

    // defaultShownText should unquote and unescape a single string literal and show anything else
    // as written; among these rows, hasValueDefault is false only for a bare NULL.
    void shownDefault_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("hasValue");
        QTest::newRow("text") << "'hello'"
                              << "hello" << true;
        // In C++ terms the server text is 'a''b\\c\n' with escapes, and it is shown as a'b\c
        // followed by a line break.
        QTest::newRow("quote, backslash, line break") << "'a''b\\\\c\\n'"
                                                      << "a'b\\c\n"
                                                      << true;
        QTest::newRow("empty text") << "''"
                                    << "" << true;
        // The string 'NULL' is a value, unlike the bare NULL below.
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
        // Two literals inside a call form an expression, which is shown unchanged.
        QTest::newRow("two texts are no plain text") << "concat('a','b')"
                                                     << "concat('a','b')" << true;
    }
    // What the server prints for a default beyond its three-byte character set.
    void printedDefault_data()
    {
        QTest::addColumn<QString>("intact");
        QTest::addColumn<QString>("printed");
        QTest::addColumn<bool>("same");
        // A character that takes four bytes in UTF-8.
        const QString emoji = QString::fromUtf8("\xf0\x9f\x98\x80");
        // printedAs holds when the printed text could come from the intact one with each such
        // character shown as one ?.
        QTest::newRow("emoji as ?") << "a" + emoji + "b"
                                    << "a?b" << true;
        // A real ? in the intact text matches a printed ?.
        QTest::newRow("a real ?") << "why?"
                                  << "why?" << true;
        QTest::newRow("two emoji") << emoji + emoji << "??" << true;
        QTest::newRow("other text") << "a" + emoji << "b?" << false;
        // Each hidden character becomes its own ?, so two of them cannot print as a single ?.
        QTest::newRow("a ? stands for one character only") << "a" + emoji + emoji << "a?" << false;
        // A three-byte character is printed as itself, so a ? does not match it.
        QTest::newRow("a three-byte character is printed") << QString::fromUtf8("\xe6\x97\xa5") << "?" << false;
    }
    void printedDefault()
    {
        QFETCH(QString, intact);
        QFETCH(QString, printed);
        QTEST(printedAs(intact, printed), "same");
    }

    void defaultReplaced()
    {
        auto d = findColumnDefinition("CREATE TABLE `t` (\n  `v` varchar(10) DEFAULT 'a?' COMMENT 'a?'\n)", "v");
        QVERIFY(d);
        // A quoted default holding ? may hide characters; one without ?, or a ? inside an
        // expression, may not.
        QVERIFY(mayHidePrintedCharacters(d->defaultValue));
        QVERIFY(!mayHidePrintedCharacters("'ab'"));
        QVERIFY(!mayHidePrintedCharacters("concat('?')"));
        // replaceDefault changes the value both in defaultValue and in afterName, and the ? in the
        // comment stays.
        replaceDefault(*d, "'a\\\\b'");
        QCOMPARE(d->defaultValue, QString("'a\\\\b'"));
        QCOMPARE(d->afterName, QString("varchar(10) DEFAULT 'a\\\\b' COMMENT 'a?'"));
    }

    // Where such defaults stand in a whole statement, so that a copy can take the intact ones.
    void defaultsInAStatement()
    {
        // Of the four defaults only those of a and d are plain strings holding ?. b has no ?, c's
        // is an expression, and the table comment is not a default.
        const QString create = "CREATE TABLE \"t\" (\n  \"a,?\" varchar(5) DEFAULT 'a?' COMMENT 'b?',\n"
                               "  `b` varchar(5) DEFAULT 'plain',\n  `c` text DEFAULT concat('?'),\n"
                               "  `d` varchar(5) NOT NULL DEFAULT '?\\\\?'\n) COMMENT='x?'";
        const QList<PrintedDefault> found = defaultsThatMayHide(create);
        QCOMPARE(found.size(), 2);
        // The double-quoted name a,? is read whole, comma included.
        QCOMPARE(found[0].column, QString("a,?"));
        QCOMPARE(found[1].column, QString("d"));
        // at is the value's offset in the statement, so a copy can overwrite the printed text in
        // place.
        for (const PrintedDefault &p : found)
            QCOMPARE(create.mid(p.at, p.value.size()), p.value);
        QCOMPARE(found[1].value, QString("'?\\\\?'"));
    }

    // Each row checks both functions on the same server text.
    void shownDefault()
    {
        QFETCH(QString, server);
        QTEST(defaultShownText(server), "shown");
        ColumnDefinition d;
        d.defaultValue = server;
        // hasValueDefault is given only defaultValue; the other members keep their default values.
        QTEST(hasValueDefault(d), "hasValue");
    }
};

// Runs with no application object at all.
QTEST_APPLESS_MAIN(TestColumnDefinition)
#include "column_definition.moc"
