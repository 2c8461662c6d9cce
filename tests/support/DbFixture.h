#pragma once
#include "db/Connection.h"
#include "db/Error.h"
#include <QString>
#include <functional>
#include <memory>

namespace testsupport {

// Fills a connection's settings from the sandbox (default database optional).
void configure(db::Connection &c, const QString &database = {});

// A connection to the sandbox that is open, for setting up and checking from the side.
std::unique_ptr<db::Connection> openSandbox(const QString &database = {});

// A scratch database for one test file: dropped and created anew on construction, dropped on
// destruction. The name must be unique to the test file (tests share one server).
class ScratchDatabase {
public:
    explicit ScratchDatabase(const QString &name);
    ~ScratchDatabase();
    QString name() const { return name_; }
    db::Connection &admin() { return *admin_; }
    // The first column of the first row of a query, "<NULL>" for NULL, "<none>" without rows.
    QString scalar(const QString &sql);
    // All rows, cells joined by "|" (NULL as "<NULL>"), rows in result order.
    QStringList rows(const QString &sql);

private:
    QString name_;
    std::unique_ptr<db::Connection> admin_;
};

// What a call raised: the db::Error's text and number, or "(no error)" and 0 when it succeeded,
// so a test compares the failure it expects in one line.
struct DbFailure {
    QString text = QStringLiteral("(no error)");
    unsigned number = 0;
    QString message() const { return text; }
    unsigned code() const { return number; }
};
DbFailure failureOf(const std::function<void()> &call);

} // namespace testsupport
