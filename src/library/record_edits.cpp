/*
 * Keeps changed records as rows of a small SQLite table, so an edit need not rewrite the whole
 * index. Writers open the file with openWritable and pass it to storeEdits; readers go through
 * openIfPresent and readEdits, then lay the result over the index with applyEdits. Each open by
 * path is preceded by plainFileExists, which turns away anything but a regular file.
 */
#include "library/record_edits.hpp"

#include <string>
#include <system_error>

#include "platform/log.hpp"

namespace Tessaria::RecordEdits {
namespace fs = std::filesystem;

namespace {
constexpr std::string_view createTable =
    "CREATE TABLE IF NOT EXISTS edits (id TEXT PRIMARY KEY, record BLOB NOT NULL)";

// SQLite's result code for a file it cannot open.
constexpr int cannotOpen = 14;
}  // namespace

bool plainFileExists(const fs::path& file) {
  std::error_code error;
  // symlink_status looks at the item itself, so a link is refused even when its target is a
  // regular database.
  const fs::file_status status = fs::symlink_status(file, error);
  if (!fs::exists(status)) return false;
  if (!fs::is_regular_file(status)) {
    throw SQLiteError(databaseOptions().errorKey, cannotOpen, "not a regular file");
  }
  return true;
}

SQLiteDatabase::Options databaseOptions() {
  SQLiteDatabase::Options options;
  options.errorKey = "library.sqlite";
  return options;
}

std::unique_ptr<SQLiteDatabase> openIfPresent(const fs::path& file) {
  if (!plainFileExists(file)) return nullptr;
  // Opened for writing when the file allows it, so that a transaction a killed process left
  // half done can be rolled back; the file is never created here.
  std::unique_ptr<SQLiteDatabase> database;
  try {
    database = std::make_unique<SQLiteDatabase>(file, SQLiteDatabase::Mode::existing,
                                                databaseOptions());
  } catch (const SQLiteError&) {
    database = std::make_unique<SQLiteDatabase>(file, SQLiteDatabase::Mode::readOnly,
                                                databaseOptions());
  }
  // A database without the table counts as having no edits, which spares readEdits a failing
  // query.
  SQLiteStatement exists = database->prepare(
      "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'edits'");
  if (!exists.step()) return nullptr;
  return database;
}

bool isReadableNow(const fs::path& file) {
  try {
    if (!plainFileExists(file)) return true;
    SQLiteDatabase::Options options = databaseOptions();
    // No waiting: a lock held by another connection shows up at once as contention.
    options.busyTimeout = std::chrono::milliseconds(0);
    SQLiteDatabase database(file, SQLiteDatabase::Mode::readOnly, options);
    // SQLite opens files lazily, so only a query really touches the file and meets a lock.
    database.execute("SELECT count(*) FROM sqlite_master");
    return true;
  } catch (const SQLiteError& error) {
    // Only contention means "not now". A damaged file answers true, as waiting would not help and
    // the real read will report the error.
    return !error.isLockContention();
  } catch (const Error&) {
    return true;
  }
}

std::unique_ptr<SQLiteDatabase> openWritable(const fs::path& file) {
  // Called for its exception alone; a missing file is fine here because the next step creates it.
  plainFileExists(file);
  auto database = std::make_unique<SQLiteDatabase>(file, SQLiteDatabase::Mode::readWrite,
                                                   databaseOptions());
  database->execute(createTable);
  return database;
}

std::map<RecordID, SavedModelRecord> readEdits(SQLiteDatabase& database) {
  std::map<RecordID, SavedModelRecord> edits;
  SQLiteStatement rows = database.prepare("SELECT id, record FROM edits");
  while (rows.step()) {
    const std::string_view bytes = rows.blob(1);
    const std::string rowID = rows.text(0);
    if (bytes.empty() || bytes.size() > maxEditRowBytes) {
      logMessage(LogLevel::warning, "library: skipped the empty or oversized edit row " + rowID);
      continue;
    }
    try {
      SavedModelRecord record = decodeRecord(bytes);
      // Keyed by the id inside the decoded record, not by the row's id column, which serves only
      // the log lines.
      edits.insert_or_assign(record.id, std::move(record));
    } catch (const Error& error) {
      logMessage(LogLevel::warning, "library: skipped the unreadable edit row " + rowID + " (" +
                                        error.key() + ")");
    }
  }
  return edits;
}

void storeEdits(SQLiteDatabase& database, const std::vector<SavedModelRecord>& records) {
  // One transaction for all rows: if encoding or inserting a record throws, commit() is not
  // reached and no part of the batch is kept.
  SQLiteTransaction transaction(database);
  SQLiteStatement insert =
      database.prepare("INSERT OR REPLACE INTO edits(id, record) VALUES (?, ?)");
  for (const auto& record : records) {
    insert.bindText(1, record.id.text());
    insert.bindBlob(2, encodeRecord(record));
    insert.step();
    // A stepped statement must be reset before new values can be bound for the next record.
    insert.reset();
  }
  transaction.commit();
}

void clearEditsIfPresent(const fs::path& file) {
  try {
    if (!plainFileExists(file)) return;
    SQLiteDatabase database(file, SQLiteDatabase::Mode::existing, databaseOptions());
    // Creating the table first keeps the DELETE from failing on a database that exists without it.
    database.execute(createTable);
    database.execute("DELETE FROM edits");
  } catch (const Error& failure) {
    logMessage(LogLevel::warning,
               std::string("library: could not empty the edits table: ") + failure.what());
  }
}

void applyEdits(std::vector<SavedModelRecord>& records,
                const std::map<RecordID, SavedModelRecord>& edits) {
  if (edits.empty()) return;
  for (auto& record : records) {
    const auto found = edits.find(record.id);
    // The row replaces the whole record, not single fields, so a stored edit must carry every
    // field.
    if (found != edits.end()) record = found->second;
  }
}

}  // namespace Tessaria::RecordEdits
