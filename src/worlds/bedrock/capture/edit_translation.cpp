/*
 * Turns a Java block model into what a Bedrock world can store and decides the two block layers of
 * an edited cell. Translation runs per distinct state text, not per cell: the texts are collected,
 * portals are handled with their block entities, and the remaining states go through a chain of
 * refusals and special cases before the exporter's general translation. Results are keyed by the
 * text as it stands in the grid, while most checks use the registry's normalized text. The pair
 * check over the whole model comes last. Cell resolution is separate and needs only a translation
 * entry, the two present blocks and the mode.
 */
#include "worlds/bedrock/capture/edit_translation.hpp"

#include <unordered_map>
#include <unordered_set>

#include "bedrock/bedrock_connection_tables.hpp"
#include "bedrock/bedrock_family_rules.hpp"
#include "blockentities/block_entity_kinds.hpp"
#include "blockentities/copper_golem_statues.hpp"
#include "blockentities/dye_colors.hpp"
#include "core/bedrock_state_keys.hpp"
#include "export/bedrock_neighbours.hpp"
#include "export/bedrock_pack_files.hpp"
#include "export/bedrock_translation.hpp"
#include "nbt/nbt_reader.hpp"
#include "platform/files.hpp"
#include "worlds/bedrock/bedrock_level_db.hpp"
#include "worlds/common/world_error.hpp"

namespace Tessaria {
namespace {

namespace Exporter = BedrockFunctionExporter;

// "level.dat" is a few kilobytes; anything near this is no world's.
constexpr std::size_t maxLevelDatBytes = 16u << 20;

constexpr std::string_view airText = "minecraft:air";
// Compared as a whole block with its state, so only water with liquid_depth=0 counts as water in
// resolveEditCell.
constexpr std::string_view waterText = "minecraft:water[liquid_depth=0]";

// Marked noreturn so that a function may end in a refusal without a return value, as
// readBedrockWriterVersion does.
[[noreturn]] void refuse(std::string key, std::vector<FormatArgument> arguments = {}) {
  throw MinecraftNBTError::unsupportedLocalized(std::move(key), std::move(arguments));
}

// Blocks whose Java block entity is carried without the kind check.
const BlockTableSet& uncheckedEntityNames() {
  // Built once on the first call and shared afterwards. The shulker boxes are the plain one plus
  // one for each dye name in bannerColorNames.
  static const BlockTableSet names = [] {
    BlockTableSet set = copperGolemStatueNames();
    set.insert("minecraft:shulker_box");
    for (const std::string_view dye : bannerColorNames) {
      set.insert("minecraft:" + std::string(dye) + "_shulker_box");
    }
    for (const char* name :
         {"minecraft:enchanting_table", "minecraft:ender_chest", "minecraft:comparator",
          "minecraft:daylight_detector", "minecraft:spawner", "minecraft:command_block",
          "minecraft:repeating_command_block", "minecraft:chain_command_block",
          "minecraft:structure_block"}) {
      set.insert(name);
    }
    return set;
  }();
  return names;
}

// Matches the bare name or the name followed by "[", so a longer name that merely begins the same
// way is not taken for a frame.
bool isItemFrameState(std::string_view state) {
  return state == "minecraft:item_frame" || state == "minecraft:glow_item_frame" ||
         state.starts_with("minecraft:item_frame[") ||
         state.starts_with("minecraft:glow_item_frame[");
}

bool isDoorName(std::string_view name) { return name.ends_with("_door"); }

bool isJavaCauldron(std::string_view name) {
  return name == "minecraft:cauldron" || name == "minecraft:water_cauldron" ||
         name == "minecraft:lava_cauldron" || name == "minecraft:powder_snow_cauldron";
}

bool isConnectionTableBlock(std::string_view name) {
  return name == "minecraft:chorus_plant" || name == "minecraft:fire" ||
         name == "minecraft:redstone_wire";
}

// Accepts one or two digits with a value up to 24: "24" gives 24, while "25", "-1" and an empty
// text give none. The length limit also keeps the sum from overflowing.
std::optional<std::int64_t> noteValue(std::string_view state) {
  const auto text = blockStateValue("note", state);
  if (!text || text->empty() || text->size() > 2) return std::nullopt;
  std::int64_t value = 0;
  for (const char c : *text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value <= 24 ? std::optional<std::int64_t>(value) : std::nullopt;
}

// Adds the property when it is absent and replaces it otherwise; the other properties stay.
std::string withProperty(std::string_view state, std::string_view key, std::string_view value) {
  BlockStateProperties properties = parseBlockStateProperties(state);
  properties.insert_or_assign(std::string(key), std::string(value));
  return withDefaultNamespace(formatBlockState(canonicalBlockName(state), properties));
}

// The placed door half keeps what the present half of the same door knows.
std::string mergedDoor(const BlockID& target, const BlockID& existing) {
  BlockStateProperties targetProperties = parseBlockStateProperties(target.raw());
  const BlockStateProperties existingProperties = parseBlockStateProperties(existing.raw());
  const std::string name = target.name();
  const auto upperOf = [](const BlockStateProperties& p) {
    const auto found = p.find("upper_block_bit");
    return found == p.end() ? std::optional<std::string>() : std::optional<std::string>(found->second);
  };
  const auto targetUpper = upperOf(targetProperties);
  const auto existingUpper = upperOf(existingProperties);
  // A different door or the other half has nothing to pass on, so the target keeps its own
  // properties.
  if (name != existing.name() || targetUpper != existingUpper) {
    return formatBlockState(name, targetProperties);
  }
  // An upper half takes direction and open state from the block already there and keeps its own
  // hinge; a lower half takes only the hinge. Example: an upper target facing east and closed,
  // over a present upper half facing north and open, ends up facing north and open.
  const std::vector<std::string_view> keys =
      targetUpper == std::optional<std::string>("true")
          ? std::vector<std::string_view>{"minecraft:cardinal_direction", "open_bit"}
          : std::vector<std::string_view>{"door_hinge_bit"};
  for (const std::string_view key : keys) {
    const auto found = existingProperties.find(key);
    if (found == existingProperties.end()) {
      // A property the present half lacks is dropped from the target as well, so the result does
      // not claim a value that the present half never had.
      targetProperties.erase(std::string(key));
    } else {
      targetProperties.insert_or_assign(std::string(key), found->second);
    }
  }
  return withDefaultNamespace(formatBlockState(name, targetProperties));
}

// The signs and banners of the model's block entities, by cell.
void addSignsAndBanners(BedrockEditTranslation& result, const BlockGrid& grid) {
  for (const auto [cell, entity] : grid.blockEntities) {
    const BlockID* block = grid.blocks.find(cell);
    // An entity in a cell without a block is converted as if it stood on air. One entity may yield
    // a sign, a banner or neither.
    const Exporter::BedrockCellEntity converted =
        Exporter::bedrockBlockEntity(entity, block ? block->raw() : airText);
    if (converted.sign) result.signs.insert_or_assign(cell, *converted.sign);
    if (converted.banner) result.banners.insert_or_assign(cell, *converted.banner);
  }
}

// The model's distinct states, refusing moving blocks; portal tells whether an end portal or
// gateway is among them.
BedrockTextSet distinctStates(const BlockGrid& grid, bool& portal) {
  BedrockTextSet states;
  // States are interned: a text seen once is at an address seen before.
  std::unordered_set<const std::string*> seen;
  // Reset here, so the caller's earlier value has no effect.
  portal = false;
  for (const auto [cell, block] : grid.blocks) {
    // The address test is only a shortcut that saves comparing text for repeated blocks. The text
    // set decides, so equal texts at two addresses still count once and the checks below run once
    // per distinct state.
    if (seen.insert(&block.raw()).second && states.insert(block.raw()).second) {
      const std::string name = block.name();
      // The marker property is searched for in the whole state text and refuses the block whatever
      // its value is.
      if (name == "minecraft:moving_piston" || name == "minecraft:moving_block" ||
          block.raw().find("preview_bedrock_moving_block=") != std::string::npos) {
        refuse("worldError.bedrock.movingBlock");
      }
      portal = portal || name == "minecraft:end_portal" || name == "minecraft:end_gateway";
    }
  }
  return states;
}

// End portals and gateways translate with their block entity, cell by cell.
void translatePortals(BedrockEditTranslation& result, const BlockGrid& grid,
                      const Exporter::PlacementNeighbors& neighbours) {
  for (const auto [cell, block] : grid.blocks) {
    const std::string name = block.name();
    if (name != "minecraft:end_portal" && name != "minecraft:end_gateway") continue;
    const MinecraftBlockEntityData* entity = grid.blockEntities.find(cell);
    // Stored under the block's own text, which makes the state loop in translateEditModel pass
    // over it. A portal cell without a block entity is translated with none.
    result.translations.insert_or_assign(
        block.raw(), Exporter::translateJavaToBedrock(
                         block, entity ? std::optional<MinecraftBlockEntityData>(*entity)
                                       : std::nullopt,
                         neighbours));
  }
}

// Refuses a block whose block entity the edit cannot write.
void checkEntityType(const MinecraftJavaStateRegistry& registry, const std::string& name) {
  // A name the registry does not know is refused outright. A block without an entity type passes,
  // as do skulls, banners and signs; other entity types pass only for names in the unchecked set,
  // copper chests, shelves or blocks with a known entity kind.
  const auto entry = registry.blocks.find(name);
  if (entry == registry.blocks.end()) refuse("worldError.bedrock.entityType", {name});
  const std::optional<std::string>& entityType = entry->second.blockEntity;
  if (!uncheckedEntityNames().contains(name) && entityType &&
      *entityType != "minecraft:skull" && *entityType != "minecraft:banner" &&
      !isSignBlockEntityID(*entityType)) {
    if (!copperChestBlocks().contains(name) && !isShelfBlock(name) && !entityBlockKind(name)) {
      refuse("worldError.bedrock.entityType", {name});
    }
  }
}

// Refuses a translation to a native block whose data lives in a block entity, but for a
// matched piston head, a cauldron and a flower pot.
void checkNativeEntity(const std::string& bedrockName, const std::string& name, const std::string& s,
                       const Exporter::PlacementNeighbors& neighbours) {
  if (!bedrockEntityBackedBlocks().contains(bedrockName)) return;
  // The piston head is looked up by its state text as in the grid, because translation goes by
  // state and no cell is known here.
  const bool pistonHead = (bedrockName == "minecraft:piston_arm_collision" ||
                           bedrockName == "minecraft:sticky_piston_arm_collision") &&
                          name == "minecraft:piston_head" && neighbours.matched.contains(BlockID(s));
  const bool cauldron = bedrockName == "minecraft:cauldron" && isJavaCauldron(name);
  const bool pot = bedrockName == "minecraft:flower_pot" &&
                   (name == "minecraft:flower_pot" || name.starts_with("minecraft:potted_"));
  if (!pistonHead && !cauldron && !pot) refuse("worldError.bedrock.nativeEntity", {bedrockName});
}

// What one distinct state of the model translates with.
struct StateTranslator {
  // Holds references only, so it must not outlive the call to translateEditModel that owns the two
  // neighbour sets.
  const MinecraftJavaStateRegistry& registry;
  const BedrockTextMap<BedrockStateMap::Entry>& forward;
  // The n of game version 1.26.n; from 60 on, connection blocks are looked up in their own table.
  std::int32_t engine;
  const Exporter::PlacementNeighbors& neighbours;
  // Computed from an empty grid and used for item frames, so their translation does not depend on
  // the blocks around them.
  const Exporter::PlacementNeighbors& noNeighbours;
};

// A note block keeps its note in the edit's block data, where the table maps it plainly.
bool translateNoteBlock(BedrockEditTranslation& result, const StateTranslator& with,
                        const std::string& s, const std::string& full) {
  // The table is searched with the normalized text, while the results below are stored under s,
  // the text the grid uses.
  const auto row = with.forward.find(full);
  const auto note = noteValue(full);
  // The end test comes first because the later ones read the row. False is no error: the caller
  // goes on to the general translation.
  if (row == with.forward.end() || row->second.native.raw() != "minecraft:noteblock" ||
      row->second.water || !note) {
    return false;
  }
  result.translations.insert_or_assign(
      s, BedrockStateMap::Entry{BlockID("minecraft:noteblock"), false, row->second.reversible,
                                row->second.exportable});
  result.notes.insert_or_assign(s, static_cast<std::int8_t>(*note));
  return true;
}

// The order of the steps matters. Test blocks and item frames are dealt with before the registry
// normalizes the state, and the entity check comes before the note block and connection shortcuts,
// which return early.
void translateState(BedrockEditTranslation& result, const StateTranslator& with, const std::string& s) {
  const std::string blockName = canonicalBlockName(s);
  if (blockName == "minecraft:test_block" || blockName == "minecraft:test_instance_block") {
    throw Exporter::UnsupportedBlock::withKey(blockName, "worldError.bedrock.javaTestBlock");
  }
  if (isItemFrameState(s)) {
    result.translations.insert_or_assign(
        s, Exporter::translateJavaToBedrock(BlockID(s), std::nullopt, with.noNeighbours));
    return;
  }
  const std::string full = with.registry.normalizedState(s);
  const std::string name = canonicalBlockName(full);
  checkEntityType(with.registry, name);
  if (name == "minecraft:note_block" && translateNoteBlock(result, with, s, full)) return;
  // Older engines skip this branch and use the general translation below. From 60 on, a state
  // without a table entry is refused instead of being passed to that translation.
  if (with.engine >= 60 && isConnectionTableBlock(name)) {
    const auto connection = connectionStateEntry(full);
    if (!connection) refuse("worldError.bedrock.stateChanged", {name});
    result.translations.insert_or_assign(s, *connection);
    return;
  }
  if (isDoorName(name) && blockStateValue("powered", full) == std::optional<std::string_view>("true")) {
    refuse("worldError.bedrock.doorPowered");
  }
  BedrockStateMap::Entry translated =
      Exporter::translateJavaToBedrock(BlockID(s), std::nullopt, with.neighbours);
  // Has to run before the entry is moved into the result, since it reads the native name.
  checkNativeEntity(translated.native.name(), name, s, with.neighbours);
  result.translations.insert_or_assign(s, std::move(translated));
}

// The registry's pair checks over the model in normal states (frames as they are), at the world
// positions the cells go to, which its refusals name.
void validateModelPairs(const BlockGrid& grid, const MinecraftJavaStateRegistry& registry,
                        const V3i& anchor) {
  CellMap<BlockID> normalized;
  normalized.reserve(grid.blocks.size());
  std::unordered_map<const std::string*, BlockID> byState;  // the normalized block of each state
  for (const auto [cell, block] : grid.blocks) {
    // The new entry starts as an empty block and is filled only when just added, so a state is
    // normalized once per address. A text at two addresses would merely be normalized twice.
    const auto [found, added] = byState.try_emplace(&block.raw());
    if (added) {
      found->second =
          isItemFrameState(block.raw()) ? block : BlockID(registry.normalizedState(block.raw()));
    }
    // Example: anchor {100, 64, -20} moves cell {1, 0, 2} to {101, 64, -18}.
    normalized.insertOrAssign(V3i{anchor.x + cell.x, anchor.y + cell.y, anchor.z + cell.z},
                              found->second);
  }
  registry.validatePairs(normalized);
}

}  // namespace

std::int32_t readBedrockWriterVersion(const std::filesystem::path& levelDat) {
  const std::string bytes = readFileBytes(levelDat, maxLevelDatBytes);
  // The header alone takes 8 bytes, so at least one byte of NBT has to follow before the reader is
  // started.
  if (bytes.size() < 9) throwWorldFault(WorldFault::levelData);
  NBTReader reader(std::string_view(bytes).substr(8), true);
  const JavaNBTCompound root = reader.readRootCompound();
  std::vector<std::int64_t> versions;
  if (const JavaNBT* tag = root.find("lastOpenedWithVersion")) {
    if (const auto list = tag->listValue()) {
      for (const JavaNBT& element : *list) {
        // Elements that are not integers are left out. A list of another type therefore ends up
        // empty and is refused below like a missing tag.
        if (const auto value = element.integerValue()) versions.push_back(*value);
      }
    }
  }
  // The size test guards the three reads after it. 1.26.50.0.0 gives 50, with the numbers after
  // the third ignored; 1.26.64 and a plain 1.26 are refused.
  if (versions.size() >= 3 && versions[0] == 1 && versions[1] == 26 && versions[2] >= 50 &&
      versions[2] <= 63) {
    return static_cast<std::int32_t>(versions[2]);
  }
  refuse("worldError.bedrock.writeVersions");
}

BedrockEditTranslation translateEditModel(const BlockGrid& grid, BedrockWorldEditMode mode,
                                          std::int32_t engine,
                                          const MinecraftJavaStateRegistry& registry,
                                          const BedrockTextMap<BedrockStateMap::Entry>& forward,
                                          const V3i& anchor) {
  BedrockEditTranslation result;
  if (mode == BedrockWorldEditMode::remove) return result;

  addSignsAndBanners(result, grid);
  // Taken from the whole grid before any state is translated, since a state's translation can
  // depend on the blocks around it.
  const Exporter::PlacementNeighbors neighbours = Exporter::placementNeighbors(grid);
  bool hasPortal = false;
  const BedrockTextSet states = distinctStates(grid, hasPortal);
  if (hasPortal) translatePortals(result, grid, neighbours);

  const Exporter::PlacementNeighbors noNeighbours = Exporter::placementNeighbors(BlockGrid{});
  const StateTranslator with{registry, forward, engine, neighbours, noNeighbours};
  for (const std::string& s : states) {
    // Portals already have their entry from translatePortals; translating them here would replace
    // it with one made without the block entity.
    if (result.translations.contains(s)) continue;
    translateState(result, with, s);
  }
  // Runs after the states, so a model with both an untranslatable state and a broken pair reports
  // the state first.
  validateModelPairs(grid, registry, anchor);
  return result;
}

std::pair<BlockID, BlockID> resolveEditCell(const std::optional<BedrockStateMap::Entry>& translation,
                                            const BlockID& existing1, const BlockID& existing2,
                                            BedrockWorldEditMode mode) {
  static const BlockID air(airText);
  static const BlockID water(waterText);
  // Removing a block that has water in its second layer moves the water up into the first: stone
  // with water becomes water with air. Otherwise both layers end as air, also when the first layer
  // was itself water.
  if (mode == BedrockWorldEditMode::remove) {
    if (existing1 == air) return {air, air};
    if (existing2 == water) return {water, air};
    return {air, air};
  }
  // A translation to air counts as no translation, so placing a block cannot silently clear the
  // cell.
  if (!translation || translation->native == air) refuse("worldError.export.mapping");
  const BlockID& target = translation->native;
  const bool wet = translation->water;
  const std::string name = target.name();
  const bool waterThere = existing1 == water || existing2 == water;
  // Water from the translation or from either present layer puts the campfire out: one with
  // extinguished=false set into water is stored as extinguished=true with water in the second
  // layer.
  if ((name == "minecraft:campfire" || name == "minecraft:soul_campfire") && (wet || waterThere)) {
    return {BlockID(withProperty(target.raw(), "extinguished", "true")), water};
  }
  // These blocks keep water that is already in the cell, even when their own translation is dry.
  if (copperGolemStatueNames().contains(name) || name == "minecraft:fence_gate" ||
      (name.starts_with("minecraft:") && name.ends_with("_fence_gate")) || name == "minecraft:vine" ||
      isItemHoldingEntityBlock(name)) {
    return {target, wet || waterThere ? water : air};
  }
  // A redstone component keeps water in the first layer, but water in the second only when it
  // replaces another redstone component. Placed over stone with water, it ends up dry unless its
  // translation is wet.
  if (isBedrockRedstoneComponent(name)) {
    const bool keep = existing1 == water ||
                      (isBedrockRedstoneComponent(existing1.name()) && existing2 == water) || wet;
    return {target, keep ? water : air};
  }
  // A door over a door leaves the second layer as it is, whatever the translation says about
  // water.
  if (isDoorName(name) && isDoorName(existing1.name())) {
    return {BlockID(mergedDoor(target, existing1)), existing2};
  }
  // For the remaining blocks only the translation decides: dry stone set into water replaces the
  // water.
  return {target, wet ? water : air};
}

}  // namespace Tessaria
