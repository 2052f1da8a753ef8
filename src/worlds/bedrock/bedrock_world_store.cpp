#include "worlds/bedrock/bedrock_world_store.hpp"

#include <set>
#include <system_error>

#include "platform/cancellation.hpp"
#include "worlds/bedrock/area_read.hpp"
#include "worlds/bedrock/bedrock_database_error.hpp"
#include "worlds/bedrock/edit_capture.hpp"
#include "worlds/bedrock/edit_job.hpp"
#include "worlds/bedrock/job_keys.hpp"
#include "worlds/bedrock/live_terrain.hpp"
#include "worlds/bedrock/pack_journal.hpp"
#include "worlds/bedrock/undo_requests.hpp"

namespace tessaria {

MinecraftBedrockWorldStore::MinecraftBedrockWorldStore(BedrockEditServices services)
    : services_(std::move(services)) {}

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
  return tessaria::makePreviewCopy(world);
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
  return tessaria::carve(shape, origin, quarterTurns, snapshot);
}

void MinecraftBedrockWorldStore::setEditServices(BedrockEditServices services) {
  const std::lock_guard lock(mutex_);
  services_ = std::move(services);
}

const BedrockEditServices& MinecraftBedrockWorldStore::editServices() const {
  if (!services_.prepareTarget || !services_.createCopy) throw MinecraftNBTError::malformed();
  return services_;
}

BedrockEditTarget MinecraftBedrockWorldStore::submitEdit(const BedrockCapturedEdit& edit,
                                                         const BedrockAreaEnvironment& snapshot,
                                                         bool keepCopy) {
  const std::lock_guard lock(mutex_);
  return tessaria::submitEdit(edit, snapshot, keepCopy, editServices());
}

std::pair<BedrockUndoOutcome, MinecraftWorldDescriptor> MinecraftBedrockWorldStore::requestUndo(
    const SettingsUndoEntry& entry, bool makeCopy) {
  const std::lock_guard lock(mutex_);
  return tessaria::requestUndo(entry, makeCopy, editServices());
}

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

}  // namespace

std::vector<MinecraftBedrockWorldStore::SettingsUndoEntry> MinecraftBedrockWorldStore::undoHistory(
    const MinecraftWorldDescriptor& world) {
  const std::lock_guard lock(mutex_);
  std::error_code error;
  if (!std::filesystem::exists(std::filesystem::symlink_status(world.folderURL / "behavior_packs", error))) {
    return {};
  }
  const DatabaseStamps databaseStamps = BedrockDatabaseCopy::databaseStamps(world.folderURL / "db");
  DatabaseStamps stamps = databaseStamps;
  for (const char* name : {BedrockPackJournal::fileName, BedrockPackJournal::registrationFileName}) {
    const std::filesystem::path path = world.folderURL / name;
    if (std::filesystem::exists(std::filesystem::symlink_status(path, error))) {
      stamps[name] = databaseFileStamp(path);
    }
  }
  if (const auto cached = settingsHistoryCache_.find(world.id);
      cached != settingsHistoryCache_.end() && cached->second.name == world.displayName &&
      cached->second.files == stamps) {
    return cached->second.entries;
  }

  const auto directory = BedrockPreviewDirectory::makeTemporaryWorkDirectory();
  ++historyCopies_;
  BedrockDatabaseCopy::copyDatabase(world.folderURL / "db", directory->url() / "db", databaseStamps);
  OpenCopy copy{BedrockLevelDB::open(directory->url() / "db")};
  BedrockLevelDB& db = *copy.db;
  db.journal = BedrockPackJournal::read(world.folderURL);

  std::vector<SettingsUndoEntry> entries;
  const BedrockLatestEdit latest = BedrockUndo::latestEffectiveEdit(db);
  std::optional<std::string> id = latest.currentID;
  std::set<std::string> visited;
  while (id) {
    checkCancellation();
    if (!visited.insert(*id).second) throw MinecraftNBTError::malformed();
    const BedrockUndoHeader header = BedrockUndo::loadHeader(*id, db);
    const std::optional<std::string> state = BedrockJobs::jobState(*id, db);
    SettingsUndoEntry entry;
    entry.world = world;
    entry.editID = *id;
    entry.createdAt = header.createdAt;
    entry.modelInfo = header.modelInfo;
    entry.blockCount = header.blockCount;
    entry.outsideCount = header.outsideCount;
    if (state == BedrockJobState::done && header.hasLiveCells) {
      if (!*header.hasLiveCells) {
        entry.countsAreExact = true;
      } else {
        BedrockUndoRecord record = BedrockUndo::loadRecord(*id, db);
        bool captured = true;
        try {
          BedrockUndo::applyUndoBackup(record, *id, db);
        } catch (const MinecraftNBTError&) {
          captured = false;  // the counts stay the header's, not exact
        } catch (const BedrockDatabaseError&) {
          captured = false;
        }
        if (captured) {
          std::int64_t changed = 0;
          std::int64_t outside = 0;
          for (const BedrockUndoCell& cell : record.cells) {
            if (!cell.changes()) continue;
            ++changed;
            if (cell.outsideModel.value_or(false)) ++outside;
          }
          entry.blockCount = changed;
          if (header.outsideCount) entry.outsideCount = outside;
          entry.countsAreExact = true;
        }
      }
    }
    entry.isLatest = *id == latest.currentID;
    entry.inverseID = header.inverseID;
    entry.discardsJob = entry.isLatest && latest.currentState &&
                        bedrockStateDiscardsJob(*latest.currentState);
    entries.push_back(std::move(entry));
    id = header.parent;
  }
  settingsHistoryCache_[world.id] = CachedHistory{world.displayName, stamps, entries};
  return entries;
}

}  // namespace tessaria
