/*
 * Checks db::EditableTable, which reads a table over a connection into a grid of optional byte
 * values and writes single-row updates, inserts and deletes back to the server. Tables are built
 * through the scratch database's admin connection, and an EditableTable is opened over a separate
 * sandbox connection. Rows are edited by index with whole RowValues, and the server's rows (via
 * ScratchDatabase::rows and scalar) are then compared with the rows the grid holds. Without a
 * primary key a row is found by its values, and the tests cover when that search must hit exactly
 * one row or refuse.
 */
#include "db/EditableTable.h"
#include "db/Error.h"
#include "db/Quote.h"
#include "support/DbFixture.h"
#include <QTest>

using db::RowValues;
using db::Value;
using testsupport::DbFailure;
using testsupport::failureOf;
using testsupport::ScratchDatabase;

namespace {
// Expected when an update matches no row on the server, for example after another connection
// deleted it.
const QString notChanged = QStringLiteral(
    "The row was not changed on the server: it was changed or deleted by someone else, or it cannot be found again.");
// Expected when a delete matches no row on the server.
const QString notDeleted = QStringLiteral(
    "The row was not deleted on the server: it was changed or deleted by someone else, or it cannot be found again.");

// Takes the bytes of a C string as they are; Value is engaged even for an empty string, so v("")
// differs from null.
Value v(const char *s)
{
    return QByteArray(s);
}
// Encodes as UTF-8, for values with non-ASCII text.
Value u(const QString &s)
{
    return s.toUtf8();
}
// A disengaged Value is how a NULL cell is read and written.
const Value null = std::nullopt;

// Copies row r as the grid holds it, in column order, so a few cells can be changed and the whole
// row passed back to updateRow.
RowValues rowOf(const db::EditableTable &t, qint64 r)
{
    RowValues out;
    for (int c = 0; c < t.columnCount(); ++c)
        out << t.value(r, c);
    return out;
}

// The table's rows as the grid holds them, in the form ScratchDatabase::rows() gives the server's.
QStringList heldRows(const db::EditableTable &t)
{
    QStringList out;
    for (qint64 r = 0; r < t.rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < t.columnCount(); ++c)
            cells << (t.value(r, c) ? t.text(r, c) : QStringLiteral("<NULL>"));
        out << cells.join('|');
    }
    return out;
}

// Expected when a keyless row was last written with a value the server cut, so the grid cannot
// tell what row it now matches.
const QString unknownChange = QStringLiteral("The row cannot be changed: what the server stored for it is not known "
                                             "here. Refresh the table, then edit the row again.");
// Expected when a keyless FLOAT row shows the same text as another row but differs in stored
// digits.
const QString lookAlikeChange = QStringLiteral(
    "The row cannot be changed: another row shows the same values but differs on the server in digits of a "
    "floating-point number that are not shown, so the two cannot be told apart.");
const QString lookAlikeDelete = QStringLiteral(
    "The row cannot be deleted: another row shows the same values but differs on the server in digits of a "
    "floating-point number that are not shown, so the two cannot be told apart.");
} // namespace

class TestDbEditableTable : public QObject {
    Q_OBJECT
    std::unique_ptr<ScratchDatabase> scratch;
    // A connection separate from the admin one. Tests change its session (sql_mode, time_zone,
    // USE) without touching the admin connection.
    std::unique_ptr<db::Connection> conn;
    const QString dbName = QStringLiteral("vt_dbedit");

    void exec(const QString &sql) { scratch->admin().execute(sql); }

private slots:
    void init()
    {
        scratch = std::make_unique<ScratchDatabase>(dbName);
        conn = testsupport::openSandbox(dbName);
    }
    void cleanup()
    {
        // The sandbox connection is released before the scratch database object it was opened on.
        conn.reset();
        scratch.reset();
    }

    void readsAndUpdatesByPrimaryKey()
    {
        exec("CREATE TABLE t (id INT AUTO_INCREMENT PRIMARY KEY, name VARCHAR(50) NOT NULL, note TEXT, "
             "price DECIMAL(8,2), seen DATETIME)");
        exec("INSERT INTO t VALUES (1, 'one', NULL, 1.50, '2024-01-02 03:04:05'), (2, 'two', 'memo', NULL, NULL)");
        db::EditableTable t(*conn);
        t.setTableName("t");
        t.open();
        QVERIFY(t.isOpen());
        QCOMPARE(t.columnCount(), 5);
        QCOMPARE(t.columns()[1].name, QString("name"));
        // keyColumns gives column indexes of the primary key, here just the id column.
        QCOMPARE(t.keyColumns(), QVector<int>{0});
        QVERIFY(t.columns()[0].isAutoIncrement());
        QVERIFY(t.columns()[2].isLargeObject());
        QVERIFY(t.columns()[3].isNumeric());
        QCOMPARE(t.rowCount(), 2);
        // DECIMAL comes back as the server's text with its scale, "1.50", DATETIME as text, and
        // NULL as a disengaged Value.
        QCOMPARE(rowOf(t, 0), (RowValues{v("1"), v("one"), null, v("1.50"), v("2024-01-02 03:04:05")}));
        QCOMPARE(t.text(0, 2), QString()); // NULL reads as empty text
        QCOMPARE(t.text(1, 2), QString("memo"));

        const QString tricky = QString::fromUtf8("O'Br\\ien \"x\" `y` żółć 😀");
        RowValues r = rowOf(t, 0);
        r[1] = u(tricky);
        r[2] = v("a note");
        r[3] = null;
        // The whole row is sent, including the unchanged cells. Setting price to null writes a
        // NULL.
        t.updateRow(0, r);
        QCOMPARE(t.text(0, 1), tricky);
        QCOMPARE(t.value(0, 3), null);
        QCOMPARE(scratch->rows("SELECT id, name, note, price FROM t ORDER BY id"),
                 (QStringList{"1|" + tricky + "|a note|<NULL>", "2|two|memo|<NULL>"}));

        // The key itself may change; the row is found by its old key.
        r = rowOf(t, 1);
        r[0] = v("20");
        // The key goes from 2 to 20, and the WHERE still uses the held old key 2.
        t.updateRow(1, r);
        QCOMPARE(scratch->rows("SELECT id FROM t ORDER BY id"), (QStringList{"1", "20"}));
        // A second edit of the same row finds it by its new key.
        r[1] = v("twenty");
        // After the previous write the grid holds key 20, so this edit is looked up by 20.
        t.updateRow(1, r);
        QCOMPARE(scratch->scalar("SELECT name FROM t WHERE id = 20"), QString("twenty"));

        // Reading again shows what the server holds.
        t.refresh();
        QCOMPARE(t.rowCount(), 2);
        QCOMPARE(t.text(0, 1), tricky);
        QCOMPARE(t.text(1, 1), QString("twenty"));
    }

    void withoutKeyChangesExactlyOneOfIdenticalRows()
    {
        exec("CREATE TABLE nk (a INT, b VARCHAR(10), c TEXT, f FLOAT, d DOUBLE, bin VARBINARY(8))");
        // The first two rows are identical in every column, including a DOUBLE that is not exactly
        // 0.3 and binary bytes holding a zero byte and a quote.
        exec("INSERT INTO nk VALUES (1, 'x', 'big', 1.1, 0.1 + 0.2, 0x00FF27), (1, 'x', 'big', 1.1, 0.1 + 0.2, "
             "0x00FF27), "
             "(NULL, NULL, 'other', NULL, NULL, NULL)");
        db::EditableTable t(*conn);
        t.setTableName("nk");
        t.open();
        QVERIFY(t.keyColumns().isEmpty());
        // The length is given explicitly so the leading zero byte is kept. The grid holds the raw
        // bytes, not hex text.
        QCOMPARE(t.value(0, 5), Value(QByteArray("\x00\xff'", 3)));

        RowValues r = rowOf(t, 0);
        r[1] = v("y");
        // Only one of the two identical rows may change: the server then holds one 'x' row and one
        // 'y' row.
        t.updateRow(0, r);
        QCOMPARE(scratch->rows("SELECT a, b, c FROM nk ORDER BY b"),
                 (QStringList{"<NULL>|<NULL>|other", "1|x|big", "1|y|big"}));

        // A row with NULLs is found NULL-safely; the text column is not used to find it.
        r = rowOf(t, 2);
        r[0] = v("3");
        r[2] = v("changed");
        t.updateRow(2, r);
        QCOMPARE(scratch->rows("SELECT a, c FROM nk WHERE a = 3"), QStringList{"3|changed"});

        // Deleting one of two identical rows leaves the other.
        exec("UPDATE nk SET b = 'x' WHERE b = 'y'");
        t.refresh();
        t.deleteRow(1);
        // The deleted row leaves the grid, and the third row moves up to index 1.
        QCOMPARE(t.rowCount(), 2);
        QCOMPARE(scratch->scalar("SELECT COUNT(*) FROM nk WHERE b = 'x'"), QString("1"));
        QCOMPARE(t.text(1, 2), QString("changed"));
    }

    // Two rows of a table without a key that differ only where a collation or a skipped large
    // object would call them equal: an edit or a delete of the second must reach the second.
    void keylessLookAlikesAreToldApart_data()
    {
        QTest::addColumn<QString>("column"); // the column that tells the rows apart
        QTest::addColumn<QString>("twin");   // the row inserted first
        QTest::addColumn<QString>("mine");   // the row that is edited and deleted
        // TEXT is a large object, so it is not among the values the keyless search compares
        // directly.
        QTest::newRow("text") << "note TEXT"
                              << "x"
                              << "y";
        QTest::newRow("letter case") << "note VARCHAR(10)"
                                     << "a"
                                     << "A";
        // This collation compares 'e' and 'é' as equal.
        QTest::newRow("accent") << "note VARCHAR(10) COLLATE utf8mb4_general_ci"
                                << "e" << QString::fromUtf8("é");
        // These collations ignore trailing blanks in comparisons, so 'a' and 'a ' compare equal.
        QTest::newRow("trailing blank") << "note VARCHAR(10)"
                                        << "a"
                                        << "a ";
        QTest::newRow("trailing blank, _bin") << "note VARCHAR(10) COLLATE utf8mb4_bin"
                                              << "a"
                                              << "a ";
        QTest::newRow("latin1 accent") << "note VARCHAR(10) CHARACTER SET latin1"
                                       << "E" << QString::fromUtf8("É");
        QTest::newRow("blob") << "note BLOB"
                              << "p"
                              << "q";
        // Two 100001-character texts that differ only in their last character.
        QTest::newRow("large text") << "note MEDIUMTEXT" << QString(100000, 'x') + "1" << QString(100000, 'x') + "2";
    }
    void keylessLookAlikesAreToldApart()
    {
        QFETCH(QString, column);
        QFETCH(QString, twin);
        QFETCH(QString, mine);
        exec("CREATE TABLE la (a INT, " + column + ")");
        // The values are quoted by the sandbox connection's literal() for its current mode.
        const QString fill = "INSERT INTO la VALUES (1, " + conn->literal(twin) + "), (1, " + conn->literal(mine) + ")";
        exec(fill);
        db::EditableTable t(*conn);
        t.setTableName("la");
        t.open();
        // Grid row 1 is the second row inserted, the one called mine.
        QCOMPARE(t.text(1, 1), mine);

        // Only a changes, from 1 to 2. The row must be told apart from its twin by the one value
        // that differs.
        t.updateRow(1, {v("2"), u(mine)});
        const QString order = "SELECT a, note FROM la";
        QCOMPARE(scratch->rows(order), (QStringList{"1|" + twin, "2|" + mine}));
        // After the write the grid holds what the server stored, row for row.
        QCOMPARE(heldRows(t), scratch->rows(order));
        t.updateRow(1, {v("1"), u(mine)}); // found again by what it holds now
        QCOMPARE(scratch->rows(order), (QStringList{"1|" + twin, "1|" + mine}));

        // Only mine goes, and the twin stays both on the server and in the grid.
        t.deleteRow(1);
        QCOMPARE(scratch->rows(order), QStringList{"1|" + twin});
        QCOMPARE(heldRows(t), scratch->rows(order));
    }

    // Every kind of column finds its keyless row again as the server sends it.
    void keylessRowIsFoundWithEveryColumnType_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("value"); // an SQL expression
        // CHAR drops trailing blanks when read, so the value held differs from the one inserted.
        QTest::newRow("char with blanks") << "CHAR(5)"
                                          << "'ab  '";
        QTest::newRow("binary") << "BINARY(4)"
                                << "0x6100";
        QTest::newRow("decimal") << "DECIMAL(65,30)"
                                 << "1.5";
        // The largest BIGINT UNSIGNED value, which does not fit a signed 64-bit integer.
        QTest::newRow("unsigned bigint") << "BIGINT UNSIGNED"
                                         << "18446744073709551615";
        QTest::newRow("zerofill") << "INT(5) ZEROFILL"
                                  << "5";
        // The sum is not exactly 0.3 as a double, so the held text must find it exactly.
        QTest::newRow("double") << "DOUBLE"
                                << "0.1e0 + 0.2e0";
        QTest::newRow("datetime(6)") << "DATETIME(6)"
                                     << "'2024-01-02 03:04:05.123400'";
        QTest::newRow("timestamp(3)") << "TIMESTAMP(3) NULL"
                                      << "'2024-01-02 03:04:05.120'";
        QTest::newRow("time(2)") << "TIME(2)"
                                 << "'-01:02:03.45'";
        QTest::newRow("year") << "YEAR"
                              << "2024";
        QTest::newRow("enum") << "ENUM('a','b')"
                              << "'b'";
        QTest::newRow("set") << "SET('x','y')"
                             << "'x,y'";
        QTest::newRow("json") << "JSON"
                              << "'{\"a\": [1, 2]}'";
        QTest::newRow("inet6") << "INET6"
                               << "'::1'";
        QTest::newRow("uuid") << "UUID"
                              << "'f81d4fae-7dec-11d0-a765-00a0c91e6bf6'";
        // A spatial value, stored and sent in binary form.
        QTest::newRow("point") << "POINT"
                               << "POINT(1, 2)";
        QTest::newRow("bit(3)") << "BIT(3)"
                                << "b'101'";
    }
    void keylessRowIsFoundWithEveryColumnType()
    {
        QFETCH(QString, type);
        QFETCH(QString, value);
        exec("CREATE TABLE ty (a INT, x " + type + ")");
        // Two identical rows, so the row must be found by x's value as the server sends it.
        exec("INSERT INTO ty VALUES (1, " + value + "), (1, " + value + ")");
        db::EditableTable t(*conn);
        t.setTableName("ty");
        t.open();
        RowValues r = rowOf(t, 1);
        r[0] = v("2");
        t.updateRow(1, r);
        // Exactly one row changed its a.
        QCOMPARE(scratch->rows("SELECT a FROM ty ORDER BY a"), (QStringList{"1", "2"}));
        // x is unchanged in both rows: the update wrote back the held x without altering it.
        QCOMPARE(scratch->scalar("SELECT COUNT(DISTINCT HEX(x)) FROM ty"), QString("1"));
        // The grid's held x for the written row equals the untouched twin's x.
        QCOMPARE(rowOf(t, 1).value(1), t.value(0, 1));
        t.deleteRow(1);
        QCOMPARE(scratch->scalar("SELECT COUNT(*) FROM ty"), QString("1"));
    }

    // FLOAT is sent as rounded text ("0.123457"): the row is still found, and a row that only
    // looks the same is refused rather than guessed at.
    void keylessFloatRowIsFoundOrRefused()
    {
        exec("CREATE TABLE fl (f FLOAT, a INT)");
        exec("INSERT INTO fl VALUES (0.5, 1), (0.123456789, 1)");
        db::EditableTable t(*conn);
        t.setTableName("fl");
        t.open();
        // FLOAT is held as six significant digits: 0.123456789 becomes "0.123457".
        QCOMPARE(t.text(1, 0), QString("0.123457"));
        // The rounded held value still finds the row, because no other row shows the same text.
        t.updateRow(1, {t.value(1, 0), v("2")});
        QCOMPARE(scratch->rows("SELECT f, a FROM fl"), (QStringList{"0.5|1", "0.123457|2"}));
        QCOMPARE(heldRows(t), scratch->rows("SELECT f, a FROM fl"));
        t.deleteRow(1);
        QCOMPARE(scratch->rows("SELECT f, a FROM fl"), QStringList{"0.5|1"});

        // Both new values display as "0.123457" but differ in their stored digits, so a search by
        // the shown text would match two rows.
        exec("INSERT INTO fl VALUES (0.123456789, 1), (0.1234568, 1)");
        t.refresh();
        // Grid rows 1 and 2 show the same text, the case the refusal below is for.
        QCOMPARE(t.text(1, 0), t.text(2, 0));
        {
            const DbFailure e = failureOf([&] { t.updateRow(2, {t.value(2, 0), v("3")}); });
            QCOMPARE(e.message(), lookAlikeChange);
        }
        {
            const DbFailure e = failureOf([&] { t.deleteRow(2); });
            QCOMPARE(e.message(), lookAlikeDelete);
        }
        // Neither refusal changed the grid or the server: all three a = 1 rows are still there.
        QCOMPARE(t.rowCount(), 3);
        QCOMPARE(scratch->scalar("SELECT COUNT(*) FROM fl WHERE a = 1"), QString("3"));

        // A typed number is held as the server stores it and found again.
        t.updateRow(0, {v("0.987654321"), v("1")});
        QCOMPARE(t.text(0, 0), QString("0.987654"));
        t.updateRow(0, {t.value(0, 0), v("4")});
        QCOMPARE(scratch->rows("SELECT f, a FROM fl WHERE a = 4"), QStringList{"0.987654|4"});
    }

    void bitValuesAreWrittenAndFoundAsBits()
    {
        exec("CREATE TABLE bt (b1 BIT(1), b8 BIT(8), n INT)");
        exec("INSERT INTO bt VALUES (b'0', 5, 1), (b'1', 5, 1)");
        db::EditableTable t(*conn);
        t.setTableName("bt");
        t.open();
        // BIT values are held as raw bytes: b'1' in BIT(1) as 0x01, and 5 in BIT(8) as 0x05.
        QCOMPARE(t.value(1, 0), Value(QByteArray("\x01", 1)));
        QCOMPARE(t.value(1, 1), Value(QByteArray("\x05", 1)));
        // Raw bytes are written as bits; HEX shows 0 and FF on the server.
        t.updateRow(1, {Value(QByteArray("\x00", 1)), Value(QByteArray("\xff", 1)), v("2")});
        QCOMPARE(scratch->rows("SELECT HEX(b1), HEX(b8), n FROM bt"), (QStringList{"0|5|1", "0|FF|2"}));
        QCOMPARE(t.value(1, 1), Value(QByteArray("\xff", 1)));
        t.deleteRow(1);
        QCOMPARE(scratch->rows("SELECT HEX(b1), HEX(b8), n FROM bt"), QStringList{"0|5|1"});
        // Inserting raw bytes stores them as bits: 0x80 becomes 80 in hex, and a null n stores
        // NULL.
        t.insertRow({Value(QByteArray("\x01", 1)), Value(QByteArray("\x80", 1)), null});
        QCOMPARE(scratch->rows("SELECT HEX(b1), HEX(b8), n FROM bt"), (QStringList{"0|5|1", "1|80|<NULL>"}));

        // A BIT key is compared as the bits it holds.
        exec("CREATE TABLE bk (b BIT(8) PRIMARY KEY, n INT)");
        exec("INSERT INTO bk VALUES (3, 1), (255, 1)");
        db::EditableTable k(*conn);
        k.setTableName("bk");
        k.open();
        // The held key byte 0xFF finds the row whose key is 255.
        k.updateRow(1, {k.value(1, 0), v("2")});
        QCOMPARE(scratch->rows("SELECT HEX(b), n FROM bk ORDER BY b"), (QStringList{"3|1", "FF|2"}));
    }

    // What the server filled in or changed on insert is what the grid shows, and a following
    // edit finds the row.
    void insertedRowIsKeptAsStored()
    {
        exec("CREATE TABLE ins (id INT AUTO_INCREMENT PRIMARY KEY, name VARCHAR(20) DEFAULT 'anon', "
             "qty INT NOT NULL DEFAULT 5, made TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP, code VARCHAR(5))");
        // The trigger upper-cases code, so the stored row differs from what was sent.
        exec("CREATE TRIGGER ins_up BEFORE INSERT ON ins FOR EACH ROW SET NEW.code = UPPER(NEW.code)");
        db::EditableTable t(*conn);
        t.setTableName("ins");
        t.open();
        // Null cells are left for the server here: id gets the next auto value and name gets its
        // default 'anon' rather than NULL.
        t.insertRow({null, null, null, null, v("ab")});
        const QString all = "SELECT id, name, qty, made, code FROM ins";
        // The grid holds the stored row, including the timestamp the server filled in and the
        // upper-cased code.
        QCOMPARE(heldRows(t), scratch->rows(all));
        QCOMPARE(t.text(0, 1), QString("anon"));
        QCOMPARE(t.text(0, 4), QString("AB"));
        QVERIFY(!t.text(0, 3).isEmpty());
        RowValues r = rowOf(t, 0);
        r[2] = v("6");
        // The follow-up edit finds the row by the id the server generated.
        t.updateRow(0, r);
        QCOMPARE(scratch->scalar("SELECT qty FROM ins"), QString("6"));
        QCOMPARE(heldRows(t), scratch->rows(all));

        // Without a key, an older row that looks like what was typed is not the one edited.
        exec("CREATE TABLE insk (a INT, n VARCHAR(10) DEFAULT 'dflt', made TIMESTAMP NULL DEFAULT CURRENT_TIMESTAMP)");
        // An older row that matches what is typed next: a = 1 with null n and made.
        exec("INSERT INTO insk VALUES (1, NULL, NULL)");
        db::EditableTable k(*conn);
        k.setTableName("insk");
        k.open();
        // The insert is typed as (1, NULL, NULL), but the server stores 'dflt' and a current
        // timestamp, and the grid holds those.
        k.insertRow({v("1"), null, null});
        QCOMPARE(k.text(1, 1), QString("dflt"));
        QCOMPARE(heldRows(k), scratch->rows("SELECT * FROM insk"));
        // The stored values find the new row, not the older one that looks like what was typed.
        k.updateRow(1, {v("2"), k.value(1, 1), k.value(1, 2)});
        QCOMPARE(scratch->rows("SELECT a, n FROM insk"), (QStringList{"1|<NULL>", "2|dflt"}));
        k.deleteRow(1);
        QCOMPARE(scratch->rows("SELECT a, n FROM insk"), QStringList{"1|<NULL>"});
    }

    // The server changes more than was sent: a generated column and an ON UPDATE timestamp.
    // The row held afterwards is the stored one, and the next edit finds it.
    void keylessRowTheServerAlsoChangedIsFoundAgain()
    {
        exec("CREATE TABLE ou (a INT, name VARCHAR(10), g INT AS (a * 2) VIRTUAL, "
             "changed TIMESTAMP(6) NOT NULL DEFAULT '2000-01-01 00:00:00' ON UPDATE CURRENT_TIMESTAMP(6))");
        exec("INSERT INTO ou (a, name) VALUES (1, 'x'), (1, 'y')");
        db::EditableTable t(*conn);
        t.setTableName("ou");
        t.open();
        const QString all = "SELECT a, name, g, changed FROM ou";
        RowValues r = rowOf(t, 1);
        r[0] = v("5");
        // Besides a, the server recomputes g as 5 * 2 = 10 and sets changed to the current time,
        // and the grid holds both.
        t.updateRow(1, r);
        QCOMPARE(t.text(1, 2), QString("10"));
        QCOMPARE(heldRows(t), scratch->rows(all));
        // The next edit starts from the row as held now, including the new timestamp, and so must
        // find the same row.
        r = rowOf(t, 1);
        r[1] = v("z");
        t.updateRow(1, r);
        QCOMPARE(scratch->rows("SELECT a, name, g FROM ou"), (QStringList{"1|x|2", "5|z|10"}));
        QCOMPARE(heldRows(t), scratch->rows(all));
        t.deleteRow(1);
        QCOMPARE(scratch->rows("SELECT a, name FROM ou"), QStringList{"1|x"});
    }

    // Without strict mode the server cuts a value to the column's length: the row held is the one
    // stored, so the next edit finds it; where the stored row cannot be known, the edit is refused.
    void valuesTheServerCutAreKeptAsStored()
    {
        // An empty sql_mode is non-strict, so an over-long value is cut instead of refused.
        conn->execute("SET SESSION sql_mode = ''");
        exec("CREATE TABLE cut (id INT PRIMARY KEY, s VARCHAR(5))");
        exec("CREATE TABLE cutk (a INT, s VARCHAR(5))");
        db::EditableTable t(*conn);
        t.setTableName("cut");
        t.open();
        // Eleven characters cut to VARCHAR(5) leave "abcde", and the grid holds the cut value.
        t.insertRow({v("1"), v("abcdefghijk")});
        QCOMPARE(t.text(0, 1), QString("abcde"));
        t.updateRow(0, {v("1"), v("vwxyz12")});
        QCOMPARE(t.text(0, 1), QString("vwxyz"));
        // The keyed row is found by id 1 and its key becomes 2.
        t.updateRow(0, {v("2"), v("vwxyz")});
        QCOMPARE(scratch->rows("SELECT id, s FROM cut"), QStringList{"2|vwxyz"});

        db::EditableTable k(*conn);
        k.setTableName("cutk");
        k.open();
        // The keyless insert is cut the same way, and the grid holds the stored "abcde".
        k.insertRow({v("1"), v("abcdefghijk")});
        QCOMPARE(k.text(0, 1), QString("abcde"));
        // The held stored values find the keyless row.
        k.updateRow(0, {v("2"), v("abcde")});
        QCOMPARE(scratch->rows("SELECT a, s FROM cutk"), QStringList{"2|abcde"});
        // A cut update of a keyless row leaves no way to know which row it became.
        k.updateRow(0, {v("2"), v("vwxyz12")});
        QCOMPARE(scratch->rows("SELECT a, s FROM cutk"), QStringList{"2|vwxyz"});
        {
            // After the cut update the grid refuses edits to the row with unknownChange, and the
            // server row stays as it was.
            const DbFailure e = failureOf([&] { k.updateRow(0, {v("3"), k.value(0, 1)}); });
            QCOMPARE(e.message(), unknownChange);
        }
        QCOMPARE(scratch->rows("SELECT a, s FROM cutk"), QStringList{"2|vwxyz"});
        // refresh re-reads the stored row, which makes it editable again.
        k.refresh();
        k.updateRow(0, {v("3"), k.value(0, 1)});
        QCOMPARE(scratch->rows("SELECT a, s FROM cutk"), QStringList{"3|vwxyz"});
    }

    void tableOfLargeObjectsOnly()
    {
        // No key and only large-object columns, which differ in b1 alone, yet the update reaches
        // row 1 only.
        exec("CREATE TABLE lob (t1 TEXT, b1 BLOB)");
        exec("INSERT INTO lob VALUES ('same', 'b'), ('same', 'c')");
        db::EditableTable t(*conn);
        t.setTableName("lob");
        t.open();
        RowValues r = rowOf(t, 1);
        r[0] = v("new");
        t.updateRow(1, r);
        QCOMPARE(scratch->rows("SELECT t1, b1 FROM lob ORDER BY b1"), (QStringList{"same|b", "new|c"}));
    }

    void insertFillsAutoIncrementAndDefaults()
    {
        exec("CREATE TABLE ai (id INT UNSIGNED AUTO_INCREMENT PRIMARY KEY, name VARCHAR(20), qty INT NOT NULL DEFAULT "
             "5)");
        // With id 41 already taken, the next auto-increment value is 42.
        exec("INSERT INTO ai (id, name) VALUES (41, 'old')");
        db::EditableTable t(*conn);
        t.setTableName("ai");
        t.open();
        // insertRow returns the grid index of the new row, which is appended after the existing
        // one.
        const qint64 r1 = t.insertRow({null, v("first"), v("7")});
        QCOMPARE(r1, 1);
        QCOMPARE(t.value(1, 0), v("42"));
        // An empty id still gives the next auto value, 43, and a null qty takes the default 5.
        const qint64 r2 = t.insertRow({v(""), u(QString::fromUtf8("zwei ü")), null});
        QCOMPARE(r2, 2);
        QCOMPARE(t.text(2, 0), QString("43"));
        QCOMPARE(t.rowCount(), 3);
        QCOMPARE(scratch->rows("SELECT id, name, qty FROM ai ORDER BY id"),
                 (QStringList{"41|old|5", "42|first|7", QString::fromUtf8("43|zwei ü|5")}));
        // The new row can be edited and deleted by its generated key.
        RowValues r = rowOf(t, 1);
        r[1] = v("edited");
        t.updateRow(1, r);
        // The row is deleted by its generated key 43.
        t.deleteRow(2);
        QCOMPARE(scratch->rows("SELECT id, name FROM ai ORDER BY id"), (QStringList{"41|old", "42|edited"}));
        QCOMPARE(t.rowCount(), 2);
        // Rows appended after a delete keep their places.
        QCOMPARE(t.insertRow({null, v("third"), v("1")}), 2);
        QCOMPARE(t.text(2, 1), QString("third"));
        QCOMPARE(t.text(2, 0), QString("44"));
    }

    void serverRefusalKeepsStoredRow()
    {
        exec("CREATE TABLE k (id INT PRIMARY KEY, name VARCHAR(5) NOT NULL)");
        exec("INSERT INTO k VALUES (1, 'a'), (2, 'b')");
        db::EditableTable t(*conn);
        t.setTableName("k");
        t.open();
        RowValues r = rowOf(t, 0);
        // name is NOT NULL, so the server refuses this update.
        r[1] = null;
        {
            const DbFailure e = failureOf([&] { t.updateRow(0, r); });
            // The server's own text is passed through, and the grid keeps the old 'a'.
            QCOMPARE(e.message(), QString("Column 'name' cannot be null"));
        }
        QCOMPARE(t.text(0, 1), QString("a"));
        {
            const DbFailure e = failureOf([&] { t.insertRow({v("2"), v("dup")}); });
            // The duplicate key is refused by the server and no row is appended to the grid.
            QCOMPARE(e.message(), QString("Duplicate entry '2' for key 'PRIMARY'"));
        }
        QCOMPARE(t.rowCount(), 2);
    }

    void rowGoneElsewhereIsRefused()
    {
        exec("CREATE TABLE g (id INT PRIMARY KEY, name VARCHAR(20))");
        exec("INSERT INTO g VALUES (1, 'a'), (2, 'b')");
        db::EditableTable t(*conn);
        t.setTableName("g");
        t.open();
        exec("DELETE FROM g WHERE id = 1"); // another connection
        RowValues r = rowOf(t, 0);
        r[1] = v("mine");
        {
            // The update by id 1 matches nothing, so it is refused and the grid keeps 'a'.
            const DbFailure e = failureOf([&] { t.updateRow(0, r); });
            QCOMPARE(e.message(), notChanged);
        }
        QCOMPARE(t.text(0, 1), QString("a"));
        // Only the other connection's delete took effect.
        QCOMPARE(scratch->scalar("SELECT COUNT(*) FROM g"), QString("1"));
        {
            const DbFailure e = failureOf([&] { t.deleteRow(0); });
            // The delete is refused as well, and the row stays in the grid.
            QCOMPARE(e.message(), notDeleted);
        }
        QCOMPARE(t.rowCount(), 2);
        // Changed elsewhere (no key): the old values no longer find it.
        exec("CREATE TABLE g2 (a INT, b VARCHAR(5))");
        exec("INSERT INTO g2 VALUES (1, 'x')");
        db::EditableTable t2(*conn);
        t2.setTableName("g2");
        t2.open();
        exec("UPDATE g2 SET b = 'z'");
        // The held values (1, 'x') no longer match the server's (1, 'z'), so the update is
        // refused.
        QVERIFY_THROWS_EXCEPTION(db::Error, t2.updateRow(0, {v("1"), v("y")}));
        QCOMPARE(scratch->scalar("SELECT b FROM g2"), QString("z"));
    }

    void writesGoToTheTablesOwnDatabase()
    {
        exec("CREATE TABLE w (id INT PRIMARY KEY, name VARCHAR(20))");
        exec("INSERT INTO w VALUES (1, 'a')");
        exec("CREATE DATABASE IF NOT EXISTS vt_dbedit_other");
        exec("CREATE TABLE vt_dbedit_other.w (id INT PRIMARY KEY, name VARCHAR(20))");
        exec("INSERT INTO vt_dbedit_other.w VALUES (1, 'a')");
        db::EditableTable t(*conn);
        t.setTableName("w");
        t.open();
        // The sandbox connection switches its current database after the table was opened.
        conn->execute("USE vt_dbedit_other");
        // The write goes to the w in the database the table was opened from, not to the w the
        // connection now uses.
        t.updateRow(0, {v("1"), v("b")});
        QCOMPARE(scratch->scalar("SELECT name FROM vt_dbedit.w"), QString("b"));
        QCOMPARE(scratch->scalar("SELECT name FROM vt_dbedit_other.w"), QString("a"));
        exec("DROP DATABASE vt_dbedit_other");
    }

    // In Berlin the hour from 02:00 to 03:00 on 2023-10-29 came twice: two instants an hour apart
    // show the same local text. Each row is still found by the instant it holds, keyed or not,
    // fractional seconds or not, while the grid shows local time.
    void clockChangeRowsAreFoundByTheirInstant_data()
    {
        QTest::addColumn<QString>("definition");
        QTest::addColumn<QString>("fraction");
        // A single-column TIMESTAMP key.
        QTest::newRow("keyed") << "ts TIMESTAMP NOT NULL PRIMARY KEY, tag VARCHAR(10)"
                               << "";
        // A two-column key with ts second, so ts is column 1.
        QTest::newRow("keyed, two columns") << "tag VARCHAR(10), ts TIMESTAMP NOT NULL, PRIMARY KEY (tag, ts)"
                                            << "";
        QTest::newRow("keyless") << "ts TIMESTAMP NOT NULL, tag VARCHAR(10)"
                                 << "";
        QTest::newRow("keyless, fractional") << "ts TIMESTAMP(3) NULL, tag VARCHAR(10)"
                                             << ".250";
    }
    void clockChangeRowsAreFoundByTheirInstant()
    {
        QFETCH(QString, definition);
        QFETCH(QString, fraction);
        // The sandbox session uses Berlin time, so the grid shows local text.
        conn->execute("SET time_zone = 'Europe/Berlin'");
        exec("CREATE TABLE dst (" + definition + ")");
        // The admin session is set to UTC, so the inserted literals are UTC instants.
        exec("SET time_zone = '+00:00'");
        // 00:30 UTC is 02:30 in Berlin summer time (UTC+2) and 01:30 UTC is 02:30 in winter time
        // (UTC+1), so both rows show 02:30.
        exec("INSERT INTO dst (ts, tag) VALUES ('2023-10-29 00:30:00" + fraction + "', 'x'), ('2023-10-29 01:30:00" +
             fraction + "', 'x')");
        // UNIX_TIMESTAMP values of the two inserted instants, 3600 seconds apart, with the
        // fraction UNIX_TIMESTAMP gives when the column has one.
        const QString first = "1698539400" + fraction, second = "1698543000" + fraction;
        const QString byInstant = "SELECT UNIX_TIMESTAMP(ts), tag FROM dst ORDER BY ts";
        db::EditableTable t(*conn);
        t.setTableName("dst");
        t.open();
        // In the two-column row tag comes first, so ts is found by name and tag is the other
        // column.
        const int ts = t.columns()[0].name == "ts" ? 0 : 1, tag = 1 - ts;
        QCOMPARE(t.text(0, ts), "2023-10-29 02:30:00" + fraction);
        // Both rows show the same local text, so that text alone cannot tell them apart.
        QCOMPARE(t.text(1, ts), "2023-10-29 02:30:00" + fraction);

        // The second row, twice: the edit found it, and what was stored finds it again.
        for (const char *newTag : {"y", "z"}) {
            RowValues r = rowOf(t, 1);
            r[tag] = v(newTag);
            t.updateRow(1, r);
            QCOMPARE(scratch->rows(byInstant), (QStringList{first + "|x", second + "|" + newTag}));
            QCOMPARE(t.text(1, ts), "2023-10-29 02:30:00" + fraction);
        }
        t.deleteRow(1);
        // Only the later instant was deleted.
        QCOMPARE(scratch->rows(byInstant), QStringList{first + "|x"});
        QCOMPARE(t.rowCount(), 1);
        QCOMPARE(t.text(0, tag), QString("x"));
        // A time typed into the repeated hour is stored as the server reads it, and the row
        // written is the one held afterwards.
        RowValues r = rowOf(t, 0);
        // 02:45 local time is typed into the repeated hour.
        r[ts] = u("2023-10-29 02:45:00" + fraction);
        r[tag] = v("w");
        t.updateRow(0, r);
        // 1698540300 is 900 seconds after the first instant, so the server read 02:45 as the
        // earlier, summer-time reading, 00:45 UTC.
        QCOMPARE(scratch->rows(byInstant), QStringList{"1698540300" + fraction + "|w"});
        // The delete finds the row by the instant it holds, not by the typed text.
        t.deleteRow(0);
        QCOMPARE(scratch->scalar("SELECT COUNT(*) FROM dst"), QString("0"));
    }

    // A view whose first column is an expression, and a table of the same name in another
    // database that the connection switches to: every write and every read goes to the view the
    // table was opened from.
    void viewIsWrittenInTheDatabaseItWasOpenedFrom()
    {
        exec("CREATE TABLE base (id INT PRIMARY KEY, v VARCHAR(10))");
        exec("INSERT INTO base VALUES (1, 'a')");
        // calc is an expression, so it cannot be written through the view; id and v write through
        // to base.
        exec("CREATE VIEW vx AS SELECT 1 + id AS calc, id, v FROM base");
        exec("CREATE DATABASE IF NOT EXISTS vt_dbedit_other");
        exec("CREATE TABLE vt_dbedit_other.vx (calc INT, id INT PRIMARY KEY, v VARCHAR(10))");
        exec("INSERT INTO vt_dbedit_other.vx VALUES (2, 1, 'a')");
        db::EditableTable t(*conn);
        // The database is set before the connection switches, so the table is tied to dbName.
        t.setDatabase(dbName);
        t.setTableName("vx");
        conn->execute("USE vt_dbedit_other");
        // open runs after the USE, so reading must also name dbName explicitly.
        t.open();
        // calc is 1 + id = 2.
        QCOMPARE(t.text(0, 0), QString("2"));
        t.updateRow(0, {v("2"), v("1"), v("b")});
        // A null calc is sent for the expression column, and the server computes 1 + 5 = 6.
        t.insertRow({null, v("5"), v("c")});
        QCOMPARE(scratch->rows("SELECT id, v FROM vt_dbedit.base ORDER BY id"), (QStringList{"1|b", "5|c"}));
        // The same-named table in the other database is untouched.
        QCOMPARE(scratch->rows("SELECT id, v FROM vt_dbedit_other.vx"), QStringList{"1|a"});
        QCOMPARE(heldRows(t), (QStringList{"2|1|b", "6|5|c"}));
        t.deleteRow(1);
        // refresh also reads the view in dbName, not in the current database.
        t.refresh();
        QCOMPARE(heldRows(t), QStringList{"2|1|b"});
        QCOMPARE(scratch->rows("SELECT id, v FROM vt_dbedit_other.vx"), QStringList{"1|a"});
        exec("DROP DATABASE vt_dbedit_other");
    }

    // A value the server stores in its own form (more digits, padded fields) is held as stored
    // after the write, so the row stays editable without a key.
    void keylessNormalisedValueKeepsTheRowEditable_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        // TIME(3) holds its maximum with three fractional digits added.
        QTest::newRow("time(3)") << "TIME(3)"
                                 << "838:59:59"
                                 << "838:59:59.000";
        QTest::newRow("decimal(65,30)") << "DECIMAL(65,30)"
                                        << "2"
                                        << "2." + QString(30, '0');
        QTest::newRow("datetime(2)") << "DATETIME(2)"
                                     << "2024-1-2 3:4:5.5"
                                     << "2024-01-02 03:04:05.50";
        QTest::newRow("date") << "DATE"
                              << "2024-1-2"
                              << "2024-01-02";
        // The sign and leading zeros are dropped.
        QTest::newRow("bigint") << "BIGINT"
                                << "+007"
                                << "7";
        QTest::newRow("timestamp(1)") << "TIMESTAMP(1) NULL"
                                      << "2024-1-2 3:4:5"
                                      << "2024-01-02 03:04:05.0";
    }
    void keylessNormalisedValueKeepsTheRowEditable()
    {
        QFETCH(QString, type);
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        exec("CREATE TABLE nv (a INT, x " + type + ")");
        // Two rows with NULL x that differ only in a.
        exec("INSERT INTO nv VALUES (1, NULL), (2, NULL)");
        db::EditableTable t(*conn);
        t.setTableName("nv");
        t.open();
        // The row is found by a = 2 with x NULL, and the grid then holds x in the server's form.
        t.updateRow(1, {v("2"), u(typed)});
        QCOMPARE(t.text(1, 1), stored);
        const QString all = "SELECT a, x FROM nv";
        QCOMPARE(heldRows(t), scratch->rows(all));
        // The held stored value finds the row again.
        t.updateRow(1, {v("3"), t.value(1, 1)});
        QCOMPARE(scratch->rows(all), (QStringList{"1|<NULL>", "3|" + stored}));
        t.updateRow(1, {v("4"), u(typed)}); // the same value typed again, beside another change
        QCOMPARE(scratch->rows(all), (QStringList{"1|<NULL>", "4|" + stored}));
        QCOMPARE(heldRows(t), scratch->rows(all));
        t.deleteRow(1);
        QCOMPARE(scratch->rows(all), QStringList{"1|<NULL>"});
    }

    // The statements written here carry no quoted text of their own that a server mode could
    // change: awkward values, times and numbers are written and found in every mode, with and
    // without a key.
    void writesInEveryServerMode_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("key");
        // Three modes, each keyed and keyless, giving six data rows.
        for (const char *mode : {"ANSI_QUOTES", "NO_BACKSLASH_ESCAPES", "ANSI_QUOTES,NO_BACKSLASH_ESCAPES"}) {
            QTest::newRow(QByteArray(mode).append(", keyed").constData()) << mode << ", PRIMARY KEY (a)";
            QTest::newRow(QByteArray(mode).append(", keyless").constData()) << mode << "";
        }
    }
    void writesInEveryServerMode()
    {
        QFETCH(QString, mode);
        QFETCH(QString, key);
        exec("CREATE TABLE m (a INT NOT NULL, s VARCHAR(20), ts TIMESTAMP NULL, d DECIMAL(10,2)" + key + ")");
        exec("INSERT INTO m VALUES (1, 'x', '2024-01-02 03:04:05', 1.5), (2, 'y', NULL, NULL)");
        // The mode replaces the sandbox session's whole sql_mode, not just one flag.
        conn->execute("SET SESSION sql_mode = '" + mode + "'");
        db::EditableTable t(*conn);
        t.setTableName("m");
        t.open();
        // A quote, backslash-quote pairs and backticks, which ANSI_QUOTES and NO_BACKSLASH_ESCAPES
        // read differently inside quoted text.
        const QString awkward = QString::fromUtf8("it's \\\"q\" `b` \\'");
        // The unpadded time is stored padded and "2" is stored as "2.00", and the grid holds the
        // stored forms.
        t.updateRow(0, {v("1"), u(awkward), v("2024-1-2 3:4:6"), v("2")});
        const QString all = "SELECT a, s, ts, d FROM m ORDER BY a";
        QCOMPARE(scratch->rows(all), (QStringList{"1|" + awkward + "|2024-01-02 03:04:06|2.00", "2|y|<NULL>|<NULL>"}));
        QCOMPARE(heldRows(t), scratch->rows(all));
        // The key changes from 1 to 3, and the row is found by the held stored values.
        t.updateRow(0, {v("3"), t.value(0, 1), t.value(0, 2), t.value(0, 3)});
        t.insertRow({v("4"), u(awkward), null, v("0.5")});
        // After the insert, grid row 1 is the a = 2 row, which is the one deleted.
        t.deleteRow(1);
        QCOMPARE(scratch->rows(all),
                 (QStringList{"3|" + awkward + "|2024-01-02 03:04:06|2.00", "4|" + awkward + "|<NULL>|0.50"}));
    }

    void closingConnectionClosesTable()
    {
        exec("CREATE TABLE c (a INT)");
        exec("INSERT INTO c VALUES (1)");
        db::EditableTable t(*conn);
        t.setTableName("c");
        t.open();
        QCOMPARE(t.rowCount(), 1);
        // Closing the connection also closes the table.
        conn->close();
        QVERIFY(!t.isOpen());
        QCOMPARE(t.rowCount(), 0);
        QCOMPARE(t.columnCount(), 0);
        // A closed table reports no rows and no columns, and text outside any row is empty.
        QCOMPARE(t.text(0, 0), QString());
        // A write on the closed table throws instead of opening the connection.
        QVERIFY_THROWS_EXCEPTION(db::Error, t.updateRow(0, {v("2")}));
        t.open(); // the connection reopens with the same settings
        QCOMPARE(t.rowCount(), 1);
    }

    void missingTableGivesServerText()
    {
        db::EditableTable t(*conn);
        // The backtick is part of the name.
        t.setTableName("no_such`table");
        {
            const DbFailure e = failureOf([&] { t.open(); });
            // The server's message shows the name as given, so it reached the server whole and
            // qualified with the table's database.
            QCOMPARE(e.message(), QString("Table 'vt_dbedit.no_such`table' doesn't exist"));
        }
        // A failed open leaves the table closed.
        QVERIFY(!t.isOpen());
    }
};

QTEST_MAIN(TestDbEditableTable)
#include "db_editable_table.moc"
