/*
 * Turns client-library failures into Error exceptions that carry the library's message and number,
 * converts result metadata into Column records, streams a row-by-row result into a ResultSet, and
 * clears pending results from a connection. drainResults ends by calling releaseReceiveBuffer, so
 * a buffer grown by a large value is shrunk only once nothing more is pending.
 */
#include "db/MysqlResult.h"
#include "db/Error.h"
#include <cstdlib>

namespace db::detail {

void throwError(MYSQL *mysql)
{
    throw Error(QString::fromUtf8(mysql_error(mysql)), mysql_errno(mysql));
}

void throwStmtError(MYSQL_STMT *stmt)
{
    throw Error(QString::fromUtf8(mysql_stmt_error(stmt)), mysql_stmt_errno(stmt));
}

std::vector<Column> columnsOf(MYSQL_RES *res)
{
    const unsigned n = mysql_num_fields(res);
    const MYSQL_FIELD *fields = mysql_fetch_fields(res);
    std::vector<Column> cols(n);
    for (unsigned i = 0; i < n; ++i) {
        const MYSQL_FIELD &f = fields[i];
        Column &c = cols[i];
        c.name = QString::fromUtf8(f.name, int(f.name_length));
        // org_table is the table the column was read from, not an alias given in the query.
        c.table = QString::fromUtf8(f.org_table, int(f.org_table_length));
        c.type = int(f.type);
        c.flags = f.flags;
        c.length = f.length;
        c.decimals = f.decimals;
        c.charset = f.charsetnr;
    }
    return cols;
}

std::unique_ptr<ResultSet> readResult(MYSQL *mysql, MYSQL_RES *res)
{
    struct Free {
        void operator()(MYSQL_RES *r) const { mysql_free_result(r); }
    };
    // The guard frees the result on every exit, including when anything below throws.
    std::unique_ptr<MYSQL_RES, Free> guard(res);
    auto rs = std::make_unique<ResultSet>(columnsOf(res));
    while (MYSQL_ROW row = mysql_fetch_row(res))
        rs->appendRow(row, mysql_fetch_lengths(res));
    // mysql_fetch_row returns null both at the end and on failure, so the error number decides
    // whether the rows read are complete.
    if (mysql_errno(mysql))
        throwError(mysql);
    return rs;
}

void drainResults(MYSQL *mysql)
{
    if (!mysql)
        return;
    while (mysql_more_results(mysql)) {
        // Errors are swallowed here: a failed step ends the drain instead of throwing.
        if (mysql_next_result(mysql) != 0)
            break;
        if (MYSQL_RES *r = mysql_use_result(mysql)) {
            // Pending rows are read and dropped one at a time, so a large leftover result is never
            // held whole.
            while (mysql_fetch_row(r)) {
            }
            mysql_free_result(r);
        }
    }
    releaseReceiveBuffer(mysql);
}

void releaseReceiveBuffer(MYSQL *mysql)
{
    // Example: a 100 MB value leaves max_packet near 100 MB, above the 1 MB limit, so the buffer
    // drops to 16 KB of packet room.
    constexpr unsigned long keep = 16 * 1024, above = 1024 * 1024;
    NET &net = mysql->net;
    // Only between statements: nothing is left in the buffer to read, and the compressed protocol
    // (which keeps data across packets) is not in use.
    if (!net.buff || net.max_packet <= above || net.compress || mysql->status != MYSQL_STATUS_READY ||
        mysql_more_results(mysql))
        return;
    // The same reallocation the library makes when it grows the buffer, to a smaller size.
    auto *b = static_cast<unsigned char *>(std::realloc(net.buff, keep + NET_HEADER_SIZE + COMP_HEADER_SIZE + 1));
    // A failed realloc leaves the old buffer untouched, so the connection keeps working with its
    // large buffer.
    if (!b)
        return;
    // Both positions go back to the start, which only holds because the checks above ensure
    // nothing is left unread.
    net.buff = net.write_pos = net.read_pos = b;
    net.max_packet = keep;
    net.buff_end = b + keep;
}

} // namespace db::detail
