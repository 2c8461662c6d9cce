// A connection with a waiter: a call that waits for the server hands the wait to the waiter, whose
// event loop keeps running, and a cancel from there ends the statement on the server and gives
// control back, on the sandbox and on a private server that stops answering.
#include "db/Connection.h"
#include "db/EditableTable.h"
#include "db/Error.h"
#include "db/Query.h"
#include "support/DbFixture.h"
#include "support/PrivateServer.h"
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTest>
#include <QTimer>

using testsupport::DbFailure;
using testsupport::failureOf;
using testsupport::ScratchDatabase;

namespace {

const QString kDb = QStringLiteral("vt_dbwait");

// A waiter as a window would be one: an event loop that runs until the call is over. It counts
// how often it was handed a wait and how often a timer fired meanwhile, and cancels once the
// series of calls has run for `cancelAfterMs`.
class TestWaiter : public db::Connection::Waiter {
public:
    int cancelAfterMs = -1;
    int entries = 0;
    int ticks = 0;
    QElapsedTimer sinceCancel;
    std::function<void(db::Connection &)> during; // runs once inside the first wait

    void wait(db::Connection &c) override
    {
        ++entries;
        QEventLoop loop;
        loop_ = &loop;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [this] { ++ticks; });
        tick.start(10);
        QTimer cancel;
        cancel.setSingleShot(true);
        QObject::connect(&cancel, &QTimer::timeout, [&] {
            sinceCancel.start();
            c.cancel();
            loop.quit();
        });
        if (cancelAfterMs >= 0 && !c.cancelRequested())
            cancel.start(int(std::max<qint64>(0, cancelAfterMs - c.waitElapsedMs())));
        if (during) {
            auto f = std::move(during);
            during = nullptr;
            f(c);
        }
        while (!c.waitOver())
            loop.exec();
        loop_ = nullptr;
    }

    void wake() override
    {
        QMetaObject::invokeMethod(
            &context_,
            [this] {
                if (loop_)
                    loop_->quit();
            },
            Qt::QueuedConnection);
    }

private:
    QObject context_;
    QEventLoop *loop_ = nullptr;
};

QString sessionId(db::Connection &c)
{
    return c.query(QStringLiteral("select connection_id()"))->text(0, 0);
}

enum class Entry {
    Execute,
    Query,
    QueryOpen,
    QueryExecSql,
    Script,
    Pipelined,
    TableOpen,
    TableUpdate,
    TableInsert,
    TableDelete
};

} // namespace

Q_DECLARE_METATYPE(Entry)

class TestDbWaiting : public QObject {
    Q_OBJECT
    std::unique_ptr<ScratchDatabase> scratch;

    // Whether the server still runs something for the session, waiting briefly for it to stop.
    bool stillRunning(const QString &id)
    {
        for (int i = 0; i < 50; ++i) {
            if (scratch->scalar(QStringLiteral("select count(*) from information_schema.processlist where id = ") + id +
                                QStringLiteral(" and command <> 'Sleep'")) == QLatin1String("0"))
                return false;
            QTest::qWait(20);
        }
        return true;
    }

private slots:
    void init()
    {
        scratch = std::make_unique<ScratchDatabase>(kDb);
        scratch->admin().execute(QStringLiteral("create table vt_dbwait.t (id int primary key, name varchar(20))"));
        scratch->admin().execute(QStringLiteral("insert into vt_dbwait.t values (1, 'a'), (2, 'b')"));
    }
    void cleanup() { scratch.reset(); }

    // Every way the layer sends a statement, against a table another session has locked: the wait
    // goes to the waiter, whose timers keep firing; Cancel ends the statement on the server within
    // two seconds, the session stays usable, and nothing was written.
    void longCallIsWaitedForAndCancelled_data()
    {
        QTest::addColumn<Entry>("entry");
        QTest::newRow("execute") << Entry::Execute;
        QTest::newRow("query") << Entry::Query;
        QTest::newRow("Query::open") << Entry::QueryOpen;
        QTest::newRow("Query::execSql") << Entry::QueryExecSql;
        QTest::newRow("script, second statement") << Entry::Script;
        QTest::newRow("pipelined, second statement") << Entry::Pipelined;
        QTest::newRow("table: open") << Entry::TableOpen;
        QTest::newRow("table: update") << Entry::TableUpdate;
        QTest::newRow("table: insert") << Entry::TableInsert;
        QTest::newRow("table: delete") << Entry::TableDelete;
    }

    void longCallIsWaitedForAndCancelled()
    {
        QFETCH(Entry, entry);
        db::Connection c;
        testsupport::configure(c, kDb);
        TestWaiter waiter;
        c.setWaiter(&waiter);
        c.open();
        const QString id = sessionId(c);
        db::EditableTable table(c);
        table.setTableName(QStringLiteral("t"));
        if (entry == Entry::TableUpdate || entry == Entry::TableInsert || entry == Entry::TableDelete)
            table.open();
        db::Query q(c);

        auto locker = testsupport::openSandbox(kDb);
        locker->execute(QStringLiteral("lock tables t write"));
        waiter.cancelAfterMs = 300;
        int results = 0;
        const DbFailure e = failureOf([&] {
            switch (entry) {
            case Entry::Execute:
                c.execute(QStringLiteral("update t set name = 'z'"));
                break;
            case Entry::Query:
                c.query(QStringLiteral("select * from t"));
                break;
            case Entry::QueryOpen:
                q.setSql(QStringLiteral("select * from t"));
                q.open();
                break;
            case Entry::QueryExecSql:
                q.setSql(QStringLiteral("delete from t"));
                q.execSql();
                break;
            case Entry::Script: {
                db::ScriptProcessor script(&c);
                script.setScript(QStringLiteral("select 1;\nupdate t set name = 'z';"));
                script.execute();
                break;
            }
            case Entry::Pipelined:
                c.runPipelined({QStringLiteral("select 1"), QStringLiteral("select * from t")},
                               [&](int, const QString &, db::ResultSet *) {
                                   ++results;
                                   return QStringList();
                               });
                break;
            case Entry::TableOpen:
                table.open();
                break;
            case Entry::TableUpdate:
                table.updateRow(0, {QByteArray("1"), QByteArray("z")});
                break;
            case Entry::TableInsert:
                table.insertRow({QByteArray("3"), QByteArray("c")});
                break;
            case Entry::TableDelete:
                table.deleteRow(0);
                break;
            }
        });
        const qint64 afterCancel = waiter.sinceCancel.isValid() ? waiter.sinceCancel.elapsed() : -1;
        QCOMPARE(e.code(), db::cancelledCode);
        // A write of the table says what it was; every other way says the statement was cancelled.
        static const QHash<Entry, QString> writes{
            {Entry::TableUpdate, QStringLiteral("The change was sent to the server, but the wait for its answer was "
                                                "cancelled. The server may or may not have carried it out; it is not "
                                                "sent again.")},
            {Entry::TableInsert, QStringLiteral("The new row was sent to the server, but the wait for its answer was "
                                                "cancelled. The server may or may not have stored it; it is not sent "
                                                "again.")},
            {Entry::TableDelete, QStringLiteral("The deletion was sent to the server, but the wait for its answer was "
                                                "cancelled. The server may or may not have deleted the row; it is not "
                                                "sent again.")}};
        QCOMPARE(e.message(), writes.value(entry, QStringLiteral("The statement was cancelled. The server may or may "
                                                                 "not have carried it out.")));
        QVERIFY2(afterCancel >= 0 && afterCancel < 2000, qPrintable(QString::number(afterCancel)));
        QVERIFY(waiter.entries >= 1);
        QVERIFY2(waiter.ticks >= 10, qPrintable(QString::number(waiter.ticks))); // 300 ms of 10 ms ticks
        QVERIFY(!stillRunning(id));
        if (entry == Entry::Pipelined)
            QCOMPARE(results, 1);

        locker->execute(QStringLiteral("unlock tables"));
        waiter.cancelAfterMs = -1;
        // The same session goes on, and the statement was not carried out.
        QCOMPARE(sessionId(c), id);
        QCOMPARE(scratch->rows(QStringLiteral("select id, name from vt_dbwait.t order by id")),
                 (QStringList{QStringLiteral("1|a"), QStringLiteral("2|b")}));
        QVERIFY(!table.isOpen() || table.rowCount() == 2);
    }

    // Short work never reaches the waiter: the window behaves as if it had blocked. (A call that a
    // busy machine holds up now and then may reach it; every call reaching it is the fault.)
    void quickCallsStayWithTheCaller()
    {
        db::Connection c;
        testsupport::configure(c, kDb);
        TestWaiter waiter;
        c.setWaiter(&waiter);
        c.open();
        db::EditableTable table(c);
        table.setTableName(QStringLiteral("t"));
        int calls = 0;
        for (int i = 0; i < 10; ++i, ++calls) {
            QTest::qWait(150); // each call a series of its own
            QCOMPARE(c.query(QStringLiteral("select %1").arg(i))->text(0, 0), QString::number(i));
        }
        QTest::qWait(150);
        table.open();
        QTest::qWait(150);
        table.updateRow(0, {QByteArray("1"), QByteArray("q")});
        calls += 2;
        QVERIFY2(waiter.entries <= 2, qPrintable(QStringLiteral("%1 of %2").arg(waiter.entries).arg(calls)));
        QCOMPARE(scratch->scalar(QStringLiteral("select name from vt_dbwait.t where id = 1")), QStringLiteral("q"));
    }

    // A long series of quick calls hands the waiter a turn now and then, so the window keeps
    // drawing; a cancel stops the series, and no late KILL meets the statements after it.
    void longSeriesOfQuickCallsIsCancelled()
    {
        db::Connection c;
        testsupport::configure(c, kDb);
        TestWaiter waiter;
        c.setWaiter(&waiter);
        c.open();
        const QString id = sessionId(c);
        waiter.cancelAfterMs = 400;
        int done = 0;
        const DbFailure e = failureOf([&] {
            for (; done < 200; ++done)
                c.query(QStringLiteral("select sleep(0.005), %1").arg(done));
        });
        QCOMPARE(e.code(), db::cancelledCode);
        QVERIFY2(waiter.entries >= 3, qPrintable(QString::number(waiter.entries)));
        QVERIFY2(done > 5 && done < 200, qPrintable(QString::number(done)));
        waiter.cancelAfterMs = -1;
        for (int i = 0; i < 20; ++i)
            QCOMPARE(c.query(QStringLiteral("select sleep(0.01), %1").arg(i))->text(0, 1), QString::number(i));
        QCOMPARE(sessionId(c), id);
    }

    // A pipelined batch is read in one wait; a cancel during it hands over the results read so far
    // and leaves multi-statements off again.
    void cancelledBatch()
    {
        db::Connection c;
        testsupport::configure(c, kDb);
        TestWaiter waiter;
        c.setWaiter(&waiter);
        c.open();
        QStringList statements;
        for (int i = 0; i < 100; ++i)
            statements << QStringLiteral("select sleep(0.01), %1").arg(i);
        waiter.cancelAfterMs = 300;
        QStringList seen;
        const DbFailure e = failureOf([&] {
            c.runPipelined(statements, [&](int, const QString &, db::ResultSet *rs) {
                seen << rs->text(0, 1);
                return QStringList();
            });
        });
        QCOMPARE(e.code(), db::cancelledCode);
        QVERIFY2(seen.size() < 100, qPrintable(QString::number(seen.size())));
        for (int i = 0; i < seen.size(); ++i)
            QCOMPARE(seen[i], QString::number(i));
        waiter.cancelAfterMs = -1;
        QVERIFY(failureOf([&] { c.execute(QStringLiteral("select 1; select 2")); }).code() != 0);
        QCOMPARE(c.query(QStringLiteral("select 3"))->text(0, 0), QStringLiteral("3"));
    }

    // A call made while another waits (from the waiter's event loop) is refused, not nested.
    void oneWaitAtATime()
    {
        db::Connection c;
        testsupport::configure(c, kDb);
        TestWaiter waiter;
        c.setWaiter(&waiter);
        c.open();
        DbFailure nested;
        waiter.during = [&](db::Connection &conn) {
            nested = failureOf([&] { conn.query(QStringLiteral("select 1")); });
        };
        c.query(QStringLiteral("select sleep(0.2)"));
        QCOMPARE(nested.message(), QStringLiteral("The connection is still waiting for the server."));
        QCOMPARE(c.query(QStringLiteral("select 2"))->text(0, 0), QStringLiteral("2"));
    }

    // A server that stops answering (SIGSTOP): the KILL QUERY cannot get through either, so the
    // session is cut a few seconds after Cancel; a reconnect to the frozen server is given up at
    // once on Cancel; once the server answers again, the next statement runs on a new session.
    void frozenServer()
    {
        testsupport::PrivateServer server;
        db::Connection c;
        c.hostName = server.host();
        c.port = server.port();
        c.user = server.user();
        c.password = server.password();
        TestWaiter waiter;
        c.setWaiter(&waiter);
        c.open();
        const QString id = sessionId(c);

        server.pause();
        waiter.cancelAfterMs = 300;
        const DbFailure e = failureOf([&] { c.query(QStringLiteral("select 1")); });
        const qint64 afterCancel = waiter.sinceCancel.elapsed();
        QCOMPARE(e.message(),
                 QStringLiteral("The statement was cancelled. The server may or may not have carried it out."));
        QCOMPARE(e.code(), db::cancelledCode);
        QVERIFY2(afterCancel < 5000, qPrintable(QString::number(afterCancel)));

        // The next call opens a new session first, which the frozen server cannot answer.
        waiter.entries = 0;
        const DbFailure again = failureOf([&] { c.query(QStringLiteral("select 1")); });
        QCOMPARE(again.code(), db::cancelledCode);
        QCOMPARE(again.message(), QStringLiteral("Connecting to the server was cancelled."));
        QVERIFY2(waiter.sinceCancel.elapsed() < 1000, qPrintable(QString::number(waiter.sinceCancel.elapsed())));
        QCOMPARE(waiter.entries, 1);

        server.resume();
        waiter.cancelAfterMs = -1;
        const QString newId = sessionId(c);
        QVERIFY(!newId.isEmpty());
        QVERIFY(newId != id);
    }
};

QTEST_GUILESS_MAIN(TestDbWaiting)
#include "db_waiting.moc"
