/*
 * Tests TfrmMain: its state on start, menu captions, shortcuts and context menus, the connected
 * and disconnected states, Exit, and the error box's text, title, Ok and Cancel. The tests read
 * the window's internals through w.ui and its public members. main() also serves as the entry of a
 * child process: with VT_ERRORBOX_CHILD set it runs no tests and shows the error box answered with
 * Cancel, and cancelEndsTheProgram checks the child's exit code.
 */
#include "Modal.h"
#include "forms/ErrorBox.h"
#include "forms/uMain.h"
#include "ui_uMain.h"
#include <QMessageBox>
#include <QProcess>
#include <QTest>

using namespace testsupport;

class MainWindowTest : public QObject {
    Q_OBJECT
private slots:
    void startState()
    {
        TfrmMain w;
        w.show();
        QCOMPARE(w.windowTitle(), QStringLiteral("Vorn Tallisk - Beta version"));
        QVERIFY(w.ui->tv->isHidden());
        QVERIFY(w.ui->pc->isHidden());
        QVERIFY(w.ui->Splitter1->isHidden());
        // The Database menu stays hidden until a connection is made.
        QVERIFY(!w.ui->mu20Db->menuAction()->isVisible());
        QVERIFY(w.ui->mu10Sistem->menuAction()->isVisible());
        QVERIFY(w.ui->mu30Help->menuAction()->isVisible());
        QVERIFY(w.ui->mu11Connect->isEnabled());
        QVERIFY(!w.ui->mu12Disconnect->isEnabled());
        QVERIFY(w.ui->sb->isVisible());
        QCOMPARE(w.statusPanel(0), QStringLiteral("version 1.0.9.0107 published @ www.vorntallisk.example"));
        QVERIFY(w.statusPanel(1).isEmpty());
        QVERIFY(w.statusPanel(2).isEmpty());
        QCOMPARE(w.ui->pc->currentIndex(), 0);
        QVERIFY(!w.isConnected);
        QVERIFY(!w.isCopied);
        // The paste counter starts at 1, not 0.
        QCOMPARE(w.pasteNo, 1);
        QVERIFY(w.objectMenu() == nullptr);
        QVERIFY(!w.pmtPaste->isEnabled());
    }

    void captionsAndShortcuts_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("shortcut");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("visible");
        QTest::newRow("connect") << "mu11Connect"
                                 << "&Connect"
                                 << "" << true << true;
        // Trailing spaces are part of some captions and are compared exactly.
        QTest::newRow("disconnect") << "mu12Disconnect"
                                    << "&Disconnect     "
                                    << "" << false << true;
        QTest::newRow("exit") << "mu13Exit"
                              << "E&xit"
                              << "" << true << true;
        QTest::newRow("run") << "mu21Run"
                             << "&Run SQL     "
                             << "Ctrl+F9" << true << true;
        // Open SQL is the one hidden item; its F9 shortcut is still expected.
        QTest::newRow("open") << "mu22open"
                              << "&Open SQL"
                              << "F9" << true << false;
        QTest::newRow("import") << "mu23Import"
                                << "&Import Data"
                                << "" << false << true;
        QTest::newRow("export") << "mu24Export"
                                << "&Export Data"
                                << "" << false << true;
        QTest::newRow("homepage") << "mu33Homepage"
                                  << "&Homepage"
                                  << "" << true << true;
        QTest::newRow("donation") << "mu32Donation"
                                  << "&Donation"
                                  << "" << true << true;
        QTest::newRow("about") << "mu31About"
                               << "&About     "
                               << "" << true << true;
    }
    void captionsAndShortcuts()
    {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QFETCH(QString, shortcut);
        QFETCH(bool, enabled);
        QFETCH(bool, visible);
        TfrmMain w;
        auto *a = w.findChild<QAction *>(name);
        QVERIFY2(a, qPrintable(name));
        QCOMPARE(a->text(), caption);
        QCOMPARE(a->shortcut().toString(), shortcut);
        QCOMPARE(a->isVisible(), visible);
        if (visible) // Qt reports a hidden action as disabled; F9 of the hidden one is tested with the editor
            QCOMPARE(a->isEnabled(), enabled);
    }

    void menuTitlesAndContextMenus()
    {
        TfrmMain w;
        QCOMPARE(w.ui->mu10Sistem->title(), QStringLiteral("&Sistem"));
        QCOMPARE(w.ui->mu20Db->title(), QStringLiteral("&Database"));
        QCOMPARE(w.ui->mu30Help->title(), QStringLiteral("&Help"));
        // Lists a menu's items in order, with each separator written as "-", so layout and
        // captions are checked together.
        auto texts = [](QMenu *m) {
            QStringList t;
            for (QAction *a : m->actions())
                t << (a->isSeparator() ? QStringLiteral("-") : a->text());
            return t;
        };
        QCOMPARE(texts(w.ui->mu10Sistem), (QStringList{"&Connect", "&Disconnect     ", "-", "E&xit"}));
        QCOMPARE(texts(w.ui->mu30Help), (QStringList{"&Homepage", "-", "&Donation", "-", "&About     "}));
        QCOMPARE(texts(w.pmDB), (QStringList{"New Database", "-", "Remove"}));
        QCOMPARE(texts(w.pmTabel), (QStringList{"&Add Table", "&Remove", "R&ename", "-", "&Copy", "&Paste", "-",
                                                "&Services ...", "-", "Pr&operties     "}));
        QCOMPARE(texts(w.MenuItem7), (QStringList{"&Check", "-", "&Analyze", "-", "&Repair", "-", "&Optimize     "}));
        QCOMPARE(texts(w.pmField), (QStringList{"New Field     ", "-", "Remove", "-", "Rename", "-", "Properties"}));
        // F2 is the only shortcut set on a context menu item here.
        QCOMPARE(w.pmfRename->shortcut(), QKeySequence(Qt::Key_F2));
    }

    void statePair()
    {
        TfrmMain w;
        w.show();
        w.setConnectedState();
        QVERIFY(w.ui->tv->isVisible());
        QVERIFY(w.ui->pc->isVisible());
        QVERIFY(w.ui->Splitter1->isVisible());
        QVERIFY(!w.ui->mu11Connect->isEnabled());
        QVERIFY(w.ui->mu12Disconnect->isEnabled());
        QVERIFY(w.ui->mu20Db->menuAction()->isVisible());
        // Panels 1 and 2 are filled so that setDisconnectedState clearing them can be seen.
        w.setStatusPanel(1, QStringLiteral("x"));
        w.setStatusPanel(2, QStringLiteral("y"));
        w.setDisconnectedState();
        QVERIFY(w.ui->tv->isHidden());
        QVERIFY(w.ui->pc->isHidden());
        QVERIFY(w.ui->DBMemo1->isHidden());
        QVERIFY(w.ui->mu11Connect->isEnabled());
        QVERIFY(!w.ui->mu12Disconnect->isEnabled());
        QVERIFY(!w.ui->mu20Db->menuAction()->isVisible());
        QVERIFY(w.statusPanel(1).isEmpty() && w.statusPanel(2).isEmpty());
        // Disconnecting leaves the same title as on start.
        QCOMPARE(w.windowTitle(), QStringLiteral("Vorn Tallisk - Beta version"));
    }

    void exitWhileDisconnectedClosesTheWindow()
    {
        TfrmMain w;
        w.show();
        QVERIFY(w.isVisible());
        // With no connection open, Exit closes the window without asking.
        w.ui->mu13Exit->trigger();
        QVERIFY(!w.isVisible());
        QVERIFY(!w.zc.isOpen());
    }

    void errorBoxText_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("first");
        // errorBoxText adds a full stop only when the message lacks one; an empty message becomes
        // "." and both get the same two fixed lines.
        QTest::newRow("no full stop") << "Table 'x' doesn't exist"
                                      << "Table 'x' doesn't exist.";
        QTest::newRow("full stop kept") << "Lost connection."
                                        << "Lost connection.";
        QTest::newRow("empty") << ""
                               << ".";
    }
    void errorBoxText()
    {
        QFETCH(QString, message);
        QFETCH(QString, first);
        QCOMPARE(forms::errorBoxText(message),
                 first + "\n\nPress Ok to ignore and risk data corruption.\nPress Cancel to kill the program.");
    }

    void errorBoxOkGoesOnAndCancelEnds()
    {
        int terminated = 0;
        // The counting handler takes the place of ending the program, so Cancel can be observed in
        // this process.
        forms::setTerminateHandler([&] { ++terminated; });
        BoxSeen seen;
        answerMessageBox(QStringLiteral("OK"), &seen);
        // guarded catches the exception and shows it in the error box; answering Ok returns with
        // the handler not called.
        forms::guarded([] { throw std::runtime_error("Boom"); });
        QVERIFY(seen.shown);
        QCOMPARE(seen.title, QStringLiteral("Vorn Tallisk - 1.0.Beta"));
        QCOMPARE(seen.icon, int(QMessageBox::Critical));
        QCOMPARE(seen.text, forms::errorBoxText(QStringLiteral("Boom")));
        QCOMPARE(terminated, 0);

        // Answered with Cancel this time, so the terminate handler must run exactly once.
        answerMessageBox(QStringLiteral("Cancel"));
        forms::showErrorBox(QStringLiteral("Boom"));
        QCOMPARE(terminated, 1);
    }

    void cancelEndsTheProgram()
    {
        // The real handler, in a child process: Cancel must end it at once with a failure code.
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VT_ERRORBOX_CHILD"), QStringLiteral("1"));
        p.setProcessEnvironment(env);
        // Starts this same executable with no arguments; the variable sends it down the child
        // branch of main().
        p.start(QCoreApplication::applicationFilePath(), {});
        // Waits up to 20 seconds; a child stuck on the box would fail here.
        QVERIFY(p.waitForFinished(20000));
        // Exit code 1 comes from the terminate handler, since the child's own return after the box
        // is 0.
        QCOMPARE(p.exitCode(), 1);
    }
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // No setTerminateHandler call is made in this branch, so Cancel meets the program's own
    // handler.
    if (qEnvironmentVariableIsSet("VT_ERRORBOX_CHILD")) {
        answerMessageBox(QStringLiteral("Cancel"));
        forms::showErrorBox(QStringLiteral("Boom"));
        return 0; // reached only when Cancel did not end the program
    }
    MainWindowTest t;
    // Runs the test slots only when not started as the child.
    return QTest::qExec(&t, argc, argv);
}
#include "main_window.moc"
