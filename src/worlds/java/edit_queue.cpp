// Queueing a Java edit, and its undo, as a data pack for the game.
#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>
#include <system_error>

#include "core/random_uuid.hpp"
#include "java/java_state_registry.hpp"
#include "platform/cancellation.hpp"
#include "platform/confined_files.hpp"
#include "platform/files.hpp"
#include "platform/json_depth.hpp"
#include "platform/sha256.hpp"
#include "worlds/common/edit_destination.hpp"
#include "worlds/common/property_list.hpp"
#include "worlds/common/session_lock.hpp"
#include "worlds/common/world_compression.hpp"
#include "worlds/common/world_error.hpp"
#include "worlds/common/world_file_failures.hpp"
#include "worlds/common/world_files.hpp"
#include "worlds/java/chunk_sections.hpp"
#include "worlds/java/java_world_store.hpp"
#include "worlds/java/level_data.hpp"
#include "worlds/java/region_backup_undo.hpp"
#include "worlds/java/region_file.hpp"
#include "worlds/java/undo_pack.hpp"
#include "worlds/java/undo_store.hpp"

namespace Tessaria {
namespace fs = std::filesystem;

namespace {

[[noreturn]] void writeFailed(const char* key) { throw MinecraftWorldError::worldWriteFailed(key); }

bool pathExists(const fs::path& path) {
  std::error_code error;
  return fs::exists(fs::symlink_status(path, error));
}

// The "Data" compound of level.dat (the root when there is none) and its data version.
struct LevelFacts {
  JavaNBTCompound data;
  std::optional<std::int64_t> dataVersion;
};

LevelFacts readLevelFacts(const fs::path& worldFolder) {
  JavaNBTCompound root;
  try {
    root = readCompressedNBTFile(worldFolder / "level.dat");
  } catch (const PosixError& error) {
    // Put there after the world was listed: the refusal says what stands there.
    if (!isNotRegularFileError(error.code())) throw;
    throw MinecraftWorldError::worldWriteFailed("worldSafety.notRegularFile",
                                                {std::string("level.dat"), nonRegularFileKind(worldFolder / "level.dat")});
  }
  LevelFacts facts;
  const JavaNBT* data = root.find("Data");
  facts.data = data != nullptr && data->compoundValue() != nullptr ? *data->compoundValue() : root;
  if (const JavaNBT* version = facts.data.find("DataVersion"))
    facts.dataVersion = version->integerValue();
  return facts;
}

const JavaNBT* disabledPacks(const JavaNBTCompound& data) {
  const JavaNBT* packs = data.find("DataPacks");
  if (packs == nullptr || packs->compoundValue() == nullptr) return nullptr;
  return packs->compoundValue()->find("Disabled");
}

std::optional<std::pair<std::int64_t, std::int64_t>> buildHeight(std::string_view dimensionID) {
  if (dimensionID == "minecraft:overworld") return std::pair<std::int64_t, std::int64_t>{-64, 320};
  if (dimensionID == "minecraft:the_nether" || dimensionID == "minecraft:the_end") {
    return std::pair<std::int64_t, std::int64_t>{0, 256};
  }
  return std::nullopt;
}

// The snapshot's inverse list when its bytes match the recorded digest; none when they do not.
std::optional<std::vector<JavaUndoCell>> verifiedInverseList(const fs::path& snapshotFolder,
                                                             const std::string& digest) {
  const std::string bytes =
      readFileBytes(snapshotFolder / "inverse.plist", PropertyList::maxBytes, FinalLink::refuse);
  if (sha256Hex(bytes) != digest) return std::nullopt;
  return decodeInverseList(bytes);
}

// The stored bookmark of the folder that gives access to the world: its chosen folder's access,
// else the world folder itself.
std::string folderBookmarkFor(const MinecraftWorldDescriptor& world) {
  const fs::path folder = world.javaFolderAccess ? world.javaFolderAccess->url() : world.folderURL;
  const std::optional<FolderBookmark> bookmark = makeFolderBookmark(folder);
  if (!bookmark) throwWorldFault(WorldFault::folderBookmark);
  return encodeFolderBookmark(*bookmark);
}

double secondsOf(WorldTime time) {
  return std::chrono::duration<double>(time.time_since_epoch()).count();
}

// Refuses the edit when the player has moved to another block or dimension since the preview.
void checkPlayerUnchanged(const fs::path& folder, const LevelFacts& level,
                          const MinecraftPlayerSnapshot& expected) {
  const MinecraftPlayerSnapshot now = Tessaria::readPlayer(folder, level.data);
  if (flooredBlockPosition(now.x, now.y, now.z) != flooredBlockPosition(expected.x, expected.y, expected.z) ||
      now.dimensionID != expected.dimensionID) {
    writeFailed("worldError.bedrock.playerChanged");
  }
}

// The edit's targets in the registry's normal states (air for a carve), by chunk, and the
// blocks it places; a target outside the build height is refused.
struct NormalisedChanges {
  JavaEditChanges byChunk;
  CellMap<BlockID> placed;
};

NormalisedChanges normaliseChanges(const JavaEditChanges& changes,
                                   const std::pair<std::int64_t, std::int64_t>& height,
                                   const MinecraftJavaStateRegistry& registry,
                                   const CellMap<BlockID>* carve) {
  NormalisedChanges out;
  for (const auto& [chunk, targets] : changes) {
    CellMap<BlockID>& chunkTargets = out.byChunk[chunk];
    for (const auto [position, block] : targets) {
      if (position.y < height.first || position.y >= height.second)
        writeFailed("worldError.java.buildHeight");
      const BlockID state = carve != nullptr
                                ? BlockID::fromRaw("minecraft:air")
                                : BlockID::fromRaw(registry.normalizedState(block.raw()));
      chunkTargets.insertOrAssign(position, state);
      if (carve == nullptr) out.placed.insertOrAssign(position, state);
    }
  }
  return out;
}

// The stored root of a chunk an edit needs. Refuses a chunk that was never saved with
// "worldError.java.unsavedChunk" and one whose record, stream or compound cannot be read with
// unreadableChunk, both naming the chunk; a region file too large and the file errors pass.
JavaNBTCompound editedChunk(const MinecraftWorldChunkKey& chunk, const fs::path& regions,
                            RegionFileCache& regionFiles) {
  std::optional<JavaNBTCompound> root;
  try {
    root = MinecraftJavaWorldStore::readChunk(chunk.x, chunk.z, regions, regionFiles);
  } catch (const MinecraftWorldError& error) {
    if (error.errorCase() != MinecraftWorldError::Case::malformedNBT || error.exceededBudget()) {
      throw;
    }
    throw MinecraftWorldError::unreadableChunk(chunk.x, chunk.z);
  } catch (const MinecraftNBTError&) {
    throw MinecraftWorldError::unreadableChunk(chunk.x, chunk.z);
  }
  if (!root) {
    throw MinecraftWorldError::worldWriteFailed("worldError.java.unsavedChunk",
                                                {std::int64_t{chunk.x}, std::int64_t{chunk.z}});
  }
  return std::move(*root);
}

// A chunk saved by a newer game than the one that wrote level.dat, for which no table exists, is
// refused as a world of a newer format (the game has begun to upgrade the world). One saved by an
// older game, which the game has not saved again since it upgraded the world, is refused naming
// it: a visit in the game saves it anew.
void ensureEditableChunkVersion(const JavaNBTCompound& chunk, std::int64_t chunkX, std::int64_t chunkZ,
                         std::optional<std::int64_t> levelVersion, const JavaRegistryLookup& registryFor) {
  const JavaNBT* version = chunk.find("DataVersion");
  const std::optional<std::int64_t> chunkVersion =
      version != nullptr ? version->integerValue() : std::nullopt;
  if (!chunkVersion || !levelVersion || *chunkVersion == *levelVersion || registryFor(*chunkVersion) != nullptr) return;
  if (*chunkVersion > *levelVersion) {
    throw MinecraftWorldError::worldWriteFailed("worldError.java.newerChunk", {chunkX, chunkZ});
  }
  throw MinecraftWorldError::worldWriteFailed("worldError.java.olderChunk", {chunkX, chunkZ});
}

// The undo cells of the edit over every chunk it touches, reading each region file once
// (regionFiles keeps them, which the snapshot counts).
std::vector<JavaUndoCell> editCells(const JavaEditChanges& byChunk, const fs::path& world, const fs::path& regions,
                                    const CellMap<MinecraftBlockEntityData>& blockEntities,
                                    const CellMap<BlockID>* carve,
                                    const JavaRegistryLookup& registryFor,
                                    std::optional<std::int64_t> levelVersion,
                                    RegionFileCache& regionFiles) {
  std::vector<JavaUndoCell> cells;
  for (const auto& [chunk, targets] : byChunk) {
    checkCancellation();
    const fs::path regionFile = regions / regionFileName(chunk.x, chunk.z);
    if (!regionFiles.contains(regionFile.string()) && pathExists(regionFile)) {
      std::string bytes;
      try {
        bytes = readWorldFile(regionFile, regionFileLimit);
      } catch (const PosixError& error) {
        if (!isNotRegularFileError(error.code())) throw;
        throw MinecraftWorldError::worldWriteFailed("worldError.java.regionNotFile",
                                                    {regionFileShownName(world, regionFile), nonRegularFileKind(regionFile)});
      }
      // The whole header is checked before any chunk of it is planned; a refusal names the file
      // and what is wrong with it.
      checkEditedRegionHeader(bytes, regionFileShownName(world, regionFile), chunk.x >> 5, chunk.z >> 5);
      regionFiles.emplace(regionFile.string(), std::move(bytes));
    }
    const JavaNBTCompound root = editedChunk(chunk, regions, regionFiles);
    ensureEditableChunkVersion(root, chunk.x, chunk.z, levelVersion, registryFor);
    try {
      MinecraftJavaWorldStore::applyToChunk(
          targets, chunk.x, chunk.z, root, blockEntitiesInChunk(blockEntities, chunk.x, chunk.z),
          carve, [&](JavaUndoCell&& cell) { cells.push_back(std::move(cell)); }, registryFor);
    } catch (const MinecraftWorldError& error) {
      // A block-entity list the preview calls damaged too: the refusal names the chunk as it does.
      if (error.errorCase() != MinecraftWorldError::Case::malformedNBT ||
          error.reason() != WorldFault::blockEntities) {
        throw;
      }
      throw MinecraftWorldError::unreadableChunk(chunk.x, chunk.z);
    }
  }
  return cells;
}

// What the checks and the planning of an edit find in one world folder: its level facts, the
// registry of its data version and the undo cells, with the number of region files read.
struct EditPlan {
  LevelFacts level;
  const MinecraftJavaStateRegistry* registry = nullptr;
  std::vector<JavaUndoCell> cells;
  std::size_t regionCount = 0;
};

// Every refusal of an edit that reads the world and writes nothing, in the order of the queueing:
// the data version, the player, the dimension's build height, the block entities, the pairs, a
// disabled pack, then each chunk's planning.
EditPlan planEdit(const fs::path& folder, const fs::path& regions, const JavaEditChanges& changes,
                  const std::string& dimensionID,
                  const CellMap<MinecraftBlockEntityData>& blockEntities,
                  const CellMap<BlockID>* carve,
                  const std::optional<MinecraftPlayerSnapshot>& expectedPlayer,
                  const JavaRegistryLookup& registryFor) {
  EditPlan plan;
  plan.level = readLevelFacts(folder);
  plan.registry = plan.level.dataVersion ? registryFor(*plan.level.dataVersion) : nullptr;
  if (plan.registry == nullptr) writeFailed("worldError.java.version");
  if (expectedPlayer) checkPlayerUnchanged(folder, plan.level, *expectedPlayer);
  const auto height = buildHeight(dimensionID);
  if (!height) writeFailed("worldError.java.dimensionHeight");

  const NormalisedChanges normalised = normaliseChanges(changes, *height, *plan.registry, carve);
  for (const auto [position, data] : blockEntities) {
    (void)data;
    if (!normalised.placed.contains(position)) writeFailed("worldError.java.orphanedEntity");
  }
  plan.registry->validatePairs(normalised.placed);
  JavaWorldUndoPack::ensureNotDisabled(disabledPacks(plan.level.data));

  RegionFileCache regionFiles;
  plan.cells =
      editCells(normalised.byChunk, folder, regions, blockEntities, carve, registryFor,
                plan.level.dataVersion, regionFiles);
  plan.regionCount = regionFiles.size();
  return plan;
}

fs::path requiredRegionFolder(const fs::path& folder, const std::string& dimensionID) {
  const std::optional<fs::path> regions = regionFolder(folder, dimensionID);
  if (!regions) throw MinecraftWorldError::missingRegionDirectory(dimensionID);
  return *regions;
}

// Thrown out of the preparation when the world the copies would be made from already holds
// every target: nothing is copied and nothing queued.
struct NothingToChange {};

// The undo snapshot of a placement queued for the game.
MinecraftWorldUndoSnapshot placementSnapshot(const MinecraftWorldDescriptor& world,
                                             const fs::path& folder, const std::string& dimensionID,
                                             const std::vector<JavaUndoCell>& cells,
                                             std::size_t regionCount,
                                             const std::optional<WorldUndoModel>& model,
                                             const std::optional<CellSet>& modelCells,
                                             std::int64_t dataVersion) {
  MinecraftWorldUndoSnapshot snapshot;
  snapshot.id = randomUUIDString();
  snapshot.createdAt = std::chrono::system_clock::now();
  snapshot.worldName = world.displayName;
  snapshot.worldPath = folder.string();
  snapshot.dimensionID = dimensionID;
  snapshot.affectedRegionCount = static_cast<std::int64_t>(regionCount);
  snapshot.writtenBlockCount = static_cast<std::int64_t>(cells.size());
  snapshot.folderBookmark = folderBookmarkFor(world);
  snapshot.modelInfo = model;
  if (modelCells) {
    snapshot.outsideCount = static_cast<std::int64_t>(std::count_if(
        cells.begin(), cells.end(),
        [&](const JavaUndoCell& cell) { return !modelCells->contains(cell.position); }));
  }
  snapshot.dataVersion = dataVersion;
  snapshot.preciseCreatedAt = secondsOf(snapshot.createdAt);
  snapshot.gamePlacement = true;
  return snapshot;
}

}  // namespace

JavaEditResult MinecraftJavaWorldStore::applyOffsetEdit(const MinecraftWorldDescriptor& world,
                                                        const BlockGrid& grid,
                                                        const MinecraftPlayerSnapshot& player,
                                                        const std::optional<WorldUndoModel>& model,
                                                        const std::optional<CellSet>& modelCells,
                                                        bool makeCopy) {
  if (grid.blocks.empty()) return {world, 0};
  const V3i origin = flooredBlockPosition(player.x, player.y, player.z);
  JavaEditChanges changes;
  for (const auto [cell, block] : grid.blocks) {
    const V3i position{cell.x + origin.x, cell.y + origin.y, cell.z + origin.z};
    changes[MinecraftWorldChunkKey::ofBlock(position.x, position.z)].insertOrAssign(position,
                                                                                    block);
  }
  CellMap<MinecraftBlockEntityData> entities;
  for (auto& [position, data] :
       offsetBlockEntities(grid.blockEntities, player.x, player.y, player.z)) {
    entities.insertOrAssign(position, std::move(data));
  }
  return applyEdit({.changes = std::move(changes),
                    .world = world,
                    .dimensionID = player.dimensionID,
                    .blockEntities = std::move(entities),
                    .model = model,
                    .modelCells = modelCells,
                    .expectedPlayer = player,
                    .makeCopy = makeCopy});
}

JavaEditResult MinecraftJavaWorldStore::applyEdit(const JavaEditRequest& request) {
  const std::lock_guard actor(actor_);
  const JavaEditChanges& changes = request.changes;
  const MinecraftWorldDescriptor& world = request.world;
  const std::string& dimensionID = request.dimensionID;
  const CellMap<MinecraftBlockEntityData>& blockEntities = request.blockEntities;
  const CellMap<BlockID>* const carve = request.carve ? &*request.carve : nullptr;
  const std::optional<MinecraftPlayerSnapshot>& expectedPlayer = request.expectedPlayer;
  if (changes.empty()) return {world, 0};
  if (world.edition != MinecraftWorldDescriptor::Edition::java)
    writeFailed("worldError.java.registry");
  // An edit settles the undo snapshots that killed ones left, as a scan does.
  JavaUndoStore(environment_.undoStore, environment_.defaults).settleUnfinishedSnapshots();
  const auto plan = [&](const fs::path& folder) {
    return planEdit(folder, requiredRegionFolder(folder, dimensionID), changes, dimensionID,
                    blockEntities, carve, expectedPlayer, environment_.registryFor);
  };
  std::optional<MinecraftWorldEditDestination::Target> prepared;
  try {
    // Before the first job's copies are made, the world they would copy is checked and planned
    // under its lock: an edit refused there, or one that changes nothing, copies nothing.
    prepared = MinecraftWorldEditDestination::prepareJavaTarget(world, [&] {
      if (plan(world.folderURL).cells.empty()) throw NothingToChange{};
    });
  } catch (const NothingToChange&) {
    return {world, 0};
  }
  const MinecraftWorldEditDestination::Target& target = *prepared;
  const fs::path folder = target.world.folderURL;
  return reportingFileFailures(folder, [&]() -> JavaEditResult {
    const fs::path regions = requiredRegionFolder(folder, dimensionID);
    JavaWorldSessionLock lock(folder / "session.lock");
    const JavaUndoStore store(environment_.undoStore, environment_.defaults);
    store.retireFinishedPack(folder);
    const EditPlan edit = planEdit(folder, regions, changes, dimensionID, blockEntities, carve,
                                   expectedPlayer, environment_.registryFor);
    if (edit.cells.empty()) return {target.world, 0};
    if (request.makeCopy) {
      MinecraftWorldEditDestination::createJavaCopy(folder, target.world.displayName,
                                                    MinecraftWorldDescriptor::Edition::java, lock,
                                                    languageCode());
    }
    // The first-use marker's write comes before the job is queued, so that its failure leaves
    // nothing queued; it is named once the job stands.
    std::optional<PendingFirstUseMarker> marker;
    if (target.firstUseMarker) marker.emplace(*target.firstUseMarker);

    MinecraftWorldUndoSnapshot snapshot =
        placementSnapshot(target.world, folder, dimensionID, edit.cells, edit.regionCount,
                          request.model, request.modelCells, *edit.level.dataVersion);
    store.recordNewSnapshot(snapshot, edit.cells, {});
    const JavaWorldUndoPack::Owner owner{snapshot.id, snapshot.id, true};
    try {
      JavaWorldUndoPack::install(edit.cells, owner, dimensionID, *edit.registry,
                                 *edit.level.dataVersion, std::nullopt, folder);
    } catch (...) {
      store.deleteUndoSnapshotFolder(snapshot.id);
      throw;
    }
    try {
      writeFileAtomically(store.snapshotFolder(snapshot.id) / "placed", "");
    } catch (...) {
      // The snapshot stays listed through its job's status without the marker.
    }
    if (marker) marker->commit();
    return {target.world, snapshot.writtenBlockCount};
  });
}

void MinecraftJavaWorldStore::queueUndoPack(const MinecraftWorldUndoSnapshot& snapshot,
                                            bool makeCopy) {
  const std::lock_guard actor(actor_);
  queueUndoPackLocked(snapshot, makeCopy);
}

void MinecraftJavaWorldStore::queueUndoPackLocked(const MinecraftWorldUndoSnapshot& snapshot,
                                                  bool makeCopy) {
  reportingFileFailures(fs::path(snapshot.worldPath), [&] {
    const JavaUndoStore store(environment_.undoStore, environment_.defaults);
    const SnapshotFolderAccess access(snapshot, environment_.defaults);
    const fs::path world = snapshotWorldFolder(snapshot);
    const fs::path snapshotFolder = store.snapshotFolder(snapshot.id);
    ensureNotBackupOrPlayCopy(world);
    JavaWorldSessionLock lock(world / "session.lock");
    JavaWorldUndoPack::removeRemnant(world);
    // A pack folder that is no job of ours is named before anything asks after a job.
    (void)JavaWorldUndoPack::installedOwner(world);
    if (snapshot.gamePlacement.value_or(false) &&
        store.undoPackStatus(snapshot) != JavaWorldUndoPack::Status::ready) {
      writeFailed("settings.worldUndo.javaPending");
    }
    store.retireFinishedPack(world);
    const std::vector<MinecraftWorldUndoSnapshot> snapshots = store.listUndoSnapshots();
    const auto newest = std::find_if(snapshots.begin(), snapshots.end(), [&](const auto& s) {
      return s.worldPath == snapshot.worldPath;
    });
    if (newest == snapshots.end() || newest->id != snapshot.id)
      writeFailed("worldError.bedrock.undoHistory");
    if (!buildHeight(snapshot.dimensionID)) writeFailed("worldError.bedrock.undoHistory");

    const LevelFacts level = readLevelFacts(world);
    if (!level.dataVersion ||
        (snapshot.dataVersion && *snapshot.dataVersion != *level.dataVersion)) {
      writeFailed("worldError.java.version");
    }
    const MinecraftJavaStateRegistry* registry = environment_.registryFor(*level.dataVersion);
    if (registry == nullptr) writeFailed("worldError.java.version");
    JavaWorldUndoPack::ensureNotDisabled(disabledPacks(level.data));

    std::vector<JavaUndoCell> cells;
    if (snapshot.inverseSHA256) {
      auto verified = verifiedInverseList(snapshotFolder, *snapshot.inverseSHA256);
      if (!verified) writeFailed("worldError.java.backupDamaged");
      cells = std::move(*verified);
    } else {
      cells = undoCellsFromRegionBackups(snapshot, *registry, environment_.undoStore);
      store.writeUndoSnapshot(snapshot, cells, *level.dataVersion);
    }
    if (cells.empty() || static_cast<std::int64_t>(cells.size()) != snapshot.writtenBlockCount)
      throwWorldFault(WorldFault::undoCellCount);
    store.keepWrittenPrefix(snapshot, cells);
    if (makeCopy) {
      MinecraftWorldEditDestination::createJavaCopy(world, snapshot.worldName,
                                                    MinecraftWorldDescriptor::Edition::java, lock,
                                                    languageCode());
    }
    const JavaWorldUndoPack::Owner owner{snapshot.id, randomUUIDString(), std::nullopt};
    JavaWorldUndoPack::install(cells, owner, snapshot.dimensionID, *registry, *level.dataVersion,
                               store.interruptedPage(snapshot.id), world);
  });
}

std::string MinecraftJavaWorldStore::restoreUndoSnapshot(const MinecraftWorldUndoSnapshot& snapshot,
                                                         bool makeCopy) {
  const std::lock_guard actor(actor_);
  return reportingFileFailures(fs::path(snapshot.worldPath), [&]() -> std::string {
    const JavaUndoStore store(environment_.undoStore, environment_.defaults);
    const SnapshotFolderAccess access(snapshot, environment_.defaults);
    const fs::path world = snapshotWorldFolder(snapshot);
    MinecraftWorldDescriptor source;
    source.id = world.string();
    source.displayName = snapshot.worldName;
    source.folderURL = world;
    source.levelDataURL = world / "level.dat";
    // The undo carried into a play copy: the cells of the snapshot as the world holds them.
    struct CarriedUndo {
      std::vector<JavaUndoCell> cells;
      std::int64_t dataVersion = 0;
      std::optional<std::int64_t> interruptedPage;
    };
    const auto carriedUndo = [&]() -> CarriedUndo {
      const std::vector<MinecraftWorldUndoSnapshot> snapshots = store.listUndoSnapshots();
      const auto newest = std::find_if(snapshots.begin(), snapshots.end(), [&](const auto& s) {
        return s.worldPath == snapshot.worldPath &&
               store.undoPackStatus(s) != JavaWorldUndoPack::Status::done;
      });
      if (newest == snapshots.end() || newest->id != snapshot.id)
        writeFailed("worldError.bedrock.newerJob");
      const LevelFacts level = readLevelFacts(world);
      if (!level.dataVersion ||
          (snapshot.dataVersion && *snapshot.dataVersion != *level.dataVersion)) {
        throwWorldFault(WorldFault::undoDataVersion);
      }
      const MinecraftJavaStateRegistry* registry = environment_.registryFor(*level.dataVersion);
      if (registry == nullptr) throwWorldFault(WorldFault::undoRegistry);

      const fs::path sourceFolder = store.snapshotFolder(snapshot.id);
      std::vector<JavaUndoCell> cells;
      if (snapshot.inverseSHA256) {
        auto verified = verifiedInverseList(sourceFolder, *snapshot.inverseSHA256);
        if (!verified) throwWorldFault(WorldFault::undoBackup);
        cells = std::move(*verified);
      } else {
        cells = undoCellsFromRegionBackups(snapshot, *registry, environment_.undoStore);
      }
      if (cells.empty() || static_cast<std::int64_t>(cells.size()) != snapshot.writtenBlockCount)
        throwWorldFault(WorldFault::undoCellCount);
      // The copy is made from the world as it is: a stopped placement put only its written
      // prefix there, and the new snapshot undoes exactly that.
      store.keepWrittenPrefix(snapshot, cells);
      const std::optional<std::int64_t> interruptedPage = store.interruptedPage(snapshot.id);
      return {std::move(cells), *level.dataVersion, interruptedPage};
    };
    // Before the first job's copies are made, the undo is checked on the world they would copy:
    // an undo refused there copies nothing.
    const MinecraftWorldEditDestination::Target target =
        MinecraftWorldEditDestination::prepareJavaTarget(source, [&] { carriedUndo(); });
    // The first-use marker's write comes before the job is queued, so that its failure leaves
    // nothing queued; it is named once the job stands.
    std::optional<PendingFirstUseMarker> marker;
    if (target.firstUseMarker) marker.emplace(*target.firstUseMarker);
    if (target.world.id == source.id) {
      queueUndoPackLocked(snapshot, makeCopy);
      if (marker) marker->commit();
      return target.world.displayName;
    }

    JavaWorldSessionLock lock(world / "session.lock");
    const CarriedUndo undo = carriedUndo();
    const std::vector<JavaUndoCell>& cells = undo.cells;
    const std::optional<std::int64_t>& interruptedPage = undo.interruptedPage;

    MinecraftWorldUndoSnapshot carried;
    carried.id = randomUUIDString();
    carried.createdAt = std::chrono::system_clock::now();
    carried.worldName = target.world.displayName;
    carried.worldPath = target.world.folderURL.string();
    carried.dimensionID = snapshot.dimensionID;
    carried.affectedRegionCount = snapshot.affectedRegionCount;
    carried.writtenBlockCount = static_cast<std::int64_t>(cells.size());
    carried.folderBookmark = folderBookmarkFor(target.world);
    carried.modelInfo = snapshot.modelInfo;
    carried.outsideCount = snapshot.outsideCount;
    carried.dataVersion = undo.dataVersion;
    carried.preciseCreatedAt = secondsOf(carried.createdAt);
    carried.gamePlacement = false;
    std::vector<std::pair<std::string, std::string>> extraFiles{{"placed", ""}};
    if (interruptedPage)
      extraFiles.emplace_back("interrupted-page.json", std::to_string(*interruptedPage));
    store.recordNewSnapshot(carried, cells, extraFiles);
    try {
      queueUndoPackLocked(carried, makeCopy);
    } catch (...) {
      store.deleteUndoSnapshotFolder(carried.id);
      throw;
    }
    lock.release();
    if (marker) marker->commit();
    return target.world.displayName;
  });
}

}  // namespace Tessaria
