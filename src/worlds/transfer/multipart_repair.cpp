// Incomplete two-cell blocks replaced by one-cell look-alikes before a model goes into a world.
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "blockentities/pistons.hpp"
#include "java/preview_water.hpp"
#include "worlds/transfer/model_transfer.hpp"
#include "worlds/transfer/transfer_support.hpp"

namespace Tessaria::MinecraftModelTransfer {

namespace {

bool isChestName(std::string_view name) {
  return name == "minecraft:chest" || name == "minecraft:trapped_chest" ||
         copperChestBlocks().contains(name);
}

bool isPistonName(std::string_view name) {
  return name == "minecraft:piston" || name == "minecraft:sticky_piston" ||
         name == "minecraft:piston_head";
}

// Sorts out cells that cannot be half of a pair, so that only the rest are normalized and
// validated. Beds, chests and pistons go by name, doors and tall plants by the registry listing
// "upper" among the values of "half", which leaves out stairs and trapdoors with their "top" and
// "bottom". A name without a registry entry is not checked.
bool needsCheck(std::string_view state, const MinecraftJavaStateRegistry& registry) {
  const std::string name = canonicalBlockName(state);
  if (name.ends_with("_bed") || isChestName(name) || isPistonName(name)) return true;
  const auto* entry = registryEntry(registry, name);
  if (entry == nullptr) return false;
  const auto half = entry->properties.find("half");
  if (half == entry->properties.end()) return false;
  for (const std::string& value : half->second) {
    if (value == "upper") return true;
  }
  return false;
}

BlockID namespaced(std::string_view name, const BlockStateProperties& properties = {}) {
  return BlockID::fromRaw(withDefaultNamespace(formatBlockState(name, properties)));
}

// The half does not matter here: a lone upper and a lone lower part give the same plant. Only the
// dripleaf takes properties over from the state; the pitcher crop brings its own in the table
// text.
std::optional<BlockID> plantReplacement(std::string_view name, std::string_view state) {
  static const std::unordered_map<std::string_view, std::string_view> plants = {
      {"minecraft:sunflower", "dandelion"},     {"minecraft:lilac", "allium"},
      {"minecraft:rose_bush", "poppy"},         {"minecraft:peony", "pink_tulip"},
      {"minecraft:tall_grass", "short_grass"},  {"minecraft:large_fern", "fern"},
      {"minecraft:tall_seagrass", "seagrass"},  {"minecraft:pitcher_crop", "pitcher_crop[age=2,half=lower]"},
      {"minecraft:pitcher_plant", "blue_orchid"},
  };
  if (const auto found = plants.find(name); found != plants.end()) {
    return BlockID::fromRaw(withDefaultNamespace(found->second));
  }
  if (name == "minecraft:small_dripleaf") {
    return namespaced("minecraft:big_dripleaf",
                      {{"facing", std::string(blockStateValue("facing", state).value_or("north"))},
                       {"waterlogged",
                        std::string(blockStateValue("waterlogged", state).value_or("false"))}});
  }
  return std::nullopt;
}

// An extended piston or a head stays only if its exact counterpart is present: the state's Bedrock
// entry gives the pair, the pair gives the partner's offset and state, and that state must equal
// the normalized one found there. A state without an entry or a pair counts as broken.
bool pistonKeeps(const V3i& cell, const BlockID& state, const CellMap<BlockID>& normalized,
                 const BedrockTextMap<BedrockStateMap::Entry>& forward) {
  const auto entry = forward.find(state.raw());
  if (entry == forward.end()) return false;
  const auto pair = BedrockPistonPair::fromBlock(entry->second.native.raw());
  if (!pair) return false;
  const auto partner = pair->javaPartner(state.raw());
  if (!partner) return false;
  const BlockID* found = normalized.find(
      {cell.x + partner->offset.x, cell.y + partner->offset.y, cell.z + partner->offset.z});
  return found != nullptr && *found == partner->state;
}

BlockID pairReplacement(const V3i& cell, const BlockID& state, const BlockGrid& grid,
                        const MinecraftJavaStateRegistry::ValidationError& error) {
  const std::string name = canonicalBlockName(state.raw());
  // The normalized state picks the rule, but the chest's properties and the door's water are read
  // from the text the grid itself holds.
  const BlockID* current = grid.blocks.find(cell);
  const std::string currentText = current ? current->raw() : std::string("minecraft:air");
  if (isChestName(name)) {
    BlockStateProperties properties = parseBlockStateProperties(currentText);
    properties["type"] = "single";
    return namespaced(name, properties);
  }
  if (name.ends_with("_door")) {
    const bool upper = blockStateValue("half", state.raw()) == std::string_view("upper");
    // Dropping the 5 characters of "_door" turns "minecraft:oak_door" into
    // "minecraft:oak_trapdoor", which stands upright because it is open.
    return namespaced(
        name.substr(0, name.size() - 5) + "_trapdoor",
        {{"facing", std::string(blockStateValue("facing", state.raw()).value_or("north"))},
         {"half", upper ? "top" : "bottom"},
         {"open", "true"},
         {"powered", "false"},
         {"waterlogged", hasBedrockWaterPreview(currentText) ? "true" : "false"}});
  }
  if (name.ends_with("_bed")) {
    // Answered first, because the suffix rule below would make "minecraft:straw_carpet" of this
    // name.
    if (name == "minecraft:straw_bed") return namespaced("hay_block");
    return namespaced(name.substr(0, name.size() - 4) + "_carpet");
  }
  if (auto plant = plantReplacement(name, state.raw())) return *plant;
  throw error;
}

}  // namespace

// The first pass gathers the normalized form of every candidate, the second judges each against
// that map. Only the complete map can tell a missing partner from one not visited yet, so the
// passes cannot be merged.
void repairMultipartBlocks(BlockGrid& grid, const MinecraftJavaStateRegistry& registry,
                           const BedrockTextMap<BedrockStateMap::Entry>& forward,
                           const std::function<void()>& check) {
  // Both outcomes are remembered by state, so the registry is asked once for each distinct state
  // and not for each cell.
  std::unordered_set<BlockID> unchecked;
  std::unordered_map<BlockID, BlockID> normalizedCache;
  CellMap<BlockID> normalized;
  for (const auto [cell, state] : grid.blocks) {
    if (check) check();
    if (unchecked.contains(state)) continue;
    if (const auto found = normalizedCache.find(state); found != normalizedCache.end()) {
      normalized.insertOrAssign(cell, found->second);
      continue;
    }
    if (!needsCheck(state.raw(), registry)) {
      unchecked.insert(state);
      continue;
    }
    BlockID form = BlockID::fromRaw(registry.normalizedState(state.raw()));
    // The cache has to copy the form before the next line moves it away.
    normalizedCache.emplace(state, form);
    normalized.insertOrAssign(cell, std::move(form));
  }

  std::vector<std::pair<V3i, BlockID>> repairs;
  for (const auto [cell, state] : normalized) {
    if (check) check();
    const std::string name = withDefaultNamespace(blockStateNameText(state.raw()));
    // A head is tested by name because it has no "extended" property. Retracted pistons go on to
    // validatePair.
    if (name == "minecraft:piston_head" ||
        blockStateValue("extended", state.raw()) == std::string_view("true")) {
      if (!pistonKeeps(cell, state, normalized, forward)) {
        repairs.emplace_back(cell, retractedPiston(state.raw()));
      }
      continue;
    }
    try {
      registry.validatePair(state.raw(), cell.x, cell.y, cell.z, normalized);
    } catch (const MinecraftJavaStateRegistry::ValidationError& error) {
      repairs.emplace_back(cell, pairReplacement(cell, state, grid, error));
    }
  }
  // Writing waits until here because pairReplacement reads the grid: every replacement is derived
  // from the original texts, and an error thrown above leaves the grid unchanged.
  for (const auto& [cell, state] : repairs) storeReplacement(grid, cell, state);
}

}  // namespace Tessaria::MinecraftModelTransfer
