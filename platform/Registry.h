#pragma once
#include <QString>
#include <memory>
#include <stdexcept>

namespace platform {

// Raised by the registry operations; what() holds the exact text the user sees (UTF-8).
class RegistryError : public std::runtime_error {
public:
    explicit RegistryError(const QString &msg);
    QString message() const { return QString::fromUtf8(what()); }
};

enum class Hive { CurrentUser, LocalMachine };

// A small registry-style key store. On Windows it is the native registry; elsewhere a key path
// "Software\<Org>\<App>[\sub keys]" is the INI file of organisation <Org> and application <App>
// in the user's (or, for the local machine, the system's) config folder, sub keys being groups.
// Value names are matched without regard to ASCII case; numbers and texts keep their types.
// Each write replaces the file at once, in one step; a refused write leaves the file, and what this
// process reads from it, as it was. While a key is open for writing, other processes that open it
// for writing wait (a lock file beside the store), so a handler's reads and the writes that depend
// on them are not mixed with another instance's. The file is private to the user, and so is the
// user's store folder whenever a key in it is opened for writing, also when it already existed.
// A file line that is not a setting (no "=", a merge marker, a comment) and a setting given again
// further down are left out when the key is opened; the rest is used, and the next save writes the
// file without them (see takeDamageReport). Reading needs no free space on the store's disk: when
// it is full, the key opens for reading and its writes are refused saying so.
class Registry {
public:
    explicit Registry(Hive hive = Hive::CurrentUser);
    ~Registry(); // closes the key
    Registry(const Registry &) = delete;
    Registry &operator=(const Registry &) = delete;

    // Opens the key, creating it (and its parents) when canCreate is set. False when the key is
    // missing and may not be created, or the path does not name a key. A store file that exists
    // but cannot be read raises RegistryError naming the file.
    bool openKey(const QString &path, bool canCreate); // path like "Software\\Merovia Lab\\Quenbrook"
    bool openKeyReadOnly(const QString &path);         // false when the key does not exist
    void closeKey();

    bool valueExists(const QString &name) const;
    QString readString(const QString &name)
        const; // "" when missing; wrong type: RegistryError("Invalid registry data type: \"NAME\"")
    void writeString(const QString &name, const QString &value); // refused: "Failed to set data for value \"NAME\""
    int readInteger(const QString &name) const; // wrong type: "Invalid registry data type: \"NAME\""; unreadable:
                                                // "Failed to get data for value \"NAME\""
    void writeInteger(const QString &name, int value);
    bool deleteValue(const QString &name);

    // The writes, deletes included, made between beginChanges() and commitChanges() reach the file
    // together, in one replace, or not at all; until then they are read back from this key alone.
    // A refused commit raises the error of the first value changed and drops every change, as does
    // closing the key without a commit.
    void beginChanges();
    void commitChanges();

    // What the opening of the key left out of its file (file name, line numbers and the lines or
    // the values given twice), for the user; given once per process for the same file content,
    // empty otherwise.
    QString takeDamageReport();

    // Tests (and only tests) redirect a hive's stores into a folder of their own.
    // An empty folder restores the normal location.
    static void setStoreRoot(Hive hive, const QString &folder);

    // The file behind the open key (empty when none is open or on Windows); for messages and tests.
    QString fileName() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace platform
