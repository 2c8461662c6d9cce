// Leaving the program while connected: Exit and the title-bar close both drop the connection.
#include "MainWindowFixture.h"
#include "db/Connection.h"
#include "forms/uMain.h"
#include <QAction>
#include <QTest>

using namespace testsupport;

// Each test function builds and connects its own window, while all of them share this one account.
class MainExitTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ScopedAccount> account;

    // Whether the server still lists the connection, waiting briefly for it to go.
    static bool serverStillHas(SandboxSql &sql, const QString &id)
    {
        // This polls up to 100 times, 20 ms apart, so it waits about two seconds in all.
        for (int i = 0; i < 100; ++i) {
            // A count of "0" in the server's process list means the session is gone.
            if (sql.value(QStringLiteral("select count(*) from information_schema.processlist where id = ") + id) ==
                QLatin1String("0"))
                return false;
            QTest::qWait(20);
        }
        // The session was still listed at every poll, so this true comes only after the full wait.
        return true;
    }

    static QString connectionId(TfrmMain &w)
    {
        // The query runs over the window's own connection, so the id names the session the window
        // holds.
        const auto rs = w.zc.query(QStringLiteral("select connection_id()"));
        return rs->text(0, 0);
    }

private slots:
    void initTestCase()
    {
        isolateProfileStore();
        account = std::make_unique<ScopedAccount>(QStringLiteral("vt_exit_user"), QStringLiteral("exit-pw"),
                                                  QStringLiteral("vt\\_exit\\_%"));
    }
    void cleanupTestCase() { account.reset(); }

    void exitClosesTheConnectionFirst()
    {
        TfrmMain w;
        w.show();
        QVERIFY(connectMain(w, account->profile()));
        const QString id = connectionId(w);
        SandboxSql sql;
        // This check passes only after the full wait, and it makes the later negative check
        // meaningful.
        QVERIFY(serverStillHas(sql, id));

        w.findChild<QAction *>(QStringLiteral("mu13Exit"))->trigger();
        QVERIFY(!w.zc.isOpen());
        QVERIFY(!w.isVisible());
        QVERIFY(!serverStillHas(sql, id));
    }

    void titleBarCloseDropsTheConnection()
    {
        TfrmMain w;
        w.show();
        QVERIFY(connectMain(w, account->profile()));
        const QString id = connectionId(w);
        SandboxSql sql;

        // close() returns true only when the window accepts the close.
        QVERIFY(w.close());
        QVERIFY(!w.zc.isOpen());
        QVERIFY(!serverStillHas(sql, id));
    }
};

QTEST_MAIN(MainExitTest)
#include "main_exit.moc"
