// Adding, changing, renaming and dropping columns from the column list, through a connected
// main window; the tree must keep showing the table's columns as the server has them.
#include "db/ColumnStatements.h"
#include "db/Connection.h"
#include "db/Error.h"
#include "db/Quote.h"
#include "forms/ErrorBox.h"
#include "forms/StringGrid.h"
#include "forms/uAddfield.h"
#include "forms/uMain.h"
#include "support/MainWindowFixture.h"
#include "support/Modal.h"
#include "support/SessionMode.h"
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>
#include <QTreeWidgetItem>
#include <QtTest>
#include <functional>
#include <memory>

using namespace testsupport;

namespace {
// The same database name is written out by hand in kTable, in openCase and in several queries
// below, so a change here has to be repeated in each of them; every test drops and recreates this
// database, so it must hold nothing else.
const QString kDb = QStringLiteral("vt_field_a");

// Run in this order by reset: table `t` gets five columns c1 to c5 and one row, which the tests'
// expected column lists and values depend on, and `one` has a single column so that dropping it is
// refused by the server.
const QStringList kTable = {
    "create table `vt_field_a`.`t` (c1 int auto_increment primary key comment 'the key', "
    "c2 varchar(10) default 'x''y', c3 int null, c4 int not null default 5, c5 datetime null)",
    "insert into `vt_field_a`.`t` (c2, c3, c4, c5) values ('a', 1, 2, '2024-02-03 04:05:06')",
    "create table `vt_field_a`.`one` (only_col int)",
};

// Returns the combo's texts in index order, so that a test can compare the whole list of places
// the dialog offers and then pick one by index.
QStringList comboItems(QComboBox *c)
{
    QStringList out;
    for (int i = 0; i < c->count(); ++i)
        out << c->itemText(i);
    return out;
}

// One column as users' tables hold it, in a table `p` of the table's own character set, with
// one row whose values must survive every change of the column.
struct ColumnCase {
    // The first half of each data row's name; addCaseRows appends the server mode to it, which
    // keeps row names unique.
    const char *tag;
    // The column pickRow selects and the tests rename; it need not be the only column the
    // definition creates, as in the stored generated case where gb comes first, or the key case
    // where it is `id` from openCase.
    QString column;
    // Pasted after the `id` key column by openCase, so it may hold several comma-separated
    // columns.
    QString definition; // the column's clause of the create statement
    // Becomes the table's default charset, so a column with its own character set can differ from
    // the table, as in the latin1 cases.
    QString charset = QStringLiteral("utf8mb4");
    // Appended to "insert into `vt_field_a`.`p` "; the default "() values ()" makes one row of
    // default values only.
    QString insert = QStringLiteral("() values ()");
    // Also compare the default new rows get: the create statement does not always show it exactly.
    bool compareDefault = false;
};

// Built once and returned by reference, so the index that addCaseRows stores in each data row
// picks the same case when the test runs.
const QList<ColumnCase> &columnCases()
{
    // In these literals "\\\\" puts two backslashes into the SQL text and "''" is a quote doubled
    // inside a quoted value; the cases with compareDefault set also compare default() because the
    // create statement may print that default differently from what new rows get.
    static const QList<ColumnCase> cases = {
        {"utf8mb4 column in a latin1 table", "u8", "u8 varchar(20) character set utf8mb4", "latin1",
         "(u8) values ('\xe6\x97\xa5\xe6\x9c\xac')"},
        {"binary collation", "b", "b varchar(10) collate utf8mb4_bin", "utf8mb4", "(b) values ('Ab')"},
        {"comment with quote and backslash", "c", "c int comment 'it''s a \\\\ thing'"},
        {"JSON", "j", "j json", "latin1", "(j) values ('{\"a\": 1}')"},
        {"timestamp set on update", "ts",
         "ts timestamp not null default current_timestamp() on update current_timestamp()"},
        {"datetime(3) set on update", "dt",
         "dt datetime(3) default current_timestamp(3) on update current_timestamp(3)"},
        {"curdate() default", "d", "d date default curdate()"},
        {"uuid() default", "uu", "uu char(36) default uuid()"},
        {"(1+1) default", "x", "x int default (1+1)"},
        {"text default", "tx", "tx text not null default 'hello'"},
        {"nullable with a default", "town", "town varchar(60) default 'Berlin'"},
        {"the text NULL as default", "nl", "nl varchar(5) default 'NULL'"},
        {"empty text default, not null", "es", "es varchar(5) not null default ''"},
        {"default with quote, backslash and line break", "q", "q varchar(10) default 'a''b\\\\c\\n'"},
        {"virtual generated", "g", "g int as (id + 1) virtual"},
        {"stored generated", "gs", "gb int default 4, gs varchar(20) as (concat('#', gb)) persistent"},
        {"invisible", "inv", "inv int invisible"},
        {"check", "ck", "ck int check (ck > 0)", "utf8mb4", "(ck) values (3)"},
        {"auto_increment key", "id", "other int"},
        {"unsigned zerofill, not null default", "uz", "uz int(5) unsigned zerofill not null default 7"},
        {"enum default", "e", "e enum('a','b') not null default 'b'"},
        {"bit default", "bt", "bt bit(3) default b'101'"},
        {"decimal default", "dc", "dc decimal(10,2) default 1.50"},
        {"nullable timestamp", "tn", "tn timestamp null default null"},
        {"quote and backslash in default and comment", "qn", "qn varchar(10) default 'a''b\\\\c' comment 'x\\\\y'"},
        {"check with backslash", "kn", "kn varchar(10) check (kn <> 'p\\\\q')", "utf8mb4", "(kn) values ('r')"},
        {"generated with backslash", "gn", "gn varchar(20) as (concat(id, '\\\\s')) virtual"},
        {"enum members with quote and backslash", "en", "en enum('a''b','c\\\\d','x') not null default 'x'", "utf8mb4",
         "(en) values ('c\\\\d')"},
        {"set members with quotes and backslash", "st", "st set('p\"q','r\\\\s','t')", "utf8mb4",
         "(st) values ('p\"q,r\\\\s')"},
        {"after a name ending in a backslash", "d3", "`p\\` int, c3 varchar(10) comment 'x', d3 int default 5"},
        {"default outside the three-byte range", "em", "em varchar(10) default 'a\xf0\x9f\x98\x80'", "utf8mb4",
         "() values ()", true},
        {"compressed blob", "bc", "bc blob compressed", "utf8mb4", "(bc) values ('12')"},
    };
    return cases;
}

// Each case of the table in each server mode.
void addCaseRows()
{
    QTest::addColumn<int>("i");
    QTest::addColumn<QString>("mode");
    // One row per case and mode: the 32 cases here give 64 rows with two modes; each row carries
    // the case's index and the mode text.
    for (int i = 0; i < columnCases().size(); ++i)
        for (const QString &mode : serverModes())
            QTest::addRow("%s | %s", columnCases()[i].tag, qPrintable(modeTag(mode))) << i << mode;
}
} // namespace

// Each test builds its tables afresh, drives the main window's column actions while answering
// their dialogs and message boxes, and then compares the server's columns and create statement
// with the tree and the column grid.
class ColumnActions : public QObject {
    Q_OBJECT

    std::unique_ptr<ScopedAccount> account;
    // A separate connection that sets up and inspects the tables; the window runs its statements
    // through its own connection, and SessionMode is applied to one or the other.
    std::unique_ptr<SandboxSql> sql;
    // Replaced by each reset, so every test starts with a freshly connected window and a freshly
    // read tree.
    std::unique_ptr<TfrmMain> w;

    // The window's column list, one row per column with its type in column 1.
    StringGrid *grid() { return ui(*w).sgObject; }
    QStringList gridNames() { return testsupport::gridNames(*w); }
    // Column names in server order, read through the separate connection and not through the
    // window.
    QStringList serverColumns(const QString &t = "t")
    {
        return sql->column("show columns from " + db::quoteIdent(t) + " from " + db::quoteIdent(kDb));
    }
    // The names the tree shows under the table's node, which the tests compare with
    // serverColumns().
    QStringList treeColumns(const QString &t = "t") { return childTexts(nodeAt(*w, {kDb, t})); }
    // Every cell of show full columns but the name and privileges, keyed by position.
    QList<QStringList> definitions(const QString &t = "t")
    {
        QList<QStringList> out;
        for (QStringList row :
             sql->rows("show full columns from " + db::quoteIdent(t) + " from " + db::quoteIdent(kDb))) {
            // Removed before the Field column: removing index 0 first would shift Privileges to
            // index 6.
            row.removeAt(7); // Privileges
            row.removeAt(0); // Field
            out << row;
        }
        return out;
    }

    // Drops and recreates the database, runs kTable and then `more`, and opens a new window on the
    // given table; the checks at the end require the table node to be selected at table level with
    // the tree matching the server.
    void reset(const QString &table = "t", const QStringList &more = {})
    {
        sql->exec("drop database if exists " + db::quoteIdent(kDb));
        sql->exec("create database " + db::quoteIdent(kDb));
        sql->execAll(kTable);
        sql->execAll(more);
        // Assigning the new window destroys the one from the previous call.
        w = std::make_unique<TfrmMain>();
        QVERIFY(connectMain(*w, account->profile()));
        selectNode(*w, nodeAt(*w, {kDb, table}));
        QCOMPARE(w->nodeLevel, 2);
        QCOMPARE(w->curTable, table);
        QCOMPARE(treeColumns(table), serverColumns(table));
    }
    // The table `p` holding one case's column, and a table that no action may touch.
    void openCase(const ColumnCase &c)
    {
        // Table `p` starts with the key column `id`, then the case's columns, in the case's
        // charset; `victim` stands beside it so the tests can tell that nothing else was dropped.
        reset("p", {"create table `vt_field_a`.`p` (id int not null auto_increment primary key, " + c.definition +
                        ") default charset " + c.charset,
                    "insert into `vt_field_a`.`p` " + c.insert, "create table `vt_field_a`.`victim` (v int)"});
    }
    QString createTable(const QString &t = "p")
    {
        // The statement text is the second cell of the first row; value() gives an empty text if
        // the table is gone.
        return sql->rows("show create table " + db::qualifiedName(kDb, t)).value(0).value(1);
    }
    // The line of one column in the create statement, without its comma.
    QString createLine(const QString &column, const QString &t = "p")
    {
        for (QString line : createTable(t).split('\n')) {
            // Lines of the create statement are indented, so they are trimmed before the name is
            // matched.
            line = line.trimmed();
            if (line.startsWith(db::quoteIdent(column) + ' '))
                return line.endsWith(',') ? line.chopped(1) : line;
        }
        return {};
    }
    bool victimStands() { return sql->column("show tables from `vt_field_a`").contains("victim"); }
    // The default a new row of `p` gets for the column.
    QString defaultOf(const QString &column, const QString &t = "p")
    {
        // default() needs a row to read from; every table these tests pass in has one row.
        return sql->value("select default(" + db::quoteIdent(column) + ") from " + db::qualifiedName(kDb, t) +
                          " limit 1");
    }

    void pickRow(const QString &column)
    {
        // Grid row 0 is not a column, so the k-th name is on row k + 1; a name that is missing
        // gives 0 and fails the check below.
        const int r = int(gridNames().indexOf(column)) + 1;
        QVERIFY2(r > 0, qPrintable(column + " not listed: " + gridNames().join(',')));
        // Selects column 0 of that row, then runs the popup handler as the menu would before any
        // of its actions is triggered.
        grid()->setCurrentCell(0, r);
        w->pmFieldPopup();
    }
    // Answers the next field dialog while `live` holds: `fill` sets it as a user would, then the
    // button is pressed. A message box shown before it is left to the box watcher.
    static void whenFieldDialog(std::function<void(TfrmAddField *)> fill, const QString &button,
                                std::shared_ptr<bool> live)
    {
        // Registers an answer for the next modal window; a window that is not the field dialog,
        // such as a message box, only registers the answer again for the window after it.
        whenModal([=](QWidget *m) {
            // Once `live` is false the dialog is left untouched, so an answer left over from an
            // earlier action never presses a button in a later test step.
            if (!*live)
                return;
            auto *d = qobject_cast<TfrmAddField *>(m);
            if (!d) {
                whenFieldDialog(fill, button, live);
                return;
            }
            fill(d);
            clickButton(d, button);
        });
    }
    // Runs a field-dialog action; `fill` answers the dialog as a user would, then OK is pressed.
    QList<BoxWatcher::Box> fieldDialog(QAction *action, std::function<void(TfrmAddField *)> fill,
                                       const QString &button = "btOK")
    {
        // Shared with the registered answer, which may outlive this call when the action shows no
        // dialog at all.
        auto live = std::make_shared<bool>(true);
        whenFieldDialog(fill, button, live);
        const auto boxes = boxesDuring([action] { action->trigger(); });
        *live = false; // an action that ended before its dialog leaves no answer for the next one
        return boxes;
    }
    // The answer checks that the input dialog opens empty, then types the new name and accepts;
    // caption and label are written during the trigger, so the pointers need only live until this
    // call returns.
    QList<BoxWatcher::Box> rename(const QString &newName, QString *caption = nullptr, QString *label = nullptr)
    {
        whenModal([=](QWidget *m) {
            auto *d = qobject_cast<QInputDialog *>(m);
            QVERIFY(d);
            if (caption)
                *caption = d->windowTitle();
            if (label)
                *label = d->labelText();
            QCOMPARE(d->textValue(), QString());
            d->setTextValue(newName);
            d->accept();
        });
        return boxesDuring([this] { w->pmfRename->trigger(); });
    }

    QList<BoxWatcher::Box> remove(const QString &answer)
    {
        // The confirmation box is answered with `answer`, and every box shown during the action is
        // returned, the confirmation first.
        return boxesDuring([this] { w->pmfRemove->trigger(); }, answer);
    }

private slots:
    void initTestCase()
    {
        // Keeps the tests' connection profiles away from the user's own store, before any window
        // is made.
        isolateProfileStore();
        forms::setTerminateHandler([] { QFAIL("the error box was cancelled"); });
        sql = std::make_unique<SandboxSql>();
        // One account serves all tests; each window connects through its profile.
        account = std::make_unique<ScopedAccount>("vt_field_user", "vt-field-pw", "vt\\_field\\_%");
    }
    void cleanupTestCase()
    {
        // The window goes first, then the database it shows, then the account it logs in with.
        w.reset();
        sql->exec("drop database if exists " + db::quoteIdent(kDb));
        account.reset();
    }

    void newFieldFirstAndAfter()
    {
        reset();
        QStringList offered;
        int preselected = -1;
        QString caption;
        // New Field with the place set to First: index 0 of the place combo.
        auto boxes = fieldDialog(w->pmfNew, [&](TfrmAddField *d) {
            caption = d->windowTitle();
            auto *pos = d->findChild<QComboBox *>("cbPos");
            offered = comboItems(pos);
            preselected = pos->currentIndex();
            pos->setCurrentIndex(0);
            d->findChild<QLineEdit *>("edName")->setText("n1");
        });
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.value(0).text));
        QCOMPARE(caption, QString("Add Field"));
        // The combo offers First and a place after each column, and preselects index 5, after the
        // last column c5.
        QCOMPARE(offered, (QStringList{"First", "After Field c1", "After Field c2", "After Field c3", "After Field c4",
                                       "After Field c5"}));
        QCOMPARE(preselected, 5);
        QCOMPARE(serverColumns(), (QStringList{"n1", "c1", "c2", "c3", "c4", "c5"}));
        QCOMPARE(treeColumns(), serverColumns());
        QCOMPARE(gridNames(), serverColumns());
        // The status bar shows the statement that ran; the type VarChar(255) is what the dialog
        // gives when no type is picked.
        QCOMPARE(w->statusPanel(2), QString("alter table `vt_field_a`.`t` add column `n1` VarChar(255) first"));

        // After the k-th column, with a name that needs quoting.
        fieldDialog(w->pmfNew, [&](TfrmAddField *d) {
            // Now the list is First, After n1, After c1, After c2, so index 3 puts the column
            // after c2.
            d->findChild<QComboBox *>("cbPos")->setCurrentIndex(3); // After Field c2
            // A backtick in the name must come out doubled, as `n``2` in the statement and the
            // select below.
            d->findChild<QLineEdit *>("edName")->setText("n`2");
            auto *type = d->findChild<QComboBox *>("cbType");
            type->setCurrentIndex(type->findText("Int"));
            d->cbTypeChange();
            d->findChild<QCheckBox *>("cbNull")->setChecked(false);
            d->findChild<QRadioButton *>("rbD2")->setChecked(true);
            // A not-null column with default 7 gives the existing row the value 7, which the
            // select below checks.
            d->findChild<QLineEdit *>("edDefault")->setText("7");
        });
        QCOMPARE(serverColumns(), (QStringList{"n1", "c1", "c2", "n`2", "c3", "c4", "c5"}));
        QCOMPARE(treeColumns(), serverColumns());
        QCOMPARE(sql->value("select `n``2` from `vt_field_a`.`t`"), QString("7"));
        QCOMPARE(w->statusPanel(2),
                 QString("alter table `vt_field_a`.`t` add column `n``2` Int(11) not null default '7' After `c2`"));
    }

    void newFieldCancelled()
    {
        reset();
        // Cancel must leave both the server and the tree as reset made them.
        fieldDialog(
            w->pmfNew, [](TfrmAddField *d) { d->findChild<QLineEdit *>("edName")->setText("zz"); }, "btCancel");
        QCOMPARE(serverColumns(), (QStringList{"c1", "c2", "c3", "c4", "c5"}));
        QCOMPARE(treeColumns(), serverColumns());
    }

    void propertiesMoves()
    {
        reset();
        // Forward: c2 after c4.
        pickRow("c2");
        QStringList offered;
        int preselected = -1;
        QString caption;
        // Properties on c2: the dialog is filled with c2's definition and the place combo
        // preselects c2's current place.
        fieldDialog(w->pmfProperties, [&](TfrmAddField *d) {
            caption = d->windowTitle();
            auto *pos = d->findChild<QComboBox *>("cbPos");
            offered = comboItems(pos);
            preselected = pos->currentIndex();
            QCOMPARE(d->findChild<QLineEdit *>("edName")->text(), QString("c2"));
            // Index 4 is After Field c4, so c2 moves forward past c3 and c4.
            pos->setCurrentIndex(4);
        });
        QCOMPARE(caption, QString("Field Properties"));
        // For a five-column table five places are offered, the last being after c4, and
        // preselected index 1 is after c1, where c2 already stands.
        QCOMPARE(offered,
                 (QStringList{"First", "After Field c1", "After Field c2", "After Field c3", "After Field c4"}));
        QCOMPARE(preselected, 1);
        QCOMPARE(serverColumns(), (QStringList{"c1", "c3", "c4", "c2", "c5"}));
        QCOMPARE(treeColumns(), serverColumns());
        // The CHANGE statement repeats the full definition, the doubled quote of the default
        // included, and the row's value 'a' survives the move.
        QCOMPARE(w->statusPanel(2),
                 QString("alter table `vt_field_a`.`t` change `c2` `c2` VarChar(10) default 'x''y' After `c4`"));
        QCOMPARE(sql->value("select c2 from `vt_field_a`.`t`"), QString("a"));

        // Backward: c5 after c1.
        pickRow("c5");
        // Index 1 is After Field c1 in the current order c1, c3, c4, c2, c5, so c5 moves backward
        // to second place.
        fieldDialog(w->pmfProperties, [](TfrmAddField *d) { d->findChild<QComboBox *>("cbPos")->setCurrentIndex(1); });
        QCOMPARE(serverColumns(), (QStringList{"c1", "c5", "c3", "c4", "c2"}));
        QCOMPARE(treeColumns(), serverColumns());

        // To the front, and renamed on the way.
        pickRow("c4");
        // Moving to First and renaming in one dialog gives one statement that does both.
        fieldDialog(w->pmfProperties, [](TfrmAddField *d) {
            d->findChild<QComboBox *>("cbPos")->setCurrentIndex(0);
            d->findChild<QLineEdit *>("edName")->setText("c4new");
        });
        QCOMPARE(serverColumns(), (QStringList{"c4new", "c1", "c5", "c3", "c2"}));
        QCOMPARE(treeColumns(), serverColumns());

        // The preselected place leaves it where it is.
        pickRow("c3");
        // OK with nothing touched keeps the preselected place, so the order must not change.
        fieldDialog(w->pmfProperties, [](TfrmAddField *) {});
        QCOMPARE(serverColumns(), (QStringList{"c4new", "c1", "c5", "c3", "c2"}));
        QCOMPARE(treeColumns(), serverColumns());
    }

    // OK on an unchanged dialog keeps the column as it is, whatever its type.
    void propertiesKeepTheDefinition_data()
    {
        QTest::addColumn<QString>("column");
        QTest::newRow("auto_increment key") << "c1";
        QTest::newRow("not null with default") << "c4";
        QTest::newRow("datetime, a type the table lacks") << "c5";
        QTest::newRow("nullable int") << "c3";
    }
    // Compares the column's show columns row and all table data before and after an untouched
    // Properties dialog.
    void propertiesKeepTheDefinition()
    {
        QFETCH(QString, column);
        reset();
        // The column names here hold no LIKE wildcard, so the pattern matches that one column
        // only.
        const QString before =
            sql->rows("show columns from `t` from `vt_field_a` like '" + column + "'").value(0).join('|');
        const auto data = sql->rows("select * from `vt_field_a`.`t`");
        pickRow(column);
        auto boxes = fieldDialog(w->pmfProperties, [](TfrmAddField *) {});
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.value(0).text));
        QCOMPARE(sql->rows("show columns from `t` from `vt_field_a` like '" + column + "'").value(0).join('|'), before);
        QCOMPARE(sql->rows("select * from `vt_field_a`.`t`"), data);
    }

    void renameKeepsTheDefinition()
    {
        reset();
        const auto before = definitions();
        pickRow("c1");
        QString caption, label;
        // The input dialog's title and label are checked on the first rename only.
        auto boxes = rename("k1", &caption, &label);
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.value(0).text));
        QCOMPARE(caption, QString("Field name"));
        QCOMPARE(label, QString("New Field"));
        // A backtick name is among the targets, so quoting in the rename statement is exercised
        // too.
        for (const auto &[from, to] :
             {std::pair<QString, QString>{"c2", "k`2"}, {"c3", "k3"}, {"c4", "k4"}, {"c5", "k5"}}) {
            pickRow(from);
            rename(to);
        }
        QCOMPARE(serverColumns(), (QStringList{"k1", "k`2", "k3", "k4", "k5"}));
        QCOMPARE(treeColumns(), serverColumns());
        QCOMPARE(gridNames(), serverColumns());
        // Compared by position without names: type, null, key, default, extra and comment of all
        // five columns must be unchanged.
        QCOMPARE(definitions(), before);
        QCOMPARE(w->statusPanel(2), QString("t table selected")); // rename leaves the status bar alone
    }

    // Servers without "rename column" get a CHANGE that repeats the whole definition.
    void changeFormKeepsTheDefinition()
    {
        reset();
        // Each column of `k` carries attributes a CHANGE must repeat to keep them: zerofill,
        // collation, a default of the text NULL, on update, bit, enum, decimal and text.
        sql->execAll({"create table `vt_field_a`.`k` (a int unsigned zerofill not null auto_increment comment 'it''s', "
                      "b varchar(10) collate utf8mb4_bin not null default '', c varchar(10) default 'NULL', "
                      "d timestamp not null default current_timestamp on update current_timestamp, "
                      "e bit(3) default b'101', f enum('x','y') not null default 'y', g decimal(5,2) default 1.50, "
                      "h text, key(a))"});
        const auto before = definitions("k");
        for (const QString col : {"a", "b", "c", "d", "e", "f", "g", "h"}) {
            // The last argument false asks for the CHANGE form, which the next line checks for.
            const QString stmt = db::buildRenameStatement(sql->connection(), kDb, "k", col, col + "_new", false);
            QVERIFY2(stmt.contains(" change "), qPrintable(stmt));
            sql->exec(stmt);
        }
        QCOMPARE(definitions("k"), before);
        QCOMPARE(sql->column("show columns from `k` from `vt_field_a`"),
                 (QStringList{"a_new", "b_new", "c_new", "d_new", "e_new", "f_new", "g_new", "h_new"}));
        // A column the table lacks makes building the statement throw, so nothing runs for it.
        QVERIFY_THROWS_EXCEPTION(std::exception,
                                 db::buildRenameStatement(sql->connection(), kDb, "k", "gone", "x", false));
    }

    // Properties, OK without a change: the table's definition stays byte for byte, and its rows too.
    void propertiesUnchangedKeepsTheTable_data() { addCaseRows(); }
    // For every case and mode: an untouched Properties dialog still sends a CHANGE statement, and
    // afterwards show create table, the rows and, where asked, the default match exactly.
    void propertiesUnchangedKeepsTheTable()
    {
        QFETCH(int, i);
        QFETCH(QString, mode);
        const ColumnCase &c = columnCases()[i];
        openCase(c);
        const QString before = createTable();
        const auto data = sql->rows("select * from `vt_field_a`.`p`");
        const QString deflt = c.compareDefault ? defaultOf(c.column) : QString();
        pickRow(c.column);
        // Sets the window connection's mode until the end of the test; the dialog must pick
        // quotes-only escaping exactly when the mode holds NO_BACKSLASH_ESCAPES.
        SessionMode inMode(w->zc, mode);
        auto boxes = fieldDialog(w->pmfProperties, [&](TfrmAddField *d) {
            QCOMPARE(d->escapes() == db::LiteralEscapes::QuotesOnly, mode.contains("NO_BACKSLASH_ESCAPES"));
        });
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.value(0).text));
        QVERIFY2(w->statusPanel(2).startsWith("alter table `vt_field_a`.`p` change "), qPrintable(w->statusPanel(2)));
        QCOMPARE(createTable(), before);
        QCOMPARE(sql->rows("select * from `vt_field_a`.`p`"), data);
        if (c.compareDefault)
            QCOMPARE(defaultOf(c.column), deflt);
    }

    // Rename, both the "rename column" form and the CHANGE form of older servers: only the name changes.
    void renameChangesOnlyTheName_data() { addCaseRows(); }
    // Renames twice: through the window in the given mode, then with the CHANGE statement built
    // for the separate connection in the same mode; each time only the column's name may differ.
    void renameChangesOnlyTheName()
    {
        QFETCH(int, i);
        QFETCH(QString, mode);
        const ColumnCase &c = columnCases()[i];
        openCase(c);
        const QString before = createTable();
        const auto data = sql->rows("select * from `vt_field_a`.`p`");
        const QString deflt = c.compareDefault ? defaultOf(c.column) : QString();
        // Every occurrence of the quoted name is replaced, so a check or generated expression
        // naming the column is expected to follow it, for example `ck` becoming `ck_r`.
        auto renamed = [&](const QString &name) {
            return QString(before).replace(db::quoteIdent(c.column), db::quoteIdent(name));
        };
        pickRow(c.column);
        {
            SessionMode inMode(w->zc, mode);
            auto boxes = rename(c.column + "_r");
            QVERIFY2(boxes.isEmpty(), qPrintable(boxes.value(0).text));
        }
        QCOMPARE(createTable(), renamed(c.column + "_r"));
        {
            SessionMode inMode(sql->connection(), mode);
            QString stmt;
            // A server error is turned into a failure message that carries the statement that was
            // sent.
            try {
                stmt = db::buildRenameStatement(sql->connection(), kDb, "p", c.column + "_r", c.column + "_c", false);
                QVERIFY2(stmt.contains(" change "), qPrintable(stmt));
                sql->connection().execute(stmt);
            } catch (const db::Error &e) {
                QFAIL(qPrintable(e.message() + " | " + stmt));
            }
        }
        // The second rename starts from the `_r` name, so the expected text is the original with
        // the `_c` name.
        QCOMPARE(createTable(), renamed(c.column + "_c"));
        QCOMPARE(sql->rows("select * from `vt_field_a`.`p`"), data);
        if (c.compareDefault)
            QCOMPARE(defaultOf(c.column + "_c"), deflt);
    }

    // Properties with one control changed: that, and nothing else of the column, changes.
    void propertiesChangesOnlyWhatTheUserChanged_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("mode");
        const QList<QStringList> changes = {
            {"length of a nullable column with a default", "town", "edLength", "80", "varchar(60)", "varchar(80)"},
            {"length of a utf8mb4 column in a latin1 table", "u8", "edLength", "30", "varchar(20)", "varchar(30)"},
            {"name of a column with a check", "ck", "edName", "ck2", "`ck`", "`ck2`"},
            {"name of a JSON column, its own check too", "j", "edName", "j2", "`j`", "`j2`"},
            {"name of a timestamp set on update", "ts", "edName", "ts2", "`ts`", "`ts2`"},
            {"a text default", "tx", "edDefault", "bye", "'hello'", "'bye'"},
            {"an expression default replaced by a value", "d", "edDefault", "2020-01-01", "curdate()", "'2020-01-01'"},
            {"a text column made a blob drops its collation", "b", "cbType", "LongBlob",
             "varchar(10) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin", "longblob"},
            {"a compressed blob made an int drops COMPRESSED", "bc", "cbType", "Int", "blob /*M!100301 COMPRESSED*/",
             "int(11)"},
        };
        // Every change runs in every server mode.
        for (const QStringList &k : changes)
            for (const QString &mode : serverModes())
                QTest::addRow("%s | %s", qPrintable(k[0]), qPrintable(modeTag(mode)))
                    << k[1] << k[2] << k[3] << k[4] << k[5] << mode;
    }
    void propertiesChangesOnlyWhatTheUserChanged()
    {
        QFETCH(QString, column);
        QFETCH(QString, control);
        QFETCH(QString, value);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, mode);
        // Finds the case by column name; the columns in columnCases() are distinct, so at most one
        // matches.
        const ColumnCase *c = nullptr;
        for (const ColumnCase &k : columnCases())
            if (k.column == column)
                c = &k;
        QVERIFY(c);
        openCase(*c);
        const QString before = createTable();
        // Guards the data: the `from` text must be in the statement, otherwise the replace below
        // would expect no change.
        QVERIFY2(before.contains(from), qPrintable(before));
        const auto data = sql->rows("select * from `vt_field_a`.`p`");
        pickRow(column);
        SessionMode inMode(w->zc, mode);
        auto boxes = fieldDialog(w->pmfProperties, [&](TfrmAddField *d) {
            // The type is picked in its combo and the dialog's type handler is run; every other
            // control is a line edit set by its object name.
            if (control == "cbType") {
                auto *type = d->findChild<QComboBox *>("cbType");
                type->setCurrentIndex(type->findText(value));
                d->cbTypeChange();
            } else {
                d->findChild<QLineEdit *>(control)->setText(value);
            }
        });
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.value(0).text));
        // Every occurrence of `from` becomes `to`, so renaming `j` also expects its automatic JSON
        // check to name `j2`.
        QCOMPARE(createTable(), QString(before).replace(from, to));
        QCOMPARE(sql->rows("select * from `vt_field_a`.`p`"), data);
    }

    // New Field: the column the server makes is the one the dialog shows, default included; and
    // Properties on it, unchanged, keeps it so.
    void newFieldGivesWhatTheDialogShows_data()
    {
        // Each row gives the dialog's settings, the create line the server must show and the value
        // the existing row of `t` gets.
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("length"); // a null text: the length the dialog gives the type
        QTest::addColumn<bool>("nullAllowed");
        QTest::addColumn<QString>("deflt"); // a null text: the "<NULL>" radio
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("value"); // of the column in the existing row
        QTest::addColumn<QString>("mode");
        struct Row {
            const char *tag;
            QString type, length;
            bool nullAllowed;
            QString deflt, line, value;
        };
        // In "quote and backslash" the typed text holds one backslash, and the create line shows
        // it doubled with the quote doubled as well.
        const QList<Row> rows = {
            {"NULL allowed with a default", "VarChar", "60", true, "unknown", "`nf` varchar(60) DEFAULT 'unknown'",
             "unknown"},
            {"not null with a default", "VarChar", "60", false, "unknown",
             "`nf` varchar(60) NOT NULL DEFAULT 'unknown'", "unknown"},
            {"NULL allowed, <NULL>", "VarChar", "60", true, QString(), "`nf` varchar(60) DEFAULT NULL", ""},
            {"text with a default", "Text", "", false, "hello", "`nf` text NOT NULL DEFAULT 'hello'", "hello"},
            {"quote and backslash", "VarChar", "20", true, "it's a \\ test",
             "`nf` varchar(20) DEFAULT 'it''s a \\\\ test'", "it's a \\ test"},
            // The server prints what it cannot write in three bytes as "?"; the value is whole.
            {"default outside the three-byte range", "VarChar", "10", true, "a\xf0\x9f\x98\x80",
             "`nf` varchar(10) DEFAULT 'a?'", "a\xf0\x9f\x98\x80"},
            {"Double with the dialog's length", "Double", QString(), true, QString(), "`nf` double DEFAULT NULL", ""},
            {"VarBinary with the dialog's length", "VarBinary", QString(), true, QString(),
             "`nf` varbinary(255) DEFAULT NULL", ""},
        };
        // Every row runs in every server mode.
        for (const Row &r : rows)
            for (const QString &mode : serverModes())
                QTest::addRow("%s | %s", r.tag, qPrintable(modeTag(mode)))
                    << r.type << r.length << r.nullAllowed << r.deflt << r.line << r.value << mode;
    }
    // Adds column `nf` to `t` through the dialog, checks the create line and the existing row's
    // value, then opens Properties on it without a change.
    void newFieldGivesWhatTheDialogShows()
    {
        QFETCH(QString, type);
        QFETCH(QString, length);
        QFETCH(bool, nullAllowed);
        QFETCH(QString, deflt);
        QFETCH(QString, mode);
        reset();
        {
            SessionMode inMode(w->zc, mode);
            auto boxes = fieldDialog(w->pmfNew, [&](TfrmAddField *d) {
                QCOMPARE(d->escapes() == db::LiteralEscapes::QuotesOnly, mode.contains("NO_BACKSLASH_ESCAPES"));
                d->findChild<QLineEdit *>("edName")->setText("nf");
                auto *box = d->findChild<QComboBox *>("cbType");
                box->setCurrentIndex(box->findText(type));
                d->cbTypeChange();
                // A null length leaves the length the dialog gave the type; a null default leaves
                // the default radios as they were.
                if (!length.isNull())
                    d->findChild<QLineEdit *>("edLength")->setText(length);
                d->findChild<QCheckBox *>("cbNull")->setChecked(nullAllowed);
                if (!deflt.isNull()) {
                    d->findChild<QRadioButton *>("rbD2")->setChecked(true);
                    d->findChild<QLineEdit *>("edDefault")->setText(deflt);
                }
            });
            QVERIFY2(boxes.isEmpty(), qPrintable(boxes.value(0).text));
        }
        QTEST(createLine("nf", "t"), "line");
        QTEST(sql->value("select nf from `vt_field_a`.`t`"), "value");
        // The default a new row would get, compared after Properties so that even a default the
        // create line prints as "?" must stay whole.
        const QString deflt0 = defaultOf("nf", "t");

        pickRow("nf");
        SessionMode inMode(w->zc, mode);
        QString shown;
        auto boxes = fieldDialog(w->pmfProperties,
                                 [&](TfrmAddField *d) { shown = d->findChild<QLineEdit *>("edDefault")->text(); });
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.value(0).text));
        // The dialog shows the default as it was typed, or an empty field when the default is
        // NULL.
        QCOMPARE(shown, deflt.isNull() ? QString("") : deflt);
        QTEST(createLine("nf", "t"), "line");
        QCOMPARE(defaultOf("nf", "t"), deflt0);
    }

    // A typed default is always a text value; when the server refuses it, the message says so.
    void typedDefaultIsAText_data()
    {
        QTest::addColumn<bool>("properties");
        QTest::addColumn<QString>("mode");
        for (const bool properties : {false, true})
            for (const QString &mode : serverModes())
                QTest::addRow("%s | %s", properties ? "Properties" : "New Field", qPrintable(modeTag(mode)))
                    << properties << mode;
    }
    // Typing CURRENT_TIMESTAMP as a not-null default, in New Field on a new timestamp column or in
    // Properties on the datetime column c5, must give one critical box and no change to `t`.
    void typedDefaultIsAText()
    {
        QFETCH(bool, properties);
        QFETCH(QString, mode);
        reset();
        const QString before = createTable("t");
        if (properties)
            pickRow("c5");
        SessionMode inMode(w->zc, mode);
        auto boxes = fieldDialog(properties ? w->pmfProperties : w->pmfNew, [&](TfrmAddField *d) {
            if (!properties) {
                d->findChild<QLineEdit *>("edName")->setText("ts");
                auto *type = d->findChild<QComboBox *>("cbType");
                type->setCurrentIndex(type->findText("TimeStamp"));
                d->cbTypeChange();
            }
            d->findChild<QCheckBox *>("cbNull")->setChecked(false);
            d->findChild<QRadioButton *>("rbD2")->setChecked(true);
            d->findChild<QLineEdit *>("edDefault")->setText("CURRENT_TIMESTAMP");
        });
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].icon, int(QMessageBox::Critical));
        QVERIFY2(boxes[0].text.startsWith("Invalid default value for "), qPrintable(boxes[0].text));
        // The message adds how the default was sent, as the quoted text 'CURRENT_TIMESTAMP'.
        QVERIFY2(boxes[0].text.contains("A default is written as a text value: 'CURRENT_TIMESTAMP'"),
                 qPrintable(boxes[0].text));
        QCOMPARE(createTable("t"), before);
    }

    // Another client changes the column after the list was read: the dialog shows the column as the
    // server has it, says that the list is out of date, and OK keeps what the server has.
    void propertiesOnAnOutdatedList_data()
    {
        QTest::addColumn<QString>("mode");
        for (const QString &mode : serverModes())
            QTest::addRow("%s", qPrintable(modeTag(mode))) << mode;
    }
    // Changes c3 through the separate connection after the window read its column list, then opens
    // Properties on the grid row that still shows int(11).
    void propertiesOnAnOutdatedList()
    {
        QFETCH(QString, mode);
        reset();
        pickRow("c3");
        QCOMPARE(grid()->cell(1, grid()->row()), QString("int(11)"));
        sql->exec("alter table `vt_field_a`.`t` modify c3 bigint not null default 0 comment 'v2'");
        const QString line = createLine("c3", "t");
        SessionMode inMode(w->zc, mode);
        QString type, length, deflt;
        bool nullAllowed = true, valueDefault = false;
        auto boxes = fieldDialog(w->pmfProperties, [&](TfrmAddField *d) {
            type = d->findChild<QComboBox *>("cbType")->currentText();
            length = d->findChild<QLineEdit *>("edLength")->text();
            nullAllowed = d->findChild<QCheckBox *>("cbNull")->isChecked();
            valueDefault = d->findChild<QRadioButton *>("rbD2")->isChecked();
            deflt = d->findChild<QLineEdit *>("edDefault")->text();
        });
        QCOMPARE(boxes.size(), 1);
        // Exactly one box tells that the list is out of date, and the dialog is filled from the
        // server: BigInt of length 20, not null, with the value default 0.
        QCOMPARE(boxes[0].text, QString("The column list is out of date: the dialog shows the column as the "
                                        "server has it now."));
        QCOMPARE(type, QString("BigInt"));
        QCOMPARE(length, QString("20"));
        QVERIFY(!nullAllowed);
        QVERIFY(valueDefault);
        QCOMPARE(deflt, QString("0"));
        // OK on that dialog must not write back the old int definition.
        QCOMPARE(createLine("c3", "t"), line);

        // A list that is up to date says nothing.
        pickRow("c3");
        SessionMode again(w->zc, mode);
        boxes = fieldDialog(w->pmfProperties, [](TfrmAddField *) {});
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.value(0).text));
        QCOMPARE(createLine("c3", "t"), line);
    }

    // Text typed into the dialog never makes the action run a second statement.
    void smuggledStatementsDoNotRun_data()
    {
        // Each row puts text into one field that tries to end the statement early; "type" is not a
        // control name but means typed type text set through setTypedType.
        QTest::addColumn<bool>("properties");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("text");
        const QString drop = "drop table `vt_field_a`.`victim`";
        QTest::newRow("New Field, length") << false << "edLength"
                                           << "10); " + drop + "; -- ";
        QTest::newRow("New Field, type text") << false << "type"
                                              << "int; " + drop;
        QTest::newRow("New Field, type text and a select") << false << "type"
                                                           << "int; select 1";
        QTest::newRow("Properties, length") << true << "edLength"
                                            << "10); " + drop + "; -- ";
        QTest::newRow("Properties, type text") << true << "type"
                                               << "int; " + drop;
    }
    // The server refuses the one statement with a critical box; `victim` must still exist, `t`
    // must be unchanged and the tree must agree with the server.
    void smuggledStatementsDoNotRun()
    {
        QFETCH(bool, properties);
        QFETCH(QString, control);
        QFETCH(QString, text);
        reset("t", {"create table `vt_field_a`.`victim` (v int)"});
        const QString before = createTable("t");
        if (properties)
            pickRow("c2");
        auto boxes = fieldDialog(properties ? w->pmfProperties : w->pmfNew, [&](TfrmAddField *d) {
            if (!properties)
                d->findChild<QLineEdit *>("edName")->setText("nf");
            if (control == "type")
                d->setTypedType(text);
            else
                d->findChild<QLineEdit *>(control)->setText(text);
        });
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].icon, int(QMessageBox::Critical));
        QVERIFY(victimStands());
        QCOMPARE(createTable("t"), before);
        QCOMPARE(treeColumns(), serverColumns());
    }

    // "No" on the confirmation box leaves the column; the same box is then answered "Yes" and c3
    // goes from the server, the tree and the grid, with the window still at table level.
    void removeColumn()
    {
        reset();
        pickRow("c3");
        auto boxes = remove("No");
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].title, QString("Remove Field"));
        QCOMPARE(boxes[0].text, QString("Are you sure to delete this field ?"));
        QCOMPARE(boxes[0].icon, int(QMessageBox::NoIcon));
        QCOMPARE(serverColumns(), (QStringList{"c1", "c2", "c3", "c4", "c5"}));

        QCOMPARE(remove("Yes").size(), 1);
        QCOMPARE(serverColumns(), (QStringList{"c1", "c2", "c4", "c5"}));
        QCOMPARE(treeColumns(), serverColumns());
        QCOMPARE(gridNames(), serverColumns());
        QCOMPARE(w->nodeLevel, 2);
    }

    // Four statements the server refuses; after each the tree must still list the table's columns
    // as they were.
    void refusedStatementsLeaveTheTree()
    {
        // Dropping a table's only column.
        reset("one");
        pickRow("only_col");
        auto removed = remove("Yes");
        // The confirmation box comes first, then the server's critical error.
        QCOMPARE(removed.size(), 2);
        QCOMPARE(removed[1].icon, int(QMessageBox::Critical));
        QCOMPARE(treeColumns("one"), QStringList{"only_col"});

        // Renaming to a name the table already has.
        reset();
        // Read before the failing actions, so the check below shows that a refused Properties
        // statement does not change the status bar.
        const QString panel = w->statusPanel(2);
        pickRow("c2");
        auto boxes = rename("c3");
        QCOMPARE(boxes.size(), 1);
        QVERIFY2(boxes[0].text.contains("Duplicate column"), qPrintable(boxes[0].text));
        QCOMPARE(treeColumns(), (QStringList{"c1", "c2", "c3", "c4", "c5"}));

        // Properties with a default the type cannot take.
        pickRow("c2");
        // A move, a rename and a change to Int with the default 'abc' in one dialog; the refusal
        // must leave all of them undone.
        boxes = fieldDialog(w->pmfProperties, [](TfrmAddField *d) {
            d->findChild<QComboBox *>("cbPos")->setCurrentIndex(0);
            d->findChild<QLineEdit *>("edName")->setText("moved");
            auto *type = d->findChild<QComboBox *>("cbType");
            type->setCurrentIndex(type->findText("Int"));
            d->cbTypeChange();
            d->findChild<QCheckBox *>("cbNull")->setChecked(false);
            d->findChild<QRadioButton *>("rbD2")->setChecked(true);
            d->findChild<QLineEdit *>("edDefault")->setText("abc");
        });
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(treeColumns(), (QStringList{"c1", "c2", "c3", "c4", "c5"}));
        QCOMPARE(serverColumns(), treeColumns());
        QCOMPARE(w->statusPanel(2), panel);

        // Adding a column whose name exists.
        boxes = fieldDialog(w->pmfNew, [](TfrmAddField *d) { d->findChild<QLineEdit *>("edName")->setText("c1"); });
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(treeColumns(), (QStringList{"c1", "c2", "c3", "c4", "c5"}));
    }

    // With the database node selected, neither the actions nor the click handlers for remove and
    // rename may show a box or a dialog, and no column goes.
    void onlyAtTableLevel()
    {
        reset();
        pickRow("c1");
        selectNode(*w, nodeAt(*w, {kDb}));
        QCOMPARE(w->nodeLevel, 1);
        QVERIFY(remove("Yes").isEmpty());
        // Answers any box with "Yes", so a box that did appear would be counted and could not drop
        // a column unseen.
        BoxWatcher boxes("Yes");
        w->pmfRemoveClick();
        w->pmfRenameClick();
        QVERIFY(boxes.boxes().isEmpty());
        QVERIFY(!QApplication::activeModalWidget());
        QCOMPARE(serverColumns(), (QStringList{"c1", "c2", "c3", "c4", "c5"}));
    }
};

// Creates the application and runs every private slot of ColumnActions.
QTEST_MAIN(ColumnActions)
#include "column_actions.moc"
