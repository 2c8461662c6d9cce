#include "platform/ProfileStore.h"
#include "platform/Protect.h"
#include "platform/Registry.h"
#include <QDateTime>

namespace platform {

namespace {

const QString kStoreKey = QStringLiteral("Software\\Merovia Lab\\Quenbrook");

QString valueName(const char *prefix, int slot)
{
    return QLatin1String(prefix) + QChar(u'0' + slot);
}

QString slotDigit(int slot)
{
    return QString(QChar(u'0' + slot));
}

int readCounter(Registry &reg)
{
    return reg.valueExists(QStringLiteral("jmlConnection")) ? reg.readInteger(QStringLiteral("jmlConnection")) : 0;
}

// The date and the time of day to the minute, as "2026-12-14 14:30", in every locale: it fits the
// Last Login column, where a locale's date with its long time (and time zone) was cut off, and it
// reads the same whatever locale the program runs in.
QString nowText()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm"));
}

ProfileStore::StoredProfile readStored(Registry &reg, int s)
{
    return {reg.valueExists(valueName("Nama", s)) ? reg.readString(valueName("Nama", s)) : QString(),
            reg.readString(valueName("Server", s)),
            reg.readString(valueName("Port", s)),
            reg.readString(valueName("User", s)),
            reg.readString(valueName("Database", s)),
            reg.readString(valueName("Table", s))};
}

// Writes the seven values of a profile; the password goes in already protected. Callers gather
// them with the values that go with them into one change of the store.
void writeProfile(Registry &reg, int s, const Tkoneksi &p, const QString &protectedPass)
{
    reg.writeString(valueName("Con", s), p.name);
    reg.writeString(valueName("Nama", s), p.name);
    reg.writeString(valueName("Server", s), p.server);
    reg.writeString(valueName("Port", s), p.port);
    reg.writeString(valueName("User", s), p.user);
    reg.writeString(valueName("Database", s), protectedPass);
    reg.writeString(valueName("Table", s), p.database);
}

} // namespace

ProfileStore::ProfileStore(std::function<void(const QString &)> tell) : tell_(std::move(tell)) {}

// Opens the store for one handler. Lines its file holds that are left out are told to the user
// first, before anything is written, with the store closed meanwhile so that other instances need
// not wait for the answer.
bool ProfileStore::openStore(Registry &reg)
{
    for (;;) {
        if (!reg.openKey(kStoreKey, true))
            return false;
        const QString leftOut = reg.takeDamageReport();
        if (leftOut.isEmpty())
            return true;
        reg.closeKey();
        tell_(leftOut);
    }
}

void ProfileStore::refill(Registry &reg)
{
    std::vector<int> listedSlots;
    for (int s = 1; s <= 9; ++s)
        if (reg.valueExists(valueName("Con", s)))
            listedSlots.push_back(s);
    std::vector<ListedProfile> rows;
    for (const int s : listedSlots)
        rows.push_back({reg.readString(valueName("Nama", s)), reg.readString(valueName("LastLogin", s))});
    listed_ = std::move(rows);
    rowSlots_ = listedSlots.empty() ? std::vector<int>{0} : listedSlots;
}

// The slot that the row lists, provided it still holds the profile shown there (another instance
// may have removed it meanwhile); 0 when there is none.
int ProfileStore::slotOfRow(Registry &reg, int row, const QString &name) const
{
    if (row < 1 || row > int(rowSlots_.size()))
        return 0;
    const int s = rowSlots_[row - 1];
    if (s == 0 || !reg.valueExists(valueName("Nama", s)))
        return 0;
    return reg.readString(valueName("Nama", s)) == name ? s : 0;
}

bool ProfileStore::load()
{
    listed_.clear();
    rowSlots_.assign(1, 0);
    Registry reg;
    if (!openStore(reg))
        return false;
    copies_.LogConnection = reg.readString(QStringLiteral("LogConnection"));
    copies_.jmlConnection = readCounter(reg);
    copies_.AktifCon =
        reg.valueExists(QStringLiteral("AktifCon")) ? reg.readString(QStringLiteral("AktifCon")) : QStringLiteral("1");
    if (copies_.jmlConnection <= 0)
        return false;
    refill(reg);
    return true;
}

int ProfileStore::activeRow() const
{
    int row = 1;
    for (std::size_t i = 0; i < rowSlots_.size(); ++i)
        if (rowSlots_[i] != 0 && slotDigit(rowSlots_[i]) == copies_.AktifCon)
            row = int(i) + 1;
    return row;
}

std::optional<Tkoneksi> ProfileStore::openProfile(int row, const QString &name, QString *notRecorded)
{
    Registry reg;
    // The counter is read afresh: another instance may have changed the store since the list was filled.
    if (!openStore(reg) || (copies_.jmlConnection = readCounter(reg)) <= 0)
        return std::nullopt;
    const int s = slotOfRow(reg, row, name);
    if (s == 0)
        return std::nullopt;
    Tkoneksi chosen;
    chosen.name = name;
    chosen.server = reg.readString(valueName("Server", s));
    chosen.port = reg.readString(valueName("Port", s));
    chosen.user = reg.readString(valueName("User", s));
    chosen.password = unprotectPassword(reg.readString(valueName("Database", s)));
    chosen.database = reg.readString(valueName("Table", s));
    // What was opened last, and when, is bookkeeping: a store that cannot take it (a full disk)
    // must not keep the user from connecting.
    try {
        reg.beginChanges();
        reg.writeString(QStringLiteral("AktifCon"), slotDigit(s));
        reg.writeString(valueName("LastLogin", s), nowText());
        reg.commitChanges();
    } catch (const RegistryError &e) {
        if (notRecorded)
            *notRecorded = e.message();
    }
    return chosen;
}

std::optional<ProfileStore::Edit> ProfileStore::readForEdit(int row, const QString &name)
{
    Edit edit;
    {
        Registry reg;
        if (!openStore(reg))
            return std::nullopt;
        edit.slot = slotOfRow(reg, row, name);
        if (edit.slot == 0)
            return std::nullopt;
        edit.before = readStored(reg, edit.slot);
    } // not kept open while the user edits: other instances must be able to use the store
    edit.profile = {name, edit.before.server, edit.before.port, edit.before.user, QString(), edit.before.database};
    try {
        edit.profile.password = unprotectPassword(edit.before.password);
    } catch (const ProtectError &) {
        edit.passwordUnreadable = true;
    }
    return edit;
}

ProfileStore::SaveResult ProfileStore::saveEdit(const Edit &edit, const Tkoneksi &profile)
{
    // Protected before anything is written, so a failure leaves the stored profile as it was.
    const QString protectedPass = edit.passwordUnreadable && profile.password.isEmpty()
                                      ? edit.before.password
                                      : protectPassword(profile.password);
    Registry reg;
    if (!openStore(reg))
        return SaveResult::NotOpened;
    // Another instance may have removed this profile meanwhile and put another in its slot.
    if (readStored(reg, edit.slot) != edit.before)
        return SaveResult::ChangedMeanwhile;
    reg.beginChanges();
    writeProfile(reg, edit.slot, profile, protectedPass);
    reg.commitChanges();
    return SaveResult::Saved;
}

ProfileStore::AddResult ProfileStore::addProfile(const Tkoneksi &profile)
{
    // Protected before anything is written: a failure stores nothing of the profile.
    const QString protectedPass = protectPassword(profile.password);
    AddResult result;
    Registry reg;
    if (!openStore(reg))
        return result;
    // Start from the store, not from the working copies: another instance may have taken a slot
    // since, and taking it again would overwrite that profile.
    QString log = reg.readString(QStringLiteral("LogConnection"));
    const int counter = readCounter(reg) + 1;
    int s = 0;
    for (int i = 1; i <= 9 && s == 0; ++i)
        if (!log.contains(slotDigit(i)))
            s = i;
    result.full = s == 0;
    // The counter, the used slots and the profile reach the file together, or none of them:
    // never a slot taken whose values were not written.
    reg.beginChanges();
    reg.writeInteger(QStringLiteral("jmlConnection"), counter);
    if (!result.full) {
        log += slotDigit(s);
        reg.writeString(QStringLiteral("LogConnection"), log);
        writeProfile(reg, s, profile, protectedPass);
    }
    reg.commitChanges();

    copies_.LogConnection = reg.readString(QStringLiteral("LogConnection"));
    copies_.jmlConnection = readCounter(reg);
    if (!result.full && copies_.jmlConnection > 0) {
        refill(reg);
        result.refilled = true;
    }
    return result;
}

ProfileStore::RemoveResult ProfileStore::removeProfile(int row, const QString &name)
{
    Registry reg;
    if (!openStore(reg))
        return RemoveResult::NotOpened;
    const int s = slotOfRow(reg, row, name);
    if (s == 0)
        return RemoveResult::NotFound;
    const int counter = readCounter(reg) - 1;
    QString log = reg.readString(QStringLiteral("LogConnection"));
    log.remove(slotDigit(s));
    // All of it reaches the file, or none: never a slot freed whose values stay, or the reverse.
    reg.beginChanges();
    reg.writeInteger(QStringLiteral("jmlConnection"), counter);
    reg.writeString(QStringLiteral("LogConnection"), log);
    for (const char *prefix : {"Con", "Nama", "Server", "Port", "User", "Database", "Table", "LastLogin"})
        if (reg.valueExists(valueName(prefix, s)))
            reg.deleteValue(valueName(prefix, s));
    reg.commitChanges();
    copies_.jmlConnection = counter;
    copies_.LogConnection = log;
    refill(reg);
    return RemoveResult::Removed;
}

} // namespace platform
