/*
 * Data-driven tests for db::splitStatements, which cuts a script into statements at semicolons.
 * Each row pairs a script with the exact list of statements it must yield, and the test slot
 * compares that list with the result. The first table runs with LiteralEscapes::Backslash and the
 * second with QuotesOnly. Together the rows show that only semicolons outside quotes and comments
 * separate statements, that surrounding blanks are trimmed, and that pieces which are empty or
 * hold only comments are dropped.
 */
#include "db/Splitter.h"
#include <QTest>

class TestSplitter : public QObject {
    Q_OBJECT
private slots:
    void split_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QStringList>("statements");
        using L = QStringList;
        QTest::newRow("one") << "select 1" << L{"select 1"};
        QTest::newRow("trailing semicolon") << "select 1;" << L{"select 1"};
        QTest::newRow("trailing semicolon and blanks") << "  select 1 ;\n\t " << L{"select 1"};
        QTest::newRow("two") << "select 1; select 2" << L{"select 1", "select 2"};
        QTest::newRow("lines") << "create table t (a int);\ninsert into t values (1);\n"
                               << L{"create table t (a int)", "insert into t values (1)"};
        // Empty, blank-only and semicolon-only input all give an empty list, not a list holding
        // one empty string.
        QTest::newRow("empty text") << "" << L{};
        QTest::newRow("only blanks") << " \n\t" << L{};
        QTest::newRow("only semicolons") << ";; ;" << L{};
        QTest::newRow("empty pieces dropped") << "select 1;;;select 2;" << L{"select 1", "select 2"};
        QTest::newRow("single-quoted ;") << "select 'a;b'" << L{"select 'a;b'"};
        QTest::newRow("double-quoted ;") << "select \"a;b\"; select 2" << L{"select \"a;b\"", "select 2"};
        QTest::newRow("backquoted ;") << "select * from `a;b`;select 2" << L{"select * from `a;b`", "select 2"};
        // In C++ "\\'" is one backslash and a quote, so in SQL the string is 'it\'s;'. With
        // backslash escapes that quote does not close the string, so the semicolon inside stays
        // part of it.
        QTest::newRow("backslash-escaped quote") << "select 'it\\'s;'; select 2" << L{"select 'it\\'s;'", "select 2"};
        // The SQL text is 'a\\': the backslash pair stands for one backslash, so the next quote
        // ends the string and the following semicolon splits.
        QTest::newRow("escaped backslash ends string") << "select 'a\\\\'; select 2" << L{"select 'a\\\\'", "select 2"};
        QTest::newRow("doubled single quote") << "select 'it''s;'; select 2" << L{"select 'it''s;'", "select 2"};
        QTest::newRow("doubled double quote") << "select \"a\"\";\"; select 2" << L{"select \"a\"\";\"", "select 2"};
        QTest::newRow("doubled backquote") << "select `a``;b`; select 2" << L{"select `a``;b`", "select 2"};
        // Even in Backslash mode a backslash inside backquotes is an ordinary character, so the
        // next backquote closes the name.
        QTest::newRow("backslash in backquotes is plain") << "select `a\\`; select 2" << L{"select `a\\`", "select 2"};
        QTest::newRow("other quotes inside quotes") << "select '\"`;'; select 2" << L{"select '\"`;'", "select 2"};
        // The comment runs up to the newline, so its semicolon does not split. The statement keeps
        // the comment text, and the newline is trimmed with the other blanks.
        QTest::newRow("dash comment") << "select 1 -- a; b\n; select 2" << L{"select 1 -- a; b", "select 2"};
        QTest::newRow("dash comment with tab") << "select 1 --\t;\n;" << L{"select 1 --\t;"};
        QTest::newRow("dash comment at end") << "select 1; --" << L{"select 1"};
        // "--" opens a comment only when a blank (a space, or a tab as in the row above) follows
        // it. Here "1--1" stays ordinary text and the semicolon splits.
        QTest::newRow("double dash without blank is no comment")
            << "select 1--1; select 2" << L{"select 1--1", "select 2"};
        QTest::newRow("hash comment") << "select 1 # x;y\n; select 2" << L{"select 1 # x;y", "select 2"};
        QTest::newRow("block comment") << "select /* ; */ 1; select 2" << L{"select /* ; */ 1", "select 2"};
        QTest::newRow("multi-line block comment")
            << "select 1 /* a\n;b\n*/; select 2" << L{"select 1 /* a\n;b\n*/", "select 2"};
        QTest::newRow("unterminated block comment") << "select 1; /* ; select 2" << L{"select 1"};
        QTest::newRow("comment-only pieces dropped") << "select 1; -- done\n; /* x */ ; # y" << L{"select 1"};
        QTest::newRow("leading comment kept with its statement") << "-- c\nselect 1" << L{"-- c\nselect 1"};
        QTest::newRow("executable comment is a statement")
            << "/*!40101 SET NAMES utf8 */;" << L{"/*!40101 SET NAMES utf8 */"};
        // Quote marks inside comments open no string. The # comment after "select '#'" is not
        // dropped; it is kept as the head of the third statement, together with select 3.
        QTest::newRow("quote chars in comments ignored") << "select 1 -- it's\n; select '#'; # \"\nselect 3"
                                                         << L{"select 1 -- it's", "select '#'", "# \"\nselect 3"};
        // An unclosed quote runs to the end of the text, so nothing after it can split.
        QTest::newRow("unterminated string swallows rest") << "select 'a; select 2" << L{"select 'a; select 2"};
        QTest::newRow("non-ASCII") << QString::fromUtf8("insert into t values ('żółć;€'); select 'ü'")
                                   << L{QString::fromUtf8("insert into t values ('żółć;€')"),
                                        QString::fromUtf8("select 'ü'")};
    }
    void split()
    {
        QFETCH(QString, sql);
        QFETCH(QStringList, statements);
        QCOMPARE(db::splitStatements(sql, db::LiteralEscapes::Backslash), statements);
    }

    // Under NO_BACKSLASH_ESCAPES a backslash is an ordinary character inside quotes, so it must not
    // hide the quote that ends the string.
    void splitWithoutBackslashEscapes_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QStringList>("statements");
        using L = QStringList;
        QTest::newRow("backslash before closing quote")
            << "insert into t values ('C:\\'); insert into t values ('x')"
            << L{"insert into t values ('C:\\')", "insert into t values ('x')"};
        // The first string ends at the quote after the backslash, so the ';' that follows is a
        // quoted literal in the same statement, not a separator.
        QTest::newRow("separator in the next string") << "select 'C:\\', ';'" << L{"select 'C:\\', ';'"};
        QTest::newRow("double-quoted") << "select \"a\\\"; select 2" << L{"select \"a\\\"", "select 2"};
        // A doubled quote still stands for one quote in this mode. The backslash before the last
        // quote is plain, so that quote ends the string.
        QTest::newRow("doubled quote still stands for itself")
            << "select 'it''s;\\'; select 2" << L{"select 'it''s;\\'", "select 2"};
    }
    void splitWithoutBackslashEscapes()
    {
        QFETCH(QString, sql);
        QFETCH(QStringList, statements);
        QCOMPARE(db::splitStatements(sql, db::LiteralEscapes::QuotesOnly), statements);
    }
};

QTEST_MAIN(TestSplitter)
#include "splitter.moc"
