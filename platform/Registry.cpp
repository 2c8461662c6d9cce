#include "platform/Registry.h"
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLibraryInfo>
#include <QLockFile>
#include <QSettings>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QStringList>
#include <QTemporaryFile>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#endif

namespace platform {

RegistryError::RegistryError(const QString &msg) : std::runtime_error(msg.toUtf8().toStdString()) {}

namespace {

#ifdef Q_OS_WIN
constexpr bool kNative = true; // QSettings' native format is the registry itself
#else
constexpr bool kNative = false;
#endif

// In the INI file a number and a text would both be plain text, so numbers carry the ".reg"
// style tag "dword:" and a text that happens to begin with a tag is stored behind "sz:".
const QString kNumberTag = QStringLiteral("dword:");
const QString kTextTag = QStringLiteral("sz:");

QString &storeRoot(Hive hive)
{
    static QString roots[2];
    return roots[hive == Hive::CurrentUser ? 0 : 1];
}

QString defaultRoot(Hive hive)
{
    if (hive == Hive::CurrentUser)
        return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QLibraryInfo::path(QLibraryInfo::SettingsPath);
}

bool sameNameNoCase(const QString &a, const QString &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        char16_t x = a[i].unicode(), y = b[i].unicode();
        if (x >= 'a' && x <= 'z')
            x -= 32;
        if (y >= 'a' && y <= 'z')
            y -= 32;
        if (x != y)
            return false;
    }
    return true;
}

// Slashes are group separators for QSettings, so such names cannot be stored as one value.
bool usableName(const QString &name)
{
    return !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
}

QString quoted(const QString &name)
{
    return QLatin1Char('"') + name + QLatin1Char('"');
}

RegistryError invalidType(const QString &name)
{
    return RegistryError(QStringLiteral("Invalid registry data type: ") + quoted(name));
}
RegistryError getFailed(const QString &name)
{
    return RegistryError(QStringLiteral("Failed to get data for value ") + quoted(name));
}
// `why`, when known, follows the registry's own text.
RegistryError setFailed(const QString &name, const QString &why = QString())
{
    return RegistryError(QStringLiteral("Failed to set data for value ") + quoted(name) +
                         (why.isEmpty() ? QString() : QStringLiteral(": ") + why));
}

QString diskFull(const QString &file)
{
    return QStringLiteral("the disk that holds \"%1\" is full").arg(QDir::toNativeSeparators(file));
}

// Whether the disk that holds `folder` has less than `wanted` bytes free: tells a full disk from
// other reasons when a failure gives none.
bool lacksRoom(const QString &folder, qint64 wanted)
{
#ifdef Q_OS_WIN
    Q_UNUSED(folder);
    Q_UNUSED(wanted);
    return false;
#else
    struct statvfs st {};
    if (::statvfs(QFile::encodeName(folder).constData(), &st) != 0)
        return false;
    return qint64(st.f_bavail) * qint64(st.f_frsize) < wanted;
#endif
}

RegistryError unreadable(const QString &file, const QString &why = QString())
{
    return RegistryError(QStringLiteral("The settings file \"%1\" cannot be read").arg(QDir::toNativeSeparators(file)) +
                         (why.isEmpty() ? QString() : QStringLiteral(": ") + why));
}
RegistryError damaged(const QString &file)
{
    return RegistryError(QStringLiteral("The settings file \"%1\" is damaged; it was left unchanged")
                             .arg(QDir::toNativeSeparators(file)));
}

// Qt's INI reader accepts almost anything, and a later save would replace whatever it could not
// make sense of. A file Qt never writes (binary bytes, broken UTF-8) is refused before that.
QByteArray checkStoreFile(const QString &file)
{
    QFileInfo fi(file);
    if (!fi.exists())
        return {};
    QFile f(file);
    if (fi.isDir() || !f.open(QIODevice::ReadOnly))
        throw unreadable(file);
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError)
        throw unreadable(file);
    if (bytes.contains('\0'))
        throw damaged(file);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    (void)QString(utf8(bytes));
    if (utf8.hasError())
        throw damaged(file);
    return bytes;
}

// Qt's INI reader gives up on a file with one line that is not a setting: it reads the rest, but
// refuses every later save. Such a line (no "=", a merge marker left by synced dotfiles) is left
// out of the copy the key works on, so the rest stays usable, and the user is told which lines the
// next save drops. So are a comment and a setting given again further down, which the save drops
// anyway (the last one given is the one used).
struct Scan {
    QByteArray usable;                      // the file without the lines below
    QList<std::pair<int, QString>> leftOut; // line number, what the user is told about it
};

QString shortened(const QByteArray &line)
{
    QString text = QString::fromUtf8(line.trimmed());
    if (text.size() > 60)
        text = text.left(60) + QChar(0x2026);
    return text;
}

Scan scanStore(const QByteArray &bytes)
{
    QList<QByteArray> lines = bytes.split('\n');
    std::vector<bool> keep(lines.size(), true);
    Scan out;
    QByteArray section = "General";
    QHash<QByteArray, qsizetype> lastSet; // section and name -> the line that set it last
    const auto leave = [&](qsizetype i, const QString &why) {
        keep[i] = false;
        out.leftOut.append({int(i) + 1, why});
    };
    // A byte order mark that an editor put first is no part of the settings, and Qt cannot read past it.
    if (!lines.isEmpty() && lines[0].startsWith("\xEF\xBB\xBF"))
        lines[0].remove(0, 3);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray t = lines[i].trimmed();
        if (t.isEmpty())
            continue;
        const bool marker =
            t.startsWith("<<<<<<<") || t.startsWith(">>>>>>>") || t.startsWith("=======") || t.startsWith("|||||||");
        if (marker || t.startsWith('#') || t.startsWith(';')) {
            leave(i, shortened(t));
        } else if (t.startsWith('[')) {
            const qsizetype close = t.indexOf(']');
            if (close < 0)
                leave(i, shortened(t));
            else
                section = t.mid(1, close - 1).trimmed();
        } else {
            const qsizetype eq = t.indexOf('=');
            const QByteArray name = eq < 0 ? QByteArray() : t.left(eq).trimmed();
            if (name.isEmpty()) {
                leave(i, shortened(t));
                continue;
            }
            const QByteArray id = section + '\n' + name;
            if (const auto earlier = lastSet.constFind(id); earlier != lastSet.constEnd())
                leave(*earlier, QStringLiteral("\"%1\" is given again on line %2, which is used")
                                    .arg(QString::fromUtf8(name), QString::number(i + 1)));
            lastSet.insert(id, i);
        }
    }
    std::sort(out.leftOut.begin(), out.leftOut.end());
    QList<QByteArray> kept;
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (keep[i])
            kept << lines[i];
    out.usable = kept.join('\n');
    return out;
}

// Qt keeps a parsed copy of each settings file for the whole process and does not parse an
// unchanged file again, so its verdict on a damaged file is only given once: remember it here
// until the file changes.
struct FileStamp {
    qint64 size = -1;
    QDateTime modified;
    bool operator==(const FileStamp &o) const { return size == o.size && modified == o.modified; }
};
QHash<QString, FileStamp> &damagedFiles()
{
    static QHash<QString, FileStamp> files;
    return files;
}
FileStamp stampOf(const QString &file)
{
    const QFileInfo fi(file);
    return {fi.size(), fi.lastModified()};
}

void checkStatus(const QSettings &s, const QString &file)
{
    const auto known = damagedFiles().constFind(file);
    if (known != damagedFiles().constEnd() && *known == stampOf(file))
        throw damaged(file);
    switch (s.status()) {
    case QSettings::NoError:
        damagedFiles().remove(file);
        return;
    case QSettings::AccessError:
        throw unreadable(file);
    case QSettings::FormatError:
        damagedFiles().insert(file, stampOf(file));
        throw damaged(file);
    }
}

enum class Kind { Text, Number, Other };
struct Decoded {
    Kind kind = Kind::Other;
    QString text;
    bool numberOk = false;
    int number = 0;
};

Decoded decode(const QVariant &v)
{
    Decoded d;
    if constexpr (kNative) {
        if (v.typeId() == QMetaType::QString) {
            d.kind = Kind::Text;
            d.text = v.toString();
        } else if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::UInt) {
            d.kind = Kind::Number;
            d.numberOk = true;
            d.number = static_cast<int>(v.toUInt());
        }
        return d;
    }
    if (v.typeId() != QMetaType::QString)
        return d;
    const QString s = v.toString();
    if (s.startsWith(kNumberTag)) {
        d.kind = Kind::Number;
        const QString digits = s.mid(kNumberTag.size());
        if (!digits.isEmpty() && digits.size() <= 8) {
            bool ok = false;
            const uint u = digits.toUInt(&ok, 16);
            d.numberOk = ok;
            d.number = static_cast<int>(u);
        }
    } else if (s.startsWith(kTextTag)) {
        d.kind = Kind::Text;
        d.text = s.mid(kTextTag.size());
    } else {
        d.kind = Kind::Text;
        d.text = s;
    }
    return d;
}

QVariant encodeText(const QString &text)
{
    if (!kNative && (text.startsWith(kNumberTag) || text.startsWith(kTextTag)))
        return kTextTag + text;
    return text;
}

QVariant encodeNumber(int n)
{
    if constexpr (kNative)
        return n; // REG_DWORD
    return kNumberTag + QStringLiteral("%1").arg(static_cast<uint>(n), 8, 16, QLatin1Char('0'));
}

QString findNoCase(const QStringList &names, const QString &name)
{
    for (const QString &k : names)
        if (sameNameNoCase(k, name))
            return k;
    return {};
}

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Every change of the store is a read-modify-write of the whole file, and the program's handlers
// read values and write others that depend on them (the counter, the used slots). Two running
// instances must therefore take turns: whoever has the key open for writing holds a lock file
// beside the store. Within one process the lock is shared, so a nested open cannot wait for itself.
class StoreLock {
public:
    // The lock for the store file, held until the last holder in this process lets it go; null when
    // no lock file can be made there (a folder that admits none, a full disk): the key may then be
    // read, not written. *fresh tells whether this process has just taken it.
    static std::shared_ptr<QLockFile> acquire(const QString &storeFile, const QString &lockFile, bool *fresh);
};

std::shared_ptr<QLockFile> StoreLock::acquire(const QString &storeFile, const QString &lockFile, bool *fresh)
{
    static QHash<QString, std::weak_ptr<QLockFile>> held;
    *fresh = false;
    if (auto existing = held.value(lockFile).lock())
        return existing;
    auto lock = std::make_shared<QLockFile>(lockFile);
    // Another instance holds it only for the few reads and writes of one handler.
    if (!lock->tryLock(10000)) {
        if (lock->error() != QLockFile::LockFailedError)
            return nullptr;
        throw RegistryError(QStringLiteral("The settings file \"%1\" is in use by another program; try again")
                                .arg(QDir::toNativeSeparators(storeFile)));
    }
    held.insert(lockFile, lock);
    *fresh = true;
    return lock;
}

// The private copies of the store (see Registry::Impl) are named after it; one left behind by a
// program that stopped half-way is removed by the next holder of the lock.
QString workFilePrefix(const QString &storeFile)
{
    return QFileInfo(storeFile).fileName() + QStringLiteral(".work-");
}

void removeLeftWorkFiles(const QString &storeFile)
{
    QDir dir = QFileInfo(storeFile).absoluteDir();
    const QStringList left = dir.entryList({workFilePrefix(storeFile) + QLatin1Char('*')}, QDir::Files | QDir::Hidden);
    for (const QString &f : left)
        dir.remove(f);
}

// A private copy holding `bytes`: beside the store, or, where there is no room for it (a full
// disk), in the temporary folder, so that reading the store needs no space on its disk.
std::unique_ptr<QTemporaryFile> newWorkFile(const QString &storeFile, const QByteArray &bytes)
{
    for (const QString &folder : {QFileInfo(storeFile).absolutePath(), QDir::tempPath()}) {
        auto f = std::make_unique<QTemporaryFile>(folder + QLatin1Char('/') + workFilePrefix(storeFile) +
                                                  QStringLiteral("XXXXXX"));
        if (f->open() && f->write(bytes) == bytes.size() && f->flush()) {
            f->close();
            return f;
        }
    }
    return nullptr;
}

// The folder holding the user's store is the program's own: it names hosts, users and profiles.
void makePrivateFolder(const QString &folder)
{
#ifndef Q_OS_WIN
    ::chmod(QFile::encodeName(folder).constData(), 0700); // not ours to change: the file itself stays private
#else
    Q_UNUSED(folder);
#endif
}

// What the user is told of a failed write of the store, given its errno; empty when nothing
// more than the failure itself can be said.
QString writeError(int err, const QString &file)
{
#ifndef Q_OS_WIN
    if (err == EDQUOT)
        return diskFull(file);
#endif
    return err == ENOSPC ? diskFull(file) : QString();
}

// The content of each store file whose left-out lines the user has been told about.
QHash<QString, QByteArray> &toldLeftOut()
{
    static QHash<QString, QByteArray> told;
    return told;
}

// One change the key has not saved yet: kept so that it can be applied again to the file as
// another holder in this process saved it meanwhile.
struct PendingChange {
    QString name;
    std::function<void(QSettings &, const QString &key)> apply;
};

} // namespace

struct Registry::Impl {
    Hive hive;
    std::unique_ptr<QSettings> s;
    QString file;
    QStringList groups; // the sub keys below the file's top level, as stored
    bool readOnly = false;
    std::shared_ptr<QLockFile> lock;
    // Why writes are refused although the key was opened for writing (no lock file could be made);
    // set, possibly to an empty text, when they are.
    std::optional<QString> refused;
    // Qt keeps one parsed copy of each settings file per process and trusts it while the file's
    // size and time stamp look unchanged; a change the file refused stays pending there, for every
    // later use of that file in this process, and is written whenever the file takes writes again.
    // So the store is never opened through Qt directly: `s` works on a private copy (a new name
    // each time, so always parsed afresh), and each change replaces the store file in one step.
    std::unique_ptr<QTemporaryFile> work;
    QByteArray seen; // the store's bytes that the copy was made from
    Scan scan;       // what the copy left out of them
    // What the opening left out, for takeDamageReport: the lines, and the file and bytes they were in.
    QList<std::pair<int, QString>> leftOut;
    QString leftOutFile;
    QByteArray leftOutOf;
    bool batching = false;
    std::vector<PendingChange> pending;

    void load(const QByteArray &bytes);
    bool holds(const QByteArray &written);
    void publish(const QByteArray &bytes, const QString &name);
    void commit();
    void discard();

    // The stored spelling of a value name, or empty when there is no such value.
    QString resolve(const QString &name) const
    {
        if (!s || !usableName(name) || name.isEmpty())
            return {};
        return findNoCase(s->childKeys(), name);
    }

    void applyChange(const PendingChange &c)
    {
        const QString stored = resolve(c.name);
        c.apply(*s, stored.isEmpty() ? c.name : stored);
    }

    // Applies one change; saves it at once unless changes are being gathered. A change the file
    // refuses raises setFailed(name).
    void change(const QString &name, const std::function<void(QSettings &, const QString &key)> &apply);

    bool open(const QString &path, bool canCreate, bool readOnlyAccess);
    bool openNative(const QStringList &parts, bool canCreate, bool readOnlyAccess);
    bool openIni(const QStringList &parts, bool canCreate, bool readOnlyAccess);
    bool prepareForWriting(const QString &dir, const QString &storeFile, const QString &lockFile, bool canCreate);
    bool enterSubKeys(const QStringList &subKeys, bool canCreate);
};

void Registry::Impl::load(const QByteArray &bytes)
{
    s.reset();
    scan = scanStore(bytes);
    work = newWorkFile(file, scan.usable);
    if (!work)
        throw unreadable(file, lacksRoom(QDir::tempPath(), scan.usable.size() + 4096)
                                   ? QStringLiteral("the disk is full")
                                   : QString());
    s = std::make_unique<QSettings>(work->fileName(), QSettings::IniFormat);
    (void)s->childKeys(); // parsed now, so that status() tells how it went
    for (const QString &g : groups)
        s->beginGroup(g);
    seen = bytes;
}

// Qt can report a save of the copy as done when the disk ran out of room half-way through it,
// leaving the copy cut short or empty. So what it wrote is parsed on its own and must give exactly
// the values the key holds before it may become the store.
bool Registry::Impl::holds(const QByteArray &written)
{
    const std::unique_ptr<QTemporaryFile> check = newWorkFile(file, written);
    if (!check)
        return false;
    QSettings parsed(check->fileName(), QSettings::IniFormat);
    for (qsizetype i = 0; i < groups.size(); ++i)
        s->endGroup();
    QStringList keys = s->allKeys(), got = parsed.allKeys();
    std::sort(keys.begin(), keys.end());
    std::sort(got.begin(), got.end());
    bool same = parsed.status() == QSettings::NoError && keys == got;
    for (qsizetype i = 0; same && i < keys.size(); ++i)
        same = parsed.value(keys[i]) == s->value(keys[i]);
    for (const QString &g : groups)
        s->beginGroup(g);
    return same;
}

// Replaces the store file in one step: the new content goes to a private file beside it, reaches
// the disk, and is renamed over the store, so that a reader sees the old file or the new one, never
// a part of either, and a failure at any point leaves the old one.
void Registry::Impl::publish(const QByteArray &bytes, const QString &name)
{
#ifdef Q_OS_WIN
    Q_UNUSED(bytes);
    throw setFailed(name); // the native registry saves through QSettings
#else
    // A store that is a link to a file kept elsewhere stays a link: the file it names is replaced.
    const QFileInfo fi(file);
    const QString target = fi.isSymLink() && !fi.canonicalFilePath().isEmpty() ? fi.canonicalFilePath() : file;
    const QString folder = QFileInfo(target).absolutePath();
    QByteArray next = QFile::encodeName(folder + QLatin1Char('/') + workFilePrefix(target) + QStringLiteral("XXXXXX"));
    const int fd = ::mkostemp(next.data(), O_CLOEXEC);
    if (fd < 0)
        throw setFailed(name, writeError(errno, file));
    int err = ::fchmod(fd, 0600) == 0 ? 0 : errno;
    for (qsizetype done = 0; !err && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            err = n < 0 ? errno : EIO;
        else
            done += n;
    }
    if (!err && ::fsync(fd) != 0)
        err = errno;
    if (::close(fd) != 0 && !err)
        err = errno;
    if (!err && ::rename(next.constData(), QFile::encodeName(target).constData()) != 0)
        err = errno;
    if (err) {
        ::unlink(next.constData());
        throw setFailed(name, writeError(err, file));
    }
    // The new name reaches the disk as well.
    const int dir = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
#endif
}

void Registry::Impl::change(const QString &name, const std::function<void(QSettings &, const QString &key)> &apply)
{
    if (refused)
        throw setFailed(name, *refused);
    pending.push_back({name, apply});
    applyChange(pending.back());
    if (!batching)
        commit();
}

void Registry::Impl::commit()
{
    if (pending.empty())
        return;
    const std::vector<PendingChange> changes = std::move(pending);
    pending.clear();
    const QString &first = changes.front().name; // the change a refusal is reported for
    if constexpr (kNative) {
        s->sync();
        if (s->status() != QSettings::NoError)
            throw setFailed(first);
        return;
    }
    QByteArray bytes = seen;
    try {
        QFile current(file);
        if (!current.open(QIODevice::ReadWrite)) // also when the user made the store read-only
            throw setFailed(first);
        bytes = current.readAll();
        current.close();
        if (bytes != seen) { // another holder in this process has saved it meanwhile
            load(bytes);
            for (const PendingChange &c : changes)
                applyChange(c);
        }
        s->sync();
        QByteArray out;
        bool written = false;
        if (s->status() == QSettings::NoError) {
            QFile copy(work->fileName());
            if (copy.open(QIODevice::ReadOnly)) {
                out = copy.readAll();
                written = copy.error() == QFileDevice::NoError && holds(out);
            }
        }
        if (!written) {
            const QString folder = QFileInfo(work->fileName()).absolutePath();
            throw setFailed(first, lacksRoom(folder, 2 * qint64(seen.size()) + 65536) ? diskFull(file) : QString());
        }
        publish(out, first);
        seen = out;
        if (!scan.leftOut.isEmpty()) // dropped now: the same lines coming back are news again
            toldLeftOut().remove(file);
    } catch (...) {
        try {
            load(bytes); // back to the file as it is
        } catch (const RegistryError &) {
            s.reset(); // nothing left to read from: reads come back empty, writes are refused
        }
        throw;
    }
}

void Registry::Impl::discard()
{
    batching = false;
    if (pending.empty())
        return;
    pending.clear();
    if constexpr (kNative)
        return; // the registry keeps what was set; nothing to take back here
    try {
        load(seen);
    } catch (const RegistryError &) {
        s.reset();
    }
}

bool Registry::Impl::open(const QString &path, bool canCreate, bool readOnlyAccess)
{
    const QStringList parts = path.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    if constexpr (kNative)
        return openNative(parts, canCreate, readOnlyAccess);
    return openIni(parts, canCreate, readOnlyAccess);
}

bool Registry::Impl::openNative(const QStringList &parts, bool canCreate, bool readOnlyAccess)
{
    const QString hiveName =
        hive == Hive::CurrentUser ? QStringLiteral("HKEY_CURRENT_USER") : QStringLiteral("HKEY_LOCAL_MACHINE");
    if (parts.isEmpty())
        return false;
    if (!canCreate) {
        // The key must exist: look it up among its parent's sub keys.
        QSettings parent(hiveName + QLatin1Char('\\') + parts.mid(0, parts.size() - 1).join(QLatin1Char('\\')),
                         QSettings::NativeFormat);
        if (findNoCase(parent.childGroups(), parts.last()).isEmpty())
            return false;
    }
    file = hiveName + QLatin1Char('\\') + parts.join(QLatin1Char('\\'));
    s = std::make_unique<QSettings>(file, QSettings::NativeFormat);
    if (s->status() != QSettings::NoError) {
        s.reset();
        return false;
    }
    readOnly = readOnlyAccess;
    return true;
}

// Software\<Org>\<App>[\sub keys]: the file <root>/<Org>/<App>.ini, sub keys as groups.
bool Registry::Impl::openIni(const QStringList &parts, bool canCreate, bool readOnlyAccess)
{
    if (parts.size() < 3 || !sameNameNoCase(parts[0], QStringLiteral("Software")))
        return false;
    for (const QString &p : parts)
        if (p == QLatin1String(".") || p == QLatin1String("..") || p.contains(QLatin1Char('/')))
            return false;
    QString root = storeRoot(hive);
    if (root.isEmpty())
        root = defaultRoot(hive);
    const QString dir = root + QLatin1Char('/') + parts[1];
    const QString path_ = dir + QLatin1Char('/') + parts[2] + QStringLiteral(".ini");

    refused.reset();
    leftOut.clear();
    if (!readOnlyAccess &&
        !prepareForWriting(dir, path_, dir + QLatin1Char('/') + parts[2] + QStringLiteral(".lock"), canCreate))
        return false;
    if (!QFileInfo::exists(path_)) {
        if (!canCreate) {
            lock.reset();
            return false;
        }
        // Creating the key makes its (empty) file, as the registry makes an empty key.
        QFile f(path_);
        if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly, kOwnerOnly) && !QFileInfo::exists(path_)) {
            lock.reset();
            return false;
        }
    }
    file = path_;
    groups.clear();
    try {
        load(checkStoreFile(path_));
        checkStatus(*s, path_);
    } catch (...) {
        s.reset();
        work.reset();
        file.clear();
        lock.reset();
        throw;
    }
    leftOut = scan.leftOut;
    leftOutFile = path_;
    leftOutOf = seen;
    if (!enterSubKeys(parts.mid(3), canCreate))
        return false;
    readOnly = readOnlyAccess;
    return true;
}

// The folder and file are the user's own: they name hosts, users and profiles. A machine-wide
// folder is for every user to read, and is left as it is. Then the store's lock, for writing.
bool Registry::Impl::prepareForWriting(const QString &dir, const QString &storeFile, const QString &lockFile,
                                       bool canCreate)
{
    if (!QFileInfo::exists(dir)) {
        if (!canCreate)
            return false;
        if (!QDir().mkpath(dir))
            return false;
        QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    } else if (hive == Hive::CurrentUser) {
        makePrivateFolder(dir);
    }
    bool fresh = false;
    lock = StoreLock::acquire(storeFile, lockFile, &fresh);
    if (!lock)
        refused = lacksRoom(dir, 4096) ? diskFull(storeFile) : QString();
    else if (fresh) // no other instance holds it, and no copy of this process is in use
        removeLeftWorkFiles(storeFile);
    return true;
}

// Sub keys are groups; an empty group is not kept by the file, so a sub key lives while it has values.
bool Registry::Impl::enterSubKeys(const QStringList &subKeys, bool canCreate)
{
    for (const QString &key : subKeys) {
        QString found = findNoCase(s->childGroups(), key);
        if (found.isEmpty()) {
            if (!canCreate) {
                s.reset();
                work.reset();
                file.clear();
                groups.clear();
                lock.reset();
                return false;
            }
            found = key;
        }
        s->beginGroup(found);
        groups << found;
    }
    return true;
}

Registry::Registry(Hive hive) : d(std::make_unique<Impl>())
{
    d->hive = hive;
}

Registry::~Registry()
{
    try {
        closeKey();
    } catch (...) {
        // Closing must not throw from a destructor; every write was already saved and checked.
    }
}

bool Registry::openKey(const QString &path, bool canCreate)
{
    closeKey();
    return d->open(path, canCreate, false);
}

bool Registry::openKeyReadOnly(const QString &path)
{
    closeKey();
    return d->open(path, false, true);
}

void Registry::closeKey()
{
    d->pending.clear(); // changes not committed are dropped with the copy that holds them
    d->batching = false;
    if (!d->s)
        return;
    if (kNative && !d->readOnly)
        d->s->sync();
    d->s.reset();
    d->work.reset();
    d->seen.clear();
    d->scan = Scan();
    d->file.clear();
    d->groups.clear();
    d->lock.reset();
    d->refused.reset();
}

bool Registry::valueExists(const QString &name) const
{
    return !d->resolve(name).isEmpty();
}

QString Registry::readString(const QString &name) const
{
    const QString key = d->resolve(name);
    if (key.isEmpty())
        return {};
    const Decoded v = decode(d->s->value(key));
    if (v.kind != Kind::Text)
        throw invalidType(name);
    return v.text;
}

void Registry::writeString(const QString &name, const QString &value)
{
    if (!d->s || d->readOnly || !usableName(name) || name.isEmpty())
        throw setFailed(name);
    d->change(name, [value](QSettings &s, const QString &key) { s.setValue(key, encodeText(value)); });
}

int Registry::readInteger(const QString &name) const
{
    const QString key = d->resolve(name);
    if (key.isEmpty())
        throw getFailed(name);
    const Decoded v = decode(d->s->value(key));
    if (v.kind != Kind::Number)
        throw invalidType(name);
    if (!v.numberOk)
        throw getFailed(name);
    return v.number;
}

void Registry::writeInteger(const QString &name, int value)
{
    if (!d->s || d->readOnly || !usableName(name) || name.isEmpty())
        throw setFailed(name);
    d->change(name, [value](QSettings &s, const QString &key) { s.setValue(key, encodeNumber(value)); });
}

bool Registry::deleteValue(const QString &name)
{
    if (d->readOnly)
        return false;
    if (!d->s || d->resolve(name).isEmpty())
        return false;
    try {
        d->change(name, [](QSettings &s, const QString &key) { s.remove(key); });
    } catch (const RegistryError &) {
        return false; // callers ignore a refused delete, as the registry's callers do
    }
    return true;
}

void Registry::beginChanges()
{
    d->discard();
    d->batching = true;
}

void Registry::commitChanges()
{
    d->batching = false;
    if (!d->s && !d->pending.empty()) {
        const QString first = d->pending.front().name;
        d->pending.clear();
        throw setFailed(first);
    }
    d->commit();
}

QString Registry::takeDamageReport()
{
    if (d->leftOut.isEmpty())
        return {};
    // Told once per file content: the same damage found by every handler of a dialog is one message.
    QByteArray &toldOf = toldLeftOut()[d->leftOutFile];
    if (toldOf == d->leftOutOf)
        return {};
    toldOf = d->leftOutOf;
    constexpr int kShown = 10;
    QStringList lines;
    for (const auto &[line, what] : d->leftOut) {
        if (lines.size() == kShown) {
            lines << QStringLiteral("and %1 more").arg(d->leftOut.size() - kShown);
            break;
        }
        lines << QStringLiteral("line %1: %2").arg(QString::number(line), what);
    }
    return QStringLiteral("The settings file \"%1\" has lines that are not used; they are left out, and the next "
                          "save removes them from the file:\n")
               .arg(QDir::toNativeSeparators(d->leftOutFile)) +
           lines.join(QLatin1Char('\n'));
}

void Registry::setStoreRoot(Hive hive, const QString &folder)
{
    storeRoot(hive) = folder;
}

QString Registry::fileName() const
{
    return kNative ? QString() : d->file;
}

} // namespace platform
