/*
 * Decides from block state text whether a cell holds water in the preview, and builds the conduit
 * frame count on that answer. Preview keys are checked first and need no registry; other states
 * are settled by the registry entry of their block, its properties and its default state. The
 * conduit count runs in two passes, first demanding water in the inner cube and then counting
 * frame blocks around it. The overloads without a registry argument pass on the current one.
 */
#include "java/preview_water.hpp"

#include <array>
#include <string>

#include "core/block_constants.hpp"
#include "core/block_id.hpp"
#include "java/java_state_registry.hpp"

namespace Tessaria {
namespace {

// Expects a full name without properties, since the tests look at how the name ends.
bool onlyBedrockWaterlogs(std::string_view name) {
  if (name.ends_with("_door") || name.ends_with("_button") || name.ends_with("_shulker_box")) {
    return true;
  }
  // The plain shulker box and fence gate are listed because the suffix tests want an underscore
  // before the word, as in "minecraft:red_shulker_box".
  static constexpr std::array<std::string_view, 9> names{
      "minecraft:lever",         "minecraft:repeater",
      "minecraft:comparator",    "minecraft:daylight_detector",
      "minecraft:vine",          "minecraft:hopper",
      "minecraft:brewing_stand", "minecraft:shulker_box",
      "minecraft:fence_gate"};
  for (const std::string_view candidate : names) {
    if (name == candidate) return true;
  }
  return name.starts_with("minecraft:") && name.ends_with("_fence_gate");
}

bool isAlwaysWater(std::string_view name) {
  static constexpr std::array<std::string_view, 6> names{
      "minecraft:water",      "minecraft:bubble_column", "minecraft:kelp",
      "minecraft:kelp_plant", "minecraft:seagrass",      "minecraft:tall_seagrass"};
  for (const std::string_view candidate : names) {
    if (name == candidate) return true;
  }
  return false;
}

int magnitude(int value) { return value < 0 ? -value : value; }

}  // namespace

bool isPreviewOnlyKey(std::string_view key) { return key.starts_with("preview_"); }

BlockStateProperties withoutPreviewOnlyKeys(const BlockStateProperties& properties) {
  BlockStateProperties result;
  for (const auto& [key, value] : properties) {
    if (!isPreviewOnlyKey(key)) result.emplace(key, value);
  }
  return result;
}

bool hasBedrockWaterPreview(std::string_view state) {
  // A cheap text search that spares most states the name and property work. It is only a first
  // filter: the same text can also come from a pair that a later one overrides, so the parsed
  // value is checked at the end.
  if (state.find("preview_bedrock_water=true") == std::string_view::npos) return false;
  if (!onlyBedrockWaterlogs(canonicalBlockName(state))) return false;
  return blockStateValue("preview_bedrock_water", state) == std::optional<std::string_view>("true");
}

bool isBedrockWaterloggedDoor(std::string_view state) {
  return hasBedrockWaterPreview(state) && canonicalBlockName(state).ends_with("_door");
}

bool isWaterloggedLeaves(std::string_view state) {
  // The bracket must follow "_leaves" directly, so leaves without properties drop out before the
  // property is read.
  return state.find("_leaves[") != std::string_view::npos && state.starts_with("minecraft:") &&
         blockStateValue("waterlogged", state) == std::optional<std::string_view>("true");
}

bool isUnderwaterBedrockTorch(std::string_view state) {
  return (state.starts_with("minecraft:torch[") || state.starts_with("minecraft:wall_torch[")) &&
         blockStateValue("preview_texture", state) ==
             std::optional<std::string_view>("tessaria_bedrock_torch_underwater") &&
         blockStateValue("waterlogged", state) == std::optional<std::string_view>("true");
}

bool isWaterFilledState(std::string_view state, const MinecraftJavaStateRegistry* registry) {
  // Most states are namespaced already; only the others pay for a copy.
  std::string prefixed;
  // The view points either at the argument or at the local string, which is declared outside the
  // branch so that it outlives it.
  std::string_view full = state;
  if (!hasNamespace(state)) {
    prefixed = withDefaultNamespace(state);
    full = prefixed;
  }
  // Must stay ahead of the registry checks: these states count as water with no registry at all,
  // and the registry does not know their preview keys.
  if (isUnderwaterBedrockTorch(full) || hasBedrockWaterPreview(full)) return true;
  if (registry == nullptr) return false;
  const std::string name = canonicalBlockName(full);
  const auto entry = registry->blocks.find(name);
  // A block the registry does not know is dry, even if its text says "waterlogged=true".
  if (entry == registry->blocks.end()) return false;
  // Without a "waterlogged" property in the registry, only the block's name decides, and a
  // "waterlogged=true" written on such a state is ignored.
  if (!entry->second.properties.contains("waterlogged")) return isAlwaysWater(name);
  // A written value wins over the default: a conduit with "waterlogged=false" is dry although its
  // default state is waterlogged.
  if (const auto own = blockStateValue("waterlogged", full)) return *own == "true";
  return entry->second.defaultState.find("waterlogged=true") != std::string::npos;
}

bool isWaterFilledState(std::string_view state) {
  return isWaterFilledState(state, MinecraftJavaStateRegistry::current());
}

const BlockTableSet& prismarineBlocks() {
  static const BlockTableSet blocks{"minecraft:prismarine", "minecraft:prismarine_bricks",
                                    "minecraft:dark_prismarine", "minecraft:sea_lantern"};
  return blocks;
}

int conduitFrameCount(std::int64_t x, std::int64_t y, std::int64_t z, std::string_view state,
                      const CellMap<BlockID>& neighbours,
                      const MinecraftJavaStateRegistry* registry) {
  const auto stateAt = [&neighbours](const V3i& cell) -> std::string_view {
    const BlockID* found = neighbours.find(cell);
    return std::string_view(found != nullptr ? found->raw() : airBlockID().raw());
  };
  for (int dx = -1; dx <= 1; ++dx) {
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dz = -1; dz <= 1; ++dz) {
        const bool centre = dx == 0 && dy == 0 && dz == 0;
        // The centre is taken from the argument, so the map need not contain the conduit itself.
        const std::string_view cellState = centre ? state : stateAt({x + dx, y + dy, z + dz});
        // One dry cell among the 27, corners included, ends the count at 0 whatever frame stands
        // around it.
        if (!isWaterFilledState(cellState, registry)) return 0;
      }
    }
  }
  int count = 0;
  for (int dx = -2; dx <= 2; ++dx) {
    for (int dy = -2; dy <= 2; ++dy) {
      for (int dz = -2; dz <= 2; ++dz) {
        // Each plane has a ring of 25 - 9 = 16 cells, and the six cells such as (2, 0, 0) lie on
        // two rings. Walking the volume once with this test counts them once: 3 * 16 - 6 = 42.
        const bool inPlane = dx == 0 || dy == 0 || dz == 0;
        const bool onRing = magnitude(dx) == 2 || magnitude(dy) == 2 || magnitude(dz) == 2;
        if (!inPlane || !onRing) continue;
        // The canonical name drops properties and completes the namespace, so "prismarine_bricks"
        // counts too.
        if (prismarineBlocks().contains(canonicalBlockName(stateAt({x + dx, y + dy, z + dz})))) {
          ++count;
        }
      }
    }
  }
  return count;
}

int conduitFrameCount(std::int64_t x, std::int64_t y, std::int64_t z, std::string_view state,
                      const CellMap<BlockID>& neighbours) {
  return conduitFrameCount(x, y, z, state, neighbours, MinecraftJavaStateRegistry::current());
}

}  // namespace Tessaria
