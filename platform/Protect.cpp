#include "platform/Protect.h"
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>
#include <array>
#include <cerrno>
#include <optional>
#include <vector>

#ifdef Q_OS_WIN
// On Windows the system's data protection functions (user scope) would keep the password; that
// backend is not part of this build.
#error "Password protection has no Windows backend in this build"
#endif

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

// libsecret's headers use "signals" as a field name, which Qt defines as a keyword.
#undef signals
#include <libsecret/secret.h>
#define signals Q_SIGNALS

namespace platform {

ProtectError::ProtectError(const QString &msg) : std::runtime_error(msg.toUtf8().toStdString()) {}

namespace {

const QString kMarker = QStringLiteral("vtpw1:");
constexpr std::size_t kKeySize = crypto_secretbox_KEYBYTES;
using Key = std::array<unsigned char, kKeySize>;

KeyBackend g_backend = KeyBackend::Auto;
QString g_keyFolder;
std::optional<Key> g_key;

void initSodium()
{
    static const int rc = sodium_init();
    if (rc < 0)
        throw ProtectError(QStringLiteral("The encryption library could not be started"));
}

QString nativePath(const QString &p)
{
    return QDir::toNativeSeparators(p);
}

// ---- key file: the user's data folder, mode 0600, never readable by others

QString keyFolder()
{
    if (!g_keyFolder.isEmpty())
        return g_keyFolder;
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Merovia Lab/Quenbrook");
}

// The program's own folders on the way to the key, outermost first: the organisation's and the
// application's below the user's data folder (or the one folder chosen instead). The data folder
// itself is the user's, shared with other programs.
QStringList ownKeyFolders()
{
    if (!g_keyFolder.isEmpty())
        return {g_keyFolder};
    const QString org =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Merovia Lab");
    return {org, keyFolder()};
}

// The key from the file; nullopt when there is no file. A file that others may read, that is not
// a plain file of this user or that is not exactly one key long is refused.
std::optional<Key> readKeyFile(const QString &path)
{
    const QByteArray p = QFile::encodeName(path);
    const int fd = ::open(p.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return std::nullopt;
        throw ProtectError(QStringLiteral("The password key file \"%1\" cannot be read").arg(nativePath(path)));
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw ProtectError(QStringLiteral("The password key file \"%1\" cannot be read").arg(nativePath(path)));
    }
    if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0 || st.st_uid != ::geteuid()) {
        ::close(fd);
        throw ProtectError(QStringLiteral("The password key file \"%1\" may be read or changed by other users and "
                                          "was not used; make it private (mode 600) or remove it")
                               .arg(nativePath(path)));
    }
    Key key{};
    unsigned char extra = 0;
    std::size_t got = 0;
    while (got < key.size()) {
        const ssize_t n = ::read(fd, key.data() + got, key.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    const bool tooLong = got == key.size() && ::read(fd, &extra, 1) > 0;
    ::close(fd);
    if (got != key.size() || tooLong) {
        sodium_memzero(key.data(), key.size());
        throw ProtectError(QStringLiteral("The password key file \"%1\" is damaged").arg(nativePath(path)));
    }
    return key;
}

// Writes a new key atomically: a private temporary file, then a hard link to the final name, which
// fails when another instance made the key meanwhile (then that key is taken).
Key createKeyFile(const QString &path)
{
    const QString folder = QFileInfo(path).absolutePath();
    const auto fail = [&path]() {
        return ProtectError(QStringLiteral("The password key file \"%1\" cannot be created").arg(nativePath(path)));
    };
    if (!QDir().mkpath(folder))
        throw fail();
    // Private whether made now or found, also when made open to others by hand or by another tool.
    for (const QString &own : ownKeyFolders())
        ::chmod(QFile::encodeName(own).constData(), 0700);
    QByteArray tmpl = QFile::encodeName(path) + ".XXXXXX";
    const int fd = ::mkostemp(tmpl.data(), O_CLOEXEC); // mode 0600; not handed to a started browser
    if (fd < 0)
        throw fail();
    Key key{};
    crypto_secretbox_keygen(key.data());
    std::size_t done = 0;
    bool ok = true;
    while (done < key.size()) {
        const ssize_t n = ::write(fd, key.data() + done, key.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    ok = ok && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (!ok) {
        ::unlink(tmpl.constData());
        sodium_memzero(key.data(), key.size());
        throw fail();
    }
    const int linked = ::link(tmpl.constData(), QFile::encodeName(path).constData());
    const int linkErr = errno;
    ::unlink(tmpl.constData());
    if (linked != 0) {
        sodium_memzero(key.data(), key.size());
        if (linkErr == EEXIST) {
            if (auto other = readKeyFile(path))
                return *other;
        }
        throw fail();
    }
    return key;
}

Key keyFromFile()
{
    const QString path = keyFilePath();
    if (auto key = readKeyFile(path))
        return *key;
    return createKeyFile(path);
}

// ---- Secret Service

const SecretSchema *keySchema()
{
    static const SecretSchema schema = [] {
        SecretSchema s{};
        s.name = "org.meroviaLab.Quenbrook.PasswordKey";
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0].name = "application";
        s.attributes[0].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
        s.attributes[1].name = nullptr;
        return s;
    }();
    return &schema;
}

const char *kAttrValue = "Quenbrook";

// The key kept in the Secret Service; nullopt with a reason when the session has no working
// service or the service keeps none (*absent tells the latter apart).
std::optional<Key> lookupServiceKey(QString *why, bool *absent)
{
    *absent = false;
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        *why = QStringLiteral("the session has no message bus");
        return std::nullopt;
    }
    GError *error = nullptr;
    gchar *stored = secret_password_lookup_sync(keySchema(), nullptr, &error, "application", kAttrValue, nullptr);
    if (error) {
        *why = QString::fromUtf8(error->message);
        g_error_free(error);
        return std::nullopt;
    }
    if (!stored) {
        *absent = true;
        *why = QStringLiteral("the Secret Service keeps no password key");
        return std::nullopt;
    }
    Key key{};
    const QByteArray raw = QByteArray::fromBase64(QByteArray(stored));
    secret_password_free(stored);
    if (raw.size() != static_cast<qsizetype>(key.size())) {
        *why = QStringLiteral("the stored password key is damaged");
        return std::nullopt;
    }
    std::copy(raw.begin(), raw.end(), key.begin());
    return key;
}

// The key from the Secret Service (made and stored there when missing); nullopt with a reason
// when the session has no working service.
std::optional<Key> keyFromSecretService(QString *why)
{
    bool absent = false;
    if (auto key = lookupServiceKey(why, &absent))
        return key;
    if (!absent)
        return std::nullopt;
    Key key{};
    GError *error = nullptr;
    crypto_secretbox_keygen(key.data());
    QByteArray b64 = QByteArray(reinterpret_cast<const char *>(key.data()), key.size()).toBase64();
    const gboolean ok =
        secret_password_store_sync(keySchema(), SECRET_COLLECTION_DEFAULT, "Quenbrook password key", b64.constData(),
                                   nullptr, &error, "application", kAttrValue, nullptr);
    sodium_memzero(b64.data(), b64.size());
    if (!ok || error) {
        *why = error ? QString::fromUtf8(error->message) : QStringLiteral("the key could not be stored");
        if (error)
            g_error_free(error);
        sodium_memzero(key.data(), key.size());
        return std::nullopt;
    }
    return key;
}

// ---- reading: a password may have been protected under either key holder (a session without
// the Secret Service uses the key file), so both are asked, and neither is made to hold a new key.

enum Holder { ServiceHolder = 0, FileHolder = 1 };
std::optional<Key> g_found[2];

std::optional<Key> lookupKey(Holder holder, QString *why)
{
    if (g_found[holder])
        return g_found[holder];
    if (holder == ServiceHolder) {
        bool absent = false;
        g_found[holder] = lookupServiceKey(why, &absent);
        if (!g_found[holder] && !absent)
            *why = QStringLiteral("the Secret Service, which may keep its key, is not available in this session (%1)")
                       .arg(*why);
    } else {
        try {
            g_found[holder] = readKeyFile(keyFilePath());
            if (!g_found[holder])
                *why = QStringLiteral("the key file \"%1\", which may keep its key, does not exist")
                           .arg(nativePath(keyFilePath()));
        } catch (const ProtectError &e) {
            *why = QString::fromUtf8(e.what());
        }
    }
    return g_found[holder];
}

const Key &userKey()
{
    if (g_key)
        return *g_key;
    initSodium();
    switch (g_backend) {
    case KeyBackend::KeyFile:
        g_key = keyFromFile();
        break;
    case KeyBackend::SecretService: {
        QString why;
        g_key = keyFromSecretService(&why);
        if (!g_key)
            throw ProtectError(QStringLiteral("The Secret Service could not keep the password key: %1").arg(why));
        break;
    }
    case KeyBackend::Auto: {
        QString why;
        g_key = keyFromSecretService(&why);
        if (!g_key)
            g_key = keyFromFile();
        break;
    }
    }
    return *g_key;
}

std::optional<QByteArray> protectedBytes(const QString &stored)
{
    if (!stored.startsWith(kMarker))
        return std::nullopt;
    const QByteArray b64 = stored.mid(kMarker.size()).toLatin1();
    auto decoded = QByteArray::fromBase64Encoding(b64, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.toBase64() != b64)
        return std::nullopt;
    if (decoded.decoded.size() < static_cast<qsizetype>(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES))
        return std::nullopt;
    return decoded.decoded;
}

} // namespace

bool isProtectedForm(const QString &stored)
{
    return protectedBytes(stored).has_value();
}

QString protectPassword(const QString &plain)
{
    try {
        const Key &key = userKey();
        QByteArray msg = plain.toUtf8();
        QByteArray out(static_cast<qsizetype>(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) + msg.size(),
                       '\0');
        auto *nonce = reinterpret_cast<unsigned char *>(out.data());
        randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
        crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                              reinterpret_cast<const unsigned char *>(msg.constData()),
                              static_cast<unsigned long long>(msg.size()), nonce, key.data());
        sodium_memzero(msg.data(), msg.size());
        return kMarker + QString::fromLatin1(out.toBase64());
    } catch (const ProtectError &e) {
        throw ProtectError(QStringLiteral("The password could not be protected: ") + QString::fromUtf8(e.what()));
    }
}

QString unprotectPassword(const QString &stored)
{
    const auto bytes = protectedBytes(stored);
    if (!bytes)
        return stored; // a plain password, kept as it was
    initSodium();
    std::vector<Holder> holders;
    if (g_backend != KeyBackend::KeyFile)
        holders.push_back(ServiceHolder);
    if (g_backend != KeyBackend::SecretService)
        holders.push_back(FileHolder);
    const auto *nonce = reinterpret_cast<const unsigned char *>(bytes->constData());
    const auto boxLen = static_cast<qsizetype>(bytes->size() - crypto_secretbox_NONCEBYTES);
    QByteArray plain(boxLen - static_cast<qsizetype>(crypto_secretbox_MACBYTES), '\0');
    QStringList missing;
    for (const Holder holder : holders) {
        QString why;
        const std::optional<Key> key = lookupKey(holder, &why);
        if (!key) {
            missing << why;
            continue;
        }
        if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char *>(plain.data()),
                                       nonce + crypto_secretbox_NONCEBYTES, static_cast<unsigned long long>(boxLen),
                                       nonce, key->data()) == 0) {
            QString result = QString::fromUtf8(plain);
            sodium_memzero(plain.data(), plain.size());
            return result;
        }
    }
    // Say which holder could not be asked: the key may well be there, in another session.
    if (!missing.isEmpty())
        throw ProtectError(QStringLiteral("The saved password cannot be read: ") + missing.join(QStringLiteral("; ")));
    throw ProtectError(QStringLiteral("The saved password cannot be read: it was protected with a key that is no "
                                      "longer available. Enter the password again in Properties"));
}

void setKeyBackend(KeyBackend backend)
{
    g_backend = backend;
    forgetProtectKey();
}

void setKeyFileFolder(const QString &folder)
{
    g_keyFolder = folder;
    forgetProtectKey();
}

QString keyFilePath()
{
    return keyFolder() + QStringLiteral("/password.key");
}

void forgetProtectKey()
{
    for (std::optional<Key> *k : {&g_key, &g_found[ServiceHolder], &g_found[FileHolder]}) {
        if (*k)
            sodium_memzero((*k)->data(), (*k)->size());
        k->reset();
    }
}

} // namespace platform
