// A small RAII layer over SQLite 3: one connection, prepared statements with bound values, and
// a write transaction that rolls back unless committed. Every statement text is a constant of the
// caller; values only ever reach SQLite through bindings.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/error.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace Tessaria {

// A failed SQLite call: its result code and the connection's message, under the localisation key
// the connection was opened with (arguments: the code and the message).
class SQLiteError : public Error {
 public:
  SQLiteError(std::string key, int code, std::string message);
  int code() const noexcept { return code_; }
  // Another connection holds the lock the call needed (SQLITE_BUSY or SQLITE_LOCKED, extended
  // codes included): the same call may succeed once that lock is released.
  bool isLockContention() const noexcept;
  const std::string& message() const noexcept { return message_; }
  // The key, the code and the message, for logs.
  const char* what() const noexcept override { return description_.c_str(); }

 private:
  int code_;
  std::string message_;
  std::string description_;
};

class SQLiteStatement;

class SQLiteDatabase {
 public:
  // existing: read-write, but never creating the file (a reader that may have to roll back a
  // transaction an ended process left behind).
  enum class Mode { readOnly, readWrite, existing };
  struct Options {
    // How long a statement waits for another connection's lock.
    std::chrono::milliseconds busyTimeout{1000};
    // The key of the errors the connection throws (the owner's own text of a database failure).
    std::string errorKey = "platform.sqlite";
  };

  // Opens the file (readWrite creates it when missing). The connection may be used from several
  // threads, one call at a time. Throws SQLiteError.
  SQLiteDatabase(const std::filesystem::path& file, Mode mode, Options options);
  SQLiteDatabase(const std::filesystem::path& file, Mode mode)
      : SQLiteDatabase(file, mode, Options{}) {}
  ~SQLiteDatabase();
  SQLiteDatabase(const SQLiteDatabase&) = delete;
  SQLiteDatabase& operator=(const SQLiteDatabase&) = delete;

  SQLiteStatement prepare(std::string_view sql);
  // Prepares and runs a statement without parameters to its end.
  void execute(std::string_view sql);
  // Runs fixed text of several statements (a schema), each prepared and run in turn.
  void executeScript(std::string_view sql);
  // Rows changed by the last finished statement.
  int changes() const noexcept;

  // The error of a result code with the connection's current message.
  SQLiteError error(int code) const;
  sqlite3* handle() const noexcept { return db_; }

 private:
  sqlite3* db_ = nullptr;
  std::string errorKey_;
};

class SQLiteStatement {
 public:
  SQLiteStatement(SQLiteDatabase& database, std::string_view sql);
  ~SQLiteStatement();
  SQLiteStatement(SQLiteStatement&& other) noexcept;
  SQLiteStatement(const SQLiteStatement&) = delete;
  SQLiteStatement& operator=(const SQLiteStatement&) = delete;
  SQLiteStatement& operator=(SQLiteStatement&&) = delete;

  // Parameters count from 1. The values are copied by SQLite.
  void bindText(int index, std::string_view text);
  // An empty value binds an empty blob, never NULL.
  void bindBlob(int index, std::string_view bytes);
  void bindInteger(int index, std::int64_t value);
  void bindReal(int index, double value);
  void bindNull(int index);

  // Binds the values to ?1, ?2, ... in order: text, integers, doubles, std::nullopt or optionals
  // of these. Blobs are bound one by one with bindBlob.
  template <typename... Values>
  SQLiteStatement& bind(const Values&... values) {
    int index = 0;
    (bindValue(++index, values), ...);
    return *this;
  }

  // Steps once: true while a row is there, false at the end. Throws SQLiteError otherwise.
  bool step();
  // Steps to the end (statements without rows).
  void run();
  // Ready to run again with new bindings.
  void reset();

  // Columns of the current row, counted from 0. NULL reads as empty, 0 or nothing.
  std::string_view blob(int column) const;
  std::string text(int column) const;
  std::optional<std::string> optionalText(int column) const;
  std::int64_t integer(int column) const;
  double real(int column) const;
  std::optional<double> optionalReal(int column) const;

 private:
  bool isNull(int column) const;
  void bindValue(int index, std::string_view value) { bindText(index, value); }
  void bindValue(int index, const std::string& value) { bindText(index, value); }
  void bindValue(int index, const char* value) { bindText(index, value); }
  void bindValue(int index, double value) { bindReal(index, value); }
  void bindValue(int index, std::int64_t value) { bindInteger(index, value); }
  void bindValue(int index, long long value) { bindInteger(index, static_cast<std::int64_t>(value)); }
  void bindValue(int index, int value) { bindInteger(index, value); }
  void bindValue(int index, bool value) { bindInteger(index, value ? 1 : 0); }
  void bindValue(int index, std::nullopt_t) { bindNull(index); }
  template <typename T>
  void bindValue(int index, const std::optional<T>& value) {
    if (value) {
      bindValue(index, *value);
    } else {
      bindNull(index);
    }
  }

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

}  // namespace Tessaria
