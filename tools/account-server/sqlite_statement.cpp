/*
 * Wraps a SQLite connection and its prepared statements so that failed opens, scripts, prepares,
 * binds and steps surface as SqliteError. A statement is prepared in its constructor, takes its
 * values through bind, then advances with step or run; the column readers apply to the row that
 * the last true step reached. Parameters count from 1, columns from 0.
 */
#include "sqlite_statement.hpp"

namespace tessaria::accountserver {

SqliteDatabase::SqliteDatabase(const std::string& path) {
  const int status = sqlite3_open_v2(path.c_str(), &db_,
                                     SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE |
                                         SQLITE_OPEN_FULLMUTEX,
                                     nullptr);
  if (status != SQLITE_OK) {
    // A failed open usually still yields a handle that holds the error text, so the message is
    // copied before the close frees it.
    const std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    db_ = nullptr;
    throw SqliteError("cannot open the database " + path + ": " + message);
  }
  sqlite3_busy_timeout(db_, 2000);
  // SQLite keeps this setting per connection, so it is set on each open.
  executeScript("PRAGMA foreign_keys = ON;");
}

// sqlite3_close refuses while statements are unfinalized, so each SqliteStatement must be
// destroyed before its database.
SqliteDatabase::~SqliteDatabase() { sqlite3_close(db_); }

void SqliteDatabase::executeScript(const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    const std::string message = error ? error : "unknown error";
    sqlite3_free(error);
    throw SqliteError("database script failed: " + message);
  }
}

SqliteStatement::SqliteStatement(SqliteDatabase& db, const char* sql) : db_(db) {
  check(sqlite3_prepare_v2(db.handle(), sql, -1, &statement_, nullptr));
}

SqliteStatement::~SqliteStatement() { sqlite3_finalize(statement_); }

void SqliteStatement::check(int status) const {
  if (status != SQLITE_OK) throw SqliteError(sqlite3_errmsg(db_.handle()));
}

void SqliteStatement::bindOne(int index, std::string_view value) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so the view need not outlive this call.
  check(sqlite3_bind_text(statement_, index, value.data(), static_cast<int>(value.size()),
                          SQLITE_TRANSIENT));
}

void SqliteStatement::bindOne(int index, double value) {
  check(sqlite3_bind_double(statement_, index, value));
}

void SqliteStatement::bindOne(int index, long long value) {
  check(sqlite3_bind_int64(statement_, index, value));
}

void SqliteStatement::bindOne(int index, std::nullopt_t) {
  check(sqlite3_bind_null(statement_, index));
}

bool SqliteStatement::step() {
  const int status = sqlite3_step(statement_);
  if (status == SQLITE_ROW) return true;
  if (status == SQLITE_DONE) return false;
  throw SqliteError(sqlite3_errmsg(db_.handle()));
}

void SqliteStatement::run() {
  while (step()) {
  }
}

std::string SqliteStatement::text(int column) const {
  const auto* data = sqlite3_column_text(statement_, column);
  if (!data) return {};
  // The byte count is read after the text, since fetching the text may convert the value; it also
  // keeps embedded NULs.
  return {reinterpret_cast<const char*>(data),
          static_cast<size_t>(sqlite3_column_bytes(statement_, column))};
}

std::optional<std::string> SqliteStatement::optionalText(int column) const {
  if (sqlite3_column_type(statement_, column) == SQLITE_NULL) return std::nullopt;
  return text(column);
}

double SqliteStatement::real(int column) const {
  return sqlite3_column_double(statement_, column);
}

std::optional<double> SqliteStatement::optionalReal(int column) const {
  // Without this test a NULL would read as 0.0.
  if (sqlite3_column_type(statement_, column) == SQLITE_NULL) return std::nullopt;
  return real(column);
}

long long SqliteStatement::integer(int column) const {
  return sqlite3_column_int64(statement_, column);
}

}  // namespace tessaria::accountserver
