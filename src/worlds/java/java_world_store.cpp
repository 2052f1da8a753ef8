#include "worlds/java/java_world_store.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <system_error>
#include <unordered_set>

#include "core/block_id.hpp"
#include "java/java_state_registry.hpp"
#include "localization/language_store.hpp"
#include "nbt/nbt_writer.hpp"
#include "platform/cancellation.hpp"
#include "platform/confined_files.hpp"
#include "platform/user_defaults.hpp"
#include "worlds/common/unfinished_copies.hpp"
#include "worlds/common/world_compression.hpp"
#include "worlds/common/world_error.hpp"
#include "worlds/common/world_files.hpp"
#include "worlds/java/chunk_sections.hpp"
#include "worlds/java/level_data.hpp"
#include "worlds/java/region_file.hpp"
#include "worlds/java/surface_profile.hpp"
#include "worlds/java/undo_snapshot.hpp"
#include "worlds/java/undo_store.hpp"

namespace Tessaria {
namespace fs = std::filesystem;

namespace {

// What killed edits left that a scan settles before it lists: the journal's unfinished copies and
// the undo snapshots that nothing lists or needs.
void settleLeftovers(const MinecraftJavaWorldStore::Environment& environment) {
  settleUnfinishedCopies(unfinishedCopiesJournal());
  JavaUndoStore(environment.undoStore, environment.defaults).settleUnfinishedSnapshots();
}

bool pathExists(const fs::path& path) {
  std::error_code error;
  return fs::exists(path, error);
}

bool isDirectory(const fs::path& path) {
  std::error_code error;
  return fs::is_directory(path, error);
}

// The entries of a folder, hidden ones skipped, in name order; a listing error gives none.
std::vector<fs::path> visibleEntries(const fs::path& folder) {
  std::vector<fs::path> entries;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (!name.empty() && name.front() != '.') entries.push_back(it->path());
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

std::optional<WorldTime> modificationTime(const fs::path& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return std::nullopt;
  return WorldTime(std::chrono::duration_cast<WorldTime::duration>(
      std::chrono::seconds(status.st_mtim.tv_sec) +
      std::chrono::nanoseconds(status.st_mtim.tv_nsec)));
}

// The world's identity in lists: its folder with links resolved, so one world reached by two
// spellings (a chosen folder's canonical path, a launcher path through a linked home) is one.
std::string worldID(const fs::path& folder) {
  std::error_code error;
  const fs::path resolved = fs::weakly_canonical(folder, error);
  return (error ? folder : resolved).string();
}

fs::path environmentPath(const char* variable, const fs::path& fallback) {
  const char* value = std::getenv(variable);
  if (value != nullptr && *value == '/') return fs::path(value);
  return fallback;
}

std::optional<std::int64_t> integerAt(const JavaNBTCompound& compound, std::string_view key) {
  const JavaNBT* value = compound.find(key);
  return value != nullptr ? value->integerValue() : std::nullopt;
}

const JavaNBT* listAt(const JavaNBTCompound& compound, std::string_view first,
                      std::string_view second) {
  const JavaNBT* value = compound.find(first);
  if (value != nullptr && value->listValue()) return value;
  value = compound.find(second);
  return value != nullptr && value->listValue() ? value : nullptr;
}

std::optional<std::span<const std::int64_t>> longArray(const JavaNBT* value) {
  if (value == nullptr) return std::nullopt;
  const auto array = value->longArrayValue();
  if (!array) return std::nullopt;
  return *array;
}

// A chunk as the area read works with it: its data compound (chunkDataCompound; the root's
// "DataVersion" copied into a "Level"), its sections and the height of its lowest section.
// Throws malformedNBT (chunkSections) for a section list against the rule of checkedSectionList.
ChunkLoadRecord loadRecord(std::int64_t chunkX, std::int64_t chunkZ, JavaNBTCompound root) {
  ChunkLoadRecord record;
  record.chunkX = chunkX;
  record.chunkZ = chunkZ;
  const bool rootLayout = &chunkDataCompound(root) == &root;
  if (!rootLayout) {
    record.levelCompound = *root.find("Level")->compoundValue();
    if (const JavaNBT* version = root.find("DataVersion")) {
      record.levelCompound.set("DataVersion", *version);
    }
  } else {
    record.levelCompound = std::move(root);
  }
  if (const JavaNBT* sections = checkedSectionList(record.levelCompound, rootLayout)) {
    record.sections.assign(sections->listValue()->begin(), sections->listValue()->end());
  }
  std::optional<std::int64_t> lowest;
  for (const JavaNBT& element : record.sections) {
    const auto y = integerAt(*element.compoundValue(), "Y");
    lowest = lowest ? std::min(*lowest, *y) : *y;
  }
  record.worldMinY = lowest.value_or(0) * 16;
  return record;
}

// A section's palette as state texts, checked whole, and its indices. Only the states that land
// in the grid become BlockIDs: ids are interned for the life of the process, so a hostile palette
// must not fill the pool with names that are never used.
struct SectionBlocks {
  std::vector<std::string> palette;
  std::vector<std::optional<BlockID>> ids;
  SectionIndices indices{};

  const BlockID& id(std::size_t index) {
    std::optional<BlockID>& id = ids[index];
    if (!id) id = BlockID(palette[index]);
    return *id;
  }
};

// The palette and indices of a section in any of the game's layouts; none without a palette.
// Throws sectionPalette for a palette entry of no block state, sectionBlocks for a palette of two
// or more entries without exactly the words of the padded or the spanning layout (a section read
// as air where the world holds blocks); the indices are checked as the blocks are added.
std::optional<SectionBlocks> sectionBlocks(const JavaNBTCompound& section, std::int64_t dataVersion) {
  const JavaNBTCompound* container = nullptr;
  for (const char* key : {"block_states", "BlockStates"}) {
    const JavaNBT* value = section.find(key);
    if (value != nullptr && value->compoundValue() != nullptr) {
      container = value->compoundValue();
      break;
    }
  }
  const JavaNBT* paletteList = container != nullptr ? listAt(*container, "palette", "Palette")
                                                    : listAt(section, "Palette", "Palette");
  if (paletteList == nullptr) return std::nullopt;
  const auto entries = *paletteList->listValue();
  if (entries.size() > maxSectionPaletteSize) throwWorldFault(WorldFault::sectionPalette);
  SectionBlocks blocks;
  blocks.palette.reserve(entries.size());
  for (const JavaNBT& entry : entries) {
    const JavaNBTCompound* compound = entry.compoundValue();
    requirePaletteEntryForm(compound != nullptr && compound->contains("Name"), dataVersion);
    blocks.palette.push_back(paletteEntryState(entry));
  }
  blocks.ids.resize(blocks.palette.size());
  std::optional<std::span<const std::int64_t>> words;
  if (container != nullptr) {
    words = longArray(container->find("data"));
    if (!words) words = longArray(container->find("Data"));
  } else {
    words = longArray(section.find("BlockStates"));
  }
  if (const std::size_t count = blocks.palette.size(); count >= 2) {
    const int bits = sectionIndexBits(count);
    if (!words || (words->size() != paddedWordCount(bits) && words->size() != spanningWordCount(bits))) {
      throwWorldFault(WorldFault::sectionBlocks);
    }
  }
  blocks.indices = unpackSectionIndices(blocks.palette.size(), words);
  return blocks;
}

// The chunks of an area read, with the order they were read in.
struct AreaChunks {
  ChunkLoadRecords records;
  std::vector<MinecraftWorldChunkKey> order;
};

// The bytes of the chunk's region file through the operation's cache; null when the file does not
// exist. Throws the errors of reading the file.
const std::string* regionBytes(const fs::path& regionFolder, std::int64_t chunkX, std::int64_t chunkZ,
                               RegionFileCache& cache) {
  const fs::path file = regionFolder / regionFileName(chunkX, chunkZ);
  const std::string key = file.string();
  auto cached = cache.find(key);
  if (cached == cache.end()) {
    std::error_code error;
    if (!fs::exists(fs::symlink_status(file, error))) return nullptr;
    cached = cache.emplace(key, readWorldFile(file, regionFileLimit)).first;
  }
  return &cached->second;
}

// Reads the chunks of the box; a chunk whose record, stream or data is damaged is left out and
// named in `damaged`, so that one bad chunk hides only itself, and so is every chunk of a region
// file that is no regular file. Faults of the region file as a whole (it cannot be read, it is
// too large) end the read.
AreaChunks loadAreaChunks(const AABBInt& box, const fs::path& regions,
                          std::unordered_set<MinecraftWorldChunkKey>& present,
                          std::unordered_set<MinecraftWorldChunkKey>& damaged) {
  RegionFileCache cache;
  AreaChunks chunks;
  for (std::int64_t cz = box.min.z >> 4; cz <= box.max.z >> 4; ++cz) {
    for (std::int64_t cx = box.min.x >> 4; cx <= box.max.x >> 4; ++cx) {
      checkCancellation();
      const MinecraftWorldChunkKey key{cx, cz};
      const std::string* region = nullptr;
      try {
        region = regionBytes(regions, cx, cz, cache);
      } catch (const PosixError& error) {
        // A link or a pipe where the region file belongs holds none of our chunks: each of them
        // is damaged, and nothing of what the link points to is read.
        if (!isNotRegularFileError(error.code())) throw;
        damaged.insert(key);
        continue;
      }
      if (region == nullptr) continue;
      try {
        std::optional<JavaNBTCompound> root = readChunkFromRegion(*region, cx, cz);
        if (!root) continue;
        chunks.records.emplace(key, loadRecord(cx, cz, std::move(*root)));
      } catch (const MinecraftWorldError&) {
        damaged.insert(key);
        continue;
      } catch (const MinecraftNBTError&) {
        damaged.insert(key);
        continue;
      }
      chunks.order.push_back(key);
      present.insert(key);
    }
  }
  return chunks;
}

// Adds a section's non-air blocks inside the box to the grid; with a surface profile only
// those from depth below the column's floor to 4 above its top, the floor block in its
// biome's surface block.
void addSectionBlocks(BlockGrid& grid, const MinecraftWorldChunkKey& key, std::int64_t base,
                      SectionBlocks& blocks, const AABBInt& box,
                      const std::optional<ChunkSurfaceProfile>& profile, std::int64_t depth) {
  std::vector<bool> air(blocks.palette.size());
  for (std::size_t i = 0; i < air.size(); ++i) air[i] = isAirBlockName(blocks.palette[i]);
  for (std::size_t j = 0; j < sectionBlockCount; ++j) {
    const std::uint16_t index = blocks.indices[j];
    if (index >= blocks.palette.size()) throwWorldFault(WorldFault::sectionBlocks);
    if (air[index]) continue;
    const std::int64_t x = key.x * 16 + static_cast<std::int64_t>(j % 16);
    const std::int64_t z = key.z * 16 + static_cast<std::int64_t>((j / 16) % 16);
    const std::int64_t y = base + static_cast<std::int64_t>(j / 256);
    if (x < box.min.x || x > box.max.x || y < box.min.y || y > box.max.y || z < box.min.z ||
        z > box.max.z) {
      continue;
    }
    const BlockID& state = blocks.id(index);
    if (!profile) {
      grid.setBlock({x, y, z}, state);
      continue;
    }
    const std::size_t local = (j / 16) % 16 * 16 + j % 16;
    const std::int64_t floor = profile->floorYByLocalColumn[local];
    if (y < floor - depth || y > profile->topYByLocalColumn[local] + 4) continue;
    if (y == floor) {
      grid.setBlock({x, y, z},
                    BlockID(biomeSurfaceBlock(state.raw(), profile->biomeCategoryByLocalColumn[local],
                                              true)));
    } else {
      grid.setBlock({x, y, z}, state);
    }
  }
}

// Adds the chunk's blocks; a section whose palette or indices are damaged throws (the errors of
// sectionBlocks) after the sections added before it, whose blocks removeSections takes out.
void addChunkBlocks(BlockGrid& grid, const MinecraftWorldChunkKey& key, const ChunkLoadRecord& chunk,
                    const AABBInt& box, const std::optional<ChunkSurfaceProfile>& profile,
                    std::int64_t depth, std::vector<std::int64_t>& addedBases) {
  const std::int64_t dataVersion = integerAt(chunk.levelCompound, "DataVersion").value_or(0);
  // The sections are checked compounds with their "Y" (checkedSectionList).
  for (const JavaNBT& element : chunk.sections) {
    const JavaNBTCompound* section = element.compoundValue();
    const std::int64_t base = *integerAt(*section, "Y") * 16;
    if (base + 15 < box.min.y || base > box.max.y) continue;
    if (profile && (base + 15 < profile->minY || base > profile->maxY)) continue;
    std::optional<SectionBlocks> blocks = sectionBlocks(*section, dataVersion);
    if (!blocks) continue;
    addedBases.push_back(base);
    addSectionBlocks(grid, key, base, *blocks, box, profile, depth);
  }
}

// Takes the blocks of the chunk's sections at `bases` out of the grid again.
void removeSections(BlockGrid& grid, const MinecraftWorldChunkKey& key,
                    const std::vector<std::int64_t>& bases) {
  for (const std::int64_t base : bases) {
    for (std::int64_t y = base; y < base + 16; ++y) {
      for (std::int64_t z = key.z * 16; z < key.z * 16 + 16; ++z) {
        for (std::int64_t x = key.x * 16; x < key.x * 16 + 16; ++x) grid.blocks.erase({x, y, z});
      }
    }
  }
}

// The block entities of the chunks at blocks the grid holds; a list entry that is no compound,
// lacks a coordinate or repeats a position is refused.
void addBlockEntities(BlockGrid& grid, const AreaChunks& chunks) {
  CellSet seen;
  for (const MinecraftWorldChunkKey& key : chunks.order) {
    const JavaNBTCompound& chunk = chunks.records.at(key).levelCompound;
    const JavaNBT* list = listAt(chunk, "block_entities", "TileEntities");
    if (list == nullptr) continue;
    for (const JavaNBT& element : *list->listValue()) {
      const JavaNBTCompound* entity = element.compoundValue();
      if (entity == nullptr) throwWorldFault(WorldFault::blockEntities);
      const auto x = integerAt(*entity, "x");
      const auto y = integerAt(*entity, "y");
      const auto z = integerAt(*entity, "z");
      if (!x || !y || !z) throwWorldFault(WorldFault::blockEntities);
      const V3i position{*x, *y, *z};
      if (!seen.insert(position)) throwWorldFault(WorldFault::blockEntities);
      const BlockID* block = grid.blocks.find(position);
      if (block == nullptr) continue;
      const std::optional<std::int64_t> dataVersion = integerAt(chunk, "DataVersion");
      if (!dataVersion) throwWorldFault(WorldFault::chunkVersion);
      MinecraftBlockEntityData data{*dataVersion, NBTWriter::encodeRoot(*entity, false), 0};
      MinecraftJavaStateRegistry::checkBlockEntityID(data, block->raw());
      grid.blockEntities.insertOrAssign(position, std::move(data));
    }
  }
}

}  // namespace

MinecraftJavaWorldStore::Environment MinecraftJavaWorldStore::Environment::current(
    UserDefaults& defaults) {
  const fs::path home = environmentPath("HOME", fs::temp_directory_path());
  return {home, environmentPath("XDG_DATA_HOME", home / ".local" / "share"), &defaults,
          javaUndoStoreFolder(),
          [](std::int64_t dataVersion) { return MinecraftJavaStateRegistry::registry(dataVersion); },
          [&defaults] { return std::string(AppLanguageStore::currentLanguageCode(defaults)); }};
}

MinecraftJavaWorldStore::MinecraftJavaWorldStore(Environment environment)
    : environment_(std::move(environment)) {
  if (environment_.undoStore.empty()) environment_.undoStore = javaUndoStoreFolder();
  if (!environment_.registryFor) {
    environment_.registryFor = [](std::int64_t dataVersion) {
      return MinecraftJavaStateRegistry::registry(dataVersion);
    };
  }
}

std::string MinecraftJavaWorldStore::languageCode() const {
  return environment_.languageCode ? environment_.languageCode() : std::string("en");
}

std::vector<fs::path> MinecraftJavaWorldStore::launcherSaveFolders() const {
  const fs::path& home = environment_.home;
  const fs::path flatpak = home / ".var" / "app";
  std::vector<fs::path> folders{home / ".minecraft" / "saves"};
  struct Launcher {
    const char* dataFolder;
    const char* flatpakID;
    const char* container;
    std::vector<std::string> relativePath;
  };
  const std::vector<Launcher> launchers{
      {"PrismLauncher", "org.prismlauncher.PrismLauncher", "instances", {".minecraft", "saves"}},
      {"multimc", "org.multimc.MultiMC", "instances", {".minecraft", "saves"}},
      {"com.modrinth.theseus", "com.modrinth.ModrinthApp", "profiles", {"saves"}},
  };
  for (const Launcher& launcher : launchers) {
    for (const fs::path& base : {environment_.dataHome, flatpak / launcher.flatpakID / "data"}) {
      for (fs::path& folder : instanceSaveFolders(base / launcher.dataFolder / launcher.container,
                                                  launcher.relativePath)) {
        folders.push_back(std::move(folder));
      }
    }
  }
  std::vector<fs::path> unique;
  std::unordered_set<std::string> seen;
  for (fs::path& folder : folders) {
    if (seen.insert(folder.string()).second) unique.push_back(std::move(folder));
  }
  return unique;
}

std::vector<fs::path> MinecraftJavaWorldStore::instanceSaveFolders(
    const fs::path& container, const std::vector<std::string>& relativePath) {
  std::vector<fs::path> folders;
  if (!isDirectory(container)) return folders;
  for (const fs::path& instance : visibleEntries(container)) {
    fs::path folder = instance;
    bool found = true;
    for (const std::string& component : relativePath) {
      folder /= component;
      if (!isDirectory(folder)) {
        found = false;
        break;
      }
    }
    if (found) folders.push_back(std::move(folder));
  }
  return folders;
}

std::vector<std::string> MinecraftJavaWorldStore::searchedRootPaths() const {
  std::vector<std::string> paths;
  for (const fs::path& folder : launcherSaveFolders()) paths.push_back(folder.string());
  return paths;
}

std::optional<MinecraftWorldDescriptor> MinecraftJavaWorldStore::worldDescriptor(
    const fs::path& folder, bool skipUnreadable) {
  const fs::path levelData = folder / "level.dat";
  if (!pathExists(levelData) || pathExists(folder / "db")) return std::nullopt;
  std::string name;
  try {
    name = readLevelName(levelData);
  } catch (const Error&) {
    if (skipUnreadable) return std::nullopt;
    name = folder.filename().string();
  }
  MinecraftWorldDescriptor world;
  world.id = worldID(folder);
  world.displayName = std::move(name);
  world.folderURL = folder;
  world.levelDataURL = levelData;
  if (pathExists(folder / "icon.png")) world.iconURL = folder / "icon.png";
  world.lastModified = modificationTime(levelData);
  if (!world.lastModified) world.lastModified = modificationTime(folder);
  world.edition = MinecraftWorldDescriptor::Edition::java;
  return world;
}

std::vector<MinecraftWorldDescriptor> MinecraftJavaWorldStore::worlds(
    const std::shared_ptr<const MinecraftWorldDescriptor::FolderAccess>& access) {
  const std::lock_guard lock(actor_);
  return worldsLocked(access);
}

std::vector<MinecraftWorldDescriptor> MinecraftJavaWorldStore::worldsLocked(
    const std::shared_ptr<const MinecraftWorldDescriptor::FolderAccess>& access) {
  std::vector<MinecraftWorldDescriptor> found;
  if (access == nullptr) return found;
  // A scan settles what killed edits left: copies beside their worlds, undo snapshots, drafts.
  settleLeftovers(environment_);
  const fs::path& folder = access->url();
  std::vector<fs::path> candidates;
  if (pathExists(folder / "level.dat")) {
    candidates.push_back(folder);
    settleBackupDrafts(folder.parent_path());
  } else {
    const fs::path worlds = isDirectory(folder / "saves") ? folder / "saves" : folder;
    settleBackupDrafts(worlds);
    candidates = visibleEntries(worlds);
  }
  for (const fs::path& candidate : candidates) {
    checkCancellation();
    if (auto world = worldDescriptor(candidate, true)) {
      world->javaFolderAccess = access;
      found.push_back(std::move(*world));
    }
  }
  std::stable_sort(found.begin(), found.end(), worldDescriptorPrecedesInFolder);
  return found;
}

std::vector<MinecraftWorldDescriptor> MinecraftJavaWorldStore::chooseFolder(
    const fs::path& folder) {
  const std::lock_guard lock(actor_);
  auto access = std::make_shared<const MinecraftWorldDescriptor::FolderAccess>(folder);
  std::vector<MinecraftWorldDescriptor> found = worldsLocked(access);
  if (!found.empty() && environment_.defaults != nullptr) {
    access->saveJavaFolderBookmark(*environment_.defaults);
  }
  return found;
}

std::vector<MinecraftWorldDescriptor> MinecraftJavaWorldStore::discoverWorlds() {
  const std::lock_guard lock(actor_);
  settleLeftovers(environment_);
  const std::vector<fs::path> launcherFolders = launcherSaveFolders();
  std::vector<MinecraftWorldDescriptor> result;
  if (environment_.defaults != nullptr) {
    if (auto access = restoreJavaFolderAccess(*environment_.defaults)) {
      result = worldsLocked(access);
    }
  }
  std::unordered_set<std::string> ids;
  for (const MinecraftWorldDescriptor& world : result) ids.insert(world.id);
  for (const fs::path& folder : launcherFolders) {
    if (!isDirectory(folder)) continue;
    settleBackupDrafts(folder);
    for (const fs::path& candidate : visibleEntries(folder)) {
      checkCancellation();
      auto world = worldDescriptor(candidate, false);
      if (world && ids.insert(world->id).second) result.push_back(std::move(*world));
    }
  }
  std::stable_sort(result.begin(), result.end(), worldDescriptorPrecedes);
  return result;
}

MinecraftPlayerSnapshot MinecraftJavaWorldStore::readPlayer(const MinecraftWorldDescriptor& world) {
  const std::lock_guard lock(actor_);
  const JavaNBTCompound root = readCompressedNBTFile(world.levelDataURL);
  if (const JavaNBT* data = root.find("Data"); data != nullptr && data->compoundValue()) {
    return Tessaria::readPlayer(world.folderURL, *data->compoundValue());
  }
  return Tessaria::readPlayer(world.folderURL, root);
}

std::optional<JavaNBTCompound> MinecraftJavaWorldStore::readChunk(std::int64_t chunkX,
                                                                  std::int64_t chunkZ,
                                                                  const fs::path& regionFolder,
                                                                  RegionFileCache& cache) {
  const std::string* region = nullptr;
  try {
    region = regionBytes(regionFolder, chunkX, chunkZ, cache);
  } catch (const PosixError& error) {
    if (!isNotRegularFileError(error.code())) throw;
    throw MinecraftWorldError::unreadableChunk(chunkX, chunkZ);
  }
  if (region == nullptr) return std::nullopt;
  return readChunkFromRegion(*region, chunkX, chunkZ);
}

JavaAreaRead MinecraftJavaWorldStore::readArea(const fs::path& worldFolder,
                                               const std::string& dimensionID, const AABBInt& box,
                                               std::int64_t depth) {
  const std::lock_guard lock(actor_);
  const std::optional<fs::path> folder = regionFolder(worldFolder, dimensionID);
  if (!folder) throw MinecraftWorldError::missingRegionDirectory(dimensionID);
  JavaAreaRead result;
  if (box.isEmpty()) return result;
  const std::int64_t width = box.max.x - box.min.x + 1;
  const std::int64_t length = box.max.z - box.min.z + 1;
  if (width <= 0 || length <= 0 || width > maxAreaColumns / length) {
    throwWorldFault(WorldFault::tooLarge);
  }

  AreaChunks chunks = loadAreaChunks(box, *folder, result.chunks, result.damaged);
  const SurfaceProfileContext context = makeSurfaceProfileContext(chunks.records, box);
  BlockGrid& grid = result.grid;
  std::vector<std::int64_t> addedBases;
  // A chunk with a damaged section or block-entity list is damaged as a whole, as one whose
  // record is: it adds no block and no block entity.
  std::erase_if(chunks.order, [&](const MinecraftWorldChunkKey& key) {
    addedBases.clear();
    try {
      checkBlockEntityList(chunks.records.at(key).levelCompound, key.x, key.z);
      addChunkBlocks(grid, key, chunks.records.at(key), box,
                     chunkSurfaceProfile(key.x, key.z, context, box, depth), depth, addedBases);
      return false;
    } catch (const MinecraftWorldError& error) {
      if (error.exceededBudget()) throw;
    } catch (const MinecraftNBTError&) {
    }
    removeSections(grid, key, addedBases);
    result.chunks.erase(key);
    result.damaged.insert(key);
    return true;
  });
  addBlockEntities(grid, chunks);

  grid.bounds = AABBInt::empty();
  for (const auto [position, id] : grid.blocks) grid.bounds.include(position);
  grid.mayHaveLooseBounds = false;
  return result;
}

BlockGrid MinecraftJavaWorldStore::readBlocks(const MinecraftWorldDescriptor& world,
                                              const MinecraftPlayerSnapshot& player,
                                              const std::vector<V3i>& cells) {
  BlockGrid result;
  if (cells.empty()) return result;
  const V3i origin = flooredBlockPosition(player.x, player.y, player.z);
  AABBInt box;
  CellSet wanted;
  for (const V3i& cell : cells) {
    const std::int64_t x = origin.x + cell.x;
    const std::int64_t z = origin.z + cell.z;
    box.include(x, -64, z);
    box.include(x, 320, z);
    wanted.insert({x, 0, z});
  }
  const JavaAreaRead area = readArea(world.folderURL, player.dimensionID, box, 384);
  for (const auto [position, id] : area.grid.blocks) {
    if (!wanted.contains({position.x, 0, position.z})) continue;
    result.setBlock({position.x - origin.x, position.y - origin.y, position.z - origin.z}, id);
  }
  return result;
}

}  // namespace Tessaria
