/*
 * Impersonates a MySQL server on loopback. It writes the greeting and reads the login, optionally
 * switching to TLS or to another authentication method, and checks the password the method
 * carries. It then answers commands with OK, unless one of the fixed Behaviour scripts runs
 * instead. Impl::listen starts a single worker thread that serves each accepted client to
 * completion before accepting the next; connection n follows plans[n], and the last plan repeats.
 * Line frames packets and sequence numbers, routing bytes through memory BIOs once TLS is on. Wire
 * bytes, the first login, plaintext read inside TLS and RSA-decrypted passwords are appended under
 * a mutex for the test to read.
 */
#include "FakeMysqlServer.h"
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <netinet/in.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/sha.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace testsupport {

namespace {

// Capability bits: the greeting announces some of them, and capabilitiesOf reads the client's from
// its login.
constexpr quint32 kLongPassword = 0x1, kConnectWithDb = 0x8, kProtocol41 = 0x200, kSsl = 0x800, kTransactions = 0x2000,
                  kSecureConnection = 0x8000, kPluginAuth = 0x80000, kPluginAuthLenencData = 0x200000;

// The same 20 bytes serve as the greeting scramble, the switch-request scramble and the XOR key
// for decrypted passwords, so every check agrees with what the client was sent.
const QByteArray kNonce = QByteArrayLiteral("abcdefghijklmnopqrst"); // 20 bytes, as servers send

[[noreturn]] void die(const char *why)
{
    std::fprintf(stderr, "FakeMysqlServer: %s\n", why);
    std::abort();
}

// Three little-endian length bytes, then seq: a 7-byte payload with seq 2 gets the header 07 00 00
// 02.
QByteArray packet(quint8 seq, const QByteArray &payload)
{
    QByteArray p;
    const auto n = quint32(payload.size());
    p += char(n & 0xff);
    p += char((n >> 8) & 0xff);
    p += char((n >> 16) & 0xff);
    p += char(seq);
    return p + payload;
}

// Least significant byte first: le(7, 4) gives 07 00 00 00.
QByteArray le(quint32 v, int bytes)
{
    QByteArray b;
    for (int i = 0; i < bytes; ++i)
        b += char((v >> (8 * i)) & 0xff);
    return b;
}

// A login shorter than four bytes yields only the bits it holds.
quint32 capabilitiesOf(const QByteArray &login)
{
    quint32 caps = 0;
    for (int i = 0; i < 4 && i < login.size(); ++i)
        caps |= quint32(quint8(login[i])) << (8 * i);
    return caps;
}

// Returns an empty array for a value outside the listed ones.
QByteArray methodName(FakeMysqlServer::Method m)
{
    switch (m) {
    case FakeMysqlServer::Method::NativePassword:
        return "mysql_native_password";
    case FakeMysqlServer::Method::CachingSha2:
        return "caching_sha2_password";
    case FakeMysqlServer::Method::Sha256:
        return "sha256_password";
    case FakeMysqlServer::Method::ClearPassword:
        return "mysql_clear_password";
    case FakeMysqlServer::Method::Dialog:
        return "dialog";
    }
    return {};
}

// The capabilities go out as low and high 16-bit halves around the character set and status, and
// the 20-byte nonce as its first 8 and remaining 12 bytes. The SSL bit is set only when TLS is
// offered.
QByteArray greeting(bool offerTls, const QByteArray &method = "mysql_native_password")
{
    quint32 caps = kLongPassword | kConnectWithDb | kProtocol41 | kTransactions | kSecureConnection | kPluginAuth;
    if (offerTls)
        caps |= kSsl;
    QByteArray g;
    g += char(10);
    g += QByteArrayLiteral("5.7.99-fake");
    g += '\0';
    g += le(7, 4);       // thread id
    g += kNonce.left(8); // first part of the scramble
    g += '\0';
    g += le(caps & 0xffff, 2);
    g += char(45); // utf8mb4
    g += le(2, 2); // autocommit
    g += le(caps >> 16, 2);
    g += char(21);
    g += QByteArray(10, '\0');
    g += kNonce.mid(8); // second part of the scramble
    g += '\0';
    g += method;
    g += '\0';
    return g;
}

QByteArray okPacket()
{
    return QByteArray("\x00\x00\x00\x02\x00\x00\x00", 7);
}

QByteArray deniedPacket()
{
    return QByteArray("\xff\x15\x04#28000", 9) + QByteArrayLiteral("Access denied");
}

QByteArray sha256(const QByteArray &b)
{
    unsigned char out[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char *>(b.constData()), size_t(b.size()), out);
    return QByteArray(reinterpret_cast<const char *>(out), SHA256_DIGEST_LENGTH);
}

// The key repeats cyclically and must not be empty, since its length is the modulus.
QByteArray xorWith(const QByteArray &data, const QByteArray &key)
{
    QByteArray out = data;
    for (qsizetype i = 0; i < out.size(); ++i)
        out[i] = char(out[i] ^ key[i % key.size()]);
    return out;
}

// Out-of-range reads give 0, so a truncated login yields zero lengths instead of reading past the
// end.
quint8 byteAt(const QByteArray &b, qsizetype i)
{
    return i >= 0 && i < b.size() ? quint8(b[i]) : 0;
}

// Strips every trailing NUL, so a password sent with a terminator compares equal to one sent
// without.
QByteArray withoutTrailingZero(QByteArray b)
{
    while (b.endsWith('\0'))
        b.chop(1);
    return b;
}

// The server's side of a SHA-256 scramble: the answer XOR SHA256(stage2 + nonce) must hash to stage2.
bool scrambleProves(const QByteArray &answer, const QByteArray &password)
{
    if (answer.size() != SHA256_DIGEST_LENGTH)
        return false;
    // XORing the answer with the same mask recovers stage1 when the answer was SHA256(password)
    // XOR that mask; only then does stage1 hash to stage2.
    const QByteArray stage2 = sha256(sha256(password));
    const QByteArray stage1 = xorWith(answer, sha256(stage2 + kNonce));
    return sha256(stage1) == stage2;
}

// One RSA key and self-signed certificate per process: the TLS identity and the "public key"
// the fake hands out.
struct Identity {
    EVP_PKEY *key = nullptr;
    X509 *cert = nullptr;
    SSL_CTX *ctx = nullptr;
    QByteArray publicPem;

    // Any failure to build the key, certificate or TLS context aborts the process. The certificate
    // is valid from an hour before now to a week after.
    Identity()
    {
        key = EVP_RSA_gen(2048);
        cert = X509_new();
        if (!key || !cert)
            die("no throwaway key");
        X509_set_version(cert, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
        X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
        X509_gmtime_adj(X509_getm_notAfter(cert), 7 * 24 * 3600);
        X509_set_pubkey(cert, key);
        X509_NAME *name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("127.0.0.1"), -1,
                                   -1, 0);
        X509_set_issuer_name(cert, name);
        if (!X509_sign(cert, key, EVP_sha256()))
            die("cannot sign the throwaway certificate");
        ctx = SSL_CTX_new(TLS_server_method());
        if (!ctx || SSL_CTX_use_certificate(ctx, cert) != 1 || SSL_CTX_use_PrivateKey(ctx, key) != 1)
            die("no TLS context");
        BIO *b = BIO_new(BIO_s_mem());
        PEM_write_bio_PUBKEY(b, key);
        char *p = nullptr;
        const long n = BIO_get_mem_data(b, &p);
        // Built once here and sent, led by 0x01, to every client that requests the key.
        publicPem = QByteArray(p, int(n));
        BIO_free(b);
    }

    // true gives the private key; false gives the certificate, not the public key.
    QByteArray pem(bool privateKey) const
    {
        BIO *b = BIO_new(BIO_s_mem());
        if (privateKey)
            PEM_write_bio_PrivateKey(b, key, nullptr, nullptr, 0, nullptr, nullptr);
        else
            PEM_write_bio_X509(b, cert);
        char *p = nullptr;
        const long n = BIO_get_mem_data(b, &p);
        QByteArray out(p, int(n));
        BIO_free(b);
        return out;
    }

    // RSA-OAEP, as clients encrypt a password with a server's public key; empty when it is not that.
    QByteArray decrypt(const QByteArray &data) const
    {
        // The first decrypt call only sizes the output and the second fills it; any failure leaves
        // out empty, which takePassword treats as a password sent in clear. ERR_clear_error keeps
        // a failed attempt's errors off the thread's OpenSSL error queue.
        EVP_PKEY_CTX *c = EVP_PKEY_CTX_new(key, nullptr);
        QByteArray out;
        size_t len = 0;
        const auto *in = reinterpret_cast<const unsigned char *>(data.constData());
        if (c && EVP_PKEY_decrypt_init(c) == 1 && EVP_PKEY_CTX_set_rsa_padding(c, RSA_PKCS1_OAEP_PADDING) == 1 &&
            EVP_PKEY_decrypt(c, nullptr, &len, in, size_t(data.size())) == 1) {
            out.resize(qsizetype(len));
            if (EVP_PKEY_decrypt(c, reinterpret_cast<unsigned char *>(out.data()), &len, in, size_t(data.size())) == 1)
                out.resize(qsizetype(len));
            else
                out.clear();
        }
        EVP_PKEY_CTX_free(c);
        ERR_clear_error();
        return out;
    }
};

// A function-local static is built once, even when threads race to the first call.
const Identity &identity()
{
    static const Identity id;
    return id;
}

} // namespace

struct FakeMysqlServer::Impl {
    // Set by the Behaviour constructor; when absent, connections follow plans.
    std::optional<Behaviour> behaviour;
    std::vector<SignIn> plans;
    QByteArray password;
    // How long a connection waits for the next command or, under Silent, keeps reading.
    int holdMs = 60000;
    int listenFd = -1;
    std::atomic<bool> stopping{false};
    // clients counts accepted connections, done those closed, tlsDone completed handshakes, and
    // admitted the sign-ins answered with OK.
    std::atomic<int> clients{0}, done{0}, tlsDone{0}, admitted{0};
    mutable std::mutex m;
    // Guarded by m: received holds the raw wire bytes of every connection, first the first login
    // packet ever read, insideTls the plaintext read through TLS, and decrypted the passwords
    // recovered by RSA.
    QByteArray received, first, insideTls, decrypted;
    std::thread worker;

    // A pointer to member selects the buffer, so one locked append serves all four.
    void record(QByteArray Impl::*where, const QByteArray &bytes)
    {
        std::lock_guard<std::mutex> l(m);
        this->*where += bytes;
    }

    // One client's line: packets in and out, in plain or inside TLS.
    struct Line {
        Impl &impl;
        int fd;
        // Null while the line is plain.
        SSL *ssl = nullptr;
        BIO *netIn = nullptr, *netOut = nullptr; // what the TLS engine reads from and writes to the wire
        QByteArray in;                           // bytes read but not yet taken as a packet
        // Sequence number of the last packet read; send uses ++seq, so the reply to a packet with
        // seq 1 goes out with seq 2.
        quint8 seq = 0;

        Line(Impl &i, int socket) : impl(i), fd(socket) {}
        Line(const Line &) = delete;
        Line &operator=(const Line &) = delete;
        ~Line()
        {
            if (ssl)
                SSL_free(ssl); // frees the two memory BIOs too
        }

        // Bytes from the socket within waitMs (recorded as they came); false on end or silence.
        bool readWire(int waitMs, QByteArray *into)
        {
            // Returns after the first chunk received, recording it in received before TLS sees it;
            // false when the peer closes, waitMs passes in silence, or the server stops.
            QElapsedTimer t;
            t.start();
            while (!impl.stopping && t.elapsed() < waitMs) {
                pollfd p{fd, POLLIN, 0};
                if (::poll(&p, 1, 50) <= 0)
                    continue;
                char buf[16384];
                const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
                if (n <= 0)
                    return false;
                const QByteArray got(buf, qsizetype(n));
                impl.record(&Impl::received, got);
                *into += got;
                return true;
            }
            return false;
        }

        // Records what comes until the client goes or totalMs have passed.
        void drainWire(int totalMs)
        {
            // Each poll waits at most 50 ms, so stopping is noticed; the remaining time goes to
            // readWire, and a closed peer ends the drain early.
            QElapsedTimer t;
            t.start();
            QByteArray ignored;
            while (!impl.stopping && t.elapsed() < totalMs) {
                const int left = totalMs - int(t.elapsed());
                pollfd p{fd, POLLIN, 0};
                if (::poll(&p, 1, std::min(left, 50)) <= 0)
                    continue;
                if (!readWire(left, &ignored))
                    return;
            }
        }

        // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE.
        void writeWire(const QByteArray &bytes) { ::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL); }

        // Moves everything the TLS engine queued in netOut to the socket; it must follow every SSL
        // call that may have produced output.
        void flushTls()
        {
            char buf[16384];
            int n;
            while ((n = BIO_read(netOut, buf, sizeof buf)) > 0)
                writeWire(QByteArray(buf, n));
        }

        bool feedTls(int waitMs)
        {
            QByteArray raw;
            if (!readWire(waitMs, &raw))
                return false;
            BIO_write(netIn, raw.constData(), int(raw.size()));
            return true;
        }

        // More of the client's plain bytes (decrypted when inside TLS).
        bool fill(int waitMs)
        {
            // Inside TLS, SSL_read may need more ciphertext: on WANT_READ, pending output is
            // flushed, one more wire chunk is fed in and the read is retried. Any other error, or
            // silence, returns false.
            if (!ssl)
                return readWire(waitMs, &in);
            for (;;) {
                char buf[16384];
                const int n = SSL_read(ssl, buf, sizeof buf);
                if (n > 0) {
                    const QByteArray got(buf, n);
                    impl.record(&Impl::insideTls, got);
                    in += got;
                    return true;
                }
                flushTls();
                if (SSL_get_error(ssl, n) != SSL_ERROR_WANT_READ || !feedTls(waitMs))
                    return false;
            }
        }

        // waitMs bounds the whole wait, not each fill. With in holding 05 00 00 01 and five more
        // bytes, the five-byte payload is returned and seq becomes 1; a partial packet waits for
        // more.
        std::optional<QByteArray> readPacket(int waitMs = 10000)
        {
            QElapsedTimer t;
            t.start();
            for (;;) {
                if (in.size() >= 4) {
                    const int n = quint8(in[0]) | (quint8(in[1]) << 8) | (quint8(in[2]) << 16);
                    if (in.size() >= 4 + n) {
                        seq = quint8(in[3]);
                        const QByteArray payload = in.mid(4, n);
                        in.remove(0, 4 + n);
                        return payload;
                    }
                }
                const int left = waitMs - int(t.elapsed());
                if (left <= 0 || !fill(left))
                    return std::nullopt;
            }
        }

        void send(const QByteArray &payload)
        {
            const QByteArray p = packet(++seq, payload);
            if (!ssl) {
                writeWire(p);
                return;
            }
            SSL_write(ssl, p.constData(), int(p.size()));
            flushTls();
        }

        // After SSL_set_bio the memory BIOs belong to ssl. Handshake output is flushed after each
        // step, and more ciphertext is fed in until the handshake completes or the client stops
        // sending.
        bool startTls()
        {
            ssl = SSL_new(identity().ctx);
            netIn = BIO_new(BIO_s_mem());
            netOut = BIO_new(BIO_s_mem());
            SSL_set_bio(ssl, netIn, netOut);
            SSL_set_accept_state(ssl);
            // The client's hello may have come in with its request to switch.
            BIO_write(netIn, in.constData(), int(in.size()));
            in.clear();
            for (;;) {
                const int r = SSL_do_handshake(ssl);
                flushTls();
                if (r == 1)
                    return true;
                if (SSL_get_error(ssl, r) != SSL_ERROR_WANT_READ || !feedTls(10000))
                    return false;
            }
        }
    };

    // What a client proves with its answer to `method` (data is its first answer for it).
    bool check(Line &l, Method method, QByteArray data, const SignIn &plan)
    {
        switch (method) {
        case Method::NativePassword:
            // Any answer is accepted for this method.
            return true;
        case Method::CachingSha2: {
            // An empty answer, once trailing NULs are removed, succeeds only when the configured
            // password is empty.
            if (withoutTrailingZero(data).isEmpty())
                return password.isEmpty();
            // The scramble is accepted unless the plan demands full authentication. Otherwise the
            // client is told to send the password, and takePassword handles it with 0x02 as the
            // key request.
            if (!plan.fullAuthentication && scrambleProves(data, password)) {
                l.send(QByteArray("\x01\x03", 2)); // fast authentication: the OK follows
                return true;
            }
            l.send(QByteArray("\x01\x04", 2)); // perform full authentication
            const auto answer = l.readPacket();
            return answer && takePassword(l, *answer, '\x02');
        }
        case Method::Sha256:
            return takePassword(l, data, '\x01');
        case Method::ClearPassword:
        case Method::Dialog:
            // Both are compared as plain text, with trailing NULs removed.
            return withoutTrailingZero(data) == password;
        }
        return false;
    }

    // The password as a method hands it over: in clear (inside TLS or not), or encrypted with the
    // public key that a client asks for with `keyRequest`.
    bool takePassword(Line &l, QByteArray data, char keyRequest)
    {
        // A packet holding just the key-request byte gets the public key PEM, led by 0x01, and the
        // next packet is taken as the answer.
        if (data == QByteArray(1, keyRequest)) {
            l.send('\x01' + identity().publicPem);
            const auto answer = l.readPacket();
            if (!answer)
                return false;
            data = *answer;
        }
        // A successful RSA decrypt means the answer was encrypted: the plaintext is XORed with the
        // cycling nonce, recorded and compared. Otherwise the answer itself is compared.
        const QByteArray plain = identity().decrypt(data);
        if (!plain.isEmpty()) {
            const QByteArray pw = withoutTrailingZero(xorWith(plain, kNonce));
            record(&Impl::decrypted, pw);
            return pw == password;
        }
        return withoutTrailingZero(data) == password;
    }

    static QByteArray switchRequest(Method method)
    {
        // Layout: 0xfe, the method name and a NUL, then the nonce and a NUL, except for dialog.
        QByteArray r = '\xfe' + methodName(method) + '\0';
        if (method == Method::Dialog)
            return r + "\x05Password: "; // the last question, and a password one
        return r + kNonce + '\0';
    }

    void signIn(Line &l, const SignIn &plan)
    {
        // 0xff wraps to 0 on send's ++seq, so the greeting goes out with seq 0.
        l.seq = 0xff;
        l.send(greeting(plan.offerTls, methodName(plan.greeting)));
        auto login = l.readPacket();
        if (!login)
            return;
        {
            std::lock_guard<std::mutex> lock(m);
            // Keeps only the first login across all connections.
            if (first.isEmpty())
                first = *login;
        }
        // A 32-byte packet with the SSL bit holds only the fixed fields, so it is the client's
        // request to switch; the full login is read after the handshake.
        if (plan.offerTls && (capabilitiesOf(*login) & kSsl) && login->size() == 32) {
            // The client is refused instead of given TLS, and what it sends afterwards is
            // recorded.
            if (plan.breakTls) {
                l.send(deniedPacket());
                l.drainWire(3000); // a client that went on without TLS is recorded
                return;
            }
            if (!l.startTls())
                return;
            ++tlsDone;
            login = l.readPacket();
            if (!login)
                return;
        }
        // The login: capabilities, packet size, character set, filler, then the user's name,
        // the first answer and what the capabilities announce.
        const QByteArray &p = *login;
        const quint32 caps = capabilitiesOf(p);
        // The user name begins at offset 32. indexOf returns -1 when no NUL follows, which makes
        // pos 0, and the login is given up.
        qsizetype pos = p.indexOf('\0', 32) + 1;
        if (pos <= 0)
            return;
        QByteArray answer;
        if (caps & kPluginAuthLenencData) {
            const quint8 first = byteAt(p, pos);
            qsizetype len = first;
            qsizetype width = 1;
            // A 0xfc prefix means two length bytes follow: fc 2c 01 gives a length of 300 and a
            // width of 3.
            if (first == 0xfc) {
                len = byteAt(p, pos + 1) | (byteAt(p, pos + 2) << 8);
                width = 3;
            }
            answer = p.mid(pos + width, len);
            pos += width + len;
        } else {
            const qsizetype len = byteAt(p, pos);
            answer = p.mid(pos + 1, len);
            pos += 1 + len;
        }
        // Skips the database name; without its terminator, pos becomes 0 and no client method is
        // read.
        if (caps & kConnectWithDb)
            pos = p.indexOf('\0', pos) + 1;
        const QByteArray clientMethod = (caps & kPluginAuth) && pos > 0 ? p.mid(pos, p.indexOf('\0', pos) - pos) : "";

        Method method = plan.greeting;
        // A client that answered with another method is asked for the greeting's, as servers do.
        std::optional<Method> asked = plan.switchTo;
        // A switch is sent when the plan asks for one, or when the client named a method other
        // than the greeting's.
        if (!asked && clientMethod != methodName(plan.greeting))
            asked = plan.greeting;
        if (asked) {
            method = *asked;
            l.send(switchRequest(method));
            const auto reply = l.readPacket();
            if (!reply)
                return;
            answer = *reply;
        }
        if (!check(l, method, answer, plan)) {
            l.send(deniedPacket());
            return;
        }
        ++admitted; // before the OK, so that a client that has it finds itself counted
        l.send(okPacket());
        if (plan.dropAfterSignIn)
            return;
        // Every command is answered with OK until the client quits.
        while (const auto cmd = l.readPacket(holdMs)) {
            // A command whose first byte is 0x01 ends the session unanswered. The loop also ends
            // when readPacket gets nothing within holdMs or the server stops.
            if (cmd->startsWith('\x01'))
                break;
            l.send(okPacket());
        }
    }

    void serve(int fd, int n)
    {
        Line l(*this, fd);
        if (!behaviour) {
            // Connection n follows plans[n], with the last plan repeating: with two plans, the
            // fifth connection follows plans[1]. plans is never empty here, because that
            // constructor adds a default plan.
            signIn(l, plans[size_t(std::min<int>(n, int(plans.size()) - 1))]);
        } else {
            switch (*behaviour) {
            // Sends nothing and only records what arrives for holdMs.
            case Behaviour::Silent:
                l.drainWire(holdMs);
                break;
            case Behaviour::AskClearPassword:
                signIn(l, SignIn{Method::NativePassword, Method::ClearPassword});
                break;
            case Behaviour::OfferTls: {
                l.seq = 0xff;
                l.send(greeting(true));
                const auto p = l.readPacket();
                {
                    std::lock_guard<std::mutex> lock(m);
                    if (first.isEmpty() && p)
                        first = *p;
                }
                // Whatever follows (a TLS hello, or nothing) is recorded too; then the line is dropped.
                l.drainWire(2000);
                break;
            }
            }
        }
        ::shutdown(fd, SHUT_RDWR);
        ::close(fd);
        // Incremented after the close, so finished() counts only lines that have fully ended.
        ++done;
    }

    // The worker thread serves each client to completion before accepting the next, so a second
    // client waits in the backlog while the first is served.
    void listen(int port)
    {
        listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // SO_REUSEADDR lets a fixed port be bound again while an earlier socket on it lingers.
        const int on = 1;
        ::setsockopt(listenFd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (listenFd < 0 || ::bind(listenFd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 ||
            ::listen(listenFd, 8) != 0) {
            // A fixed port that cannot be bound leaves listenFd at -1, which isListening reports;
            // a failure on port 0 aborts instead.
            if (port != 0) {
                ::close(listenFd);
                listenFd = -1;
                return;
            }
            die("cannot listen on loopback");
        }
        worker = std::thread([this] {
            while (!stopping) {
                pollfd p{listenFd, POLLIN, 0};
                if (::poll(&p, 1, 50) <= 0)
                    continue;
                const int c = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
                // clients++ yields the 0-based index that chooses the plan.
                if (c >= 0)
                    serve(c, clients++);
            }
        });
    }
};

FakeMysqlServer::FakeMysqlServer(Behaviour b, int holdMs, int port) : d(std::make_unique<Impl>())
{
    d->behaviour = b;
    d->holdMs = holdMs;
    d->listen(port);
}

FakeMysqlServer::FakeMysqlServer(std::vector<SignIn> plans, const QByteArray &password) : d(std::make_unique<Impl>())
{
    // An empty list gets one default plan, so serve always has a plan to index.
    if (plans.empty())
        plans.push_back(SignIn{});
    d->plans = std::move(plans);
    d->password = password;
    identity(); // made before any client waits for it
    d->listen(0);
}

FakeMysqlServer::~FakeMysqlServer()
{
    // Not listening means no worker thread was started.
    if (d->listenFd < 0)
        return;
    // stopping also ends a connection being served, since its reads check it, so the join returns
    // soon after.
    d->stopping = true;
    d->worker.join();
    ::close(d->listenFd);
}

bool FakeMysqlServer::isListening() const
{
    return d->listenFd >= 0;
}

int FakeMysqlServer::port() const
{
    sockaddr_in a{};
    socklen_t len = sizeof a;
    ::getsockname(d->listenFd, reinterpret_cast<sockaddr *>(&a), &len);
    return ntohs(a.sin_port);
}

QByteArray FakeMysqlServer::received() const
{
    std::lock_guard<std::mutex> l(d->m);
    return d->received;
}

QByteArray FakeMysqlServer::firstPacket() const
{
    std::lock_guard<std::mutex> l(d->m);
    return d->first;
}

// Counts accepted connections, including one still being served.
int FakeMysqlServer::connections() const
{
    return d->clients;
}

int FakeMysqlServer::finished() const
{
    return d->done;
}

QByteArray FakeMysqlServer::readInsideTls() const
{
    std::lock_guard<std::mutex> l(d->m);
    return d->insideTls;
}

QByteArray FakeMysqlServer::decrypted() const
{
    std::lock_guard<std::mutex> l(d->m);
    return d->decrypted;
}

int FakeMysqlServer::tlsSessions() const
{
    return d->tlsDone;
}

int FakeMysqlServer::signedIn() const
{
    return d->admitted;
}

// Both files come from the same process identity that the TLS context uses, so a client given this
// certificate recognises the one the fake presents. Owner-only permissions are set after writing,
// and any failure aborts.
void writeThrowawayTlsFiles(const QString &certFile, const QString &keyFile)
{
    for (const auto &[path, isKey] : {std::pair{certFile, false}, std::pair{keyFile, true}}) {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(identity().pem(isKey)) < 0)
            die("cannot write the throwaway certificate");
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
}

} // namespace testsupport
