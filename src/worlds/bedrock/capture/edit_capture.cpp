/*
 * Plans a Bedrock edit, a placed model or a carved shape, as a list of cells with their contents
 * before and after. captureEdit opens the preview copy's database, groups the cells by chunk
 * column, reads what stands in each column and resolves what the edit writes there. One
 * CaptureState is shared by the columns and holds the caches and the gathered cells. Pairs, doors
 * and lodestones are checked after the columns are done, and then the payload is built. Data the
 * edit would lose, or terrain a carve cannot know, ends the planning with an exception. A carve
 * first turns its shape into cells and then takes the same path.
 */
#include "worlds/bedrock/capture/edit_capture.hpp"

#include <cmath>
#include <map>
#include <set>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "bedrock/bedrock_chunk_layer.hpp"
#include "blockentities/banners.hpp"
#include "blockentities/beds_and_shulker_boxes.hpp"
#include "blockentities/block_entity_kinds.hpp"
#include "blockentities/cauldrons_and_crafters.hpp"
#include "blockentities/chests.hpp"
#include "blockentities/copper_golem_statues.hpp"
#include "blockentities/decorated_pots.hpp"
#include "blockentities/dye_colors.hpp"
#include "blockentities/enchanting_actors.hpp"
#include "blockentities/end_portals.hpp"
#include "blockentities/flower_pots.hpp"
#include "blockentities/item_frames.hpp"
#include "blockentities/preview_states.hpp"
#include "blockentities/sculk_blocks.hpp"
#include "blockentities/signal_actors.hpp"
#include "blockentities/skulls.hpp"
#include "blockentities/state_pairing.hpp"
#include "java/java_state_registry.hpp"
#include "platform/cancellation.hpp"
#include "worlds/bedrock/bedrock_player.hpp"
#include "worlds/bedrock/capture/column_templates.hpp"
#include "worlds/bedrock/capture/edit_checks.hpp"
#include "worlds/common/world_error.hpp"

namespace Tessaria {
namespace {

using Mode = BedrockWorldEditMode;

// Being noreturn, it can end a branch of a function that must return a value.
[[noreturn]] void refuse(std::string key, std::vector<FormatArgument> arguments = {}) {
  throw MinecraftNBTError::unsupportedLocalized(std::move(key), std::move(arguments));
}

// Rounds down for negative numbers as well: -1 gives chunk -1, where -1 / 16 would give 0.
std::int64_t shift4(std::int64_t v) { return v >> 4; }

// The underscore keeps trapdoors out: "oak_trapdoor" does not end with "_door".
bool isDoor(const BlockID& block) { return block.name().ends_with("_door"); }

// The present block carries data an edit would lose, by name.
bool isProtectedName(std::string_view name) {
  return copperGolemStatueNames().contains(name) || hasBedrockBlockEntity(name) ||
         name == "minecraft:enchanting_table" || name == "minecraft:ender_chest" ||
         name == "minecraft:end_portal" || name == "minecraft:end_gateway" ||
         isBedrockSignalActorBlock(name) || isSculkBlock(name) || name == "minecraft:bed" ||
         bedrockEntityBackedBlocks().contains(std::string(name));
}

// The kinds of block data a new block's name calls for, one bit each.
enum BlockDataKind : std::uint32_t {
  // Separate bits let one integer per block state be cached and tested. Zero means that the name
  // calls for no data, and fillBlockData then stops early.
  bannerData = 1u << 0,
  frameData = 1u << 1,
  skullData = 1u << 2,
  bedData = 1u << 3,
  potData = 1u << 4,
  signalData = 1u << 5,
  portalData = 1u << 6,
  statueData = 1u << 7,
  enchantingData = 1u << 8,
  campfireData = 1u << 9,
  shulkerData = 1u << 10,
  pistonData = 1u << 11,
  chestData = 1u << 12,
  crafterData = 1u << 13,
  sherdData = 1u << 14,
  shelfData = 1u << 15,
};

// Takes the Bedrock name of the new block without its states. The long row of comparisons runs
// once per distinct new state, since cellRecord keeps the result.
std::uint32_t blockDataKinds(const std::string& after) {
  std::uint32_t kinds = 0;
  const auto add = [&kinds](bool applies, BlockDataKind kind) {
    if (applies) kinds |= kind;
  };
  add(after == "minecraft:standing_banner" || after == "minecraft:wall_banner", bannerData);
  add(after == "minecraft:frame" || after == "minecraft:glow_frame", frameData);
  add(headBlockNames().contains(after), skullData);
  add(after == "minecraft:bed", bedData);
  add(after == "minecraft:flower_pot", potData);
  add(after == "minecraft:powered_comparator" || after == "minecraft:unpowered_comparator" ||
          after == "minecraft:daylight_detector" || after == "minecraft:daylight_detector_inverted",
      signalData);
  add(after == "minecraft:end_portal" || after == "minecraft:end_gateway", portalData);
  add(copperGolemStatueNames().contains(after), statueData);
  add(after == "minecraft:enchanting_table" || after == "minecraft:ender_chest", enchantingData);
  add(after == "minecraft:campfire" || after == "minecraft:soul_campfire", campfireData);
  add(after == "minecraft:undyed_shulker_box" || shulkerBoxBlockNames().contains(after),
      shulkerData);
  add(after == "minecraft:piston" || after == "minecraft:sticky_piston", pistonData);
  add(after == "minecraft:chest" || after == "minecraft:trapped_chest" ||
          copperChestBlocks().contains(after),
      chestData);
  add(after == "minecraft:crafter", crafterData);
  add(after == "minecraft:decorated_pot", sherdData);
  add(after == "minecraft:chiseled_bookshelf", shelfData);
  return kinds;
}

// The block data the edit writes with the cell's new block, of the kinds its name calls for.
void fillBlockData(BedrockUndoCell& cell, std::uint32_t kinds, const BlockID& target,
                   const std::optional<MinecraftBlockEntityData>& entity, const V3i& relative,
                   const BedrockEditTranslation& tables) {
  // The model's full Java state text, from which most data is read; the kinds come from the
  // Bedrock name of the resolved block instead.
  const std::string_view t = target.raw();
  // Notes and signs do not depend on the kinds, so they are looked up before the early return.
  // Notes go by state, signs by the cell's position within the model.
  if (!tables.notes.empty()) {
    if (const auto note = tables.notes.find(t); note != tables.notes.end()) {
      cell.note = note->second;
    }
  }
  if (!tables.signs.empty()) {
    if (const auto sign = tables.signs.find(relative); sign != tables.signs.end()) {
      cell.sign = sign->second;
    }
  }
  if (kinds == 0) return;
  if (kinds & bannerData) {
    const auto banner = tables.banners.find(relative);
    // A banner absent from the table is still written, built from its block state alone.
    cell.banner = banner != tables.banners.end() ? std::optional<BedrockBanner>(banner->second)
                                                 : BedrockBanner::fromJava(t, std::nullopt);
  }
  if (kinds & frameData) cell.frame = BedrockFrame::fromJava(t);
  if (kinds & skullData) cell.skull = BedrockSkull::fromJava(t, cell.after.raw());
  // Bedrock has one bed block for all colours, so the colour comes from the Java name. The index
  // within bannerColorNames is what is stored; a name that matches none leaves bedColor as it was.
  if (kinds & bedData) {
    const std::string name = target.name();
    for (std::size_t i = 0; i < bannerColorNames.size(); ++i) {
      if (name == "minecraft:" + std::string(bannerColorNames[i]) + "_bed") {
        cell.bedColor = static_cast<std::int8_t>(i);
      }
    }
  }
  if (kinds & potData) cell.pot = BedrockFlowerPot::fromJava(target.name());
  if (kinds & signalData) cell.signal = BedrockSignalActor::fromJava(t, entity);
  if (kinds & portalData) cell.portal = BedrockEndPortal::fromJava(t, entity);
  if (kinds & statueData) cell.statuePose = bedrockStatuePoseFromJava(t, entity);
  if (kinds & enchantingData) cell.enchanting = BedrockEnchantingActor::fromJava(t, entity);
  if (kinds & campfireData) {
    // A state without signal_fire compares unequal to "true" and so counts as false.
    cell.campfireSignal = blockStateValue("signal_fire", t) == std::optional<std::string_view>("true");
  }
  if (kinds & shulkerData) {
    if (const auto facing = shulkerFacing(t)) cell.shulkerFacing = static_cast<std::int8_t>(*facing);
  }
  // A retracted piston leaves the field at its default.
  if ((kinds & pistonData) &&
      blockStateValue("extended", t) == std::optional<std::string_view>("true")) {
    cell.pistonExtended = true;
  }
  if (kinds & chestData) {
    // A chest state without a type counts as single. A type other than these three leaves
    // chestHalf as it was.
    const std::string_view type = blockStateValue("type", t).value_or("single");
    if (type == "single") cell.chestHalf = BedrockChestHalf::single;
    if (type == "left") cell.chestHalf = BedrockChestHalf::left;
    if (type == "right") cell.chestHalf = BedrockChestHalf::right;
  }
  if (kinds & crafterData) {
    cell.crafterMask = static_cast<std::int16_t>(bedrockCrafterMask(t, entity));
  }
  if (kinds & sherdData) cell.potSherds = BedrockPotSherds::fromJava(t, entity);
  if (kinds & shelfData) cell.shelfSlot = bedrockBookshelfSlot(t, entity);
}

// The database of a planning, released on every way out.
struct OpenDatabase {
  std::unique_ptr<BedrockLevelDB> db;
  // The body runs before the pointer is destroyed, so the database is closed first and then freed,
  // also when an exception leaves captureEdit.
  ~OpenDatabase() {
    if (db) db->close();
  }
};

using Sections = std::map<std::int32_t, std::vector<BedrockChunkLayer>>;
using CapturedEntities = std::map<std::int32_t, std::unordered_map<std::int32_t, JavaNBTCompound>>;

// The model's cells by the world column they fall in.
BedrockRemovalCells cellsByColumn(const BlockGrid& grid, const V3i& anchor) {
  BedrockRemovalCells grouped;
  for (const auto [cell, block] : grid.blocks) {
    // The key is in world chunks, while the cells stay relative to the anchor. With the anchor at
    // x 24, cell x 0 falls in chunk 1 and cell x -10 in chunk 0, since 14 >> 4 is 0.
    grouped[{static_cast<std::int32_t>(shift4(anchor.x + cell.x)),
             static_cast<std::int32_t>(shift4(anchor.z + cell.z))}]
        .push_back(cell);
  }
  return grouped;
}

// The present blocks of one column: from the captured templates, from the world's own
// subchunks, or none where the column was never read (a placement there meets live terrain).
struct ColumnBlocks {
  Sections sections;
  CapturedEntities capturedEntities;
  // Set in place mode alone, for a column neither captured nor available. Its cells read as air,
  // and cellRecord marks them through liveTerrainPart.
  bool unknown = false;
};

// Tries the sources in order: captured templates, the world's subchunk records, then the unknown
// state. Captured block entities are filled from templates alone; those of the world's own columns
// reach the checks as protected positions.
ColumnBlocks readColumnBlocks(BedrockLevelDB& db, const BedrockAreaEnvironment& snapshot,
                              const BedrockCapturedColumns& captures, const BedrockColumnKey& chunk,
                              const std::vector<V3i>& cells, const std::string& prefix,
                              const V3i& anchor, Mode mode) {
  ColumnBlocks column;
  const auto tiles = captures.find(chunk);
  // Both the snapshot and the database must know the capture. If the tiles are gone, the column
  // falls back to the world's own records where it is available.
  if (snapshot.capturedColumns.contains(chunk) && tiles != captures.end()) {
    Sha256Stream hash;
    BedrockColumnTemplates templates =
        readColumnTemplates(tiles->second, chunk.first, chunk.second, db, hash);
    column.sections = std::move(templates.sections);
    column.capturedEntities = std::move(templates.blockEntities);
  } else if (snapshot.availableWorldChunks.contains(chunk)) {
    // Collects the distinct subchunks the cells touch, so that the rest of the column is not
    // decoded.
    std::set<std::int64_t> indices;
    for (const V3i& cell : cells) indices.insert(shift4(anchor.y + cell.y));
    for (const std::int64_t s : indices) {
      std::string key = prefix;
      key.push_back(static_cast<char>(BedrockChunkTag::subChunk));
      // The section is stored as one signed byte, so -4 becomes 0xFC.
      key.push_back(static_cast<char>(static_cast<std::int8_t>(s)));
      // A subchunk without a record gets no section, which captureColumn reads as air.
      if (const auto record = db.get(key)) {
        column.sections[static_cast<std::int32_t>(s)] =
            BedrockChunkLayer::decode(*record, static_cast<int>(s));
      }
    }
  } else if (mode == Mode::place) {
    column.unknown = true;
  } else {
    // A removal has to know which blocks it takes away, so it cannot go on over an unread column.
    refuse("worldError.bedrock.unknownArea");
  }
  return column;
}

// What the capture gathers over all columns, and the tables it reads while doing so.
struct CaptureState {
  // captureEdit fills the members up to the anchor by position, so their order must match that
  // call. The references point to tables that must outlive the state.
  const BlockGrid& grid;
  const BedrockStateMap& map;
  const MinecraftJavaStateRegistry& registry;
  const BedrockEditTranslation& tables;
  Mode mode;
  std::pair<std::int64_t, std::int64_t> subchunks;
  V3i anchor;
  const BlockID air{"minecraft:air"};
  const BlockID water{"minecraft:water[liquid_depth=0]"};
  // The pointer-keyed maps compare the address of a state's text, not its characters. This works
  // because the text is interned: equal states share one address.
  std::unordered_map<const std::string*, bool> protectedStates{};  // by the present block's state
  // By a state's interned text: whether it is a door, and the translation of a model's state.
  std::unordered_map<const std::string*, bool> doors{};
  std::unordered_map<const std::string*, std::optional<BedrockStateMap::Entry>> translations{};
  std::unordered_map<const std::string*, std::uint32_t> blockData{};  // by the new block's state
  // The new block and fluid of each translation's native state, whether it goes with water, and
  // the present block and fluid.
  std::map<std::tuple<const std::string*, bool, const std::string*, const std::string*>,
           std::pair<BlockID, BlockID>>
      resolved{};
  // Kept apart by wetness because the pairing is looked up with the water flag, so one Bedrock
  // state can have a different answer in each.
  BedrockTextMap<std::string> dryCache{};
  BedrockTextMap<std::string> wetCache{};
  // World position to the Java state standing there, for the pair check at the end. Cells that
  // held air or a door are left out.
  CellMap<BlockID> beforeJava{};
  std::vector<BedrockUndoCell> doorCells{};
  std::vector<BedrockUndoCell> changedCells{};
};

bool isDoor(CaptureState& state, const BlockID& block) {
  const auto [found, added] = state.doors.try_emplace(&block.raw(), false);
  // try_emplace looks up and inserts in one step, and the name is tested just when the entry is
  // new.
  if (added) found->second = isDoor(block);
  return found->second;
}

const std::optional<BedrockStateMap::Entry>& modelTranslation(CaptureState& state,
                                                              const BlockID& target) {
  // A state without a translation is kept as an empty optional, so the failed lookup is not
  // repeated. The returned reference stays valid as the map grows, because unordered_map does not
  // move its elements.
  const auto [found, added] = state.translations.try_emplace(&target.raw());
  if (added) {
    if (const auto translation = state.tables.translations.find(target.raw());
        translation != state.tables.translations.end()) {
      found->second = translation->second;
    }
  }
  return found->second;
}

// resolveEditCell, once for each translation and present block and fluid.
std::pair<BlockID, BlockID> resolvedCell(CaptureState& state,
                                         const std::optional<BedrockStateMap::Entry>& translation,
                                         const BlockID& existing1, const BlockID& existing2) {
  // Without a translation there is no native state to build the key from, so the cell is resolved
  // directly. In remove mode every cell goes this way.
  if (!translation) return resolveEditCell(translation, existing1, existing2, state.mode);
  // The mode is no part of the key, because it is fixed for the life of the state.
  const auto key = std::make_tuple(&translation->native.raw(), translation->water, &existing1.raw(),
                                   &existing2.raw());
  if (const auto found = state.resolved.find(key); found != state.resolved.end()) {
    return found->second;
  }
  return state.resolved.emplace(key, resolveEditCell(translation, existing1, existing2, state.mode))
      .first->second;
}

// The undo record of one cell: its present block and fluid, what the edit writes there, and
// the block data that goes with the new block.
BedrockUndoCell cellRecord(CaptureState& state, const V3i& cell, const V3i& w,
                           const BlockID& existing1, const BlockID& existing2, bool unknown) {
  const BlockID* gridBlock = state.grid.blocks.find(cell);
  // A carve passes an empty grid, so its target is air in every cell.
  const BlockID target = gridBlock ? *gridBlock : state.air;
  // A named object lets both arms of the choice below be references of one type, so the cached
  // translation is not copied for each cell.
  static const std::optional<BedrockStateMap::Entry> none;
  const std::optional<BedrockStateMap::Entry>& translation =
      state.mode == Mode::place ? modelTranslation(state, target) : none;
  auto [after, fluidAfter] = resolvedCell(state, translation, existing1, existing2);

  BedrockUndoCell record;
  record.p = w;
  record.before = existing1;
  record.fluidBefore = existing2;
  record.after = std::move(after);
  record.fluidAfter = std::move(fluidAfter);
  const MinecraftBlockEntityData* entityData = state.grid.blockEntities.find(cell);
  const std::optional<MinecraftBlockEntityData> entity =
      entityData ? std::optional<MinecraftBlockEntityData>(*entityData) : std::nullopt;
  // Many cells share a new state, so the kinds are worked out for the first one and reused.
  const auto [kinds, added] = state.blockData.try_emplace(&record.after.raw(), 0);
  if (added) kinds->second = blockDataKinds(record.after.name());
  // The relative cell is passed, not the world position, because the sign and banner tables are
  // keyed by model position.
  fillBlockData(record, kinds->second, target, entity, cell, state.tables);
  if (unknown) record.liveTerrainPart = 0;
  // The exit is checked against the dimension's subchunk range, which is known here and not where
  // the portal data is made.
  if (record.portal) record.portal->validateExit(state.subchunks.first, state.subchunks.second);
  return record;
}

// Refuses a cell whose present block, block entity or captured entity holds data the edit
// would lose.
void refuseProtectedCell(CaptureState& state, const BedrockUndoCell& record,
                         const std::unordered_set<V3i>& protectedCells,
                         const CapturedEntities& capturedEntities, std::int32_t s,
                         std::size_t index) {
  // Three sources are consulted: the block's name, the positions found in the column's records,
  // and the entities saved with a captured template. The positions are in world coordinates, the
  // captured entities go by section and cell index.
  const auto [protectedName, added] =
      state.protectedStates.try_emplace(&record.before.raw(), false);
  if (added) protectedName->second = isProtectedName(record.before.name());
  const bool capturedEntity = [&] {
    const auto section = capturedEntities.find(s);
    return section != capturedEntities.end() &&
           section->second.contains(static_cast<std::int32_t>(index));
  }();
  if (protectedName->second || (!protectedCells.empty() && protectedCells.contains(record.p)) ||
      capturedEntity) {
    refuse("worldError.bedrock.protectedData", {record.p.x, record.p.y, record.p.z});
  }
}

// The Java state the present block pairs with, which the pair checks read; a block without a
// faithful pairing is refused.
const std::string& pairedJavaState(CaptureState& state, const BlockID& existing1, bool wet) {
  BedrockTextMap<std::string>& cache = wet ? state.wetCache : state.dryCache;
  if (const auto cached = cache.find(existing1.raw()); cached != cache.end()) return cached->second;
  const auto java = previewStateFromBedrock(state.map, existing1.raw(), wet);
  // The end iterator stands for both an unknown block and a missing state. The test below relies
  // on its order: java is checked before it is dereferenced, and the entry against the end before
  // its fields are read.
  const auto entry =
      java ? state.registry.blocks.find(canonicalBlockName(*java)) : state.registry.blocks.end();
  // A block that the registry marks as having a block entity is refused as well, even if its state
  // pairs.
  if (!java || !pairedEntry(state.map, *java, existing1.raw(), wet) ||
      entry == state.registry.blocks.end() || entry->second.blockEntity) {
    refuse("worldError.bedrock.protectedTarget", {std::string(existing1.raw())});
  }
  // Only a successful pairing gets here, since refuse throws, so the caches hold no failures.
  return cache.emplace(existing1.raw(), *java).first->second;
}

// Captures the cells of one column: each changed cell goes to the changed list, doors to the
// door list checked as pairs afterwards.
void captureColumn(CaptureState& state, const std::vector<V3i>& cells, const ColumnBlocks& column,
                   const std::unordered_set<V3i>& protectedCells) {
  const BlockID& air = state.air;
  const BlockID& water = state.water;
  for (const V3i& cell : cells) {
    const V3i w{state.anchor.x + cell.x, state.anchor.y + cell.y, state.anchor.z + cell.z};
    const auto s = static_cast<std::int32_t>(shift4(w.y));
    // The same cell numbering as in the layers and the captured entities. World position (24, 67,
    // 25) gives 8 × 256 + 9 × 16 + 3 = 2195. The mask also works below zero: -1 & 15 is 15.
    const std::size_t index =
        static_cast<std::size_t>(((w.x & 15) * 256) + ((w.z & 15) * 16) + (w.y & 15));
    // A section that is missing or has no layers leaves both at air, and a section with one layer
    // leaves the fluid at air.
    BlockID existing1 = air;
    BlockID existing2 = air;
    if (const auto layers = column.sections.find(s);
        layers != column.sections.end() && !layers->second.empty()) {
      const BedrockChunkLayer& first = layers->second[0];
      existing1 = first.palette[first.indices[index]];
      if (layers->second.size() == 2) {
        const BedrockChunkLayer& second = layers->second[1];
        existing2 = second.palette[second.indices[index]];
      }
    }
    // Nothing is there to remove. The skip comes before the protection check, so an empty cell
    // cannot stop a carve.
    if (state.mode == Mode::remove && existing1 == air && existing2 == air) continue;

    BedrockUndoCell record = cellRecord(state, cell, w, existing1, existing2, column.unknown);
    // Checked before unchanged cells are skipped, so a protected cell refuses the edit even where
    // the new block would equal the old one.
    refuseProtectedCell(state, record, protectedCells, column.capturedEntities, s, index);
    const bool doorBefore = isDoor(state, record.before);
    const bool doorAfter = isDoor(state, record.after);
    // Doors are listed before the unchanged test below, so that the later check sees a half the
    // edit leaves as it is. Beside a door the second layer may hold nothing but air or the plain
    // water state.
    if (doorBefore || doorAfter) {
      if (existing2 != air && existing2 != water) refuse("worldError.bedrock.layer");
      state.doorCells.push_back(record);
    }
    if (record.before == record.after && record.fluidBefore == record.fluidAfter) continue;
    // The second layer must be empty, or hold plain water next to a block. Water there with air in
    // the first layer is refused, as is other second-layer content.
    if (!(existing2 == air || (existing2 == water && existing1 != air))) {
      refuse("worldError.bedrock.layer");
    }
    if (existing1 == air) {
      // Air has no Java state to pair, so beforeJava gets no entry. A new door is already in the
      // door list, and adding it here too would record the cell twice.
      if (!doorAfter && !doorBefore) state.changedCells.push_back(std::move(record));
    } else if (!doorBefore) {
      // The present block must have a Java pairing even when it is about to be replaced or
      // removed; a non-air second layer selects the wet one.
      state.beforeJava.insertOrAssign(w, BlockID(pairedJavaState(state, existing1, existing2 != air)));
      if (!doorAfter) state.changedCells.push_back(std::move(record));
    }
  }
}

}  // namespace

// Rounds down to the block the player stands in: 24.5, 69, 24.5 gives 24, 69, 24. Model cells are
// counted from this block.
V3i bedrockAnchor(const MinecraftPlayerSnapshot& player) {
  return flooredBlockPosition(player.x, player.y, player.z);
}

// Plans from the snapshot and the preview copy and gives back the payload. For a removal the
// cells, origin and height come from the caller; for a placement they are derived from the grid.
// The first failed check throws, and the database is closed on that way too.
BedrockCapturedEdit captureEdit(const BlockGrid& grid, const BedrockAreaEnvironment& snapshot,
                            BedrockWorldEditMode mode,
                            const std::optional<BedrockRemovalCells>& removalCells,
                            const std::optional<V3i>& carveOrigin,
                            const std::optional<std::int64_t>& carveHeight) {
  // An empty grid is fine as long as removal cells are given, which is how a carve arrives.
  if (grid.blocks.empty() && (!removalCells || removalCells->empty())) {
    refuse(mode == Mode::place ? "worldError.bedrock.noModel" : "worldPreview.carve.empty");
  }
  const BedrockStateMap* map = BedrockStateMap::shared();
  const auto& registry = MinecraftJavaStateRegistry::load26_3();
  // These checks come before the first use of the directory, the map and the registry below.
  if (!snapshot.previewDirectory) throwWorldFault(WorldFault::editTarget);
  if (map == nullptr || !registry) throwWorldFault(WorldFault::stateTables);

  const V3i anchor = bedrockAnchor(snapshot.player);
  const V3i origin = carveOrigin.value_or(grid.bounds.min);
  const V3i base{anchor.x + origin.x, anchor.y + origin.y, anchor.z + origin.z};
  // With the anchor at y 69 and a model from y -2 to -1, the base is y 67 and the height 2, so
  // both bottom and top fall in subchunk 4.
  const std::int64_t height =
      carveHeight ? *carveHeight : grid.bounds.max.y - grid.bounds.min.y + 1;
  const std::string& dimension = snapshot.player.dimensionID;
  const auto [lo, hi] = bedrockSubchunkRange(dimension);
  const std::int64_t bottom = shift4(base.y);
  const std::int64_t top = shift4(base.y + height - 1);
  // The range is inclusive and counted in subchunks. Both ends of the model are tested, so a model
  // that sticks out above or below is refused before the database is opened.
  if (bottom < lo || bottom > hi || top < lo || top > hi) refuse("worldError.bedrock.modelHeight");

  const std::filesystem::path folder = snapshot.previewDirectory->url();
  OpenDatabase open{BedrockLevelDB::open(folder / "db")};
  // Valid while the holder above lives, which is until the function returns.
  BedrockLevelDB& db = *open.db;
  const std::int32_t engine = readBedrockWriterVersion(folder / "level.dat");
  const BedrockEditTranslation tables =
      translateEditModel(grid, mode, engine, *registry, map->forward, anchor);
  const BedrockCapturedColumns captures = readCaptures(db, dimension);
  // Cells handed in must already be grouped by world chunk and be relative to the same anchor.
  const BedrockRemovalCells grouped = removalCells ? *removalCells : cellsByColumn(grid, anchor);

  CaptureState state{grid, *map, *registry, tables, mode, {lo, hi}, anchor};
  // Reserves room for every cell at once; cells that turn out unchanged make the list shorter.
  std::size_t cellCount = 0;
  for (const auto& [chunk, cells] : grouped) cellCount += cells.size();
  state.changedCells.reserve(cellCount);
  for (const auto& [chunk, cells] : grouped) {
    checkCancellation();
    // Comes before the column is read, so that a damaged column is refused by name and not taken
    // for unread terrain.
    refuseDamagedColumn(snapshot.damagedChunks, chunk);
    const std::string prefix = bedrockChunkKey(chunk.first, chunk.second, dimension);
    const std::unordered_set<V3i> protectedCells = protectedPositions(db, prefix, {});
    const ColumnBlocks column =
        readColumnBlocks(db, snapshot, captures, chunk, cells, prefix, anchor, mode);
    captureColumn(state, cells, column, protectedCells);
  }

  // Waits until the last column is done, since the two halves of a pair can lie on either side of
  // a chunk border.
  registry->validatePairs(state.beforeJava);
  std::vector<BedrockUndoCell>& changedCells = state.changedCells;
  // Doors join the list after their own check, which needs the cells of all columns as well.
  // Without this step no door would be written.
  for (BedrockUndoCell& door : checkDoorCells(state.doorCells, *map)) changedCells.push_back(std::move(door));
  if (changedCells.empty()) {
    refuse(mode == Mode::remove ? "worldPreview.carve.empty" : "worldError.bedrock.alreadyMatches");
  }
  // Needs the final list, doors included, and has to run before the list is moved into the
  // payload.
  checkPlacedLodestones(db, changedCells, dimension);

  return buildEditPayload(std::move(changedCells), base, snapshot.world.id, folder, dimension, engine);
}

BedrockRemovalCells carveRemovalCells(const WorldCarveShape& shape, const V3i& origin,
                                      std::int64_t quarterTurns, const V3i& anchor) {
  // Refuses an oversized shape before its cells are expanded in memory.
  shape.requireAcceptableSize();
  // Keeps the lowest two bits, so 5 turns equal 1 and -1 equals 3.
  const std::int64_t turns = quarterTurns & 3;
  const std::int64_t sx = shape.size.x;
  const std::int64_t sz = shape.size.z;
  BedrockRemovalCells cells;
  for (const auto& [line, ranges] : shape.lines) {
    checkCancellation();
    for (const WorldCarveShape::Range& range : ranges) {
      for (std::int64_t x = range.lower; x <= range.upper; ++x) {
        // Looks for a cancel once per 4096 positions, so that a long range stays cancellable at
        // little cost.
        if ((x & 4095) == 0) checkCancellation();
        const std::int64_t z = line.z;
        std::int64_t tx = x;
        std::int64_t tz = z;
        // Each turn maps the footprint back to start at 0. With size 3 × 5 the cell (0, 0) goes to
        // (4, 0) after one turn, (2, 4) after two and (0, 2) after three. Odd turns swap the
        // sides, and y is untouched.
        switch (turns) {
          case 1: tx = sz - 1 - z; tz = x; break;
          case 2: tx = sx - 1 - x; tz = sz - 1 - z; break;
          case 3: tx = z; tz = sx - 1 - x; break;
          default: break;
        }
        const V3i cell{tx + origin.x, line.y + origin.y, tz + origin.z};
        // Grouped as cellsByColumn does it, with relative cells under world chunk keys, so
        // captureEdit can take the map as it is.
        cells[{static_cast<std::int32_t>(shift4(anchor.x + cell.x)),
               static_cast<std::int32_t>(shift4(anchor.z + cell.z))}]
            .push_back(cell);
      }
    }
  }
  return cells;
}

BedrockCapturedEdit carve(const WorldCarveShape& shape, const V3i& origin, std::int64_t quarterTurns,
                      const BedrockAreaEnvironment& snapshot) {
  // Uses the same anchor that captureEdit works out from this snapshot; another one would file the
  // cells under the wrong chunks.
  const BedrockRemovalCells cells =
      carveRemovalCells(shape, origin, quarterTurns, bedrockAnchor(snapshot.player));
  // The grid is empty and has no bounds to measure, so the origin and height are passed along. A
  // quarter turn about y leaves the height as it is.
  return captureEdit(BlockGrid{}, snapshot, Mode::remove, cells, origin, shape.size.y);
}

}  // namespace Tessaria
