// Reading an account's index: the records of "downloads.json" with the edits table laid over
// them, repaired against what lies in the Downloads folder (interrupted deletions finished or
// undone, missing files dropped, moved files re-rooted, archives without a record adopted,
// duplicates dropped), and the rewrite of the index when the repair changed it. An index that
// does not decode is set aside under a new name before anything replaces it.
#pragma once

#include <chrono>
#include <exception>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "library/active_staging.hpp"
#include "library/library_folders.hpp"
#include "library/saved_model_record.hpp"

namespace Tessaria::LibraryIndex {

struct ReadResult {
  std::vector<SavedModelRecord> records;
  // Where an undecodable index was kept ("downloads.json.unreadable-<time>").
  std::optional<std::filesystem::path> setAsideIndex;
};

// The largest archive the read decodes to adopt it.
inline constexpr std::size_t maxAdoptedArchiveBytes = std::size_t{512} << 20;

// Runs on the library's index thread. The staging folders of `staging` are left alone, and
// covers without their archive stay while any is registered (a save may be about to place it).
// Throws CancellationError when `stop` is requested (checked per entry), and Error for an index
// file or folder that cannot be read.
ReadResult readIndex(const LibraryLocation& location, std::string_view languageCode,
                     const ActiveStaging& staging, std::stop_token stop = {});

// How long a read waits in all for an edits store that another connection has locked.
inline constexpr std::chrono::milliseconds lockPatience{3000};

// readIndex, run again while the edits store is locked by another connection, until
// `lockPatience` has passed; then the lock's SQLiteError is thrown. Nothing of the folder is
// changed before the store has been read, so an attempt that meets the lock leaves no trace.
ReadResult readIndexPatiently(const LibraryLocation& location, std::string_view languageCode,
                              const ActiveStaging& staging, std::stop_token stop = {});
// Whether a read failed only because another connection held the edits store's lock.
bool failedOnLock(const std::exception_ptr& failure);
// Waits until the edits store can be read (checked every quarter of a second); false when
// `stop` ends the wait first.
bool waitForEditsStore(const LibraryLocation& location, std::stop_token stop);

// The index text written atomically, then the edits table emptied (its rows are in the text).
void writeIndex(const LibraryLocation& location, const std::vector<SavedModelRecord>& records);
// The same for text already encoded.
void writeIndexText(const LibraryLocation& location, std::string_view text);

// The records of any account's index with its edits laid over them; nothing else is looked at
// or written. Throws for a missing or undecodable index.
std::vector<SavedModelRecord> readAccountRecords(const std::filesystem::path& indexFile);

}  // namespace Tessaria::LibraryIndex
