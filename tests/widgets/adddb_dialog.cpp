// The new-database dialog: its starting state and what OK, Cancel and the close box hand back.
#include "forms/uAddDb.h"
#include "support/Modal.h"
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

class TestAddDbDialog : public QObject {
    Q_OBJECT
private slots:
    void startsFresh()
    {
        TfrmAddDb d;
        QVERIFY(!d.result().addDbOK);
        QCOMPARE(d.windowTitle(), QString("Add Database"));
        QCOMPARE(d.findChild<QGroupBox *>("GroupBox1")->title(), QString(" Description "));
        QCOMPARE(d.findChild<QLineEdit *>("Edit1")->text(), QString("newDb"));
        QCOMPARE(d.findChild<QPushButton *>("btOK")->text(), QString("&OK"));
        QCOMPARE(d.findChild<QPushButton *>("btCancel")->text(), QString("&Cancel"));
        // OK is not marked as the default button.
        QVERIFY(!d.findChild<QPushButton *>("btOK")->isDefault());
    }

    void answers_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("how"); // btOK, btCancel, close
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("name");
        QTest::newRow("OK") << "shop"
                            << "btOK" << true << "shop";
        // OK hands back the name exactly as typed, whether empty or with spaces and a backquote,
        // with no trimming or checking.
        QTest::newRow("OK with an empty name") << ""
                                               << "btOK" << true << "";
        QTest::newRow("OK keeps the text as typed") << " a`b "
                                                    << "btOK" << true << " a`b ";
        // The typed text is not handed back without OK.
        QTest::newRow("Cancel") << "other"
                                << "btCancel" << false << "";
        QTest::newRow("close box") << "other"
                                   << "close" << false << "";
    }
    void answers()
    {
        QFETCH(QString, typed);
        QFETCH(QString, how);
        // The handler is armed before ask() opens the dialog; it types into Edit1 and then ends
        // the dialog the way the row's "how" column names.
        testsupport::whenModal([&](QWidget *m) {
            m->findChild<QLineEdit *>("Edit1")->setText(typed);
            if (how == "close")
                m->close();
            else
                testsupport::clickButton(m, how);
        });
        // ask() runs the dialog modally with no owner and returns its Result.
        const TfrmAddDb::Result r = TfrmAddDb::ask(nullptr);
        // QTEST compares against the current row's column of that name, so "ok" and "name" need no
        // QFETCH.
        QTEST(r.addDbOK, "ok");
        QTEST(r.newDbName, "name");
    }
};

QTEST_MAIN(TestAddDbDialog)
#include "adddb_dialog.moc"
