// The create-table dialog's rules and statement lines, without a window.
#include "db/FieldDefinition.h"
#include "db/Quote.h"
#include "db/TableDraft.h"
#include <QtTest>
#include <functional>

using db::ColumnChoice;
using db::ColumnDraft;
using db::TableDraft;

namespace {

// A field as the field dialog would hand it over (no position clause).
ColumnDraft field(const QString &name, const QString &type, const QString &null = QStringLiteral("no"))
{
    ColumnDraft f;
    f.name = name;
    f.type = type;
    f.null = null;
    // colDef is what lines() later writes for the field; field("id", "Int(11)") gives "`id`
    // Int(11) not null".
    f.colDef = db::quoteIdent(name) + QLatin1Char(' ') + type;
    // Only the exact text "no" adds the clause; "yes" or any other value leaves the column
    // nullable.
    if (null == QLatin1String("no"))
        f.colDef += QStringLiteral(" not null");
    return f;
}

// The first expected line of every case that uses database shop and table orders.
const QString kHead = QStringLiteral("CREATE TABLE `shop`.`orders` (");
// The last expected line: the key clause closes the column list and names the engine in
// backquotes. With no comment, nothing follows the engine.
QString keyLine(const QString &quotedKey)
{
    return QStringLiteral("PRIMARY KEY (") + quotedKey + QStringLiteral(")) ENGINE=`InnoDB`;");
}

// One table-driven case: build fills a fresh draft, and expected is the whole list that lines()
// must return for the given database, table and engine.
struct LinesCase {
    const char *tag;
    // A failed QCOMPARE inside build returns from build only; the failure is still recorded for
    // that row.
    std::function<void(TableDraft &)> build;
    QString database, table, engine;
    QStringList expected;
};

// The cases are built again on each call, so lines_data and lines see them in the same order, and
// the row's index picks one of them.
std::vector<LinesCase> linesCases()
{
    const QString db = QStringLiteral("shop"), t = QStringLiteral("orders"), e = QStringLiteral("InnoDB");
    return {
        {"int key gets AUTO_INCREMENT, three fields give five lines",
         [](TableDraft &d) {
             d.addField(field("id", "Int(11)"));
             d.addField(field("name", "VarChar(20)", "yes"));
             d.addField(field("qty", "Int(11)", "yes"));
             // chooseKey gives an empty string on success and a notice text when it refuses.
             QCOMPARE(d.chooseKey(0), QString());
         },
         db,
         t,
         e,
         {kHead, "`id` Int(11) not null AUTO_INCREMENT,", "`name` VarChar(20),", "`qty` Int(11),", keyLine("`id`")}},
        {"varchar key ends with a plain comma",
         [](TableDraft &d) {
             d.addField(field("code", "VarChar(10)"));
             QCOMPARE(d.chooseKey(0), QString());
         },
         db,
         t,
         e,
         {kHead, "`code` VarChar(10) not null,", keyLine("`code`")}},
        {"type lookup ignores case and length",
         [](TableDraft &d) {
             d.addField(field("n", "INT(5)"));
             QCOMPARE(d.chooseKey(0), QString());
         },
         db,
         t,
         e,
         {kHead, "`n` INT(5) not null AUTO_INCREMENT,", keyLine("`n`")}},
        {"int key chosen first keeps AUTO_INCREMENT when fields follow",
         [](TableDraft &d) {
             d.addField(field("id", "Int(11)"));
             QCOMPARE(d.chooseKey(0), QString());
             // Fields added after the key still stand before the key line, in the order they were
             // added.
             d.addField(field("v", "VarChar(255)"));
             d.addField(field("w", "BigInt(20)"));
         },
         db,
         t,
         e,
         {kHead, "`id` Int(11) not null AUTO_INCREMENT,", "`v` VarChar(255) not null,", "`w` BigInt(20) not null,",
          keyLine("`id`")}},
        {"varchar key never gets AUTO_INCREMENT from later int fields",
         [](TableDraft &d) {
             d.addField(field("code", "VarChar(8)"));
             QCOMPARE(d.chooseKey(0), QString());
             // A later int field does not move AUTO_INCREMENT away from a key of another kind.
             d.addField(field("n", "Int(11)"));
         },
         db,
         t,
         e,
         {kHead, "`code` VarChar(8) not null,", "`n` Int(11) not null,", keyLine("`code`")}},
        {"deleting a row above the key keeps the key's line and name",
         [](TableDraft &d) {
             d.addField(field("a", "VarChar(5)"));
             d.addField(field("b", "Int(11)"));
             d.addField(field("c", "Date"));
             QCOMPARE(d.chooseKey(1), QString());
             // deleteRow counts grid rows from 1. Row 1 is a, and the result is the field-list
             // index a left; that is 0, since b now sits in the key list.
             QCOMPARE(d.deleteRow(1), 0); // "a" leaves the field list at index 0
             // The key's grid row moves up from 2 to 1 with the deletion.
             QCOMPARE(d.pkRow, 1);
         },
         db,
         t,
         e,
         {kHead, "`b` Int(11) not null AUTO_INCREMENT,", "`c` Date not null,", keyLine("`b`")}},
        {"deleting a row below the key changes nothing for the key",
         [](TableDraft &d) {
             d.addField(field("id", "Int(11)"));
             d.addField(field("x", "Int(11)"));
             QCOMPARE(d.chooseKey(0), QString());
             // Row 2 is x, one row below the key id, so only the key's own line remains.
             d.deleteRow(2);
         },
         db,
         t,
         e,
         {kHead, "`id` Int(11) not null AUTO_INCREMENT,", keyLine("`id`")}},
        {"names with backquotes are quoted with the backquote doubled",
         [](TableDraft &d) {
             // The doubling applies to the database, table and engine names as well as to the
             // field name.
             d.addField(field("we`ird", "Int(11)"));
             QCOMPARE(d.chooseKey(0), QString());
         },
         QStringLiteral("my`db"),
         QStringLiteral("ta`ble"),
         QStringLiteral("Inno`DB"),
         {"CREATE TABLE `my``db`.`ta``ble` (", "`we``ird` Int(11) not null AUTO_INCREMENT,",
          "PRIMARY KEY (`we``ird`)) ENGINE=`Inno``DB`;"}},
        {"a key of a type no entry knows gets no AUTO_INCREMENT",
         [](TableDraft &d) {
             // Serial has no kind in the type table (see kindLookup), so the key stays without
             // AUTO_INCREMENT.
             d.addField(field("s", "Serial"));
             QCOMPARE(d.chooseKey(0), QString());
         },
         db,
         t,
         e,
         {kHead, "`s` Serial not null,", keyLine("`s`")}},
        {"a definition with its own auto_increment gets both words",
         [](TableDraft &d) {
             ColumnDraft f = field("id", "Int(11)");
             // The test expects colDef to be kept as given, with AUTO_INCREMENT appended even
             // though the definition already holds auto_increment.
             f.colDef = QStringLiteral("`id` Int(11) auto_increment not null");
             d.addField(f);
             QCOMPARE(d.chooseKey(0), QString());
         },
         db,
         t,
         e,
         {kHead, "`id` Int(11) auto_increment not null AUTO_INCREMENT,", keyLine("`id`")}},
        {"key returned and another chosen: the new key decides",
         [](TableDraft &d) {
             d.addField(field("id", "Int(11)"));
             d.addField(field("code", "Char(3)"));
             QCOMPARE(d.chooseKey(0), QString());
             // returnKey takes an index into the key list; once id is returned, its line loses
             // AUTO_INCREMENT.
             QCOMPARE(d.returnKey(0), QString());
             QCOMPARE(d.chooseKey(1), QString());
         },
         db,
         t,
         e,
         {kHead, "`id` Int(11) not null,", "`code` Char(3) not null,", keyLine("`code`")}},
    };
}

} // namespace

class AddTableLines : public QObject {
    Q_OBJECT
private slots:
    // The rows carry only an index into linesCases(), and the tag names each row.
    void lines_data()
    {
        QTest::addColumn<int>("index");
        const auto cases = linesCases();
        for (int i = 0; i < int(cases.size()); ++i)
            QTest::newRow(cases[i].tag) << i;
    }
    void lines()
    {
        QFETCH(int, index);
        const LinesCase c = linesCases()[index];
        TableDraft d;
        c.build(d);
        // Every case ends with a key chosen, so lines() is checked only for drafts that have a
        // key.
        QVERIFY(d.hasKey());
        // No comment and backslash escapes: these cases check only the fields and the names.
        const QStringList got = d.lines(c.database, c.table, c.engine, {}, db::LiteralEscapes::Backslash);
        QCOMPARE(got, c.expected);
        // One line per field plus the CREATE line and the key line; three fields give five lines.
        QCOMPARE(got.size(), d.fieldCount() + 2);
        // The statement is a list of single lines, so no line may hold a line break of its own.
        for (const QString &line : got)
            QVERIFY2(!line.contains(QLatin1Char('\n')) && !line.contains(QLatin1Char('\r')), qPrintable(line));
    }

    // The key line names no character set, so the table takes its database's; a typed comment
    // becomes the table's, quoted the way the server reads literals at the time.
    void keyLineOptions_data()
    {
        QTest::addColumn<QString>("comment");
        QTest::addColumn<bool>("noBackslashEscapes");
        QTest::addColumn<QString>("keyLine");
        QTest::newRow("no comment") << "" << false << "PRIMARY KEY (`id`)) ENGINE=`InnoDB`;";
        QTest::newRow("plain comment") << "orders of the shop" << false
                                       << "PRIMARY KEY (`id`)) ENGINE=`InnoDB` COMMENT='orders of the shop';";
        QTest::newRow("quote and backslash, backslash escapes")
            << "it's C:\\ ok" << false << "PRIMARY KEY (`id`)) ENGINE=`InnoDB` COMMENT='it''s C:\\\\ ok';";
        // QuotesOnly doubles the quote and leaves the single backslash as it is.
        QTest::newRow("quote and backslash, no backslash escapes")
            << "it's C:\\ ok" << true << "PRIMARY KEY (`id`)) ENGINE=`InnoDB` COMMENT='it''s C:\\ ok';";
    }
    void keyLineOptions()
    {
        QFETCH(QString, comment);
        QFETCH(bool, noBackslashEscapes);
        QFETCH(QString, keyLine);
        TableDraft d;
        d.addField(field("id", "Int(11)"));
        QCOMPARE(d.chooseKey(0), QString());
        const QStringList got =
            d.lines("shop", "orders", "InnoDB", comment,
                    noBackslashEscapes ? db::LiteralEscapes::QuotesOnly : db::LiteralEscapes::Backslash);
        // One field gives three lines: the CREATE line, the field line and the key line.
        QCOMPARE(got.size(), 3);
        QCOMPARE(got.last(), keyLine);
    }

    // What the grid and the statement get from an accepted field dialog: the Default cell is the
    // quoted value of the default clause, whether or not the field allows NULL.
    void fieldRowFromTheFieldDialog_data()
    {
        QTest::addColumn<QString>("null");
        QTest::addColumn<QString>("defaultClause");
        QTest::addColumn<QString>("colDef");
        QTest::addColumn<QString>("cell");
        // cell is the grid's Default column: the value of the default clause with its quotes, or
        // empty when there is no default clause.
        QTest::newRow("not null with a default") << "no"
                                                 << " default 'x'"
                                                 << "`f` VarChar(255) not null default 'x'"
                                                 << "'x'";
        QTest::newRow("nullable with a default") << "yes"
                                                 << " default 'it''s'"
                                                 << "`f` VarChar(255) default 'it''s'"
                                                 << "'it''s'";
        QTest::newRow("empty default") << "no"
                                       << " default ''"
                                       << "`f` VarChar(255) not null default ''"
                                       << "''";
        QTest::newRow("no default") << "yes"
                                    << ""
                                    << "`f` VarChar(255)"
                                    << "";
    }
    void fieldRowFromTheFieldDialog()
    {
        QFETCH(QString, null);
        QFETCH(QString, defaultClause);
        QFETCH(QString, colDef);
        QFETCH(QString, cell);
        // defaultValue is given the expected cell, so the comparison below checks that it reaches
        // deflt unchanged, along with the name, type and NULL text.
        ColumnChoice def;
        def.newFieldName = "f";
        def.typeText = "VarChar(255)";
        def.nullText = null;
        def.defaultClause = defaultClause;
        def.defaultValue = cell;
        def.attrText = "";
        def.colDef = colDef;
        def.fieldSql = colDef;
        // columnDraftOf turns the dialog's choice into a grid row; extra is expected to be empty
        // here.
        const ColumnDraft row = db::columnDraftOf(def);
        QCOMPARE(QStringList({row.name, row.type, row.null, row.deflt, row.extra}),
                 QStringList({"f", "VarChar(255)", null, cell, ""}));
        QCOMPARE(row.colDef, colDef);

        TableDraft d;
        d.addField(field("id", "Int(11)"));
        d.addField(row);
        QCOMPARE(d.chooseKey(0), QString());
        // value(2) is the line after id's; it must be colDef exactly with a trailing comma,
        // because the key is id and so "f" gets no AUTO_INCREMENT.
        QCOMPARE(d.lines("s", "t", "InnoDB", {}, db::LiteralEscapes::Backslash).value(2), colDef + ",");
    }

    // The server's own default engine is preselected; without one, the third listed, else none.
    void preselectedEngine_data()
    {
        QTest::addColumn<QStringList>("support");
        QTest::addColumn<int>("index");
        // The entry marked DEFAULT, at index 6, is chosen wherever it stands.
        QTest::newRow("MariaDB's list") << QStringList{"YES", "YES", "YES", "YES", "YES", "YES", "DEFAULT", "YES"} << 6;
        QTest::newRow("default first") << QStringList{"DEFAULT", "YES", "YES"} << 0;
        // An engine whose support is NO still counts for the position, so DEFAULT at index 1 is
        // chosen.
        QTest::newRow("disabled engines listed too") << QStringList{"NO", "DEFAULT"} << 1;
        QTest::newRow("no default: the third") << QStringList{"YES", "YES", "YES", "NO"} << 2;
        // Without DEFAULT and with fewer than three engines there is no third entry, so -1 means
        // nothing is preselected.
        QTest::newRow("no default, two engines") << QStringList{"YES", "YES"} << -1;
        QTest::newRow("empty list") << QStringList{} << -1;
    }
    void preselectedEngine()
    {
        QFETCH(QStringList, support);
        QFETCH(int, index);
        QCOMPARE(db::preselectedEngine(support), index);
    }

    void kindLookup_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("kind");
        // The letters are the kinds the type table holds; an unknown type gives none.
        QTest::newRow("VarChar with length") << "VarChar(255)"
                                             << "H";
        QTest::newRow("Int with length") << "Int(11)"
                                         << "A";
        QTest::newRow("lower case") << "tinyint(3)"
                                    << "A";
        QTest::newRow("no length") << "Date"
                                   << "H";
        QTest::newRow("pattern length") << "Year(4)"
                                        << "H";
        QTest::newRow("decimal with scale") << "Decimal(10,2)"
                                            << "A";
        QTest::newRow("typed by hand") << "Serial"
                                       << "";
        QTest::newRow("empty") << ""
                               << "";
        // Var is only a prefix of VarChar, and the lookup matches whole type names only.
        QTest::newRow("prefix of a name is no match") << "Var(3)"
                                                      << "";
    }
    void kindLookup()
    {
        QFETCH(QString, type);
        QFETCH(QString, kind);
        const QChar k = db::kindOfType(type);
        // A null QChar becomes an empty string, so an unknown type compares equal to "".
        QCOMPARE(k.isNull() ? QString() : QString(k), kind);
    }

    // ">" and "<" refuse with the dialog's notices and leave both lists as they were.
    void keyRules()
    {
        TableDraft d;
        d.addField(field("a", "Int(11)"));
        d.addField(field("b", "VarChar(9)", "yes"));
        d.addField(field("c", "Int(11)"));

        // -1 stands for no selection in the field list.
        QCOMPARE(d.chooseKey(-1), TableDraft::kMsgFieldNotSelected);
        // b allows NULL, so it cannot become the key.
        QCOMPARE(d.chooseKey(1), TableDraft::kMsgNotNull);
        QCOMPARE(d.fieldList, QStringList({"a", "b", "c"}));
        QVERIFY(d.keyList.isEmpty());
        // -1 stands for no selection in the key list.
        QCOMPARE(d.returnKey(-1), TableDraft::kMsgIndexNotSelected);

        QCOMPARE(d.chooseKey(2), QString());
        QCOMPARE(d.keyList, QStringList({"c"}));
        // With a key already chosen, a further choice gets the nothing-selected notice instead of
        // a second key.
        QCOMPARE(d.chooseKey(0), TableDraft::kMsgFieldNotSelected); // one key at most
        QCOMPARE(d.keyList, QStringList({"c"}));

        // Back to its grid position, not to the end.
        d = TableDraft();
        d.addField(field("a", "Int(11)"));
        d.addField(field("b", "Int(11)"));
        d.addField(field("c", "Int(11)"));
        // In the field list a, b, c, index 1 is b.
        QCOMPARE(d.chooseKey(1), QString());
        QCOMPARE(d.fieldList, QStringList({"a", "c"}));
        // b goes back between a and c, where its grid row puts it.
        QCOMPARE(d.returnKey(0), QString());
        QCOMPARE(d.fieldList, QStringList({"a", "b", "c"}));
        QVERIFY(!d.hasKey());
    }

    void deletingRows()
    {
        TableDraft d;
        // With no fields, even row 1 is out of range.
        QCOMPARE(d.deleteRow(1), -1); // no field yet
        d.addField(field("a", "Int(11)"));
        d.addField(field("b", "Int(11)"));
        QCOMPARE(d.chooseKey(1), QString());
        // Row 2 is the key b itself. It is in no field-list slot, so the result is -1, and the key
        // list empties.
        QCOMPARE(d.deleteRow(2), -1); // the key's row: the key list empties
        QVERIFY(!d.hasKey());
        QCOMPARE(d.fieldList, QStringList({"a"}));
        // Rows count from 1, so 0 is out of range, and so is 5 with only one field.
        QCOMPARE(d.deleteRow(0), -1);
        QCOMPARE(d.deleteRow(5), -1);
        QCOMPARE(d.fieldCount(), 1);
        // Row 1 is a, which stood at field-list index 0.
        QCOMPARE(d.deleteRow(1), 0);
        QCOMPARE(d.fieldCount(), 0);
        QVERIFY(d.fieldList.isEmpty());
    }

    // The statement has room for 48 fields; a 49th is refused and changes nothing.
    void fortyEightFieldsAtMost()
    {
        // The loop relies on kMaxFields being 48, as the checks below require.
        TableDraft d;
        for (int i = 1; i <= TableDraft::kMaxFields; ++i)
            QVERIFY(d.addField(field(QStringLiteral("f%1").arg(i), "Int(11)")));
        QVERIFY(d.isFull());
        QVERIFY(!d.addField(field("f49", "Int(11)")));
        QCOMPARE(d.fieldCount(), 48);
        QCOMPARE(d.fieldList.size(), 48);
        QCOMPARE(d.chooseKey(0), QString());
        // By the count checked in lines(), 48 fields give 50 lines, which must equal kMaxLines;
        // the comment "c" adds no line of its own.
        QCOMPARE(d.lines("d", "t", "MyISAM", "c", db::LiteralEscapes::Backslash).size(), TableDraft::kMaxLines);
    }
};

// Runs with a core application only, since no window is created.
QTEST_GUILESS_MAIN(AddTableLines)
#include "addtable_lines.moc"
