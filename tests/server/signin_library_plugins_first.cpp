// When the client library has loaded its own SHA-256 sign-in methods before the connection could
// put its own in their place (they are named in LIBMYSQL_PLUGINS, which the library reads when it
// starts), those methods stay unused: the password still never reaches the server.
#include "db/Connection.h"
#include "support/DbFixture.h"
#include "support/FakeMysqlServer.h"
#include <QTest>

using namespace testsupport;

Q_DECLARE_METATYPE(testsupport::FakeMysqlServer::SignIn)

class SignInLibraryPluginsFirstTest : public QObject {
    Q_OBJECT

private slots:
    void libraryMethodsAreNotUsed_data()
    {
        using Method = FakeMysqlServer::Method;
        QTest::addColumn<FakeMysqlServer::SignIn>("plan");
        QTest::newRow("greeting names caching_sha2, full authentication")
            << FakeMysqlServer::SignIn{.greeting = Method::CachingSha2, .fullAuthentication = true};
        QTest::newRow("switch to sha256_password") << FakeMysqlServer::SignIn{.switchTo = Method::Sha256};
    }

    void libraryMethodsAreNotUsed()
    {
        QFETCH(FakeMysqlServer::SignIn, plan);
        const QByteArray password = QByteArrayLiteral("Stored-Pw-4711");
        FakeMysqlServer fake({plan}, password);
        db::Connection c;
        c.hostName = QStringLiteral("127.0.0.1");
        c.port = fake.port();
        c.user = QStringLiteral("vt_victim");
        c.password = QString::fromUtf8(password);
        const DbFailure f = failureOf([&] { c.open(); });
        QVERIFY(f.code() != 0);
        QVERIFY(!c.isOpen());
        QTRY_COMPARE(fake.finished(), 1);
        QVERIFY2(!fake.received().contains(password), fake.received().toHex().constData());
        QVERIFY2(!fake.decrypted().contains(password), fake.decrypted().constData());
    }
};

int main(int argc, char **argv)
{
    // Read by the client library when it starts, before any connection exists.
    qputenv("LIBMYSQL_PLUGINS", "caching_sha2_password;sha256_password");
    SignInLibraryPluginsFirstTest t;
    return QTest::qExec(&t, argc, argv);
}

#include "signin_library_plugins_first.moc"
