#pragma once
#include "platform/Registry.h"
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

namespace testsupport {

// Points both registry hives at an empty temporary folder for the fixture's lifetime.
class TempRegistry {
public:
    TempRegistry();
    ~TempRegistry();
    // Writes a value, creating the key; an int becomes a number (not a text) in the store.
    void seed(platform::Hive hive, const QString &key, const QString &name, const QVariant &value);

private:
    QTemporaryDir dir_;
};

// Replaces PATH for the fixture's lifetime with a folder of its own that is empty, or that holds
// a stand-in "xdg-open" script. The script writes its argument count and arguments (one a line)
// to recordFile(), then sleeps for `sleepSeconds` and only then creates doneFile().
class FakePath {
public:
    FakePath();
    ~FakePath();
    void installOpener(int sleepSeconds);
    QString binDir() const { return dir_.path() + QStringLiteral("/bin"); }
    QString openerPath() const { return binDir() + QStringLiteral("/xdg-open"); }
    QString recordFile() const { return dir_.path() + QStringLiteral("/args.txt"); }
    QString doneFile() const { return dir_.path() + QStringLiteral("/done"); }
    // The recorded lines (argument count first); empty while nothing was recorded.
    QStringList recorded() const;

private:
    QTemporaryDir dir_;
    QByteArray oldPath_;
};

} // namespace testsupport
