// Private copies of a Bedrock world's database: file stamps (size and modification time) taken
// before and after a plain file copy turn a change by the game during the copy into
// "worldError.bedrock.changedWhileReading"; the preview copy adds "level.dat", the journal in
// force and the job id of the older shared build pack, in a temporary folder of its own.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "worlds/bedrock/bedrock_level_db.hpp"
#include "worlds/common/world_descriptor.hpp"

namespace Tessaria {

struct DatabaseFileStamp {
  std::int64_t size = 0;
  std::optional<std::filesystem::file_time_type> modified;
  bool operator==(const DatabaseFileStamp&) const = default;
};

using DatabaseStamps = std::map<std::string, DatabaseFileStamp>;

// True for "CURRENT", "MANIFEST-…" and names ending in ".ldb", ".sst" or ".log".
bool isDatabaseFileName(std::string_view name);

// The stamp of a file that must be a regular file and no symbolic link
// (MinecraftWorldError::malformed otherwise); PosixError when it cannot be read.
DatabaseFileStamp databaseFileStamp(const std::filesystem::path& path);

namespace BedrockDatabaseCopy {

// The stamps of the database files in `databaseFolder`. Throws PosixError for a listing failure,
// MinecraftWorldError::malformed for a database file that is no regular file or a link, and
// MinecraftNBTError::unsupported ("worldError.bedrock.missingCurrent") without "CURRENT".
DatabaseStamps databaseStamps(const std::filesystem::path& databaseFolder);

// Copies the database files of `source` into `target`, a new folder (its parent must exist),
// checking cancellation between files; `expected` are stamps taken earlier (taken now when
// absent). Throws "worldError.bedrock.changedWhileReading" when the stamps after the copy differ.
void copyDatabase(const std::filesystem::path& source, const std::filesystem::path& target,
                  const std::optional<DatabaseStamps>& expected = std::nullopt);

}  // namespace BedrockDatabaseCopy

// The copy the placement screen reads and plans against.
struct BedrockPreviewCopy {
  MinecraftWorldDescriptor world;
  std::shared_ptr<BedrockPreviewDirectory> directory;  // holds "level.dat" and "db"
  std::optional<std::string> legacyJobID;
  BedrockJournalOverlay journal;
  double copyMilliseconds = 0;
};

// The job id in "behavior_packs/tessaria_build/job-id.txt" of a world, none when the file is
// missing, unreadable or not UTF-8.
std::optional<std::string> readLegacyJobID(const std::filesystem::path& worldFolder);

// Copies "level.dat" and the database of `world` into a new temporary folder and reads the
// journal in force. Throws "worldError.bedrock.changedWhileReading" when the database, "level.dat"
// or the legacy job id changed meanwhile, the errors of the steps, and CancellationError. A
// failure leaves no folder behind.
BedrockPreviewCopy makePreviewCopy(const MinecraftWorldDescriptor& world);

}  // namespace Tessaria
