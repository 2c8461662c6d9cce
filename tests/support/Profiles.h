#pragma once
#include "platform/ProfileStore.h"
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace testsupport {

// A private profile store for one test: while it lives, both registry hives are kept in a
// temporary folder and passwords are protected with a key file in another one (never the
// Secret Service or the user's own files). Everything is put back when it goes.
class TempProfileStore {
public:
    // userRoot: the folder that stands for the user's config folder (default: one of its own).
    explicit TempProfileStore(const QString &userRoot = QString());
    ~TempProfileStore();
    TempProfileStore(const TempProfileStore &) = delete;
    TempProfileStore &operator=(const TempProfileStore &) = delete;

    QString storeFile() const; // the file behind the current user's profile key
    QString keyFolder() const; // where the password key file lives

    // Stores a profile in slot 1..9 as the New button does: counter raised, slot digit appended to
    // "LogConnection", the seven values written, the password protected (or kept plain, to stand for
    // a profile written before passwords were protected).
    void seedProfile(int slot, const platform::Tkoneksi &profile, bool protectPassword = true);
    void setCounter(int value);

    static const QString key; // "Software\\Merovia Lab\\Quenbrook"

private:
    QTemporaryDir dir_;
    QString userRoot_;
};

// A small file system of the test's own, to run out of space on: a tmpfs that a helper process
// mounts in a mount namespace of its own (through a user namespace when not root), so that no
// other process sees it and nothing stays mounted. This process reaches it through the helper's
// root, path(). ok() is false, with error() saying why, when it could not be mounted.
class SmallDisk {
public:
    explicit SmallDisk(qint64 bytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;
    bool ok() const { return !path_.isEmpty(); }
    QString error() const { return error_; }
    QString path() const { return path_; }

    // Takes up the free space with a filler file until no more than `leave` bytes are free
    // (0: the disk is full); false when it could not.
    bool fill(qint64 leave = 0);
    void unfill(); // removes the filler
    qint64 freeBytes() const;

private:
    QTemporaryDir mountPoint_;
    QProcess helper_;
    QString path_, error_;
};

// Makes a file refuse writes for one scope, also for root (who ignores the mode bits: the file is
// then marked immutable as well). ok() is false when the file could not be made so.
class UnwritableFile {
public:
    explicit UnwritableFile(const QString &path);
    ~UnwritableFile();
    UnwritableFile(const UnwritableFile &) = delete;
    UnwritableFile &operator=(const UnwritableFile &) = delete;
    bool ok() const { return ok_; }

private:
    QString path_;
    bool immutable_ = false;
    bool ok_ = false;
};

} // namespace testsupport
