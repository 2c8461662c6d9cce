#pragma once
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace platform {

class Registry;

// One profile as six texts; password is the plain password, database the default database.
struct Tkoneksi {
    QString name, server, port, user, password, database;
};

// The saved connection profiles: nine numbered slots of values in the registry store, and three
// bookkeeping values, the counter "jmlConnection", the digits of the slots in use "LogConnection"
// and the slot last opened "AktifCon". Each call is one handler's use of the store: it opens the
// key, reads and writes, and closes it again, so that other instances are not kept waiting while
// a window waits for its user. A row is a data row of the profile list (1-based); the caller
// passes the name the row shows, and a row acts on the slot it lists only while that slot still
// holds a profile of that name (another instance may have changed it meanwhile).
class ProfileStore {
public:
    // This store's copies of the values of the same names, as it last read them.
    struct WorkingCopies {
        int jmlConnection = 0; // the counter
        QString LogConnection; // the digits of the used slots
        QString AktifCon;      // the slot last opened
    };
    // A data row of the profile list.
    struct ListedProfile {
        QString name, lastLogin;
    };
    // A slot's texts as stored: the name from "Nama", the password in its protected form.
    struct StoredProfile {
        QString name, server, port, user, password, database;
        bool operator==(const StoredProfile &) const = default;
    };
    // A profile read for editing (Properties), to be saved with saveEdit once the user is done.
    struct Edit {
        int slot = 0;
        Tkoneksi profile; // the row's name, and the password in plain
        // The password's key is not at hand (it may be in another session): the profile's password
        // is empty, and saving an empty one keeps the stored password.
        bool passwordUnreadable = false;
        StoredProfile before;
    };
    enum class SaveResult { NotOpened, Saved, ChangedMeanwhile };
    enum class RemoveResult { NotOpened, NotFound, Removed };
    struct AddResult {
        bool full = false;     // every slot was in use: only the counter was raised
        bool refilled = false; // the list was read again
    };

    // `tell` shows the user a notice about the store file (lines of it that are left out); the
    // store is closed while it runs.
    explicit ProfileStore(std::function<void(const QString &)> tell);

    const WorkingCopies &workingCopies() const { return copies_; }
    // The list as last read: one row per listed slot, in slot order; none shows one empty row.
    const std::vector<ListedProfile> &listed() const { return listed_; }
    // The slot (1..9) each data row lists (index 0 = row 1); 0 for the empty row.
    const std::vector<int> &rowSlots() const { return rowSlots_; }

    // The window's creation: empties the list, then reads the working copies and, with the counter
    // above zero, the list. True when it read the list. A store that cannot be opened leaves the
    // working copies as they were.
    bool load();
    // The row that lists the slot AktifCon names; 1 when no row does.
    int activeRow() const;

    // OK: the profile of the row, its password in plain, with this login recorded (AktifCon and
    // the slot's LastLogin). Nothing when the store cannot be opened, counts as empty or no longer
    // holds the row's profile. When the store refuses the record, the profile is still given and
    // *notRecorded says why.
    std::optional<Tkoneksi> openProfile(int row, const QString &name, QString *notRecorded);

    // Properties, first step: the row's profile; nothing when the store cannot be opened or no
    // longer holds it.
    std::optional<Edit> readForEdit(int row, const QString &name);
    // Properties, second step: writes the profile's seven values into the slot, unless another
    // instance changed or removed that profile since readForEdit.
    SaveResult saveEdit(const Edit &edit, const Tkoneksi &profile);

    // New: the counter raised and, in the lowest free slot, the profile. Nothing when the store
    // cannot be opened.
    AddResult addProfile(const Tkoneksi &profile);

    // Remove: the row's profile deleted, its slot freed, the counter lowered and the list read
    // again. Nothing changes when the store cannot be opened or no longer holds the profile.
    RemoveResult removeProfile(int row, const QString &name);

private:
    bool openStore(Registry &reg);
    void refill(Registry &reg);
    int slotOfRow(Registry &reg, int row, const QString &name) const;

    std::function<void(const QString &)> tell_;
    WorkingCopies copies_;
    std::vector<ListedProfile> listed_;
    // Rows remember their slot: two profiles may share a name, and a row must act on its own.
    std::vector<int> rowSlots_{0};
};

} // namespace platform
