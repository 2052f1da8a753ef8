/*
 * Copies a world's database while the game may still be writing it and detects a change by
 * comparing what was seen before and after. makePreviewCopy creates a temporary folder, reads the
 * legacy job id and the journal, copies level.dat and the database, then looks at level.dat and
 * the job id a second time. copyDatabase does the same for the database with stamps. A difference
 * found by these checks ends in one changedWhileReading error.
 */
#include "worlds/bedrock/database_copy.hpp"

#include <system_error>

#include "core/random_uuid.hpp"
#include "core/utf8.hpp"
#include "nbt/java_nbt.hpp"
#include "platform/cancellation.hpp"
#include "platform/confined_files.hpp"
#include "platform/files.hpp"
#include "worlds/bedrock/packs/pack_journal.hpp"
#include "worlds/common/world_error.hpp"

namespace Tessaria {
namespace {

// Only the number of the error is carried over and its category is dropped.
[[noreturn]] void throwPosix(const std::error_code& error) { throw PosixError(error.value()); }

MinecraftNBTError changedWhileReading() {
  return MinecraftNBTError::unsupportedLocalized("worldError.bedrock.changedWhileReading");
}

// A level.dat or job id is small; a larger one is not the game's.
constexpr std::size_t maxLevelDataBytes = 64u << 20;
constexpr std::size_t maxJobIDBytes = 4096;

}  // namespace

// The comparison is case-sensitive: "000006.log" passes by its suffix, while "LOG" and "LOCK"
// match nothing and are neither stamped nor copied.
bool isDatabaseFileName(std::string_view name) {
  return name == "CURRENT" || name.starts_with("MANIFEST-") || name.ends_with(".ldb") ||
         name.ends_with(".sst") || name.ends_with(".log");
}

DatabaseFileStamp databaseFileStamp(const std::filesystem::path& path) {
  std::error_code error;
  // symlink_status looks at the link itself; status would report the type of the file behind it
  // and let a link pass.
  const std::filesystem::file_status status = std::filesystem::symlink_status(path, error);
  if (error) throwPosix(error);
  if (std::filesystem::is_symlink(status) || !std::filesystem::is_regular_file(status)) {
    throwWorldFault(WorldFault::databaseFile);
  }
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (error) throwWorldFault(WorldFault::databaseFile);
  DatabaseFileStamp stamp{static_cast<std::int64_t>(size), std::nullopt};
  const auto modified = std::filesystem::last_write_time(path, error);
  // A time that cannot be read is no failure. Two stamps without a time are then compared by size
  // alone.
  if (!error) stamp.modified = modified;
  return stamp;
}

DatabaseStamps BedrockDatabaseCopy::databaseStamps(const std::filesystem::path& databaseFolder) {
  DatabaseStamps stamps;
  std::error_code error;
  for (std::filesystem::directory_iterator it(databaseFolder, error), end; !error && it != end;
       it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (!isDatabaseFileName(name)) continue;
    stamps.emplace(name, databaseFileStamp(it->path()));
  }
  // A listing failure also ends the loop, so without this check a partial listing would pass for a
  // complete one.
  if (error) throwPosix(error);
  if (!stamps.contains("CURRENT")) {
    throw MinecraftNBTError::unsupportedLocalized("worldError.bedrock.missingCurrent");
  }
  return stamps;
}

void BedrockDatabaseCopy::copyDatabase(const std::filesystem::path& source,
                                       const std::filesystem::path& target,
                                       const std::optional<DatabaseStamps>& expected) {
  // The stamps are taken before the target is created, so a refused source leaves no target folder
  // behind.
  const DatabaseStamps before = expected ? *expected : databaseStamps(source);
  std::error_code error;
  if (!std::filesystem::create_directory(target, error)) {
    // create_directory returns false without an error when the folder already exists, hence the
    // substituted code.
    throwPosix(error ? error : std::make_error_code(std::errc::file_exists));
  }
  for (const auto& [name, stamp] : before) {
    checkCancellation();
    if (!std::filesystem::copy_file(source / name, target / name,
                                    std::filesystem::copy_options::none, error)) {
      throwPosix(error ? error : std::make_error_code(std::errc::io_error));
    }
  }
  // The maps compare names, sizes and times, so an added or removed file counts as much as a grown
  // one.
  if (databaseStamps(source) != before) throw changedWhileReading();
}

std::optional<std::string> readLegacyJobID(const std::filesystem::path& worldFolder) {
  try {
    std::string text = readFileBytes(worldFolder / "behavior_packs" / "tessaria_build" / "job-id.txt",
                                     maxJobIDBytes);
    if (!isValidUTF8(text)) return std::nullopt;
    return text;
  } catch (const Error&) {
    return std::nullopt;
  }
}

BedrockPreviewCopy makePreviewCopy(const MinecraftWorldDescriptor& world) {
  checkCancellation();
  const auto start = std::chrono::steady_clock::now();
  BedrockPreviewCopy copy;
  copy.world = world;
  // The copy owns the folder from here on, so an exception in a later step also removes it.
  copy.directory = BedrockPreviewDirectory::makeTemporaryWorkDirectory();
  const std::filesystem::path& folder = copy.directory->url();
  copy.legacyJobID = readLegacyJobID(world.folderURL);
  copy.journal = BedrockPackJournal::read(world.folderURL);
  std::error_code error;
  if (!std::filesystem::copy_file(world.levelDataURL, folder / "level.dat",
                                  std::filesystem::copy_options::none, error)) {
    throwPosix(error ? error : std::make_error_code(std::errc::io_error));
  }
  BedrockDatabaseCopy::copyDatabase(world.folderURL / "db", folder / "db");
  checkCancellation();
  // The copied bytes are compared with the current file after the database copy, so a rewrite
  // during that copy is noticed too.
  if (readFileBytes(folder / "level.dat", maxLevelDataBytes) !=
      readFileBytes(world.levelDataURL, maxLevelDataBytes)) {
    throw changedWhileReading();
  }
  if (readLegacyJobID(world.folderURL) != copy.legacyJobID) throw changedWhileReading();
  copy.copyMilliseconds =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  return copy;
}

}  // namespace Tessaria
