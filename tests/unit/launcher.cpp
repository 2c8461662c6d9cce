/*
 * Tests how platform::browserLaunch builds the program, the argument list and the shown command
 * line for opening an address, and how platform::startDetached reports a failed start and returns
 * without waiting. The data rows cover two hosts. On the Windows host the browser path is built
 * from the program-files folder. On the desktop host the found opener is used, or the bare name
 * xdg-open when none was found. FakePath replaces the search path with a temporary folder, so
 * findUrlOpener sees only what each test puts there.
 */
#include "platform/Launcher.h"
#include "support/HelpFixtures.h"
#include <QFile>
#include <QTest>

using platform::BrowserHost;
using platform::Launch;
using testsupport::FakePath;

namespace {
// The address holds '&' and '=' so the rows can show that it stays one argument and is added to
// the command line without quotes.
const QString donation =
    QStringLiteral("https://payments.example.com/cgi-bin/webscr?cmd=_s-xclick&hosted_button_id=VT0107DONATE");
}

class LauncherTest : public QObject {
    Q_OBJECT
private slots:
    // The rows check the quoting of the shown command line: the program is wrapped in double
    // quotes only when its path holds a blank. On the Windows host the opener column plays no
    // part, as the second row passes an opener that never reaches the result.
    void browserLaunch_data()
    {
        QTest::addColumn<int>("host");
        QTest::addColumn<QString>("programFiles");
        QTest::addColumn<QString>("opener");
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("commandLine");
        // BrowserHost goes through the table as an int because the host column is declared int;
        // the test converts it back before the call.
        const int win = int(BrowserHost::Windows), desk = int(BrowserHost::Desktop);
        QTest::newRow("windows, folder with blanks")
            << win << "C:\\Program Files"
            << ""
            << "C:\\Program Files\\internet explorer\\iexplore.exe"
            << "\"C:\\Program Files\\internet explorer\\iexplore.exe\" " + donation;
        // With an empty program-files folder, only the relative browser path is left, and it is
        // quoted because "internet explorer" holds a blank.
        QTest::newRow("windows, no program-files folder") << win << ""
                                                          << "/usr/bin/xdg-open"
                                                          << "\\internet explorer\\iexplore.exe"
                                                          << "\"\\internet explorer\\iexplore.exe\" " + donation;
        QTest::newRow("desktop, opener found") << desk << "C:\\Program Files"
                                               << "/usr/bin/xdg-open"
                                               << "/usr/bin/xdg-open"
                                               << "/usr/bin/xdg-open " + donation;
        QTest::newRow("desktop, opener in a folder with a blank") << desk << ""
                                                                  << "/opt/my tools/xdg-open"
                                                                  << "/opt/my tools/xdg-open"
                                                                  << "\"/opt/my tools/xdg-open\" " + donation;
        // When no opener was found, the bare name xdg-open is used and left to the search path
        // when the program starts.
        QTest::newRow("desktop, no opener") << desk << ""
                                            << ""
                                            << "xdg-open"
                                            << "xdg-open " + donation;
    }
    void browserLaunch()
    {
        QFETCH(int, host);
        QFETCH(QString, programFiles);
        QFETCH(QString, opener);
        QFETCH(QString, program);
        QFETCH(QString, commandLine);
        const Launch l = platform::browserLaunch(BrowserHost(host), programFiles, opener, donation);
        QCOMPARE(l.program, program);
        QCOMPARE(l.arguments, QStringList{donation}); // the address stays one argument, '&' and all
        QCOMPARE(l.commandLine, commandLine);
    }

    // With an empty search path the fallback name cannot be started, and the message repeats the
    // command line followed by the error code of the failed start.
    void openerNotOnPath()
    {
        FakePath path; // empty folder
        QVERIFY(platform::findUrlOpener().isEmpty());
        const Launch l = platform::browserLaunch(BrowserHost::Desktop, "", platform::findUrlOpener(),
                                                 "http://www.vorntallisk.example");
        try {
            platform::startDetached(l);
            QFAIL("no error raised");
        } catch (const platform::LaunchError &e) {
            QCOMPARE(e.message(), QStringLiteral("Failed to execute xdg-open http://www.vorntallisk.example : 2"));
        }
    }

    // A file that exists but has no execute bit is refused when started; the Launch is built by
    // hand, so browserLaunch plays no part here.
    void programNotExecutable()
    {
        FakePath path;
        QFile f(path.binDir() + "/plain");
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        // Launch is filled in field order: program, arguments, command line.
        const Launch l{f.fileName(), {"x"}, f.fileName() + " x"};
        try {
            platform::startDetached(l);
            QFAIL("no error raised");
        } catch (const platform::LaunchError &e) {
            QCOMPARE(e.message(), QStringLiteral("Failed to execute %1 x : 13").arg(f.fileName()));
        }
    }

    // The opener gets the address as its one argument (no shell splits it at '&') and the start
    // returns while the opener is still running.
    void startsWithoutWaiting()
    {
        FakePath path;
        path.installOpener(3);
        QCOMPARE(platform::findUrlOpener(), path.openerPath());
        platform::startDetached(platform::browserLaunch(BrowserHost::Desktop, "", platform::findUrlOpener(), donation));
        // The done file is checked both before and after the recording appears. Its absence once
        // the arguments are recorded shows the opener is still running, so startDetached did not
        // wait for it to end.
        QVERIFY(!QFile::exists(path.doneFile()));
        // The recording should show a single argument holding the whole address. QTRY polls for up
        // to ten seconds because the detached opener runs on its own schedule.
        QTRY_COMPARE_WITH_TIMEOUT(path.recorded(), (QStringList{"1", donation}), 10000);
        QVERIFY(!QFile::exists(path.doneFile()));
    }
};

QTEST_MAIN(LauncherTest)
#include "launcher.moc"
