#pragma once
// Helpers shared by the layer's classes that speak to the client library directly.
#include "db/ResultSet.h"
#include <mysql.h>

namespace db::detail {

// The library's or the server's message for the last failure on the connection.
[[noreturn]] void throwError(MYSQL *mysql);
[[noreturn]] void throwStmtError(MYSQL_STMT *stmt);

std::vector<Column> columnsOf(MYSQL_RES *res);

// Streams every row of a result opened with mysql_use_result into a ResultSet and frees it.
std::unique_ptr<ResultSet> readResult(MYSQL *mysql, MYSQL_RES *res);

// Reads and throws away any results still pending after a statement (procedure results, the rest
// of a multi-statement), so the connection accepts the next statement. Errors are swallowed.
// A receive buffer that a large value grew is then given back (see releaseReceiveBuffer).
void drainResults(MYSQL *mysql);

// The client library grows its receive buffer to the largest packet read (a 100 MB value makes it
// 100 MB) and keeps it for the connection's life. Between statements, with nothing pending, a
// buffer above a megabyte is cut back to a small one the library grows again when it needs to.
void releaseReceiveBuffer(MYSQL *mysql);

} // namespace db::detail
