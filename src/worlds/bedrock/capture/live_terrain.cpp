/*
 * Builds the set of live terrain names by running each block of the shared state map through one
 * rule, then uses that set to vet the blocks read back from undo templates. The set is computed at
 * the first request and kept, so the tables found at that moment decide it for good. The undo step
 * groups a record's cells by part, loads one template per part and writes the captured block into
 * each cell. Failures take two routes: backupFailed when the backup is absent or holds unsuitable
 * blocks, throwWorldFault when the template's form or bounds do not fit.
 */
#include "worlds/bedrock/capture/live_terrain.hpp"

#include <map>

#include "bedrock/bedrock_state_map.hpp"
#include "blockentities/block_entity_kinds.hpp"
#include "blockentities/preview_states.hpp"
#include "blockentities/state_pairing.hpp"
#include "core/bedrock_state_keys.hpp"
#include "core/cell_map.hpp"
#include "java/java_state_registry.hpp"
#include "nbt/nbt_reader.hpp"
#include "worlds/bedrock/jobs/job_keys.hpp"
#include "worlds/common/world_error.hpp"

namespace Tessaria {
namespace {

// Names refused outright, whatever their states look like. The views point at string literals, so
// they stay valid as long as the static set.
const std::set<std::string_view>& excludedNames() {
  static const std::set<std::string_view> names = {
      "minecraft:cauldron", "minecraft:lava_cauldron", "minecraft:flower_pot",
      "minecraft:noteblock", "minecraft:moving_block", "minecraft:frame", "minecraft:glow_frame",
      "minecraft:piston_arm_collision", "minecraft:sticky_piston_arm_collision",
      "minecraft:powered_comparator", "minecraft:unpowered_comparator",
      "minecraft:daylight_detector", "minecraft:daylight_detector_inverted",
      "minecraft:end_portal", "minecraft:end_gateway", "minecraft:sculk_sensor",
      "minecraft:calibrated_sculk_sensor", "minecraft:sculk_catalyst",
      "minecraft:sculk_shrieker", "minecraft:enchanting_table", "minecraft:ender_chest"};
  return names;
}

// The longer prefix has to be tried first, because "minecraft:" matches waxed names too.
// "minecraft:waxed_exposed_copper_chest" loses 16 characters and leaves "exposed_copper_chest";
// cut by 10 it would keep "waxed_" and match nothing.
bool isCopperChest(std::string_view name) {
  if (name.starts_with("minecraft:waxed_")) name.remove_prefix(16);
  else if (name.starts_with("minecraft:")) name.remove_prefix(10);
  else return false;
  return name == "copper_chest" || name == "exposed_copper_chest" ||
         name == "weathered_copper_chest" || name == "oxidized_copper_chest";
}

// Strips the namespace, then an optional "waxed_", then at most one age, so
// "minecraft:waxed_oxidized_copper_golem_statue" and the bare statue end at the same text. A name
// without the namespace is not recognised.
bool isCopperGolemStatue(std::string_view name) {
  if (!name.starts_with("minecraft:")) return false;
  name.remove_prefix(10);
  if (name.starts_with("waxed_")) name.remove_prefix(6);
  for (std::string_view age : {"exposed_", "weathered_", "oxidized_"}) {
    if (name.starts_with(age)) {
      name.remove_prefix(age.size());
      break;
    }
  }
  return name == "copper_golem_statue";
}

// The suffix alone is not enough: the block must also own the powered_shelf_type key.
// "minecraft:bookshelf" drops out at the first test, having no underscore before "shelf".
bool isPoweredShelf(std::string_view name) {
  if (!name.ends_with("_shelf")) return false;
  const auto& keys = bedrockStateKeysByBlock();
  const auto it = keys.find(name);
  return it != keys.end() && it->second.contains("powered_shelf_type");
}

}  // namespace

// One failing state rules out the whole name, because the set holds names and a cell may carry
// whichever state the game saved.
bool qualifiesAsLiveTerrain(std::string_view name, const std::vector<BlockID>& states) {
  const BedrockStateMap* map = BedrockStateMap::shared();
  const auto& registry = MinecraftJavaStateRegistry::load26_3();
  if (map == nullptr || !registry) return false;
  // The empty list is refused here because the loop below would otherwise accept a name with
  // nothing checked.
  if (excludedNames().contains(name) || isCopperChest(name) || isPoweredShelf(name) ||
      bedrockEntityBlockKindFromRawValue(name) || isCopperGolemStatue(name) || states.empty()) {
    return false;
  }
  const CellMap<BlockID> noNeighbours;
  for (const BlockID& state : states) {
    // pillar_axis is the one property let through; a block with another state key is refused
    // before it is mapped.
    for (const auto& [key, value] : state.properties()) {
      if (key != "pillar_axis") return false;
    }
    const std::optional<std::string> java = previewStateFromBedrock(*map, state.raw(), false);
    if (!java) return false;
    const auto entry = registry->blocks.find(canonicalBlockName(*java));
    if (entry == registry->blocks.end() || entry->second.blockEntity) return false;
    if (!pairedEntry(*map, *java, state.raw(), false)) return false;
    // The pair is tested alone at 0, 0, 0 with an empty neighbour map, so a block that validates
    // only beside others does not qualify. A refusal arrives as an Error and becomes a plain
    // false.
    try {
      registry->validatePair(*java, 0, 0, 0, noNeighbours);
    } catch (const Error&) {
      return false;
    }
  }
  return true;
}

// The lambda runs once, even with several threads calling. A set left empty for lack of tables
// stays empty for the rest of the process.
const std::set<std::string>& bedrockLiveTerrainTypes() {
  static const std::set<std::string> types = [] {
    std::set<std::string> set;
    const BedrockStateMap* map = BedrockStateMap::shared();
    if (map == nullptr || !MinecraftJavaStateRegistry::load26_3()) return set;
    // Air is added without passing the rule, so a captured empty cell can be restored. It comes
    // after the table check, which keeps "no tables" visible as an empty set.
    set.insert("minecraft:air");
    for (const auto& [name, states] : map->variants) {
      if (qualifiesAsLiveTerrain(name, states)) set.insert(name);
    }
    return set;
  }();
  return types;
}

namespace {

[[noreturn]] void backupFailed() {
  throw MinecraftNBTError::unsupportedLocalized("worldError.bedrock.undoBackup");
}

// Three integers of a list, elements of other types skipped.
std::array<std::int64_t, 3> threeIntegers(const JavaNBTCompound& root, std::string_view name) {
  const JavaNBT* tag = root.find(name);
  if (tag == nullptr || tag->tag() != NBTTag::list) throwWorldFault(WorldFault::captureTemplate);
  std::vector<std::int64_t> values;
  for (const JavaNBT& element : *tag->listValue()) {
    if (const auto number = element.integerValue()) values.push_back(*number);
  }
  if (values.size() != 3) throwWorldFault(WorldFault::captureTemplate);
  return {values[0], values[1], values[2]};
}

// Checks presence and tag type together, so callers can dereference the matching value accessor at
// once. The reference points into the given compound, which has to outlive it.
const JavaNBT& requiredTag(const JavaNBTCompound& compound, std::string_view name, NBTTag tag) {
  const JavaNBT* value = compound.find(name);
  if (value == nullptr || value->tag() != tag) throwWorldFault(WorldFault::captureTemplate);
  return *value;
}

}  // namespace

void BedrockUndo::applyUndoBackup(BedrockUndoRecord& record, std::string_view editID,
                                  BedrockLevelDB& db) {
  // Grouping by part means each template is fetched and parsed once, in ascending part order.
  // Cells without a part are left out, so a record with none never reaches the database.
  std::map<std::int64_t, std::vector<std::size_t>> parts;
  for (std::size_t i = 0; i < record.cells.size(); ++i) {
    if (record.cells[i].liveTerrainPart) parts[*record.cells[i].liveTerrainPart].push_back(i);
  }
  // A record without a count is taken to have one template, which makes part 0 the only valid
  // part.
  const std::int64_t templateCount = record.templateCount.value_or(1);
  for (const auto& [part, cells] : parts) {
    if (part < 0 || part >= templateCount) throwWorldFault(WorldFault::captureTemplate);
    const std::string key =
        std::string(BedrockJobKeys::undoTemplatePrefix) + partName(editID, part);
    const std::optional<std::string> bytes = db.get(key);
    if (!bytes) backupFailed();
    const JavaNBTCompound root = NBTReader(*bytes, true).readRootCompound();
    const auto size = threeIntegers(root, "size");
    const auto origin = threeIntegers(root, "structure_world_origin");
    // These limits also bound the product below: at most 64 * 256 * 64 = 1048576 entries.
    if (size[0] < 1 || size[0] > 64 || size[1] < 1 || size[1] > 256 || size[2] < 1 || size[2] > 64) {
      throwWorldFault(WorldFault::captureTemplate);
    }
    const JavaNBTCompound& structure =
        *requiredTag(root, "structure", NBTTag::compound).compoundValue();
    const JavaNBTCompound& paletteRoot =
        *requiredTag(structure, "palette", NBTTag::compound).compoundValue();
    const JavaNBTCompound& defaults =
        *requiredTag(paletteRoot, "default", NBTTag::compound).compoundValue();
    const JavaNBT& palette = requiredTag(defaults, "block_palette", NBTTag::list);
    const auto layers = *requiredTag(structure, "block_indices", NBTTag::list).listValue();
    if (layers.empty() || layers.size() > 2) throwWorldFault(WorldFault::captureTemplate);
    const auto length = static_cast<std::size_t>(size[0] * size[1] * size[2]);
    for (const std::size_t index : cells) {
      BedrockUndoCell& cell = record.cells[index];
      // Cell positions are in world coordinates; taking off the origin gives the offset inside the
      // template.
      const std::int64_t dx = cell.p.x - origin[0];
      const std::int64_t dy = cell.p.y - origin[1];
      const std::int64_t dz = cell.p.z - origin[2];
      if (dx < 0 || dx >= size[0] || dy < 0 || dy >= size[1] || dz < 0 || dz >= size[2]) {
        throwWorldFault(WorldFault::captureTemplate);
      }
      // z runs fastest, then y, then x. In a template of size 2, 3, 4 the offset 1, 2, 3 gives (1
      // * 3 + 2) * 4 + 3 = 23, the last of 24 entries.
      const auto at = static_cast<std::size_t>((dx * size[1] + dy) * size[2] + dz);
      const BlockID block = structureLayerBlock(at, layers[0], length, palette);
      const BlockID fluid = layers.size() == 2 ? structureLayerBlock(at, layers[1], length, palette)
                                               : BlockID("minecraft:air");
      if (!bedrockLiveTerrainTypes().contains(canonicalBlockName(block.raw())) || !fluid.isAir()) {
        backupFailed();
      }
      // Clearing the part marks the cell as settled, so a second pass over the record skips it.
      cell.before = block;
      cell.liveTerrainPart.reset();
    }
  }
}

}  // namespace Tessaria
