#include "Profiles.h"
#include "platform/Protect.h"
#include "platform/Registry.h"
#include <QtTest>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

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

namespace {
bool setImmutable(const QString &path, bool on)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}
} // namespace

UnwritableFile::UnwritableFile(const QString &path) : path_(path)
{
    ok_ = QFile::setPermissions(path, QFileDevice::ReadOwner);
    if (ok_ && ::geteuid() == 0)
        ok_ = immutable_ = setImmutable(path, true);
}

UnwritableFile::~UnwritableFile()
{
    if (immutable_)
        setImmutable(path_, false);
    QFile::setPermissions(path_, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

} // namespace testsupport
