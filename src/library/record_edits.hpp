// The edits table "record-edits.sqlite" beside an account's index: one row per changed record,
// holding the whole record's JSON, laid over the index on every read and emptied whenever the
// index is rewritten as a whole. Readers never create the file.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <vector>

#include "library/saved_model_record.hpp"
#include "platform/sqlite_database.hpp"

namespace Tessaria::RecordEdits {

// Errors of the table's connections carry this key ("library.sqlite").
SQLiteDatabase::Options databaseOptions();

// Whether an item lies at the path of one of the library's databases; one that is no regular
// file throws the SQLiteError an open of it would (SQLite itself would follow a link, and wait
// forever on a named pipe).
bool plainFileExists(const std::filesystem::path& file);

// A connection for reading when the file exists and holds the table; none otherwise. Throws
// SQLiteError when the file exists but cannot be opened, or is no regular file (a link, a named
// pipe or a folder is never opened).
std::unique_ptr<SQLiteDatabase> openIfPresent(const std::filesystem::path& file);
// Whether the table could be read right now: true when the file is missing or another
// connection holds no lock that keeps readers out. Never waits and never creates anything.
bool isReadableNow(const std::filesystem::path& file);
// A read-write connection, creating the file and the table; the same refusal of anything but a
// regular file.
std::unique_ptr<SQLiteDatabase> openWritable(const std::filesystem::path& file);

// Every readable row by record id. A row that is empty, too large or does not decode is skipped
// with a log line: one damaged edit never hides the whole library. Throws SQLiteError.
std::map<RecordID, SavedModelRecord> readEdits(SQLiteDatabase& database);

// Stores the records, replacing their rows, in one transaction.
void storeEdits(SQLiteDatabase& database, const std::vector<SavedModelRecord>& records);

// Empties the table when the file exists; failures are ignored (the rows then repeat the index).
void clearEditsIfPresent(const std::filesystem::path& file);

// Lays the rows over the records with the same id; rows of other ids are ignored.
void applyEdits(std::vector<SavedModelRecord>& records,
                const std::map<RecordID, SavedModelRecord>& edits);

}  // namespace Tessaria::RecordEdits
