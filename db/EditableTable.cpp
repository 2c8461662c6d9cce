#include "db/EditableTable.h"
#include "db/Error.h"
#include "db/MysqlResult.h"
#include "db/Quote.h"
#include <QCryptographicHash>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mysql.h>
#include <unordered_map>
#include <unordered_set>

namespace db {

namespace {

const QString rowNotChanged = QStringLiteral(
    "The row was not changed on the server: it was changed or deleted by someone else, or it cannot be found again.");
const QString rowNotDeleted = QStringLiteral(
    "The row was not deleted on the server: it was changed or deleted by someone else, or it cannot be found again.");
const QString rowUnknownChange = QStringLiteral("The row cannot be changed: what the server stored for it is not known "
                                                "here. Refresh the table, then edit the row again.");
const QString rowUnknownDelete = QStringLiteral("The row cannot be deleted: what the server stored for it is not known "
                                                "here. Refresh the table, then delete the row again.");
const QString rowLookAlikeChange = QStringLiteral(
    "The row cannot be changed: another row shows the same values but differs on the server in digits of a "
    "floating-point number that are not shown, so the two cannot be told apart.");
const QString rowLookAlikeDelete = QStringLiteral(
    "The row cannot be deleted: another row shows the same values but differs on the server in digits of a "
    "floating-point number that are not shown, so the two cannot be told apart.");

// FLOAT and DOUBLE: the text the server sends may not tell two stored values apart.
bool isApproximate(const Column &c)
{
    return c.type == MYSQL_TYPE_FLOAT || c.type == MYSQL_TYPE_DOUBLE;
}

// One prepared statement with its parameters; closed whatever happens.
class Statement {
public:
    Statement(MYSQL *m, const QString &sql) : mysql_(m), stmt_(mysql_stmt_init(m)), sql_(sql)
    {
        if (!stmt_)
            detail::throwError(m);
        const QByteArray text = sql.toUtf8();
        Connection::waitFor(m, sql_, [&] {
            if (mysql_stmt_prepare(stmt_, text.constData(), (unsigned long)text.size()) != 0)
                detail::throwStmtError(stmt_);
        });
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
        // A BIT value is its bytes, most significant first, as the server sends it.
        p.binary = (col.flags & BINARY_FLAG) || col.type == MYSQL_TYPE_BIT;
        params_.push_back(std::move(p));
    }

    // A value compared byte for byte: sent as a binary string.
    void addBytes(const Value &v)
    {
        Param p;
        p.value = v;
        p.isNull = v ? 0 : 1;
        p.binary = true;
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
        Connection::waitFor(mysql_, sql_, [&] {
            if (mysql_stmt_execute(stmt_) != 0)
                detail::throwStmtError(stmt_);
        });
        return qint64(mysql_stmt_affected_rows(stmt_));
    }
    qint64 insertId() { return qint64(mysql_stmt_insert_id(stmt_)); }

    // The rows of the statement's result, every column taken as bytes; keeps the first maxRows
    // and counts all of them in *total.
    std::vector<RowValues> fetch(int maxRows, qint64 *total = nullptr)
    {
        std::vector<RowValues> rows;
        Connection::waitFor(mysql_, sql_, [&] { fetchRows(rows, maxRows, total); });
        return rows;
    }

private:
    void fetchRows(std::vector<RowValues> &rows, int maxRows, qint64 *total)
    {
        MYSQL_RES *meta = mysql_stmt_result_metadata(stmt_);
        if (!meta)
            return;
        const unsigned n = mysql_num_fields(meta);
        mysql_free_result(meta);
        std::vector<MYSQL_BIND> binds(n);
        std::vector<unsigned long> lengths(n);
        std::vector<my_bool> nulls(n);
        for (unsigned i = 0; i < n; ++i) {
            std::memset(&binds[i], 0, sizeof binds[i]);
            binds[i].buffer_type = MYSQL_TYPE_BLOB; // no buffer: each value is fetched at its own length
            binds[i].length = &lengths[i];
            binds[i].is_null = &nulls[i];
        }
        if (n && mysql_stmt_bind_result(stmt_, binds.data()))
            detail::throwStmtError(stmt_);
        qint64 count = 0;
        for (;;) {
            const int rc = mysql_stmt_fetch(stmt_);
            if (rc == MYSQL_NO_DATA)
                break;
            if (rc == 1) {
                // An error that arrives with the rows may be recorded on the connection only.
                if (mysql_stmt_errno(stmt_) == 0 && mysql_errno(mysql_) != 0)
                    detail::throwError(mysql_);
                detail::throwStmtError(stmt_);
            }
            ++count;
            if (int(rows.size()) >= maxRows)
                continue;
            RowValues r(static_cast<int>(n));
            for (unsigned i = 0; i < n; ++i) {
                if (nulls[i])
                    continue;
                QByteArray bytes(qsizetype(lengths[i]), Qt::Uninitialized);
                if (lengths[i]) {
                    MYSQL_BIND b;
                    std::memset(&b, 0, sizeof b);
                    unsigned long got = 0;
                    b.buffer_type = MYSQL_TYPE_BLOB;
                    b.buffer = bytes.data();
                    b.buffer_length = lengths[i];
                    b.length = &got;
                    if (mysql_stmt_fetch_column(stmt_, &b, i, 0))
                        detail::throwStmtError(stmt_);
                }
                r[int(i)] = bytes;
            }
            rows.push_back(std::move(r));
        }
        if (total)
            *total = count;
    }

    struct Param {
        Value value;
        my_bool isNull = 0;
        bool numeric = false, isFloat = false, binary = false;
        double d = 0;
        float f = 0;
        unsigned long length = 0;
    };
    MYSQL *mysql_;
    MYSQL_STMT *stmt_;
    QString sql_;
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
    std::vector<qint64> order; // visible row -> source id; empty while nothing was deleted
    // Rows written here whose stored values could not be read back: shown as typed, and refused
    // for a further write until the table is read again.
    std::unordered_set<qint64> unknown;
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

    // How a row is found again. With a primary key, by the key under the server's own comparison
    // (the key is unique by it, and the index serves it). Without one, by every column compared
    // byte for byte as the server sends it, large objects and NULLs included, so that LIMIT 1 only
    // ever chooses among rows that are identical in every byte: a collation would let 'a' find
    // 'A', 'e' find an accented e, or 'a' find 'a '. FLOAT and DOUBLE values compare by their text
    // too, which may not tell two stored numbers apart; lookAlikes() guards against that. A large
    // value is compared by its SHA-256 digest, so that it is neither sent back whole nor limited
    // by the server's packet size. Columns listed in `typed` hold values the user typed rather
    // than values read from the server: a number among them is compared as the number the server
    // stores for it.
    struct Condition {
        QString sql;
        int col;
        bool bytes;          // compared byte for byte, sent as a binary string
        bool hashed = false; // compared by digest, sent as the digest's hex text
    };
    static constexpr qsizetype largeValue = 64 * 1024;

    QString textForm(int c) const
    {
        const Column &col = columns[size_t(c)];
        const QString id = quoteIdent(col.name);
        // The same conversion the server applies when it sends the value to this connection, as
        // bytes. (CONVERT rather than CAST: CAST gives NULL for a value above the packet size.)
        if (col.charset == Column::binaryCharset)
            return QStringLiteral("CONVERT(") + id + QStringLiteral(" USING binary)");
        return QStringLiteral("CONVERT(CONVERT(") + id + QStringLiteral(" USING utf8mb4) USING binary)");
    }

    std::vector<Condition> conditions(const RowValues &values, const QVector<int> &typed = {},
                                      const QVector<int> *only = nullptr) const
    {
        std::vector<Condition> out;
        const auto add = [&](int c, bool byKey) {
            const Column &col = columns[size_t(c)];
            if (isApproximate(col) && typed.contains(c))
                out.push_back({quoteIdent(col.name) + QStringLiteral(" <=> ?"), c, false});
            else if (!byKey && values[c] && values[c]->size() > largeValue)
                out.push_back({QStringLiteral("SHA2(") + textForm(c) + QStringLiteral(", 256) <=> ?"), c, true, true});
            else if (!byKey || isApproximate(col) || col.type == MYSQL_TYPE_BIT)
                out.push_back({textForm(c) + QStringLiteral(" <=> ?"), c, true});
            else
                out.push_back({quoteIdent(col.name) + QStringLiteral(" <=> ?"), c, false});
        };
        if (only) {
            for (int c : *only)
                add(c, false);
        } else if (!key.isEmpty()) {
            for (int c : key)
                add(c, true);
        } else {
            for (int c = 0; c < int(columns.size()); ++c)
                add(c, false);
        }
        return out;
    }

    static QString where(const std::vector<Condition> &conds)
    {
        QStringList parts;
        for (const Condition &k : conds)
            parts << k.sql;
        return QStringLiteral(" WHERE ") + parts.join(QStringLiteral(" AND "));
    }

    void bind(Statement &st, const std::vector<Condition> &conds, const RowValues &values) const
    {
        for (const Condition &k : conds) {
            if (k.hashed)
                st.addBytes(QCryptographicHash::hash(*values[k.col], QCryptographicHash::Sha256).toHex());
            else if (k.bytes)
                st.addBytes(values[k.col]);
            else
                st.add(values[k.col], columns[size_t(k.col)]);
        }
    }

    // Every column in the text form the server sends it, for reading a row back after a write.
    QString textForms() const
    {
        QStringList list;
        for (int c = 0; c < int(columns.size()); ++c)
            list << textForm(c);
        return list.join(QStringLiteral(", "));
    }

    // Whether the rows the conditions find hold more than one stored value of a FLOAT or DOUBLE
    // column whose text was all there was to find them by.
    bool lookAlikes(MYSQL *m, const std::vector<Condition> &conds, const RowValues &values) const
    {
        QStringList approx;
        for (const Condition &k : conds)
            if (k.bytes && isApproximate(columns[size_t(k.col)]) && values[k.col])
                approx << quoteIdent(columns[size_t(k.col)].name);
        if (approx.isEmpty())
            return false;
        Statement st(m, QStringLiteral("SELECT COUNT(DISTINCT ") + approx.join(QStringLiteral(", ")) +
                            QStringLiteral(") FROM ") + target() + where(conds));
        bind(st, conds, values);
        st.run();
        const std::vector<RowValues> rows = st.fetch(1);
        return !rows.empty() && rows[0].value(0) && rows[0][0]->toLongLong() > 1;
    }

    // The row as the server holds it, found by the conditions; with *count, how many rows match.
    std::optional<RowValues> readBack(MYSQL *m, const std::vector<Condition> &conds, const RowValues &values,
                                      qint64 limit, qint64 *count = nullptr) const
    {
        Statement st(m, QStringLiteral("SELECT ") + textForms() + QStringLiteral(" FROM ") + target() + where(conds) +
                            QStringLiteral(" LIMIT ") + QString::number(limit));
        bind(st, conds, values);
        st.run();
        std::vector<RowValues> rows = st.fetch(1, count);
        if (rows.empty())
            return std::nullopt;
        return std::move(rows[0]);
    }

    qint64 countOf(MYSQL *m, const std::vector<Condition> &conds, const RowValues &values) const
    {
        Statement st(m, QStringLiteral("SELECT COUNT(*) FROM ") + target() + where(conds));
        bind(st, conds, values);
        st.run();
        const std::vector<RowValues> rows = st.fetch(1);
        return rows.empty() || !rows[0].value(0) ? 0 : rows[0][0]->toLongLong();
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
        unknown.clear();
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
    const QString statement = QStringLiteral("select * from ") + quoteIdent(d->table);
    const QByteArray sql = statement.toUtf8();
    QString database;
    std::unique_ptr<ResultSet> rs;
    c.waitFor(statement, [&] {
        if (mysql_real_query(m, sql.constData(), (unsigned long)sql.size()) != 0)
            detail::throwError(m);
        MYSQL_RES *res = mysql_use_result(m);
        if (!res)
            detail::throwError(m);
        const MYSQL_FIELD *f0 = mysql_fetch_field_direct(res, 0);
        database = f0 ? QString::fromUtf8(f0->db, int(f0->db_length)) : QString();
        try {
            rs = detail::readResult(m, res);
        } catch (...) {
            detail::drainResults(m);
            throw;
        }
        detail::drainResults(m);
    });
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
    if (d->unknown.count(src))
        throw Error(rowUnknownChange);
    QStringList assignments;
    for (int c : set)
        assignments << quoteIdent(d->columns[size_t(c)].name) + QStringLiteral(" = ?");
    const std::vector<Impl::Condition> locator = d->conditions(old);
    Connection &conn = connection();
    conn.ensureOpen();
    MYSQL *m = conn.handle();
    if (d->lookAlikes(m, locator, old))
        throw Error(rowLookAlikeChange);
    // Without a key, the row is read back by its new values; how many rows held those values
    // before tells whether the one found afterwards can be this one. When the server changed
    // other columns too (an ON UPDATE timestamp, a generated column), the values set here still
    // find it if no other row held them.
    const bool keyless = d->key.isEmpty();
    const std::vector<Impl::Condition> finder = d->conditions(values, set);
    const qint64 before = keyless ? d->countOf(m, finder, values) : 0;
    const std::vector<Impl::Condition> setOnly = d->conditions(values, set, &set);
    const bool bySetOnly = keyless && set.size() < values.size() && d->countOf(m, setOnly, values) == 0;
    {
        Statement st(m, QStringLiteral("UPDATE ") + d->target() + QStringLiteral(" SET ") +
                            assignments.join(QStringLiteral(", ")) + Impl::where(locator) + QStringLiteral(" LIMIT 1"));
        for (int c : set)
            st.add(values[c], d->columns[size_t(c)]);
        d->bind(st, locator, old);
        if (st.run() == 0)
            throw Error(rowNotChanged);
    }
    // The server may have stored something else than was sent (a value cut to the column's
    // length, a trigger, a generated or ON UPDATE column): keep what it holds, so that the grid
    // shows it and the next write finds the row.
    std::optional<RowValues> stored;
    try {
        qint64 found = 0;
        stored = d->readBack(m, finder, values, keyless ? before + 2 : 1, &found);
        if (keyless && found != before + 1)
            stored.reset();
        if (!stored && bySetOnly) {
            stored = d->readBack(m, setOnly, values, 2, &found);
            if (found != 1)
                stored.reset();
        }
    } catch (const Error &) {
        stored.reset();
    }
    d->changed[src] = stored ? *stored : values;
    if (stored)
        d->unknown.erase(src);
    else
        d->unknown.insert(src);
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
    MYSQL *m = conn.handle();
    // MariaDB hands back the row as stored (defaults, triggers and conversions applied) with the
    // insert itself; elsewhere it is read again by its key.
    const bool returning = conn.isMariaDB() && conn.serverVersionNumber() >= 100500;
    RowValues stored = values;
    bool known = false;
    {
        Statement st(m, QStringLiteral("INSERT INTO ") + d->target() + QStringLiteral(" (") +
                            names.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
                            marks.join(QStringLiteral(", ")) + QStringLiteral(")") +
                            (returning ? QStringLiteral(" RETURNING ") + d->textForms() : QString()));
        for (int c : given)
            st.add(values[c], d->columns[size_t(c)]);
        st.run();
        const qint64 id = st.insertId();
        for (int c = 0; c < stored.size(); ++c)
            if (d->columns[size_t(c)].isAutoIncrement() && !given.contains(c) && id != 0)
                stored[c] = QByteArray::number(id);
        if (returning) {
            // A refused insert (a duplicate key, say) reports its error here, with the rows.
            std::vector<RowValues> rows = st.fetch(1);
            if (rows.size() == 1) {
                stored = std::move(rows[0]);
                known = true;
            }
        }
    }
    if (!known && !d->key.isEmpty()) {
        bool keyKnown = true;
        for (int c : d->key)
            keyKnown = keyKnown && (given.contains(c) || (d->columns[size_t(c)].isAutoIncrement() && stored[c]));
        if (keyKnown) {
            try {
                if (std::optional<RowValues> r = d->readBack(m, d->conditions(stored, given), stored, 1)) {
                    stored = std::move(*r);
                    known = true;
                }
            } catch (const Error &) {
            }
        }
    }
    const qint64 src = d->baseRows() + d->inserted++;
    d->changed[src] = stored;
    if (!known)
        d->unknown.insert(src);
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
    if (d->unknown.count(src))
        throw Error(rowUnknownDelete);
    const RowValues old = d->row(src);
    const std::vector<Impl::Condition> locator = d->conditions(old);
    Connection &conn = connection();
    conn.ensureOpen();
    MYSQL *m = conn.handle();
    if (d->lookAlikes(m, locator, old))
        throw Error(rowLookAlikeDelete);
    Statement st(m, QStringLiteral("DELETE FROM ") + d->target() + Impl::where(locator) + QStringLiteral(" LIMIT 1"));
    d->bind(st, locator, old);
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
    d->unknown.erase(src);
}

} // namespace db
