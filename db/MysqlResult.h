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
void drainResults(MYSQL *mysql);

} // namespace db::detail
