/*
 * Checks the ALTER TABLE and SELECT texts built by the db column-statement helpers and which
 * servers support RENAME COLUMN. The rows expect database, table and column names in backquotes
 * with inner backquotes doubled, and a dialog definition appended unchanged. The CHANGE-form rows
 * first find a column's line in a server CREATE TABLE text with findColumnDefinition, then rebuild
 * the statement from it under either literal escape mode.
 */
#include "db/ColumnStatements.h"
#include <QTest>

// The rename statement for each kind of server.
class TestFieldStatements : public QObject {
    Q_OBJECT
private slots:
    void renameColumnSupport_data()
    {
        QTest::addColumn<unsigned long>("version");
        QTest::addColumn<bool>("mariadb");
        QTest::addColumn<bool>("has");
        // Versions pack major, minor and patch as two digits each, so 100501 is 10.5.1. The
        // MariaDB rows expect support from 100502 on, and the MySQL rows at 80000 but not at
        // 50744.
        QTest::newRow("MariaDB 10.5.1") << 100501ul << true << false;
        QTest::newRow("MariaDB 10.5.2") << 100502ul << true << true;
        QTest::newRow("MariaDB 10.11") << 101106ul << true << true;
        QTest::newRow("MySQL 5.7") << 50744ul << false << false;
        QTest::newRow("MySQL 8.0") << 80000ul << false << true;
    }
    void renameColumnSupport()
    {
        QFETCH(unsigned long, version);
        QFETCH(bool, mariadb);
        QTEST(db::serverHasRenameColumn(version, mariadb), "has");
    }

    void renameColumn()
    {
        // Only backquotes are doubled in names; the quote in o'ld passes through.
        QCOMPARE(db::renameColumnStatement("d`b", "t", "o'ld", "n`ew"),
                 QString("alter table `d``b`.`t` rename column `o'ld` to `n``ew`"));
    }

    // The column actions' statements: names quoted, the dialog's definition placed as it stands.
    void columnActions_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("expected");
        QTest::newRow("add") << db::addColumn("d`b", "t", "`n` Int(11) first")
                             << "alter table `d``b`.`t` add column `n` Int(11) first";
        // The definition is placed verbatim, so the semicolon inside its quoted default stays
        // untouched.
        QTest::newRow("change") << db::changeColumn("d", "t`", "o'ld", "`n` VarChar(5) default 'x;y' After `a`")
                                << "alter table `d`.`t``` change `o'ld` `n` VarChar(5) default 'x;y' After `a`";
        QTest::newRow("drop") << db::dropColumn("d", "t", "c`;drop") << "alter table `d`.`t` drop column `c``;drop`";
        // One row is enough for default() to return the column's default.
        QTest::newRow("a column's default, from a row")
            << db::columnDefaultFromRow("d", "t`", "c`") << "select default(`c```) from `d`.`t``` limit 1";
        // The one-row derived table, left-joined on false, keeps exactly one row with t's columns
        // null even when t is empty, so default(`c`) can still be evaluated.
        QTest::newRow("a column's default, without a row")
            << db::columnDefaultWithoutRows("d", "t", "c")
            << "select default(`c`) from (select 1) as `one` left join `d`.`t` on false";
    }
    void columnActions()
    {
        QFETCH(QString, sql);
        QTEST(sql, "expected");
    }

    // The CHANGE form repeats the server's own definition of the column after the new name.
    void changeForm_data()
    {
        QTest::addColumn<QString>("line"); // the column's line in the server's create statement
        QTest::addColumn<bool>("backslashEscapes");
        QTest::addColumn<QString>("sql");
        const QString head = "alter table `d`.`t` change `c` `n` ";
        // Unlike the field dialog's build, the CHANGE form keeps DEFAULT NULL and every other word
        // of the server's definition after the new name.
        QTest::newRow("whole definition as written")
            << "`c` int(11) unsigned NOT NULL AUTO_INCREMENT COMMENT 'it''s'" << true
            << head + "int(11) unsigned NOT NULL AUTO_INCREMENT COMMENT 'it''s'";
        QTest::newRow("generated") << "`c` int(11) GENERATED ALWAYS AS (`a` + 1) VIRTUAL" << true
                                   << head + "int(11) GENERATED ALWAYS AS (`a` + 1) VIRTUAL";
        QTest::newRow("its own check follows the name")
            << "`c` longtext CHARACTER SET utf8mb4 COLLATE utf8mb4_bin DEFAULT NULL CHECK (json_valid(`c`))" << true
            << head + "longtext CHARACTER SET utf8mb4 COLLATE utf8mb4_bin DEFAULT NULL CHECK (json_valid(`n`))";
        // The double-quoted name in the column's own CHECK becomes the new name in backquotes.
        QTest::newRow("names in double quotes, its own check included")
            << "`c` varchar(10) DEFAULT NULL CHECK (\"c\" <> 'x') COMMENT 'y'" << true
            << head + "varchar(10) DEFAULT NULL CHECK (`n` <> 'x') COMMENT 'y'";
        // The C++ text a''b\\\\c is a''b\\c as the server wrote it; without backslash escapes each
        // doubled backslash collapses to one.
        QTest::newRow("texts without backslash escapes")
            << "`c` varchar(10) DEFAULT 'a''b\\\\c' COMMENT '\\\\'" << false
            << head + "varchar(10) DEFAULT 'a''b\\c' COMMENT '\\'";
    }
    void changeForm()
    {
        QFETCH(QString, line);
        QFETCH(bool, backslashEscapes);
        const auto column = db::findColumnDefinition("CREATE TABLE `t` (\n  " + line + "\n) ENGINE=InnoDB", "c");
        // Stops the row before the dereference below if the column was not found.
        QVERIFY(column);
        QTEST(db::changeColumnNameStatement("d", "t", *column, "n",
                                            backslashEscapes ? db::LiteralEscapes::Backslash
                                                             : db::LiteralEscapes::QuotesOnly),
              "sql");
    }
};

QTEST_APPLESS_MAIN(TestFieldStatements)
#include "field_statements.moc"
