// Adding, changing, renaming and dropping columns from the column list, through a connected
// main window; the tree must keep showing the table's columns as the server has them.
#include "db/Quote.h"
#include "forms/ColumnStatements.h"
#include "forms/ErrorBox.h"
#include "forms/StringGrid.h"
#include "forms/uAddfield.h"
#include "forms/uMain.h"
#include "support/MainWindowFixture.h"
#include "support/Modal.h"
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
const QString kDb = QStringLiteral("vt_field_a");

const QStringList kTable = {
    "create table `vt_field_a`.`t` (c1 int auto_increment primary key comment 'the key', "
    "c2 varchar(10) default 'x''y', c3 int null, c4 int not null default 5, c5 datetime null)",
    "insert into `vt_field_a`.`t` (c2, c3, c4, c5) values ('a', 1, 2, '2024-02-03 04:05:06')",
    "create table `vt_field_a`.`one` (only_col int)",
};

QStringList comboItems(QComboBox *c)
{
    QStringList out;
    for (int i = 0; i < c->count(); ++i)
        out << c->itemText(i);
    return out;
}
} // namespace

class ColumnActions : public QObject {
    Q_OBJECT

    std::unique_ptr<ScopedAccount> account;
    std::unique_ptr<SandboxSql> sql;
    std::unique_ptr<TfrmMain> w;

    StringGrid *grid() { return ui(*w).sgObject; }
    QStringList gridNames() { return testsupport::gridNames(*w); }
    QStringList serverColumns(const QString &t = "t")
    {
        return sql->column("show columns from " + db::quoteIdent(t) + " from " + db::quoteIdent(kDb));
    }
    QStringList treeColumns(const QString &t = "t") { return childTexts(nodeAt(*w, {kDb, t})); }
    // Every cell of show full columns but the name and privileges, keyed by position.
    QList<QStringList> definitions(const QString &t = "t")
    {
        QList<QStringList> out;
        for (QStringList row :
             sql->rows("show full columns from " + db::quoteIdent(t) + " from " + db::quoteIdent(kDb))) {
            row.removeAt(7); // Privileges
            row.removeAt(0); // Field
            out << row;
        }
        return out;
    }

    void reset(const QString &table = "t")
    {
        sql->exec("drop database if exists " + db::quoteIdent(kDb));
        sql->exec("create database " + db::quoteIdent(kDb));
        sql->execAll(kTable);
        w = std::make_unique<TfrmMain>();
        QVERIFY(connectMain(*w, account->profile()));
        selectNode(*w, nodeAt(*w, {kDb, table}));
        QCOMPARE(w->nodeLevel, 2);
        QCOMPARE(w->curTable, table);
        QCOMPARE(treeColumns(table), serverColumns(table));
    }
    void pickRow(const QString &column)
    {
        const int r = int(gridNames().indexOf(column)) + 1;
        QVERIFY2(r > 0, qPrintable(column + " not listed: " + gridNames().join(',')));
        grid()->setCurrentCell(0, r);
        w->pmFieldPopup();
    }
    // Runs a field-dialog action; `fill` answers the dialog as a user would, then OK is pressed.
    QList<BoxWatcher::Box> fieldDialog(QAction *action, std::function<void(TfrmAddField *)> fill,
                                       const QString &button = "btOK")
    {
        whenModal([=](QWidget *m) {
            auto *d = qobject_cast<TfrmAddField *>(m);
            QVERIFY(d);
            fill(d);
            clickButton(d, button);
        });
        return boxesDuring([action] { action->trigger(); });
    }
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
        return boxesDuring([this] { w->pmfRemove->trigger(); }, answer);
    }

private slots:
    void initTestCase()
    {
        isolateProfileStore();
        forms::setTerminateHandler([] { QFAIL("the error box was cancelled"); });
        sql = std::make_unique<SandboxSql>();
        account = std::make_unique<ScopedAccount>("vt_field_user", "vt-field-pw", "vt\\_field\\_%");
    }
    void cleanupTestCase()
    {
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
        QCOMPARE(offered, (QStringList{"First", "After Field c1", "After Field c2", "After Field c3", "After Field c4",
                                       "After Field c5"}));
        QCOMPARE(preselected, 5);
        QCOMPARE(serverColumns(), (QStringList{"n1", "c1", "c2", "c3", "c4", "c5"}));
        QCOMPARE(treeColumns(), serverColumns());
        QCOMPARE(gridNames(), serverColumns());
        QCOMPARE(w->statusPanel(2), QString("alter table `vt_field_a`.`t` add column `n1` VarChar(255) first"));

        // After the k-th column, with a name that needs quoting.
        fieldDialog(w->pmfNew, [&](TfrmAddField *d) {
            d->findChild<QComboBox *>("cbPos")->setCurrentIndex(3); // After Field c2
            d->findChild<QLineEdit *>("edName")->setText("n`2");
            auto *type = d->findChild<QComboBox *>("cbType");
            type->setCurrentIndex(type->findText("Int"));
            d->cbTypeChange();
            d->findChild<QCheckBox *>("cbNull")->setChecked(false);
            d->findChild<QRadioButton *>("rbD2")->setChecked(true);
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
        fieldDialog(w->pmfProperties, [&](TfrmAddField *d) {
            caption = d->windowTitle();
            auto *pos = d->findChild<QComboBox *>("cbPos");
            offered = comboItems(pos);
            preselected = pos->currentIndex();
            QCOMPARE(d->findChild<QLineEdit *>("edName")->text(), QString("c2"));
            pos->setCurrentIndex(4);
        });
        QCOMPARE(caption, QString("Field Properties"));
        QCOMPARE(offered,
                 (QStringList{"First", "After Field c1", "After Field c2", "After Field c3", "After Field c4"}));
        QCOMPARE(preselected, 1);
        QCOMPARE(serverColumns(), (QStringList{"c1", "c3", "c4", "c2", "c5"}));
        QCOMPARE(treeColumns(), serverColumns());
        QCOMPARE(w->statusPanel(2), QString("alter table `vt_field_a`.`t` change `c2` `c2` VarChar(10) After `c4`"));
        QCOMPARE(sql->value("select c2 from `vt_field_a`.`t`"), QString("a"));

        // Backward: c5 after c1.
        pickRow("c5");
        fieldDialog(w->pmfProperties, [](TfrmAddField *d) { d->findChild<QComboBox *>("cbPos")->setCurrentIndex(1); });
        QCOMPARE(serverColumns(), (QStringList{"c1", "c5", "c3", "c4", "c2"}));
        QCOMPARE(treeColumns(), serverColumns());

        // To the front, and renamed on the way.
        pickRow("c4");
        fieldDialog(w->pmfProperties, [](TfrmAddField *d) {
            d->findChild<QComboBox *>("cbPos")->setCurrentIndex(0);
            d->findChild<QLineEdit *>("edName")->setText("c4new");
        });
        QCOMPARE(serverColumns(), (QStringList{"c4new", "c1", "c5", "c3", "c2"}));
        QCOMPARE(treeColumns(), serverColumns());

        // The preselected place leaves it where it is.
        pickRow("c3");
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
    void propertiesKeepTheDefinition()
    {
        QFETCH(QString, column);
        reset();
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
        auto boxes = rename("k1", &caption, &label);
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.value(0).text));
        QCOMPARE(caption, QString("Field name"));
        QCOMPARE(label, QString("New Field"));
        for (const auto &[from, to] :
             {std::pair<QString, QString>{"c2", "k`2"}, {"c3", "k3"}, {"c4", "k4"}, {"c5", "k5"}}) {
            pickRow(from);
            rename(to);
        }
        QCOMPARE(serverColumns(), (QStringList{"k1", "k`2", "k3", "k4", "k5"}));
        QCOMPARE(treeColumns(), serverColumns());
        QCOMPARE(gridNames(), serverColumns());
        QCOMPARE(definitions(), before);
        QCOMPARE(w->statusPanel(2), QString("t table selected")); // rename leaves the status bar alone
    }

    // Servers without "rename column" get a CHANGE that repeats the whole definition.
    void changeFormKeepsTheDefinition()
    {
        reset();
        sql->execAll({"create table `vt_field_a`.`k` (a int unsigned zerofill not null auto_increment comment 'it''s', "
                      "b varchar(10) collate utf8mb4_bin not null default '', c varchar(10) default 'NULL', "
                      "d timestamp not null default current_timestamp on update current_timestamp, "
                      "e bit(3) default b'101', f enum('x','y') not null default 'y', g decimal(5,2) default 1.50, "
                      "h text, key(a))"});
        const auto before = definitions("k");
        for (const QString col : {"a", "b", "c", "d", "e", "f", "g", "h"}) {
            const QString stmt = buildRenameStatement(sql->connection(), kDb, "k", col, col + "_new", false);
            QVERIFY2(stmt.contains(" change "), qPrintable(stmt));
            sql->exec(stmt);
        }
        QCOMPARE(definitions("k"), before);
        QCOMPARE(sql->column("show columns from `k` from `vt_field_a`"),
                 (QStringList{"a_new", "b_new", "c_new", "d_new", "e_new", "f_new", "g_new", "h_new"}));
        QVERIFY_THROWS_EXCEPTION(std::exception, buildRenameStatement(sql->connection(), kDb, "k", "gone", "x", false));
    }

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

    void refusedStatementsLeaveTheTree()
    {
        // Dropping a table's only column.
        reset("one");
        pickRow("only_col");
        auto removed = remove("Yes");
        QCOMPARE(removed.size(), 2);
        QCOMPARE(removed[1].icon, int(QMessageBox::Critical));
        QCOMPARE(treeColumns("one"), QStringList{"only_col"});

        // Renaming to a name the table already has.
        reset();
        const QString panel = w->statusPanel(2);
        pickRow("c2");
        auto boxes = rename("c3");
        QCOMPARE(boxes.size(), 1);
        QVERIFY2(boxes[0].text.contains("Duplicate column"), qPrintable(boxes[0].text));
        QCOMPARE(treeColumns(), (QStringList{"c1", "c2", "c3", "c4", "c5"}));

        // Properties with a default the type cannot take.
        pickRow("c2");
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

    void onlyAtTableLevel()
    {
        reset();
        pickRow("c1");
        selectNode(*w, nodeAt(*w, {kDb}));
        QCOMPARE(w->nodeLevel, 1);
        QVERIFY(remove("Yes").isEmpty());
        BoxWatcher boxes("Yes");
        w->pmfRemoveClick();
        w->pmfRenameClick();
        QVERIFY(boxes.boxes().isEmpty());
        QVERIFY(!QApplication::activeModalWidget());
        QCOMPARE(serverColumns(), (QStringList{"c1", "c2", "c3", "c4", "c5"}));
    }
};

QTEST_MAIN(ColumnActions)
#include "column_actions.moc"
