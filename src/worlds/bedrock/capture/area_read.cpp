/*
 * Turns the terrain around the local player, read from a copied Bedrock database, into preview
 * sections, door corrections, content hashes and block tallies. readBedrockArea derives the bounds
 * from the player and hands the overlapping chunk columns one by one to readColumn, which decodes
 * a column's records and passes its sections to buildSection. The columns share one Accumulators
 * and one result, while a ColumnState carries heights, block entities and door cells from section
 * to section. Sections must be handled from the top down, because the heights depend on it.
 * finishEnvironment runs last, with the database still open, and moves the tallies into the
 * result.
 */
#include "worlds/bedrock/capture/area_read.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <unordered_set>

#include "bedrock/bedrock_chunk_layer.hpp"
#include "bedrock/bedrock_family_rules.hpp"
#include "bedrock/bedrock_state_map.hpp"
#include "blockentities/block_entity_kinds.hpp"
#include "blockentities/copper_golem_statues.hpp"
#include "blockentities/enchanting_actors.hpp"
#include "blockentities/end_portals.hpp"
#include "blockentities/preview_blocks.hpp"
#include "blockentities/sculk_blocks.hpp"
#include "blockentities/signal_actors.hpp"
#include "java/preview_water.hpp"
#include "nbt/block_entity_nbt.hpp"
#include "nbt/nbt_reader.hpp"
#include "platform/cancellation.hpp"
#include "worlds/bedrock/bedrock_world_store.hpp"
#include "worlds/bedrock/capture/column_templates.hpp"
#include "worlds/bedrock/capture/edit_translation.hpp"
#include "worlds/bedrock/capture/preview_palette.hpp"
#include "worlds/bedrock/jobs/job_keys.hpp"
#include "worlds/bedrock/sha256_stream.hpp"
#include "worlds/bedrock/undo/undo_records.hpp"
#include "worlds/common/world_error.hpp"

namespace Tessaria {
namespace {

// Cells of a section between two cancellation checks.
constexpr int cellsPerCancellationCheck = 512;

// Rounds towards negative infinity, where C++ division truncates towards zero. Block -1 must fall
// in chunk -1: -1 / 16 is 0, the remainder is nonzero and the signs differ, so 1 is taken off. An
// exact -16 / 16 stays -1.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}
// The result is in [0, b) for a positive b, so negative coordinates give valid local ones:
// floorMod(-1, 16) = -1 + 16 = 15.
std::int64_t floorMod(std::int64_t a, std::int64_t b) { return a - floorDiv(a, b) * b; }

// True when the state string has the property at all, whatever its value; the
// preview_bedrock_*_unknown markers are tested this way.
bool carries(const BlockID& block, std::string_view key) {
  return blockStateValue(key, block.raw()).has_value();
}

// Without a state there is no job to discard, so the answer is false.
bool discardsJob(const std::optional<std::string>& state) {
  return state && bedrockStateDiscardsJob(*state);
}

using SectionEntities = std::unordered_map<std::int32_t, JavaNBTCompound>;
using ColumnEntities = std::map<std::int32_t, SectionEntities>;

// The block entities of a record, by section and cell; compounds outside the column or without
// integer coordinates are skipped, a later one at the same cell wins.
ColumnEntities readBlockEntities(std::string_view value, std::int64_t chunkX, std::int64_t chunkZ) {
  // The record is a run of root compounds one after another with no count, so reading goes on
  // until the bytes are used up. An NBT error is left to readColumn, which then treats the whole
  // column as damaged.
  ColumnEntities entities;
  NBTReader reader(value, true);
  while (reader.remaining() > 0) {
    JavaNBTCompound compound = reader.readNextRootCompound();
    std::optional<std::int64_t> coordinates[3];
    const char* keys[3] = {"x", "y", "z"};
    bool valid = true;
    for (int i = 0; i < 3; ++i) {
      const JavaNBT* tag = compound.find(keys[i]);
      coordinates[i] = tag ? tag->integerValue() : std::nullopt;
      valid = valid && coordinates[i].has_value();
    }
    if (!valid) continue;
    const std::int64_t x = *coordinates[0];
    const std::int64_t y = *coordinates[1];
    const std::int64_t z = *coordinates[2];
    if (floorDiv(x, 16) != chunkX || floorDiv(z, 16) != chunkZ) continue;
    // The same x * 256 + z * 16 + y order as a layer's indices, so readSectionCells can look a
    // cell up by its running index. A chest at (8, 69, 8) goes to section 4, cell 2048 + 128 + 5 =
    // 2181.
    const auto cell =
        static_cast<std::int32_t>(floorMod(x, 16) * 256 + floorMod(z, 16) * 16 + floorMod(y, 16));
    entities[static_cast<std::int32_t>(floorDiv(y, 16))].insert_or_assign(cell, std::move(compound));
  }
  return entities;
}

// Block coordinates in the world, inclusive at both ends. They limit what is counted; the columns
// they touch are still decoded in full.
struct Area {
  std::int64_t minX, maxX, minZ, maxZ, lowY, highY;
  bool inWindow(std::int64_t x, std::int64_t y, std::int64_t z) const {
    return x >= minX && x <= maxX && z >= minZ && z <= maxZ && y >= lowY && y <= highY;
  }
};

// Tallies over all columns, keyed by state: how many cells inside the area hold it, which states
// have no mapping, and which are shown only approximately. Sections that fall outside the area add
// nothing.
struct Accumulators {
  std::map<std::string, std::int64_t> states;
  std::set<std::string> unmapped;
  std::set<std::string> approximated;
};

// The preview of a cell whose block entity refines what the palette gave; none keeps it.
std::optional<BlockID> refinedBlock(const BlockID& block, const JavaNBTCompound& compound,
                                    const BlockID& bedrock, bool secondLayerAir,
                                    const BedrockStateMap& map) {
  // The checks run from specific to general and the first that yields a block wins. Where a block
  // entity can't be interpreted, the inventory, statue, enchanting and signal checks fall through
  // to the later ones; the sculk check returns in any case.
  const std::string_view state = bedrock.raw();
  const std::string name = bedrock.name();
  if (carries(block, "preview_bedrock_inventory_unknown")) {
    if (auto refined = previewBlockFromBedrock(block.raw(), compound, state)) {
      return BlockID(*refined);
    }
  }
  if (carries(block, "preview_bedrock_statue_actor_unknown")) {
    if (const auto pose = bedrockStatuePoseFromCompound(compound)) {
      return BlockID(previewStatueBlock(block.raw(), isDefaultStatueCompound(compound), *pose));
    }
  }
  if (isEnchantingActorBlock(name) && carries(block, "preview_bedrock_enchanting_actor_unknown")) {
    if (const auto actor = BedrockEnchantingActor::fromBedrockCompound(compound, state)) {
      return BlockID(previewEnchantingActorBlock(block.raw(), actor));
    }
  }
  // The signal preview is rebuilt from the Bedrock state, which knows nothing of the second layer,
  // so whether there is water is taken from the preview the palette gave.
  if (isBedrockSignalActorBlock(name) && !block.isAir()) {
    if (const auto signal = BedrockSignalActor::fromBedrockCompound(compound, state)) {
      return BlockID(previewSignalActorBlock(state, hasBedrockWaterPreview(block.raw()), signal));
    }
  }
  if (isSculkBlock(name) && !block.isAir()) {
    return BlockID(previewSensorBlock(block.raw(), isDefaultSculkSensorCompound(compound, state)));
  }
  // This last resort sees the first layer's state alone. With a block in the second layer it would
  // drop that block from the preview, so the palette's combined entry is kept instead.
  if (secondLayerAir) return previewBlockFromBedrockEntity(state, compound, map);
  return std::nullopt;
}

// The kinds of block whose approximation a block entity can settle. For other kinds a refinement
// does not take the state off the approximated list.
bool refinesExactly(const BlockID& preview) {
  const std::string name = preview.name();
  return copperGolemStatueNames().contains(name) || hasBedrockBlockEntity(name) ||
         isEnchantingActorBlock(name) || isEndPortalBlock(name) || isSignalActorBlock(name) ||
         isSculkBlock(name);
}

// Adds one section's palette to the totals. It must run before buildSection appends the overridden
// previews, which have no counts or state keys.
void addStatistics(const BedrockPreviewPalette& palette, Accumulators& totals) {
  for (std::size_t i = 0; i < palette.size(); ++i) {
    const std::int64_t count = palette.counts[i];
    const std::string& key = palette.stateKeys[i];
    // A palette may hold states that occur only outside the window; they have a count of 0 and
    // must not appear in any list.
    if (count < 1 || key == "minecraft:air") continue;
    totals.states[key] += count;
    const auto refinedEntry = palette.refinedCounts.find(i);
    const bool hasRefined = refinedEntry != palette.refinedCounts.end();
    const std::int64_t refined = hasRefined ? refinedEntry->second : 0;
    // One cell that was not refined is enough to keep an unmapped state listed: with 5 cells
    // counted, 4 refined still report it and 5 do not.
    if (palette.unmappedFlags[i] && refined < count) totals.unmapped.insert(key);
    bool exact = false;
    if (refinesExactly(palette.previews[i])) exact = hasRefined && refined == count;
    // An entry that was never flagged as approximated is exact whatever its block entities did, so
    // this overrides the result above.
    if (!palette.approximatedFlags[i]) exact = true;
    // A refined moving block is listed even when all its cells were refined: refinesFully counts
    // it as settled, but its preview still stands for something in motion.
    if (!exact || (hasRefined && key == "minecraft:moving_block")) totals.approximated.insert(key);
  }
}

// What one column gathers across its sections. Heights are indexed x + 16 * z and hold the world Y
// of the highest cell that is not air, or minY - 1 while none was found. Door cells are kept by
// world position so that a door standing across a section border can still be paired.
struct ColumnState {
  std::int64_t chunkX = 0;
  std::int64_t chunkZ = 0;
  std::int32_t minY = 0;
  std::array<std::int32_t, 256> heights{};
  ColumnEntities entities;
  std::unordered_map<V3i, BlockID> doorCells;
};

// What a section's cells are read from.
struct SectionLayers {
  // Borrowed, like the pointers below, from the caller's layers and the column's block entities;
  // they are valid while buildSection runs.
  const BedrockChunkLayer& layer0;
  const BedrockChunkLayer* layer1;  // the second (water) layer, where there is one
  const SectionEntities* entities;  // the section's block entities, where there are any
  std::unordered_set<std::size_t> doors;  // door entries of layer0's palette
  std::int64_t base;  // the section's lowest layer
};

// The part of a section inside the area, which the statistics count: layers [lo, hi) and
// columns [x0, x1] x [z0, z1], local to the section.
struct SectionWindow {
  std::int64_t lo, hi, x0, x1, z0, z1;
  bool contains(std::int64_t lx, std::int64_t ly, std::int64_t lz) const {
    return lx >= x0 && lx <= x1 && lz >= z0 && lz <= z1 && ly >= lo && ly < hi;
  }
};

// For an area of y 22 to 118, the section at base 112 gets layers [0, 7), that is 112 to 118.
// Sections above the area clamp to [0, 0) and those below to [16, 16), so hi - lo is never
// negative.
SectionWindow sectionWindow(const Area& area, const ColumnState& column, std::int64_t base) {
  const auto clamp16 = [](std::int64_t v) { return std::clamp<std::int64_t>(v, 0, 16); };
  return {clamp16(area.lowY - base),
          clamp16(area.highY - base + 1),
          std::max<std::int64_t>(area.minX - column.chunkX * 16, 0),
          std::min<std::int64_t>(area.maxX - column.chunkX * 16, 15),
          std::max<std::int64_t>(area.minZ - column.chunkZ * 16, 0),
          std::min<std::int64_t>(area.maxZ - column.chunkZ * 16, 15)};
}

// A section of one state throughout: it raises every empty column's height to its top where
// that state is not air, and counts its cells inside the window.
void countUniformSection(BedrockPreviewPalette& palette, ColumnState& column,
                         const SectionWindow& window, std::int64_t base) {
  if (!palette.previews[0].isAir()) {
    // A height already set came from a section higher up, as sections arrive from the top down,
    // and must stay. Only columns still at minY - 1 take this section's top: section 3 gives 48 +
    // 15 = 63.
    for (std::int32_t& height : column.heights) {
      if (height < column.minY) height = static_cast<std::int32_t>(base + 15);
    }
  }
  // The horizontal sides are held at zero one by one, since two negative lengths would multiply to
  // a positive count.
  palette.counts[0] = std::max<std::int64_t>(window.x1 - window.x0 + 1, 0) *
                      std::max<std::int64_t>(window.z1 - window.z0 + 1, 0) * (window.hi - window.lo);
}

// The preview entry of a cell with a second-layer block: the combination of both layers,
// added to the palette the first time it occurs.
std::size_t combinedEntry(const SectionLayers& layers, std::size_t i0, std::size_t i1,
                          std::unordered_map<std::size_t, std::size_t>& combinations,
                          const BedrockStateMap& map, BedrockPreviewPalette& palette) {
  // i0 is smaller than the first palette's size, so each pair has a key of its own: with 4
  // entries, i0 = 2 and i1 = 1 give 2 + 1 * 4 = 6.
  const std::size_t key = i0 + i1 * layers.layer0.palette.size();
  if (const auto found = combinations.find(key); found != combinations.end()) return found->second;
  // The new entry goes behind those of the first layer, whose slots therefore stay equal to their
  // indices in layer0.
  const std::size_t entry = appendPreviewPaletteEntry(layers.layer0.palette[i0].raw(),
                                                      layers.layer1->palette[i1].raw(), map, palette);
  combinations.emplace(key, entry);
  return entry;
}

// Whether a refined cell counts as exactly refined: its block entity settled what the
// palette left unknown.
bool refinesFully(const BlockID& bedrock, const BlockID& block) {
  // Takes the refined preview, not the palette's: a marker still present there means the block
  // entity was read but left something open.
  return bedrock.name() == "minecraft:moving_block" ||
         (!carries(block, "preview_bedrock_frame_unknown") &&
          !carries(block, "preview_bedrock_inventory_unknown") &&
          !carries(block, "preview_bedrock_statue_actor_unknown"));
}

// A cell's column height and door half, for the cells that are not air.
void recordColumnCell(ColumnState& column, const BlockID& block, bool door, std::int64_t base,
                      std::int64_t lx, std::int64_t ly, std::int64_t lz) {
  if (block.isAir()) return;
  if (door) {
    column.doorCells.insert_or_assign(
        V3i{column.chunkX * 16 + lx, base + ly, column.chunkZ * 16 + lz}, block);
  }
  // Heights run x first and then z, unlike the cell index, which starts from x * 256.
  std::int32_t& height = column.heights[static_cast<std::size_t>(lx + 16 * lz)];
  height = std::max(height, static_cast<std::int32_t>(base + ly));
}

// The palette slot of each cell, and the cells whose block entity refined their preview
// (given slots of their own after the statistics).
struct SectionSlots {
  std::vector<std::uint16_t> slots = std::vector<std::uint16_t>(BedrockChunkLayer::cellCount, 0);
  std::vector<std::pair<std::size_t, BlockID>> overrides;
};

// Visits the cells in index order, x outermost and y innermost. A cell's entry is its first-layer
// index, or a combined entry where the second layer has a block; a block entity may then replace
// the preview. Counts go to the entry and not to the replacement, so the statistics stay grouped
// by stored state.
SectionSlots readSectionCells(const SectionLayers& layers, const SectionWindow& window,
                              ColumnState& column, const BedrockStateMap& map,
                              BedrockPreviewPalette& palette) {
  const BedrockChunkLayer& layer0 = layers.layer0;
  const BedrockChunkLayer* layer1 = layers.layer1;
  SectionSlots out;
  std::unordered_map<std::size_t, std::size_t> combinations;
  for (std::size_t w = 0; w < BedrockChunkLayer::cellCount; ++w) {
    if (w % cellsPerCancellationCheck == 0) checkCancellation();
    const auto lx = static_cast<std::int64_t>(w / 256);
    const auto lz = static_cast<std::int64_t>((w / 16) % 16);
    const auto ly = static_cast<std::int64_t>(w % 16);
    const std::size_t i0 = layer0.indices[w];
    std::size_t entry = i0;
    std::size_t i1 = 0;
    // Index 0 of the second layer needs no combination: buildSection already paired every
    // first-layer state with that layer's first entry.
    if (layer1 != nullptr && layer1->indices[w] != 0) {
      i1 = layer1->indices[w];
      entry = combinedEntry(layers, i0, i1, combinations, map, palette);
    }
    BlockID block = palette.previews[entry];
    bool overridden = false;
    if (layers.entities != nullptr) {
      const auto compound = layers.entities->find(static_cast<std::int32_t>(w));
      if (compound != layers.entities->end()) {
        // i1 is still 0 for a cell without a combination, so this then tests the second layer's
        // first entry, which need not be air.
        const bool secondAir = layer1 == nullptr || layer1->palette[i1].isAir();
        if (auto refined = refinedBlock(block, compound->second, layer0.palette[i0], secondAir, map)) {
          block = std::move(*refined);
          overridden = true;
          out.overrides.emplace_back(w, block);
        }
      }
    }
    // Checked before the cast below, which would otherwise wrap a large index to another entry
    // without notice.
    if (entry >= BedrockChunkLayer::maxPaletteCount) throwWorldFault(WorldFault::tooLarge);
    out.slots[w] = static_cast<std::uint16_t>(entry);
    // Takes the block after refinement, so a cell refined from air counts towards the height and
    // one refined to air does not.
    recordColumnCell(column, block, layers.doors.contains(i0), layers.base, lx, ly, lz);
    if (window.contains(lx, ly, lz)) {
      // Counting is limited to the window, while slots, heights and doors cover the whole section,
      // so the preview shows full columns around a smaller counted area.
      palette.counts[entry] += 1;
      if (overridden && refinesFully(layer0.palette[i0], block)) palette.refinedCounts[entry] += 1;
    }
  }
  return out;
}

// Builds the preview palette, then either settles a uniform section at once or goes through its
// cells, and adds the section to the totals. Needs at least one layer; readColumn skips records
// that have none.
BedrockPreviewSection buildSection(std::int32_t s, const std::vector<BedrockChunkLayer>& layers,
                                   ColumnState& column, const Area& area,
                                   const BedrockStateMap& map, Accumulators& totals) {
  const BedrockChunkLayer& layer0 = layers[0];
  const BedrockChunkLayer* layer1 = layers.size() == 2 ? &layers[1] : nullptr;
  const std::int64_t base = std::int64_t{s} * 16;
  const std::vector<std::size_t> doorList = doorPaletteIndices(layer0.palette);
  const auto entitiesFound = column.entities.find(s);
  const SectionLayers input{layer0, layer1,
                            entitiesFound == column.entities.end() ? nullptr : &entitiesFound->second,
                            {doorList.begin(), doorList.end()}, base};

  BedrockPreviewPalette palette;
  const std::string_view second =
      layer1 != nullptr && !layer1->palette.empty() ? std::string_view(layer1->palette[0].raw())
                                                     : std::string_view("minecraft:air");
  // One entry per state, in the same order, so that a layer0 index can be used directly as an
  // index into the preview palette.
  for (const BlockID& state : layer0.palette) {
    appendPreviewPaletteEntry(state.raw(), second, map, palette);
  }
  const SectionWindow window = sectionWindow(area, column, base);

  BedrockPreviewSection section;
  section.y = s;
  // A block entity could change a single cell, and door cells have to be recorded one by one for
  // pairing, so either sends the section through the full loop even when it holds one state.
  const bool uniform = layer0.palette.size() == 1 &&
                       (layer1 == nullptr || layer1->palette.size() == 1) &&
                       (input.entities == nullptr || input.entities->empty()) && input.doors.empty();
  if (uniform) {
    countUniformSection(palette, column, window, base);
    addStatistics(palette, totals);
    section.palette = std::move(palette.previews);
    return section;
  }

  SectionSlots cells = readSectionCells(input, window, column, map, palette);
  // Before the overrides are added: they extend the previews alone, and the counts would no longer
  // line up with them.
  addStatistics(palette, totals);
  // Each refined cell gets a slot of its own, even when two previews are equal. With 3 entries in
  // the palette, two overrides become slots 3 and 4, and their cells are pointed there.
  for (auto& [w, block] : cells.overrides) {
    const std::size_t index = palette.previews.size();
    if (index >= BedrockChunkLayer::maxPaletteCount) throwWorldFault(WorldFault::tooLarge);
    palette.previews.push_back(std::move(block));
    cells.slots[w] = static_cast<std::uint16_t>(index);
  }
  section.palette = std::move(palette.previews);
  // Slots are left empty for a one-entry palette, as in the uniform case, because all of them
  // would be 0.
  if (section.palette.size() != 1) section.slots = std::move(cells.slots);
  return section;
}

// The database of a read, closed on every way out.
struct OpenDatabase {
  std::unique_ptr<BedrockLevelDB> db;
  ~OpenDatabase() {
    if (db) db->close();
  }
};

// The column's doors whose two halves both stand in it, each half with the state the pair
// makes where that differs from its own.
void overrideDoorHalves(const ColumnState& column, BedrockAreaBlocks& blocks) {
  // Both halves are merged from their recorded states and the result goes to a separate map, so
  // the order of the visits does not matter. A half without its partner, or a pair that does not
  // merge, keeps its own state.
  for (const auto& [position, block] : column.doorCells) {
    const bool upper = blockStateValue("half", block.raw()) == std::optional<std::string_view>("upper");
    const V3i partner{position.x, position.y + (upper ? -1 : 1), position.z};
    const auto other = column.doorCells.find(partner);
    if (other == column.doorCells.end()) continue;
    const auto merged = mergeDoorHalves(block.raw(), other->second.raw());
    if (merged && *merged != block.raw()) {
      blocks.doorOverrides.insert_or_assign(position, BlockID(*merged));
    }
  }
}

// The column's sub-chunk records by section.
std::map<std::int32_t, std::string> readSubChunks(BedrockLevelDB& db, const std::string& prefix,
                                                  std::int32_t minSection, std::int32_t maxSection) {
  std::map<std::int32_t, std::string> raw;
  for (std::int32_t s = minSection; s <= maxSection; ++s) {
    checkCancellation();
    std::string key = prefix;
    key.push_back(static_cast<char>(BedrockChunkTag::subChunk));
    // The section number is a signed byte in the key: section -4 is written as 0xFC. Sections
    // without a record are simply missing from the map.
    key.push_back(static_cast<char>(static_cast<std::int8_t>(s)));
    if (auto record = db.get(key)) raw.emplace(s, std::move(*record));
  }
  return raw;
}

// One chunk column of the area: its sub-chunks from the database, or from the templates of a
// column that only a capture holds, decoded into sections from the top down; the column, its
// heights and its revision join the result when any sub-chunk is there.
void readColumn(BedrockLevelDB& db, std::string_view dimension, std::int64_t chunkX, std::int64_t chunkZ,
                const Area& area, const BedrockStateMap& map, const BedrockCapturedColumns& captures,
                Accumulators& totals, BedrockAreaRead& result, std::set<BedrockColumnKey>& captured) {
  const auto [minSection, maxSection] = bedrockSubchunkRange(dimension);
  const std::int32_t minY = minSection * 16;
  const std::int32_t maxY = maxSection * 16 + 15;
  BedrockAreaBlocks& blocks = result.blocks;
  BedrockAreaEnvironment& environment = result.environment;
  const auto cx = static_cast<std::int32_t>(chunkX);
  const auto cz = static_cast<std::int32_t>(chunkZ);
  const std::string prefix = bedrockChunkKey(cx, cz, dimension);
  Sha256Stream columnHash;
  ColumnState column;
  column.chunkX = chunkX;
  column.chunkZ = chunkZ;
  column.minY = minY;
  const std::optional<std::string> entityRecord =
      db.get(prefix + static_cast<char>(BedrockChunkTag::blockEntities));
  // One below the lowest layer marks a column with no block found yet; countUniformSection relies
  // on this value. With -4 as the lowest section it is -65.
  column.heights.fill(minY - 1);
  std::map<std::int32_t, std::string> raw = readSubChunks(db, prefix, minSection, maxSection);
  // The column's records decoded before anything of it is kept: a record that does not decode (a
  // sub-chunk cut short, of another index, of a bit width the game does not write; block
  // entities that are no NBT) makes the column damaged, shown without terrain and named, and the
  // other columns read on.
  std::map<std::int32_t, std::vector<BedrockChunkLayer>> decoded;
  try {
    if (entityRecord) column.entities = readBlockEntities(*entityRecord, chunkX, chunkZ);
    for (const auto& [s, record] : raw) decoded.emplace(s, BedrockChunkLayer::decode(record, s));
  } catch (const MinecraftNBTError& error) {
    blocks.damaged.insert(BedrockColumnKey{cx, cz});
    // The column counts as damaged in any case; the message only decides whether it is also listed
    // as written in a newer or an older format. Other errors leave it in the damaged set alone.
    if (error.message() == "worldError.subchunk.version" || error.message() == "worldError.subchunk.state") {
      blocks.newerFormat.insert(BedrockColumnKey{cx, cz});
    } else if (error.message() == "worldError.subchunk.oldVersion") {
      blocks.olderFormat.insert(BedrockColumnKey{cx, cz});
    }
    return;
  }
  // The revision covers the block entities too, so an edit to a chest's contents changes it even
  // when no sub-chunk does.
  if (entityRecord) columnHash.update(*entityRecord);
  std::optional<Sha256Stream> templateHash;
  std::map<std::int32_t, std::vector<BedrockChunkLayer>> templateSections;
  const auto tiles = captures.find({cx, cz});
  // A single saved sub-chunk is enough to ignore the captures: templates stand in only for a
  // column with no terrain of its own in the database.
  if (raw.empty() && tiles != captures.end()) {
    templateHash.emplace();
    try {
      BedrockColumnTemplates templates =
          readColumnTemplates(tiles->second, cx, cz, db, *templateHash);
      column.entities = std::move(templates.blockEntities);
      templateSections = std::move(templates.sections);
      // Reached only once the templates were read, so finishEnvironment can tell these columns
      // from those the database holds.
      captured.insert({cx, cz});
    } catch (const CancellationError&) {
      // Must come before the general handler, which would take a cancelled read for an unreadable
      // template and carry on.
      throw;
    } catch (const std::exception&) {
      // Nothing was taken over from the failed read, so the column has no sections, is not marked
      // as captured and is left out of the result.
      templateHash.reset();
    }
    checkCancellation();
  }
  Sha256Stream& hash = templateHash ? *templateHash : columnHash;

  bool present = false;
  BedrockPreviewChunk chunk;
  // From the top down, as countUniformSection keeps any height that is already set.
  for (std::int32_t s = maxSection; s >= minSection; --s) {
    checkCancellation();
    std::vector<BedrockChunkLayer> layers;
    if (const auto record = raw.find(s); record != raw.end()) {
      const std::string digest = Sha256Stream::digest(record->second);
      // Kept per section for those read from the database; sections from templates get no entry
      // here.
      environment.sectionHashes.insert_or_assign(V3i{chunkX, s, chunkZ}, digest);
      // The section number goes in ahead of the digest, so the same content moved to another
      // height gives another revision.
      hash.update(std::string(1, static_cast<char>(static_cast<std::int8_t>(s))));
      hash.update(digest);
      layers = std::move(decoded.at(s));
    } else if (auto found = templateSections.find(s); found != templateSections.end()) {
      layers = std::move(found->second);
    } else {
      continue;
    }
    present = true;
    // A record without layers still makes the column present, but there is nothing to build from
    // it.
    if (layers.empty()) continue;
    chunk.sections.insert_or_assign(s, buildSection(s, layers, column, area, map, totals));
  }

  // Waits for all sections, because a door's halves can lie in two of them, for example at y 79 in
  // section 4 and y 80 in section 5.
  overrideDoorHalves(column, blocks);

  if (present) {
    chunk.heights = column.heights;
    chunk.minY = minY;
    chunk.maxY = maxY;
    blocks.chunks.emplace(BedrockColumnKey{cx, cz}, std::move(chunk));
    blocks.revisions.emplace(BedrockColumnKey{cx, cz}, encodeBase64(hash.finish()));
  }
}

// The environment's figures, undo state and tallies once every column is read.
void finishEnvironment(const BedrockPreviewCopy& copy, const MinecraftPlayerSnapshot& player,
                       const V3i& modelSize, double load, const std::filesystem::path& levelDat,
                       BedrockLevelDB& db, Accumulators& totals, std::set<BedrockColumnKey> captured,
                       BedrockAreaRead& result) {
  const BedrockAreaBlocks& blocks = result.blocks;
  BedrockAreaEnvironment& environment = result.environment;
  environment.world = copy.world;
  environment.player = player;
  // Must run before the states are moved out further down. Air was never tallied, so this is the
  // number of cells in the area that are not air.
  for (const auto& [key, count] : totals.states) environment.environmentBlockCount += count;
  // Centred on x with integer division: a model 5 wide starts at -2 and covers -2 to 2.
  environment.insertedModelOrigin = {-(modelSize.x / 2), 0, 4};
  for (const auto& [key, chunk] : blocks.chunks) {
    if (!captured.contains(key)) environment.availableWorldChunks.insert(key);
  }
  environment.damagedChunks = blocks.damaged;
  environment.newerFormatChunks = blocks.newerFormat;
  environment.olderFormatChunks = blocks.olderFormat;
  environment.loadMilliseconds = load;
  environment.totalMilliseconds = load;
  environment.previewDirectory = copy.directory;
  try {
    environment.bedrockWriterVersion = readBedrockWriterVersion(levelDat);
  } catch (const std::exception&) {
    // A version that can't be read does not fail the area read; the exception is kept beside the
    // empty version, so the reason is not lost.
    environment.bedrockWriterVersion = std::nullopt;
    environment.writerVersionFailure = std::current_exception();
  }
  environment.capturedColumns = std::move(captured);
  const BedrockLatestEdit latest = BedrockUndo::latestEffectiveEdit(db);
  environment.undoID = latest.currentID;
  environment.inverseID = latest.currentInverseID;
  environment.undoDiscardsJob = discardsJob(latest.currentState);
  // The newest edit's own state comes first; the receipt of the copy's legacy job is looked up
  // only when there is none.
  environment.captureEditStatus =
      latest.headState ? latest.headState : BedrockJobs::readReceipt(copy.legacyJobID, db);
  environment.states = std::move(totals.states);
  environment.unmapped = std::move(totals.unmapped);
  environment.approximated = std::move(totals.approximated);
}

}  // namespace

// Opens the copy, finds the player, reads the columns the area touches and then completes the
// result. The database is closed when this returns or throws, so whatever needs it has to happen
// in here.
BedrockAreaRead readBedrockArea(const BedrockPreviewCopy& copy, std::int64_t radius,
                                const BedrockAreaExpansion& expansion, const V3i& modelSize,
                                bool includeCopyTime) {
  checkCancellation();
  const auto start = std::chrono::steady_clock::now();
  const BedrockStateMap* map = BedrockStateMap::shared();
  if (map == nullptr) {
    throw MinecraftNBTError::unsupportedLocalized("worldError.bedrock.missingStates");
  }
  const std::filesystem::path levelDat = copy.directory->url() / "level.dat";
  const std::filesystem::path dbURL = copy.directory->url() / "db";
  OpenDatabase open{BedrockLevelDB::open(dbURL)};
  BedrockLevelDB& db = *open.db;
  // Attached before the first get, so that the player, captures, columns and undo state are all
  // read through the same journal.
  db.journal = copy.journal;

  const MinecraftPlayerSnapshot player = readLocalPlayer(db, levelDat);
  const V3i p = flooredBlockPosition(player.x, player.y, player.z);
  const Area area{p.x - radius - expansion.negativeX, p.x + radius + expansion.positiveX,
                  p.z - radius - expansion.negativeZ, p.z + radius + expansion.positiveZ,
                  p.y - 48, p.y + 48};
  BedrockCapturedColumns captures = readCaptures(db, player.dimensionID);

  BedrockAreaRead result;
  BedrockAreaBlocks& blocks = result.blocks;
  Accumulators totals;
  std::set<BedrockColumnKey> captured;

  // With the player's block at (8, 70, 8), a radius of 16 and no expansion, x and z run from -8 to
  // 24. That touches chunks -1, 0 and 1 on each axis, so 9 columns are read.
  for (std::int64_t chunkX = floorDiv(area.minX, 16); chunkX <= floorDiv(area.maxX, 16); ++chunkX) {
    for (std::int64_t chunkZ = floorDiv(area.minZ, 16); chunkZ <= floorDiv(area.maxZ, 16);
         ++chunkZ) {
      readColumn(db, player.dimensionID, chunkX, chunkZ, area, *map, captures, totals, result, captured);
    }
  }
  // An area in which every stored column is damaged is still returned, so that the damage can be
  // shown; the error is for finding nothing at all.
  if (blocks.chunks.empty() && blocks.damaged.empty()) {
    throw MinecraftNBTError::unsupportedLocalized("worldError.bedrock.noSubchunks");
  }

  // Taken before finishEnvironment, so the time spent on the writer version and the undo lookup is
  // not part of the figure.
  double load = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  if (includeCopyTime) load += copy.copyMilliseconds;

  blocks.world = copy.world;
  blocks.player = player;
  blocks.databaseFolder = dbURL;
  blocks.bounds.min = {area.minX, area.lowY, area.minZ};
  blocks.bounds.max = {area.maxX, area.highY, area.maxZ};
  blocks.loadMilliseconds = load;
  blocks.diskChunks = blocks.chunks.size();

  finishEnvironment(copy, player, modelSize, load, levelDat, db, totals, std::move(captured), result);
  return result;
}

}  // namespace Tessaria
