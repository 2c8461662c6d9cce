#pragma once
#include "db/Connection.h"
#include <QString>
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

} // namespace testsupport
