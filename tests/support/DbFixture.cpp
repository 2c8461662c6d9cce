/*
 * Connects tests to the sandbox server. configure copies the sandbox settings into a connection,
 * and openSandbox also opens it. ScratchDatabase recreates a named database through its own admin
 * connection, and failureOf turns a thrown db::Error into a value to compare.
 */
#include "DbFixture.h"
#include "Sandbox.h"
#include "db/Quote.h"

namespace testsupport {

void configure(db::Connection &c, const QString &database)
{
    const SandboxSettings s = sandbox();
    c.hostName = s.host;
    c.port = s.port;
    c.user = s.user;
    c.password = s.password;
    c.database = database;
}

std::unique_ptr<db::Connection> openSandbox(const QString &database)
{
    auto c = std::make_unique<db::Connection>();
    configure(*c, database);
    c->open();
    return c;
}

ScratchDatabase::ScratchDatabase(const QString &name) : name_(name), admin_(openSandbox())
{
    // Dropping first clears what an aborted earlier run left, so CREATE cannot fail on an existing
    // name; USE points admin's unqualified statements at the new database.
    admin_->execute("DROP DATABASE IF EXISTS " + db::quoteIdent(name_));
    admin_->execute("CREATE DATABASE " + db::quoteIdent(name_));
    admin_->execute("USE " + db::quoteIdent(name_));
}

ScratchDatabase::~ScratchDatabase()
{
    // Errors are swallowed, since an exception leaving a destructor would end the process.
    try {
        admin_->execute("DROP DATABASE IF EXISTS " + db::quoteIdent(name_));
    } catch (...) {
    }
}

QString ScratchDatabase::scalar(const QString &sql)
{
    const auto rs = admin_->query(sql);
    if (!rs || rs->rowCount() == 0)
        return QStringLiteral("<none>");
    return rs->isNull(0, 0) ? QStringLiteral("<NULL>") : rs->text(0, 0);
}

QStringList ScratchDatabase::rows(const QString &sql)
{
    QStringList out;
    const auto rs = admin_->query(sql);
    for (qint64 r = 0; rs && r < rs->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < rs->columnCount(); ++c)
            cells << (rs->isNull(r, c) ? QStringLiteral("<NULL>") : rs->text(r, c));
        out << cells.join('|');
    }
    return out;
}

DbFailure failureOf(const std::function<void()> &call)
{
    DbFailure f;
    try {
        call();
    } catch (const db::Error &e) {
        // Only db::Error is caught; other exceptions pass through.
        f.text = e.message();
        f.number = e.code();
    }
    return f;
}

} // namespace testsupport
