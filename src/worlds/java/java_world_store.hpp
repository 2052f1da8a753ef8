// The program's access to the Java worlds on this machine: finding them in the launchers' save
// folders and in one folder the user chose, turning a world folder into a list entry, the player
// of a world, its chunks, and the blocks of an area. It never writes a world.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/block_entity_data.hpp"
#include "core/block_grid.hpp"
#include "core/block_id.hpp"
#include "core/cell_map.hpp"
#include "core/geometry.hpp"
#include "nbt/java_nbt.hpp"
#include "worlds/common/world_descriptor.hpp"
#include "worlds/common/world_undo_model.hpp"

namespace Tessaria {

class UserDefaults;
struct JavaUndoCell;
struct MinecraftJavaStateRegistry;
struct MinecraftWorldUndoSnapshot;

// The state table of a data version, or null when there is none.
using JavaRegistryLookup = std::function<const MinecraftJavaStateRegistry*(std::int64_t)>;

// The target blocks of an edit by world position, grouped by chunk column.
using JavaEditChanges = std::unordered_map<MinecraftWorldChunkKey, CellMap<BlockID>>;

// The world an edit was queued into (the chosen world or its play copy) and the number of blocks
// the game will change (0 when nothing changes and nothing was queued).
struct JavaEditResult {
  MinecraftWorldDescriptor world;
  std::int64_t count = 0;
};

// One edit for MinecraftJavaWorldStore::applyEdit: the target blocks by world position, where
// they go, and how the edit is checked and recorded.
struct JavaEditRequest {
  JavaEditChanges changes{};
  MinecraftWorldDescriptor world{};
  std::string dimensionID{};
  // The model's block entities by world position.
  CellMap<MinecraftBlockEntityData> blockEntities{};
  // A carve: every target becomes air, and this map holds the block the preview showed at each.
  std::optional<CellMap<BlockID>> carve{};
  // What the undo history shows of the edit.
  std::optional<WorldUndoModel> model{};
  std::optional<CellSet> modelCells{};
  // The player the preview was made for: one who moved since refuses the edit.
  std::optional<MinecraftPlayerSnapshot> expectedPlayer{};
  // A checkpoint copy first, made only when some block changes.
  bool makeCopy = false;
};

// The bytes of the region files one operation has read, by path: each file is read once and shared
// by all its chunks. Belongs to one operation and is never shared between threads.
using RegionFileCache = std::unordered_map<std::string, std::string>;

// The blocks of an area in world coordinates, the chunks that were found, and the chunks that are
// stored but could not be read (a damaged record, stream or compound, sectors another chunk
// claims, or another chunk's data); those hold no blocks in the grid.
struct JavaAreaRead {
  BlockGrid grid;
  std::unordered_set<MinecraftWorldChunkKey> chunks;
  std::unordered_set<MinecraftWorldChunkKey> damaged;
};

// Every call reads the disk afresh; calls run one at a time (the store serialises them), and long
// ones check the running task's cancellation once per candidate folder or chunk.
class MinecraftJavaWorldStore {
 public:
  // Where the store looks: the home folder, the XDG data home, and the user defaults that keep the
  // chosen folder's bookmark.
  struct Environment {
    std::filesystem::path home;
    std::filesystem::path dataHome;
    UserDefaults* defaults = nullptr;
    // The folder of the undo snapshots; javaUndoStoreFolder() when empty.
    std::filesystem::path undoStore{};
    // The state tables by data version; MinecraftJavaStateRegistry::registry when empty.
    JavaRegistryLookup registryFor{};
    // The user's language for the texts the store writes into worlds (the names of checkpoint
    // copies); English when empty.
    std::function<std::string()> languageCode{};

    // $HOME, $XDG_DATA_HOME (else ~/.local/share), the run's user defaults (which must outlive
    // the store), the undo store, the loaded state tables and the language chosen in those
    // defaults.
    static Environment current(UserDefaults& defaults);
  };

  explicit MinecraftJavaWorldStore(Environment environment);
  // The state tables the store writes with (never empty).
  const JavaRegistryLookup& registryFor() const noexcept { return environment_.registryFor; }

  // The worlds of the chosen folder (first) and of the launcher folders, each world once, sorted by
  // worldDescriptorPrecedes. Throws only CancellationError.
  std::vector<MinecraftWorldDescriptor> discoverWorlds();

  // The worlds of a folder the user chose, each carrying `access`: the folder itself when it holds
  // level.dat, else the entries of its "saves" folder when there is one, else its own entries.
  // Worlds whose level.dat cannot be read are left out. Sorted by worldDescriptorPrecedesInFolder.
  std::vector<MinecraftWorldDescriptor> worlds(
      const std::shared_ptr<const MinecraftWorldDescriptor::FolderAccess>& access);

  // A folder the user picked: its worlds (as worlds(inFolder:)) with a fresh access; the folder's
  // bookmark replaces the saved one only when at least one world was found, so a folder without
  // worlds leaves the old choice in place. Throws malformedNBT when the bookmark cannot be made.
  std::vector<MinecraftWorldDescriptor> chooseFolder(const std::filesystem::path& folder);

  // The paths of launcherSaveFolders(), as the placement screen shows them.
  std::vector<std::string> searchedRootPaths() const;

  // The save folders in search order, each once: "~/.minecraft/saves" (listed whether or not it
  // exists), then the existing instance save folders of Prism Launcher, MultiMC and the Modrinth
  // app, each under the XDG data home and then under its Flatpak data folder.
  std::vector<std::filesystem::path> launcherSaveFolders() const;

  // The existing folders <instance>/<relativePath...> of the container's instances (hidden entries
  // skipped); nothing when the container does not exist or cannot be listed.
  static std::vector<std::filesystem::path> instanceSaveFolders(
      const std::filesystem::path& container, const std::vector<std::string>& relativePath);

  // The list entry of a candidate folder: none without level.dat, none when it also holds "db" (a
  // Bedrock world); a level.dat that cannot be read gives none with `skipUnreadable`, else an entry
  // named after the folder.
  static std::optional<MinecraftWorldDescriptor> worldDescriptor(
      const std::filesystem::path& folder, bool skipUnreadable);

  // The player of the world, from its level.dat and player file (readPlayer of level_data.hpp).
  MinecraftPlayerSnapshot readPlayer(const MinecraftWorldDescriptor& world);

  // The chunk's root compound from "r.<rx>.<rz>.mca" of the region folder, through `cache`; none
  // for a missing file or chunk. Throws the errors of readChunkFromRegion, unreadableChunk where
  // the region file is no regular file (a link, a pipe), and the errors of reading the file
  // (tooLarge past regionFileLimit).
  static std::optional<JavaNBTCompound> readChunk(std::int64_t chunkX, std::int64_t chunkZ,
                                                  const std::filesystem::path& regionFolder,
                                                  RegionFileCache& cache);

  // The non-air blocks and block entities of the inclusive box, limited per column to the surface
  // from `depth` below the ground to 4 above the top where the chunk has heightmaps. A chunk the
  // chunk reader refuses is named in `damaged` and the rest is read. Throws
  // missingRegionDirectory, malformedNBT (also for a dimension that is no safe id, and
  // tooLarge for a box of more than maxAreaColumns columns), the errors of reading a region
  // file and the block-entity check's error.
  JavaAreaRead readArea(const std::filesystem::path& worldFolder, const std::string& dimensionID,
                        const AABBInt& box, std::int64_t depth);

  // The non-air blocks of the whole columns of the cells, the cells relative to the player's block,
  // in the same relative coordinates; no block entities. Damaged chunks add nothing.
  BlockGrid readBlocks(const MinecraftWorldDescriptor& world, const MinecraftPlayerSnapshot& player,
                       const std::vector<V3i>& cells);

  // Queues an edit as a data pack that the game runs the next time the world is open; the program
  // never writes the world's regions. The first job of a world runs in its verified play copy
  // (MinecraftWorldEditDestination). Every check runs before anything is written, and for a
  // world's first job also on the world before its copies are made (a refused edit, or one that
  // changes nothing, copies nothing); then the first-use marker is written, the undo snapshot
  // recorded and the pack installed, and a failure after that removes them again.
  //
  // Throws worldWriteFailed with "worldError.java.registry" (a Bedrock world),
  // "worldError.java.version", "worldError.bedrock.playerChanged",
  // "worldError.java.dimensionHeight", "worldError.java.buildHeight",
  // "worldError.java.orphanedEntity", "settings.worldUndo.disabledPack",
  // "settings.worldUndo.javaPending", "worldError.java.unsavedChunk" (a chunk the game never
  // saved, with its coordinates), "worldError.java.newerChunk" (a chunk saved by a newer game than
  // level.dat, without a table, with its coordinates), "worldError.java.olderChunk" (one saved by
  // an older game, without a table, with its coordinates), "worldError.java.externalChunk" (one kept
  // in an external file, with its coordinates); missingRegionDirectory, unreadableChunk (also for a
  // chunk whose stream, compound or block-entity list cannot be read); the errors of the safety copies, the lock, the region
  // header check, applyToChunk and the table.
  JavaEditResult applyEdit(const JavaEditRequest& request);

  // applyEdit of a grid whose cells are relative to the player's block, in the player's dimension,
  // with the player as the expected one.
  JavaEditResult applyOffsetEdit(const MinecraftWorldDescriptor& world, const BlockGrid& grid,
                                 const MinecraftPlayerSnapshot& player,
                                 const std::optional<WorldUndoModel>& model,
                                 const std::optional<CellSet>& modelCells, bool makeCopy);

  // Installs the backward run that undoes the snapshot's edit in its world (only the newest edit
  // of a world can be undone). The inverse list must match its digest; an older snapshot's list
  // is rebuilt from its region backups and recorded first. A stopped placement undoes exactly the
  // cells it wrote; a stopped undo resumes. `makeCopy` makes a checkpoint copy first.
  //
  // Throws worldWriteFailed with "settings.worldUndo.javaPending",
  // "worldError.bedrock.undoHistory", "worldError.java.version", "settings.worldUndo.disabledPack",
  // "worldError.java.backupDamaged"; malformedNBT for an empty list, a wrong count, a forward count
  // out of range and symbolic links; the errors of the folder guards, the lock, level.dat, the
  // copies and the writer.
  void queueUndoPack(const MinecraftWorldUndoSnapshot& snapshot, bool makeCopy);

  // The undo action of the history: asks the safety copies where the job goes; in the snapshot's
  // own world the backward run is queued for the snapshot, in a play copy made for this first job
  // the snapshot is carried over as a new one of the copy (its list verified; a stopped
  // placement's written prefix and a stopped undo's page carried with it) while the source world
  // stays locked; those checks also run on the world before the copies are made, so a refused
  // undo copies nothing. Returns the name of the world that now holds the undo.
  //
  // Throws the errors of the safety copies and of queueUndoPack; in the play-copy way also
  // worldWriteFailed "worldError.bedrock.newerJob" for a newer unfinished edit of the world and
  // malformedNBT for a data version that is missing, another than the snapshot's or without
  // table, a list that does not match its digest, is empty or of another count.
  std::string restoreUndoSnapshot(const MinecraftWorldUndoSnapshot& snapshot, bool makeCopy);

  // Plans the edit of one chunk: compares each target (world positions inside the chunk) with the
  // chunk's current block and reports one cell, through `report`, for every block that changes;
  // returns their count. With `carve`, every target becomes air and the map holds the block the
  // preview showed at each target. The chunk's own data version chooses the table
  // (`registryFor`). Only reads the chunk.
  //
  // Refuses, with worldWriteFailed: "worldError.java.registryMissing" (no table for the chunk),
  // "worldError.java.oldLevel" (the older "Level" layout), "worldError.java.incompleteChunk" (not
  // fully generated, or another position), "worldError.java.oldPalette" and
  // "worldError.java.encoding" (sections), "worldError.java.entityPosition" (a block entity would
  // be replaced), "worldError.java.existingEntity" (the same block with other block-entity data),
  // "worldPreview.carve.changed" (the terrain is not what the preview showed); with malformedNBT
  // a model block entity without a target, malformed sections or block-entity lists, a target
  // outside the chunk or outside y -64 to 319; and the table's validation errors, also for one
  // half of a two-part block replaced or removed alone.
  static std::int64_t applyToChunk(const CellMap<BlockID>& targets, std::int64_t chunkX,
                                   std::int64_t chunkZ, const JavaNBTCompound& chunk,
                                   const CellMap<MinecraftBlockEntityData>& blockEntities,
                                   const CellMap<BlockID>* carve,
                                   const std::function<void(JavaUndoCell&&)>& report,
                                   const JavaRegistryLookup& registryFor);

  // The largest area readArea reads, in columns.
  static constexpr std::int64_t maxAreaColumns = std::int64_t{2048} * 2048;

 private:
  // The work of the public calls of the same name, with actor_ held by the caller.
  std::vector<MinecraftWorldDescriptor> worldsLocked(
      const std::shared_ptr<const MinecraftWorldDescriptor::FolderAccess>& access);
  void queueUndoPackLocked(const MinecraftWorldUndoSnapshot& snapshot, bool makeCopy);
  // The environment's language, "en" without one.
  std::string languageCode() const;

  Environment environment_;
  // Serialises the public calls. Each takes it once, at its start, and works through the *Locked
  // functions from there: nothing takes it again while it is held. Lock order: actor_ first, then
  // the safety copies' preparation lock (MinecraftWorldEditDestination), then a world's session
  // lock; a call never waits for an earlier lock while it holds a later one.
  std::mutex actor_;
};

}  // namespace Tessaria
