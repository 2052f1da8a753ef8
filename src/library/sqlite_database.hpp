// A small RAII layer over SQLite 3: one connection, prepared statements with bound values, and
// a write transaction that rolls back unless committed. Every statement text is a constant of the
// caller; values only ever reach SQLite through bindings.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/error.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace tessaria {

// A failed SQLite call: its result code and the connection's message ("library.sqlite").
class SQLiteError : public Error {
 public:
  SQLiteError(int code, std::string message)
      : Error("library.sqlite", {std::int64_t{code}, message}), code_(code),
        message_(std::move(message)) {}
  int code() const noexcept { return code_; }
  const std::string& message() const noexcept { return message_; }

 private:
  int code_;
  std::string message_;
};

class SQLiteStatement;

class SQLiteDatabase {
 public:
  // existing: read-write, but never creating the file (a reader that may have to roll back a
  // transaction an ended process left behind).
  enum class Mode { readOnly, readWrite, existing };

  // Opens the file (readWrite creates it when missing) with a busy timeout of one second.
  // Throws SQLiteError.
  SQLiteDatabase(const std::filesystem::path& file, Mode mode);
  ~SQLiteDatabase();
  SQLiteDatabase(const SQLiteDatabase&) = delete;
  SQLiteDatabase& operator=(const SQLiteDatabase&) = delete;

  SQLiteStatement prepare(std::string_view sql);
  // Prepares and runs a statement without parameters to its end.
  void execute(std::string_view sql);

  // The error of a result code with the connection's current message.
  SQLiteError error(int code) const;
  sqlite3* handle() const noexcept { return db_; }

 private:
  sqlite3* db_ = nullptr;
};

class SQLiteStatement {
 public:
  enum class Step { row, done };

  SQLiteStatement(SQLiteDatabase& database, std::string_view sql);
  ~SQLiteStatement();
  SQLiteStatement(SQLiteStatement&& other) noexcept;
  SQLiteStatement(const SQLiteStatement&) = delete;
  SQLiteStatement& operator=(const SQLiteStatement&) = delete;
  SQLiteStatement& operator=(SQLiteStatement&&) = delete;

  // Parameters count from 1. The values are copied by SQLite.
  void bindText(int index, std::string_view text);
  void bindBlob(int index, std::string_view bytes);
  // Throws SQLiteError for anything but a row or the end.
  Step step();
  // The blob or text of a column of the current row; null for a NULL value.
  const void* columnBlob(int column) const;
  std::int64_t columnBytes(int column) const;
  std::string columnText(int column) const;
  // Ready to run again with new bindings.
  void reset();

 private:
  SQLiteDatabase* database_;
  sqlite3_stmt* statement_ = nullptr;
};

// BEGIN IMMEDIATE on construction; ROLLBACK on destruction unless commit() succeeded.
class SQLiteTransaction {
 public:
  explicit SQLiteTransaction(SQLiteDatabase& database);
  ~SQLiteTransaction();
  SQLiteTransaction(const SQLiteTransaction&) = delete;
  SQLiteTransaction& operator=(const SQLiteTransaction&) = delete;
  void commit();

 private:
  SQLiteDatabase& database_;
  bool open_ = true;
};

}  // namespace tessaria
