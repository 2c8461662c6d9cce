/*
 * Tests the main window's Help menu: the homepage and donation items start a browser without
 * waiting for it, a missing opener or a wrong registry value shows the error box, and About opens
 * a new modal window on each use. Each test builds its TempRegistry, and FakePath where a browser
 * is involved, before the window and keeps them alive for the window's whole life. Boxes are
 * answered through answerMessageBox or whenModal, set up before the action is triggered, since a
 * modal box blocks inside trigger().
 */
#include "forms/ErrorBox.h"
#include "forms/uAbout.h"
#include "forms/uMain.h"
#include "support/HelpFixtures.h"
#include "support/Modal.h"
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QTest>

using namespace testsupport;
using platform::Hive;

namespace {
const QString homepage = QStringLiteral("http://www.vorntallisk.example");
const QString donation =
    QStringLiteral("https://payments.example.com/cgi-bin/webscr?cmd=_s-xclick&hosted_button_id=VT0107DONATE");
// The key under which wrongRegistryTypeShowsError seeds ProgramFilesDir with an integer instead of
// text.
const QString versionKey = QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion");
} // namespace

class HelpMenuTest : public QObject {
    Q_OBJECT
private slots:
    // Each web item hands its address to the browser and returns while the browser still runs.
    void webPages_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("address");
        QTest::newRow("homepage") << "mu33Homepage" << homepage;
        QTest::newRow("donation") << "mu32Donation" << donation;
    }
    void webPages()
    {
        QFETCH(QString, item);
        QFETCH(QString, address);
        TempRegistry reg;
        FakePath path;
        path.installOpener(3);
        TfrmMain w;
        w.show();
        w.findChild<QAction *>(item)->trigger();
        // The done file is still missing right after trigger(), so the action returned before the
        // opener finished.
        QVERIFY(!QFile::exists(path.doneFile()));
        // Polls for up to 10 seconds until the opener has recorded a "1" followed by the item's
        // address.
        QTRY_COMPARE_WITH_TIMEOUT(path.recorded(), (QStringList{"1", address}), 10000);
        // Still not done once the address is recorded, so the opener was still running while the
        // test went on.
        QVERIFY(!QFile::exists(path.doneFile()));
        QVERIFY(QApplication::activeModalWidget() == nullptr);
    }

    void browserMissingShowsError()
    {
        TempRegistry reg;
        FakePath path; // no opener anywhere on PATH
        TfrmMain w;
        w.show();
        BoxSeen seen;
        // Registered before the trigger because the error box blocks inside trigger() until
        // answered.
        answerMessageBox("OK", &seen);
        w.findChild<QAction *>("mu33Homepage")->trigger();
        QVERIFY(seen.shown);
        QCOMPARE(seen.title, forms::appTitle());
        QCOMPARE(seen.text, forms::errorBoxText("Failed to execute xdg-open " + homepage + " : 2"));
    }

    // A broken folder value ends the action before any browser starts.
    void wrongRegistryTypeShowsError()
    {
        TempRegistry reg;
        // An integer where the action reads a folder path; the expected error names this value.
        reg.seed(Hive::LocalMachine, versionKey, "ProgramFilesDir", 5);
        FakePath path;
        path.installOpener(0);
        TfrmMain w;
        w.show();
        BoxSeen seen;
        answerMessageBox("OK", &seen);
        w.findChild<QAction *>("mu32Donation")->trigger();
        QVERIFY(seen.shown);
        QCOMPARE(seen.text, forms::errorBoxText("Invalid registry data type: \"ProgramFilesDir\""));
        // Gives any browser that did start time to record; an empty record afterwards shows that
        // none started.
        QTest::qWait(300);
        QVERIFY(path.recorded().isEmpty());
    }

    // Every use shows a fresh About window, modal over the main window.
    void aboutTwice()
    {
        TempRegistry reg;
        TfrmMain w;
        w.show();
        for (int i = 0; i < 2; ++i) {
            TfrmAbout *about = nullptr;
            QWidget *owner = nullptr;
            // usedBefore starts true, so the check on it also fails when the callback never ran.
            bool newest = false, usedBefore = true;
            whenModal([&](QWidget *m) {
                about = qobject_cast<TfrmAbout *>(m);
                owner = m->parentWidget();
                // The frmAbout pointer must point at the window being shown, not at an earlier
                // one.
                newest = frmAbout.data() == about;
                usedBefore = m->property("usedBefore").isValid();
                // Marks the window; if the second use reused it, usedBefore would be found set.
                m->setProperty("usedBefore", true);
                m->close(); // the close box
            });
            w.findChild<QAction *>("mu31About")->trigger();
            QVERIFY(about);
            QCOMPARE(owner, &w);
            QVERIFY(newest);
            QVERIFY(!usedBefore);
            QVERIFY(QApplication::activeModalWidget() == nullptr);
        }
    }
};

QTEST_MAIN(HelpMenuTest)
#include "help.moc"
