#pragma once
#include <QString>
#include <stdexcept>

namespace platform {

// Raised when a password cannot be protected or a protected one cannot be opened. Its text never
// contains the password.
class ProtectError : public std::runtime_error {
public:
    explicit ProtectError(const QString &msg);
};

// Per-user protection of stored passwords: authenticated encryption (libsodium secretbox) under a
// 32-byte key that belongs to the user. The protected form is the marker "vtpw1:" followed by the
// base64 of nonce and box.
QString protectPassword(const QString &plain);
// The plain password. A text not in the protected form is a plain password and comes back
// unchanged; a protected one that cannot be opened (key lost or changed) raises ProtectError.
QString unprotectPassword(const QString &stored);
bool isProtectedForm(const QString &stored);

// Where the key is kept. Auto: the Secret Service when the session has a working one, else the
// key file. The key file lives in the user's data folder, readable by the user alone.
enum class KeyBackend { Auto, SecretService, KeyFile };
// Tests (and only tests) choose the backend and the key file's folder (empty: the normal one).
void setKeyBackend(KeyBackend backend);
void setKeyFileFolder(const QString &folder);
// The key file used by the key-file backend.
QString keyFilePath();
// Forgets the key held in memory, so the next use looks it up again.
void forgetProtectKey();

} // namespace platform
