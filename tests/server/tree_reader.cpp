// Reading the server tree without a window: the nodes it reports, a catalogue that changes while
// it reads, a failing statement, and the activity it names, against the sandbox server.
#include "db/Connection.h"
#include "db/Error.h"
#include "db/Quote.h"
#include "db/TreeReader.h"
#include "support/DbFixture.h"
#include "support/PrivateServer.h"
#include <QTest>
#include <functional>

using testsupport::failureOf;

namespace {

const QString dbA = QStringLiteral("vt_tree_a"), dbB = QStringLiteral("vt_tree_b");

QString q(const QString &n)
{
    return db::quoteIdent(n);
}

// Keeps what the reader reports as lines "db" and "db/table: columns", placing each table where
// the reader says, and runs a change on the server the first time it hears of a database: after
// the catalogue has been read and before any listing has been sent.
class Recorder : public db::TreeReader::Sink {
public:
    explicit Recorder(db::Connection &c) : conn_(c) {}
    std::function<void()> beforeFirstDatabase;
    QStringList activities; // the connection's activity as each database comes up

    void database(const QString &name) override
    {
        if (beforeFirstDatabase)
            std::exchange(beforeFirstDatabase, nullptr)();
        activities << conn_.activity();
        tree_.append({name, {}});
    }
    void table(const QString &name, int index) override
    {
        QVERIFY(index >= 0 && index <= tree_.last().tables.size());
        tree_.last().tables.insert(index, {name, QStringLiteral("(not read)")});
        last_ = index;
    }
    void columns(const QStringList &fields) override { tree_.last().tables[last_].columns = fields.join(u','); }

    QStringList lines() const
    {
        QStringList out;
        for (const Db &d : tree_) {
            out << d.name;
            for (const Table &t : d.tables)
                out << d.name + u'/' + t.name + QStringLiteral(": ") + t.columns;
        }
        return out;
    }

private:
    struct Table {
        QString name, columns;
    };
    struct Db {
        QString name;
        QList<Table> tables;
    };
    db::Connection &conn_;
    QList<Db> tree_;
    int last_ = -1;
};

// The same lines read one statement at a time, as the server answers now.
QStringList readOneByOne(db::Connection &c, const QStringList &databases)
{
    QStringList out;
    for (const QString &d : databases) {
        out << d;
        const auto tables = c.query("show table status from " + q(d));
        for (qint64 r = 0; r < tables->rowCount(); ++r) {
            const QString t = tables->text(r, 0);
            const auto cols = c.query("show columns from " + q(t) + " from " + q(d));
            QStringList fields;
            for (qint64 k = 0; k < cols->rowCount(); ++k)
                fields << cols->text(k, 0);
            out << d + u'/' + t + QStringLiteral(": ") + fields.join(u',');
        }
    }
    return out;
}

} // namespace

class TestTreeReader : public QObject {
    Q_OBJECT
    std::unique_ptr<db::Connection> admin;

private slots:
    void init()
    {
        admin = testsupport::openSandbox();
        for (const QString &d : {dbA, dbB})
            admin->execute("drop database if exists " + q(d));
        for (const QString &s : {"create database " + q(dbA), "create database " + q(dbB),
                                 "create table " + db::qualifiedName(dbA, "b_keep") + " (k int, v int)",
                                 "create table " + db::qualifiedName(dbA, "d_gone") + " (k int)",
                                 "create table " + db::qualifiedName(dbA, "z_last") + " (zz int, aa int)",
                                 "create table " + db::qualifiedName(dbB, "t") + " (k int)"})
            admin->execute(s);
    }

    void cleanup()
    {
        for (const QString &d : {dbA, dbB})
            admin->execute("drop database if exists " + q(d));
        admin.reset();
    }

    // Tables made or dropped between the catalogue and the listings: the tree is what the server
    // holds when each database is listed, every table with its columns, in the listing's order.
    // information_schema lists its tables in an order of its own.
    void readsWhatTheServerHolds_data()
    {
        QTest::addColumn<QStringList>("change");
        QTest::newRow("unchanged") << QStringList{};
        QTest::newRow("table made in between")
            << QStringList{"create table " + db::qualifiedName(dbA, "m_new") + " (n1 int, n2 int)",
                           "create table " + db::qualifiedName(dbB, "a_first") + " (f int)"};
        QTest::newRow("table dropped in between") << QStringList{"drop table " + db::qualifiedName(dbA, "d_gone")};
        QTest::newRow("made and dropped in between")
            << QStringList{"drop table " + db::qualifiedName(dbA, "d_gone"),
                           "create table " + db::qualifiedName(dbA, "c_new") + " (c int)"};
    }

    void readsWhatTheServerHolds()
    {
        QFETCH(QStringList, change);
        db::Connection c;
        testsupport::configure(c);
        c.open();
        const QStringList databases{dbA, QStringLiteral("information_schema"), dbB};
        Recorder sink(c);
        sink.beforeFirstDatabase = [&] {
            for (const QString &s : change)
                admin->execute(s);
        };
        db::TreeReader(c, databases, sink).read();

        QCOMPARE(sink.lines(), readOneByOne(*admin, databases));
        QCOMPARE(sink.activities,
                 (QStringList{"Reading the server… 0 of 3 databases", "Reading the server… 1 of 3 databases",
                              "Reading the server… 2 of 3 databases"}));
        QCOMPARE(c.activity(), QString());
        // The session and the connection's default database are the last database's.
        QCOMPARE(c.query("select database()")->text(0, 0), dbB);
        QCOMPARE(c.database, dbB);
    }

    // A statement that fails ends the reading there: the reader has reported the database whose
    // USE failed and nothing after it, and the default database is the last one that was used.
    void failureStopsAtTheFailingStatement()
    {
        db::Connection c;
        testsupport::configure(c);
        c.open();
        const QString missing = QStringLiteral("vt_tree_missing");
        Recorder sink(c);
        const testsupport::DbFailure e = failureOf([&] { db::TreeReader(c, {dbA, missing, dbB}, sink).read(); });
        QCOMPARE(e.message(), QStringLiteral("Unknown database '%1'").arg(missing));
        QCOMPARE(sink.lines(), readOneByOne(*admin, {dbA}) << missing);
        QCOMPARE(c.database, dbA);
        QCOMPARE(c.activity(), QString());
        QCOMPARE(c.query("select 1")->text(0, 0), QStringLiteral("1")); // the connection still works
    }

    // A server that takes only small requests still gives the whole tree: no batch is larger than
    // its packet limit, which would make it drop the session.
    void serverTakingSmallPacketsGivesTheWholeTree()
    {
        testsupport::PrivateServer server;
        QStringList setup{QStringLiteral("set global max_allowed_packet = 16384"), "create database " + q(dbA)};
        for (int t = 0; t < 300; ++t)
            setup << "create table " +
                         db::qualifiedName(dbA,
                                           QStringLiteral("a_table_with_a_long_name_%1").arg(t, 3, 10, QChar(u'0'))) +
                         " (k int)";
        server.exec(setup);
        db::Connection c;
        c.hostName = server.host();
        c.port = server.port();
        c.user = server.user();
        c.password = server.password();
        c.open();
        QCOMPARE(c.query("select @@max_allowed_packet")->text(0, 0), QStringLiteral("16384"));
        const QStringList databases = c.databaseNames();
        Recorder sink(c);
        db::TreeReader(c, databases, sink).read();
        const QStringList expected = readOneByOne(c, databases);
        QVERIFY(expected.join(u'\n').size() > 2 * 16384); // the statements are larger still
        QCOMPARE(sink.lines(), expected);
    }
};

QTEST_MAIN(TestTreeReader)
#include "tree_reader.moc"
