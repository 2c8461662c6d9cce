/*
 * Test fixtures that redirect the application's profile store and key file to temporary folders,
 * give a test a tiny tmpfs to fill up, and make a file refuse writes. Each is a scoped object: the
 * constructor sets things up and the destructor undoes them, so the object's lifetime bounds the
 * effect. Profile seeding writes the same registry values through platform::Registry under the
 * fixed key.
 */
#include "Profiles.h"
#include "platform/Protect.h"
#include "platform/Registry.h"
#include <QtTest>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace testsupport {

const QString TempProfileStore::key = QStringLiteral("Software\\Merovia Lab\\Quenbrook");

TempProfileStore::TempProfileStore(const QString &userRoot)
{
    if (!dir_.isValid())
        qFatal("TempProfileStore: no temporary folder");
    // An empty userRoot picks a "user" folder inside this object's temporary directory; the
    // machine hive and the keys always live there too.
    userRoot_ = userRoot.isEmpty() ? dir_.filePath(QStringLiteral("user")) : userRoot;
    platform::Registry::setStoreRoot(platform::Hive::CurrentUser, userRoot_);
    platform::Registry::setStoreRoot(platform::Hive::LocalMachine, dir_.filePath(QStringLiteral("machine")));
    platform::setKeyBackend(platform::KeyBackend::KeyFile);
    platform::setKeyFileFolder(dir_.filePath(QStringLiteral("keys")));
}

TempProfileStore::~TempProfileStore()
{
    // Clears the overrides set by the constructor and returns the key backend to Auto.
    platform::Registry::setStoreRoot(platform::Hive::CurrentUser, QString());
    platform::Registry::setStoreRoot(platform::Hive::LocalMachine, QString());
    platform::setKeyFileFolder(QString());
    platform::setKeyBackend(platform::KeyBackend::Auto);
}

QString TempProfileStore::storeFile() const
{
    return userRoot_ + QStringLiteral("/Merovia Lab/Quenbrook.ini");
}

QString TempProfileStore::keyFolder() const
{
    return dir_.filePath(QStringLiteral("keys"));
}

void TempProfileStore::seedProfile(int slot, const platform::Tkoneksi &p, bool protectPassword)
{
    // The slot becomes a single digit in the value names and in LogConnection, hence the range
    // 1..9.
    if (slot < 1 || slot > 9)
        qFatal("seedProfile: slot %d out of 1..9", slot);
    platform::Registry reg;
    if (!reg.openKey(key, true))
        qFatal("seedProfile: store cannot be opened");
    const QString d = QString::number(slot);
    // The counter goes up on every call, even when the same slot is seeded twice, while
    // LogConnection gains the digit only once. For example, slot 3 on "12" gives "123", and
    // seeding slot 3 again leaves "123".
    const int counter =
        reg.valueExists(QStringLiteral("jmlConnection")) ? reg.readInteger(QStringLiteral("jmlConnection")) : 0;
    reg.writeInteger(QStringLiteral("jmlConnection"), counter + 1);
    QString log = reg.readString(QStringLiteral("LogConnection"));
    if (!log.contains(d))
        reg.writeString(QStringLiteral("LogConnection"), log + d);
    // Con and Nama both get the profile name, the password goes under "Database<slot>" and the
    // database under "Table<slot>".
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

SmallDisk::SmallDisk(qint64 bytes)
{
    if (!mountPoint_.isValid()) {
        error_ = QStringLiteral("no temporary folder to mount on");
        return;
    }
    helper_.setProcessChannelMode(QProcess::SeparateChannels);
    helper_.start(QStringLiteral(VT_SMALL_DISK), {mountPoint_.path(), QString::number(bytes)});
    if (!helper_.waitForStarted(10000)) {
        error_ = QStringLiteral("small_disk did not start: ") + helper_.errorString();
        return;
    }
    // Waits for the helper's first line. The loop also ends if the helper exits first, and then
    // the check below fails.
    while (!helper_.canReadLine() && helper_.state() == QProcess::Running)
        helper_.waitForReadyRead(10000);
    if (helper_.readLine().trimmed() != "ready") {
        // Waiting for the helper to end makes its whole error output readable.
        helper_.waitForFinished(10000);
        error_ = QStringLiteral("small_disk could not mount a tmpfs: ") +
                 QString::fromLocal8Bit(helper_.readAllStandardError()).trimmed();
        return;
    }
    // The mount exists only in the helper's namespace, so this process reaches it through the
    // helper's root link in /proc.
    path_ = QStringLiteral("/proc/%1/root%2").arg(helper_.processId()).arg(mountPoint_.path());
}

SmallDisk::~SmallDisk()
{
    if (helper_.state() == QProcess::NotRunning)
        return;
    helper_.closeWriteChannel(); // the helper ends, and its mount with it
    if (!helper_.waitForFinished(10000)) {
        helper_.kill();
        helper_.waitForFinished(10000);
    }
}

qint64 SmallDisk::freeBytes() const
{
    struct statvfs st {};
    if (path_.isEmpty() || ::statvfs(QFile::encodeName(path_).constData(), &st) != 0)
        return -1;
    // Free space is the available blocks times the fragment size. The result is -1 when nothing is
    // mounted or statvfs fails.
    return qint64(st.f_bavail) * qint64(st.f_frsize);
}

bool SmallDisk::fill(qint64 leave)
{
    if (path_.isEmpty())
        return false;
    const QByteArray name = QFile::encodeName(path_ + QStringLiteral("/filler"));
    // With O_APPEND, a second fill adds to any filler already there.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const QByteArray block(4096, 'f');
    // Writes 4 KiB blocks until a write fails; only a failure with ENOSPC counts as a full disk.
    while (::write(fd, block.constData(), block.size()) > 0) {
    }
    const bool full = errno == ENOSPC;
    // Gives back whole pages until `leave` bytes are free.
    off_t size = ::lseek(fd, 0, SEEK_END);
    bool ok = full;
    // Example: with leave at 10000, the filler shrinks one page at a time until at least 10000
    // bytes are free. The final check then needs free space between 10000 and 14096.
    while (ok && freeBytes() < leave && size > 0) {
        size = std::max<off_t>(0, size - 4096);
        ok = ::ftruncate(fd, size) == 0;
    }
    ::close(fd);
    return ok && freeBytes() <= leave + 4096 && freeBytes() >= leave;
}

void SmallDisk::unfill()
{
    if (!path_.isEmpty())
        QFile::remove(path_ + QStringLiteral("/filler"));
}

namespace {
bool setImmutable(const QString &path, bool on)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    // Reads the flags first and changes only the immutable bit, so the file's other flags stay as
    // they were.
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
    // The immutable bit is tried only as root, whose writes the mode bits do not stop. ok() then
    // also needs that step to succeed.
    if (ok_ && ::geteuid() == 0)
        ok_ = immutable_ = setImmutable(path, true);
}

UnwritableFile::~UnwritableFile()
{
    // The immutable bit comes off first, since the permissions of an immutable file cannot be
    // changed.
    if (immutable_)
        setImmutable(path_, false);
    // Restores owner read and write, not whatever mode the file had before.
    QFile::setPermissions(path_, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

} // namespace testsupport
