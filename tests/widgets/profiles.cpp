/*
 * Drives the connection-profile windows of the program as a user would, then checks both what the
 * windows show and what lands in the settings store under kKey. Each test builds a
 * TempProfileStore first, opens a TfrmOpenConnection on it, and presses its buttons through press.
 * Any profile dialog or message box that a press opens is answered by a handler registered
 * beforehand with whenModal, answerProfileDialog or answerMessageBox. The helpers text, counter
 * and fileBytes then read the stored values and the raw store file so each step's effect can be
 * compared. Further cases run two instances at once and simulate unwritable, damaged or full
 * storage.
 */
#include "Profiles.h"
#include "Modal.h"
#include "forms/ErrorBox.h"
#include "forms/StringGrid.h"
#include "forms/uConnect.h"
#include "forms/uOpenCon.h"
#include "platform/Protect.h"
#include "platform/Registry.h"
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QtTest>
#include <set>
#include <unistd.h>

using platform::Tkoneksi;
using testsupport::TempProfileStore;

namespace {

// The settings key that text and counter read and that several tests write directly with
// platform::Registry, beside what the windows write.
const QString kKey = QStringLiteral("Software\\Merovia Lab\\Quenbrook");

// Builds a profile with port 3306, user admin and database shop; an empty password argument
// becomes "pw-" plus the name, so profile("one") has password "pw-one" and no call can yield an
// empty password.
Tkoneksi profile(const QString &name, const QString &server = QStringLiteral("127.0.0.1"),
                 const QString &password = QString())
{
    return {name,
            server,
            QStringLiteral("3306"),
            QStringLiteral("admin"),
            password.isEmpty() ? QStringLiteral("pw-") + name : password,
            QStringLiteral("shop")};
}

// Answers the profile dialog that the next New or Properties opens: fills the boxes given and
// presses Save, or presses Cancel. `seen` receives what the boxes held when it opened.
// `then` runs once the dialog has closed (to answer a message box that follows it).
void answerProfileDialog(const std::optional<Tkoneksi> &fill, Tkoneksi *seen = nullptr,
                         std::function<void()> then = nullptr, TfrmConnect::Result *answer = nullptr)
{
    // The handler runs on the next modal window, so the caller registers it before pressing the
    // button that opens the dialog.
    testsupport::whenModal([fill, seen, then, answer](QWidget *m) {
        // The first modal window may not be the profile dialog; failing is recorded and the window
        // is rejected if it is a QDialog so the press can return.
        if (!qobject_cast<TfrmConnect *>(m)) { // e.g. an error box before the dialog: fail, do not crash
            QTest::qFail(
                qPrintable(QStringLiteral("the profile dialog did not open; \"%1\" did").arg(m->windowTitle())),
                __FILE__, __LINE__);
            if (auto *dlg = qobject_cast<QDialog *>(m))
                dlg->reject();
            return;
        }
        // What the dialog hands back, read once its button has closed it.
        auto handedBack = [m, answer] {
            if (answer)
                *answer = qobject_cast<TfrmConnect *>(m)->result();
        };
        auto box = [m](const char *name) { return m->findChild<QLineEdit *>(QLatin1String(name)); };
        // Captured before any box is filled, so `seen` holds the values the dialog opened with,
        // not the ones typed below.
        if (seen)
            *seen = {box("edName")->text(), box("edServer")->text(),   box("edPort")->text(),
                     box("edUser")->text(), box("edPassword")->text(), box("edDatabase")->text()};
        // No fill means Cancel; the caller still gets the result and the follow-up callback.
        if (!fill) {
            testsupport::clickButton(m, QStringLiteral("btCancel"));
            handedBack();
            if (then)
                then();
            return;
        }
        // Every box is overwritten, including with empty text, so a field left empty in `fill`
        // clears what the dialog showed.
        box("edName")->setText(fill->name);
        box("edServer")->setText(fill->server);
        box("edPort")->setText(fill->port);
        box("edUser")->setText(fill->user);
        box("edPassword")->setText(fill->password);
        box("edDatabase")->setText(fill->database);
        testsupport::clickButton(m, QStringLiteral("btOK"));
        handedBack();
        if (then)
            then();
    });
}

// Presses a button of the window, as the user would (errors end in the error box).
void press(QWidget &w, const char *button)
{
    testsupport::clickButton(&w, QLatin1String(button));
}

// Finds the grid by its object name "sg"; the helpers below assume it exists.
StringGrid *grid(TfrmOpenConnection &d)
{
    return d.findChild<StringGrid *>(QStringLiteral("sg"));
}

// The data rows as "name|last login".
QStringList rows(TfrmOpenConnection &d)
{
    QStringList out;
    // Row 0 is the header, so data starts at row 1; an empty store still has one blank row, which
    // yields the single entry "|".
    for (int r = 1; r < grid(d)->rowCount(); ++r)
        out << grid(d)->cell(0, r) + QLatin1Char('|') + grid(d)->cell(1, r);
    return out;
}

// Returns "<no key>" or "<missing>" so a test can tell an absent key or value apart from one that
// holds an empty string.
QString text(const QString &name)
{
    platform::Registry reg;
    if (!reg.openKeyReadOnly(kKey))
        return QStringLiteral("<no key>");
    return reg.valueExists(name) ? reg.readString(name) : QStringLiteral("<missing>");
}

// Gives 0 both for a missing key or value and for a stored zero.
int counter()
{
    platform::Registry reg;
    return reg.openKeyReadOnly(kKey) && reg.valueExists(QStringLiteral("jmlConnection"))
               ? reg.readInteger(QStringLiteral("jmlConnection"))
               : 0;
}

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void newProfile(TfrmOpenConnection &d, const Tkoneksi &k, TfrmConnect::Result *answer = nullptr)
{
    // Registers the answer before pressing, so it is in place when New opens the dialog.
    answerProfileDialog(k, nullptr, nullptr, answer);
    press(d, "btNew");
}

// The texts of the message boxes shown, for failure messages.
QString boxTexts(const QList<testsupport::BoxWatcher::Box> &boxes)
{
    // Joins the texts with " || " so several boxes fit in one failure message.
    QStringList out;
    for (const auto &b : boxes)
        out << b.text;
    return out.join(QStringLiteral(" || "));
}

// Runs OK on a row; returns whether a profile was handed over (then d.result() holds it).
bool okOnRow(TfrmOpenConnection &d, int row)
{
    // Selecting the row first makes OK act on it; openOK tells whether anything was handed over.
    grid(d)->setRow(row);
    press(d, "btOK");
    return d.result().openOK;
}

} // namespace

// QtTest runs these slots in declaration order, and each slot ending in _data supplies rows to the
// slot of the same name without it.
class ProfilesTest : public QObject {
    Q_OBJECT
private slots:
    void dialogsLookAsDesigned();
    void firstUseCreatesTheKey();
    void newOnAnEmptyStoreTakesSlotOne();
    void slotsOneAndThreeWithTwoFree();
    void tenNewSavesStoreNine();
    void removingTheOnlyProfile();
    void renameKeepsSlotRowAndLastLogin();
    void cancelStoresNothing_data();
    void cancelStoresNothing();
    void counterNotAboveZeroListsNothing_data();
    void counterNotAboveZeroListsNothing();
    void counterWithoutProfilesGivesOneEmptyRow();
    void valueNamesInAnotherCase();
    void nonAsciiRoundTrip();
    void duplicateNamesActOnTheSelectedRow_data();
    void duplicateNamesActOnTheSelectedRow();
    void plainStoredPasswordIsProtectedByProperties();
    void lostKeyPaths();
    void protectFailureStoresNothing();
    void damagedStoreFile();
    void twoInstancesKeepBothProfiles();
    void runningInstancesKeepEveryProfile();
    void lastLoginLeavesOutTheTimeZone_data();
    void lastLoginLeavesOutTheTimeZone();
    void propertiesDoNotOverwriteAnotherInstancesProfile();
    void refusedNewLeavesTheStoreAsItIs();
    void propertiesKeepAHugeServerWhole();
    void lineThatIsNotASettingIsToldOnce_data();
    void lineThatIsNotASettingIsToldOnce();
    void fullDiskStillReads();
    void actionOnAFullDiskChangesNothing_data();
    void actionOnAFullDiskChangesNothing();
};

void ProfilesTest::dialogsLookAsDesigned()
{
    TempProfileStore store;
    TfrmOpenConnection d;
    QCOMPARE(d.windowTitle(), QStringLiteral("Open Connection"));
    QCOMPARE(d.size(), QSize(266, 247));
    QCOMPARE(grid(d)->cell(0, 0), QStringLiteral("Name"));
    QCOMPARE(grid(d)->cell(1, 0), QStringLiteral("Last Login"));
    QCOMPARE(grid(d)->columnWidth(0), 115);
    // Header plus one blank row even when the store holds no profile.
    QCOMPARE(grid(d)->rowCount(), 2);

    TfrmConnect c;
    QCOMPARE(c.windowTitle(), QStringLiteral("Connect to ..."));
    QCOMPARE(c.size(), QSize(268, 290));
    auto box = [&c](const char *n) { return c.findChild<QLineEdit *>(QLatin1String(n)); };
    QCOMPARE(box("edServer")->text(), QStringLiteral("localhost"));
    QCOMPARE(box("edPort")->text(), QStringLiteral("3306"));
    QCOMPARE(box("edUser")->text(), QStringLiteral("root"));
    QCOMPARE(box("edName")->text(), QString());
    QCOMPARE(box("edPassword")->echoMode(), QLineEdit::Password);
    QCOMPARE(box("edPassword")->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, box("edPassword")),
             int('*'));
    // Tab order: Server, Port, Name, User, Password, Database, Cancel, Save.
    QStringList order;
    QWidget *w = box("edServer");
    // Walks the focus chain from the Server box, skipping widgets with no focus, and records eight
    // names.
    for (int i = 0; i < 8; ++i, w = w->nextInFocusChain()) {
        while (w->focusPolicy() == Qt::NoFocus)
            w = w->nextInFocusChain();
        order << w->objectName();
    }
    QCOMPARE(order,
             QStringList({"edServer", "edPort", "edName", "edUser", "edPassword", "edDatabase", "btCancel", "btOK"}));
    QCOMPARE(c.findChild<QPushButton *>(QStringLiteral("btOK"))->text(), QStringLiteral("&Save"));
}

void ProfilesTest::firstUseCreatesTheKey()
{
    TempProfileStore store;
    TfrmOpenConnection d;
    // Opening the window creates the store file even on first use, though it stays empty until
    // something is written.
    QVERIFY(QFile::exists(store.storeFile()));
    QCOMPARE(d.workingCopies().jmlConnection, 0);
    QCOMPARE(d.workingCopies().LogConnection, QString());
    // The working copy starts at "1", but nothing is written until an OK, as the missing AktifCon
    // below shows.
    QCOMPARE(d.workingCopies().AktifCon, QStringLiteral("1"));
    QCOMPARE(rows(d), QStringList{QStringLiteral("|")});
    QCOMPARE(grid(d)->row(), 1);

    // Empty store: Properties and Remove do nothing, OK hands nothing over and writes nothing.
    press(d, "btPropertis");
    press(d, "btRemove");
    QCOMPARE(grid(d)->row(), 1);
    QVERIFY(!okOnRow(d, 1));
    QCOMPARE(text(QStringLiteral("AktifCon")), QStringLiteral("<missing>"));
    QCOMPARE(fileBytes(store.storeFile()), QByteArray());
}

void ProfilesTest::newOnAnEmptyStoreTakesSlotOne()
{
    TempProfileStore store;
    TfrmOpenConnection d;
    // The port holds a letter o and the database is empty, to show that both are stored as typed.
    const Tkoneksi k{QStringLiteral("Home"),  QStringLiteral("db.example"),     QStringLiteral("33o6"),
                     QStringLiteral("admin"), QStringLiteral("Very-Secret-42"), QString()};
    TfrmConnect::Result saved;
    newProfile(d, k, &saved);
    // Save hands the entered profile back through the dialog's result.
    QCOMPARE(saved.connectOK, true);
    QCOMPARE(saved.conName, k.name);
    QCOMPARE(saved.conPort, k.port);
    QCOMPARE(text(QStringLiteral("LogConnection")), QStringLiteral("1"));
    QCOMPARE(counter(), 1);
    QCOMPARE(text(QStringLiteral("Con1")), QStringLiteral("Home"));
    QCOMPARE(text(QStringLiteral("Nama1")), QStringLiteral("Home"));
    QCOMPARE(text(QStringLiteral("Server1")), QStringLiteral("db.example"));
    QCOMPARE(text(QStringLiteral("Port1")), QStringLiteral("33o6")); // stored as entered
    QCOMPARE(text(QStringLiteral("User1")), QStringLiteral("admin"));
    QCOMPARE(text(QStringLiteral("Table1")), QString());
    // LastLogin is written only when OK opens a profile, never by New.
    QCOMPARE(text(QStringLiteral("LastLogin1")), QStringLiteral("<missing>"));
    // The password is stored protected only: neither the value nor the file holds it.
    const QString stored = text(QStringLiteral("Database1"));
    QVERIFY(platform::isProtectedForm(stored));
    QVERIFY(!stored.contains(k.password));
    // Checks the text after the first six characters as Base64 too, so the password is not stored
    // merely encoded.
    QVERIFY(!QByteArray::fromBase64(stored.mid(6).toLatin1()).contains(k.password.toUtf8()));
    QVERIFY(!fileBytes(store.storeFile()).contains(k.password.toUtf8()));
    QCOMPARE(rows(d), QStringList{QStringLiteral("Home|")});

    QVERIFY(okOnRow(d, 1));
    QCOMPARE(d.result().conName, QStringLiteral("Home"));
    QCOMPARE(d.result().conHost, QStringLiteral("db.example"));
    QCOMPARE(d.result().conPort, QStringLiteral("33o6"));
    QCOMPARE(d.result().conUser, QStringLiteral("admin"));
    QCOMPARE(d.result().conPass, k.password);
    QCOMPARE(d.result().conDb, QString());
}

void ProfilesTest::slotsOneAndThreeWithTwoFree()
{
    TempProfileStore store;
    store.seedProfile(1, profile(QStringLiteral("one"), QStringLiteral("h1")));
    store.seedProfile(3, profile(QStringLiteral("three"), QStringLiteral("h3"), QStringLiteral("pw3")));
    {
        TfrmOpenConnection d;
        // Rows follow slot order, skipping the free slot 2.
        QCOMPARE(rows(d), QStringList({"one|", "three|"}));
        QVERIFY(okOnRow(d, 2));
        QCOMPARE(d.result().conHost, QStringLiteral("h3"));
        QCOMPARE(d.result().conPass, QStringLiteral("pw3"));
        QCOMPARE(d.result().conDb, QStringLiteral("shop"));
        // AktifCon records the slot, 3, not the grid row, 2.
        QCOMPARE(text(QStringLiteral("AktifCon")), QStringLiteral("3"));
        QVERIFY(!text(QStringLiteral("LastLogin3")).isEmpty());
        QCOMPARE(text(QStringLiteral("LastLogin1")), QStringLiteral("<missing>"));
    }
    TfrmOpenConnection d;
    // On reopening, the row of the active slot 3 is selected, which is row 2.
    QCOMPARE(grid(d)->row(), 2);
    QCOMPARE(rows(d), QStringList({"one|", "three|" + text(QStringLiteral("LastLogin3"))}));
    newProfile(d, profile(QStringLiteral("two")));
    QCOMPARE(text(QStringLiteral("Nama2")), QStringLiteral("two"));
    // LogConnection lists slots in the order they were taken: 1 and 3 were seeded, then New took
    // the free slot 2, giving "132".
    QCOMPARE(text(QStringLiteral("LogConnection")), QStringLiteral("132"));
    QCOMPARE(rows(d).join(QLatin1Char(',')).section(QLatin1Char('|'), 0, 0), QStringLiteral("one"));
    // The grid lists by slot, so "two" now sits between "one" and "three".
    QCOMPARE(grid(d)->cell(0, 2), QStringLiteral("two"));
    QCOMPARE(grid(d)->cell(0, 3), QStringLiteral("three"));
    QCOMPARE(grid(d)->row(), 2); // the selected row number stays
}

void ProfilesTest::tenNewSavesStoreNine()
{
    TempProfileStore store;
    TfrmOpenConnection d;
    // Nine saves take the nine single-digit slots, giving LogConnection "123456789".
    for (int i = 1; i <= 9; ++i)
        newProfile(d, profile(QStringLiteral("p%1").arg(i)));
    QCOMPARE(text(QStringLiteral("LogConnection")), QStringLiteral("123456789"));
    const QByteArray before = fileBytes(store.storeFile());

    testsupport::BoxSeen seen;
    // The message box comes after the profile dialog has closed.
    answerProfileDialog(profile(QStringLiteral("p10")), nullptr,
                        [&seen] { testsupport::answerMessageBox(QStringLiteral("OK"), &seen); });
    // The tenth New is refused after its dialog closes, with the message box answered in the
    // callback.
    press(d, "btNew");
    QVERIFY(seen.shown);
    // The refusal text is compared as it stands.
    QCOMPARE(seen.text, QStringLiteral("Udah penuh !!"));
    QCOMPARE(seen.title, forms::appTitle());
    // The counter still rises to 10, while LogConnection and the grid keep nine profiles.
    QCOMPARE(counter(), 10);
    QCOMPARE(d.workingCopies().jmlConnection, 10);
    QCOMPARE(text(QStringLiteral("LogConnection")), QStringLiteral("123456789"));
    QCOMPARE(rows(d).size(), 9);
    // No value holds the tenth profile's name (a protected password may hold the letters by chance).
    QVERIFY2(!fileBytes(store.storeFile()).contains("=p10\n"), fileBytes(store.storeFile()).constData());
    QVERIFY(fileBytes(store.storeFile()) != before); // only the counter moved
}

void ProfilesTest::removingTheOnlyProfile()
{
    TempProfileStore store;
    TfrmOpenConnection d;
    newProfile(d, profile(QStringLiteral("only")));
    QVERIFY(okOnRow(d, 1)); // gives it a LastLogin too
    press(d, "btRemove");
    QCOMPARE(rows(d), QStringList{QStringLiteral("|")});
    QCOMPARE(grid(d)->row(), 1);
    // After removing the only profile, the counter is 0 and LogConnection remains as an empty
    // string rather than being deleted.
    QCOMPARE(counter(), 0);
    QCOMPARE(text(QStringLiteral("LogConnection")), QString());
    // Every value of slot 1 is deleted, LastLogin included.
    for (const char *p : {"Con", "Nama", "Server", "Port", "User", "Database", "Table", "LastLogin"})
        QCOMPARE(text(QLatin1String(p) + QLatin1Char('1')), QStringLiteral("<missing>"));
    // The freed slot is taken again, with no Last Login.
    newProfile(d, profile(QStringLiteral("again")));
    QCOMPARE(rows(d), QStringList{QStringLiteral("again|")});
}

void ProfilesTest::renameKeepsSlotRowAndLastLogin()
{
    TempProfileStore store;
    store.seedProfile(1, profile(QStringLiteral("a")));
    store.seedProfile(2, profile(QStringLiteral("b"), QStringLiteral("hb"), QStringLiteral("pwb")));
    {
        TfrmOpenConnection d;
        // The first window's OK gives slot 2 a LastLogin, which the rename below must keep.
        QVERIFY(okOnRow(d, 2));
    }
    const QString lastLogin = text(QStringLiteral("LastLogin2"));
    TfrmOpenConnection d;
    grid(d)->setRow(2);
    Tkoneksi seen;
    Tkoneksi renamed = profile(QStringLiteral("b renamed"), QStringLiteral("hb2"), QStringLiteral("pwb2"));
    // Properties edits the row selected by setRow(2), so the dialog must open with slot 2's
    // values.
    answerProfileDialog(renamed, &seen);
    press(d, "btPropertis");
    QCOMPARE(seen.name, QStringLiteral("b"));
    QCOMPARE(seen.server, QStringLiteral("hb"));
    QCOMPARE(seen.password, QStringLiteral("pwb"));
    QCOMPARE(seen.database, QStringLiteral("shop"));
    QCOMPARE(rows(d), QStringList({"a|", "b renamed|" + lastLogin}));
    QCOMPARE(text(QStringLiteral("Con2")), QStringLiteral("b renamed"));
    QCOMPARE(text(QStringLiteral("Nama2")), QStringLiteral("b renamed"));
    QCOMPARE(text(QStringLiteral("Server2")), QStringLiteral("hb2"));
    QCOMPARE(text(QStringLiteral("LastLogin2")), lastLogin);
    // A rename keeps the profile in slot 2: LogConnection and the counter are unchanged.
    QCOMPARE(text(QStringLiteral("LogConnection")), QStringLiteral("12"));
    QCOMPARE(counter(), 2);
    QVERIFY(okOnRow(d, 2));
    QCOMPARE(d.result().conPass, QStringLiteral("pwb2"));
}

void ProfilesTest::cancelStoresNothing_data()
{
    QTest::addColumn<bool>("properties");
    QTest::newRow("New") << false;
    QTest::newRow("Properties") << true;
}

void ProfilesTest::cancelStoresNothing()
{
    // Cancel is tried both from New and from Properties; the store file must stay byte for byte
    // the same.
    QFETCH(bool, properties);
    TempProfileStore store;
    store.seedProfile(1, profile(QStringLiteral("keep")));
    TfrmOpenConnection d;
    const QByteArray before = fileBytes(store.storeFile());
    TfrmConnect::Result answer;
    answer.connectOK = true; // must come back false
    answerProfileDialog(std::nullopt, nullptr, nullptr, &answer);
    press(d, properties ? "btPropertis" : "btNew");
    QCOMPARE(answer.connectOK, false);
    QCOMPARE(fileBytes(store.storeFile()), before);
    QCOMPARE(rows(d), QStringList{QStringLiteral("keep|")});
}

void ProfilesTest::counterNotAboveZeroListsNothing_data()
{
    QTest::addColumn<int>("value");
    QTest::newRow("zero") << 0;
    QTest::newRow("negative") << -2;
}

void ProfilesTest::counterNotAboveZeroListsNothing()
{
    QFETCH(int, value);
    TempProfileStore store;
    store.seedProfile(1, profile(QStringLiteral("hidden")));
    // Overrides the counter after seeding, so a profile exists in slot 1 but the counter is not
    // positive.
    store.setCounter(value);
    TfrmOpenConnection d;
    QCOMPARE(rows(d), QStringList{QStringLiteral("|")});
    QVERIFY(!okOnRow(d, 1));
    // OK on the blank row writes nothing, not even AktifCon.
    QCOMPARE(text(QStringLiteral("AktifCon")), QStringLiteral("<missing>"));
}

void ProfilesTest::counterWithoutProfilesGivesOneEmptyRow()
{
    TempProfileStore store;
    // The counter claims three profiles, but none has a Con value.
    store.setCounter(3);
    {
        platform::Registry reg;
        QVERIFY(reg.openKey(kKey, true));
        reg.writeString(QStringLiteral("Nama2"), QStringLiteral("no Con value")); // not listed without "Con"
    }
    TfrmOpenConnection d;
    QCOMPARE(rows(d), QStringList{QStringLiteral("|")});
    QVERIFY(!okOnRow(d, 1));
}

void ProfilesTest::valueNamesInAnotherCase()
{
    TempProfileStore store;
    {
        platform::Registry reg;
        QVERIFY(reg.openKey(kKey, true));
        // Value names are written in another case; the window must read them and, when writing,
        // reuse these spellings instead of adding new values.
        reg.writeInteger(QStringLiteral("JMLCONNECTION"), 1);
        reg.writeString(QStringLiteral("logconnection"), QStringLiteral("1"));
        reg.writeString(QStringLiteral("AKTIFCON"), QStringLiteral("1"));
        reg.writeString(QStringLiteral("CON1"), QStringLiteral("old"));
        reg.writeString(QStringLiteral("nama1"), QStringLiteral("old"));
        reg.writeString(QStringLiteral("SERVER1"), QStringLiteral("h"));
        // A plain password in database1 is accepted and handed over as stored.
        reg.writeString(QStringLiteral("database1"), QStringLiteral("plainpw"));
    }
    TfrmOpenConnection d;
    QCOMPARE(rows(d), QStringList{QStringLiteral("old|")});
    QVERIFY(okOnRow(d, 1));
    QCOMPARE(d.result().conHost, QStringLiteral("h"));
    QCOMPARE(d.result().conPass, QStringLiteral("plainpw"));
    newProfile(d, profile(QStringLiteral("new")));
    // New took slot 2, so the counter read through the usual spelling is 2.
    QCOMPARE(counter(), 2);
    const QByteArray ini = fileBytes(store.storeFile());
    // Existing values keep their spelling; no second value appears beside them.
    QVERIFY2(ini.contains("JMLCONNECTION=") && !ini.contains("jmlConnection"), ini.constData());
    QVERIFY2(ini.contains("logconnection=12") && !ini.contains("LogConnection"), ini.constData());
    QVERIFY2(ini.contains("AKTIFCON=1") && !ini.contains("AktifCon"), ini.constData());
}

void ProfilesTest::nonAsciiRoundTrip()
{
    TempProfileStore store;
    // Text outside Latin-1, including a character outside the Basic Multilingual Plane in the
    // password, must come back unchanged.
    const Tkoneksi k{QStringLiteral("Łódź – 日本"), QStringLiteral("sérveur.example"), QStringLiteral("3306"),
                     QStringLiteral("Jürgen"),      QStringLiteral("pässwört😀"),       QStringLiteral("données")};
    TfrmOpenConnection d;
    newProfile(d, k);
    // A second window reads only from the store, so its values prove the round trip.
    TfrmOpenConnection again;
    QCOMPARE(rows(again), QStringList{k.name + QLatin1Char('|')});
    QVERIFY(okOnRow(again, 1));
    QCOMPARE(again.result().conName, k.name);
    QCOMPARE(again.result().conHost, k.server);
    QCOMPARE(again.result().conUser, k.user);
    QCOMPARE(again.result().conPass, k.password);
    QCOMPARE(again.result().conDb, k.database);
}

void ProfilesTest::duplicateNamesActOnTheSelectedRow_data()
{
    QTest::addColumn<int>("row");
    QTest::newRow("upper row") << 1;
    QTest::newRow("lower row") << 2;
}

void ProfilesTest::duplicateNamesActOnTheSelectedRow()
{
    // Two profiles of one name: each row stands for its own slot.
    QFETCH(int, row);
    TempProfileStore store;
    store.seedProfile(1, profile(QStringLiteral("twin"), QStringLiteral("host-1"), QStringLiteral("pw-1")));
    store.seedProfile(2, profile(QStringLiteral("twin"), QStringLiteral("host-2"), QStringLiteral("pw-2")));
    // Row and slot coincide here: row 1 gives mine "1" and other "2", row 2 gives "2" and "1".
    const QString mine = QString::number(row), other = QString::number(3 - row);

    TfrmOpenConnection d;
    QVERIFY(okOnRow(d, row));
    QCOMPARE(d.result().conHost, QStringLiteral("host-") + mine);
    QCOMPARE(d.result().conPass, QStringLiteral("pw-") + mine);
    QCOMPARE(text(QStringLiteral("AktifCon")), mine);

    grid(d)->setRow(row);
    Tkoneksi seen;
    // Properties changes only the server, to "edited", so the unchanged name cannot pick the slot.
    answerProfileDialog(profile(QStringLiteral("twin"), QStringLiteral("edited")), &seen);
    press(d, "btPropertis");
    QCOMPARE(seen.server, QStringLiteral("host-") + mine);
    QCOMPARE(text(QStringLiteral("Server") + mine), QStringLiteral("edited"));
    QCOMPARE(text(QStringLiteral("Server") + other), QStringLiteral("host-") + other);

    grid(d)->setRow(row);
    press(d, "btRemove");
    QCOMPARE(text(QStringLiteral("Nama") + mine), QStringLiteral("<missing>"));
    QCOMPARE(text(QStringLiteral("Server") + other), QStringLiteral("host-") + other);
    // Removing one twin leaves LogConnection holding only the other slot.
    QCOMPARE(text(QStringLiteral("LogConnection")), other);
    QCOMPARE(rows(d), QStringList{QStringLiteral("twin|")});
}

void ProfilesTest::plainStoredPasswordIsProtectedByProperties()
{
    TempProfileStore store;
    // The false argument seeds the password unprotected, as the plain value handed over below
    // shows.
    store.seedProfile(1, profile(QStringLiteral("legacy"), QStringLiteral("h"), QStringLiteral("plain-pw")), false);
    TfrmOpenConnection d;
    QVERIFY(okOnRow(d, 1));
    QCOMPARE(d.result().conPass, QStringLiteral("plain-pw"));

    Tkoneksi seen;
    // Saves the dialog unchanged, to check that saving alone protects the plain password.
    testsupport::whenModal([&seen](QWidget *m) {
        seen.password = m->findChild<QLineEdit *>(QStringLiteral("edPassword"))->text();
        testsupport::clickButton(m, QStringLiteral("btOK")); // save unchanged
    });
    press(d, "btPropertis");
    QCOMPARE(seen.password, QStringLiteral("plain-pw"));
    const QString stored = text(QStringLiteral("Database1"));
    QVERIFY(platform::isProtectedForm(stored));
    QVERIFY(!fileBytes(store.storeFile()).contains("plain-pw"));
    QVERIFY(okOnRow(d, 1));
    QCOMPARE(d.result().conPass, QStringLiteral("plain-pw"));
}

void ProfilesTest::lostKeyPaths()
{
    TempProfileStore store;
    store.seedProfile(1, profile(QStringLiteral("lost"), QStringLiteral("h"), QStringLiteral("Forgotten-77")));
    // Removing the key file and forgetting the key leaves the stored password unreadable, which
    // the checks below expect.
    QVERIFY(QFile::remove(platform::keyFilePath()));
    platform::forgetProtectKey();

    TfrmOpenConnection d;
    // Shown, so the window can be checked to stay open after the failed OK.
    d.show();
    testsupport::BoxSeen seen;
    // Registered before OK, since OK shows the message box.
    testsupport::answerMessageBox(QStringLiteral("OK"), &seen);
    QVERIFY(!okOnRow(d, 1));
    QVERIFY(seen.shown);
    QVERIFY2(seen.text.contains(QStringLiteral("saved password cannot be read")), qPrintable(seen.text));
    // The message must not reveal the password.
    QVERIFY(!seen.text.contains(QStringLiteral("Forgotten-77")));
    QVERIFY(d.isVisible()); // nothing opened; the user can mend it with Properties
    QCOMPARE(text(QStringLiteral("AktifCon")), QStringLiteral("<missing>"));
    QCOMPARE(text(QStringLiteral("LastLogin1")), QStringLiteral("<missing>"));

    // Saving without typing a password keeps the stored one: its key may well be in another session.
    Tkoneksi shown;
    const QString storedBefore = text(QStringLiteral("Database1"));
    const Tkoneksi untouched{
        QStringLiteral("lost"), QStringLiteral("h2"), QStringLiteral("3306"), QStringLiteral("admin"), QString(),
        QStringLiteral("shop")};
    answerProfileDialog(untouched, &shown);
    press(d, "btPropertis");
    // The dialog opens with an empty password box when the stored one cannot be read.
    QCOMPARE(shown.password, QString());
    QCOMPARE(text(QStringLiteral("Server1")), QStringLiteral("h2"));
    // An empty password box on Save leaves Database1 as it was, while the other fields are saved.
    QCOMPARE(text(QStringLiteral("Database1")), storedBefore);

    Tkoneksi retyped = profile(QStringLiteral("lost"), QStringLiteral("h"), QStringLiteral("Retyped-88"));
    answerProfileDialog(retyped, &shown);
    press(d, "btPropertis");
    // Still unreadable on the second Properties; the server shows the h2 saved by the first.
    QCOMPARE(shown.password, QString());
    QCOMPARE(shown.server, QStringLiteral("h2"));
    QVERIFY(platform::isProtectedForm(text(QStringLiteral("Database1"))));
    QVERIFY(okOnRow(d, 1));
    // After the retyped password is saved, OK hands it over.
    QCOMPARE(d.result().conPass, QStringLiteral("Retyped-88"));
}

void ProfilesTest::protectFailureStoresNothing()
{
    TempProfileStore store;
    store.seedProfile(1, profile(QStringLiteral("first")));
    // A key file that others may read is refused, so no password can be protected.
    QVERIFY(QFile::setPermissions(platform::keyFilePath(),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther));
    platform::forgetProtectKey();
    TfrmOpenConnection d;
    const QByteArray before = fileBytes(store.storeFile());

    // Tries New first and then Properties, each expecting the message box and an unchanged store.
    for (bool properties : {false, true}) {
        testsupport::BoxSeen seen;
        answerProfileDialog(profile(QStringLiteral("second"), QStringLiteral("h2"), QStringLiteral("Never-Stored-5")),
                            nullptr, [&seen] { testsupport::answerMessageBox(QStringLiteral("OK"), &seen); });
        press(d, properties ? "btPropertis" : "btNew");
        QVERIFY(seen.shown);
        QVERIFY2(seen.text.startsWith(QStringLiteral("The password could not be protected")), qPrintable(seen.text));
        QVERIFY(!seen.text.contains(QStringLiteral("Never-Stored-5")));
        QCOMPARE(fileBytes(store.storeFile()), before);
    }
}

void ProfilesTest::damagedStoreFile()
{
    TempProfileStore store;
    // The folder is created by hand so the garbage file can be written before any window exists.
    QDir().mkpath(QFileInfo(store.storeFile()).absolutePath());
    // The length is passed explicitly so the leading zero byte does not end the array.
    const QByteArray garbage("\x00\x13\x37 not a settings file \xff", 26);
    {
        QFile f(store.storeFile());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(garbage);
    }
    testsupport::BoxSeen seen;
    // Registered before the window is built, because the damaged-store message appears during
    // construction.
    testsupport::answerMessageBox(QStringLiteral("OK"), &seen);
    TfrmOpenConnection d;
    QVERIFY(seen.shown);
    QVERIFY2(seen.text.contains(store.storeFile()) && seen.text.contains(QStringLiteral("damaged")),
             qPrintable(seen.text));
    QCOMPARE(rows(d), QStringList{QStringLiteral("|")});

    testsupport::BoxSeen again;
    answerProfileDialog(profile(QStringLiteral("x")), nullptr,
                        [&again] { testsupport::answerMessageBox(QStringLiteral("OK"), &again); });
    press(d, "btNew");
    QVERIFY(again.shown);
    // New on a damaged store shows a message box and leaves the file's bytes untouched.
    QCOMPARE(fileBytes(store.storeFile()), garbage);
}

void ProfilesTest::twoInstancesKeepBothProfiles()
{
    // Both windows were opened on the empty store before either saved.
    TempProfileStore store;
    TfrmOpenConnection a;
    TfrmOpenConnection b;
    newProfile(a, profile(QStringLiteral("from a"), QStringLiteral("ha")));
    // Window b was opened before a saved, yet its New takes slot 2, so the free slot is found from
    // the store at save time.
    newProfile(b, profile(QStringLiteral("from b"), QStringLiteral("hb")));
    QCOMPARE(text(QStringLiteral("Nama1")), QStringLiteral("from a"));
    QCOMPARE(text(QStringLiteral("Nama2")), QStringLiteral("from b"));
    QCOMPARE(text(QStringLiteral("LogConnection")), QStringLiteral("12"));
    QCOMPARE(counter(), 2);
    QCOMPARE(rows(b), QStringList({"from a|", "from b|"}));
    // Removing in one window what the other still lists: the other then finds nothing to act on.
    grid(a)->setRow(1);
    press(a, "btRemove");
    // Window b's list is not refreshed by a's removal.
    QCOMPARE(rows(b), QStringList({"from a|", "from b|"}));
    // OK on the removed profile hands nothing over, while the other profile still opens.
    QVERIFY(!okOnRow(b, 1));
    QVERIFY(okOnRow(b, 2));
    QCOMPARE(b.result().conHost, QStringLiteral("hb"));
}

void ProfilesTest::lastLoginLeavesOutTheTimeZone_data()
{
    QTest::addColumn<QString>("locale");
    QTest::newRow("C") << QStringLiteral("C");
    QTest::newRow("en_US") << QStringLiteral("en_US");
    QTest::newRow("de_DE") << QStringLiteral("de_DE");
}

void ProfilesTest::lastLoginLeavesOutTheTimeZone()
{
    QFETCH(QString, locale);
    const QLocale before;
    QLocale::setDefault(QLocale(locale));
    TempProfileStore store;
    store.seedProfile(1, profile(QStringLiteral("p")));
    TfrmOpenConnection d;
    // The minute may change during OK, so the shown time must match the time either just before or
    // just after it.
    const QDateTime pressed = QDateTime::currentDateTime();
    QVERIFY(okOnRow(d, 1));
    const QDateTime done = QDateTime::currentDateTime();
    TfrmOpenConnection again;
    // Restored only after the second window has filled its grid under the test locale.
    QLocale::setDefault(before);
    const StringGrid *sg = grid(again);
    const QString shown = sg->cell(1, 1);
    QCOMPARE(shown, text(QStringLiteral("LastLogin1")));
    // The whole text fits the column with the margins the view leaves around a cell's text.
    const int margin = sg->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, sg) + 1;
    const int needed = QFontMetrics(sg->font()).horizontalAdvance(shown) + 2 * margin;
    QVERIFY2(needed <= sg->columnWidth(1), qPrintable(QStringLiteral("%1 needs %2 px").arg(shown).arg(needed)));
    // Date and time of day to the minute, without the time zone, the same in every locale.
    const QString format = QStringLiteral("yyyy-MM-dd hh:mm");
    QVERIFY2(shown == pressed.toString(format) || shown == done.toString(format), qPrintable(shown));
    QVERIFY2(!shown.contains(done.timeZoneAbbreviation()), qPrintable(shown));
}

void ProfilesTest::runningInstancesKeepEveryProfile()
{
    // Two running instances adding four profiles each at the same moment, several times over:
    // every profile is kept, in a slot of its own, with nothing of another profile mixed in.
    for (int trial = 1; trial <= 6; ++trial) {
        TempProfileStore store;
        // Drops the last folder from the store's folder: a store in /tmp/x/cfg gives root /tmp/x.
        const QString root = QFileInfo(store.storeFile()).absolutePath().section(QLatin1Char('/'), 0, -2);
        QProcess a, b;
        for (QProcess *p : {&a, &b})
            p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Each writer gets the root, the key folder, its letter and the number of profiles to add;
        // its profiles are named "a-1" to "a-4" or "b-1" to "b-4".
        a.start(QStringLiteral(VT_PROFILE_WRITER), {root, store.keyFolder(), QStringLiteral("a"), QStringLiteral("4")});
        b.start(QStringLiteral(VT_PROFILE_WRITER), {root, store.keyFolder(), QStringLiteral("b"), QStringLiteral("4")});
        for (QProcess *p : {&a, &b}) {
            // Waits up to two minutes for each writer, which must exit normally with code 0.
            QVERIFY(p->waitForFinished(120000));
            QCOMPARE(p->exitStatus(), QProcess::NormalExit);
            QCOMPARE(p->exitCode(), 0);
        }

        platform::forgetProtectKey();
        QCOMPARE(counter(), 8);
        QString log = text(QStringLiteral("LogConnection"));
        // The slot order depends on how the writers interleaved, so only the set of digits is
        // compared.
        std::sort(log.begin(), log.end());
        QCOMPARE(log, QStringLiteral("12345678"));
        std::set<QString> names;
        // Each slot must hold one profile's values throughout: a profile named n has server
        // "host-"+n, database "db-"+n in Table, and password "pw-"+n protected in Database.
        for (int s = 1; s <= 8; ++s) {
            const QString d = QString::number(s);
            const QString n = text(QStringLiteral("Nama") + d);
            QCOMPARE(text(QStringLiteral("Con") + d), n);
            QCOMPARE(text(QStringLiteral("Server") + d), QStringLiteral("host-") + n);
            QCOMPARE(text(QStringLiteral("Port") + d), QStringLiteral("port-") + n);
            QCOMPARE(text(QStringLiteral("User") + d), QStringLiteral("user-") + n);
            QCOMPARE(text(QStringLiteral("Table") + d), QStringLiteral("db-") + n);
            QCOMPARE(platform::unprotectPassword(text(QStringLiteral("Database") + d)), QStringLiteral("pw-") + n);
            names.insert(n);
        }
        QCOMPARE(names, (std::set<QString>{"a-1", "a-2", "a-3", "a-4", "b-1", "b-2", "b-3", "b-4"}));
    }
}

void ProfilesTest::propertiesDoNotOverwriteAnotherInstancesProfile()
{
    // While Properties is open on slot 1, another instance removes that profile and creates one of
    // its own, which takes slot 1. Saving must not overwrite it.
    TempProfileStore store;
    store.seedProfile(1, profile(QStringLiteral("mine"), QStringLiteral("my-host")));
    TfrmOpenConnection d;
    grid(d)->setRow(1);
    testsupport::BoxSeen seen;
    // Inside the open dialog, imitates another instance: clears slot 1 and the counter, then seeds
    // its own profile into slot 1.
    testsupport::whenModal([&store, &seen](QWidget *m) {
        {
            platform::Registry other;
            QVERIFY(other.openKey(kKey, true));
            other.writeInteger(QStringLiteral("jmlConnection"), 0);
            other.writeString(QStringLiteral("LogConnection"), QString());
            for (const char *prefix : {"Con", "Nama", "Server", "Port", "User", "Database", "Table"})
                other.deleteValue(QLatin1String(prefix) + QLatin1Char('1'));
        }
        store.seedProfile(1, profile(QStringLiteral("theirs"), QStringLiteral("their-host")));
        m->findChild<QLineEdit *>(QStringLiteral("edName"))->setText(QStringLiteral("mine renamed"));
        m->findChild<QLineEdit *>(QStringLiteral("edServer"))->setText(QStringLiteral("my-new-host"));
        // Registered before Save, since the refusal appears during the save.
        testsupport::answerMessageBox(QStringLiteral("OK"), &seen);
        testsupport::clickButton(m, QStringLiteral("btOK"));
    });
    press(d, "btPropertis");
    QVERIFY(seen.shown);
    QVERIFY2(seen.text.contains(QStringLiteral("another")), qPrintable(seen.text));
    QCOMPARE(text(QStringLiteral("Nama1")), QStringLiteral("theirs"));
    QCOMPARE(text(QStringLiteral("Con1")), QStringLiteral("theirs"));
    QCOMPARE(text(QStringLiteral("Server1")), QStringLiteral("their-host"));
    QCOMPARE(platform::unprotectPassword(text(QStringLiteral("Database1"))), QStringLiteral("pw-theirs"));
    QVERIFY(!fileBytes(store.storeFile()).contains("my-new-host"));
    QCOMPARE(grid(d)->cell(0, 1), QStringLiteral("mine")); // the window did not take the refused name
}

void ProfilesTest::refusedNewLeavesTheStoreAsItIs()
{
    TempProfileStore store;
    store.seedProfile(1, profile(QStringLiteral("first")));
    const QByteArray before = fileBytes(store.storeFile());
    {
        // The store file cannot be written while this guard is in scope.
        testsupport::UnwritableFile locked(store.storeFile());
        QVERIFY(locked.ok());
        TfrmOpenConnection d;
        testsupport::BoxSeen seen;
        answerProfileDialog(profile(QStringLiteral("second")), nullptr,
                            [&seen] { testsupport::answerMessageBox(QStringLiteral("OK"), &seen); });
        press(d, "btNew");
        QVERIFY(seen.shown);
        // The message must name the value whose write was refused.
        QVERIFY2(seen.text.contains(QStringLiteral("Failed to set data for value \"jmlConnection\"")),
                 qPrintable(seen.text));
        // The rest of the run reads the store as it is: readable, with its one profile.
        testsupport::BoxWatcher boxes;
        TfrmOpenConnection again;
        QCOMPARE(rows(again), QStringList{QStringLiteral("first|")});
        QVERIFY2(boxes.boxes().isEmpty(), qPrintable(boxes.texts()));
    }
    // Writable again: opening the window writes nothing of the refused New.
    TfrmOpenConnection reopened;
    QCOMPARE(fileBytes(store.storeFile()), before);
    // The counter read on reopening is still 1, as before the refused New.
    QCOMPARE(reopened.workingCopies().jmlConnection, 1);
}

// Properties on a profile whose Server holds 10 MB, saved without a change: the store keeps it whole
// (a box that cut it at 32,767 characters would store the cut text).
void ProfilesTest::propertiesKeepAHugeServerWhole()
{
    TempProfileStore store;
    QString server;
    server.reserve(10 * 1024 * 1024);
    // Appends 13-character pieces until the text reaches 10 MiB: 806,597 pieces give 10,485,761
    // characters.
    while (server.size() < 10 * 1024 * 1024)
        server += QStringLiteral("host.example.");
    store.seedProfile(1, profile(QStringLiteral("big"), server));
    TfrmOpenConnection d;
    grid(d)->setRow(1);
    Tkoneksi seen;
    testsupport::whenModal([&seen](QWidget *m) {
        seen.server = m->findChild<QLineEdit *>(QStringLiteral("edServer"))->text();
        testsupport::clickButton(m, QStringLiteral("btOK"));
    });
    press(d, "btPropertis");
    const QString stored = text(QStringLiteral("Server1"));
    QCOMPARE(stored.size(), server.size());
    QVERIFY(stored == server);
    // The box itself must have held the whole text, since Save writes what it holds.
    QCOMPARE(seen.server.size(), server.size());
    QCOMPARE(text(QStringLiteral("Nama1")), QStringLiteral("big"));
}

void ProfilesTest::lineThatIsNotASettingIsToldOnce_data()
{
    QTest::addColumn<QByteArray>("damage");
    QTest::addColumn<QString>("shown");
    // Each row pairs the bytes inserted as the second line with the text the message must contain;
    // only the first bad line is named.
    QTest::newRow("no equals sign") << QByteArray("this line has no equals sign")
                                    << QStringLiteral("line 2: this line has no equals sign");
    QTest::newRow("merge markers") << QByteArray("<<<<<<< HEAD\n=======\n>>>>>>> synced")
                                   << QStringLiteral("line 2: <<<<<<< HEAD");
}

void ProfilesTest::lineThatIsNotASettingIsToldOnce()
{
    // A hand edit or a merge of synced dotfiles leaves a line in the store that is not a setting.
    QFETCH(QByteArray, damage);
    QFETCH(QString, shown);
    TempProfileStore store;
    store.seedProfile(1, profile(QStringLiteral("one"), QStringLiteral("h1")));
    store.seedProfile(2, profile(QStringLiteral("two"), QStringLiteral("h2"), QStringLiteral("pw2")));
    QByteArray bytes = fileBytes(store.storeFile());
    QVERIFY(bytes.startsWith("[General]\n"));
    bytes.insert(10, damage + '\n');
    {
        QFile f(store.storeFile());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

    QList<testsupport::BoxWatcher::Box> boxes;
    std::unique_ptr<TfrmOpenConnection> d;
    // The window is built inside boxesDuring so that only its construction's boxes are counted;
    // unique_ptr keeps it afterwards.
    boxes = testsupport::boxesDuring([&d] { d = std::make_unique<TfrmOpenConnection>(); });
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes[0].text.contains(QDir::toNativeSeparators(store.storeFile())) && boxes[0].text.contains(shown),
             qPrintable(boxes[0].text));
    QCOMPARE(rows(*d), QStringList({"one|", "two|"}));

    // Told once: the next opening of the same file says nothing more.
    boxes = testsupport::boxesDuring([] { TfrmOpenConnection again; });
    QVERIFY2(boxes.isEmpty(), qPrintable(boxTexts(boxes)));

    // Every profile stays usable, and writes work again.
    boxes = testsupport::boxesDuring([&d] { QVERIFY(okOnRow(*d, 2)); });
    QVERIFY2(boxes.isEmpty(), qPrintable(boxTexts(boxes)));
    QCOMPARE(d->result().conHost, QStringLiteral("h2"));
    QCOMPARE(d->result().conPass, QStringLiteral("pw2"));
    QCOMPARE(text(QStringLiteral("AktifCon")), QStringLiteral("2"));
    boxes = testsupport::boxesDuring([&d] { newProfile(*d, profile(QStringLiteral("three"))); });
    QVERIFY2(boxes.isEmpty(), qPrintable(boxTexts(boxes)));
    QCOMPARE(text(QStringLiteral("LogConnection")), QStringLiteral("123"));
    QCOMPARE(rows(*d), QStringList({"one|", "two|" + text(QStringLiteral("LastLogin2")), "three|"}));
    // The file keeps every setting it had and no longer holds the lines that were told.
    const QByteArray after = fileBytes(store.storeFile());
    // After the OK and New writes, none of the damaged lines remain in the file.
    for (const QByteArray &line : damage.split('\n'))
        QVERIFY2(!after.contains(line), after.constData());
    QCOMPARE(text(QStringLiteral("Server1")), QStringLiteral("h1"));
    QCOMPARE(platform::unprotectPassword(text(QStringLiteral("Database1"))), QStringLiteral("pw-one"));
}

void ProfilesTest::fullDiskStillReads()
{
    // A 256 KiB filesystem for the store, filled below so that no write can succeed.
    testsupport::SmallDisk disk(256 * 1024);
    QVERIFY2(disk.ok(), qPrintable(disk.error()));
    TempProfileStore store(disk.path());
    store.seedProfile(1, profile(QStringLiteral("one"), QStringLiteral("h1")));
    store.seedProfile(2, profile(QStringLiteral("two"), QStringLiteral("h2"), QStringLiteral("pw2")));
    const QByteArray before = fileBytes(store.storeFile());
    // Filled after seeding, so the store was complete before the disk became full.
    QVERIFY(disk.fill());

    QList<testsupport::BoxWatcher::Box> boxes;
    std::unique_ptr<TfrmOpenConnection> d;
    boxes = testsupport::boxesDuring([&d] { d = std::make_unique<TfrmOpenConnection>(); });
    QVERIFY2(boxes.isEmpty(), qPrintable(boxTexts(boxes)));
    QCOMPARE(rows(*d), QStringList({"one|", "two|"}));

    // OK hands the profile over; that its login could not be recorded is said, with the reason.
    boxes = testsupport::boxesDuring([&d] { QVERIFY(okOnRow(*d, 2)); });
    QCOMPARE(d->result().conHost, QStringLiteral("h2"));
    QCOMPARE(d->result().conPass, QStringLiteral("pw2"));
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes[0].text.contains(QStringLiteral("full")), qPrintable(boxes[0].text));
    // The failed LastLogin write leaves the file byte for byte as it was.
    QCOMPARE(fileBytes(store.storeFile()), before);
}

void ProfilesTest::actionOnAFullDiskChangesNothing_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("pagesLeft"); // free pages left on the disk; 0: full
    QTest::newRow("New") << QStringLiteral("btNew") << 0;
    QTest::newRow("Properties") << QStringLiteral("btPropertis") << 0;
    QTest::newRow("Remove") << QStringLiteral("btRemove") << 0;
    // Room for a store of one page, not for one that grows past it in the middle of the New.
    QTest::newRow("New, space runs out half-way") << QStringLiteral("btNew") << 3;
}

void ProfilesTest::actionOnAFullDiskChangesNothing()
{
    QFETCH(QString, action);
    QFETCH(int, pagesLeft);
    // The page size sets how large the store is made and how much space is left free.
    const qint64 page = ::sysconf(_SC_PAGESIZE);
    testsupport::SmallDisk disk(256 * 1024);
    QVERIFY2(disk.ok(), qPrintable(disk.error()));
    TempProfileStore store(disk.path());
    // One profile whose default database fills the store's page all but 150 bytes.
    Tkoneksi first = profile(QStringLiteral("first"));
    store.seedProfile(1, first);
    // Grows the database by exactly the bytes needed: with 4096-byte pages and a 300-byte file,
    // 3646 characters are appended, giving 3946 = 4096 - 150.
    first.database += QString(page - 150 - fileBytes(store.storeFile()).size(), QLatin1Char('d'));
    {
        platform::Registry reg;
        QVERIFY(reg.openKey(kKey, true));
        reg.writeString(QStringLiteral("Table1"), first.database);
    }
    QCOMPARE(fileBytes(store.storeFile()).size(), page - 150);
    TfrmOpenConnection d;
    const QByteArray before = fileBytes(store.storeFile());
    // Leaves pagesLeft pages free; 0 fills the disk completely.
    QVERIFY(disk.fill(pagesLeft * page));

    const Tkoneksi second = profile(QStringLiteral("second"), QStringLiteral("host-second"));
    // Remove opens no dialog, so only New and Properties need an answer.
    if (action != QLatin1String("btRemove"))
        answerProfileDialog(second);
    // The text from qPrintable stays valid until press returns.
    const auto boxes = testsupport::boxesDuring([&] { press(d, qPrintable(action)); });
    // Whatever the action, a failed write must leave the file exactly as it was.
    QCOMPARE(fileBytes(store.storeFile()), before);
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes[0].text.contains(QStringLiteral("Failed to set data for value")) &&
                 boxes[0].text.contains(QStringLiteral("full")),
             qPrintable(boxes[0].text));
    QCOMPARE(rows(d), QStringList{QStringLiteral("first|")});

    // With room again, the store works on: no slot was left taken by values never written.
    disk.unfill();
    // With space again, New takes slot 2, showing that the failed action left no slot half taken.
    newProfile(d, second);
    QCOMPARE(text(QStringLiteral("LogConnection")), QStringLiteral("12"));
    QCOMPARE(text(QStringLiteral("Server2")), QStringLiteral("host-second"));
    QCOMPARE(platform::unprotectPassword(text(QStringLiteral("Database2"))), QStringLiteral("pw-second"));
    QCOMPARE(rows(d), QStringList({"first|", "second|"}));
}

// Creates the application and runs every slot; the moc file is included because the Q_OBJECT class
// is declared in this file.
QTEST_MAIN(ProfilesTest)
#include "profiles.moc"
