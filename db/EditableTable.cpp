#include "db/EditableTable.h"
#include "db/Error.h"
#include "db/MysqlResult.h"
#include "db/Quote.h"
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mysql.h>
#include <unordered_map>

namespace db {

namespace {

const QString rowNotChanged = QStringLiteral(
    "The row was not changed on the server: it was changed or deleted by someone else, or it cannot be found again.");
const QString rowNotDeleted = QStringLiteral(
    "The row was not deleted on the server: it was changed or deleted by someone else, or it cannot be found again.");

// One prepared statement with its parameters; closed whatever happens.
class Statement {
public:
    Statement(MYSQL *m, const QString &sql) : stmt_(mysql_stmt_init(m))
    {
        if (!stmt_)
            detail::throwError(m);
        const QByteArray text = sql.toUtf8();
        if (mysql_stmt_prepare(stmt_, text.constData(), (unsigned long)text.size()) != 0)
            detail::throwStmtError(stmt_);
    }
    ~Statement() { mysql_stmt_close(stmt_); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    // Values go as text (binary strings for binary columns); floating-point columns go as numbers,
    // so that comparing them with the stored value is exact rather than a text-to-double guess.
    void add(const Value &v, const Column &col)
    {
        Param p;
        p.value = v;
        p.isNull = v ? 0 : 1;
        if (v && (col.type == MYSQL_TYPE_FLOAT || col.type == MYSQL_TYPE_DOUBLE)) {
            const QByteArray z = *v; // NUL-terminated copy for strtod
            char *end = nullptr;
            const double d = std::strtod(z.constData(), &end);
            if (!z.isEmpty() && end && *end == '\0') {
                p.numeric = true;
                p.isFloat = col.type == MYSQL_TYPE_FLOAT;
                p.d = d;
                p.f = std::strtof(z.constData(), nullptr);
            }
        }
        p.binary = col.flags & BINARY_FLAG;
        params_.push_back(std::move(p));
    }

    qint64 run()
    {
        std::vector<MYSQL_BIND> binds(params_.size());
        for (size_t i = 0; i < params_.size(); ++i) {
            Param &p = params_[i];
            MYSQL_BIND &b = binds[i];
            std::memset(&b, 0, sizeof b);
            b.is_null = &p.isNull;
            if (p.isNull) {
                b.buffer_type = MYSQL_TYPE_NULL;
            } else if (p.numeric) {
                b.buffer_type = p.isFloat ? MYSQL_TYPE_FLOAT : MYSQL_TYPE_DOUBLE;
                b.buffer = p.isFloat ? static_cast<void *>(&p.f) : static_cast<void *>(&p.d);
            } else {
                b.buffer_type = p.binary ? MYSQL_TYPE_BLOB : MYSQL_TYPE_STRING;
                p.length = (unsigned long)p.value->size();
                b.buffer = const_cast<char *>(p.value->constData());
                b.buffer_length = p.length;
                b.length = &p.length;
            }
        }
        if (!binds.empty() && mysql_stmt_bind_param(stmt_, binds.data()))
            detail::throwStmtError(stmt_);
        if (mysql_stmt_execute(stmt_) != 0)
            detail::throwStmtError(stmt_);
        return qint64(mysql_stmt_affected_rows(stmt_));
    }
    qint64 insertId() { return qint64(mysql_stmt_insert_id(stmt_)); }

private:
    struct Param {
        Value value;
        my_bool isNull = 0;
        bool numeric = false, isFloat = false, binary = false;
        double d = 0;
        float f = 0;
        unsigned long length = 0;
    };
    MYSQL_STMT *stmt_;
    std::vector<Param> params_;
};

} // namespace

struct EditableTable::Impl {
    QString table;
    QString database; // where the rows came from; writes go there even after a USE elsewhere
    bool open = false;
    std::unique_ptr<ResultSet> base; // the rows as read
    std::vector<Column> columns;
    QVector<int> key;
    // Overlay over the rows as read: rows changed or inserted since, by source id (an id below
    // base->rowCount() is a row as read, above it an inserted row). Deleted rows vanish from order.
    std::unordered_map<qint64, RowValues> changed;
    qint64 inserted = 0;
    std::vector<qint64> order;         // visible row -> source id; empty while nothing was deleted
    std::function<void(bool)> onReset; // the grid model follows open/close/refresh

    qint64 baseRows() const { return base ? base->rowCount() : 0; }
    qint64 rowCount() const { return order.empty() && !anyDeleted ? baseRows() + inserted : qint64(order.size()); }
    bool anyDeleted = false;
    qint64 source(qint64 row) const { return order.empty() && !anyDeleted ? row : order[size_t(row)]; }

    Value cell(qint64 src, int col) const
    {
        const auto it = changed.find(src);
        if (it != changed.end())
            return it->second[col];
        if (base->isNull(src, col))
            return std::nullopt;
        const std::string_view v = base->raw(src, col);
        return QByteArray(v.data(), qsizetype(v.size()));
    }

    RowValues row(qint64 src) const
    {
        RowValues r(int(columns.size()));
        for (int c = 0; c < int(columns.size()); ++c)
            r[c] = cell(src, c);
        return r;
    }

    QString target() const { return database.isEmpty() ? quoteIdent(table) : qualifiedName(database, table); }

    // The columns that find a row again: the primary key, else every column but the large
    // objects, else (a table of large objects only) every column.
    QVector<int> locator() const
    {
        if (!key.isEmpty())
            return key;
        QVector<int> cols;
        for (int c = 0; c < int(columns.size()); ++c)
            if (!columns[size_t(c)].isLargeObject())
                cols << c;
        if (cols.isEmpty())
            for (int c = 0; c < int(columns.size()); ++c)
                cols << c;
        return cols;
    }

    QString where(const QVector<int> &cols) const
    {
        QStringList parts;
        for (int c : cols)
            parts << quoteIdent(columns[size_t(c)].name) + QStringLiteral(" <=> ?");
        return QStringLiteral(" WHERE ") + parts.join(QStringLiteral(" AND ")) + QStringLiteral(" LIMIT 1");
    }

    void checkRow(qint64 row) const
    {
        if (!open)
            throw Error(QStringLiteral("The table is not open."));
        if (row < 0 || row >= rowCount())
            throw Error(QStringLiteral("The row does not exist."));
    }

    void checkWidth(const RowValues &values) const
    {
        if (values.size() != int(columns.size()))
            throw Error(QStringLiteral("The row has the wrong number of values."));
    }

    void reset()
    {
        base.reset();
        columns.clear();
        key.clear();
        changed.clear();
        inserted = 0;
        order.clear();
        anyDeleted = false;
        open = false;
    }
    void notify()
    {
        if (onReset)
            onReset(false);
    }
};

EditableTable::EditableTable(Connection &c) : Dataset(c), d(std::make_unique<Impl>()) {}

EditableTable::~EditableTable()
{
    if (d->onReset)
        d->onReset(true);
}

void EditableTable::setResetHook(std::function<void(bool gone)> hook)
{
    d->onReset = std::move(hook);
}

void EditableTable::setTableName(const QString &name)
{
    if (name != d->table && d->open)
        close();
    d->table = name;
}

QString EditableTable::tableName() const
{
    return d->table;
}

void EditableTable::open()
{
    if (d->open)
        return;
    Connection &c = connection();
    c.ensureOpen();
    MYSQL *m = c.handle();
    const QByteArray sql = (QStringLiteral("select * from ") + quoteIdent(d->table)).toUtf8();
    if (mysql_real_query(m, sql.constData(), (unsigned long)sql.size()) != 0)
        detail::throwError(m);
    MYSQL_RES *res = mysql_use_result(m);
    if (!res)
        detail::throwError(m);
    const MYSQL_FIELD *f0 = mysql_fetch_field_direct(res, 0);
    QString database = f0 ? QString::fromUtf8(f0->db, int(f0->db_length)) : QString();
    std::unique_ptr<ResultSet> rs;
    try {
        rs = detail::readResult(m, res);
    } catch (...) {
        detail::drainResults(m);
        throw;
    }
    detail::drainResults(m);
    d->reset();
    d->database = database;
    d->columns = rs->columns();
    for (int i = 0; i < int(d->columns.size()); ++i)
        if (d->columns[size_t(i)].isPrimaryKey())
            d->key << i;
    d->base = std::move(rs);
    d->open = true;
    d->notify();
}

void EditableTable::close()
{
    const bool was = d->open;
    d->reset();
    if (was)
        d->notify();
}

bool EditableTable::isOpen() const
{
    return d->open;
}

void EditableTable::refresh()
{
    d->reset();
    open();
    // open() notifies; a failed read leaves the table closed and the grid must show that too.
}

const std::vector<Column> &EditableTable::columns() const
{
    return d->columns;
}
int EditableTable::columnCount() const
{
    return int(d->columns.size());
}
qint64 EditableTable::rowCount() const
{
    return d->open ? d->rowCount() : 0;
}

Value EditableTable::value(qint64 row, int col) const
{
    if (!d->open || row < 0 || row >= d->rowCount() || col < 0 || col >= columnCount())
        return std::nullopt;
    return d->cell(d->source(row), col);
}

QString EditableTable::text(qint64 row, int col) const
{
    if (!d->open || row < 0 || row >= d->rowCount() || col < 0 || col >= columnCount())
        return {};
    const qint64 src = d->source(row);
    const auto it = d->changed.find(src);
    if (it != d->changed.end()) {
        const Value &v = it->second[col];
        return v ? QString::fromUtf8(*v) : QString();
    }
    return d->base->text(src, col);
}

std::optional<std::string_view> EditableTable::bytes(qint64 row, int col) const
{
    if (!d->open || row < 0 || row >= d->rowCount() || col < 0 || col >= columnCount())
        return std::nullopt;
    const qint64 src = d->source(row);
    const auto it = d->changed.find(src);
    if (it != d->changed.end()) {
        const Value &v = it->second[col];
        return v ? std::optional<std::string_view>(std::string_view(v->constData(), size_t(v->size()))) : std::nullopt;
    }
    if (d->base->isNull(src, col))
        return std::nullopt;
    return d->base->raw(src, col);
}

QVector<int> EditableTable::keyColumns() const
{
    return d->key;
}

void EditableTable::updateRow(qint64 row, const RowValues &values)
{
    d->checkRow(row);
    d->checkWidth(values);
    const qint64 src = d->source(row);
    const RowValues old = d->row(src);
    // Only the columns that differ are set, so that a column the user did not touch keeps what
    // the server would do with it (an ON UPDATE timestamp, say).
    QVector<int> set;
    for (int c = 0; c < values.size(); ++c)
        if (values[c] != old[c])
            set << c;
    if (set.isEmpty())
        return;
    QStringList assignments;
    for (int c : set)
        assignments << quoteIdent(d->columns[size_t(c)].name) + QStringLiteral(" = ?");
    const QVector<int> loc = d->locator();
    Connection &conn = connection();
    conn.ensureOpen();
    Statement st(conn.handle(), QStringLiteral("UPDATE ") + d->target() + QStringLiteral(" SET ") +
                                    assignments.join(QStringLiteral(", ")) + d->where(loc));
    for (int c : set)
        st.add(values[c], d->columns[size_t(c)]);
    for (int c : loc)
        st.add(old[c], d->columns[size_t(c)]);
    if (st.run() == 0)
        throw Error(rowNotChanged);
    d->changed[src] = values;
}

qint64 EditableTable::insertRow(const RowValues &values)
{
    if (!d->open)
        throw Error(QStringLiteral("The table is not open."));
    d->checkWidth(values);
    // A column left NULL is not named, so the server fills in its default (or the next
    // auto-increment number).
    QVector<int> given;
    for (int c = 0; c < values.size(); ++c)
        if (values[c] && !(values[c]->isEmpty() && d->columns[size_t(c)].isAutoIncrement()))
            given << c;
    QStringList names, marks;
    for (int c : given) {
        names << quoteIdent(d->columns[size_t(c)].name);
        marks << QStringLiteral("?");
    }
    Connection &conn = connection();
    conn.ensureOpen();
    Statement st(conn.handle(), QStringLiteral("INSERT INTO ") + d->target() + QStringLiteral(" (") +
                                    names.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
                                    marks.join(QStringLiteral(", ")) + QStringLiteral(")"));
    for (int c : given)
        st.add(values[c], d->columns[size_t(c)]);
    st.run();
    RowValues stored = values;
    const qint64 id = st.insertId();
    for (int c = 0; c < stored.size(); ++c)
        if (d->columns[size_t(c)].isAutoIncrement() && !given.contains(c) && id != 0)
            stored[c] = QByteArray::number(id);
    const qint64 src = d->baseRows() + d->inserted++;
    d->changed[src] = stored;
    if (d->anyDeleted)
        d->order.push_back(src);
    return d->rowCount() - 1;
}

void EditableTable::deleteRow(qint64 row)
{
    deleteOnServer(row);
    dropRow(row);
}

void EditableTable::deleteOnServer(qint64 row)
{
    d->checkRow(row);
    const qint64 src = d->source(row);
    const RowValues old = d->row(src);
    const QVector<int> loc = d->locator();
    Connection &conn = connection();
    conn.ensureOpen();
    Statement st(conn.handle(), QStringLiteral("DELETE FROM ") + d->target() + d->where(loc));
    for (int c : loc)
        st.add(old[c], d->columns[size_t(c)]);
    if (st.run() == 0)
        throw Error(rowNotDeleted);
}

void EditableTable::dropRow(qint64 row)
{
    const qint64 src = d->source(row);
    if (!d->anyDeleted) {
        const qint64 n = d->rowCount();
        d->order.resize(size_t(n));
        for (qint64 i = 0; i < n; ++i)
            d->order[size_t(i)] = i;
        d->anyDeleted = true;
    }
    d->order.erase(d->order.begin() + row);
    d->changed.erase(src);
}

} // namespace db
