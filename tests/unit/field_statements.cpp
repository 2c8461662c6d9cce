#include "forms/ColumnStatements.h"
#include <QTest>

Q_DECLARE_METATYPE(ColumnListing)

// The rename statement for each kind of server.
class TestFieldStatements : public QObject {
    Q_OBJECT
private slots:
    void renameColumnSupport_data()
    {
        QTest::addColumn<unsigned long>("version");
        QTest::addColumn<bool>("mariadb");
        QTest::addColumn<bool>("has");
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
        QTEST(serverHasRenameColumn(version, mariadb), "has");
    }

    void renameColumn()
    {
        QCOMPARE(renameColumnStatement("d`b", "t", "o'ld", "n`ew"),
                 QString("alter table `d``b`.`t` rename column `o'ld` to `n``ew`"));
    }

    void changeForm_data()
    {
        QTest::addColumn<ColumnListing>("col");
        QTest::addColumn<QString>("sql");
        const QString head = "alter table `d`.`t` change `c` `n` ";
        QTest::newRow("auto_increment with comment")
            << ColumnListing{"c", "int(11) unsigned", "", false, false, "", "auto_increment", "it's"}
            << head + "int(11) unsigned NOT NULL auto_increment COMMENT 'it''s'";
        QTest::newRow("nullable with a default and collation")
            << ColumnListing{"c", "varchar(10)", "utf8mb4_bin", true, true, "a'b\\", "", ""}
            << head + "varchar(10) COLLATE 'utf8mb4_bin' NULL DEFAULT 'a''b\\\\'";
        QTest::newRow("empty string default")
            << ColumnListing{"c", "char(1)", "", false, true, "", "", ""} << head + "char(1) NOT NULL DEFAULT ''";
        QTest::newRow("the text NULL as default")
            << ColumnListing{"c", "char(4)", "", true, true, "NULL", "", ""} << head + "char(4) NULL DEFAULT 'NULL'";
        QTest::newRow("current time")
            << ColumnListing{"c", "timestamp", "", false, true, "current_timestamp()", "on update current_timestamp()",
                             ""}
            << head + "timestamp NOT NULL DEFAULT current_timestamp() on update current_timestamp()";
        QTest::newRow("bit value") << ColumnListing{"c", "bit(3)", "", true, true, "b'101'", "", ""}
                                   << head + "bit(3) NULL DEFAULT b'101'";
    }
    void changeForm()
    {
        QFETCH(ColumnListing, col);
        QTEST(changeColumnNameStatement("d", "t", col, "n", db::LiteralEscapes::Backslash), "sql");
    }
};

QTEST_APPLESS_MAIN(TestFieldStatements)
#include "field_statements.moc"
