// What the connection does for safety: it never hands the password over in clear, asks for TLS
// when a server offers it, gives up on a server that does not answer, keeps its socket from
// programs it starts, and replaces a session that was dropped before the next statement.
#include "db/Connection.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/Quote.h"
#include "platform/Launcher.h"
#include "support/DbFixture.h"
#include "support/FakeMysqlServer.h"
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
