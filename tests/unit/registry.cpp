/*
 * Tests Registry, which keeps registry-style keys and typed values in an INI store file. A key
 * path of the form Software, organisation, application selects the key. Text is stored as it is,
 * numbers as dword tags, and value names match without regard to ASCII case. Each write is saved
 * at once unless it is gathered between beginChanges and commitChanges, and a refused save leaves
 * both the file and the values in memory as they were. Other tests cover damaged or hand-edited
 * files, private modes for the file and its folder, stores behind a link, two writers and a reader
 * running alongside a writer.
 */
#include "platform/Registry.h"
#include "Profiles.h"
#include <QFile>
#include <QtTest>
#include <atomic>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using platform::Hive;
using platform::Registry;
using platform::RegistryError;

namespace {
// The key most tests open; under the current-user hive it maps to store.storeFile(), as fileName()
// confirms in the first test.
const QString kKey = QStringLiteral("Software\\Merovia Lab\\Quenbrook");

// Returns an empty array when the file cannot be opened, so a missing file compares equal to empty
// content.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// Makes the parent folders first. A failing QVERIFY here returns only from this helper, so the
// calling test carries on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// The permission bits of a file or folder.
int modeOf(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}

// Returns the message of any RegistryError that f throws, or the sentinel "<no error>", which a
// comparison can use to show that a call threw nothing.
QString errorOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const RegistryError &e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}
} // namespace

class RegistryTest : public QObject {
    Q_OBJECT
private slots:
    void openingCreatesTheKeyOnlyWhenAllowed();
    void textsReadBackUnchanged_data();
    void textsReadBackUnchanged();
    void numbersReadBackUnchanged_data();
    void numbersReadBackUnchanged();
    void typesStayApartOnDisk();
    void wrongTypeAndMissingValues();
    void namesIgnoreAsciiCaseAndKeepTheirSpelling();
    void deleteValue();
    void readOnlyKeyRefusesWrites();
    void subKeysAndHivesAreSeparate();
    void damagedFileIsRefusedAndKeptAsItWas_data();
    void damagedFileIsRefusedAndKeptAsItWas();
    void twoWritersKeepEachOthersValues();
    void storeIsPrivateToItsUser();
    void refusedWriteLeavesTheFileAsItIs();
    void storeKeptBehindALinkStaysALink();
    void linesThatAreNotSettingsAreLeftOut_data();
    void linesThatAreNotSettingsAreLeftOut();
    void changesReachTheFileTogether();
    void existingStoreFolderIsMadePrivate();
    void readerNeverSeesAPartialStore();
};

void RegistryTest::openingCreatesTheKeyOnlyWhenAllowed()
{
    testsupport::TempProfileStore store;
    Registry reg;
    // Before anything exists, neither a read-only open nor an open without create succeeds, and no
    // file appears; only an open with create allowed makes the file.
    QVERIFY(!reg.openKeyReadOnly(kKey));
    QVERIFY(!reg.openKey(kKey, false));
    QVERIFY(!QFile::exists(store.storeFile()));
    QVERIFY(reg.openKey(kKey, true));
    QVERIFY(QFile::exists(store.storeFile()));
    QCOMPARE(reg.fileName(), store.storeFile());
    reg.closeKey();
    QVERIFY(reg.openKeyReadOnly(kKey));
    // The new key opens read-only and holds no values yet.
    QVERIFY(!reg.valueExists(QStringLiteral("jmlConnection")));

    // Paths that do not name an organisation and application key.
    for (const QString &bad : {QStringLiteral("Software\\Merovia Lab"), QStringLiteral("Hardware\\A\\B"),
                               QStringLiteral("Software\\..\\B"), QString()})
        QVERIFY2(!reg.openKey(bad, true), qPrintable(bad));
}

void RegistryTest::textsReadBackUnchanged_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    QTest::newRow("port") << QStringLiteral("3306");
    QTest::newRow("non-ascii") << QStringLiteral("Łódź – 日本語 ünï 😀");
    // A trailing zero character must survive the round trip. The next rows look like type tags or
    // Qt's variant syntax and must still come back as plain text.
    QTest::newRow("ends in a zero character") << QStringLiteral("abc") + QChar(0);
    QTest::newRow("looks like a number tag") << QStringLiteral("dword:00000005");
    QTest::newRow("looks like a text tag") << QStringLiteral("sz:x");
    QTest::newRow("leading at") << QStringLiteral("@Variant(x)");
    // Holds INI special characters: a leading blank, a comma, a semicolon, '=', brackets, '#',
    // double quotes, a backslash and a newline.
    QTest::newRow("ini specials") << QStringLiteral(" a, b; c = [d] #e \"f\" \\g\n");
}

void RegistryTest::textsReadBackUnchanged()
{
    QFETCH(QString, text);
    testsupport::TempProfileStore store;
    {
        Registry reg;
        QVERIFY(reg.openKey(kKey, true));
        reg.writeString(QStringLiteral("Value"), text);
    }
    Registry reg;
    QVERIFY(reg.openKeyReadOnly(kKey));
    QVERIFY(reg.valueExists(QStringLiteral("Value")));
    QCOMPARE(reg.readString(QStringLiteral("Value")), text);
    // Text read as a number is an error of data type, not a missing value.
    QCOMPARE(errorOf([&] { reg.readInteger(QStringLiteral("Value")); }),
             QStringLiteral("Invalid registry data type: \"Value\""));
}

void RegistryTest::numbersReadBackUnchanged_data()
{
    QTest::addColumn<int>("number");
    // Both ends of the int range are included, with -1, so the dword form is seen to carry every
    // signed 32-bit value.
    for (int n : {0, 1, 10, -1, INT_MAX, INT_MIN})
        QTest::newRow(qPrintable(QString::number(n))) << n;
}

void RegistryTest::numbersReadBackUnchanged()
{
    QFETCH(int, number);
    testsupport::TempProfileStore store;
    {
        Registry reg;
        QVERIFY(reg.openKey(kKey, true));
        reg.writeInteger(QStringLiteral("jmlConnection"), number);
    }
    Registry reg;
    QVERIFY(reg.openKeyReadOnly(kKey));
    QCOMPARE(reg.readInteger(QStringLiteral("jmlConnection")), number);
    QCOMPARE(errorOf([&] { reg.readString(QStringLiteral("jmlConnection")); }),
             QStringLiteral("Invalid registry data type: \"jmlConnection\""));
}

void RegistryTest::typesStayApartOnDisk()
{
    // A number and a text with the same digits must stay distinguishable in the file itself.
    testsupport::TempProfileStore store;
    {
        Registry reg;
        QVERIFY(reg.openKey(kKey, true));
        reg.writeInteger(QStringLiteral("Number"), 5);
        reg.writeString(QStringLiteral("Text"), QStringLiteral("5"));
    }
    const QByteArray ini = fileBytes(store.storeFile());
    // The number 5 is stored as dword:00000005, eight hex digits after the tag, while the text "5"
    // is stored bare.
    QVERIFY2(ini.contains("Number=dword:00000005"), ini.constData());
    QVERIFY2(ini.contains("Text=5"), ini.constData());
}

void RegistryTest::wrongTypeAndMissingValues()
{
    testsupport::TempProfileStore store;
    // Written by hand: an untagged number is a text, a broken tag an unreadable number, a list no type we know.
    writeFile(store.storeFile(), "[General]\nPlain=7\nBroken=dword:xyz\nList=a, b\n");
    Registry reg;
    QVERIFY(reg.openKey(kKey, true));
    // A missing value reads as empty text, but reading it as a number raises an error.
    QCOMPARE(reg.readString(QStringLiteral("Missing")), QString());
    QCOMPARE(errorOf([&] { reg.readInteger(QStringLiteral("Missing")); }),
             QStringLiteral("Failed to get data for value \"Missing\""));
    QCOMPARE(errorOf([&] { reg.readInteger(QStringLiteral("Plain")); }),
             QStringLiteral("Invalid registry data type: \"Plain\""));
    // A broken tag is reported as failed data, not as a wrong type.
    QCOMPARE(errorOf([&] { reg.readInteger(QStringLiteral("Broken")); }),
             QStringLiteral("Failed to get data for value \"Broken\""));
    QCOMPARE(errorOf([&] { reg.readString(QStringLiteral("List")); }),
             QStringLiteral("Invalid registry data type: \"List\""));
    // The untagged Plain still reads as text.
    QCOMPARE(reg.readString(QStringLiteral("Plain")), QStringLiteral("7"));
}

void RegistryTest::namesIgnoreAsciiCaseAndKeepTheirSpelling()
{
    testsupport::TempProfileStore store;
    {
        Registry reg;
        QVERIFY(reg.openKey(kKey, true));
        reg.writeString(QStringLiteral("Nama1"), QStringLiteral("first"));
        // Writing NAMA1 replaces the value of Nama1, yet the file keeps the spelling of the first
        // write, as the check at the end shows.
        reg.writeString(QStringLiteral("NAMA1"), QStringLiteral("second"));
        reg.writeInteger(QStringLiteral("jmlconnection"), 3);
        reg.writeInteger(QStringLiteral("JmlConnection"), 4);
        QVERIFY(reg.valueExists(QStringLiteral("nama1")));
        QCOMPARE(reg.readString(QStringLiteral("nAmA1")), QStringLiteral("second"));
        QCOMPARE(reg.readInteger(QStringLiteral("JMLCONNECTION")), 4);
        // Only ASCII letters fold.
        reg.writeString(QStringLiteral("É"), QStringLiteral("upper"));
        QVERIFY(!reg.valueExists(QStringLiteral("é")));
    }
    const QByteArray ini = fileBytes(store.storeFile());
    QVERIFY2(ini.contains("Nama1=second") && !ini.contains("NAMA1"), ini.constData());
    QVERIFY2(ini.contains("jmlconnection=") && !ini.contains("JmlConnection"), ini.constData());
}

void RegistryTest::deleteValue()
{
    testsupport::TempProfileStore store;
    Registry reg;
    QVERIFY(reg.openKey(kKey, true));
    reg.writeString(QStringLiteral("LastLogin1"), QStringLiteral("x"));
    // Delete also ignores case; a second delete of a value that is gone returns false.
    QVERIFY(reg.deleteValue(QStringLiteral("LASTLOGIN1")));
    QVERIFY(!reg.valueExists(QStringLiteral("LastLogin1")));
    QVERIFY(!reg.deleteValue(QStringLiteral("LastLogin1")));
    reg.closeKey();
    // Once the key is closed, the file holds no trace of the value.
    QVERIFY(!fileBytes(store.storeFile()).contains("LastLogin1"));
}

void RegistryTest::readOnlyKeyRefusesWrites()
{
    testsupport::TempProfileStore store;
    {
        Registry reg;
        QVERIFY(reg.openKey(kKey, true));
        reg.writeString(QStringLiteral("A"), QStringLiteral("1"));
    }
    Registry reg;
    QVERIFY(reg.openKeyReadOnly(kKey));
    // On a read-only key, writes throw the same set-data error as on a key that was never opened,
    // while deleteValue only returns false.
    QCOMPARE(errorOf([&] { reg.writeString(QStringLiteral("A"), QStringLiteral("2")); }),
             QStringLiteral("Failed to set data for value \"A\""));
    QCOMPARE(errorOf([&] { reg.writeInteger(QStringLiteral("B"), 2); }),
             QStringLiteral("Failed to set data for value \"B\""));
    QVERIFY(!reg.deleteValue(QStringLiteral("A")));
    QCOMPARE(reg.readString(QStringLiteral("A")), QStringLiteral("1"));
    // No key open at all.
    Registry closed;
    QCOMPARE(errorOf([&] { closed.writeString(QStringLiteral("A"), QString()); }),
             QStringLiteral("Failed to set data for value \"A\""));
}

void RegistryTest::subKeysAndHivesAreSeparate()
{
    testsupport::TempProfileStore store;
    {
        // A four-part key path under the local-machine hive. Reading it back with other casing in
        // the root and last parts still finds it.
        Registry reg(Hive::LocalMachine);
        QVERIFY(reg.openKey(QStringLiteral("Software\\Vendor\\Tool\\Setup"), true));
        reg.writeString(QStringLiteral("Folder"), QStringLiteral("/opt/tool"));
    }
    Registry reg(Hive::LocalMachine);
    QVERIFY(reg.openKeyReadOnly(QStringLiteral("SOFTWARE\\Vendor\\Tool\\setup")));
    QCOMPARE(reg.readString(QStringLiteral("folder")), QStringLiteral("/opt/tool"));
    // A sibling key is not created by a read-only open, and the current-user hive does not see
    // local-machine keys.
    QVERIFY(!reg.openKeyReadOnly(QStringLiteral("Software\\Vendor\\Tool\\Other")));
    Registry user(Hive::CurrentUser);
    QVERIFY(!user.openKeyReadOnly(QStringLiteral("Software\\Vendor\\Tool\\Setup")));
}

void RegistryTest::damagedFileIsRefusedAndKeptAsItWas_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");
    // The explicit length 17 keeps the bytes after the leading zero byte, which a plain C string
    // would cut off.
    QTest::newRow("binary") << QByteArray("\x00\x01\xff\xfe garbage [[[\n=\n", 17) << QStringLiteral("is damaged");
    // A UTF-8 lead byte that is not followed by a continuation byte.
    QTest::newRow("broken utf-8") << QByteArray("[General]\nNama1=\xc3\x28\n") << QStringLiteral("is damaged");
    // An empty byte array marks the row where a folder is made in the store file's place.
    QTest::newRow("a folder in its place") << QByteArray() << QStringLiteral("cannot be read");
}

void RegistryTest::damagedFileIsRefusedAndKeptAsItWas()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    testsupport::TempProfileStore store;
    if (bytes.isEmpty())
        QVERIFY(QDir().mkpath(store.storeFile()));
    else
        writeFile(store.storeFile(), bytes);

    // With either create mode, the message names the file and the kind of damage, and the key is
    // not left open for writing.
    for (bool canCreate : {true, false}) {
        Registry reg;
        const QString err = errorOf([&] { reg.openKey(kKey, canCreate); });
        QVERIFY2(err.contains(QDir::toNativeSeparators(store.storeFile())) && err.contains(expected), qPrintable(err));
        QCOMPARE(errorOf([&] { reg.writeString(QStringLiteral("Nama1"), QStringLiteral("x")); }),
                 QStringLiteral("Failed to set data for value \"Nama1\""));
    }
    // The damaged file is never rewritten; the folder row has no bytes to compare.
    if (!bytes.isEmpty())
        QCOMPARE(fileBytes(store.storeFile()), bytes);
}

void RegistryTest::twoWritersKeepEachOthersValues()
{
    // Two program instances with the key open at once: each write is saved with what the other wrote.
    testsupport::TempProfileStore store;
    // Writes from a and b interleave; each save keeps what the other has already put on disk, so
    // after both close all three values remain.
    Registry a, b;
    QVERIFY(a.openKey(kKey, true));
    QVERIFY(b.openKey(kKey, true));
    a.writeString(QStringLiteral("Nama1"), QStringLiteral("from a"));
    b.writeString(QStringLiteral("Nama2"), QStringLiteral("from b"));
    a.writeInteger(QStringLiteral("jmlConnection"), 1);
    b.closeKey();
    a.closeKey();
    Registry c;
    QVERIFY(c.openKeyReadOnly(kKey));
    QCOMPARE(c.readString(QStringLiteral("Nama1")), QStringLiteral("from a"));
    QCOMPARE(c.readString(QStringLiteral("Nama2")), QStringLiteral("from b"));
    QCOMPARE(c.readInteger(QStringLiteral("jmlConnection")), 1);
}

void RegistryTest::storeIsPrivateToItsUser()
{
    // The store names hosts, users and profiles: neither the file nor its folder is for others.
    testsupport::TempProfileStore store;
    const QString folder = QFileInfo(store.storeFile()).absolutePath();
    {
        Registry reg;
        QVERIFY(reg.openKey(kKey, true));
        // When created, the folder is 0700 and the file 0600, and a save keeps 0600.
        QCOMPARE(modeOf(folder), 0700);
        QCOMPARE(modeOf(store.storeFile()), 0600);
        reg.writeString(QStringLiteral("Server1"), QStringLiteral("db.example"));
        QCOMPARE(modeOf(store.storeFile()), 0600);
    }
    // A store written by an earlier version for everyone to read becomes private when next saved.
    QVERIFY(QFile::setPermissions(store.storeFile(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                         QFileDevice::ReadGroup | QFileDevice::ReadOther));
    Registry reg;
    QVERIFY(reg.openKey(kKey, true));
    reg.writeString(QStringLiteral("User1"), QStringLiteral("admin"));
    QCOMPARE(modeOf(store.storeFile()), 0600);
    QCOMPARE(reg.readString(QStringLiteral("Server1")), QStringLiteral("db.example"));
}

void RegistryTest::refusedWriteLeavesTheFileAsItIs()
{
    testsupport::TempProfileStore store;
    {
        Registry reg;
        QVERIFY(reg.openKey(kKey, true));
        reg.writeInteger(QStringLiteral("jmlConnection"), 1);
        reg.writeString(QStringLiteral("LogConnection"), QStringLiteral("1"));
    }
    const QByteArray before = fileBytes(store.storeFile());
    {
        // The file stays unwritable for this scope, and the test stops when that cannot be set up.
        testsupport::UnwritableFile locked(store.storeFile());
        QVERIFY(locked.ok());
        {
            Registry reg;
            QVERIFY(reg.openKey(kKey, true));
            // The refused write throws, and the value in memory stays at 1 rather than the refused
            // 2.
            QCOMPARE(errorOf([&] { reg.writeInteger(QStringLiteral("jmlConnection"), 2); }),
                     QStringLiteral("Failed to set data for value \"jmlConnection\""));
            // The refused value is not what this run reads from now on.
            QCOMPARE(reg.readInteger(QStringLiteral("jmlConnection")), 1);
        }
        // Later handlers of the same run read the file as it is; it is readable, only not writable.
        Registry reg;
        // The sentinel shows that opening a file that is readable but not writable throws no
        // error.
        QCOMPARE(errorOf([&] { QVERIFY(reg.openKey(kKey, true)); }), QStringLiteral("<no error>"));
        QCOMPARE(reg.readInteger(QStringLiteral("jmlConnection")), 1);
        // A delete whose save is refused returns false, and the value is kept.
        QVERIFY(!reg.deleteValue(QStringLiteral("LogConnection")));
        QCOMPARE(reg.readString(QStringLiteral("LogConnection")), QStringLiteral("1"));
    }
    // Writable again: merely opening and closing the key writes nothing that was refused.
    {
        Registry reg;
        // Opening and closing the key once the file is writable again writes nothing, so the bytes
        // stay as they were.
        QVERIFY(reg.openKey(kKey, true));
    }
    QCOMPARE(fileBytes(store.storeFile()), before);
    Registry reg;
    QVERIFY(reg.openKey(kKey, true));
    reg.writeInteger(QStringLiteral("jmlConnection"), 3);
    QCOMPARE(reg.readInteger(QStringLiteral("jmlConnection")), 3);
}

void RegistryTest::storeKeptBehindALinkStaysALink()
{
    // Some users keep their settings elsewhere and link them into the config folder.
    testsupport::TempProfileStore store;
    QTemporaryDir elsewhere;
    const QString real = elsewhere.filePath(QStringLiteral("Quenbrook.ini"));
    writeFile(real, "[General]\nNama1=kept\n");
    QDir().mkpath(QFileInfo(store.storeFile()).absolutePath());
    // The store file becomes a symbolic link to a file elsewhere. The save goes through it into
    // the target and leaves the link in place rather than a plain file.
    QVERIFY(QFile::link(real, store.storeFile()));
    {
        Registry reg;
        QVERIFY(reg.openKey(kKey, true));
        QCOMPARE(reg.readString(QStringLiteral("Nama1")), QStringLiteral("kept"));
        reg.writeString(QStringLiteral("Server1"), QStringLiteral("db.example"));
    }
    QVERIFY(QFileInfo(store.storeFile()).isSymLink());
    QVERIFY(fileBytes(real).contains("db.example"));
    QVERIFY(fileBytes(real).contains("kept"));
}

void RegistryTest::linesThatAreNotSettingsAreLeftOut_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("told"); // the report's lines after its first
    QTest::addColumn<QString>("server");   // what Server1 reads as
    QTest::newRow("no equals sign") << QByteArray("[General]\nServer1=db\nthis line has no equals sign\nNama1=home\n")
                                    << QStringList{"line 3: this line has no equals sign"} << "db";
    // The conflict markers are reported. Server1 is given twice; the later line wins, and the
    // earlier one is reported as replaced.
    QTest::newRow("merge conflict")
        << QByteArray("[General]\nNama1=home\n<<<<<<< HEAD\nServer1=mine\n=======\nServer1=theirs\n>>>>>>> synced\n")
        << QStringList{"line 3: <<<<<<< HEAD", "line 4: \"Server1\" is given again on line 6, which is used",
                       "line 5: =======", "line 7: >>>>>>> synced"}
        << "theirs";
    // CRLF line ends. Comment lines beginning with ';' or '#' are reported with their leading
    // blanks removed.
    QTest::newRow("comments") << QByteArray(
                                     "; written by hand\r\n[General]\r\n  # a note\r\nNama1=home\r\nServer1=db\r\n")
                              << QStringList{"line 1: ; written by hand", "line 3: # a note"} << "db";
    // A section header missing its closing bracket, with no final newline.
    QTest::newRow("section without its bracket")
        << QByteArray("[General\nNama1=home\nServer1=db") << QStringList{"line 1: [General"} << "db";
    QTest::newRow("no name") << QByteArray("[General]\n = orphan\nNama1=home\nServer1=db\n")
                             << QStringList{"line 2: = orphan"} << "db";
    QByteArray many("[General]\nNama1=home\nServer1=db\n");
    for (int i = 1; i <= 12; ++i)
        many += "stray " + QByteArray::number(i) + '\n';
    QStringList first10;
    for (int i = 1; i <= 10; ++i)
        first10 << QStringLiteral("line %1: stray %2").arg(i + 3).arg(i);
    QTest::newRow("many") << many << (first10 << "and 2 more") << "db";
    // A line of 101 characters is cut to its first 60, 'x' followed by 59 'y', with an ellipsis
    // added.
    const QByteArray longLine = "x" + QByteArray(100, 'y');
    QTest::newRow("long line") << QByteArray("[General]\nNama1=home\nServer1=db\n") + longLine
                               << QStringList{"line 4: x" + QString(59, QLatin1Char('y')) + QChar(0x2026)} << "db";
    // A byte order mark at the start is not damage, so there is no report.
    QTest::newRow("byte order mark") << QByteArray("\xEF\xBB\xBF[General]\nNama1=home\nServer1=db\n") << QStringList()
                                     << "db";
}

void RegistryTest::linesThatAreNotSettingsAreLeftOut()
{
    // A hand edit, or a merge of synced dotfiles, leaves lines that Qt cannot read; they must not
    // cost the rest of the store, nor go without the user being told.
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, told);
    QFETCH(QString, server);
    testsupport::TempProfileStore store;
    writeFile(store.storeFile(), bytes);
    {
        Registry reg;
        QVERIFY(reg.openKey(kKey, true));
        // The first line of the report names the file with native separators, and each later line
        // gives one left-out line.
        const QString report = reg.takeDamageReport();
        if (told.isEmpty()) {
            QCOMPARE(report, QString());
        } else {
            QCOMPARE(report.section(QLatin1Char('\n'), 0, 0),
                     QStringLiteral("The settings file \"%1\" has lines that are not used; they are left out, and "
                                    "the next save removes them from the file:")
                         .arg(QDir::toNativeSeparators(store.storeFile())));
            QCOMPARE(report.section(QLatin1Char('\n'), 1).split(QLatin1Char('\n')), told);
        }
        QCOMPARE(reg.takeDamageReport(), QString()); // told once
        QCOMPARE(reg.readString(QStringLiteral("Nama1")), QStringLiteral("home"));
        QCOMPARE(reg.readString(QStringLiteral("Server1")), server);
        QCOMPARE(fileBytes(store.storeFile()), bytes); // opening changes nothing
    }
    {
        Registry again;
        QVERIFY(again.openKey(kKey, true));
        // A new Registry on the same unchanged file gets no report, so what was told outlives the
        // Registry that told it.
        QCOMPARE(again.takeDamageReport(), QString()); // the same file again: already told
        again.writeString(QStringLiteral("AktifCon"), QStringLiteral("1"));
        QCOMPARE(again.readString(QStringLiteral("Server1")), server);
    }
    // The save keeps every setting and only settings.
    const QByteArray saved = fileBytes(store.storeFile());
    // The save writes only the settings, with names in byte order and the winning Server1 value.
    QCOMPARE(saved, QByteArray("[General]\nAktifCon=1\nNama1=home\nServer1=") + server.toUtf8() + '\n');

    // Damage that comes back after the save dropped it is told again, in whatever form.
    for (const QByteArray &back : {bytes, saved + "this line has no equals sign\n"}) {
        writeFile(store.storeFile(), back);
        Registry later;
        QVERIFY(later.openKey(kKey, true));
        QCOMPARE(later.takeDamageReport().isEmpty(), back == bytes && told.isEmpty());
        later.writeString(QStringLiteral("AktifCon"), QStringLiteral("1"));
    }
}

void RegistryTest::changesReachTheFileTogether()
{
    testsupport::TempProfileStore store;
    {
        Registry reg;
        QVERIFY(reg.openKey(kKey, true));
        reg.writeInteger(QStringLiteral("jmlConnection"), 1);
        reg.writeString(QStringLiteral("LogConnection"), QStringLiteral("1"));
        reg.writeString(QStringLiteral("Nama1"), QStringLiteral("a"));
    }
    QByteArray before = fileBytes(store.storeFile());
    Registry reg;
    QVERIFY(reg.openKey(kKey, true));
    // Writes and deletes after beginChanges are gathered in memory. Reads on this key see them,
    // but the file and other readers do not until commitChanges.
    reg.beginChanges();
    reg.writeInteger(QStringLiteral("jmlConnection"), 2);
    reg.writeString(QStringLiteral("LogConnection"), QStringLiteral("12"));
    reg.writeString(QStringLiteral("Nama2"), QStringLiteral("b"));
    QVERIFY(reg.deleteValue(QStringLiteral("Nama1")));
    // Read back from the key, not yet in the file, and not seen by other readers.
    QCOMPARE(reg.readInteger(QStringLiteral("jmlConnection")), 2);
    QCOMPARE(reg.readString(QStringLiteral("Nama2")), QStringLiteral("b"));
    QVERIFY(!reg.valueExists(QStringLiteral("Nama1")));
    QCOMPARE(fileBytes(store.storeFile()), before);
    {
        Registry other;
        QVERIFY(other.openKeyReadOnly(kKey));
        QCOMPARE(other.readInteger(QStringLiteral("jmlConnection")), 1);
    }
    reg.commitChanges();
    // The commit saves every gathered change at once: Nama1 is gone, and names are in byte order.
    QCOMPARE(fileBytes(store.storeFile()),
             QByteArray("[General]\nLogConnection=12\nNama2=b\njmlConnection=dword:00000002\n"));

    // Refused: none of them reaches the file, and the key reads as the file is.
    before = fileBytes(store.storeFile());
    {
        testsupport::UnwritableFile locked(store.storeFile());
        QVERIFY(locked.ok());
        reg.beginChanges();
        reg.writeInteger(QStringLiteral("jmlConnection"), 3);
        reg.writeString(QStringLiteral("Nama3"), QStringLiteral("c"));
        // A refused commit names the first gathered write, and the key goes back to reading what
        // the file holds.
        QCOMPARE(errorOf([&] { reg.commitChanges(); }),
                 QStringLiteral("Failed to set data for value \"jmlConnection\""));
        QCOMPARE(reg.readInteger(QStringLiteral("jmlConnection")), 2);
        QVERIFY(!reg.valueExists(QStringLiteral("Nama3")));
    }
    QCOMPARE(fileBytes(store.storeFile()), before);

    // Never committed: dropped when the key closes.
    reg.beginChanges();
    reg.writeInteger(QStringLiteral("jmlConnection"), 4);
    // Closing the key drops changes that were gathered but never committed.
    reg.closeKey();
    QCOMPARE(fileBytes(store.storeFile()), before);
    QVERIFY(reg.openKey(kKey, true));
    QCOMPARE(reg.readInteger(QStringLiteral("jmlConnection")), 2);
    // A single write outside a gathering is saved at once, as ever.
    reg.writeInteger(QStringLiteral("jmlConnection"), 5);
    QVERIFY(fileBytes(store.storeFile()).contains("jmlConnection=dword:00000005"));
}

void RegistryTest::existingStoreFolderIsMadePrivate()
{
    // A folder made by hand, or by a tool that does not care, for everyone to read.
    testsupport::TempProfileStore store;
    const QString folder = QFileInfo(store.storeFile()).absolutePath();
    QVERIFY(QDir().mkpath(folder));
    // The folder is made 0755 by hand, and the config folder above it is given the same mode.
    QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                              QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                              QFileDevice::ExeOther));
    const QString configFolder = QFileInfo(folder).absolutePath();
    QVERIFY(QFile::setPermissions(configFolder, QFile::permissions(folder)));
    writeFile(store.storeFile(), "[General]\nNama1=x\n");
    {
        Registry reader; // only reads: nothing is written into the folder
        QVERIFY(reader.openKeyReadOnly(kKey));
        QCOMPARE(reader.readString(QStringLiteral("Nama1")), QStringLiteral("x"));
    }
    // A read-only open leaves the folder's mode alone; an open that may write tightens it to 0700.
    QCOMPARE(modeOf(folder), 0755);
    Registry reg;
    QVERIFY(reg.openKey(kKey, true));
    QCOMPARE(modeOf(folder), 0700);
    // The folder above it is the user's config folder, not the program's: it is left as it is.
    QCOMPARE(modeOf(configFolder), 0755);
}

void RegistryTest::readerNeverSeesAPartialStore()
{
    // Another instance reads the store while this one saves it, again and again: each read must
    // give a whole file, the one before a save or the one after it, never an empty or cut one.
    testsupport::TempProfileStore store;
    const QByteArray pad(64 * 1024, 'p'); // long enough that writing it takes many steps
    {
        Registry reg;
        QVERIFY(reg.openKey(kKey, true));
        reg.writeString(QStringLiteral("Pad"), QString::fromLatin1(pad));
        reg.writeInteger(QStringLiteral("jmlConnection"), 0);
    }
    const qsizetype size = fileBytes(store.storeFile()).size(); // a number is always eight digits
    // seen is written only by the reader thread, and the main thread reads it only after join.
    std::atomic<bool> done{false};
    QStringList seen;
    std::thread reader([&] {
        const QByteArray path = QFile::encodeName(store.storeFile());
        while (!done) {
            // Each round opens the file anew and reads to its end. A failed open is recorded, and
            // continue goes back to check done.
            const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) {
                seen << QStringLiteral("no file");
                continue;
            }
            QByteArray got;
            char buf[65536];
            ssize_t n;
            while ((n = ::read(fd, buf, sizeof buf)) > 0)
                got.append(buf, n);
            ::close(fd);
            // A whole file has the first file's size and holds both the pad and a dword tag;
            // anything else is recorded as a bad read.
            if (got.size() != size || !got.contains(pad) || !got.contains("jmlConnection=dword:"))
                seen << QStringLiteral("%1 of %2 bytes").arg(got.size()).arg(size);
        }
    });
    {
        Registry reg;
        QVERIFY(reg.openKey(kKey, true));
        // Four hundred saves in a row. Every value from 1 to 400 takes the same eight hex digits,
        // so the file's size never changes.
        for (int i = 1; i <= 400; ++i)
            reg.writeInteger(QStringLiteral("jmlConnection"), i);
    }
    // done is set only after the writing Registry has closed, and join comes before seen is read.
    done = true;
    reader.join();
    QVERIFY2(seen.isEmpty(), qPrintable(QStringLiteral("%1 bad reads, e.g. %2").arg(seen.size()).arg(seen.value(0))));
    Registry reg;
    QVERIFY(reg.openKeyReadOnly(kKey));
    // The last of the four hundred writes is what reads back.
    QCOMPARE(reg.readInteger(QStringLiteral("jmlConnection")), 400);
}

QTEST_MAIN(RegistryTest)
#include "registry.moc"
