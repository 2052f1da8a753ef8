/*
 * Puts one mutex in front of the work on Bedrock worlds: the operations take the lock and hand
 * over to free functions that copy, read, capture, submit or undo. Edits and undos also need the
 * services given at construction or through setEditServices. The undo history is read from a
 * temporary copy of the database and cached per world until the world's display name or the stamps
 * of its files change.
 */
#include "worlds/bedrock/bedrock_world_store.hpp"

#include <set>
#include <system_error>

#include "platform/cancellation.hpp"
#include "worlds/bedrock/bedrock_database_error.hpp"
#include "worlds/bedrock/capture/area_read.hpp"
#include "worlds/bedrock/capture/edit_capture.hpp"
#include "worlds/bedrock/capture/live_terrain.hpp"
#include "worlds/bedrock/jobs/edit_job.hpp"
#include "worlds/bedrock/jobs/job_keys.hpp"
#include "worlds/bedrock/packs/pack_journal.hpp"
#include "worlds/bedrock/undo/undo_requests.hpp"
#include "worlds/common/world_error.hpp"
#include "worlds/common/world_file_failures.hpp"

namespace Tessaria {

MinecraftBedrockWorldStore::MinecraftBedrockWorldStore(BedrockEditServices services)
    : services_(std::move(services)) {}

// Compares whole words, so a state outside this list, "done" or an unknown one included, answers
// false. readHistory uses it to mark the latest entry.
bool bedrockStateDiscardsJob(std::string_view state) noexcept {
  namespace S = BedrockJobState;
  for (const std::string_view word :
       {S::pending, S::loading, S::checking, S::restored, S::conflict, S::protectedTerrain,
        S::loadFailed, S::checkFailed, S::failed, S::undoPending, S::undoFailed}) {
    if (state == word) return true;
  }
  return false;
}

MinecraftBedrockWorldStore::PreviewCopy MinecraftBedrockWorldStore::makePreviewCopy(
    const MinecraftWorldDescriptor& world) {
  const std::lock_guard lock(mutex_);
  // The qualification is needed: inside this method the bare name would find the member itself and
  // not the free function.
  return Tessaria::makePreviewCopy(world);
}

BedrockAreaRead MinecraftBedrockWorldStore::readArea(const PreviewCopy& copy, std::int64_t radius,
                                                    const BedrockAreaExpansion& expansion,
                                                    const V3i& modelSize, bool includeCopyTime) {
  const std::lock_guard lock(mutex_);
  return readBedrockArea(copy, radius, expansion, modelSize, includeCopyTime);
}

BedrockCapturedEdit MinecraftBedrockWorldStore::capturePlacement(const BlockGrid& grid,
                                                                 const BedrockAreaEnvironment& snapshot) {
  const std::lock_guard lock(mutex_);
  return captureEdit(grid, snapshot, BedrockWorldEditMode::place);
}

BedrockCapturedEdit MinecraftBedrockWorldStore::carve(const WorldCarveShape& shape, const V3i& origin,
                                                      std::int64_t quarterTurns,
                                                      const BedrockAreaEnvironment& snapshot) {
  const std::lock_guard lock(mutex_);
  return Tessaria::carve(shape, origin, quarterTurns, snapshot);
}

// Waits for a running edit or undo, which works with a reference to services_ and must not have it
// replaced underneath.
void MinecraftBedrockWorldStore::setEditServices(BedrockEditServices services) {
  const std::lock_guard lock(mutex_);
  services_ = std::move(services);
}

// Both functions must be set, otherwise the call throws. Previews, reads and captures do not come
// through here and work without them. It takes no lock itself; submitEdit and requestUndo call it
// while holding theirs.
const BedrockEditServices& MinecraftBedrockWorldStore::editServices() const {
  if (!services_.prepareTarget || !services_.createCopy) throwWorldFault(WorldFault::noEditServices);
  return services_;
}

BedrockEditTarget MinecraftBedrockWorldStore::submitEdit(const BedrockCapturedEdit& edit,
                                                         const BedrockAreaEnvironment& snapshot,
                                                         bool keepCopy) {
  const std::lock_guard lock(mutex_);
  return Tessaria::submitEdit(edit, snapshot, keepCopy, editServices());
}

std::pair<BedrockUndoOutcome, MinecraftWorldDescriptor> MinecraftBedrockWorldStore::requestUndo(
    const SettingsUndoEntry& entry, bool makeCopy) {
  const std::lock_guard lock(mutex_);
  // The services are looked up inside the lambda, so a fault for missing ones is raised within
  // reportingFileFailures too.
  return reportingFileFailures(entry.world.folderURL,
                               [&] { return Tessaria::requestUndo(entry, makeCopy, editServices()); });
}

// Counts the database copies undoHistory has started; an answer from the cache leaves the number
// as it is.
std::size_t MinecraftBedrockWorldStore::historyCopyCount() const {
  const std::lock_guard lock(mutex_);
  return historyCopies_;
}

namespace {

// Closes the database on every way out.
struct OpenCopy {
  std::unique_ptr<BedrockLevelDB> db;
  ~OpenCopy() {
    if (db) db->close();
  }
};

using SettingsUndoEntry = MinecraftBedrockWorldStore::SettingsUndoEntry;

// The stamps the cached history is valid for: the database's files and the pack journal and
// registration where they exist.
DatabaseStamps historyStamps(const MinecraftWorldDescriptor& world, const DatabaseStamps& databaseStamps) {
  std::error_code error;
  DatabaseStamps stamps = databaseStamps;
  for (const char* name : {BedrockPackJournal::fileName, BedrockPackJournal::registrationFileName}) {
    const std::filesystem::path path = world.folderURL / name;
    // A file that is absent adds no stamp, so its later appearance or removal changes the map and
    // makes the cached history stale.
    if (std::filesystem::exists(std::filesystem::symlink_status(path, error))) {
      stamps[name] = databaseFileStamp(path);
    }
  }
  return stamps;
}

// The exact counts of a finished edit: the header's where no cell met live terrain, else those
// of the record with its undo backup applied; the header's stand (not exact) where the backup
// cannot be applied.
void setExactCounts(SettingsUndoEntry& entry, const BedrockUndoHeader& header, const std::string& id,
                    BedrockLevelDB& db) {
  // Dereferenced without a test: the caller must have checked that hasLiveCells is set, as
  // readHistory does.
  if (!*header.hasLiveCells) {
    entry.countsAreExact = true;
    return;
  }
  // Stands outside the try block on purpose of scope: a record that cannot be loaded fails the
  // whole history, while a backup that cannot be applied only leaves the counts inexact.
  BedrockUndoRecord record = BedrockUndo::loadRecord(id, db);
  try {
    BedrockUndo::applyUndoBackup(record, id, db);
  } catch (const MinecraftNBTError&) {
    return;  // the counts stay the header's, not exact
  } catch (const MinecraftWorldError&) {
    return;
  } catch (const BedrockDatabaseError&) {
    return;
  }
  std::int64_t changed = 0;
  std::int64_t outside = 0;
  for (const BedrockUndoCell& cell : record.cells) {
    // Of ten cells with two unchanged and three of the others outside the model, blockCount
    // becomes 8 and outsideCount 3. A cell that does not say where it lies counts as inside.
    if (!cell.changes()) continue;
    ++changed;
    if (cell.outsideModel.value_or(false)) ++outside;
  }
  entry.blockCount = changed;
  // A header without an outside count keeps it unset, so no number appears that the edit never
  // recorded.
  if (header.outsideCount) entry.outsideCount = outside;
  entry.countsAreExact = true;
}

// The history from the latest effective edit back through its parents; a loop is refused.
std::vector<SettingsUndoEntry> readHistory(const MinecraftWorldDescriptor& world, BedrockLevelDB& db) {
  std::vector<SettingsUndoEntry> entries;
  const BedrockLatestEdit latest = BedrockUndo::latestEffectiveEdit(db);
  std::optional<std::string> id = latest.currentID;
  std::set<std::string> visited;
  while (id) {
    checkCancellation();
    // With parents A, B, A the second insertion of A fails and the fault is thrown; without this
    // test the walk would never end.
    if (!visited.insert(*id).second) throwWorldFault(WorldFault::jobHistory);
    const BedrockUndoHeader header = BedrockUndo::loadHeader(*id, db);
    const std::optional<std::string> state = BedrockJobs::jobState(*id, db);
    SettingsUndoEntry entry;
    entry.world = world;
    entry.editID = *id;
    entry.createdAt = header.createdAt;
    entry.modelInfo = header.modelInfo;
    entry.blockCount = header.blockCount;
    entry.outsideCount = header.outsideCount;
    // Other states, and headers that do not tell whether live terrain was met, keep the header's
    // counts.
    if (state == BedrockJobState::done && header.hasLiveCells) setExactCounts(entry, header, *id, db);
    entry.isLatest = *id == latest.currentID;
    entry.inverseID = header.inverseID;
    // currentState belongs to the latest edit alone, so older entries are never marked.
    entry.discardsJob = entry.isLatest && latest.currentState &&
                        bedrockStateDiscardsJob(*latest.currentState);
    entries.push_back(std::move(entry));
    id = header.parent;
  }
  return entries;
}

}  // namespace

std::vector<MinecraftBedrockWorldStore::SettingsUndoEntry> MinecraftBedrockWorldStore::undoHistory(
    const MinecraftWorldDescriptor& world) {
  const std::lock_guard lock(mutex_);
  // A world without job packs has no history; one whose folder cannot be looked into fails.
  if (!existsAt(world.folderURL / "behavior_packs")) return {};
  // Taken once and used for both the cache comparison and the copy, so the cached entries and the
  // copied files refer to the same stamps.
  const DatabaseStamps databaseStamps = BedrockDatabaseCopy::databaseStamps(world.folderURL / "db");
  const DatabaseStamps stamps = historyStamps(world, databaseStamps);
  // The name is compared as well because every cached entry carries the descriptor, and a renamed
  // world would otherwise show its old name.
  if (const auto cached = settingsHistoryCache_.find(world.id);
      cached != settingsHistoryCache_.end() && cached->second.name == world.displayName &&
      cached->second.files == stamps) {
    return cached->second.entries;
  }

  const auto directory = BedrockPreviewDirectory::makeTemporaryWorkDirectory();
  ++historyCopies_;
  BedrockDatabaseCopy::copyDatabase(world.folderURL / "db", directory->url() / "db", databaseStamps);
  // Declared after `directory` and so destroyed before it: the database is closed before the work
  // directory's owner goes, also when readHistory throws.
  OpenCopy copy{BedrockLevelDB::open(directory->url() / "db")};
  BedrockLevelDB& db = *copy.db;
  // Only "db" was copied, so the journal comes from the world's own folder; it has to be in place
  // before readHistory uses the database.
  db.journal = BedrockPackJournal::read(world.folderURL);
  std::vector<SettingsUndoEntry> entries = readHistory(world, db);
  // Reached only when the whole history was read, so a failed or cancelled read is not cached.
  settingsHistoryCache_[world.id] = CachedHistory{world.displayName, stamps, entries};
  return entries;
}

}  // namespace Tessaria
