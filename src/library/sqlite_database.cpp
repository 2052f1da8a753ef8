/*
 * Wraps the SQLite C calls so that failing results become SQLiteError and handles are released by
 * destructors. A statement keeps a plain pointer to the database that prepared it and asks it for
 * error texts, so the database must outlive its statements. Connections are opened without
 * SQLite's own mutex, so one connection, with its statements, must not be used by two threads at
 * once.
 */
#include "library/sqlite_database.hpp"

#include <sqlite3.h>

#include <utility>

namespace tessaria {

SQLiteDatabase::SQLiteDatabase(const std::filesystem::path& file, Mode mode) {
  int flags = SQLITE_OPEN_NOMUTEX;
  switch (mode) {
    case Mode::readOnly: flags |= SQLITE_OPEN_READONLY; break;
    case Mode::readWrite: flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE; break;
    case Mode::existing: flags |= SQLITE_OPEN_READWRITE; break;
  }
  sqlite3* db = nullptr;
  const int result = sqlite3_open_v2(file.c_str(), &db, flags, nullptr);
  if (result != SQLITE_OK || db == nullptr) {
    // A failed open can still hand back a connection. Its message has to be copied into the error
    // before the close frees it; closing null does nothing.
    SQLiteError failure(result == SQLITE_OK ? SQLITE_CANTOPEN : result,
                        db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(result));
    sqlite3_close(db);
    throw failure;
  }
  db_ = db;
  sqlite3_busy_timeout(db_, 1000);
}

SQLiteDatabase::~SQLiteDatabase() { sqlite3_close(db_); }

SQLiteStatement SQLiteDatabase::prepare(std::string_view sql) { return SQLiteStatement(*this, sql); }

void SQLiteDatabase::execute(std::string_view sql) {
  SQLiteStatement statement(*this, sql);
  while (statement.step() == SQLiteStatement::Step::row) {
  }
}

SQLiteError SQLiteDatabase::error(int code) const { return SQLiteError(code, sqlite3_errmsg(db_)); }

SQLiteStatement::SQLiteStatement(SQLiteDatabase& database, std::string_view sql)
    : database_(&database) {
  const int result = sqlite3_prepare_v2(database.handle(), sql.data(), static_cast<int>(sql.size()),
                                        &statement_, nullptr);
  if (result != SQLITE_OK) {
    // The destructor does not run for a constructor that throws, so the handle is released here.
    sqlite3_finalize(statement_);
    throw database.error(result);
  }
}

SQLiteStatement::~SQLiteStatement() { sqlite3_finalize(statement_); }

// Leaves null behind, so the moved-from statement finalizes nothing.
SQLiteStatement::SQLiteStatement(SQLiteStatement&& other) noexcept
    : database_(other.database_), statement_(std::exchange(other.statement_, nullptr)) {}

void SQLiteStatement::bindText(int index, std::string_view text) {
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

SQLiteStatement::Step SQLiteStatement::step() {
  const int result = sqlite3_step(statement_);
  if (result == SQLITE_ROW) return Step::row;
  if (result == SQLITE_DONE) return Step::done;
  throw database_->error(result);
}

const void* SQLiteStatement::columnBlob(int column) const {
  return sqlite3_column_blob(statement_, column);
}

std::int64_t SQLiteStatement::columnBytes(int column) const {
  return sqlite3_column_bytes(statement_, column);
}

std::string SQLiteStatement::columnText(int column) const {
  // The text is asked for before its length, because fetching it may convert the value and change
  // the byte count.
  const auto* text = sqlite3_column_text(statement_, column);
  if (text == nullptr) return {};
  return std::string(reinterpret_cast<const char*>(text),
                     static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)));
}

void SQLiteStatement::reset() {
  // A reset alone keeps the old bindings; once cleared, parameters read as NULL until bound again.
  sqlite3_reset(statement_);
  sqlite3_clear_bindings(statement_);
}

SQLiteTransaction::SQLiteTransaction(SQLiteDatabase& database) : database_(database) {
  // If this throws, the destructor never runs, so no ROLLBACK is sent for a transaction that did
  // not begin.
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
  // Reached only when COMMIT succeeded; after a failure the destructor still rolls back.
  open_ = false;
}

}  // namespace tessaria
