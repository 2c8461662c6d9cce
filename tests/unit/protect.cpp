/*
 * Tests password protection. protectPassword turns a password into a marked base64 form under a
 * key kept either in a private key file or in the Secret Service, and unprotectPassword turns it
 * back. Any unmarked or malformed value passes through unprotectPassword unchanged.
 * forgetProtectKey drops the cached key, so the next call must load it again from its holder; the
 * tests use this to check what was really stored. TempProfileStore gives each test its own key
 * folder, while setKeyBackend and EnvOverride choose which key holder is tried.
 */
#include "platform/Protect.h"
#include "Profiles.h"
#include <QFile>
#include <QtTest>
#include <sys/stat.h>

using namespace platform;

namespace {
// Prefix every protected value carries; isProtectedForm accepts it only at the very start of the
// text.
const QString kMarker = QStringLiteral("vtpw1:");

// Runs f and returns the text of any ProtectError it throws, or a sentinel when nothing was
// thrown, so a missing error shows as a failed comparison. Exceptions of other types are not
// caught.
QString errorOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const ProtectError &e) {
        return QString::fromUtf8(e.what());
    }
    return QStringLiteral("<no error>");
}

// Returns the permission bits including the setuid, setgid and sticky bits, or -1 when stat fails,
// so a missing path never matches any expected mode.
int modeOf(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}

// Sets an environment variable for one scope.
class EnvOverride {
public:
    // had_ is read before anything changes, so the destructor can tell an unset variable from one
    // that was set to an empty value; a null value unsets the variable for the scope.
    EnvOverride(const char *name, const QByteArray *value) : name_(name), had_(qEnvironmentVariableIsSet(name))
    {
        old_ = qgetenv(name);
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
    // Puts back the earlier state exactly: the old value when one was set, otherwise no variable
    // at all.
    ~EnvOverride()
    {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }

private:
    const char *name_;
    bool had_;
    QByteArray old_;
};
} // namespace

class ProtectTest : public QObject {
    Q_OBJECT
private slots:
    void roundTrip_data();
    void roundTrip();
    void plainValuesAreUsedUnchanged_data();
    void plainValuesAreUsedUnchanged();
    void keyFileIsPrivate();
    void keyFileOpenToOthersIsRefused_data();
    void keyFileOpenToOthersIsRefused();
    void keyFoldersArePrivate();
    void damagedKeyFileIsRefused();
    void lostKeyGivesAClearError();
    void secretServiceKeepsTheKey();
    void withoutASessionBusTheKeyFileIsUsed();
    void eitherKeyHolderReadsThePassword();
};

void ProtectTest::roundTrip_data()
{
    QTest::addColumn<QString>("password");
    QTest::newRow("empty") << QString();
    QTest::newRow("ascii") << QStringLiteral("s3cret-Passw0rd!");
    QTest::newRow("non-ascii") << QStringLiteral("pässwörd-日本-😀");
    // A password that already begins with the marker must still be protected, not taken as
    // protected already.
    QTest::newRow("looks protected") << kMarker + QStringLiteral("AAAA");
    QTest::newRow("long") << QString(500, QLatin1Char('x'));
}

void ProtectTest::roundTrip()
{
    QFETCH(QString, password);
    testsupport::TempProfileStore store;
    const QString stored = protectPassword(password);
    QVERIFY(stored.startsWith(kMarker));
    QVERIFY(isProtectedForm(stored));
    // Shorter passwords skip this check because, for example, the empty password is contained in
    // every string and a very short one could turn up by chance.
    if (password.size() >= 4) {
        QVERIFY(!stored.contains(password));
        // The base64 text after the marker decodes to the stored blob, which must not hold the
        // password's UTF-8 bytes either.
        const QByteArray blob = QByteArray::fromBase64(stored.mid(kMarker.size()).toLatin1());
        QVERIFY(!blob.contains(password.toUtf8()));
    }
    QVERIFY(protectPassword(password) != stored); // a fresh nonce each time
    forgetProtectKey();                           // read the key back from its file
    // The key was just forgotten, so this read proves the value can be recovered with the key
    // loaded from its file.
    QCOMPARE(unprotectPassword(stored), password);
}

void ProtectTest::plainValuesAreUsedUnchanged_data()
{
    QTest::addColumn<QString>("stored");
    // The valid protected value is made in a store of its own, which is dropped at once; the rows
    // built from it are altered so that their form alone makes them unprotected.
    const QString valid = [] {
        testsupport::TempProfileStore store;
        return protectPassword(QStringLiteral("x"));
    }();
    QTest::newRow("empty") << QString();
    QTest::newRow("plain") << QStringLiteral("hunter2");
    QTest::newRow("marker only") << kMarker;
    QTest::newRow("marker not at the start") << QStringLiteral(" ") + valid;
    QTest::newRow("bad base64") << kMarker + QStringLiteral("!!!!not base64!!!!");
    // Thirty-nine bytes decode cleanly from base64 but are refused as too short to be a protected
    // blob.
    QTest::newRow("too short") << kMarker + QString::fromLatin1(QByteArray(39, 'a').toBase64());
    // Dropping the last character and every '=' leaves base64 without its padding, which is not
    // taken as a protected form.
    QTest::newRow("unpadded") << valid.left(valid.size() - 1).remove(QLatin1Char('='));
    QTest::newRow("trailing text") << valid + QStringLiteral("x");
}

void ProtectTest::plainValuesAreUsedUnchanged()
{
    QFETCH(QString, stored);
    testsupport::TempProfileStore store;
    // None of these values may be taken as protected or raise an error; unprotectPassword returns
    // each one unchanged.
    QVERIFY(!isProtectedForm(stored));
    QCOMPARE(unprotectPassword(stored), stored);
}

void ProtectTest::keyFileIsPrivate()
{
    testsupport::TempProfileStore store;
    // The first protect creates the key file, so keyFilePath names a file that exists.
    protectPassword(QStringLiteral("pw"));
    const QString path = keyFilePath();
    QVERIFY(path.startsWith(store.keyFolder()));
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
    // Only the owner may read and write the file, and it holds 32 bytes of key.
    QCOMPARE(int(st.st_mode & 0777), 0600);
    QCOMPARE(int(st.st_size), 32);
    // No temporary file is left beside it.
    QCOMPARE(QDir(store.keyFolder()).entryList(QDir::Files), QStringList{QStringLiteral("password.key")});
}

void ProtectTest::keyFileOpenToOthersIsRefused_data()
{
    QTest::addColumn<int>("mode");
    // Each mode keeps read and write for the owner and adds access for the group or for others;
    // for example, 0604 lets others read, and 0602 lets them write.
    for (int mode : {0644, 0640, 0660, 0620, 0610, 0604, 0602, 0601})
        QTest::newRow(qPrintable(QString::number(mode, 8).prepend(QLatin1Char('0')))) << mode;
}

void ProtectTest::keyFileOpenToOthersIsRefused()
{
    // Anyone who may read the key, or change it, may read every saved password.
    QFETCH(int, mode);
    testsupport::TempProfileStore store;
    const QString stored = protectPassword(QStringLiteral("TopSecret99"));
    // The mode changes after the key was made, and the cache is then dropped, so the next call
    // must reread the file and check its mode.
    QCOMPARE(::chmod(QFile::encodeName(keyFilePath()).constData(), mode_t(mode)), 0);
    forgetProtectKey();
    const QString onSave = errorOf([] { protectPassword(QStringLiteral("TopSecret99")); });
    QVERIFY2(onSave.startsWith(QStringLiteral("The password could not be protected: ")), qPrintable(onSave));
    // On save, the message names the file and says that other users can reach it.
    QVERIFY2(onSave.contains(keyFilePath()) && onSave.contains(QStringLiteral("other users")), qPrintable(onSave));
    const QString onRead = errorOf([&] { unprotectPassword(stored); });
    QVERIFY2(onRead.contains(keyFilePath()), qPrintable(onRead));
    QVERIFY(!onSave.contains(QStringLiteral("TopSecret99")) && !onRead.contains(QStringLiteral("TopSecret99")));
    // Made private again, the same key serves.
    QCOMPARE(::chmod(QFile::encodeName(keyFilePath()).constData(), 0600), 0);
    forgetProtectKey();
    // The refusal left the key as it was: once the mode is private again, the value saved earlier
    // reads back.
    QCOMPARE(unprotectPassword(stored), QStringLiteral("TopSecret99"));
}

void ProtectTest::keyFoldersArePrivate()
{
    // The key lives in the program's own folders below the user's data folder. Folders that
    // already exist open to others are made private when the key is written into them; the data
    // folder itself is not the program's and keeps its mode.
    QTemporaryDir data;
    // XDG_DATA_HOME is pointed at a temporary folder, so the normal key place can be checked apart
    // from the user's real data folder.
    const QByteArray dataHome = QFile::encodeName(data.path());
    EnvOverride xdg("XDG_DATA_HOME", &dataHome);
    testsupport::TempProfileStore store;
    // An empty folder selects the normal place for the key file.
    setKeyFileFolder(QString()); // the normal place, below XDG_DATA_HOME
    const QString org = data.filePath(QStringLiteral("Merovia Lab"));
    const QString app = org + QStringLiteral("/Quenbrook");
    // The key file lies two folder levels below the data folder, in the organisation folder and
    // then the application folder.
    QCOMPARE(keyFilePath(), app + QStringLiteral("/password.key"));
    QVERIFY(QDir().mkpath(app));
    // All three folders start at 0755, open to others, before the key is written.
    for (const QString &folder : {data.path(), org, app})
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0755), 0);

    const QString stored = protectPassword(QStringLiteral("pw"));
    QCOMPARE(modeOf(org), 0700);
    QCOMPARE(modeOf(app), 0700);
    // Only the program's own folders are tightened to 0700; the data folder keeps 0755.
    QCOMPARE(modeOf(data.path()), 0755);
    QCOMPARE(modeOf(keyFilePath()), 0600);

    // Made anew, they are private from the start.
    QVERIFY(QDir(org).removeRecursively());
    // After the folders are removed, dropping the cached key makes the next protect write a new
    // key into new folders.
    forgetProtectKey();
    protectPassword(QStringLiteral("pw"));
    QCOMPARE(modeOf(org), 0700);
    QCOMPARE(modeOf(app), 0700);
}

void ProtectTest::damagedKeyFileIsRefused()
{
    testsupport::TempProfileStore store;
    QDir().mkpath(store.keyFolder());
    QFile f(keyFilePath());
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("short");
    f.close();
    // The mode is already private, so only the file's five-byte length can be the fault that is
    // reported.
    QVERIFY(f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    const QString err = errorOf([] { protectPassword(QStringLiteral("pw")); });
    QVERIFY2(err.contains(QStringLiteral("is damaged")), qPrintable(err));
    QCOMPARE(f.size(), qint64(5)); // never replaced by a new key
}

void ProtectTest::lostKeyGivesAClearError()
{
    testsupport::TempProfileStore store;
    const QString stored = protectPassword(QStringLiteral("TopSecret99"));
    // With both the file and the cached key gone, the stored value no longer has the key it was
    // made under.
    QVERIFY(QFile::remove(keyFilePath()));
    forgetProtectKey();
    const QString err = errorOf([&] { unprotectPassword(stored); });
    QVERIFY2(err.startsWith(QStringLiteral("The saved password cannot be read")), qPrintable(err));
    QVERIFY(!err.contains(QStringLiteral("TopSecret99")));
    // A value protected under the new key works again.
    QCOMPARE(unprotectPassword(protectPassword(QStringLiteral("again"))), QStringLiteral("again"));
}

void ProtectTest::secretServiceKeepsTheKey()
{
    // Runs only when VT_TEST_KEYRING is set, since it needs a reachable Secret Service.
    if (qEnvironmentVariableIsEmpty("VT_TEST_KEYRING"))
        QSKIP("needs the headless keyring: run under dbus-run-session -- scripts/with-keyring");
    testsupport::TempProfileStore store;
    // Forces the Secret Service as the only key holder.
    setKeyBackend(KeyBackend::SecretService);
    const QString stored = protectPassword(QStringLiteral("in the keyring"));
    forgetProtectKey();
    QCOMPARE(unprotectPassword(stored), QStringLiteral("in the keyring"));
    // Auto takes the same service key and leaves no key file behind.
    setKeyBackend(KeyBackend::Auto);
    // Auto mode finds the key already kept in the service.
    QCOMPARE(unprotectPassword(stored), QStringLiteral("in the keyring"));
    // keyFilePath only names the place the file would take; no file is made there.
    QVERIFY(!QFile::exists(keyFilePath()));
}

void ProtectTest::withoutASessionBusTheKeyFileIsUsed()
{
    testsupport::TempProfileStore store;
    // With DBUS_SESSION_BUS_ADDRESS unset there is no session bus. The forced Secret Service
    // backend then fails with a message naming the service, while Auto falls back to the key file.
    EnvOverride noBus("DBUS_SESSION_BUS_ADDRESS", nullptr);
    setKeyBackend(KeyBackend::SecretService);
    const QString err = errorOf([] { protectPassword(QStringLiteral("pw")); });
    QVERIFY2(err.contains(QStringLiteral("Secret Service")), qPrintable(err));
    setKeyBackend(KeyBackend::Auto);
    const QString stored = protectPassword(QStringLiteral("pw"));
    QVERIFY(QFile::exists(keyFilePath()));
    forgetProtectKey();
    QCOMPARE(unprotectPassword(stored), QStringLiteral("pw"));
}

void ProtectTest::eitherKeyHolderReadsThePassword()
{
    if (qEnvironmentVariableIsEmpty("VT_TEST_KEYRING"))
        QSKIP("needs the headless keyring: run under dbus-run-session -- scripts/with-keyring");
    testsupport::TempProfileStore store;
    setKeyBackend(KeyBackend::Auto);
    const QString inService = protectPassword(QStringLiteral("saved-with-service"));
    // While the service is reachable, Auto keeps the key there and makes no file.
    QVERIFY(!QFile::exists(keyFilePath()));
    QString inFile;
    {
        // A session without the Secret Service: new passwords go under the key file.
        EnvOverride noBus("DBUS_SESSION_BUS_ADDRESS", nullptr);
        // The cached key is dropped so that Auto chooses again under the changed environment.
        forgetProtectKey();
        inFile = protectPassword(QStringLiteral("saved-with-file"));
        QVERIFY(QFile::exists(keyFilePath()));
        QCOMPARE(unprotectPassword(inFile), QStringLiteral("saved-with-file"));
        // The one kept under the service's key cannot be read here, and the message says why.
        const QString err = errorOf([&] { unprotectPassword(inService); });
        QVERIFY2(err.startsWith(QStringLiteral("The saved password cannot be read")), qPrintable(err));
        QVERIFY2(err.contains(QStringLiteral("Secret Service")) && err.contains(QStringLiteral("not available")),
                 qPrintable(err));
        // The message must say the service is not available, not that the key itself was lost.
        QVERIFY2(!err.contains(QStringLiteral("no longer available")), qPrintable(err));
        QVERIFY(!err.contains(QStringLiteral("saved-with-service")));
    }
    // Back in a session with the service: both read, whichever holder kept the key.
    forgetProtectKey();
    QCOMPARE(unprotectPassword(inService), QStringLiteral("saved-with-service"));
    QCOMPARE(unprotectPassword(inFile), QStringLiteral("saved-with-file"));
    // The key file gone: the message names the file that is missing.
    QVERIFY(QFile::remove(keyFilePath()));
    forgetProtectKey();
    const QString err = errorOf([&] { unprotectPassword(inFile); });
    // The message shows the path with native separators, so it is compared in that form.
    QVERIFY2(err.contains(QDir::toNativeSeparators(keyFilePath())) && err.contains(QStringLiteral("does not exist")),
             qPrintable(err));
    QVERIFY(!QFile::exists(keyFilePath())); // reading makes no new key
}

QTEST_MAIN(ProtectTest)
#include "protect.moc"
