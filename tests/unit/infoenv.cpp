/*
 * Runs GetInfoEnv against a TempRegistry seeded per row and checks the folders and Windows family
 * it derives. Each seed names its key by a short tag, which seedAll maps to one of four registry
 * paths: the shell-folders key under the current user, and the others under the local machine.
 * lookup compares all eight fields as one list. wrongType expects a platform::RegistryError naming
 * the value when a number sits where text is read. readsOnly checks that the lookup leaves missing
 * keys absent.
 */
#include "platform/InfoEnv.h"
#include "platform/Registry.h"
#include "support/HelpFixtures.h"
#include <QDir>
#include <QTest>

using platform::Hive;
using testsupport::TempRegistry;

namespace {

const QString shellKey = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders");
const QString versionKey = QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion");
const QString setupKey = QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Setup");
const QString ntKey = QStringLiteral("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion");

// One registry value to seed: which key it goes under (by a short tag) and its content.
struct Seed {
    QString key; // "shell", "version", "setup", "nt"
    QString name;
    QVariant value;
};
using Seeds = QList<Seed>;

void seedAll(TempRegistry &reg, const Seeds &seeds)
{
    for (const Seed &s : seeds) {
        // Any tag other than the first three falls through to the nt key, so a misspelt tag seeds
        // there instead of failing.
        if (s.key == QLatin1String("shell"))
            reg.seed(Hive::CurrentUser, shellKey, s.name, s.value);
        else if (s.key == QLatin1String("version"))
            reg.seed(Hive::LocalMachine, versionKey, s.name, s.value);
        else if (s.key == QLatin1String("setup"))
            reg.seed(Hive::LocalMachine, setupKey, s.name, s.value);
        else
            reg.seed(Hive::LocalMachine, ntKey, s.name, s.value);
    }
}

// The fields in their declared order, so one comparison shows every difference at once.
QStringList fields(const TInfoEnv &e)
{
    return {e.windowsDir, e.systemDir,   e.commonFilesDir, e.programFilesDir,
            e.desktopDir, e.programsDir, e.tempDir,        e.osFamily};
}

// The rows derive the Windows folder from the Fonts value by dropping its last part, so
// C:\WINNT\Fonts gives C:\WINNT unless SystemRoot or WinDir overrides it.
const Seeds shellFolders{{"shell", "Desktop", "C:\\Users\\ann\\Desktop"},
                         {"shell", "Programs", "C:\\Users\\ann\\Start Menu\\Programs"},
                         {"shell", "Fonts", "C:\\WINNT\\Fonts"}};
const Seeds versionValues{{"version", "CommonFilesDir", "C:\\Program Files\\Common Files"},
                          {"version", "ProgramFilesDir", "C:\\Program Files"}};

} // namespace

Q_DECLARE_METATYPE(Seeds)

class InfoEnvTest : public QObject {
    Q_OBJECT
private slots:
    void lookup_data()
    {
        // Native separators make the expected temp path match the backslash form. The rows expect
        // a temp folder only when Fonts is seeded.
        const QString tmp = QDir::toNativeSeparators(QDir::tempPath());
        QTest::addColumn<Seeds>("seeds");
        QTest::addColumn<QStringList>(
            "expected"); // windows, system, common, programs, desktop, start menu, temp, family

        // An empty registry leaves every field empty rather than raising an error.
        QTest::newRow("nothing in the registry") << Seeds{} << QStringList{"", "", "", "", "", "", "", ""};

        // Under NT, SystemRoot replaces the Fonts-derived folder, and the system folder is
        // SystemRoot plus \System32.
        QTest::newRow("all present, NT") << (shellFolders + versionValues +
                                             Seeds{{"setup", "SourcePath", "D:\\"},
                                                   {"nt", "SystemRoot", "C:\\WINDOWS"}})
                                         << QStringList{"C:\\WINDOWS",
                                                        "C:\\WINDOWS\\System32",
                                                        "C:\\Program Files\\Common Files",
                                                        "C:\\Program Files",
                                                        "C:\\Users\\ann\\Desktop",
                                                        "C:\\Users\\ann\\Start Menu\\Programs",
                                                        tmp,
                                                        "NT"};

        // Without Fonts the temp folder stays empty, but SystemRoot still supplies the Windows and
        // system folders.
        QTest::newRow("Fonts missing: no temp folder, Windows folder from SystemRoot")
            << (Seeds{{"shell", "Desktop", "C:\\Desk"}} + Seeds{{"setup", "x", "y"}, {"nt", "SystemRoot", "C:\\WIN"}})
            << QStringList{"C:\\WIN", "C:\\WIN\\System32", "", "", "C:\\Desk", "", "", "NT"};

        QTest::newRow("Fonts missing and nothing later: Windows folder stays empty")
            << Seeds{{"shell", "Programs", "P"}} << QStringList{"", "", "", "", "", "P", "", ""};

        // A WinDir in Setup makes the family 98, and SysDir is taken as the system folder as
        // written.
        QTest::newRow("Setup with WinDir and SysDir: family 98, SystemRoot ignored")
            << (shellFolders + Seeds{{"setup", "WinDir", "C:\\WIN98"},
                                     {"setup", "SysDir", "C:\\WIN98\\SYSTEM"},
                                     {"nt", "SystemRoot", "C:\\WINNT"}})
            << QStringList{"C:\\WIN98",
                           "C:\\WIN98\\SYSTEM",
                           "",
                           "",
                           "C:\\Users\\ann\\Desktop",
                           "C:\\Users\\ann\\Start Menu\\Programs",
                           tmp,
                           "98"};

        QTest::newRow("Setup with WinDir but no SysDir: system folder empty")
            << Seeds{{"setup", "WinDir", "C:\\WIN98"}} << QStringList{"C:\\WIN98", "", "", "", "", "", "", "98"};

        // Setup without WinDir still gives NT. With no NT key, the Windows folder comes from Fonts
        // and the system folder stays empty.
        QTest::newRow("Setup without WinDir and no NT key: NT, Windows folder from Fonts")
            << (shellFolders + Seeds{{"setup", "SourcePath", "D:\\"}})
            << QStringList{"C:\\WINNT", "",  "", "", "C:\\Users\\ann\\Desktop", "C:\\Users\\ann\\Start Menu\\Programs",
                           tmp,         "NT"};

        QTest::newRow("Setup without WinDir, NT key without SystemRoot")
            << Seeds{{"setup", "SourcePath", "D:\\"}, {"nt", "CurrentVersion", "6.1"}}
            << QStringList{"", "", "", "", "", "", "", "NT"};

        // Without the Setup key, the family is empty and SystemRoot is not read, so the
        // Fonts-derived C:\WINNT stays.
        QTest::newRow("no Setup key: family empty, SystemRoot not used")
            << (shellFolders + versionValues + Seeds{{"nt", "SystemRoot", "C:\\WINDOWS"}})
            << QStringList{"C:\\WINNT",
                           "",
                           "C:\\Program Files\\Common Files",
                           "C:\\Program Files",
                           "C:\\Users\\ann\\Desktop",
                           "C:\\Users\\ann\\Start Menu\\Programs",
                           tmp,
                           ""};

        // A Fonts value too short to drop its own name from leaves the Windows folder empty, yet
        // the temp folder is still filled.
        QTest::newRow("Fonts shorter than its own name gives an empty Windows folder")
            << Seeds{{"shell", "Fonts", "Font"}} << QStringList{"", "", "", "", "", "", tmp, ""};
    }
    void lookup()
    {
        QFETCH(Seeds, seeds);
        QFETCH(QStringList, expected);
        TempRegistry reg;
        seedAll(reg, seeds);
        // fields() lists all eight results in order, so one comparison shows every mismatch.
        QCOMPARE(fields(GetInfoEnv()), expected);
    }

    // A value that holds a number where text is expected stops the lookup with the store's error.
    void wrongType_data()
    {
        QTest::addColumn<Seeds>("seeds");
        QTest::addColumn<QString>("message");
        // An integer seeded where text is read raises the error, which quotes the value's name.
        QTest::newRow("Fonts") << Seeds{{"shell", "Fonts", 7}} << "Invalid registry data type: \"Fonts\"";
        QTest::newRow("ProgramFilesDir") << (shellFolders + Seeds{{"version", "ProgramFilesDir", 1}})
                                         << "Invalid registry data type: \"ProgramFilesDir\"";
        // The row name states that SysDir is read without a prior test, so its wrong type reaches
        // the error.
        QTest::newRow("SysDir, read without a test") << Seeds{{"setup", "WinDir", "C:\\WIN98"}, {"setup", "SysDir", 3}}
                                                     << "Invalid registry data type: \"SysDir\"";
        QTest::newRow("SystemRoot") << Seeds{{"setup", "x", "y"}, {"nt", "SystemRoot", 0}}
                                    << "Invalid registry data type: \"SystemRoot\"";
    }
    void wrongType()
    {
        QFETCH(Seeds, seeds);
        QFETCH(QString, message);
        TempRegistry reg;
        seedAll(reg, seeds);
        // A lookup that returns normally fails the row; a thrown RegistryError is compared only by
        // its message.
        try {
            GetInfoEnv();
            QFAIL("no error raised");
        } catch (const platform::RegistryError &e) {
            QCOMPARE(e.message(), message);
        }
    }

    // The lookup only reads: keys that were missing are not created by it.
    void readsOnly()
    {
        // The temp registry starts empty; afterwards the Setup and shell keys still cannot be
        // opened, so the lookup created neither.
        TempRegistry reg;
        GetInfoEnv();
        platform::Registry r(Hive::LocalMachine);
        QVERIFY(!r.openKeyReadOnly(setupKey));
        platform::Registry u(Hive::CurrentUser);
        QVERIFY(!u.openKeyReadOnly(shellKey));
    }
};

// Unlike the other two files, this main creates an application object.
QTEST_MAIN(InfoEnvTest)
#include "infoenv.moc"
