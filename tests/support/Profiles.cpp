#include "Profiles.h"
#include "platform/Protect.h"
#include "platform/Registry.h"
#include <QtTest>

namespace testsupport {

const QString TempProfileStore::key = QStringLiteral("Software\\Merovia Lab\\Quenbrook");

TempProfileStore::TempProfileStore()
{
    if (!dir_.isValid())
        qFatal("TempProfileStore: no temporary folder");
    platform::Registry::setStoreRoot(platform::Hive::CurrentUser, dir_.filePath(QStringLiteral("user")));
    platform::Registry::setStoreRoot(platform::Hive::LocalMachine, dir_.filePath(QStringLiteral("machine")));
    platform::setKeyBackend(platform::KeyBackend::KeyFile);
    platform::setKeyFileFolder(dir_.filePath(QStringLiteral("keys")));
}

TempProfileStore::~TempProfileStore()
{
    platform::Registry::setStoreRoot(platform::Hive::CurrentUser, QString());
    platform::Registry::setStoreRoot(platform::Hive::LocalMachine, QString());
    platform::setKeyFileFolder(QString());
    platform::setKeyBackend(platform::KeyBackend::Auto);
}

QString TempProfileStore::storeFile() const
{
    return dir_.filePath(QStringLiteral("user/Merovia Lab/Quenbrook.ini"));
}

QString TempProfileStore::keyFolder() const
{
    return dir_.filePath(QStringLiteral("keys"));
}

void TempProfileStore::seedProfile(int slot, const Tkoneksi &p, bool protectPassword)
{
    if (slot < 1 || slot > 9)
        qFatal("seedProfile: slot %d out of 1..9", slot);
    platform::Registry reg;
    if (!reg.openKey(key, true))
        qFatal("seedProfile: store cannot be opened");
    const QString d = QString::number(slot);
    const int counter =
        reg.valueExists(QStringLiteral("jmlConnection")) ? reg.readInteger(QStringLiteral("jmlConnection")) : 0;
    reg.writeInteger(QStringLiteral("jmlConnection"), counter + 1);
    QString log = reg.readString(QStringLiteral("LogConnection"));
    if (!log.contains(d))
        reg.writeString(QStringLiteral("LogConnection"), log + d);
    reg.writeString(QStringLiteral("Con") + d, p.name);
    reg.writeString(QStringLiteral("Nama") + d, p.name);
    reg.writeString(QStringLiteral("Server") + d, p.server);
    reg.writeString(QStringLiteral("Port") + d, p.port);
    reg.writeString(QStringLiteral("User") + d, p.user);
    reg.writeString(QStringLiteral("Database") + d,
                    protectPassword ? platform::protectPassword(p.password) : p.password);
    reg.writeString(QStringLiteral("Table") + d, p.database);
}

void TempProfileStore::setCounter(int value)
{
    platform::Registry reg;
    if (!reg.openKey(key, true))
        qFatal("setCounter: store cannot be opened");
    reg.writeInteger(QStringLiteral("jmlConnection"), value);
}

} // namespace testsupport
