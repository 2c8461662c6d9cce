#pragma once
#include "forms/uOpenCon.h"
#include <QString>
#include <QTemporaryDir>

namespace testsupport {

// A private profile store for one test: while it lives, both registry hives are kept in a
// temporary folder and passwords are protected with a key file in another one (never the
// Secret Service or the user's own files). Everything is put back when it goes.
class TempProfileStore {
public:
    TempProfileStore();
    ~TempProfileStore();
    TempProfileStore(const TempProfileStore &) = delete;
    TempProfileStore &operator=(const TempProfileStore &) = delete;

    QString storeFile() const; // the file behind the current user's profile key
    QString keyFolder() const; // where the password key file lives

    // Stores a profile in slot 1..9 as the New button does: counter raised, slot digit appended to
    // "LogConnection", the seven values written, the password protected (or kept plain, to stand for
    // a profile written before passwords were protected).
    void seedProfile(int slot, const Tkoneksi &profile, bool protectPassword = true);
    void setCounter(int value);

    static const QString key; // "Software\\Merovia Lab\\Quenbrook"

private:
    QTemporaryDir dir_;
};

} // namespace testsupport
