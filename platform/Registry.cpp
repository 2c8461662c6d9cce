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
#include <cstdio>
#include <functional>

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
RegistryError setFailed(const QString &name)
{
    return RegistryError(QStringLiteral("Failed to set data for value ") + quoted(name));
}

RegistryError unreadable(const QString &file)
{
    return RegistryError(QStringLiteral("The settings file \"%1\" cannot be read").arg(QDir::toNativeSeparators(file)));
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
    // the folder admits no lock file (then it admits no writes either).
    // *fresh tells whether this process has just taken it.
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
        if (lock->error() == QLockFile::PermissionError)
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

} // namespace

struct Registry::Impl {
    Hive hive;
    std::unique_ptr<QSettings> s;
    QString file;
    QStringList groups; // the sub keys below the file's top level, as stored
    bool readOnly = false;
    std::shared_ptr<QLockFile> lock;
    // Qt keeps one parsed copy of each settings file per process and trusts it while the file's
    // size and time stamp look unchanged; a change the file refused stays pending there, for every
    // later use of that file in this process, and is written whenever the file takes writes again.
    // So the store is never opened through Qt directly: `s` works on a private copy (a new name
    // each time, so always parsed afresh), and each change replaces the store file in one step.
    std::unique_ptr<QTemporaryFile> work;
    QByteArray seen; // the store's bytes that the copy holds

    void load(const QByteArray &bytes);
    void publish(const QByteArray &bytes, const QString &name);

    // The stored spelling of a value name, or empty when there is no such value.
    QString resolve(const QString &name) const
    {
        if (!s || !usableName(name) || name.isEmpty())
            return {};
        return findNoCase(s->childKeys(), name);
    }

    void save(const QString &name)
    {
        s->sync();
        if (s->status() != QSettings::NoError)
            throw setFailed(name);
    }

    // Applies one change and saves it; a change the file refuses raises setFailed(name).
    void change(const QString &name, const std::function<void(QSettings &, const QString &key)> &apply);

    bool open(const QString &path, bool canCreate, bool readOnlyAccess);
};

QTemporaryFile *newWorkFile(const QString &storeFile)
{
    const QString name = workFilePrefix(storeFile) + QStringLiteral("XXXXXX");
    auto f = std::make_unique<QTemporaryFile>(QFileInfo(storeFile).absolutePath() + QLatin1Char('/') + name);
    if (!f->open()) // a folder that is not ours to write in (only ever read from, then)
        f = std::make_unique<QTemporaryFile>(QDir::tempPath() + QLatin1Char('/') + name);
    if (!f->open())
        return nullptr;
    return f.release();
}

void Registry::Impl::load(const QByteArray &bytes)
{
    s.reset();
    work.reset(newWorkFile(file));
    if (!work || work->write(bytes) != bytes.size() || !work->flush())
        throw unreadable(file);
    work->close();
    s = std::make_unique<QSettings>(work->fileName(), QSettings::IniFormat);
    for (const QString &g : groups)
        s->beginGroup(g);
    seen = bytes;
}

void Registry::Impl::publish(const QByteArray &bytes, const QString &name)
{
    // A store that is a link to a file kept elsewhere stays a link: the file it names is replaced.
    const QFileInfo fi(file);
    const QString target = fi.isSymLink() && !fi.canonicalFilePath().isEmpty() ? fi.canonicalFilePath() : file;
    std::unique_ptr<QTemporaryFile> next(newWorkFile(target));
    if (!next || QFileInfo(next->fileName()).absolutePath() != QFileInfo(target).absolutePath() ||
        next->write(bytes) != bytes.size() || !next->flush())
        throw setFailed(name);
    next->close();
    if (!QFile::setPermissions(next->fileName(), kOwnerOnly) ||
        std::rename(QFile::encodeName(next->fileName()).constData(), QFile::encodeName(target).constData()) != 0)
        throw setFailed(name);
    next->setAutoRemove(false); // it is the store now
}

void Registry::Impl::change(const QString &name, const std::function<void(QSettings &, const QString &key)> &apply)
{
    if constexpr (kNative) {
        apply(*s, resolve(name).isEmpty() ? name : resolve(name));
        save(name);
        return;
    }
    QFile current(file);
    if (!current.open(QIODevice::ReadWrite)) // also when the user made the store read-only
        throw setFailed(name);
    const QByteArray bytes = current.readAll();
    current.close();
    if (bytes != seen) // another holder in this process has changed it meanwhile
        load(bytes);
    const QString stored = resolve(name);
    apply(*s, stored.isEmpty() ? name : stored);
    s->sync();
    QByteArray out;
    bool written = false;
    if (s->status() == QSettings::NoError) {
        QFile copy(work->fileName());
        if (copy.open(QIODevice::ReadOnly)) {
            out = copy.readAll();
            written = copy.error() == QFileDevice::NoError;
        }
    }
    try {
        if (!written)
            throw setFailed(name);
        publish(out, name);
    } catch (...) {
        load(bytes); // back to the file as it is
        throw;
    }
    seen = out;
}

bool Registry::Impl::open(const QString &path, bool canCreate, bool readOnlyAccess)
{
    QStringList parts = path.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    if constexpr (kNative) {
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

    if (!readOnlyAccess) {
        // The folder and file are the user's own: they name hosts, users and profiles.
        if (!QFileInfo::exists(dir)) {
            if (!canCreate)
                return false;
            if (!QDir().mkpath(dir))
                return false;
            QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        }
        bool fresh = false;
        lock = StoreLock::acquire(path_, dir + QLatin1Char('/') + parts[2] + QStringLiteral(".lock"), &fresh);
        if (fresh) // no other instance holds it, and no copy of this process is in use
            removeLeftWorkFiles(path_);
    }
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
    std::unique_ptr<QSettings> settings = std::move(s);

    // Sub keys are groups; an empty group is not kept by the file, so a sub key lives while it has values.
    for (qsizetype i = 3; i < parts.size(); ++i) {
        QString found = findNoCase(settings->childGroups(), parts[i]);
        if (found.isEmpty()) {
            if (!canCreate) {
                settings.reset();
                work.reset();
                file.clear();
                groups.clear();
                lock.reset();
                return false;
            }
            found = parts[i];
        }
        settings->beginGroup(found);
        groups << found;
    }
    s = std::move(settings);
    file = path_;
    readOnly = readOnlyAccess;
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
    if (!d->s)
        return;
    if (kNative && !d->readOnly)
        d->s->sync();
    d->s.reset();
    d->work.reset();
    d->seen.clear();
    d->file.clear();
    d->groups.clear();
    d->lock.reset();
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
    d->change(name, [&value](QSettings &s, const QString &key) { s.setValue(key, encodeText(value)); });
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

void Registry::setStoreRoot(Hive hive, const QString &folder)
{
    storeRoot(hive) = folder;
}

QString Registry::fileName() const
{
    return kNative ? QString() : d->file;
}

} // namespace platform
