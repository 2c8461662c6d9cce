// The table list's actions against the sandbox server, through a connected main window.
#include "db/Quote.h"
#include "forms/StringGrid.h"
#include "forms/uAddtable.h"
#include "forms/uMain.h"
#include "forms/uProper.h"
#include "support/MainWindowFixture.h"
#include "support/Modal.h"
#include "support/SessionMode.h"
#include "support/TableFixtures.h"
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidgetItem>
#include <Qsci/qsciscintilla.h>
#include <QtTest>
#include <memory>

using namespace testsupport;

namespace {

// The three databases that every test drops and makes again. Their names match the pattern
// "vt\_table\_%" that initTestCase passes to ScopedAccount.
const QString kDbA = QStringLiteral("vt_table_a");
const QString kDbB = QStringLiteral("vt_table_b");
const QString kDbC = QStringLiteral("vt_table_c");

// Shorthand for db::qualifiedName, which joins a database and a table into one reference for the
// SQL strings below.
QString q(const QString &d, const QString &t)
{
    return db::qualifiedName(d, t);
}

// The server's create statement of a table with its own name taken out, to compare structures.
QString structureOf(SandboxSql &sql, const QString &d, const QString &t)
{
    // Row 0, column 1 of "show create table" is the statement text. value() gives an empty string
    // when no row comes back. Every occurrence of the quoted table name becomes `?`, so "orders"
    // and "orders1" with the same columns, keys and options compare equal.
    QString s = sql.rows(QStringLiteral("show create table ") + q(d, t)).value(0).value(1);
    return s.replace(db::quoteIdent(t), QStringLiteral("`?`"));
}

} // namespace

// Registers NewField with Qt's meta-type system so that data rows can carry a QList<NewField>
// column, as addTableAsShown_data does.
Q_DECLARE_METATYPE(testsupport::NewField)

class TableActions : public QObject {
    Q_OBJECT

    std::unique_ptr<ScopedAccount> account;
    // Each resetDatabases call builds a new window and connects it. The tree it reads then already
    // holds the databases and tables that call just made.
    std::unique_ptr<TfrmMain> w;
    std::unique_ptr<SandboxSql> sql;

    // The main window's table list. Its row 0 is a header, so table rows start at 1, as pickRow
    // relies on.
    StringGrid *grid() { return part<StringGrid>(w.get(), "sgObject"); }
    QStringList gridNames() { return testsupport::gridNames(*w); }
    // Asks the server itself, not the window, so the result is the server's listing in the
    // server's order. The tree's order can differ, as rename shows.
    QStringList tablesOn(const QString &d)
    {
        return sql->column(QStringLiteral("show tables from ") + db::quoteIdent(d));
    }
    // The texts of the tree's child nodes under the database node, in the order the tree holds
    // them.
    QStringList treeTables(const QString &d) { return childTexts(nodeAt(*w, {d})); }
    // The engine the server names as its default in its engine list.
    QString defaultEngine()
    {
        // In the "show engines" result, column 0 is the engine name and column 1 is its support
        // level. The server's default engine is the row marked DEFAULT. If no row is marked, the
        // result is an empty string.
        for (const QStringList &r : sql->rows(QStringLiteral("show engines")))
            if (r.value(1) == QLatin1String("DEFAULT"))
                return r.value(0);
        return {};
    }

    void selectDb(const QString &d)
    {
        // Selecting the database node must leave the window at database level (nodeLevel 1), with
        // curDb set. The table actions below are run from that state.
        selectNode(*w, nodeAt(*w, {d}));
        QCOMPARE(w->curDb, d);
        QCOMPARE(w->nodeLevel, 1);
    }
    // Left-clicks the table's row and opens the table menu, as a user would.
    void pickRow(const QString &table)
    {
        // indexOf gives -1 for a missing name, which becomes row 0 (the header) and fails the
        // check. A name at index 0 lands on grid row 1. setCurrentCell takes the column first and
        // the row second.
        const int r = int(gridNames().indexOf(table)) + 1;
        QVERIFY2(r > 0, qPrintable(table + " is not listed: " + gridNames().join(',')));
        grid()->setCurrentCell(0, r);
        // Opening the table menu is what makes the window take the current row as curTable. The
        // check after it confirms that the name was picked up.
        w->pmTabelPopup();
        QCOMPARE(w->curTable, table);
    }
    QList<BoxWatcher::Box> run(QAction *a, const QString &button = QStringLiteral("OK"))
    {
        // Triggers the action and collects the message boxes shown while it runs, answering each
        // with the named button. An empty result means the action showed no message.
        return boxesDuring([a] { a->trigger(); }, button);
    }
    // A fresh database with the tables given, and a tree that shows it.
    void resetDatabases(const QStringList &statements)
    {
        // All three databases are rebuilt, even when a test uses only one, so nothing carries over
        // from an earlier test or data row.
        for (const QString &d : {kDbA, kDbB, kDbC}) {
            sql->exec(QStringLiteral("drop database if exists ") + db::quoteIdent(d));
            sql->exec(QStringLiteral("create database ") + db::quoteIdent(d));
        }
        // The statements run after the databases exist and before the window connects, so the
        // window's first read of the server includes them.
        sql->execAll(statements);
        // The old window is disconnected before a new one replaces it. The unique_ptr assignment
        // then destroys the old window.
        if (w && w->isConnected)
            disconnectMain(*w);
        w = std::make_unique<TfrmMain>();
        QVERIFY(connectMain(*w, account->profile()));
    }

private slots:
    void initTestCase()
    {
        // Profiles are isolated before any window or account exists, so a connection profile
        // written by the tests stays out of the user's own store.
        isolateProfileStore();
        sql = std::make_unique<SandboxSql>();
        account = std::make_unique<ScopedAccount>(QStringLiteral("vt_table_user"), QStringLiteral("vt-table-pw"),
                                                  QStringLiteral("vt\\_table\\_%"));
    }

    void cleanupTestCase()
    {
        // The window goes first, then the databases, and the account last. The order reverses the
        // setup.
        w.reset();
        for (const QString &d : {kDbA, kDbB, kDbC})
            sql->exec(QStringLiteral("drop database if exists ") + db::quoteIdent(d));
        account.reset();
    }

    void addTable()
    {
        resetDatabases({});
        selectDb(kDbA);
        const QStringList engines = sql->column(QStringLiteral("show engines"));

        QStringList offered;
        // -2 is neither a valid index nor the -1 that a combo box with no selection reports. If
        // the dialog never opens, the comparison with the default engine's index fails.
        int preselected = -2;
        QString proposed;
        whenModal([&](QWidget *m) {
            auto *dlg = qobject_cast<TfrmAddTable *>(m);
            QVERIFY(dlg);
            auto *cb = part<QComboBox>(dlg, "cbEngine");
            for (int i = 0; i < cb->count(); ++i)
                offered << cb->itemText(i);
            preselected = cb->currentIndex();
            proposed = part<QLineEdit>(dlg, "edName")->text();
            // findText gives -1 if the server offers no InnoDB, which leaves the combo box with no
            // selection.
            cb->setCurrentIndex(cb->findText(QStringLiteral("InnoDB")));
            part<QLineEdit>(dlg, "edName")->setText(QStringLiteral("orders"));
            // NewField is name, type, NOT NULL and default, in that order. The "item" field
            // therefore must come back as NOT NULL DEFAULT 'none'.
            addTableField(*dlg, {"id", "Int", true});
            addTableField(*dlg, {"item", "VarChar", true, "none"});
            addTableField(*dlg, {"note", "Text"});
            chooseKeyField(*dlg, QStringLiteral("id"));
            part<QPushButton>(dlg, "btOk")->click();
        });
        // whenModal registers the handler before the action runs, because the dialog is modal and
        // the action does not return until the handler closes it.
        const auto boxes = run(w->pmtAdd);
        // On failure, the first box's text is the message. value(0) gives an empty box when there
        // is none.
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.value(0).text));
        // The dialog must offer every engine the server lists, in the server's order, and
        // preselect the server's default engine.
        QCOMPARE(offered, engines);
        QCOMPARE(preselected, int(engines.indexOf(defaultEngine())));
        QCOMPARE(proposed, QStringLiteral("table1"));

        const QString create = sql->rows("show create table " + q(kDbA, "orders")).value(0).value(1);
        QVERIFY2(create.contains("`id` int(11) NOT NULL AUTO_INCREMENT"), qPrintable(create));
        QVERIFY2(create.contains("`item` varchar(255) NOT NULL DEFAULT 'none'"), qPrintable(create));
        QVERIFY2(create.contains("PRIMARY KEY (`id`)"), qPrintable(create));
        QVERIFY2(create.contains("ENGINE=InnoDB"), qPrintable(create));
        QCOMPARE(treeTables(kDbA), QStringList({"orders"}));
        // The new table's node must already hold its three columns, in the order they were added.
        QCOMPARE(childTexts(nodeAt(*w, {kDbA, "orders"})), QStringList({"id", "item", "note"}));
        QCOMPARE(gridNames(), QStringList({"orders"}));

        // Cancelled: nothing is sent, nothing changes.
        whenModal([](QWidget *m) { part<QPushButton>(m, "btCancel")->click(); });
        // A cancelled dialog shows no box and sends nothing. Both the server and the tree still
        // hold only "orders".
        QVERIFY(run(w->pmtAdd).isEmpty());
        QCOMPARE(tablesOn(kDbA), QStringList({"orders"}));
        QCOMPARE(treeTables(kDbA), QStringList({"orders"}));

        // Refused by the server (the name is in use): the tree gets no node for it.
        whenModal([](QWidget *m) {
            auto *dlg = qobject_cast<TfrmAddTable *>(m);
            part<QComboBox>(dlg, "cbEngine")->setCurrentText(QStringLiteral("InnoDB"));
            part<QLineEdit>(dlg, "edName")->setText(QStringLiteral("orders"));
            addTableField(*dlg, {"k", "Int", true});
            chooseKeyField(*dlg, QStringLiteral("k"));
            part<QPushButton>(dlg, "btOk")->click();
        });
        // A second "orders" is refused by the server. Exactly one critical box is shown, and the
        // existing node keeps its original columns.
        const auto refused = run(w->pmtAdd);
        QCOMPARE(refused.size(), 1);
        QVERIFY2(refused[0].text.contains("already exists"), qPrintable(refused[0].text));
        QCOMPARE(refused[0].icon, int(QMessageBox::Critical));
        QCOMPARE(treeTables(kDbA), QStringList({"orders"}));
        QCOMPARE(childTexts(nodeAt(*w, {kDbA, "orders"})), QStringList({"id", "item", "note"}));
    }

    // What the dialog shows is what the server gets: each field's NULL-ness and default, the
    // engine, the comment, and the database's own character set. Literals follow the server's
    // backslash mode, and the lines reach the server as one statement whatever the texts hold.
    void addTableAsShown_data()
    {
        // The character set the test database is altered to before the window connects.
        QTest::addColumn<QString>("dbCharset");
        // When true, NO_BACKSLASH_ESCAPES is added to the window's session, so a backslash inside
        // a literal is an ordinary character.
        QTest::addColumn<bool>("noBackslashEscapes");
        QTest::addColumn<QString>("engine"); // empty: keep the one the dialog preselects
        QTest::addColumn<QString>("comment");
        QTest::addColumn<QList<NewField>>("fields");

        // One text holding a single quote, a backslash, double quotes, a semicolon and a "-- "
        // comment opener. Each of these would break a literal or a statement if it were not
        // escaped for the mode.
        const QString tricky = QStringLiteral("O'Brien \\ \"x\"; -- y");
        // Covers NOT NULL with and without a default, a nullable field with a default, and a field
        // with neither.
        const QList<NewField> mixed{{"id", "Int", true},
                                    {"name", "VarChar", true, tricky},
                                    {"note", "VarChar", false, "maybe"},
                                    {"born", "Date"},
                                    {"qty", "Int", true, "7"}};
        // Texts that would end the statement early if the lines were split at a ";" that only
        // looks unquoted: a value ending in a backslash, then semicolons in later values.
        const QList<NewField> splitBait{{"id", "Int", true},
                                        {"path", "VarChar", true, "C:\\"},
                                        {"bait", "VarChar", true, "'); drop table vt_table_a.keep; /*"}};

        // Backslash escapes on, with an explicit engine and a comment that holds a quote, a
        // backslash, a semicolon and a percent sign.
        QTest::newRow("utf8mb4, MyISAM, backslash escapes") << "utf8mb4" << false << "MyISAM"
                                                            << "it's a \\ test; 100%" << mixed;
        // The same fields and comment with backslash escapes off, so the same texts need the other
        // quoting.
        QTest::newRow("utf8mb4, Aria, no backslash escapes") << "utf8mb4" << true << "Aria"
                                                             << "it's a \\ test; 100%" << mixed;
        QTest::newRow("split bait, backslash escapes") << "utf8mb4" << false << ""
                                                       << "Bob's \\ table; ok" << splitBait;
        QTest::newRow("split bait, no backslash escapes") << "utf8mb4" << true << ""
                                                          << "Bob's \\ table; ok" << splitBait;
        // A latin1 database and the dialog's own engine. The table's collation must follow the
        // database's character set, and an empty comment must stay empty.
        QTest::newRow("latin1 database, dialog's engine, no comment")
            << "latin1" << false << ""
            << "" << QList<NewField>{{"id", "Int", true}, {"name", "VarChar"}};
    }
    void addTableAsShown()
    {
        QFETCH(QString, dbCharset);
        QFETCH(bool, noBackslashEscapes);
        QFETCH(QString, engine);
        QFETCH(QString, comment);
        QFETCH(QList<NewField>, fields);

        // "keep" is the table the split-bait text tries to drop. Its survival is checked at the
        // end.
        resetDatabases({"alter database vt_table_a character set " + dbCharset,
                        "create table vt_table_a.keep (id int primary key)"});
        selectDb(kDbA);
        // Only the window's connection (zc) gets the mode. The sandbox connection that checks the
        // results keeps its own.
        if (noBackslashEscapes)
            w->zc.execute(QStringLiteral("set session sql_mode = concat(@@session.sql_mode, ',NO_BACKSLASH_ESCAPES')"));
        // The quoting mode that matches the window's session. The expected default cells are built
        // with this mode.
        const db::LiteralEscapes mode =
            noBackslashEscapes ? db::LiteralEscapes::QuotesOnly : db::LiteralEscapes::Backslash;

        // From sgField, per data row (row 0 is a header): column 0 is the name, 2 the NULL-ness,
        // and 3 the default as it will be sent.
        QList<QStringList> shown; // the grid's rows as the user saw them before OK
        QString shownEngine;
        whenModal([&](QWidget *m) {
            auto *dlg = qobject_cast<TfrmAddTable *>(m);
            QVERIFY(dlg);
            auto *cb = part<QComboBox>(dlg, "cbEngine");
            if (!engine.isEmpty())
                cb->setCurrentIndex(cb->findText(engine));
            // Read after the optional change, so this is the engine the dialog shows when OK is
            // clicked.
            shownEngine = cb->currentText();
            part<QLineEdit>(dlg, "edName")->setText(QStringLiteral("made"));
            part<QLineEdit>(dlg, "edComment")->setText(comment);
            for (const NewField &f : fields)
                addTableField(*dlg, f);
            chooseKeyField(*dlg, QStringLiteral("id"));
            auto *g = part<StringGrid>(dlg, "sgField");
            for (int r = 1; r < g->rowCount(); ++r)
                shown << QStringList{g->cell(0, r), g->cell(2, r), g->cell(3, r)};
            part<QPushButton>(dlg, "btOk")->click();
        });
        const auto boxes = run(w->pmtAdd);
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.value(0).text));
        // The new table appears next to "keep", so no text in the statement dropped or replaced
        // anything.
        QCOMPARE(tablesOn(kDbA), QStringList({"keep", "made"}));

        const QString where = "table_schema = 'vt_table_a' and table_name = 'made'";
        const QStringList table =
            sql->rows("select engine, table_comment, table_collation from information_schema.tables where " + where)
                .value(0);
        // An empty engine column means the dialog's preselection, which must be the server's
        // default engine and the one it showed.
        QCOMPARE(table.value(0), engine.isEmpty() ? defaultEngine() : engine);
        QCOMPARE(table.value(0), shownEngine);
        QCOMPARE(table.value(1), comment);
        // The table takes the database's default collation, and its prefix names the requested
        // character set, for example "latin1_".
        QCOMPARE(table.value(2), sql->value("select default_collation_name from information_schema.schemata "
                                            "where schema_name = 'vt_table_a'"));
        QVERIFY2(table.value(2).startsWith(dbCharset + '_'), qPrintable(table.value(2)));

        // Per column: name, NULL-ness, and the default's value, "<none>" without one (a nullable
        // column reports the string NULL there).
        const QList<QStringList> columns =
            sql->rows("select column_name, lower(is_nullable), "
                      "if(column_default is null or column_default = 'NULL', '<none>', column_default) "
                      "from information_schema.columns where " +
                      where + " order by ordinal_position");
        // In "show columns", column 4 is the Default. It holds the stored value as plain text,
        // without the quoting that information_schema may add.
        const QList<QStringList> showColumns = sql->rows("show columns from " + q(kDbA, "made"));
        // The server's columns and the dialog's rows must both match the field list one for one,
        // so the per-index comparisons below line up.
        QCOMPARE(columns.size(), fields.size());
        QCOMPARE(shown.size(), fields.size());
        for (int i = 0; i < fields.size(); ++i) {
            const NewField &f = fields[i];
            const QString cell = shown[i].value(2);
            QCOMPARE(columns[i].value(0), f.name);
            QCOMPARE(shown[i].value(0), f.name);
            // The NULL-ness the dialog showed must be the server's is_nullable, lower-cased on the
            // server side for the comparison.
            QCOMPARE(columns[i].value(1), shown[i].value(1));
            // A typed default on a NOT NULL field always shows; a nullable one shows when the
            // field dialog hands it back. Either way the cell holds the value as this server
            // reads a literal, and the server keeps exactly what was typed.
            if (f.notNull && !f.defaultValue.isEmpty())
                QVERIFY2(!cell.isEmpty(), qPrintable(f.name));
            // An empty default cell means no DEFAULT was sent, so the server must report none.
            if (cell.isEmpty()) {
                QCOMPARE(columns[i].value(2), QStringLiteral("<none>"));
            } else {
                // A non-empty cell must be the typed text quoted for the session's mode. The
                // server must then keep exactly the typed text, not the quoted form.
                QCOMPARE(cell, db::quoteLiteral(f.defaultValue, mode));
                QCOMPARE(showColumns.value(i).value(4), f.defaultValue);
            }
        }
        // Nothing a text held ran as a statement of its own.
        QCOMPARE(sql->value("select count(*) from information_schema.tables where table_schema = 'vt_table_a' "
                            "and table_name = 'keep'"),
                 QStringLiteral("1"));
    }

    // A user who only adds fields and takes the dialog's defaults on a utf8mb4 database gets a
    // table that survives a server restart and stores any text.
    void dialogDefaultsMakeADurableUnicodeTable()
    {
        // Only the character set is set ahead. The engine, the name and the collation are all left
        // to the dialog's defaults.
        resetDatabases({"alter database vt_table_a character set utf8mb4"});
        selectDb(kDbA);
        whenModal([&](QWidget *m) {
            auto *dlg = qobject_cast<TfrmAddTable *>(m);
            QVERIFY(dlg);
            addTableField(*dlg, {"id", "Int", true});
            addTableField(*dlg, {"name", "VarChar"});
            chooseKeyField(*dlg, QStringLiteral("id"));
            part<QPushButton>(dlg, "btOk")->click();
        });
        // An empty result means the create statement went through without any message box.
        const auto boxes = run(w->pmtAdd);
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.value(0).text));

        // "table1" is the name the dialog proposes when the user leaves it as shown, as addTable
        // checks.
        const QStringList table = sql->rows("select engine, table_collation from information_schema.tables "
                                            "where table_schema = 'vt_table_a' and table_name = 'table1'")
                                      .value(0);
        // InnoDB is required, and it must also be the server's default, so the test holds only on
        // a server whose default engine is InnoDB.
        QCOMPARE(table.value(0), QStringLiteral("InnoDB"));
        QCOMPARE(table.value(0), defaultEngine());
        QVERIFY2(table.value(1).startsWith("utf8mb4_"), qPrintable(table.value(1)));
        // Cyrillic text is outside latin1, so storing it and reading it back shows that the column
        // holds Unicode.
        const QString name = QStringLiteral("Иван Петров");
        // errorOf gives an empty string when the insert succeeds. The literal is built by the
        // sandbox connection for its own session.
        QCOMPARE(sql->errorOf("insert into vt_table_a.table1 (name) values (" + sql->connection().literal(name) + ")"),
                 QString());
        QCOMPARE(sql->value("select name from vt_table_a.table1"), name);
    }

    void removeAsksFirst()
    {
        // "gone" holds one row, so the count after the refusal shows that its data was kept, not
        // just its name.
        resetDatabases({"create table vt_table_a.keep (id int primary key)",
                        "create table vt_table_a.gone (id int primary key)", "insert into vt_table_a.gone values (1)"});
        selectDb(kDbA);
        pickRow(QStringLiteral("gone"));

        // Answering No must show only the confirmation and leave the table, its row and its tree
        // node in place.
        auto boxes = run(w->pmtRemove, QStringLiteral("No"));
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].text, QStringLiteral("Are you sure to delete this table ?"));
        QCOMPARE(boxes[0].title, QStringLiteral("Remove Table"));
        QCOMPARE(boxes[0].icon, int(QMessageBox::NoIcon));
        QCOMPARE(tablesOn(kDbA), QStringList({"gone", "keep"}));
        QCOMPARE(treeTables(kDbA), QStringList({"gone", "keep"}));
        QCOMPARE(sql->value("select count(*) from vt_table_a.gone"), QStringLiteral("1"));

        // Yes drops the table. The tree and the grid both lose it, and the window stays at
        // database level.
        boxes = run(w->pmtRemove, QStringLiteral("Yes"));
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(tablesOn(kDbA), QStringList({"keep"}));
        QCOMPARE(treeTables(kDbA), QStringList({"keep"}));
        QCOMPARE(gridNames(), QStringList({"keep"}));
        QCOMPARE(w->nodeLevel, 1);
    }

    void rename()
    {
        resetDatabases({"create table vt_table_a.alpha (id int)", "create table vt_table_a.beta (id int)"});
        selectDb(kDbA);
        pickRow(QStringLiteral("alpha"));

        whenModal([](QWidget *m) {
            // The rename prompt's line edit has no object name, so it is looked up with an empty
            // name. Accepting the dialog directly stands in for clicking OK.
            part<QLineEdit>(m, "")->setText(QStringLiteral("gamma"));
            static_cast<QDialog *>(m)->accept();
        });
        QVERIFY(run(w->pmtRename).isEmpty());
        QCOMPARE(tablesOn(kDbA), QStringList({"beta", "gamma"}));
        // The server lists tables alphabetically, but the tree keeps the renamed node where
        // "alpha" was, so "gamma" stays ahead of "beta".
        QCOMPARE(treeTables(kDbA), QStringList({"gamma", "beta"}));
        QCOMPARE(gridNames(), QStringList({"beta", "gamma"}));

        // A name in use: the server refuses, and the tree keeps the old name.
        pickRow(QStringLiteral("gamma"));
        whenModal([](QWidget *m) {
            part<QLineEdit>(m, "")->setText(QStringLiteral("beta"));
            static_cast<QDialog *>(m)->accept();
        });
        // Renaming onto an existing table is refused in one box. The server and the tree both keep
        // both tables under their old names.
        const auto boxes = run(w->pmtRename);
        QCOMPARE(boxes.size(), 1);
        QVERIFY2(boxes[0].text.contains("already exists"), qPrintable(boxes[0].text));
        QCOMPARE(tablesOn(kDbA), QStringList({"beta", "gamma"}));
        QCOMPARE(treeTables(kDbA), QStringList({"gamma", "beta"}));

        // Cancelled prompt: nothing.
        whenModal([](QWidget *m) { static_cast<QDialog *>(m)->reject(); });
        // A rejected prompt shows no box and sends nothing. curTable is still "gamma" from the
        // earlier pick.
        QVERIFY(run(w->pmtRename).isEmpty());
        QCOMPARE(tablesOn(kDbA), QStringList({"beta", "gamma"}));
    }

    void copyAndPaste()
    {
        // The source has an auto-increment key, a secondary index, a column default, a table
        // comment and two rows. vt_table_b has its own "orders" and an "other".
        resetDatabases({
            "create table vt_table_a.orders (id int not null auto_increment, item varchar(20) default 'x', "
            "primary key (id), key by_item (item)) engine=InnoDB comment='kept'",
            "insert into vt_table_a.orders (item) values ('a'), ('b')",
            "create table vt_table_b.orders (id int)",
            "create table vt_table_b.other (id int)",
        });
        selectDb(kDbA);
        pickRow(QStringLiteral("orders"));
        // Copy fills the buffer and sets isCopied. The menu is opened again so that Paste is
        // enabled.
        QVERIFY(run(w->pmtCopy).isEmpty());
        QVERIFY(w->isCopied);
        w->pmTabelPopup();
        QVERIFY(w->pmtPaste->isEnabled());

        // New names are the table name plus pasteNo, and each paste that is sent adds one. If
        // pasteNo starts at 1, the pastes make orders1 and orders2, and pasteNo ends at 3.
        const int first = w->pasteNo;
        const QString n1 = "orders" + QString::number(first), n2 = "orders" + QString::number(first + 1);
        QVERIFY(run(w->pmtPaste).isEmpty());
        // The current row is set to "orders" again before the second paste.
        pickRow(QStringLiteral("orders"));
        QVERIFY(run(w->pmtPaste).isEmpty());
        QCOMPARE(w->pasteNo, first + 2);
        QCOMPARE(tablesOn(kDbA), QStringList({"orders", n1, n2}));
        QCOMPARE(treeTables(kDbA), QStringList({"orders", n1, n2}));
        QCOMPARE(gridNames(), QStringList({"orders", n1, n2}));
        // Both copies match the source's structure, but "orders2" has no rows, so paste copies the
        // definition only.
        const QString original = structureOf(*sql, kDbA, "orders");
        QCOMPARE(structureOf(*sql, kDbA, n1), original);
        QCOMPARE(structureOf(*sql, kDbA, n2), original);
        QCOMPARE(sql->value("select count(*) from " + q(kDbA, n2)), QStringLiteral("0"));

        // Into another database whose current row has the same name.
        selectDb(kDbB);
        pickRow(QStringLiteral("orders"));
        // Pasting into vt_table_b while its own "orders" is current makes the next numbered copy
        // there. The server lists it alphabetically, while the tree appends it at the end.
        const QString n3 = "orders" + QString::number(w->pasteNo);
        QVERIFY(run(w->pmtPaste).isEmpty());
        QCOMPARE(tablesOn(kDbB), QStringList({"orders", n3, "other"}));
        QCOMPARE(treeTables(kDbB), QStringList({"orders", "other", n3}));
        QCOMPARE(structureOf(*sql, kDbB, n3), original);
        // vt_table_a is untouched by the paste into vt_table_b.
        QCOMPARE(tablesOn(kDbA), QStringList({"orders", n1, n2}));

        // A current name that the buffered name does not hold: nothing at all.
        pickRow(QStringLiteral("other"));
        // With "other" current, paste must do nothing: no box, the same counter, and the same
        // buffered statement.
        const int before = w->pasteNo;
        const QString buffer = w->copySql;
        QVERIFY(run(w->pmtPaste).isEmpty());
        QCOMPARE(w->pasteNo, before);
        QCOMPARE(w->copySql, buffer);
        QCOMPARE(tablesOn(kDbB), QStringList({"orders", n3, "other"}));

        // A new name already in use: the server refuses; no node appears, the counter moved on.
        pickRow(QStringLiteral("orders"));
        // The next name is made on the server behind the window's back, so only the server knows
        // it is taken.
        const QString taken = "orders" + QString::number(w->pasteNo);
        sql->exec("create table " + q(kDbB, taken) + " (x int)");
        const auto boxes = run(w->pmtPaste);
        QCOMPARE(boxes.size(), 1);
        QVERIFY2(boxes[0].text.contains("already exists"), qPrintable(boxes[0].text));
        // The refused paste still moved the counter one past its value before the refusal, and the
        // tree gets no node for it.
        QCOMPARE(w->pasteNo, before + 1);
        QCOMPARE(treeTables(kDbB), QStringList({"orders", "other", n3}));
    }

    // Names that also occur in the statement's leading keywords, and one with a backquote.
    void pasteAwkwardNames_data()
    {
        // "t", "able" and "create" occur inside the words "create table". A paste that swapped the
        // name by plain text search would hit the keyword instead of the name.
        QTest::addColumn<QString>("name");
        QTest::newRow("t") << "t";
        QTest::newRow("able") << "able";
        QTest::newRow("create") << "create";
        // A backquote inside the name, which must be doubled in a quoted identifier.
        QTest::newRow("backquote") << "or`ders";
    }
    void pasteAwkwardNames()
    {
        QFETCH(QString, name);
        // q quotes the name, so the setup works for the backquote row too.
        resetDatabases({"create table " + q(kDbC, name) + " (c int not null, d char(2), primary key (c))",
                        "insert into " + q(kDbC, name) + " values (1, 'x')"});
        selectDb(kDbC);
        pickRow(name);
        QVERIFY(run(w->pmtCopy).isEmpty());
        pickRow(name); // the menu opens again, now with "&Paste" enabled
        // The expected copy's name is the raw name plus the counter, for example "or`ders" becomes
        // "or`ders1" when pasteNo is 1.
        const QString pasted = name + QString::number(w->pasteNo);
        const auto boxes = run(w->pmtPaste);
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.value(0).text));
        QCOMPARE(tablesOn(kDbC), QStringList({name, pasted}));
        QCOMPARE(structureOf(*sql, kDbC, pasted), structureOf(*sql, kDbC, name));
        // The source row is not copied.
        QCOMPARE(sql->value("select count(*) from " + q(kDbC, pasted)), QStringLiteral("0"));
        QCOMPARE(treeTables(kDbC), QStringList({name, pasted}));
    }

    // The copied statement keeps every text of the table, whatever mode the session is in when it
    // copies and when it pastes.
    void pasteKeepsTextsInEveryMode_data()
    {
        // Every pair of server modes from serverModes() becomes one row, with modeTag naming each
        // mode in the row's title.
        QTest::addColumn<QString>("copyMode");
        QTest::addColumn<QString>("pasteMode");
        for (const QString &copyMode : serverModes())
            for (const QString &pasteMode : serverModes())
                QTest::addRow("copied in %s, pasted in %s", qPrintable(modeTag(copyMode)),
                              qPrintable(modeTag(pasteMode)))
                    << copyMode << pasteMode;
    }
    void pasteKeepsTextsInEveryMode()
    {
        QFETCH(QString, copyMode);
        QFETCH(QString, pasteMode);
        resetDatabases({"create table vt_table_c.texts (id int not null primary key, "
                        "a varchar(20) default 'it''s;x\\\\y' comment 'c\\\\d', "
                        "b varchar(10) check (b <> 'p\\\\q'), e enum('c\\\\d','x\"y') default 'c\\\\d', "
                        "j json, g varchar(30) as (concat(a, '\\\\s')) virtual, "
                        "em varchar(10) default 'a\xf0\x9f\x98\x80') comment 't\\\\u'"});
        selectDb(kDbC);
        pickRow(QStringLiteral("texts"));
        {
            // The mode object lives only for the copy block, so the copy and the paste can each
            // run under a different mode.
            SessionMode inMode(w->zc, copyMode);
            QVERIFY(run(w->pmtCopy).isEmpty());
        }
        pickRow(QStringLiteral("texts"));
        // The expected name is taken before the paste, which moves pasteNo on.
        const QString pasted = "texts" + QString::number(w->pasteNo);
        {
            SessionMode inMode(w->zc, pasteMode);
            const auto boxes = run(w->pmtPaste);
            QVERIFY2(boxes.isEmpty(), qPrintable(boxes.value(0).text));
        }
        QCOMPARE(tablesOn(kDbC), QStringList({"texts", pasted}));
        // The copy's definition, texts included, must match the source as the sandbox session
        // prints it.
        QCOMPARE(structureOf(*sql, kDbC, pasted), structureOf(*sql, kDbC, "texts"));
        // The server prints the emoji of the default as "?"; the copy has the emoji all the same.
        const auto defaultOf = [&](const QString &t) {
            // The left join on false gives one row with no table row, and default(em) on it still
            // yields the column's default as a value. The alias `o` is there because a derived
            // table needs a name.
            return sql->value("select default(em) from (select 1) as `o` left join " + q(kDbC, t) + " on false");
        };
        // QString from a char literal decodes it as UTF-8, so this compares the full four-byte
        // character, not the "?" that show create prints.
        QCOMPARE(defaultOf(pasted), QString("a\xf0\x9f\x98\x80"));
        QCOMPARE(treeTables(kDbC), QStringList({"texts", pasted}));
    }

    // Names that hold a statement separator, a comment or a quote are still one statement each:
    // renamed to and then removed by name.
    void renameAndRemoveAwkwardNames_data()
    {
        // Each name holds a statement separator, a comment opener or quotes. Rename and remove
        // must each still reach the server as one statement.
        QTest::addColumn<QString>("name");
        QTest::newRow("semicolon") << "semi;colon";
        QTest::newRow("dash comment") << "x -- y";
        QTest::newRow("hash comment") << "x # y";
        QTest::newRow("block comment") << "x /* y */";
        QTest::newRow("quotes") << "it's \"q\"";
        QTest::newRow("backquote and semicolon") << "b`q;";
    }
    void renameAndRemoveAwkwardNames()
    {
        QFETCH(QString, name);
        resetDatabases({"create table vt_table_a.plain (id int)"});
        selectDb(kDbA);
        pickRow(QStringLiteral("plain"));
        // The name is captured by value, since the handler runs later, inside run.
        whenModal([name](QWidget *m) {
            part<QLineEdit>(m, "")->setText(name);
            static_cast<QDialog *>(m)->accept();
        });
        auto boxes = run(w->pmtRename);
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.value(0).text));
        QCOMPARE(tablesOn(kDbA), QStringList({name}));
        QCOMPARE(treeTables(kDbA), QStringList({name}));

        pickRow(name);
        boxes = run(w->pmtRemove, QStringLiteral("Yes"));
        // The confirmation box only. Any error would add a second box.
        QCOMPARE(boxes.size(), 1); // the confirmation only
        QCOMPARE(tablesOn(kDbA), QStringList());
        QCOMPARE(treeTables(kDbA), QStringList());
    }

    void services_data()
    {
        // The statement's words, which pick the action and are run again on the server for the
        // expected result.
        QTest::addColumn<QString>("words");
        QTest::addColumn<QString>("caption");
        // The caption is the title the result box must carry.
        QTest::newRow("check") << "check table"
                               << "Check Table";
        QTest::newRow("analyze") << "analyze table"
                                 << "Analyze Table";
        QTest::newRow("repair") << "repair table"
                                << "Repair Table";
        QTest::newRow("optimize") << "optimize table"
                                  << "Optimize Table";
    }
    void services()
    {
        QFETCH(QString, words);
        QFETCH(QString, caption);
        // The table is built only when there is no window yet or the tree lacks "svc". Rows after
        // the first reuse it.
        if (!w || !nodeAt(*w, {kDbA, "svc"}))
            resetDatabases({"create table vt_table_a.svc (id int primary key) engine=InnoDB"});
        selectDb(kDbA);
        pickRow(QStringLiteral("svc"));
        // The action is chosen by the statement's first word.
        QAction *a = words.startsWith("check")     ? w->pmtCheck
                     : words.startsWith("analyze") ? w->pmtAnalyze
                     : words.startsWith("repair")  ? w->pmtRepair
                                                   : w->pmtOptimize;
        const auto boxes = run(a);
        // The same statement is run on the sandbox after the action. In its first row, columns 2
        // and 3 are the message type and text that the box must show after the table's qualified
        // name.
        const QStringList firstRow = sql->rows(words + " " + q(kDbA, "svc")).value(0);
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].title, caption);
        QCOMPARE(boxes[0].icon, int(QMessageBox::NoIcon));
        QCOMPARE(boxes[0].text, "Table : vt_table_a.svc\r\n" + firstRow.value(2) + " : " + firstRow.value(3));
    }

    void properties()
    {
        resetDatabases({"create table vt_table_a.props (id int not null, name varchar(9), primary key (id))"});
        selectDb(kDbA);
        pickRow(QStringLiteral("props"));
        // The server's create statement, read before the dialog opens, which the editor must show
        // unchanged.
        const QString create = sql->rows("show create table vt_table_a.props").value(0).value(1);
        QString shown;
        int lines = 0;
        bool numbers = false;
        whenModal([&](QWidget *m) {
            auto *p = qobject_cast<TfrmProperties *>(m);
            QVERIFY(p);
            // The editor is looked up by its object name.
            auto *ed = part<QsciScintilla>(p, "mmsource");
            shown = ed->text();
            lines = ed->lines();
            // Line numbers count only when margin 0 both shows them and has a width above zero.
            numbers = ed->marginLineNumbers(0) && ed->marginWidth(0) > 0;
            // Text typed over in the editor must not reach the server when the dialog closes.
            ed->setText(QStringLiteral("typed over"));
            part<QPushButton>(p, "btClose")->click();
        });
        QVERIFY(run(w->pmtProperties).isEmpty());
        QCOMPARE(shown, create);
        // One line more than the newlines. A statement with 4 newlines gives 5 lines.
        QCOMPARE(lines, int(create.count('\n')) + 1);
        QVERIFY(numbers);
        // Viewing the properties must not fill the copy buffer.
        QVERIFY(!w->isCopied);
        QCOMPARE(sql->rows("show create table vt_table_a.props").value(0).value(1), create);
    }
};

// QTEST_MAIN runs the private slots in the order they are declared, each with its _data rows. The
// moc include is needed because the Q_OBJECT class is defined in this file.
QTEST_MAIN(TableActions)
#include "table_actions.moc"
