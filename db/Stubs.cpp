// Temporary stand-ins so that the tree links while the layer is written; replaced file by file.
#include "db/Connection.h"
#include "db/Error.h"
#include "db/EditableTable.h"
#include "db/Query.h"
#include "db/Quote.h"
#include "db/ResultModel.h"
#include "db/Splitter.h"
#include "db/TableModel.h"

namespace db {
// Always throws a db::Error with this fixed message, so the return statements that follow its
// calls are never reached.
static void ni() { throw Error(QStringLiteral("not implemented")); }
// Both return their argument unchanged: no quote marks are added and nothing inside is escaped.
QString quoteIdent(const QString &n) { return n; }
QString quoteLiteral(const QString &v) { return v; }
// Joins with a bare dot and no quoting: "shop" and "orders" give "shop.orders".
QString qualifiedName(const QString &d, const QString &t) { return d + "." + t; }
// The whole text comes back as one entry, even when it holds several statements separated by ";".
QStringList splitStatements(const QString &s) { return {s}; }

Connection::Connection() {}
Connection::~Connection() {}
// open, reconnect and ensureOpen throw and isOpen answers false, so no caller ever gets a usable
// connection.
void Connection::open() { ni(); }
void Connection::close() {}
bool Connection::isOpen() const { return false; }
void Connection::reconnect() { ni(); }
void Connection::ensureOpen() { ni(); }
QString Connection::serverVersion() const { return {}; }
unsigned long Connection::serverVersionNumber() const { return 0; }
bool Connection::isMariaDB() const { return false; }
QStringList Connection::databaseNames() { ni(); return {}; }
// Each way of sending text throws before anything is sent, and handle() answers nullptr.
void Connection::execute(const QString &) { ni(); }
std::unique_ptr<ResultSet> Connection::query(const QString &) { ni(); return {}; }
void Connection::runPipelined(const QStringList &, const BatchCallback &) { ni(); }
qint64 Connection::affectedRows() const { return 0; }
qint64 Connection::insertId() const { return 0; }
st_mysql *Connection::handle() { return nullptr; }
// The dataset list is kept. std::erase removes every occurrence of the pointer, and one not in the
// list changes nothing.
void Connection::attach(Dataset *d) { datasets_.push_back(d); }
void Connection::detach(Dataset *d) { std::erase(datasets_, d); }

Query::Query(Connection &c, QObject *p) : QObject(p), Dataset(c) {}
Query::~Query() {}
void Query::setSql(const QString &s) { sql_ = s; }
void Query::clearSql() { sql_.clear(); }
// Lines are appended with no separator, so "select 1" then "from t" make "select 1from t".
// ScriptProcessor::addLine below does the same.
void Query::addLine(const QString &l) { sql_ += l; }
QString Query::sql() const { return sql_; }
// open and execSql throw, and isOpen stays false.
void Query::open() { ni(); }
void Query::execSql() { ni(); }
void Query::close() {}
bool Query::isOpen() const { return false; }
std::shared_ptr<const ResultSet> Query::result() const { return result_; }
qint64 Query::rowCount() const { return 0; }
int Query::fieldCount() const { return 0; }
QString Query::fieldName(int) const { return {}; }
// eof answers true while rowCount is 0, so a loop running while !eof() never enters its body.
bool Query::eof() const { return true; }
void Query::first() {}
void Query::next() {}
qint64 Query::recNo() const { return 0; }
// Unlike value, which answers empty text, a lookup by name throws.
QString Query::fieldByName(const QString &) const { ni(); return {}; }
QString Query::value(int) const { return {}; }
bool Query::isNull(int) const { return true; }
qint64 Query::rowsAffected() const { return 0; }
void ScriptProcessor::addLine(const QString &l) { script_ += l; }
void ScriptProcessor::execute() { ni(); }

struct EditableTable::Impl {};
EditableTable::EditableTable(Connection &c) : Dataset(c) {}
EditableTable::~EditableTable() {}
void EditableTable::setTableName(const QString &) {}
QString EditableTable::tableName() const { return {}; }
void EditableTable::open() { ni(); }
void EditableTable::close() {}
bool EditableTable::isOpen() const { return false; }
void EditableTable::refresh() {}
// A function-local static, so the empty vector whose reference is returned outlives the call.
const std::vector<Column> &EditableTable::columns() const { static std::vector<Column> c; return c; }
int EditableTable::columnCount() const { return 0; }
qint64 EditableTable::rowCount() const { return 0; }
Value EditableTable::value(qint64, int) const { return {}; }
QString EditableTable::text(qint64, int) const { return {}; }
QVector<int> EditableTable::keyColumns() const { return {}; }
// Every write to a row throws, and no row is changed.
void EditableTable::updateRow(qint64, const RowValues &) { ni(); }
qint64 EditableTable::insertRow(const RowValues &) { ni(); return 0; }
void EditableTable::deleteRow(qint64) { ni(); }

// Moving the row posts nothing; it only records the row.
void DatasetModel::setCurrentRow(int r) { setCurrentRowNoPost(r); }
// currentRowChanged is emitted on every call, even when the row is the same as before.
void DatasetModel::setCurrentRowNoPost(int r) { current_ = r; emit currentRowChanged(r); }
QString DatasetModel::fieldText(int) const { return {}; }
void DatasetModel::setFieldText(int, const QString &) { ni(); }

ResultModel::ResultModel(Query *q, QObject *p) : DatasetModel(p), query_(q) {}
int ResultModel::rowCount(const QModelIndex &) const { return 0; }
int ResultModel::columnCount(const QModelIndex &) const { return 0; }
QVariant ResultModel::data(const QModelIndex &, int) const { return {}; }
QVariant ResultModel::headerData(int, Qt::Orientation, int) const { return {}; }
bool ResultModel::isActive() const { return false; }
// Both models report no rows, no columns and State::Inactive.
DatasetModel::State ResultModel::state() const { return State::Inactive; }
QString ResultModel::fieldName(int) const { return {}; }

struct TableModel::Impl {};
TableModel::TableModel(EditableTable *t, QObject *p) : DatasetModel(p), table_(t) {}
int TableModel::rowCount(const QModelIndex &) const { return 0; }
int TableModel::columnCount(const QModelIndex &) const { return 0; }
QVariant TableModel::data(const QModelIndex &, int) const { return {}; }
// setData refuses every edit, and flags gives no item flags, so a view can neither select nor edit
// a cell.
bool TableModel::setData(const QModelIndex &, const QVariant &, int) { return false; }
Qt::ItemFlags TableModel::flags(const QModelIndex &) const { return {}; }
QVariant TableModel::headerData(int, Qt::Orientation, int) const { return {}; }
bool TableModel::isActive() const { return false; }
DatasetModel::State TableModel::state() const { return State::Inactive; }
QString TableModel::fieldName(int) const { return {}; }
// Setting a field's text throws here as well, while the navigation and edit slots below do
// nothing.
void TableModel::setFieldText(int, const QString &) { ni(); }
void TableModel::insert() {}
void TableModel::edit() {}
void TableModel::post() {}
void TableModel::cancel() {}
void TableModel::deleteCurrent() {}
void TableModel::refresh() {}
void TableModel::cancelIfUntouchedInsert() {}
void TableModel::reload() {}
} // namespace db
