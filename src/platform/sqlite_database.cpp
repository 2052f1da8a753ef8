/*
 * Wraps SQLite connections, prepared statements and transactions in owning objects, and turns
 * failing result codes into SQLiteError. A statement keeps a pointer to its database, which
 * supplies the error key and the message of the last failure, so the database must outlive its
 * statements and transactions. The usual path is prepare, bind, step until it returns false, then
 * reset before binding again; execute does it in one call for SQL without parameters.
 */
#include "platform/sqlite_database.hpp"

#include <sqlite3.h>

#include <utility>

namespace Tessaria {

SQLiteError::SQLiteError(std::string key, int code, std::string message)
    : Error(key, {std::int64_t{code}, message}), code_(code), message_(std::move(message)),
      description_(key + " (SQLite " + std::to_string(code) + ": " + message_ + ")") {}

bool SQLiteError::isLockContention() const noexcept {
  // Extended codes carry the primary code in the low byte: SQLITE_BUSY_SNAPSHOT is 517, and 517 &
  // 0xff is 5, SQLITE_BUSY.
  const int primary = code_ & 0xff;
  return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

SQLiteDatabase::SQLiteDatabase(const std::filesystem::path& file, Mode mode, Options options)
    : errorKey_(std::move(options.errorKey)) {
  // Full mutex mode lets several threads share the connection. Of the three modes just readWrite
  // creates a missing file; the others fail to open it.
  int flags = SQLITE_OPEN_FULLMUTEX;
  switch (mode) {
    case Mode::readOnly: flags |= SQLITE_OPEN_READONLY; break;
    case Mode::readWrite: flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE; break;
    case Mode::existing: flags |= SQLITE_OPEN_READWRITE; break;
  }
  sqlite3* db = nullptr;
  const int result = sqlite3_open_v2(file.c_str(), &db, flags, nullptr);
  if (result != SQLITE_OK || db == nullptr) {
    // SQLite usually hands back a connection even when opening fails, and the message lives in it,
    // so the error is built before the close. The destructor does not run after a throwing
    // constructor, so the handle is closed here.
    SQLiteError failure(errorKey_, result == SQLITE_OK ? SQLITE_CANTOPEN : result,
                        db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(result));
    sqlite3_close(db);
    throw failure;
  }
  db_ = db;
  sqlite3_busy_timeout(db_, static_cast<int>(options.busyTimeout.count()));
}

// Statements must be gone by now: sqlite3_close refuses while one is unfinalized.
SQLiteDatabase::~SQLiteDatabase() { sqlite3_close(db_); }

SQLiteStatement SQLiteDatabase::prepare(std::string_view sql) { return SQLiteStatement(*this, sql); }

void SQLiteDatabase::execute(std::string_view sql) { SQLiteStatement(*this, sql).run(); }

void SQLiteDatabase::executeScript(std::string_view sql) {
  // Each round compiles one statement, and tail then points past it. For "A;B" the first round
  // runs "A;" and removes two bytes, the second runs "B". Statements that ran before a failure
  // keep their effect unless the caller has opened a transaction.
  while (!sql.empty()) {
    sqlite3_stmt* statement = nullptr;
    const char* tail = nullptr;
    const int result = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()),
                                          &statement, &tail);
    if (result != SQLITE_OK) {
      sqlite3_finalize(statement);
      throw error(result);
    }
    // Nothing but blanks or comments was left.
    if (statement == nullptr) break;
    int step = SQLITE_ROW;
    while (step == SQLITE_ROW) step = sqlite3_step(statement);
    sqlite3_finalize(statement);
    if (step != SQLITE_DONE) throw error(step);
    sql.remove_prefix(static_cast<std::size_t>(tail - sql.data()));
  }
}

int SQLiteDatabase::changes() const noexcept { return sqlite3_changes(db_); }

SQLiteError SQLiteDatabase::error(int code) const {
  return SQLiteError(errorKey_, code, sqlite3_errmsg(db_));
}

SQLiteStatement::SQLiteStatement(SQLiteDatabase& database, std::string_view sql)
    : database_(&database) {
  // The null tail means that text after the first statement is ignored; executeScript is the way
  // to run several.
  const int result = sqlite3_prepare_v2(database.handle(), sql.data(), static_cast<int>(sql.size()),
                                        &statement_, nullptr);
  if (result != SQLITE_OK) {
    sqlite3_finalize(statement_);
    throw database.error(result);
  }
}

SQLiteStatement::~SQLiteStatement() { sqlite3_finalize(statement_); }

SQLiteStatement::SQLiteStatement(SQLiteStatement&& other) noexcept
    : database_(other.database_), statement_(std::exchange(other.statement_, nullptr)) {}

void SQLiteStatement::bindText(int index, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's text need not live until the
  // step.
  const int result = sqlite3_bind_text64(statement_, index, text.data(), text.size(),
                                         SQLITE_TRANSIENT, SQLITE_UTF8);
  if (result != SQLITE_OK) throw database_->error(result);
}

void SQLiteStatement::bindBlob(int index, std::string_view bytes) {
  // An empty value still needs a pointer: a null one would bind NULL.
  static const char empty = 0;
  const int result = sqlite3_bind_blob64(statement_, index, bytes.empty() ? &empty : bytes.data(),
                                         bytes.size(), SQLITE_TRANSIENT);
  if (result != SQLITE_OK) throw database_->error(result);
}

void SQLiteStatement::bindInteger(int index, std::int64_t value) {
  const int result = sqlite3_bind_int64(statement_, index, value);
  if (result != SQLITE_OK) throw database_->error(result);
}

void SQLiteStatement::bindReal(int index, double value) {
  const int result = sqlite3_bind_double(statement_, index, value);
  if (result != SQLITE_OK) throw database_->error(result);
}

void SQLiteStatement::bindNull(int index) {
  const int result = sqlite3_bind_null(statement_, index);
  if (result != SQLITE_OK) throw database_->error(result);
}

bool SQLiteStatement::step() {
  const int result = sqlite3_step(statement_);
  if (result == SQLITE_ROW) return true;
  if (result == SQLITE_DONE) return false;
  throw database_->error(result);
}

void SQLiteStatement::run() {
  while (step()) {
  }
}

void SQLiteStatement::reset() {
  sqlite3_reset(statement_);
  // Resetting alone keeps the old values; clearing them makes a parameter that is not bound again
  // NULL instead of a leftover.
  sqlite3_clear_bindings(statement_);
}

bool SQLiteStatement::isNull(int column) const {
  return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

std::string_view SQLiteStatement::blob(int column) const {
  // The view points into SQLite's memory and ends with the next step, reset or destruction of the
  // statement. NULL and a zero-length blob both come back empty; isNull tells them apart.
  const void* data = sqlite3_column_blob(statement_, column);
  if (data == nullptr) return {};
  return {static_cast<const char*>(data),
          static_cast<std::size_t>(sqlite3_column_bytes(statement_, column))};
}

std::string SQLiteStatement::text(int column) const {
  // The text is fetched before its length because the fetch may convert the value to UTF-8, which
  // can change the byte count.
  const auto* data = sqlite3_column_text(statement_, column);
  if (data == nullptr) return {};
  return std::string(reinterpret_cast<const char*>(data),
                     static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)));
}

std::optional<std::string> SQLiteStatement::optionalText(int column) const {
  if (isNull(column)) return std::nullopt;
  return text(column);
}

std::int64_t SQLiteStatement::integer(int column) const {
  return sqlite3_column_int64(statement_, column);
}

double SQLiteStatement::real(int column) const { return sqlite3_column_double(statement_, column); }

std::optional<double> SQLiteStatement::optionalReal(int column) const {
  if (isNull(column)) return std::nullopt;
  return real(column);
}

SQLiteTransaction::SQLiteTransaction(SQLiteDatabase& database) : database_(database) {
  // IMMEDIATE takes the write lock at the start, so contention shows up here rather than at the
  // first write inside the transaction. If this throws, no rollback follows, as the destructor
  // does not run.
  database_.execute("BEGIN IMMEDIATE");
}

SQLiteTransaction::~SQLiteTransaction() {
  if (!open_) return;
  try {
    database_.execute("ROLLBACK");
  } catch (const SQLiteError&) {
    // A failed statement may already have ended the transaction.
  }
}

void SQLiteTransaction::commit() {
  database_.execute("COMMIT");
  // Cleared only after COMMIT succeeds; when it throws, the transaction still counts as open and
  // the destructor rolls it back.
  open_ = false;
}

}  // namespace Tessaria
