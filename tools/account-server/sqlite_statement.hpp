// A thin owner of one SQLite connection and its prepared statements. Every query of the stand-in
// server goes through a statement with bound values; no SQL text is ever assembled from input.
#pragma once

#include <sqlite3.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tessaria::accountserver {

class SqliteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class SqliteDatabase {
 public:
  explicit SqliteDatabase(const std::string& path);
  ~SqliteDatabase();
  SqliteDatabase(const SqliteDatabase&) = delete;
  SqliteDatabase& operator=(const SqliteDatabase&) = delete;

  sqlite3* handle() const { return db_; }
  // Runs fixed schema text (several statements); never called with input.
  void executeScript(const char* sql);
  // Rows changed by the last statement.
  int changes() const { return sqlite3_changes(db_); }

 private:
  sqlite3* db_ = nullptr;
};

class SqliteStatement {
 public:
  SqliteStatement(SqliteDatabase& db, const char* sql);
  ~SqliteStatement();
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;

  // Binds the values to ?1, ?2, ... in order.
  template <typename... Values>
  SqliteStatement& bind(const Values&... values) {
    int index = 0;
    (bindOne(++index, values), ...);
    return *this;
  }

  // Steps once: true while a row is there.
  bool step();
  // Steps to the end (for statements without rows).
  void run();

  std::string text(int column) const;
  std::optional<std::string> optionalText(int column) const;
  double real(int column) const;
  std::optional<double> optionalReal(int column) const;
  long long integer(int column) const;

 private:
  void bindOne(int index, std::string_view value);
  void bindOne(int index, const std::string& value) { bindOne(index, std::string_view(value)); }
  void bindOne(int index, const char* value) { bindOne(index, std::string_view(value)); }
  void bindOne(int index, double value);
  void bindOne(int index, long long value);
  void bindOne(int index, int value) { bindOne(index, static_cast<long long>(value)); }
  void bindOne(int index, bool value) { bindOne(index, static_cast<long long>(value)); }
  void bindOne(int index, std::nullopt_t);
  template <typename T>
  void bindOne(int index, const std::optional<T>& value) {
    if (value) {
      bindOne(index, *value);
    } else {
      bindOne(index, std::nullopt);
    }
  }
  void check(int status) const;

  SqliteDatabase& db_;
  sqlite3_stmt* statement_ = nullptr;
};

}  // namespace tessaria::accountserver
