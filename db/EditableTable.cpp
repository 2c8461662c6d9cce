#include "db/EditableTable.h"
#include "db/Error.h"
#include "db/MysqlResult.h"
#include "db/Quote.h"
#include <QCryptographicHash>
#include <algorithm>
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
// %1: what became of the answer (lostAnswer or cancelledAnswer).
const QString answerLostChange = QStringLiteral(
    "The change was sent to the server, but %1. The server may or may not have carried it out; it is not sent again.");
const QString answerLostInsert = QStringLiteral(
    "The new row was sent to the server, but %1. The server may or may not have stored it; it is not sent again.");
const QString answerLostDelete = QStringLiteral("The deletion was sent to the server, but %1. The server may or may "
                                                "not have deleted the row; it is not sent again.");
const QString lostAnswer = QStringLiteral("its answer did not arrive (%1)");
const QString cancelledAnswer = QStringLiteral("the wait for its answer was cancelled");
const QString tableChangedWhileRead =
    QStringLiteral("The table's columns changed while it was being read. Open the table again.");

// Runs a prepared statement that writes (its execution and the reading of its answer). When the
// session is lost once the statement went out, or the wait for its answer is cancelled, nobody
// knows whether the server carried it out: that is reported as OutcomeUnknown, so that no caller
// mistakes it for a refusal and sends it again.
template <class Write> auto writing(const QString &lost, Write &&write)
{
    try {
        return write();
    } catch (const OutcomeUnknown &) {
        throw;
    } catch (const Error &e) {
        if (!isLostSession(e.code()) && e.code() != cancelledCode)
            throw;
        if (e.code() == cancelledCode)
            throw OutcomeUnknown(lost.arg(cancelledAnswer), e.code());
        QString why = e.message();
        while (why.endsWith(QLatin1Char('.')))
            why.chop(1);
        throw OutcomeUnknown(lost.arg(lostAnswer.arg(why)), e.code());
    }
}

// FLOAT and DOUBLE: the text the server sends may not tell two stored values apart.
bool isApproximate(const Column &c)
{
    return c.type == MYSQL_TYPE_FLOAT || c.type == MYSQL_TYPE_DOUBLE;
}

// Whether two stored values of an approximate column can be sent as the same text. A DOUBLE
// without fixed decimals is sent in the shortest form that reads back as exactly that number, so
// its text tells every value apart; a FLOAT is sent rounded to six digits, and fixed decimals
// round as well.
bool textMayHideDigits(const Column &c)
{
    constexpr unsigned notFixed = 31;
    return c.type == MYSQL_TYPE_FLOAT || (c.type == MYSQL_TYPE_DOUBLE && c.decimals < notFixed);
}

bool isTimestamp(const Column &c)
{
    return c.type == MYSQL_TYPE_TIMESTAMP;
}

// Integers and DECIMAL: a value that is equal byte for byte is equal as a number too, and the
// number compares without converting the stored value to text.
bool comparesAsNumber(const Column &c)
{
    switch (c.type) {
    case MYSQL_TYPE_TINY:
    case MYSQL_TYPE_SHORT:
    case MYSQL_TYPE_INT24:
    case MYSQL_TYPE_LONG:
    case MYSQL_TYPE_LONGLONG:
    case MYSQL_TYPE_DECIMAL:
    case MYSQL_TYPE_NEWDECIMAL:
        return true;
    default:
        return false;
    }
}

// For a column whose values compare exactly in their own type (equal there means the same stored
// text), the type that a typed value is converted to for the comparison, as the server converts it
// when it stores it: a number typed as "+007" or a time typed without its fraction then still finds
// the row it was stored in. Empty for the other columns, which compare as the bytes the server sends.
QString storedTypeOf(const Column &c)
{
    const unsigned fraction = std::min(c.decimals, 6u);
    switch (c.type) {
    case MYSQL_TYPE_TINY:
    case MYSQL_TYPE_SHORT:
    case MYSQL_TYPE_INT24:
    case MYSQL_TYPE_LONG:
    case MYSQL_TYPE_LONGLONG:
        return QStringLiteral("DECIMAL(65,0)");
    case MYSQL_TYPE_DECIMAL:
    case MYSQL_TYPE_NEWDECIMAL:
        return QStringLiteral("DECIMAL(65,%1)").arg(c.decimals);
    case MYSQL_TYPE_DATE:
    case MYSQL_TYPE_NEWDATE:
        return QStringLiteral("DATE");
    case MYSQL_TYPE_TIME:
        return QStringLiteral("TIME(%1)").arg(fraction);
    case MYSQL_TYPE_DATETIME:
    case MYSQL_TYPE_TIMESTAMP:
        return QStringLiteral("DATETIME(%1)").arg(fraction);
    default:
        return {};
    }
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

    // A text the statement converts itself (a number, a time): sent as a string.
    void addText(const Value &v)
    {
        Param p;
        p.value = v;
        p.isNull = v ? 0 : 1;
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
    QString database; // as the caller set it
    QString openedIn; // the database the rows were read from; every statement names it
    bool open = false;
    // The rows as read. Each row holds the table's columns, then the instant of every TIMESTAMP
    // column (the seconds since 1970 it stores), which its local text cannot always tell.
    std::unique_ptr<ResultSet> base;
    std::vector<Column> columns; // the table's own columns
    std::vector<int> instant;    // per column: where a row keeps its instant, -1 for none
    int width = 0;               // values kept per row: the columns and the instants
    QVector<int> key;
    // Overlay over the rows as read: rows changed or inserted since, by source id (an id below
    // base->rowCount() is a row as read, above it an inserted row). Deleted rows vanish from order.
    // A changed row keeps the cells it did not change in the rows as read (`fromBase`), so that a
    // large value beside an edited cell is never copied.
    struct Overlay {
        RowValues values;           // the cells of the row (with its instants)
        std::vector<bool> fromBase; // empty, or per cell: the cell is the one read, not in values
        const Value *at(int c) const { return fromBase.empty() || !fromBase[size_t(c)] ? &values[c] : nullptr; }
    };
    std::unordered_map<qint64, Overlay> changed;
    qint64 inserted = 0;
    std::vector<qint64> order; // visible row -> source id; empty while nothing was deleted
    // Rows written here whose stored values could not be read back, or whose write has an unknown
    // outcome: shown as typed, and refused for a further write until the table is read again.
    std::unordered_set<qint64> unknown;
    // Digests of large values as held, by source id and column: each is computed once.
    mutable std::unordered_map<qint64, std::unordered_map<int, QByteArray>> digests;
    // Whether the server may change more of a row than an update sets (a view, a trigger, a
    // generated or ON UPDATE column); asked once per opening, for tables without a key.
    std::optional<bool> serverAddsChanges;
    std::function<void(bool)> onReset; // the grid model follows open/close/refresh

    qint64 baseRows() const { return base ? base->rowCount() : 0; }
    qint64 rowCount() const { return order.empty() && !anyDeleted ? baseRows() + inserted : qint64(order.size()); }
    bool anyDeleted = false;
    qint64 source(qint64 row) const { return order.empty() && !anyDeleted ? row : order[size_t(row)]; }

    // The cell as held, nullptr when it is the one read (then in base).
    const Value *overlaid(qint64 src, int col) const
    {
        const auto it = changed.find(src);
        return it == changed.end() ? nullptr : it->second.at(col);
    }

    Value cell(qint64 src, int col) const
    {
        if (const Value *v = overlaid(src, col))
            return *v;
        if (base->isNull(src, col))
            return std::nullopt;
        const std::string_view v = base->raw(src, col);
        return QByteArray(v.data(), qsizetype(v.size()));
    }

    // A row with its instants, for the statements of one write: the cells read are not copied but
    // looked at where they lie, and must not outlive the write.
    RowValues view(qint64 src) const
    {
        RowValues r(width);
        for (int c = 0; c < width; ++c) {
            if (const Value *v = overlaid(src, c)) {
                r[c] = *v;
            } else if (!base->isNull(src, c)) {
                const std::string_view b = base->raw(src, c);
                r[c] = QByteArray::fromRawData(b.data(), qsizetype(b.size()));
            }
        }
        return r;
    }

    // Keeps a row as the server holds it. Cells that still hold what was read stay where they lie;
    // every other cell is kept as a value of its own.
    void hold(qint64 src, const RowValues &row)
    {
        Overlay o;
        o.values = row;
        if (src < baseRows()) {
            o.fromBase.assign(size_t(width), false);
            for (int c = 0; c < width; ++c) {
                const std::string_view b = base->isNull(src, c) ? std::string_view() : base->raw(src, c);
                const bool read = base->isNull(src, c) ? !row[c]
                                                       : row[c] && size_t(row[c]->size()) == b.size() &&
                                                             (row[c]->constData() == b.data() ||
                                                              std::string_view(row[c]->constData(), b.size()) == b);
                if (read) {
                    o.fromBase[size_t(c)] = true;
                    o.values[c] = std::nullopt;
                }
            }
        }
        changed[src] = std::move(o);
    }

    // The instant kept with a TIMESTAMP value of a row (with its instants).
    Value instantIn(const RowValues &r, int c) const
    {
        return instant[size_t(c)] < 0 ? Value() : r[instant[size_t(c)]];
    }

    QString target() const { return openedIn.isEmpty() ? quoteIdent(table) : qualifiedName(openedIn, table); }

    // How a row is found again. With a primary key, by the key under the server's own comparison
    // (the key is unique by it, and the index serves it). Without one, by every column compared
    // byte for byte as the server sends it, large objects and NULLs included, so that LIMIT 1 only
    // ever chooses among rows that are identical in every byte: a collation would let 'a' find
    // 'A', 'e' find an accented e, or 'a' find 'a '. FLOAT and DOUBLE values compare by their text
    // too, which may not tell two stored numbers apart; lookAlikes() guards against that. A large
    // value is compared by its SHA-256 digest, so that it is neither sent back whole nor limited
    // by the server's packet size. A TIMESTAMP compares as the instant it holds, never as its
    // local text. Values the user typed (rather than read from the server) compare as the server
    // stores them: a number or a time converted to the column's type, a FLOAT or DOUBLE as the
    // number.
    struct Param {
        enum Kind { AsColumn, AsText, AsBytes, AsDigest } kind;
        Value value;
        int col;
        qint64 src; // for a digest of a value held in this row; -1 for a typed value
    };
    struct Condition {
        QString sql;
        std::vector<Param> params;
        int col;
        bool hidesDigits = false; // an approximate value found by a text that may stand for others
        bool shortcut = false;    // implied by the exact conditions, and cheap: tried first
    };
    static constexpr qsizetype largeValue = 64 * 1024;

    bool isLarge(const Value &v) const { return v && v->size() > largeValue; }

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

    QString instantForm(int c) const
    {
        return QStringLiteral("UNIX_TIMESTAMP(") + quoteIdent(columns[size_t(c)].name) + QStringLiteral(")");
    }

    // One column's condition: its value, the instant held with it (a TIMESTAMP read from the
    // server), the source id of the row holding it, whether the user typed it, whether it is part
    // of the key the row is found by.
    Condition condition(int c, const Value &v, const Value &inst, qint64 src, bool typed, bool byKey) const
    {
        const Column &col = columns[size_t(c)];
        const QString id = quoteIdent(col.name);
        const QString instantParam = QStringLiteral("CAST(? AS DECIMAL(20,6))");
        if (typed && isApproximate(col))
            return {id + QStringLiteral(" <=> ?"), {{Param::AsColumn, v, c, -1}}, c};
        if (typed && v && isTimestamp(col)) {
            // The text names the instant the server picks when it stores it.
            const QString local = QStringLiteral("CAST(? AS ") + storedTypeOf(col) + QStringLiteral(")");
            const QString exact = instantForm(c) + QStringLiteral(" = UNIX_TIMESTAMP(") + local + QStringLiteral(")");
            if (!byKey)
                return {exact, {{Param::AsText, v, c, -1}}, c};
            return {id + QStringLiteral(" = ") + local + QStringLiteral(" AND ") + exact,
                    {{Param::AsText, v, c, -1}, {Param::AsText, v, c, -1}},
                    c};
        }
        if (!typed && v && isTimestamp(col) && inst && inst->toDouble() != 0) {
            if (!byKey)
                return {instantForm(c) + QStringLiteral(" <=> ") + instantParam, {{Param::AsText, inst, c, -1}}, c};
            // A range of local times around the instant lets the key's index find it, whichever
            // instant each bound's text names; the instant itself then picks the row.
            return {id + QStringLiteral(" BETWEEN FROM_UNIXTIME(GREATEST(") + instantParam +
                        QStringLiteral(" - 86400, 1)) AND FROM_UNIXTIME(LEAST(") + instantParam +
                        QStringLiteral(" + 86400, GREATEST(") + instantParam + QStringLiteral(", 2147483647))) AND ") +
                        instantForm(c) + QStringLiteral(" = ") + instantParam,
                    {{Param::AsText, inst, c, -1},
                     {Param::AsText, inst, c, -1},
                     {Param::AsText, inst, c, -1},
                     {Param::AsText, inst, c, -1}},
                    c};
        }
        if (byKey) {
            if (isApproximate(col) || col.type == MYSQL_TYPE_BIT)
                return {textForm(c) + QStringLiteral(" <=> ?"),
                        {{Param::AsBytes, v, c, -1}},
                        c,
                        v && textMayHideDigits(col)};
            return {id + QStringLiteral(" <=> ?"), {{Param::AsColumn, v, c, -1}}, c};
        }
        if (isLarge(v))
            return {QStringLiteral("SHA2(") + textForm(c) + QStringLiteral(", 256) <=> ?"),
                    {{Param::AsDigest, v, c, typed ? -1 : src}},
                    c};
        if (typed && v && !storedTypeOf(col).isEmpty())
            return {id + QStringLiteral(" = CAST(? AS ") + storedTypeOf(col) + QStringLiteral(")"),
                    {{Param::AsText, v, c, -1}},
                    c};
        return {textForm(c) + QStringLiteral(" <=> ?"),
                {{Param::AsBytes, v, c, -1}},
                c,
                !typed && v && isApproximate(col) && textMayHideDigits(col)};
    }

    // The conditions that find a row: by the key, or by every column. `values` is the row (the
    // table's columns; a row held here also carries its instants), `typed` the columns the user
    // typed, `src` the row's source id for its held values.
    std::vector<Condition> conditions(const RowValues &values, qint64 src, const QVector<int> &typed = {},
                                      const RowValues *held = nullptr) const
    {
        if (key.isEmpty()) {
            QVector<int> all;
            for (int c = 0; c < int(columns.size()); ++c)
                all << c;
            return conditionsOn(all, values, held ? *held : values, src, typed);
        }
        std::vector<Condition> out;
        for (int c : key) {
            const bool isTyped = typed.contains(c);
            out.push_back(
                condition(c, values[c], isTyped ? Value() : instantIn(held ? *held : values, c), src, isTyped, true));
        }
        return out;
    }

    // Conditions on some columns only, without a key: the typed ones as typed, the others as held.
    // Comparing every row's values as text is what a search without a key costs; a held number is
    // also compared as a number, first, so that most rows are passed over without the conversion.
    std::vector<Condition> conditionsOn(const QVector<int> &cols, const RowValues &values, const RowValues &held,
                                        qint64 src, const QVector<int> &typed) const
    {
        std::vector<Condition> out;
        for (int c : cols) {
            const bool isTyped = typed.contains(c);
            if (!isTyped && values[c] && comparesAsNumber(columns[size_t(c)]))
                out.push_back({quoteIdent(columns[size_t(c)].name) + QStringLiteral(" = ?"),
                               {{Param::AsColumn, values[c], c, -1}},
                               c,
                               false,
                               true});
            out.push_back(condition(c, values[c], isTyped ? Value() : instantIn(held, c), src, isTyped, false));
        }
        shortcutsFirst(out);
        return out;
    }

    static void shortcutsFirst(std::vector<Condition> &conds)
    {
        std::stable_partition(conds.begin(), conds.end(), [](const Condition &k) { return k.shortcut; });
    }

    static QString joined(const std::vector<Condition> &conds)
    {
        if (conds.empty())
            return QStringLiteral("TRUE");
        QStringList parts;
        for (const Condition &k : conds)
            parts << k.sql;
        return parts.join(QStringLiteral(" AND "));
    }
    static QString where(const std::vector<Condition> &conds) { return QStringLiteral(" WHERE ") + joined(conds); }

    // A digest is worked out once per value: a held value keeps it while it is held, a typed one
    // for the statements of one write.
    struct Digests {
        const Impl &d;
        std::unordered_map<const char *, QByteArray> typed;
        QByteArray of(const Param &p)
        {
            if (p.src >= 0) {
                const auto row = d.digests.find(p.src);
                if (row != d.digests.end()) {
                    const auto it = row->second.find(p.col);
                    if (it != row->second.end())
                        return it->second;
                }
            } else if (const auto it = typed.find(p.value->constData()); it != typed.end()) {
                return it->second;
            }
            const QByteArray h = QCryptographicHash::hash(*p.value, QCryptographicHash::Sha256).toHex();
            if (p.src >= 0)
                d.digests[p.src][p.col] = h;
            else
                typed[p.value->constData()] = h;
            return h;
        }
    };

    void bind(Statement &st, const std::vector<Condition> &conds, Digests &digests) const
    {
        for (const Condition &k : conds)
            for (const Param &p : k.params) {
                switch (p.kind) {
                case Param::AsColumn:
                    st.add(p.value, columns[size_t(p.col)]);
                    break;
                case Param::AsText:
                    st.addText(p.value);
                    break;
                case Param::AsBytes:
                    st.addBytes(p.value);
                    break;
                case Param::AsDigest:
                    st.addBytes(digests.of(p));
                    break;
                }
            }
    }

    // Every column in the text form the server sends it, then the instants: a row as held here.
    QString heldForms() const
    {
        QStringList list;
        for (int c = 0; c < int(columns.size()); ++c)
            list << textForm(c);
        for (int c = 0; c < int(columns.size()); ++c)
            if (instant[size_t(c)] >= 0)
                list << instantForm(c);
        return list.join(QStringLiteral(", "));
    }

    static QStringList approximateIn(const std::vector<Condition> &conds, const std::vector<Column> &columns)
    {
        QStringList approx;
        for (const Condition &k : conds)
            if (k.hidesDigits)
                approx << quoteIdent(columns[size_t(k.col)].name);
        return approx;
    }

    // Whether the rows the conditions find hold more than one stored value of a FLOAT or DOUBLE
    // column whose text was all there was to find them by.
    bool lookAlikes(MYSQL *m, const std::vector<Condition> &conds, Digests &digests) const
    {
        const QStringList approx = approximateIn(conds, columns);
        if (approx.isEmpty())
            return false;
        Statement st(m, QStringLiteral("SELECT COUNT(DISTINCT ") + approx.join(QStringLiteral(", ")) +
                            QStringLiteral(") FROM ") + target() + where(conds));
        bind(st, conds, digests);
        st.run();
        const std::vector<RowValues> rows = st.fetch(1);
        return !rows.empty() && rows[0].value(0) && rows[0][0]->toLongLong() > 1;
    }

    // The rows as the server holds them, found by the conditions; with *count, how many match.
    std::optional<RowValues> readBack(MYSQL *m, const std::vector<Condition> &conds, qint64 limit, Digests &digests,
                                      qint64 *count = nullptr) const
    {
        Statement st(m, QStringLiteral("SELECT ") + heldForms() + QStringLiteral(" FROM ") + target() + where(conds) +
                            QStringLiteral(" LIMIT ") + QString::number(limit));
        bind(st, conds, digests);
        st.run();
        std::vector<RowValues> rows = st.fetch(1, count);
        if (rows.empty())
            return std::nullopt;
        return std::move(rows[0]);
    }

    // Asks the catalogue whether an update of this table may change more than the columns it
    // sets: a view (whose base table may have them), a trigger on update, or a generated or
    // ON UPDATE column. When it may not, a keyless update reads back only what it set.
    bool serverMayAddChanges(MYSQL *m)
    {
        if (serverAddsChanges)
            return *serverAddsChanges;
        bool adds = true;
        if (!openedIn.isEmpty()) {
            try {
                Statement st(m, QStringLiteral(
                                    "SELECT (SELECT TABLE_TYPE FROM information_schema.TABLES "
                                    "WHERE TABLE_SCHEMA = ? AND TABLE_NAME = ?), "
                                    "(SELECT COUNT(*) FROM information_schema.TRIGGERS WHERE EVENT_OBJECT_SCHEMA = ? "
                                    "AND EVENT_OBJECT_TABLE = ? AND EVENT_MANIPULATION = 'UPDATE'), "
                                    "(SELECT COUNT(*) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = ? "
                                    "AND TABLE_NAME = ? AND (EXTRA LIKE '%GENERATED%' OR EXTRA LIKE '%ON UPDATE%'))"));
                for (int i = 0; i < 3; ++i) {
                    st.addText(openedIn.toUtf8());
                    st.addText(table.toUtf8());
                }
                st.run();
                const std::vector<RowValues> rows = st.fetch(1);
                adds = rows.empty() || rows[0].size() != 3 || rows[0][0] != Value(QByteArray("BASE TABLE")) ||
                       rows[0][1] != Value(QByteArray("0")) || rows[0][2] != Value(QByteArray("0"));
            } catch (const Error &) {
                adds = true;
            }
        }
        serverAddsChanges = adds;
        return adds;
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

    void forget(qint64 src)
    {
        changed.erase(src);
        unknown.erase(src);
        digests.erase(src);
    }

    void reset()
    {
        base.reset();
        columns.clear();
        instant.clear();
        width = 0;
        key.clear();
        changed.clear();
        inserted = 0;
        order.clear();
        unknown.clear();
        digests.clear();
        serverAddsChanges.reset();
        anyDeleted = false;
        open = false;
        openedIn.clear();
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

void EditableTable::setDatabase(const QString &name)
{
    if (name != d->database && d->open)
        close();
    d->database = name;
}

QString EditableTable::database() const
{
    return d->database;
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
    QString database = d->database;
    if (database.isEmpty()) {
        const char *schema = nullptr;
        if (mariadb_get_infov(m, MARIADB_CONNECTION_SCHEMA, &schema) == 0 && schema)
            database = QString::fromUtf8(schema);
    }
    const QString target = database.isEmpty() ? quoteIdent(d->table) : qualifiedName(database, d->table);

    // The columns come first, to know which hold a TIMESTAMP: its instant is read beside it.
    std::vector<Column> shape;
    const QString probe = QStringLiteral("select * from ") + target + QStringLiteral(" limit 0");
    c.waitFor(probe, [&] {
        const QByteArray sql = probe.toUtf8();
        if (mysql_real_query(m, sql.constData(), (unsigned long)sql.size()) != 0)
            detail::throwError(m);
        MYSQL_RES *res = mysql_store_result(m);
        if (!res)
            detail::throwError(m);
        shape = detail::columnsOf(res);
        mysql_free_result(res);
        detail::drainResults(m);
    });
    QString select = QStringLiteral("select *");
    std::vector<int> instant(shape.size(), -1);
    int width = int(shape.size());
    for (size_t i = 0; i < shape.size(); ++i)
        if (isTimestamp(shape[i])) {
            select += QStringLiteral(", UNIX_TIMESTAMP(") + quoteIdent(shape[i].name) + QStringLiteral(")");
            instant[i] = width++;
        }
    const QString statement = select + QStringLiteral(" from ") + target;
    std::unique_ptr<ResultSet> rs;
    c.waitFor(statement, [&] {
        const QByteArray sql = statement.toUtf8();
        if (mysql_real_query(m, sql.constData(), (unsigned long)sql.size()) != 0)
            detail::throwError(m);
        MYSQL_RES *res = mysql_use_result(m);
        if (!res)
            detail::throwError(m);
        try {
            rs = detail::readResult(m, res);
        } catch (...) {
            detail::drainResults(m);
            throw;
        }
        detail::drainResults(m);
    });
    if (rs->columnCount() != width)
        throw Error(tableChangedWhileRead);
    for (size_t i = 0; i < shape.size(); ++i)
        if (isTimestamp(rs->columns()[i]) != (instant[i] >= 0))
            throw Error(tableChangedWhileRead);
    d->reset();
    d->openedIn = database;
    d->columns.assign(rs->columns().begin(), rs->columns().begin() + qsizetype(shape.size()));
    d->instant = std::move(instant);
    d->width = width;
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
    if (const Value *v = d->overlaid(src, col))
        return *v ? QString::fromUtf8(**v) : QString();
    return d->base->text(src, col);
}

std::optional<std::string_view> EditableTable::bytes(qint64 row, int col) const
{
    if (!d->open || row < 0 || row >= d->rowCount() || col < 0 || col >= columnCount())
        return std::nullopt;
    const qint64 src = d->source(row);
    if (const Value *v = d->overlaid(src, col))
        return *v ? std::optional<std::string_view>(std::string_view((*v)->constData(), size_t((*v)->size())))
                  : std::nullopt;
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
    const RowValues old = d->view(src);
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
    Impl::Digests digests{*d, {}};
    const std::vector<Impl::Condition> locator = d->conditions(old, src);
    Connection &conn = connection();
    conn.ensureOpen();
    MYSQL *m = conn.handle();
    const bool keyless = d->key.isEmpty();
    // The row as it will be found after the write: the values set, as typed, and the others as held.
    const std::vector<Impl::Condition> finder = d->conditions(values, src, set, &old);

    // Without a key, the row written is read back by its new values. Where the server may change
    // more than is set (a view, a trigger, a generated or ON UPDATE column), how many rows held
    // those values before tells whether the one found afterwards can be this one; otherwise every
    // row found is this row or identical to it. The checks before the write are one statement,
    // one pass over the table.
    const bool careful = keyless && d->serverMayAddChanges(m);
    qint64 before = 0, setBefore = -1;
    const std::vector<Impl::Condition> setOnly = d->conditionsOn(set, values, old, src, set);
    if (careful) {
        const QStringList approx = Impl::approximateIn(locator, d->columns);
        QStringList distinct;
        for (const QString &a : approx)
            distinct << QStringLiteral("IF(") + Impl::joined(locator) + QStringLiteral(", ") + a +
                            QStringLiteral(", NULL)");
        const bool partial = set.size() < values.size();
        Statement st(
            m,
            QStringLiteral("SELECT ") +
                (distinct.isEmpty()
                     ? QStringLiteral("0")
                     : QStringLiteral("COUNT(DISTINCT ") + distinct.join(QStringLiteral(", ")) + QStringLiteral(")")) +
                QStringLiteral(", SUM(") + Impl::joined(finder) + QStringLiteral("), ") +
                (partial ? QStringLiteral("SUM(") + Impl::joined(setOnly) + QStringLiteral(")") : QStringLiteral("0")) +
                QStringLiteral(" FROM ") + d->target() + QStringLiteral(" WHERE (") + Impl::joined(locator) +
                QStringLiteral(") OR (") + Impl::joined(setOnly) + QStringLiteral(")"));
        for (int i = 0; i < approx.size(); ++i)
            d->bind(st, locator, digests);
        d->bind(st, finder, digests);
        if (partial)
            d->bind(st, setOnly, digests);
        d->bind(st, locator, digests);
        d->bind(st, setOnly, digests);
        st.run();
        const std::vector<RowValues> rows = st.fetch(1);
        const auto number = [&](int i) { return rows.empty() || !rows[0].value(i) ? 0 : rows[0][i]->toLongLong(); };
        if (number(0) > 1)
            throw Error(rowLookAlikeChange);
        before = number(1);
        setBefore = partial ? number(2) : -1;
    } else if (d->lookAlikes(m, locator, digests)) {
        throw Error(rowLookAlikeChange);
    }
    {
        Statement st(m, QStringLiteral("UPDATE ") + d->target() + QStringLiteral(" SET ") +
                            assignments.join(QStringLiteral(", ")) + Impl::where(locator) + QStringLiteral(" LIMIT 1"));
        for (int c : set)
            st.add(values[c], d->columns[size_t(c)]);
        d->bind(st, locator, digests);
        qint64 affected = 0;
        try {
            affected = writing(answerLostChange, [&] { return st.run(); });
        } catch (const OutcomeUnknown &) {
            d->unknown.insert(src); // whatever the row holds now is not known here
            throw;
        }
        if (affected == 0)
            throw Error(rowNotChanged);
    }
    // The server may have stored something else than was sent (a value cut to the column's
    // length, a number or time in its own form, a trigger, a generated or ON UPDATE column): keep
    // what it holds, so that the grid shows it and the next write finds the row.
    std::optional<RowValues> stored;
    try {
        if (!keyless) {
            stored = d->readBack(m, finder, 1, digests);
        } else if (careful) {
            qint64 found = 0;
            stored = d->readBack(m, finder, before + 2, digests, &found);
            if (found != before + 1)
                stored.reset();
            // When the server changed other columns too, the values set here still find the row
            // if no other row held them.
            if (!stored && setBefore == 0) {
                stored = d->readBack(m, setOnly, 2, digests, &found);
                if (found != 1)
                    stored.reset();
            }
        } else {
            // Only what was set can differ from what is held: read it back from any row that
            // holds it beside the unchanged values (every such row is identical to this one), in
            // the form the server stored. Large unchanged values are left out of the search.
            std::vector<Impl::Condition> search = setOnly;
            QVector<int> unchanged;
            for (int c = 0; c < values.size(); ++c)
                if (!set.contains(c) && !d->isLarge(values[c]))
                    unchanged << c;
            for (Impl::Condition &k : d->conditionsOn(unchanged, values, old, src, {}))
                search.push_back(std::move(k));
            Impl::shortcutsFirst(search);
            QStringList forms;
            QVector<int> readCols, readInstants;
            for (int c : set) {
                if (d->isLarge(values[c]))
                    continue; // found by its digest: stored as typed
                forms << d->textForm(c);
                readCols << c;
            }
            for (int c : set)
                if (d->instant[size_t(c)] >= 0) {
                    forms << d->instantForm(c);
                    readInstants << c;
                }
            Statement st(m, QStringLiteral("SELECT ") +
                                (forms.isEmpty() ? QStringLiteral("1") : forms.join(QStringLiteral(", "))) +
                                QStringLiteral(" FROM ") + d->target() + Impl::where(search) +
                                QStringLiteral(" LIMIT 1"));
            d->bind(st, search, digests);
            st.run();
            const std::vector<RowValues> rows = st.fetch(1);
            if (rows.size() == 1) {
                RowValues r = old;
                int i = 0;
                for (int c : set)
                    r[c] = values[c];
                for (int c : readCols)
                    r[c] = rows[0].value(i++);
                for (int c : readInstants)
                    r[d->instant[size_t(c)]] = rows[0].value(i++);
                stored = std::move(r);
            }
        }
    } catch (const Error &) {
        stored.reset();
    }
    // A digest is kept for each large value that is held as it was, or as typed.
    std::unordered_map<int, QByteArray> kept;
    if (stored) {
        const auto held = d->digests.find(src);
        const auto same = [](const Value &a, const Value &b) {
            return a && b && (a->constData() == b->constData() ? a->size() == b->size() : *a == *b);
        };
        for (int c = 0; c < values.size(); ++c) {
            if (!d->isLarge((*stored)[c]))
                continue;
            if (held != d->digests.end() && held->second.count(c) && same((*stored)[c], old[c]))
                kept[c] = held->second[c];
            else if (const auto it = digests.typed.find(values[c] ? values[c]->constData() : nullptr);
                     it != digests.typed.end() && same((*stored)[c], values[c]))
                kept[c] = it->second;
        }
    }
    d->digests.erase(src);
    if (!kept.empty())
        d->digests[src] = std::move(kept);
    if (stored) {
        d->hold(src, *stored);
        d->unknown.erase(src);
    } else {
        RowValues shown = old;
        for (int c : set)
            shown[c] = values[c];
        d->hold(src, shown);
        d->unknown.insert(src);
    }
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
    stored.resize(d->width);
    bool known = false;
    {
        Statement st(m, QStringLiteral("INSERT INTO ") + d->target() + QStringLiteral(" (") +
                            names.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
                            marks.join(QStringLiteral(", ")) + QStringLiteral(")") +
                            (returning ? QStringLiteral(" RETURNING ") + d->heldForms() : QString()));
        for (int c : given)
            st.add(values[c], d->columns[size_t(c)]);
        std::vector<RowValues> rows;
        const qint64 id = writing(answerLostInsert, [&] {
            st.run();
            // A refused insert (a duplicate key, say) reports its error here, with the rows.
            if (returning)
                rows = st.fetch(1);
            return st.insertId();
        });
        for (int c = 0; c < values.size(); ++c)
            if (d->columns[size_t(c)].isAutoIncrement() && !given.contains(c) && id != 0)
                stored[c] = QByteArray::number(id);
        if (rows.size() == 1 && rows[0].size() == d->width) {
            stored = std::move(rows[0]);
            known = true;
        }
    }
    if (!known && !d->key.isEmpty()) {
        bool keyKnown = true;
        for (int c : d->key)
            keyKnown = keyKnown && (given.contains(c) || (d->columns[size_t(c)].isAutoIncrement() && stored[c]));
        if (keyKnown) {
            try {
                Impl::Digests digests{*d, {}};
                if (std::optional<RowValues> r = d->readBack(m, d->conditions(stored, -1, given), 1, digests)) {
                    stored = std::move(*r);
                    known = true;
                }
            } catch (const Error &) {
            }
        }
    }
    const qint64 src = d->baseRows() + d->inserted++;
    d->hold(src, stored);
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
    const RowValues old = d->view(src);
    const std::vector<Impl::Condition> locator = d->conditions(old, src);
    Connection &conn = connection();
    conn.ensureOpen();
    MYSQL *m = conn.handle();
    Impl::Digests digests{*d, {}};
    if (d->lookAlikes(m, locator, digests))
        throw Error(rowLookAlikeDelete);
    Statement st(m, QStringLiteral("DELETE FROM ") + d->target() + Impl::where(locator) + QStringLiteral(" LIMIT 1"));
    d->bind(st, locator, digests);
    qint64 affected = 0;
    try {
        affected = writing(answerLostDelete, [&] { return st.run(); });
    } catch (const OutcomeUnknown &) {
        d->unknown.insert(src); // the row may be gone: it is not deleted again from here
        throw;
    }
    if (affected == 0)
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
    d->forget(src);
}

} // namespace db
