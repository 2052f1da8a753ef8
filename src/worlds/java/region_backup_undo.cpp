/*
 * Works out which blocks a placement changed by comparing backed-up region files with the present
 * ones, and returns one undo cell per block. Control narrows step by step: file pairs are verified
 * by path and digest, then chunks are compared as raw sectors, and only chunks that differ are
 * decoded and compared section by section and block by block. The checks are strict because the
 * result is all or nothing: the first mismatch throws, and no partial list comes back. Files are
 * only read here.
 */
#include "worlds/java/region_backup_undo.hpp"

#include <charconv>
#include <set>
#include <system_error>

#include "nbt/nbt_writer.hpp"
#include "platform/cancellation.hpp"
#include "platform/sha256.hpp"
#include "worlds/common/world_compression.hpp"
#include "worlds/common/world_error.hpp"
#include "worlds/java/chunk_sections.hpp"
#include "worlds/java/level_data.hpp"
#include "worlds/java/region_file.hpp"

namespace Tessaria {
namespace fs = std::filesystem;

namespace {

// weakly_canonical also accepts a path whose last parts do not exist, resolving links in the part
// that does. On an error the path comes back unchanged.
fs::path resolvedPath(const fs::path& path) {
  std::error_code error;
  fs::path result = fs::weakly_canonical(path, error);
  return error ? path : result;
}

}  // namespace

// Reads names of the form r.<x>.<z>.mca, so "r.-1.2.mca" gives {-1, 2}. Any other shape gives
// nullopt.
std::optional<std::pair<std::int64_t, std::int64_t>> regionFileCoordinates(std::string_view name) {
  std::vector<std::string_view> pieces;
  std::string_view rest = name;
  while (!rest.empty()) {
    const std::size_t dot = rest.find('.');
    // Empty pieces are dropped, so neighbouring dots act as one separator.
    if (dot != 0) pieces.push_back(rest.substr(0, dot));
    if (dot == std::string_view::npos) break;
    rest.remove_prefix(dot + 1);
  }
  if (pieces.size() != 4 || pieces[0] != "r" || pieces[3] != "mca") return std::nullopt;
  const auto number = [](std::string_view text) -> std::optional<std::int64_t> {
    // from_chars does not accept a leading plus sign, so it is removed first.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Checking end refuses trailing text such as "12a", which from_chars would otherwise read as
    // 12. The range keeps the later products small: region 60000 reaches chunk 1,920,031 and block
    // 30,720,511, far from 64-bit overflow.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value > 60000 ||
        value < -60000) {
      return std::nullopt;
    }
    return value;
  };
  const auto x = number(pieces[1]);
  const auto z = number(pieces[2]);
  if (!x || !z) return std::nullopt;
  return std::pair{*x, *z};
}

namespace {

// Block positions are computed from a chunk's slot in the region, so the position the chunk
// records must agree with that slot. A tag that is no integer gives an empty optional, which
// differs from any number and is refused too.
void requireChunkPosition(const JavaNBTCompound& chunk, std::int64_t x, std::int64_t z) {
  const JavaNBT* xPos = chunk.find("xPos");
  const JavaNBT* zPos = chunk.find("zPos");
  if (xPos == nullptr || zPos == nullptr || xPos->integerValue() != x || zPos->integerValue() != z) {
    throwWorldFault(WorldFault::chunkPosition);
  }
}

// Null for a block the registry does not know; undoCell then treats it as having no block entity.
const MinecraftJavaStateRegistry::Entry* registryEntry(const MinecraftJavaStateRegistry& registry,
                                                       std::string_view state) {
  const auto found = registry.blocks.find(canonicalBlockName(state));
  return found != registry.blocks.end() ? &found->second : nullptr;
}

// A region file's backup and its present bytes, both checked against their recorded digests.
struct RegionPair {
  std::string before;
  std::string after;
  // In regions, each 32 chunks wide, as taken from the file name.
  std::int64_t regionX = 0;
  std::int64_t regionZ = 0;
};

// Checks the paths before it reads anything, then the digests, then the headers. The shared seen
// set makes a region listed twice fail, which would otherwise add its cells twice.
RegionPair readRegionPair(const MinecraftWorldUndoSnapshot::BackupFile& file,
                          const std::map<std::string, std::string>& expected,
                          const fs::path& snapshotFolder, const fs::path& regions,
                          std::set<fs::path>& seen) {
  // Both paths are resolved first, so that links and ".." cannot make the comparisons below pass
  // for a file somewhere else.
  const fs::path region = resolvedPath(file.originalPath);
  const fs::path backup = resolvedPath(snapshotFolder / file.backupRelativePath);
  if (!seen.insert(region).second) throwWorldFault(WorldFault::backupPath);
  if (region.parent_path().string() != regions.string()) throwWorldFault(WorldFault::backupPath);
  // The slash matters: without it, a folder "snap-12" would pass as being inside "snap-1".
  if (!backup.string().starts_with(snapshotFolder.string() + "/")) throwWorldFault(WorldFault::backupPath);
  const auto coordinates = regionFileCoordinates(region.filename().string());
  if (!coordinates) throwWorldFault(WorldFault::backupPath);

  RegionPair pair;
  pair.regionX = coordinates->first;
  pair.regionZ = coordinates->second;
  pair.before = readWorldFile(backup, regionFileLimit);
  pair.after = readWorldFile(region, regionFileLimit);
  // A backup with no recorded digest is refused like one whose digest differs.
  if (!file.contentSHA256 || *file.contentSHA256 != sha256Hex(pair.before)) {
    throw MinecraftWorldError::worldWriteFailed("worldError.java.backupDamaged");
  }
  // Looked up by the path as recorded, not the resolved one. A differing digest means the region
  // changed after the placement, and undoing would then overwrite newer edits.
  const auto recorded = expected.find(file.originalPath);
  if (recorded == expected.end() || recorded->second != sha256Hex(pair.after)) {
    throw MinecraftWorldError::worldWriteFailed("worldError.java.undoConflict");
  }
  // Both headers are read before any region entry is looked up in these bytes.
  readRegionHeader(pair.before);
  readRegionHeader(pair.after);
  return pair;
}

// Whether the chunk of a region entry differs between the backup and now; a chunk present in
// only one of them is refused.
bool chunkChanged(const RegionPair& pair, std::size_t entry) {
  const RegionLocation old = regionLocation(pair.before, entry);
  const RegionLocation now = regionLocation(pair.after, entry);
  const bool oldEmpty = old.sectorOffset == 0 && old.sectorCount == 0;
  const bool nowEmpty = now.sectorOffset == 0 && now.sectorCount == 0;
  if (oldEmpty && nowEmpty) return false;
  if (oldEmpty != nowEmpty) throwWorldFault(WorldFault::backupChunks);
  // Offsets are not compared: a chunk moved from sector 2 to sector 9 with the same bytes counts
  // as unchanged. Whole sectors are compared, so a mere difference in storage counts as changed,
  // but it yields no cells once the blocks are decoded.
  return old.sectorCount != now.sectorCount ||
         std::string_view(pair.before).substr(old.sectorOffset * regionSectorBytes,
                                              old.sectorCount * regionSectorBytes) !=
             std::string_view(pair.after).substr(now.sectorOffset * regionSectorBytes,
                                                 now.sectorCount * regionSectorBytes);
}

// A chunk's sections and block entities, as it was or as it is.
struct ChunkBlocks {
  // Keyed by section height, in units of 16 blocks.
  std::map<std::int64_t, JavaNBTCompound> sections;
  // Keyed by world position, as undoCell looks them up.
  CellMap<JavaNBTCompound> entities;
};

// The undo cell of one block the placement changed; a change the placement could not have
// made (a block entity replaced, or one missing or of another kind) is refused.
JavaUndoCell undoCell(const MinecraftJavaStateRegistry& registry, const V3i& position,
                      std::string normalizedBefore, std::string normalizedAfter,
                      const ChunkBlocks& old, const ChunkBlocks& now) {
  if (old.entities.contains(position)) throwWorldFault(WorldFault::backupEntity);
  const auto* beforeEntry = registryEntry(registry, normalizedBefore);
  if (beforeEntry != nullptr && beforeEntry->blockEntity) throwWorldFault(WorldFault::backupEntity);
  const auto* afterEntry = registryEntry(registry, normalizedAfter);
  // The id the registry gives for the new block, or none. The entity now in the world must match
  // it, so both a missing and a foreign entity are refused.
  const std::optional<std::string> expectedID =
      afterEntry != nullptr ? afterEntry->blockEntity : std::nullopt;
  const JavaNBTCompound* current = now.entities.find(position);
  std::optional<std::string> currentID;
  if (current != nullptr) {
    if (const auto id = current->stringValue("id")) currentID = std::string(*id);
  }
  if (expectedID != currentID) throwWorldFault(WorldFault::backupEntity);
  JavaUndoCell cell{position, BlockID::fromRaw(normalizedBefore), BlockID::fromRaw(normalizedAfter),
                    std::nullopt};
  // Keeps the entity's present content as encoded NBT, so the cell records what is expected at
  // that position as well as the block.
  if (current != nullptr) cell.expectedEntity = NBTWriter::encodeRoot(*current, false);
  return cell;
}

// The undo cells of one section of a changed chunk: its blocks whose normal states differ.
void addSectionCells(const MinecraftJavaStateRegistry& registry, std::int64_t chunkX,
                     std::int64_t chunkZ, std::int64_t y, const ChunkBlocks& old,
                     const ChunkBlocks& now, std::vector<JavaUndoCell>& cells) {
  const std::int64_t dataVersion = registry.dataVersion;
  // Stands in for a section that only one side has, so both sides can be decoded and compared
  // alike.
  const JavaNBTCompound empty;
  const auto oldSection = old.sections.find(y);
  const auto nowSection = now.sections.find(y);
  const DecodedSection was =
      decodeSection(oldSection != old.sections.end() ? oldSection->second : empty, dataVersion);
  const DecodedSection is =
      decodeSection(nowSection != now.sections.end() ? nowSection->second : empty, dataVersion);
  // A shortcut for identical sections only. The same blocks under a reordered palette get past it,
  // and the loop then finds no difference.
  if (was.palette == is.palette && was.indices == is.indices) return;
  for (std::size_t b = 0; b < sectionBlockCount; ++b) {
    const std::string& beforeState = was.palette[was.indices[b]];
    const std::string& afterState = is.palette[is.indices[b]];
    if (beforeState == afterState) continue;
    std::string normalizedBefore = registry.normalizedState(beforeState);
    std::string normalizedAfter = registry.normalizedState(afterState);
    // Two spellings of one state differ as text but not once normalised, and such blocks need no
    // undo.
    if (normalizedBefore == normalizedAfter) continue;
    // Indices run along x, then z, then y. For b = 291 the offsets are x 3, z 2, y 1; in chunk
    // (-1, 2) and section 4 that is block (-13, 65, 34).
    const V3i position{chunkX * 16 + static_cast<std::int64_t>(b % 16),
                       y * 16 + static_cast<std::int64_t>(b / 256),
                       chunkZ * 16 + static_cast<std::int64_t>((b / 16) % 16)};
    cells.push_back(undoCell(registry, position, std::move(normalizedBefore),
                             std::move(normalizedAfter), old, now));
  }
}

// The undo cells of the chunks of a region whose bytes changed since the backup.
void addRegionCells(const MinecraftJavaStateRegistry& registry, const RegionPair& pair,
                    std::vector<JavaUndoCell>& cells) {
  for (std::size_t entry = 0; entry < 1024; ++entry) {
    // Asked for every entry, before the costly decoding of that chunk.
    checkCancellation();
    if (!chunkChanged(pair, entry)) continue;
    // Entries run along x first: entry 37 of region (-1, 0) is chunk (-27, 1).
    const std::int64_t chunkX = pair.regionX * 32 + static_cast<std::int64_t>(entry % 32);
    const std::int64_t chunkZ = pair.regionZ * 32 + static_cast<std::int64_t>(entry / 32);
    const std::optional<JavaNBTCompound> oldChunk = readChunkFromRegion(pair.before, chunkX, chunkZ);
    const std::optional<JavaNBTCompound> nowChunk = readChunkFromRegion(pair.after, chunkX, chunkZ);
    if (!oldChunk || !nowChunk) throwWorldFault(WorldFault::backupChunks);
    requireChunkPosition(*oldChunk, chunkX, chunkZ);
    requireChunkPosition(*nowChunk, chunkX, chunkZ);
    const ChunkBlocks old{sectionsByY(*oldChunk, registry.dataVersion), blockEntitiesByPosition(*oldChunk, chunkX, chunkZ)};
    const ChunkBlocks now{sectionsByY(*nowChunk, registry.dataVersion), blockEntitiesByPosition(*nowChunk, chunkX, chunkZ)};

    // The union of both sides, so a section that was added or removed since the backup is compared
    // too. The set visits each height once.
    std::set<std::int64_t> heights;
    for (const auto& [y, section] : old.sections) heights.insert(y);
    for (const auto& [y, section] : now.sections) heights.insert(y);
    for (const std::int64_t y : heights) addSectionCells(registry, chunkX, chunkZ, y, old, now, cells);
  }
}

}  // namespace

std::vector<JavaUndoCell> undoCellsFromRegionBackups(const MinecraftWorldUndoSnapshot& snapshot,
                                                     const MinecraftJavaStateRegistry& registry,
                                                     const fs::path& undoStoreFolder) {
  const fs::path world = snapshot.worldPath;
  const fs::path snapshotFolder = resolvedPath(undoStoreFolder / snapshot.id);
  const std::optional<fs::path> folder = regionFolder(world, snapshot.dimensionID);
  if (!folder) throw MinecraftWorldError::worldWriteFailed("worldError.java.oldBackup");
  const fs::path regions = resolvedPath(*folder);
  const auto& expected = snapshot.expectedRegionSHA256;
  // Equal counts, together with the checks in readRegionPair, pair each recorded digest with
  // exactly one backup file.
  if (!expected || expected->size() != snapshot.backupFiles.size() || snapshot.backupFiles.empty()) {
    throw MinecraftWorldError::worldWriteFailed("worldError.java.oldBackup");
  }

  std::vector<JavaUndoCell> cells;
  // Lives across the whole loop, since duplicates can only be noticed between files.
  std::set<fs::path> seen;
  for (const MinecraftWorldUndoSnapshot::BackupFile& file : snapshot.backupFiles) {
    const RegionPair pair = readRegionPair(file, *expected, snapshotFolder, regions, seen);
    addRegionCells(registry, pair, cells);
  }
  // The final cross-check: the comparison must find exactly as many blocks as the snapshot says
  // were written. One too many or too few throws rather than undoing a different set of blocks.
  if (cells.empty() || static_cast<std::int64_t>(cells.size()) != snapshot.writtenBlockCount) {
    throwWorldFault(WorldFault::undoCellCount);
  }
  return cells;
}

}  // namespace Tessaria
