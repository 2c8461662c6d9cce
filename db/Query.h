#pragma once
#include "db/Connection.h"
#include <QObject>
#include <memory>

namespace db {

// A query holds exactly one statement: none or several are refused before anything is sent.
// open() keeps the returned rows as its result, with a cursor; execSql() reads and discards rows.
class Query : public QObject, public Dataset {
    Q_OBJECT
public:
    explicit Query(Connection &c, QObject *parent = nullptr);
    ~Query() override;

    void setSql(const QString &sql); // replaces the statement text
    void clearSql();
    void addLine(const QString &line); // lines are joined with a line break
    QString sql() const;

    void open();    // throws Error when the text is not one statement or returns no result set
    void execSql(); // throws Error when the text is not one statement or the server refuses it
    void close() override;
    bool isOpen() const override;

    // The result and a cursor over it (valid while open).
    std::shared_ptr<const ResultSet> result() const;
    qint64 rowCount() const;
    int fieldCount() const;
    QString fieldName(int col) const;
    bool eof() const;
    void first();
    void next();
    qint64 recNo() const;                           // 0-based cursor row
    QString fieldByName(const QString &name) const; // ASCII case-insensitive; NULL as empty text; throws when absent
    QString value(int col) const;                   // at the cursor; NULL as empty text
    bool isNull(int col) const;
    qint64 rowsAffected() const;

signals:
    void opened(); // a new result is there
    void closed(); // the result is gone

private:
    QString sql_;
    std::shared_ptr<const ResultSet> result_;
    qint64 cursor_ = 0;
    qint64 affected_ = -1;
};

// Runs a script statement by statement (split at ";" outside quotes and comments), in order,
// stopping at the first failure with the server's error; a last statement without ";" runs too.
class ScriptProcessor {
public:
    explicit ScriptProcessor(Connection *c = nullptr) : conn_(c) {}
    void setConnection(Connection *c) { conn_ = c; }
    Connection *connection() const { return conn_; }
    void setScript(const QString &script) { script_ = script; }
    void clear() { script_.clear(); }
    void addLine(const QString &line);
    QString script() const { return script_; }
    void execute();

private:
    Connection *conn_;
    QString script_;
};

} // namespace db
