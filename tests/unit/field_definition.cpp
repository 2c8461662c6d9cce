/*
 * Runs db::buildColumnChoice on FieldInputs that mimic the field dialog's controls, then checks
 * each part of the resulting ColumnChoice against table-driven rows. The helpers build inputs in
 * layers: fresh sets up an untouched dialog, ofType picks a type by its one-based entry, and
 * notNull sets the NULL box and the two default radios. The row groups cover the plain definition,
 * the parts of an existing server column that the dialog keeps without showing them, and the
 * position clause. A last group checks fieldTypeIndexOf, which maps a server's type text back to
 * an index into FieldTypes.
 */
#include "db/FieldDefinition.h"
#include <QTest>

// Registering FieldInputs as a metatype lets it serve as a QTest data column and be read back with
// QFETCH.
Q_DECLARE_METATYPE(db::FieldInputs)

using db::ColumnChoice;
using db::FieldInputs;
using db::FieldTypes;

// The column definition that the field dialog's OK builds, checked from the controls' states.
class TestFieldDefinition : public QObject {
    Q_OBJECT
private:
    // A fresh dialog's state: VarChar(255), NULL allowed, "<NULL>" default, position "First".
    static FieldInputs fresh(const QString &name)
    {
        FieldInputs in;
        in.name = name;
        // Index 14 is VarChar: typeLookup expects "varchar(255)" at 14, and ofType with entry 15
        // gives the same index.
        in.typeIndex = 14;
        in.typeBoxText = "VarChar";
        in.lengthText = "255";
        // In these rows the pattern text changes the result only for Year, where YYYY and YY pick
        // the width.
        in.patternText = "cbItem";
        in.posIndex = 0;
        in.posText = "First";
        return in;
    }
    static FieldInputs ofType(const QString &name, int entry, const QString &length)
    {
        FieldInputs in = fresh(name);
        // The entry is one-based, as the row names count it, so entry 13 gives typeIndex 12, the
        // index typeLookup expects for year(4). The box text is copied from that same FieldTypes
        // slot so the index and the shown text agree.
        in.typeIndex = entry - 1;
        in.typeBoxText = FieldTypes[size_t(entry - 1)].typeName;
        in.lengthText = length;
        return in;
    }
    static FieldInputs notNull(FieldInputs in, bool value, const QString &def = {})
    {
        // A false value checks the <NULL> default radio and a true value checks the typed-value
        // radio with def as its text, so exactly one radio is on.
        in.nullAllowed = false;
        in.nullDefaultChecked = !value;
        in.valueDefaultChecked = value;
        in.defaultText = def;
        return in;
    }

private slots:
    void definition_data()
    {
        // Each column after the input is one field of ColumnChoice that definition() compares.
        QTest::addColumn<FieldInputs>("in");
        QTest::addColumn<QString>("fieldSql");
        QTest::addColumn<QString>("typeText");
        QTest::addColumn<QString>("nullText");
        QTest::addColumn<QString>("defaultClause");
        QTest::addColumn<QString>("attrText");

        // The expected result is the backquoted name, the type with its length, and the position
        // word last; nullText is "yes" because a fresh dialog allows NULL.
        QTest::newRow("fresh dialog, name only") << fresh("c") << "`c` VarChar(255) first"
                                                 << "VarChar(255)"
                                                 << "yes"
                                                 << ""
                                                 << "";
        // Entry 13 is Year. The 255 left in the length box is not used; the pattern decides the
        // width, giving Year(4) for YYYY and Year(2) for YY.
        FieldInputs y4 = ofType("y", 13, "255");
        y4.patternText = "YYYY";
        QTest::newRow("Year YYYY") << y4 << "`y` Year(4) first"
                                   << "Year(4)"
                                   << "yes"
                                   << ""
                                   << "";
        FieldInputs y2 = y4;
        y2.patternText = "YY";
        QTest::newRow("Year YY") << y2 << "`y` Year(2) first"
                                 << "Year(2)"
                                 << "yes"
                                 << ""
                                 << "";
        // Date takes no length, so the 255 still in the hidden box must not show up as
        // parentheses.
        QTest::newRow("Date ignores the hidden length box") << ofType("d", 10, "255") << "`d` Date first"
                                                            << "Date"
                                                            << "yes"
                                                            << ""
                                                            << "";
        QTest::newRow("Decimal 10,2") << ofType("m", 9, "10,2") << "`m` Decimal(10,2) first"
                                      << "Decimal(10,2)"
                                      << "yes"
                                      << ""
                                      << "";
        // An empty length drops the parentheses. The next row shows that a length of only blanks
        // is treated the same way.
        QTest::newRow("Float with empty length has no parentheses") << ofType("f", 7, "") << "`f` Float first"
                                                                    << "Float"
                                                                    << "yes"
                                                                    << ""
                                                                    << "";
        QTest::newRow("blank length counts as empty") << ofType("f", 8, "  ") << "`f` Double first"
                                                      << "Double"
                                                      << "yes"
                                                      << ""
                                                      << "";
        // Entry 1 is bit, whose length box is shown, so its 8 is used.
        QTest::newRow("bit uses its shown length box") << ofType("b", 1, "8") << "`b` bit(8) first"
                                                       << "bit(8)"
                                                       << "yes"
                                                       << ""
                                                       << "";
        QTest::newRow("bit with empty length") << ofType("b", 1, "") << "`b` bit first"
                                               << "bit"
                                               << "yes"
                                               << ""
                                               << "";

        // notNull(false) checks the <NULL> radio, and clearing it afterwards leaves neither radio
        // checked, as happens once Auto Increment is ticked. The attribute words come out in the
        // order unsigned, zerofill, auto_increment, ahead of "not null".
        FieldInputs all = notNull(ofType("t", 2, "3"), false);
        all.unsignedChecked = all.zerofillChecked = all.autoIncChecked = true;
        all.nullDefaultChecked = false;
        QTest::newRow("TinyInt unsigned zerofill auto_increment not null")
            << all << "`t` TinyInt(3) unsigned zerofill auto_increment not null first"
            << "TinyInt(3)"
            << "no"
            << ""
            << "unsigned zerofill auto_increment";
        FieldInputs z = ofType("z", 5, "11");
        z.zerofillChecked = true;
        QTest::newRow("zerofill alone") << z << "`z` Int(11) zerofill first"
                                        << "Int(11)"
                                        << "yes"
                                        << ""
                                        << "zerofill";

        // Entry 14 is Char, for which the Unsigned and Zerofill boxes are hidden; their ticked
        // states must not reach the SQL.
        FieldInputs hiddenU = ofType("c", 14, "10");
        hiddenU.unsignedChecked = hiddenU.zerofillChecked = true;
        QTest::newRow("hidden Unsigned/Zerofill ignored") << hiddenU << "`c` Char(10) first"
                                                          << "Char(10)"
                                                          << "yes"
                                                          << ""
                                                          << "";
        FieldInputs hiddenA = notNull(ofType("c", 14, "10"), false);
        hiddenA.autoIncChecked = true;
        hiddenA.nullDefaultChecked = false; // checking Auto Increment had cleared both default radios
        QTest::newRow("hidden Auto Increment ignored, no default either") << hiddenA << "`c` Char(10) not null first"
                                                                          << "Char(10)"
                                                                          << "no"
                                                                          << ""
                                                                          << "";

        // nullAllowed stays true from fresh, yet the typed default is still written: nullText
        // stays "yes" and no "not null" appears.
        FieldInputs nullWins = fresh("c");
        nullWins.nullDefaultChecked = false;
        nullWins.valueDefaultChecked = true;
        nullWins.defaultText = "x";
        QTest::newRow("NULL allowed keeps a typed default") << nullWins << "`c` VarChar(255) default 'x' first"
                                                            << "VarChar(255)"
                                                            << "yes"
                                                            << " default 'x'"
                                                            << "";
        QTest::newRow("not null, <NULL> default") << notNull(fresh("c"), false) << "`c` VarChar(255) not null first"
                                                  << "VarChar(255)"
                                                  << "no"
                                                  << ""
                                                  << "";
        QTest::newRow("not null, empty default literal")
            << notNull(fresh("c"), true, "") << "`c` VarChar(255) not null default '' first"
            << "VarChar(255)"
            << "no"
            << " default ''"
            << "";
        QTest::newRow("default with quote and backslash")
            << notNull(fresh("c"), true, "it's \\ here") << "`c` VarChar(255) not null default 'it''s \\\\ here' first"
            << "VarChar(255)"
            << "no"
            << " default 'it''s \\\\ here'"
            << "";
        // QuotesOnly doubles only the quote, so the single backslash passes through.
        FieldInputs noEscapes = notNull(fresh("c"), true, "it's \\ here");
        noEscapes.escapes = db::LiteralEscapes::QuotesOnly;
        QTest::newRow("default with quote and backslash, no backslash escapes")
            << noEscapes << "`c` VarChar(255) not null default 'it''s \\ here' first"
            << "VarChar(255)"
            << "no"
            << " default 'it''s \\ here'"
            << "";
        // Doubling the quote keeps the whole text inside one literal, so the semicolon and
        // everything after it are part of the default value.
        QTest::newRow("default cannot break out") << notNull(fresh("c"), true, "x'; drop table t; --")
                                                  << "`c` VarChar(255) not null default 'x''; drop table t; --' first"
                                                  << "VarChar(255)"
                                                  << "no"
                                                  << " default 'x''; drop table t; --'"
                                                  << "";
        // In a name, only the backquote is doubled; the quote and the backslash stay as they are.
        QTest::newRow("name with backquote and quote") << fresh("a`b'c\\") << "`a``b'c\\` VarChar(255) first"
                                                       << "VarChar(255)"
                                                       << "yes"
                                                       << ""
                                                       << "";

        // typeIndex -1 means the type was typed into the box rather than picked. That text is used
        // as written, and the length box and the Unsigned and Zerofill states are ignored.
        FieldInputs typed = notNull(fresh("d"), true, "2024-01-01 00:00:00");
        typed.typeIndex = -1;
        typed.typeBoxText = "datetime(6)";
        typed.lengthText = "99";
        typed.unsignedChecked = typed.zerofillChecked = true;
        QTest::newRow("typed type used as it stands")
            << typed << "`d` datetime(6) not null default '2024-01-01 00:00:00' first"
            << "datetime(6)"
            << "no"
            << " default '2024-01-01 00:00:00'"
            << "";
        // A typed type also drops Auto Increment, so attrText stays empty.
        FieldInputs typedEnum = fresh("e");
        typedEnum.typeIndex = -1;
        typedEnum.typeBoxText = "enum('a','b')";
        typedEnum.autoIncChecked = true;
        QTest::newRow("typed enum, no attribute words") << typedEnum << "`e` enum('a','b') first"
                                                        << "enum('a','b')"
                                                        << "yes"
                                                        << ""
                                                        << "";
    }
    void definition()
    {
        QFETCH(FieldInputs, in);
        // One call yields every field; the checks below compare them in turn with the row's
        // columns.
        const ColumnChoice d = db::buildColumnChoice(in);
        QTEST(d.fieldSql, "fieldSql");
        QTEST(d.typeText, "typeText");
        QTEST(d.nullText, "nullText");
        QTEST(d.defaultClause, "defaultClause");
        // The table dialog's Default cell shows the value alone.
        QCOMPARE(d.defaultValue.isEmpty() ? QString() : " default " + d.defaultValue, d.defaultClause);
        QTEST(d.attrText, "attrText");
        // The new field name is the input name, unchanged, including any backquotes.
        QCOMPARE(d.newFieldName, in.name);
        // colDef carries no position word, as the keepsWhatTheDialogDoesNotShow rows show, so
        // fieldSql must start with it.
        QVERIFY(d.fieldSql.startsWith(d.colDef));
    }

    // Properties: an existing column, as the server writes it, and what the user left or changed.
    void keepsWhatTheDialogDoesNotShow_data()
    {
        QTest::addColumn<QString>("line"); // the column's line in the server's create statement
        QTest::addColumn<FieldInputs>("in");
        QTest::addColumn<QString>("colDef");

        // Wraps the line in a minimal CREATE TABLE and looks the column up by the text between its
        // first two backquotes, for example u8 in "`u8` varchar(20) ...".
        const auto column = [](const QString &line) {
            return db::findColumnDefinition("CREATE TABLE `t` (\n  " + line + "\n) ENGINE=InnoDB",
                                            line.section('`', 1, 1));
        };
        // Setting present is what keepsWhatTheDialogDoesNotShow requires of each row.
        const auto with = [&](const QString &line, FieldInputs in) {
            in.present = column(line);
            return in;
        };
        // Checks the typed-value radio with the given text, replacing whatever default the inputs
        // had.
        const auto value = [](FieldInputs in, const QString &text) {
            in.nullDefaultChecked = false;
            in.valueDefaultChecked = true;
            in.defaultText = text;
            return in;
        };

        // In this group DEFAULT NULL never appears in the result, while the character set, the
        // collation and the comment carry over.
        QString line = "`u8` varchar(20) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin DEFAULT NULL COMMENT 'x'";
        QTest::newRow("character set, collation, comment")
            << line << with(line, ofType("u8", 15, "20"))
            << "`u8` VarChar(20) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin COMMENT 'x'";
        // Entry 21 (Text) keeps the character set and collation, but entry 24 (LongBlob) drops
        // them and keeps only the comment.
        QTest::newRow("another text type keeps it")
            << line << with(line, ofType("u8", 21, ""))
            << "`u8` Text CHARACTER SET utf8mb4 COLLATE utf8mb4_bin COMMENT 'x'";
        QTest::newRow("... and a blob does not take it")
            << line << with(line, ofType("u8", 24, "")) << "`u8` LongBlob COMMENT 'x'";

        line = "`ts` timestamp NOT NULL DEFAULT current_timestamp() ON UPDATE current_timestamp()";
        // The typed default equals the server's expression, so it comes out unquoted; a different
        // typed value (next row) is quoted and still keeps ON UPDATE for TimeStamp.
        const FieldInputs ts = with(line, value(notNull(ofType("ts", 11, ""), true), "current_timestamp()"));
        QTest::newRow("expression default left as shown")
            << line << ts << "`ts` TimeStamp not null default current_timestamp() ON UPDATE current_timestamp()";
        QTest::newRow("expression default replaced by a typed value")
            << line << value(ts, "2020-01-01 00:00:00")
            << "`ts` TimeStamp not null default '2020-01-01 00:00:00' ON UPDATE current_timestamp()";
        // Switching to index 4 (Int) drops ON UPDATE but keeps the expression default, now
        // unquoted after Int(11).
        FieldInputs asInt = ts;
        asInt.typeIndex = 4;
        asInt.typeBoxText = "Int";
        asInt.lengthText = "11";
        QTest::newRow("a type without ON UPDATE drops it")
            << line << asInt << "`ts` Int(11) not null default current_timestamp()";

        // An explicit NULL written by the server stays as the word null, while its DEFAULT NULL is
        // dropped.
        line = "`tn` timestamp NULL DEFAULT NULL";
        QTest::newRow("a NULL the server writes stays")
            << line << with(line, ofType("tn", 11, "")) << "`tn` TimeStamp null";

        // The server line holds the literal already escaped. The typed text a'b\c matches it, so
        // it reappears escaped for the chosen mode: a''b\\c with backslash escapes, a''b\c with
        // QuotesOnly. The comment follows the same mode.
        line = "`q` varchar(10) DEFAULT 'a''b\\\\c' COMMENT 'x\\\\y'";
        FieldInputs q = with(line, value(ofType("q", 15, "10"), "a'b\\c"));
        QTest::newRow("literal default left as shown")
            << line << q << "`q` VarChar(10) default 'a''b\\\\c' COMMENT 'x\\\\y'";
        q.escapes = db::LiteralEscapes::QuotesOnly;
        QTest::newRow("... without backslash escapes")
            << line << q << "`q` VarChar(10) default 'a''b\\c' COMMENT 'x\\y'";

        line = "`ck` int(11) DEFAULT 5 CHECK (`ck` > 0)";
        // Renaming ck to ck2 also rewrites the name inside the column's own CHECK expression.
        QTest::newRow("renamed, its check follows")
            << line << with(line, value(ofType("ck2", 5, "11"), "5")) << "`ck2` Int(11) default 5 CHECK (`ck2` > 0)";
        line = "`g` int(11) GENERATED ALWAYS AS (`x` + 1) VIRTUAL";
        QTest::newRow("generated") << line << with(line, ofType("g", 5, "11"))
                                   << "`g` Int(11) GENERATED ALWAYS AS (`x` + 1) VIRTUAL";

        // Under ANSI_QUOTES the server writes names in double quotes.
        line = "`j` longtext CHARACTER SET utf8mb4 COLLATE utf8mb4_bin DEFAULT NULL CHECK (json_valid(\"j\"))";
        // The double-quoted name in the CHECK comes out as the new name in backquotes.
        QTest::newRow("renamed, its check in double quotes follows")
            << line << with(line, ofType("j2", 25, ""))
            << "`j2` LongText CHARACTER SET utf8mb4 COLLATE utf8mb4_bin CHECK (json_valid(`j2`))";

        line = "`bc` blob /*M!100301 COMPRESSED*/ DEFAULT NULL COMMENT 'c'";
        // The COMPRESSED comment stays with entry 20 (Blob) and with entry 15 (VarChar), but is
        // dropped for entry 5 (Int).
        QTest::newRow("COMPRESSED stays with a blob")
            << line << with(line, ofType("bc", 20, "")) << "`bc` Blob /*M!100301 COMPRESSED*/ COMMENT 'c'";
        QTest::newRow("... and with a text type")
            << line << with(line, ofType("bc", 15, "10")) << "`bc` VarChar(10) /*M!100301 COMPRESSED*/ COMMENT 'c'";
        QTest::newRow("... but not with an int")
            << line << with(line, ofType("bc", 5, "11")) << "`bc` Int(11) COMMENT 'c'";

        // A type the table lacks is shown as the server writes it, with backslash escapes.
        line = "`e` enum('a''b','c\\\\d') DEFAULT NULL";
        // The typed box starts with the enum as the server wrote it, with backslashes doubled.
        // Under QuotesOnly they come out single, and the same holds after a value is added in the
        // box.
        FieldInputs typed = with(line, fresh("e"));
        typed.typeIndex = -1;
        typed.typeBoxText = "enum('a''b','c\\\\d')";
        QTest::newRow("typed type's strings as shown") << line << typed << "`e` enum('a''b','c\\\\d')";
        typed.escapes = db::LiteralEscapes::QuotesOnly;
        QTest::newRow("... without backslash escapes") << line << typed << "`e` enum('a''b','c\\d')";
        typed.typeBoxText = "enum('a''b','c\\\\d','new\\\\one')";
        QTest::newRow("... edited in the box") << line << typed << "`e` enum('a''b','c\\d','new\\one')";
    }
    void keepsWhatTheDialogDoesNotShow()
    {
        QFETCH(FieldInputs, in);
        // Guards against a data row whose column lookup failed, which would otherwise test the
        // no-column path silently.
        QVERIFY(in.present);
        QTEST(db::buildColumnChoice(in).colDef, "colDef");
    }

    void position_data()
    {
        QTest::addColumn<int>("posIndex");
        QTest::addColumn<QString>("posText");
        QTest::addColumn<bool>("noPosition");
        QTest::addColumn<QString>("fieldSql");
        QTest::newRow("First") << 0 << "First" << false << "`c` VarChar(255) first";
        // The column name after the "After Field " prefix is backquoted, with backquotes doubled
        // and blanks kept, including the trailing blank in the next row but one.
        QTest::newRow("after a column") << 2 << "After Field id" << false << "`c` VarChar(255) After `id`";
        QTest::newRow("after a name with backquote")
            << 1 << "After Field x`y" << false << "`c` VarChar(255) After `x``y`";
        QTest::newRow("after a name with blanks")
            << 3 << "After Field a b " << false << "`c` VarChar(255) After `a b `";
        // posIndex -1 with empty text, a typed rather than picked position, is treated as first.
        QTest::newRow("typed position counts as first") << -1 << "" << false << "`c` VarChar(255) first";
        // noPosition suppresses the clause entirely, even with an After choice selected.
        QTest::newRow("noPosition") << 3 << "After Field id" << true << "`c` VarChar(255)";
    }
    void position()
    {
        QFETCH(int, posIndex);
        QFETCH(QString, posText);
        QFETCH(bool, noPosition);
        FieldInputs in = fresh("c");
        in.posIndex = posIndex;
        in.posText = posText;
        in.noPosition = noPosition;
        const ColumnChoice d = db::buildColumnChoice(in);
        QTEST(d.fieldSql, "fieldSql");
        // fieldPos echoes posIndex unchanged, including -1 and when noPosition is set.
        QCOMPARE(d.fieldPos, posIndex);
    }

    void typeLookup_data()
    {
        QTest::addColumn<QString>("serverType");
        QTest::addColumn<int>("index");
        // Width and trailing words are ignored, so "int unsigned" without a width also maps to 4.
        QTest::newRow("int with width and words") << "int(10) unsigned zerofill" << 4;
        QTest::newRow("MySQL 8 int unsigned") << "int unsigned" << 4;
        QTest::newRow("double without length") << "double" << 7;
        QTest::newRow("decimal") << "decimal(10,2)" << 8;
        QTest::newRow("year(4)") << "year(4)" << 12;
        QTest::newRow("varchar") << "varchar(255)" << 14;
        QTest::newRow("mediumtext") << "mediumtext" << 22;
        QTest::newRow("bit") << "bit(1)" << 0;
        // Types with no entry, including the empty text, give -1, the same value the definition
        // rows use for a typed type.
        QTest::newRow("datetime") << "datetime" << -1;
        QTest::newRow("enum") << "enum('a','b')" << -1;
        QTest::newRow("set") << "set('x')" << -1;
        QTest::newRow("empty") << "" << -1;
    }
    void typeLookup()
    {
        QFETCH(QString, serverType);
        QTEST(db::fieldTypeIndexOf(serverType), "index");
    }
};

// Builds main without a QApplication object. The moc include is needed because the Q_OBJECT class
// is defined in this .cpp.
QTEST_APPLESS_MAIN(TestFieldDefinition)
#include "field_definition.moc"
