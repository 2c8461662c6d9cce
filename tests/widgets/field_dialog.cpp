// The field dialog offscreen: its state after creation, the type-change rules, the default radios,
// OK and Cancel, and the pre-fill from a row of the column listing.
#include "forms/uAddfield.h"
#include "support/Modal.h"
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QToolButton>
#include <QtTest>

// Registering the listing type lets QTest::addColumn and QFETCH keep whole ColumnListing rows in
// the data tables used by loadColumn and loadColumnWithDefinition.
Q_DECLARE_METATYPE(db::ColumnListing)

using db::ColumnChoice;
using db::ColumnListing;

namespace {

// Looks a child up by its object name and stops the whole run with qFatal if it is absent. Callers
// therefore never see null, and the Parts members can be used without checks.
template <class T> T *part(QWidget *w, const char *name)
{
    T *p = w->findChild<T *>(QLatin1String(name));
    if (!p)
        qFatal("no component %s", name);
    return p;
}

// The dialog's components by name.
struct Parts {
    // Resolves every named component once, at construction. The pointers belong to the dialog, so
    // a Parts must not outlive the dialog it was built from.
    explicit Parts(TfrmAddField &d)
        : dlg(&d), cbPos(part<QComboBox>(&d, "cbPos")), edName(part<QLineEdit>(&d, "edName")),
          cbType(part<QComboBox>(&d, "cbType")), edLength(part<QLineEdit>(&d, "edLength")),
          upDown(part<TUpDown>(&d, "UpDown1")), cbItem(part<QComboBox>(&d, "cbItem")),
          label4(part<QLabel>(&d, "Label4")), rbD1(part<QRadioButton>(&d, "rbD1")),
          rbD2(part<QRadioButton>(&d, "rbD2")), rbD3(part<QRadioButton>(&d, "rbD3")),
          edDefault(part<QLineEdit>(&d, "edDefault")), cbNull(part<QCheckBox>(&d, "cbNull")),
          cbU(part<QCheckBox>(&d, "cbU")), cbZ(part<QCheckBox>(&d, "cbZ")), btOK(part<QPushButton>(&d, "btOK")),
          btCancel(part<QPushButton>(&d, "btCancel")), sb(part<QStatusBar>(&d, "sb"))
    {
    }
    // Uses isHidden rather than isVisible because most cases never show the dialog. isVisible
    // would be false for every child of an unshown window, while isHidden reflects only the
    // dialog's own hide and show calls.
    bool shown(QWidget *w) const { return !w->isHidden(); }
    // As a user picks an item from the drop-down list.
    void pickType(const QString &name)
    {
        // findText with its default flags matches the whole text exactly and case-sensitively, so
        // "varchar" would not find "VarChar".
        const int i = cbType->findText(name);
        // A failed QVERIFY here returns from pickType only. The failure is still recorded, but the
        // calling case goes on.
        QVERIFY(i >= 0);
        cbType->setCurrentIndex(i);
        // setCurrentIndex does not raise activated, the signal a user's pick raises, so it is
        // emitted by hand to run the dialog's reaction to a chosen type.
        emit cbType->activated(i);
    }
    TfrmAddField *dlg;
    QComboBox *cbPos;
    QLineEdit *edName;
    QComboBox *cbType;
    QLineEdit *edLength;
    TUpDown *upDown;
    QComboBox *cbItem;
    QLabel *label4;
    // The three default radios, numbered as the radio columns below count them. rbD3 is the one
    // the "a" mark shows or hides.
    QRadioButton *rbD1, *rbD2, *rbD3;
    QLineEdit *edDefault;
    // cbU and cbZ are the "u" and "z" marks. In the listing rows they come up checked for unsigned
    // and zerofill columns.
    QCheckBox *cbNull, *cbU, *cbZ;
    QPushButton *btOK, *btCancel;
    QStatusBar *sb;
};

} // namespace

// QTEST_MAIN runs these private slots in order. Each slot ending in _data fills the rows for the
// slot of the same name without the suffix.
class TestFieldDialog : public QObject {
    Q_OBJECT
private slots:
    void creationState()
    {
        TfrmAddField d;
        Parts p(d);
        // fieldOK stays false until OK is pressed.
        QVERIFY(!d.fieldResult().fieldOK);
        QCOMPARE(d.windowTitle(), QString("Add Field"));
        // The type list holds 25 entries, from "bit" at index 0 to "LongText" at 24.
        QCOMPARE(p.cbType->count(), 25);
        QCOMPARE(p.cbType->itemText(0), QString("bit"));
        QCOMPARE(p.cbType->itemText(24), QString("LongText"));
        QCOMPARE(p.cbType->currentIndex(), 14);
        QCOMPARE(p.cbType->currentText(), QString("VarChar"));
        // The VarChar hint is already in the status bar without any pick, so the dialog applies
        // its starting type's settings on creation.
        QCOMPARE(p.sb->currentMessage(), QString("R:0 to 65535"));
        QCOMPARE(p.edLength->text(), QString("255"));
        QVERIFY(p.shown(p.edLength) && p.shown(p.upDown) && p.shown(p.label4));
        // For VarChar the pattern list, both marks and the third radio start hidden.
        QVERIFY(!p.shown(p.cbItem) && !p.shown(p.cbU) && !p.shown(p.cbZ) && !p.shown(p.rbD3));
        QVERIFY(p.rbD1->isChecked() && !p.rbD2->isChecked() && !p.rbD3->isChecked());
        QVERIFY(p.cbNull->isChecked());
        QCOMPARE(p.cbPos->count(), 2);
        QCOMPARE(p.cbPos->currentText(), QString("First"));
        QVERIFY(!d.inputs().noPosition);
        QCOMPARE(d.size(), QSize(346, 406));
    }

    void typeChange_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("hint");
        // The label and the box are separate columns because Year shows the length label while
        // hiding the box and spinner.
        QTest::addColumn<bool>("lengthRow"); // label shown
        QTest::addColumn<bool>("lengthBox"); // box and spinner shown
        QTest::addColumn<QString>("length");
        QTest::addColumn<QStringList>("patterns"); // empty: pattern list hidden
        QTest::addColumn<bool>("u");
        QTest::addColumn<bool>("z");
        QTest::addColumn<bool>("a");
        // For Year the length text becomes "YYYY,YY" and the pattern list appears with "YYYY"
        // chosen first.
        QTest::newRow("Year") << "Year"
                              << "R4:1901 to 2155; R2:70-69 in 1970-2069" << true << false << "YYYY,YY"
                              << QStringList{"YYYY", "YY"} << false << false << false;
        // Date hides the whole length row, and the box keeps the "255" it had from VarChar.
        QTest::newRow("Date") << "Date"
                              << "R:1000-01-01 to 9999-12-31; F:YYYY-MM-DD" << false << false << "255" << QStringList{}
                              << false << false << false;
        QTest::newRow("Decimal") << "Decimal"
                                 << "65 digit 30 decimal (65,30); default 10,0" << true << true << "65" << QStringList{}
                                 << true << true << true;
        QTest::newRow("TinyInt") << "TinyInt"
                                 << "S:-128 to 127; U:0 to 255" << true << true << "3" << QStringList{} << true << true
                                 << true;
        // Double shows the box but empties it, unlike Decimal, which sets "65".
        QTest::newRow("Double: no length of its own") << "Double"
                                                      << "-1.7e+308 to -2.2e-308,0,2.2e-308 to 1.7e+308" << true << true
                                                      << "" << QStringList{} << true << true << true;
        // VarBinary shows the "a" mark without "u" or "z". bit does the same.
        QTest::newRow("VarBinary") << "VarBinary"
                                   << "Similar VarChar in binary byte" << true << true << "255" << QStringList{}
                                   << false << false << true;
        QTest::newRow("Char") << "Char"
                              << "R:0 to 255" << true << true << "255" << QStringList{} << false << false << false;
        QTest::newRow("bit") << "bit"
                             << "Jumlah bit:1 to 64" << true << true << "1" << QStringList{} << false << false << true;
        // MediumBlob and MediumText differ only in the "a" mark.
        QTest::newRow("MediumBlob") << "MediumBlob"
                                    << "16Mb(2e24-1)bytes" << false << false << "255" << QStringList{} << false << false
                                    << true;
        QTest::newRow("MediumText") << "MediumText"
                                    << "16Mb(2e24-1)characters" << false << false << "255" << QStringList{} << false
                                    << false << false;
    }
    void typeChange()
    {
        QFETCH(QString, type);
        QFETCH(QStringList, patterns);
        // A fresh dialog for each row means each type is reached from the VarChar start, not from
        // the previous row's type.
        TfrmAddField d;
        Parts p(d);
        p.pickType(type);
        QTEST(p.sb->currentMessage(), "hint");
        QTEST(p.shown(p.label4), "lengthRow");
        QTEST(p.shown(p.edLength), "lengthBox");
        QTEST(p.shown(p.upDown), "lengthBox");
        QTEST(p.edLength->text(), "length");
        // The pattern list is expected to be shown exactly when the row names patterns. Its items
        // must then match in order, with the first one chosen.
        QCOMPARE(p.shown(p.cbItem), !patterns.isEmpty());
        if (!patterns.isEmpty()) {
            QStringList items;
            for (int i = 0; i < p.cbItem->count(); ++i)
                items << p.cbItem->itemText(i);
            QCOMPARE(items, patterns);
            QCOMPARE(p.cbItem->currentText(), patterns.first());
        }
        QTEST(p.shown(p.cbU), "u");
        QTEST(p.shown(p.cbZ), "z");
        QTEST(p.shown(p.rbD3), "a");
    }

    // Marks checked for one type and hidden by the next one stay checked but do not count.
    void hiddenMarksDoNotCount()
    {
        TfrmAddField d;
        Parts p(d);
        p.edName->setText("c");
        // TinyInt shows both marks and rbD3. Checking rbD3 clears the other two radios.
        p.pickType("TinyInt");
        p.cbU->setChecked(true);
        p.rbD3->setChecked(true);
        QVERIFY(!p.rbD1->isChecked() && !p.rbD2->isChecked());
        // Char hides those marks, yet they keep their checked state.
        p.pickType("Char");
        QVERIFY(p.cbU->isChecked() && p.rbD3->isChecked());
        p.cbNull->setChecked(false);
        p.btOK->click();
        QVERIFY(d.fieldResult().fieldOK);
        // Worked trace: name `c`, Char with the box's 255, cbNull unchecked gives "not null", and
        // cbPos's default "First" gives "first". No unsigned or auto_increment appears, because
        // hidden marks are left out.
        QCOMPARE(d.fieldResult().fieldSql, QString("`c` Char(255) not null first"));
        QCOMPARE(d.fieldResult().attrText, QString());
        QCOMPARE(d.fieldResult().defaultClause, QString());
    }

    void radioRule()
    {
        TfrmAddField d;
        Parts p(d);
        // rbD2 can be chosen before rbD3 is even shown.
        p.rbD2->click();
        QVERIFY(!p.rbD1->isChecked() && p.rbD2->isChecked() && !p.rbD3->isChecked());
        p.pickType("Int");
        // Once Int shows rbD3, all three behave as one exclusive group.
        p.rbD3->click();
        QVERIFY(!p.rbD1->isChecked() && !p.rbD2->isChecked() && p.rbD3->isChecked());
        p.rbD1->click();
        QVERIFY(p.rbD1->isChecked() && !p.rbD2->isChecked() && !p.rbD3->isChecked());
    }

    void spinnerStepsTheLengthBox()
    {
        TfrmAddField d;
        Parts p(d);
        // The box starts at 255, which is the spinner's maximum, so stepping up leaves it
        // unchanged.
        p.upDown->upButton()->click();
        QCOMPARE(p.edLength->text(), QString("255")); // at its maximum
        p.upDown->downButton()->click();
        QCOMPARE(p.edLength->text(), QString("254"));
        // After "10" is typed, stepping up gives "11", so the spinner steps from the box's current
        // text.
        p.edLength->setText("10");
        p.upDown->upButton()->click();
        QCOMPARE(p.edLength->text(), QString("11"));
    }

    // Typing into the type box leaves no entry chosen: the text is the whole type.
    void typedType()
    {
        TfrmAddField d;
        Parts p(d);
        p.edName->setText("t");
        p.pickType("Int");
        p.cbU->setChecked(true);
        // Selecting all first makes the typed text replace "Int" instead of being appended to it.
        p.cbType->lineEdit()->selectAll();
        QTest::keyClicks(p.cbType->lineEdit(), "datetime(3)");
        QCOMPARE(p.cbType->currentIndex(), -1);
        QCOMPARE(p.cbType->currentText(), QString("datetime(3)"));
        // A typed type matches no entry, so every type-specific part hides and the hint clears.
        // The unsigned mark checked earlier therefore drops out of the SQL.
        QVERIFY(!p.shown(p.edLength) && !p.shown(p.cbU) && !p.shown(p.cbZ) && !p.shown(p.rbD3));
        QCOMPARE(p.sb->currentMessage(), QString());
        p.btOK->click();
        QCOMPARE(d.fieldResult().typeText, QString("datetime(3)"));
        // The typed text is kept verbatim. cbNull is still checked, so no "not null" appears, and
        // the position defaults to "first".
        QCOMPARE(d.fieldResult().fieldSql, QString("`t` datetime(3) first"));
    }

    void okWritesEveryResult()
    {
        TfrmAddField d;
        Parts p(d);
        p.cbPos->clear();
        // The position entries are replaced so that the chosen one names a field containing a
        // backtick.
        p.cbPos->addItems({"First", "After Field id", "After Field na`me"});
        p.cbPos->setCurrentIndex(2);
        p.edName->setText("yr");
        p.pickType("Year");
        p.cbItem->setCurrentIndex(1);
        p.cbNull->setChecked(false);
        p.rbD2->click();
        p.edDefault->setText("69");
        p.btOK->click();
        QVERIFY(d.fieldResult().fieldOK);
        QCOMPARE(d.result(), int(QDialog::Accepted));
        // Worked trace: the YY pattern gives Year(2), and the default 69 is quoted. "After Field
        // na`me" becomes After `na``me`, with the name taken after the prefix and its backtick
        // doubled.
        QCOMPARE(d.fieldResult().fieldSql, QString("`yr` Year(2) not null default '69' After `na``me`"));
        QCOMPARE(d.fieldResult().fieldPos, 2);
        QCOMPARE(d.fieldResult().newFieldName, QString("yr"));
        QCOMPARE(d.fieldResult().typeText, QString("Year(2)"));
        QCOMPARE(d.fieldResult().nullText, QString("no"));
        // defaultClause carries a leading space so it can be appended after the type, while
        // defaultValue holds only the quoted value.
        QCOMPARE(d.fieldResult().defaultClause, QString(" default '69'"));
        QCOMPARE(d.fieldResult().defaultValue, QString("'69'"));
        QCOMPARE(d.fieldResult().attrText, QString());
    }

    // ask: the caller's inputs reach the window, and OK's answer comes back; Cancel's is empty.
    void askTakesInputsAndHandsBackTheResult()
    {
        TfrmAddField::Input in;
        in.caption = "Field Properties";
        in.positions = QStringList{"First", "After Field id", "After Field v"};
        in.selectedPosition = 1;
        in.escapes = db::LiteralEscapes::QuotesOnly;
        // Listing order as the cases use it: field, type, null, key, default, extra. In C++ source
        // "a\\b" is a single backslash between a and b.
        in.column = ColumnListing{"v", "varchar(5)", "NO", "", "a\\b", ""};
        QString caption;
        QStringList offered;
        int chosen = -1;
        bool quotesOnly = false;
        // The callback receives the window ask opens. It records what the window shows and presses
        // OK from inside, because ask only returns after the dialog closes.
        testsupport::whenModal([&](QWidget *m) {
            auto *d = qobject_cast<TfrmAddField *>(m);
            QVERIFY(d);
            caption = d->windowTitle();
            auto *pos = part<QComboBox>(d, "cbPos");
            for (int i = 0; i < pos->count(); ++i)
                offered << pos->itemText(i);
            chosen = pos->currentIndex();
            quotesOnly = d->escapes() == db::LiteralEscapes::QuotesOnly;
            testsupport::clickButton(d, "btOK");
        });
        const ColumnChoice ok = TfrmAddField::ask(nullptr, in);
        QCOMPARE(caption, in.caption);
        QCOMPARE(offered, in.positions);
        QCOMPARE(chosen, 1);
        QVERIFY(quotesOnly);
        QVERIFY(ok.fieldOK);
        // VarChar(5) comes from "varchar(5)", "NO" gives not null, and position 1 gives After
        // `id`. Under QuotesOnly the backslash in the default stays single.
        QCOMPARE(ok.fieldSql, QString("`v` VarChar(5) not null default 'a\\b' After `id`"));
        QCOMPARE(ok.fieldPos, 1);

        // The same inputs are reused with noPosition set. After Cancel the answer has fieldOK
        // false and empty SQL.
        in.noPosition = true;
        testsupport::whenModal([](QWidget *m) { testsupport::clickButton(m, "btCancel"); });
        const ColumnChoice cancelled = TfrmAddField::ask(nullptr, in);
        QVERIFY(!cancelled.fieldOK);
        QCOMPARE(cancelled.fieldSql, QString());
    }

    void cancelAndCloseLeaveResults()
    {
        // The same expectation is checked for the Cancel button and for closing the window
        // directly.
        for (bool viaCloseBox : {false, true}) {
            TfrmAddField d;
            Parts p(d);
            p.edName->setText("x");
            testsupport::whenModal([&](QWidget *m) {
                if (viaCloseBox)
                    m->close();
                else
                    testsupport::clickButton(m, "btCancel");
            });
            // exec blocks until the queued callback cancels or closes the dialog. A typed name
            // alone must leave no result.
            d.exec();
            QVERIFY(!d.fieldResult().fieldOK);
            QCOMPARE(d.fieldResult().fieldSql, QString());
        }
    }

    // Properties opens the dialog from one row of the column listing.
    void loadColumn_data()
    {
        QTest::addColumn<ColumnListing>("row");
        QTest::addColumn<int>("typeIndex");
        QTest::addColumn<QString>("typeBox");
        QTest::addColumn<QString>("length");
        // Example: "Uza" means all three marks are shown and only unsigned is checked. An empty
        // string means none of them is shown.
        QTest::addColumn<QString>("marks"); // shown marks, upper case when checked: u z a
        QTest::addColumn<bool>("nullAllowed");
        QTest::addColumn<QString>("radio");    // which default radio is checked: 1, 2, 3
        QTest::addColumn<QString>("fieldSql"); // what OK gives unchanged (noPosition)

        // With every mark checked, rbD3 is chosen, and auto_increment is written before "not
        // null".
        QTest::newRow("int unsigned zerofill auto_increment")
            << ColumnListing{"id", "int(10) unsigned zerofill", "NO", "PRI", "", "auto_increment"} << 4 << "Int"
            << "10"
            << "UZA" << false << "3"
            << "`id` Int(10) unsigned zerofill auto_increment not null";
        // A width-less int leaves the length empty, so no parentheses follow Int.
        QTest::newRow("MySQL 8 int unsigned without width")
            << ColumnListing{"n", "int unsigned", "YES", "", "", ""} << 4 << "Int"
            << ""
            << "Uza" << true << "1"
            << "`n` Int unsigned";
        // A listing default chooses rbD2 and is written quoted.
        QTest::newRow("float without length") << ColumnListing{"f", "float", "YES", "", "1.5", ""} << 6 << "Float"
                                              << ""
                                              << "uza" << true << "2"
                                              << "`f` Float default '1.5'";
        QTest::newRow("double not null with default")
            << ColumnListing{"f", "double", "NO", "", "0", ""} << 7 << "Double"
            << ""
            << "uza" << false << "2"
            << "`f` Double not null default '0'";
        // A NOT NULL column with an empty listing default chooses rbD1 and writes no default
        // clause.
        QTest::newRow("varchar not null without default")
            << ColumnListing{"s", "varchar(20)", "NO", "", "", ""} << 14 << "VarChar"
            << "20"
            << "" << false << "1"
            << "`s` VarChar(20) not null";
        // The quote inside the default is doubled: it's becomes 'it''s'.
        QTest::newRow("char default with quote") << ColumnListing{"s", "char(3)", "NO", "", "it's", ""} << 13 << "Char"
                                                 << "3"
                                                 << "" << false << "2"
                                                 << "`s` Char(3) not null default 'it''s'";
        // Decimal keeps both numbers in the length box as "10,2".
        QTest::newRow("decimal") << ColumnListing{"m", "decimal(10,2)", "YES", "", "", ""} << 8 << "Decimal"
                                 << "10,2"
                                 << "uza" << true << "1"
                                 << "`m` Decimal(10,2)";
        // bit(8) keeps 8 rather than taking the bit entry's own length of 1.
        QTest::newRow("bit keeps its length") << ColumnListing{"b", "bit(8)", "YES", "", "", ""} << 0 << "bit"
                                              << "8"
                                              << "a" << true << "1"
                                              << "`b` bit(8)";
        // Text hides the length box. The box still reads 255, but no length is written.
        QTest::newRow("text has no marks") << ColumnListing{"t", "text", "YES", "", "", ""} << 20 << "Text"
                                           << "255"
                                           << "" << true << "1"
                                           << "`t` Text";
        // Types outside the list leave the index at -1 and keep the listing's text as the whole
        // type.
        QTest::newRow("datetime keeps its type")
            << ColumnListing{"w", "datetime", "NO", "", "2024-01-01 00:00:00", ""} << -1 << "datetime"
            << "255"
            << "" << false << "2"
            << "`w` datetime not null default '2024-01-01 00:00:00'";
        QTest::newRow("enum keeps its type")
            << ColumnListing{"e", "enum('a','b')", "YES", "", "a", ""} << -1 << "enum('a','b')"
            << "255"
            << "" << true << "2"
            << "`e` enum('a','b') default 'a'";
        QTest::newRow("set keeps its type")
            << ColumnListing{"e", "set('x','y')", "NO", "", "", ""} << -1 << "set('x','y')"
            << "255"
            << "" << false << "1"
            << "`e` set('x','y') not null";
        QTest::newRow("time with fraction keeps its type")
            << ColumnListing{"t", "time(3)", "YES", "", "", ""} << -1 << "time(3)"
            << "255"
            << "" << true << "1"
            << "`t` time(3)";
    }
    // setNoPosition makes OK produce SQL with no position suffix, which is why no expected
    // fieldSql ends in first or After.
    void loadColumn()
    {
        QFETCH(ColumnListing, row);
        QFETCH(QString, marks);
        QFETCH(QString, radio);
        TfrmAddField d;
        Parts p(d);
        d.setNoPosition(true);
        d.loadColumn(row);
        QCOMPARE(p.edName->text(), row.field);
        QTEST(p.cbType->currentIndex(), "typeIndex");
        QTEST(p.cbType->currentText(), "typeBox");
        QTEST(p.edLength->text(), "length");
        // Each mark is checked twice: whether it is shown (letter in either case), and whether it
        // is checked (upper-case letter).
        QCOMPARE(p.shown(p.cbU), marks.contains('u', Qt::CaseInsensitive));
        QCOMPARE(p.cbU->isChecked(), marks.contains('U'));
        QCOMPARE(p.shown(p.cbZ), marks.contains('z', Qt::CaseInsensitive));
        QCOMPARE(p.cbZ->isChecked(), marks.contains('Z'));
        QCOMPARE(p.shown(p.rbD3), marks.contains('a', Qt::CaseInsensitive));
        QCOMPARE(p.rbD3->isChecked(), marks.contains('A'));
        QTEST(p.cbNull->isChecked(), "nullAllowed");
        QCOMPARE(p.rbD1->isChecked(), radio == "1");
        QCOMPARE(p.rbD2->isChecked(), radio == "2");
        // Without a definition, the default box shows the listing's value verbatim.
        QCOMPARE(p.edDefault->text(), row.defaultValue);
        p.btOK->click();
        QTEST(d.fieldResult().fieldSql, "fieldSql");
    }

    // With the server's definition, the default shows as the value it is, and OK unchanged gives
    // the column back as the server wrote it.
    void loadColumnWithDefinition_data()
    {
        QTest::addColumn<ColumnListing>("row");
        QTest::addColumn<QString>("line"); // the column's line in the server's create statement
        QTest::addColumn<QString>("radio");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("fieldSql");
        // The listing shows the literal with quotes. The definition shows it is a literal, so the
        // box shows hello unquoted.
        QTest::newRow("text default the listing shows quoted")
            << ColumnListing{"tx", "text", "NO", "", "'hello'", ""} << "`tx` text NOT NULL DEFAULT 'hello'"
            << "2"
            << "hello"
            << "`tx` Text not null default 'hello'";
        // The listing cannot tell an empty-string default from none. The definition's DEFAULT ''
        // selects rbD2 and writes default ''.
        QTest::newRow("empty text default the listing shows as none")
            << ColumnListing{"es", "varchar(5)", "NO", "", "", ""} << "`es` varchar(5) NOT NULL DEFAULT ''"
            << "2"
            << ""
            << "`es` VarChar(5) not null default ''";
        // An expression default stays unquoted, and the ON UPDATE part is carried into the SQL
        // after the default.
        QTest::newRow("expression default")
            << ColumnListing{"ts", "timestamp", "NO", "", "current_timestamp()", "on update current_timestamp()"}
            << "`ts` timestamp NOT NULL DEFAULT current_timestamp() ON UPDATE current_timestamp()"
            << "2"
            << "current_timestamp()"
            << "`ts` TimeStamp not null default current_timestamp() ON UPDATE current_timestamp()";
        // DEFAULT NULL selects rbD1. The character set and collation follow the type unchanged.
        QTest::newRow("DEFAULT NULL, collation")
            << ColumnListing{"b", "varchar(10)", "YES", "", "", ""}
            << "`b` varchar(10) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin DEFAULT NULL"
            << "1"
            << ""
            << "`b` VarChar(10) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin";
        // AUTO_INCREMENT in the definition selects rbD3.
        QTest::newRow("auto_increment") << ColumnListing{"id", "int(11)", "NO", "PRI", "", "auto_increment"}
                                        << "`id` int(11) NOT NULL AUTO_INCREMENT"
                                        << "3"
                                        << ""
                                        << "`id` Int(11) auto_increment not null";
    }
    void loadColumnWithDefinition()
    {
        QFETCH(ColumnListing, row);
        QFETCH(QString, line);
        QFETCH(QString, radio);
        TfrmAddField d;
        Parts p(d);
        d.setNoPosition(true);
        // findColumnDefinition gets a whole create statement holding only this column's line,
        // indented as the line in the server's output is.
        d.loadColumn(row, db::findColumnDefinition("CREATE TABLE `t` (\n  " + line + "\n)", row.field));
        QCOMPARE(p.rbD1->isChecked(), radio == "1");
        QCOMPARE(p.rbD2->isChecked(), radio == "2");
        QCOMPARE(p.rbD3->isChecked(), radio == "3");
        QTEST(p.edDefault->text(), "shown");
        p.btOK->click();
        QTEST(d.fieldResult().fieldSql, "fieldSql");
    }

    void loadYearPattern()
    {
        TfrmAddField d;
        Parts p(d);
        // year(2) maps to the Year entry with the YY pattern.
        d.loadColumn(ColumnListing{"y", "year(2)", "YES", "", "", ""});
        QCOMPARE(p.cbType->currentText(), QString("Year"));
        QCOMPARE(p.cbItem->currentText(), QString("YY"));
        // Loading again on the same dialog replaces the earlier pattern choice.
        d.loadColumn(ColumnListing{"y", "year(4)", "YES", "", "", ""});
        QCOMPARE(p.cbItem->currentText(), QString("YYYY"));
    }
};

// The moc include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestFieldDialog)
#include "field_dialog.moc"
