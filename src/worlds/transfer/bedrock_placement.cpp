// The Java state a Bedrock placement really produces, the Bedrock form of Java states with the
// placement's special cases, and the stand-ins of test blocks and pistons.
#include <map>
#include <string>
#include <string_view>

#include "bedrock/bedrock_connection_tables.hpp"
#include "export/bedrock_neighbours.hpp"
#include "export/bedrock_translation.hpp"
#include "nbt/block_entity_nbt.hpp"
#include "worlds/transfer/model_transfer.hpp"
#include "worlds/transfer/transfer_support.hpp"

namespace Tessaria::MinecraftModelTransfer {

namespace {

bool isTestBlock(std::string_view name) {
  return name == "minecraft:test_block" || name == "minecraft:test_instance_block";
}

bool isConnectionBlock(std::string_view name) {
  return connectionTable(name) != nullptr;
}

// True for blocks whose registry entry lists "upper" among the values of half, such as doors and
// tall plants. Stairs also have half, but with top and bottom, and do not match.
bool allowsUpperHalf(const MinecraftJavaStateRegistry::Entry& entry) {
  const auto half = entry.properties.find("half");
  if (half == entry.properties.end()) return false;
  for (const std::string& value : half->second) {
    if (value == "upper") return true;
  }
  return false;
}

// Turns a translation Error into an empty result, so that callers can go on to their next rule;
// other exceptions still pass through.
std::optional<BedrockStateMap::Entry> tryTranslate(
    const BlockID& state, const std::optional<MinecraftBlockEntityData>& blockEntity,
    const BedrockFunctionExporter::PlacementNeighbors& neighbours) {
  try {
    return BedrockFunctionExporter::translateJavaToBedrock(state, blockEntity, neighbours);
  } catch (const Error&) {
    return std::nullopt;
  }
}

BlockID formatted(std::string_view name, const BlockStateProperties& properties) {
  return BlockID::fromRaw(withDefaultNamespace(formatBlockState(name, properties)));
}

// The neighbours of a cell in an empty grid, built once and shared, for translations that must not
// depend on surrounding blocks.
const BedrockFunctionExporter::PlacementNeighbors& emptyNeighbours() {
  static const BedrockFunctionExporter::PlacementNeighbors none =
      BedrockFunctionExporter::placementNeighbors(BlockGrid{});
  return none;
}

}  // namespace

BlockID testBlockConcrete(std::string_view state) {
  // The export's stand-in rule, so that a prepared model and an exported one agree.
  if (auto standIn = BedrockFunctionExporter::bedrockTestBlockStandIn(state)) return *standIn;
  return BlockID::fromRaw("minecraft:purple_concrete");
}

// Accepts pistons and piston heads alike: the sticky kind shows in the block name or in
// type=sticky. For example "minecraft:piston_head[facing=up,type=sticky]" becomes a sticky piston
// with extended=false and facing=up. Without a facing it is north.
BlockID retractedPiston(std::string_view state) {
  const bool sticky = canonicalBlockName(state) == "minecraft:sticky_piston" ||
                      blockStateValue("type", state) == std::string_view("sticky");
  const std::string facing(blockStateValue("facing", state).value_or("north"));
  return formatted(sticky ? "minecraft:sticky_piston" : "minecraft:piston",
                   {{"extended", "false"}, {"facing", facing}});
}

// Tries its rules from the most specific to the most general and returns at the first that
// applies, so their order decides the result. The water flag tells the caller that the cell also
// holds water. Throws when no rule yields a Bedrock block.
BedrockPlacement bedrockBlockForJava(const BlockID& state, const BedrockStateMap& map,
                                     const MinecraftJavaStateRegistry& registry,
                                     const std::optional<MinecraftBlockEntityData>& blockEntity,
                                     const BedrockFunctionExporter::PlacementNeighbors& neighbours,
                                     std::int64_t versionPatch, bool connectionStatesAllowed) {
  if (isFrameState(state.raw())) {
    // A frame that does not translate as given is tried again with its facing alone and without
    // its block entity or neighbours. That second call is not guarded, so its failure reaches the
    // caller.
    if (auto entry = tryTranslate(state, blockEntity, neighbours)) return {entry->native, entry->water};
    const std::string facing(blockStateValue("facing", state.raw()).value_or("north"));
    const BlockID bare = formatted(canonicalBlockName(state.raw()), {{"facing", facing}});
    const auto entry = BedrockFunctionExporter::translateJavaToBedrock(bare, std::nullopt,
                                                                       emptyNeighbours());
    return {entry.native, entry.water};
  }
  const BlockID normalized = BlockID::fromRaw(registry.normalizedState(state.raw()));
  if (connectionStatesAllowedFor(versionPatch, connectionStatesAllowed)) {
    if (auto entry = connectionStateEntry(normalized.raw())) return {entry->native, entry->water};
  }
  const std::string name = canonicalBlockName(normalized.raw());
  if (name == "minecraft:end_gateway") return {BlockID::fromRaw(name), false};
  if (name == "minecraft:moving_piston") {
    if (blockEntity) {
      // blockState and moved point into this compound, so it has to outlive them.
      const JavaNBTCompound compound = blockEntityRelocated(*blockEntity, V3i{0, 0, 0});
      const JavaNBT* blockState = compound.find("blockState");
      const JavaNBTCompound* moved = blockState ? blockState->compoundValue() : nullptr;
      const auto movedName = moved ? moved->stringValue("Name") : nullptr;
      // A moving piston stands for the block it carries, provided the registry knows that block.
      // Otherwise the code falls through to a plain piston.
      if (movedName && *movedName != name && registryEntry(registry, *movedName) != nullptr) {
        BlockStateProperties properties;
        if (const JavaNBT* value = moved->find("Properties")) {
          if (const JavaNBTCompound* map2 = value->compoundValue()) {
            for (const auto& property : *map2) {
              // Property values that are not strings are left out.
              if (const auto text = property.value.stringValue()) {
                properties.emplace(std::string(property.name), std::string(*text));
              }
            }
          }
        }
        // The carried block is translated on its own, without neighbours. No block entity is
        // passed, so this call cannot come back here and the recursion is one level deep.
        return bedrockBlockForJava(formatted(*movedName, properties), map, registry, std::nullopt,
                                   emptyNeighbours(), 0, true);
      }
    }
    const std::string facing(blockStateValue("facing", normalized.raw()).value_or("north"));
    // The forward table is looked up by the registry's normalized text, so the piston's state goes
    // through the registry first.
    const std::string piston = registry.normalizedState("minecraft:piston[facing=" + facing + "]");
    const auto entry = map.forward.find(piston);
    if (entry == map.forward.end()) throw MinecraftNBTError::unsupported(piston);
    return {entry->second.native, false};
  }
  if (isTestBlock(name)) return {testBlockConcrete(normalized.raw()), false};
  if (auto entry = tryTranslate(state, blockEntity, neighbours)) return {entry->native, entry->water};
  const auto entry = map.forward.find(normalized.raw());
  // A row whose Bedrock block is "minecraft:unknown" counts as no row and ends in the exception
  // below.
  if (entry != map.forward.end() && entry->second.native.raw() != "minecraft:unknown") {
    return {entry->second.native, entry->second.water};
  }
  throw MinecraftNBTError::unsupported(normalized.raw());
}

// Returns the state itself where Bedrock placement keeps it. Otherwise it goes from Java to
// Bedrock and back, and the result is the Java state that the placed block amounts to. The early
// returns come first because the round trip carries no block entity.
BlockID bedrockPlaceableState(const BlockID& state,
                              const BedrockFunctionExporter::PlacementNeighbors& neighbours,
                              const BedrockStateMap& map,
                              const MinecraftJavaStateRegistry& registry,
                              std::int64_t versionPatch, bool connectionStatesAllowed) {
  const std::string name = canonicalBlockName(state.raw());
  // A powered door keeps its other properties and loses only its power; an unpowered one is
  // returned unchanged by the upper-half check further down.
  if (name.ends_with("_door") &&
      blockStateValue("powered", state.raw()) == std::string_view("true")) {
    BlockStateProperties properties = parseBlockStateProperties(state.raw());
    properties["powered"] = "false";
    return formatted(name, properties);
  }
  if (isFrameState(state.raw()) || state.raw() == "minecraft:piston_head") return state;
  // Test blocks are kept out of this shortcut so that they can go on to become concrete.
  if (const auto* entry = registryEntry(registry, name); entry != nullptr && !isTestBlock(name)) {
    if (entry->blockEntity || allowsUpperHalf(*entry)) return state;
  }
  if (isConnectionBlock(name) && connectionStatesAllowedFor(versionPatch, connectionStatesAllowed)) {
    return state;
  }
  if (state.raw() == "minecraft:note_block") return state;
  // Only the success of the translation matters here; its result is dropped.
  if (tryTranslate(state, std::nullopt, neighbours)) return state;
  const BedrockPlacement placed = bedrockBlockForJava(state, map, registry, std::nullopt, neighbours,
                                                      versionPatch, connectionStatesAllowed);
  // Bedrock keeps water in a second layer, so the flag is turned back into a water block there;
  // without it a waterlogged state would come back dry.
  const BlockID secondary =
      placed.water ? bedrockWaterSource() : BlockID::fromRaw("minecraft:air");
  return javaBlockFromBedrock(placed.state, secondary, nullptr, map, registry).state;
}

// One pair for each distinct test block state in the grid, however many cells hold it, ordered by
// the state's text because the results are gathered in a map. Empty when the registry or the state
// table is not available.
std::vector<std::pair<BlockID, BlockID>> bedrockExportStandIns(const BlockGrid& grid) {
  const auto& registry = MinecraftJavaStateRegistry::load26_3();
  const BedrockStateMap* map = BedrockStateMap::shared();
  std::map<std::string, BlockID> found;
  if (!registry || map == nullptr) return {};
  for (const auto [cell, state] : grid.blocks) {
    if (found.contains(state.raw()) || !isTestBlock(canonicalBlockName(state.raw()))) continue;
    BlockID placed;
    try {
      placed = bedrockPlaceableState(state, emptyNeighbours(), *map, *registry, 0, false);
    } catch (const Error&) {
      // A state that cannot be taken through Bedrock and back is still listed, with its concrete.
      placed = testBlockConcrete(state.raw());
    }
    found.emplace(state.raw(), std::move(placed));
  }
  std::vector<std::pair<BlockID, BlockID>> standIns;
  // The map's keys are constant and are copied into new block IDs; the placed blocks are moved
  // out.
  for (auto& [state, placed] : found) standIns.emplace_back(BlockID::fromRaw(state), std::move(placed));
  return standIns;
}

}  // namespace Tessaria::MinecraftModelTransfer
