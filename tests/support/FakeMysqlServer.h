#pragma once
#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace testsupport {

// A pretend MySQL server on 127.0.0.1 that speaks just enough of the protocol to see what a
// client hands over. It serves one client at a time on a thread of its own, so a client that
// blocks the test's thread still gets its answers. Everything a client sends is recorded.
class FakeMysqlServer {
public:
    enum class Behaviour {
        Silent,           // accepts and never says a word (until the object goes, or holdMs passed)
        AskClearPassword, // greets, then asks the client to switch to the clear-text password method
        OfferTls,         // greets with TLS on offer, then reads what the client sends first
    };
    // port 0: any free port. A fixed port that is taken leaves the server not listening.
    explicit FakeMysqlServer(Behaviour b, int holdMs = 60000, int port = 0);

    // The sign-in methods the fake can ask for.
    enum class Method { NativePassword, CachingSha2, Sha256, ClearPassword, Dialog };
    // How one client's sign-in goes. With TLS on offer the fake really speaks TLS (a throwaway
    // self-signed certificate) when the client asks for it. After its own request for the password
    // (caching_sha2_password's full authentication, or a method's first answer) the fake serves a
    // request for its RSA public key, and decrypts with its private key whatever comes back.
    struct SignIn {
        Method greeting = Method::NativePassword;      // the method the greeting names
        std::optional<Method> switchTo = std::nullopt; // the method asked for after the client's login
        bool offerTls = false;
        bool breakTls = false;           // answer the request for TLS with bytes that are not TLS, then listen in plain
        bool fullAuthentication = false; // caching_sha2_password: ask for the password even after a right scramble
        bool dropAfterSignIn = false;    // end the session right after letting the client in
    };
    // A fake that knows the account's password and lets a client in that proves it: a right
    // scramble, or the password itself however it came. Client n follows plans[n]; the last plan
    // serves every later client. The native method's answer is taken as right without a check.
    FakeMysqlServer(std::vector<SignIn> plans, const QByteArray &password);

    ~FakeMysqlServer();
    FakeMysqlServer(const FakeMysqlServer &) = delete;
    FakeMysqlServer &operator=(const FakeMysqlServer &) = delete;

    bool isListening() const;
    int port() const;
    QByteArray received() const;    // every byte any client sent on the wire, in order
    QByteArray firstPacket() const; // payload of the first packet a client sent after the greeting
    int connections() const;        // how many clients came
    int finished() const;           // how many of them the fake is done with
    // What the fake read inside TLS sessions, and what it recovered by decrypting with its own key.
    QByteArray readInsideTls() const;
    QByteArray decrypted() const;
    int tlsSessions() const; // TLS handshakes completed
    int signedIn() const;    // clients let in

    struct Impl;

private:
    std::unique_ptr<Impl> d;
};

// Writes a throwaway self-signed certificate and its private key as PEM files (for a real server
// that is to offer TLS).
void writeThrowawayTlsFiles(const QString &certFile, const QString &keyFile);

} // namespace testsupport
