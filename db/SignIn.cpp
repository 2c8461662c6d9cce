#include "db/SignIn.h"
#include <QByteArray>
#include <QCryptographicHash>
#include <QString>
#include <algorithm>
#include <cstring>
#include <errmsg.h>
#include <mutex>
#include <mysql.h>
#include <mysql/plugin_auth.h>
#include <string>

namespace db::signin {

namespace {

// An authentication method as the client library takes it. Its declaration header cannot be
// included from the Debian package (it needs a header the package leaves out), so the layout is
// written here: the common plugin header, then the one entry point.
struct AuthMethod {
    MYSQL_CLIENT_PLUGIN_HEADER
    int (*authenticate_user)(MYSQL_PLUGIN_VIO *vio, MYSQL *mysql);
};
constexpr int authenticationPlugin = 2;
constexpr unsigned authenticationInterface = 0x0100;

constexpr int nonceLength = 20;

// Replies of a caching_sha2_password server after the scramble (sent as "more data", 0x01 first).
constexpr unsigned char fastAuthSuccess = 3;
constexpr unsigned char performFullAuthentication = 4;

void refuse(MYSQL *m, const QByteArray &text)
{
    m->net.last_errno = CR_AUTH_PLUGIN_ERR;
    const qsizetype n = std::min<qsizetype>(text.size(), sizeof m->net.last_error - 1);
    std::memcpy(m->net.last_error, text.constData(), size_t(n));
    m->net.last_error[n] = '\0';
    std::memcpy(m->net.sqlstate, "HY000", sizeof m->net.sqlstate);
}

bool tlsActive(MYSQL *m)
{
    return mysql_get_ssl_cipher(m) != nullptr;
}

QByteArray passwordOf(MYSQL *m)
{
    return m->passwd ? QByteArray(m->passwd) : QByteArray();
}

// The password as these methods send it inside TLS: the text and a terminating zero byte.
int sendWhole(MYSQL_PLUGIN_VIO *vio, const QByteArray &password)
{
    return vio->write_packet(vio, reinterpret_cast<const unsigned char *>(password.constData()),
                             int(password.size()) + 1);
}

int sendEmpty(MYSQL_PLUGIN_VIO *vio)
{
    static const unsigned char zero = 0;
    return vio->write_packet(vio, &zero, 1);
}

// The nonce the server sent with the request for this method (a trailing zero byte may follow).
bool readNonce(MYSQL_PLUGIN_VIO *vio, QByteArray *nonce)
{
    unsigned char *pkt = nullptr;
    const int len = vio->read_packet(vio, &pkt);
    if (len < nonceLength || !pkt)
        return false;
    *nonce = QByteArray(reinterpret_cast<const char *>(pkt), nonceLength);
    return true;
}

// The answer to a SHA-256 challenge: SHA256(pw) XOR SHA256(SHA256(SHA256(pw)) + nonce). It proves
// the password to a server that holds SHA256(SHA256(pw)) without handing the password over.
QByteArray sha2Scramble(const QByteArray &password, const QByteArray &nonce)
{
    const auto sha = [](const QByteArray &b) { return QCryptographicHash::hash(b, QCryptographicHash::Sha256); };
    const QByteArray stage1 = sha(password);
    const QByteArray stage2 = sha(stage1);
    const QByteArray mix = sha(stage2 + nonce);
    QByteArray out(stage1.size(), '\0');
    for (qsizetype i = 0; i < out.size(); ++i)
        out[i] = char(stage1[i] ^ mix[i]);
    return out;
}

int cachingSha2(MYSQL_PLUGIN_VIO *vio, MYSQL *m)
{
    QByteArray nonce;
    if (!readNonce(vio, &nonce))
        return CR_ERROR;
    const QByteArray password = passwordOf(m);
    if (password.isEmpty())
        return sendEmpty(vio) ? CR_ERROR : CR_OK;
    const QByteArray answer = sha2Scramble(password, nonce);
    if (vio->write_packet(vio, reinterpret_cast<const unsigned char *>(answer.constData()), int(answer.size())))
        return CR_ERROR;

    unsigned char *pkt = nullptr;
    const int len = vio->read_packet(vio, &pkt);
    if (len < 0 || !pkt)
        return CR_ERROR; // the library holds the server's error
    if (len == 1 && pkt[0] == fastAuthSuccess)
        return CR_OK; // the OK packet follows
    if (len == 1 && pkt[0] == performFullAuthentication) {
        // The server has no cached entry for the account and wants the password itself.
        if (!tlsActive(m)) {
            refuse(m, needsTls);
            return CR_ERROR;
        }
        return sendWhole(vio, password) ? CR_ERROR : CR_OK;
    }
    // Anything else (an OK, an error or a switch to another method) is the library's to read.
    return CR_OK_HANDSHAKE_COMPLETE;
}

int sha256(MYSQL_PLUGIN_VIO *vio, MYSQL *m)
{

    QByteArray nonce;
    if (!readNonce(vio, &nonce))
        return CR_ERROR;
    const QByteArray password = passwordOf(m);
    if (password.isEmpty())
        return sendEmpty(vio) ? CR_ERROR : CR_OK;
    // This method has no scramble: without TLS the only ways left are the password in clear or
    // encrypted with a key that the server itself hands over, and neither keeps it from that server.
    if (tlsActive(m))
        return sendWhole(vio, password) ? CR_ERROR : CR_OK;
    // Named in the greeting, the method answers before the login has gone out, and so before TLS
    // has started. The library starts it first when the server offers it (TLS is always asked
    // for), and gives up when it fails; the login has not gone out as long as the handle does not
    // yet carry the TLS flag.
    const bool beforeLogin = !(m->client_flag & CLIENT_SSL);
    if (!beforeLogin || !m->options.use_ssl || !(m->server_capabilities & CLIENT_SSL)) {
        refuse(m, needsTls);
        return CR_ERROR;
    }
    if (sendWhole(vio, password))
        return CR_ERROR;
    return tlsActive(m) ? CR_OK : CR_ERROR;
}

// Methods that send the password as it is: refused before anything is sent, naming the method.
int refuseClearText(MYSQL *m, const char *method)
{
    refuse(m, QStringLiteral("The server asked for the sign-in method \"%1\", which would hand over the password as "
                             "it is; the program does not use it, and the password was not sent.")
                  .arg(QLatin1String(method))
                  .toUtf8());
    return CR_ERROR;
}

int clearPassword(MYSQL_PLUGIN_VIO *, MYSQL *m)
{
    return refuseClearText(m, "mysql_clear_password");
}

int dialog(MYSQL_PLUGIN_VIO *, MYSQL *m)
{
    return refuseClearText(m, "dialog");
}

AuthMethod plugin(const char *name, const char *desc, int (*authenticate)(MYSQL_PLUGIN_VIO *, MYSQL *))
{
    AuthMethod p{};
    p.type = authenticationPlugin;
    p.interface_version = authenticationInterface;
    p.name = name;
    p.author = "Vorn Tallisk";
    p.desc = desc;
    p.version[0] = 1;
    p.license = "Proprietary";
    p.authenticate_user = authenticate;
    return p;
}

AuthMethod ownMethods[] = {
    plugin("caching_sha2_password", "SHA-256 scramble; the password itself only inside TLS", cachingSha2),
    plugin("sha256_password", "the password only inside TLS", sha256),
    plugin("mysql_clear_password", "refused: would send the password as it is", clearPassword),
    plugin("dialog", "refused: would send the password as it is", dialog),
};

// Methods that never put the password on the wire as it is and need nothing of ours: a scramble
// answer, a signature, Kerberos.
constexpr const char *libraryMethods = "mysql_native_password,client_ed25519,auth_gssapi_client";

std::once_flag registered;
std::string allowed;

void registerOwnMethods(MYSQL *m)
{
    allowed = libraryMethods;
    for (auto &p : ownMethods) {
        auto *generic = reinterpret_cast<st_mysql_client_plugin *>(&p);
        mysql_client_register_plugin(m, generic);
        // The library keeps the first plugin of a name for the life of the process. When its own
        // was there first (loaded at start through LIBMYSQL_PLUGINS, say), the method stays off.
        if (mysql_client_find_plugin(m, p.name, authenticationPlugin) == generic)
            allowed += std::string(",") + p.name;
    }
}

} // namespace

void prepare(MYSQL *m)
{
    std::call_once(registered, registerOwnMethods, m);
    const my_bool no = 0;
    mysql_options(m, MYSQL_ENABLE_CLEARTEXT_PLUGIN, &no);
    mysql_options(m, MARIADB_OPT_RESTRICTED_AUTH, allowed.c_str());
}

} // namespace db::signin
