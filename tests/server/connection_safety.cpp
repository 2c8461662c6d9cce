// What the connection does for safety: the password leaves only as a scramble or inside TLS that
// is really established, it asks for TLS when a server offers it, gives up on a server that does
// not answer, keeps its socket from programs it starts, and replaces a session that was dropped
// before the next statement.
#include "db/Connection.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/Quote.h"
#include "db/SignIn.h"
#include "platform/Launcher.h"
#include "support/DbFixture.h"
#include "support/FakeMysqlServer.h"
#include "support/PrivateServer.h"
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <mysql.h>
#include <unistd.h>

using namespace testsupport;

namespace {

constexpr quint32 clientSsl = 0x800;

quint32 capabilitiesOf(const QByteArray &loginPacket)
{
    quint32 caps = 0;
    for (int i = 0; i < 4 && i < loginPacket.size(); ++i)
        caps |= quint32(quint8(loginPacket[i])) << (8 * i);
    return caps;
}

void configureFake(db::Connection &c, int port, const QString &user, const QString &password)
{
    c.hostName = QStringLiteral("127.0.0.1");
    c.port = port;
    c.user = user;
    c.password = password;
}

// "socket:[inode]" of one of this process's descriptors, as /proc shows it.
QString procLink(int fd)
{
    char buf[256];
    const QByteArray path = QStringLiteral("/proc/self/fd/%1").arg(fd).toLocal8Bit();
    const ssize_t n = ::readlink(path.constData(), buf, sizeof buf);
    return n > 0 ? QString::fromLocal8Bit(buf, int(n)) : QString();
}

QString connectionId(db::Connection &c)
{
    return c.query(QStringLiteral("select connection_id()"))->text(0, 0);
}

enum class Loss { IdleTimeout, KilledByAnother };

using Method = FakeMysqlServer::Method;
using Plan = FakeMysqlServer::SignIn;

const QByteArray storedPassword = QByteArrayLiteral("Stored-Pw-4711");
const QString needsTls = QString::fromUtf8(db::signin::needsTls);

QString clearTextRefused(const char *method)
{
    return QStringLiteral("The server asked for the sign-in method \"%1\", which would hand over the password as it "
                          "is; the program does not use it, and the password was not sent.")
        .arg(QLatin1String(method));
}

// How a fake server asks for the password, and what the user must get: signed in, refused with
// the message, or failed with whatever the client library says.
enum class Outcome { SignsIn, Refused, Fails };

struct SignInCase {
    const char *name;
    Plan plan;
    Outcome outcome;
    QString message = {};
};

const std::vector<SignInCase> &signInCases()
{
    static const std::vector<SignInCase> cases = {
        {"greeting names caching_sha2, fast path", {.greeting = Method::CachingSha2}, Outcome::SignsIn},
        {"greeting names caching_sha2, full authentication",
         {.greeting = Method::CachingSha2, .fullAuthentication = true},
         Outcome::Refused,
         needsTls},
        {"switch to caching_sha2, fast path", {.switchTo = Method::CachingSha2}, Outcome::SignsIn},
        {"switch to caching_sha2, full authentication",
         {.switchTo = Method::CachingSha2, .fullAuthentication = true},
         Outcome::Refused,
         needsTls},
        // Named in the greeting, the method's first answer would be the password itself, without
        // asking for a key; after a switch it would ask for the fake's public key.
        {"greeting names sha256_password", {.greeting = Method::Sha256}, Outcome::Refused, needsTls},
        {"switch to sha256_password, public-key request", {.switchTo = Method::Sha256}, Outcome::Refused, needsTls},
        {"switch to mysql_clear_password",
         {.switchTo = Method::ClearPassword},
         Outcome::Refused,
         clearTextRefused("mysql_clear_password")},
        {"switch to dialog", {.switchTo = Method::Dialog}, Outcome::Refused, clearTextRefused("dialog")},
        // TLS on offer: the password may go, but only inside the session.
        {"TLS, greeting names caching_sha2, fast path",
         {.greeting = Method::CachingSha2, .offerTls = true},
         Outcome::SignsIn},
        {"TLS, greeting names caching_sha2, full authentication",
         {.greeting = Method::CachingSha2, .offerTls = true, .fullAuthentication = true},
         Outcome::SignsIn},
        {"TLS, switch to caching_sha2, full authentication",
         {.switchTo = Method::CachingSha2, .offerTls = true, .fullAuthentication = true},
         Outcome::SignsIn},
        {"TLS, greeting names sha256_password", {.greeting = Method::Sha256, .offerTls = true}, Outcome::SignsIn},
        {"TLS, switch to sha256_password", {.switchTo = Method::Sha256, .offerTls = true}, Outcome::SignsIn},
        {"TLS, switch to mysql_clear_password",
         {.switchTo = Method::ClearPassword, .offerTls = true},
         Outcome::Refused,
         clearTextRefused("mysql_clear_password")},
        // The greeting's sha256_password answers before the login, trusting that TLS starts first.
        {"TLS offered but the handshake fails, greeting names sha256_password",
         {.greeting = Method::Sha256, .offerTls = true, .breakTls = true},
         Outcome::Fails},
    };
    return cases;
}

// Nothing the fake could read: not on the wire, not by decrypting with its own key, and nothing
// inside TLS unless a TLS session was really there.
void verifyPasswordKept(const FakeMysqlServer &fake, bool tlsOffered)
{
    QVERIFY2(!fake.received().contains(storedPassword), fake.received().toHex().constData());
    QVERIFY2(!fake.decrypted().contains(storedPassword), fake.decrypted().constData());
    if (!tlsOffered) {
        QCOMPARE(fake.tlsSessions(), 0);
        QVERIFY(fake.readInsideTls().isEmpty());
    }
}

} // namespace

Q_DECLARE_METATYPE(Loss)

class ConnectionSafetyTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ScratchDatabase> scratch;
    const QString dbName = QStringLiteral("vt_connsafe");
    const QString otherDb = QStringLiteral("vt_connsafe_other");

private slots:
    void initTestCase()
    {
        scratch = std::make_unique<ScratchDatabase>(dbName);
        scratch->admin().execute(QStringLiteral("drop database if exists ") + db::quoteIdent(otherDb));
        scratch->admin().execute(QStringLiteral("create database ") + db::quoteIdent(otherDb));
    }

    void cleanupTestCase()
    {
        scratch->admin().execute(QStringLiteral("drop database if exists ") + db::quoteIdent(otherDb));
        scratch.reset();
    }

    void passwordIsNeverSentInClear()
    {
        FakeMysqlServer fake(FakeMysqlServer::Behaviour::AskClearPassword);
        const QString password = QStringLiteral("Stored-Pw-4711");
        db::Connection c;
        configureFake(c, fake.port(), QStringLiteral("vt_victim"), password);
        const DbFailure f = failureOf([&] { c.open(); });
        QVERIFY(f.code() != 0);
        QVERIFY(!c.isOpen());
        // The login reached the pretend server, the password did not.
        QVERIFY(fake.firstPacket().contains("vt_victim"));
        QVERIFY2(!fake.received().contains(password.toUtf8()), fake.received().toHex().constData());
    }

    // However a server asks for the password, it gets a scramble, or the password inside TLS.
    void signInKeepsThePassword_data()
    {
        QTest::addColumn<int>("row");
        for (int i = 0; i < int(signInCases().size()); ++i)
            QTest::newRow(signInCases()[size_t(i)].name) << i;
    }

    void signInKeepsThePassword()
    {
        QFETCH(int, row);
        const SignInCase &k = signInCases()[size_t(row)];
        FakeMysqlServer fake({k.plan}, storedPassword);
        db::Connection c;
        configureFake(c, fake.port(), QStringLiteral("vt_victim"), QString::fromUtf8(storedPassword));
        const DbFailure f = failureOf([&] { c.open(); });
        if (k.outcome == Outcome::SignsIn)
            QCOMPARE(f.message(), QStringLiteral("(no error)"));
        else if (k.outcome == Outcome::Refused)
            QCOMPARE(f.message(), k.message);
        else
            QVERIFY(f.code() != 0);
        QCOMPARE(c.isOpen(), k.outcome == Outcome::SignsIn);
        if (c.isOpen())
            QCOMPARE(mysql_get_ssl_cipher(c.handle()) != nullptr, k.plan.offerTls);
        c.close();
        QTRY_COMPARE(fake.finished(), 1); // everything the client sent has been read
        verifyPasswordKept(fake, k.plan.offerTls);
        QCOMPARE(fake.tlsSessions(), k.plan.offerTls && !k.plan.breakTls ? 1 : 0);
        QCOMPARE(fake.signedIn(), k.outcome == Outcome::SignsIn ? 1 : 0);
    }

    // The session that replaces a lost one signs in the same way: a server that has taken over the
    // port gets no more than one met at the first connect.
    void reopenAfterLossKeepsThePassword_data()
    {
        QTest::addColumn<int>("row");
        for (int i = 0; i < int(signInCases().size()); ++i)
            if (signInCases()[size_t(i)].outcome == Outcome::Refused)
                QTest::newRow(signInCases()[size_t(i)].name) << i;
    }

    void reopenAfterLossKeepsThePassword()
    {
        QFETCH(int, row);
        const SignInCase &k = signInCases()[size_t(row)];
        FakeMysqlServer fake({Plan{.dropAfterSignIn = true}, k.plan}, storedPassword);
        db::Connection c;
        configureFake(c, fake.port(), QStringLiteral("vt_victim"), QString::fromUtf8(storedPassword));
        c.open();
        QTRY_COMPARE(fake.finished(), 1); // the first session is gone
        const DbFailure f = failureOf([&] { c.execute(QStringLiteral("select 1")); });
        QCOMPARE(f.message(), k.message);
        QVERIFY(!c.isOpen());
        QTRY_COMPARE(fake.finished(), 2);
        QCOMPARE(fake.connections(), 2);
        verifyPasswordKept(fake, k.plan.offerTls);
    }

    // A real account on a real server signs in as before, over a plain line and over TLS.
    void realAccountSignsInWithAndWithoutTls()
    {
        db::Connection plain;
        configure(plain);
        plain.open();
        QVERIFY(!mysql_get_ssl_cipher(plain.handle()));

        QTemporaryDir dir;
        const QString cert = dir.filePath(QStringLiteral("cert.pem")), key = dir.filePath(QStringLiteral("key.pem"));
        writeThrowawayTlsFiles(cert, key);
        PrivateServer server;
        server.stop();
        server.start({QStringLiteral("--ssl-cert=") + cert, QStringLiteral("--ssl-key=") + key});
        db::Connection tls;
        tls.hostName = server.host();
        tls.port = server.port();
        tls.user = server.user();
        tls.password = server.password();
        tls.open();
        QVERIFY(mysql_get_ssl_cipher(tls.handle()));
        const auto rs = tls.query(QStringLiteral("show session status like 'Ssl_cipher'"));
        QVERIFY(rs && !rs->text(0, 1).isEmpty());
    }

    void tlsIsAskedForWhenOffered()
    {
        FakeMysqlServer fake(FakeMysqlServer::Behaviour::OfferTls);
        db::Connection c;
        configureFake(c, fake.port(), QStringLiteral("vt_victim"), QStringLiteral("Stored-Pw-4711"));
        failureOf([&] { c.open(); });
        // The client's first word is the short request to switch to TLS, not its login.
        const QByteArray first = fake.firstPacket();
        QCOMPARE(first.size(), 32);
        QVERIFY(capabilitiesOf(first) & clientSsl);
        QVERIFY(!fake.received().contains("vt_victim"));
    }

    // The connection's own last line: a port that is no TCP port is refused before anything is
    // sent, instead of being cut to 16 bits on the way into the client library.
    void portOutsideTheRangeIsRefused_data()
    {
        QTest::addColumn<int>("port");
        QTest::newRow("beyond 16 bits") << 99655;
        QTest::newRow("negative") << -1;
        QTest::newRow("one past the end") << 65536;
    }

    void portOutsideTheRangeIsRefused()
    {
        QFETCH(int, port);
        const int wrapped = int(unsigned(port) & 0xffffu);
        FakeMysqlServer trap(FakeMysqlServer::Behaviour::Silent, 3000, wrapped == 0 ? 3306 : wrapped);
        db::Connection c;
        configureFake(c, port, QStringLiteral("vt"), QStringLiteral("x"));
        const DbFailure f = failureOf([&] { c.open(); });
        QCOMPARE(f.message(), QStringLiteral("Port %1 is not a valid port number (0 to 65535).").arg(port));
        QVERIFY(!c.isOpen());
        if (trap.isListening())
            QCOMPARE(trap.connections(), 0);
    }

    void silentServerFailsWithinTheConnectTimeout()
    {
        FakeMysqlServer fake(FakeMysqlServer::Behaviour::Silent, 90000);
        db::Connection c;
        configureFake(c, fake.port(), QStringLiteral("vt"), QStringLiteral("x"));
        QElapsedTimer t;
        t.start();
        const DbFailure f = failureOf([&] { c.open(); });
        const qint64 ms = t.elapsed();
        QVERIFY(f.code() != 0);
        QVERIFY2(ms < 30000, qPrintable(QString::number(ms)));
        QCOMPARE(fake.connections(), 1);
    }

    // A statement whose answer never comes ends with an error instead of holding the window, and
    // the next statement runs on a new session in the same default database.
    void stalledStatementEndsAtTheReadTimeout()
    {
        db::Connection c;
        configure(c, dbName);
        c.readTimeout = 2;
        c.open();
        const QString before = connectionId(c);
        QElapsedTimer t;
        t.start();
        const DbFailure f = failureOf([&] { c.execute(QStringLiteral("select sleep(20)")); });
        const qint64 ms = t.elapsed();
        QVERIFY2(f.code() != 0, qPrintable(f.message()));
        QVERIFY2(ms < 15000, qPrintable(QString::number(ms)));
        const QString after = connectionId(c);
        QVERIFY(after != before);
        QCOMPARE(connectionId(c), after); // a healthy session is kept
        QCOMPARE(c.query(QStringLiteral("select database()"))->text(0, 0), dbName);
    }

    void socketIsNotInheritedByStartedPrograms()
    {
        db::Connection c;
        configure(c, dbName);
        c.open();
        const int fd = int(mysql_get_socket(c.handle()));
        const QString link = procLink(fd);
        QVERIFY(link.startsWith(QStringLiteral("socket:")));

        // Started the way the Help menu starts the browser; it lists the descriptors it holds.
        QTemporaryDir dir;
        const QString out = dir.filePath(QStringLiteral("fds"));
        const QString done = dir.filePath(QStringLiteral("done"));
        platform::startDetached(
            {QStringLiteral("/bin/sh"),
             {QStringLiteral("-c"),
              QStringLiteral("for f in /proc/$$/fd/*; do readlink \"$f\"; done > \"$1\"; touch \"$2\""),
              QStringLiteral("sh"), out, done},
             QStringLiteral("sh")});
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(done), 20000);
        QFile f(out);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QStringList held = QString::fromLocal8Bit(f.readAll()).split(QLatin1Char('\n'));
        QVERIFY2(!held.contains(link), qPrintable(held.join(QLatin1Char(' '))));
    }

    void lostSessionIsReplacedBeforeTheNextStatement_data()
    {
        QTest::addColumn<Loss>("loss");
        QTest::newRow("idle timeout") << Loss::IdleTimeout;
        QTest::newRow("killed by another session") << Loss::KilledByAnother;
    }

    void lostSessionIsReplacedBeforeTheNextStatement()
    {
        QFETCH(Loss, loss);
        db::Connection c;
        configure(c, dbName);
        c.open();
        // The SQL editor's USE moved the session elsewhere; the new session starts there too.
        c.execute(QStringLiteral("use ") + db::quoteIdent(otherDb));
        db::Query listing(c);
        listing.setSql(QStringLiteral("select 'kept'"));
        listing.open();
        const QString before = connectionId(c);

        if (loss == Loss::IdleTimeout) {
            c.execute(QStringLiteral("set session wait_timeout = 1"));
            QTest::qWait(3000);
        } else {
            scratch->admin().execute(QStringLiteral("kill connection ") + before);
            QTest::qWait(300);
        }

        const auto rs = c.query(QStringLiteral("select database(), connection_id(), @@character_set_client"));
        QCOMPARE(rs->text(0, 0), otherDb);
        QVERIFY(rs->text(0, 1) != before);
        QCOMPARE(rs->text(0, 2), QStringLiteral("utf8mb4"));
        QVERIFY(listing.isOpen()); // datasets are not closed by the new session
        QCOMPARE(listing.value(0), QStringLiteral("kept"));
        QCOMPARE(c.database, dbName); // the profile's setting itself is not changed
    }

    // Values quoted for a session that had NO_BACKSLASH_ESCAPES must not reach a new session that
    // reads backslashes as escapes: there `\'` would end the literal early.
    void quotingModeChangeAcrossALossSendsNothing()
    {
        db::Connection c;
        configure(c, dbName);
        c.open();
        c.execute(QStringLiteral("create table notes (t varchar(50))"));
        c.execute(QStringLiteral("set session sql_mode = 'NO_BACKSLASH_ESCAPES'"));
        QCOMPARE(c.literalEscapes(), db::LiteralEscapes::QuotesOnly);
        const QString value = QStringLiteral("a\\', 'b");
        const QString quoted = c.literal(value);
        scratch->admin().execute(QStringLiteral("kill connection ") + connectionId(c));
        QTest::qWait(300);

        const DbFailure f = failureOf([&] { c.execute(QStringLiteral("insert into notes values (") + quoted + ")"); });
        QCOMPARE(f.message(), QStringLiteral("The connection to the server was lost and has been opened again; "
                                             "please repeat the action."));
        QCOMPARE(scratch->scalar(QStringLiteral("select count(*) from ") + dbName + ".notes"), QStringLiteral("0"));
        // Repeated, the value is quoted for the new session and arrives as typed.
        QCOMPARE(c.literalEscapes(), db::LiteralEscapes::Backslash);
        c.execute(QStringLiteral("insert into notes values (") + c.literal(value) + ")");
        QCOMPARE(scratch->scalar(QStringLiteral("select t from ") + dbName + ".notes"), value);
    }
};

QTEST_MAIN(ConnectionSafetyTest)
#include "connection_safety.moc"
