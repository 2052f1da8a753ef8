// Small look-ups the model-transfer files share.
#pragma once

#include <string_view>

#include "core/block_grid.hpp"
#include "java/java_state_registry.hpp"

namespace Tessaria::MinecraftModelTransfer {

// The registry entry of a canonical block name, or null.
inline const MinecraftJavaStateRegistry::Entry* registryEntry(
    const MinecraftJavaStateRegistry& registry, std::string_view name) {
  const auto found = registry.blocks.find(name);
  return found == registry.blocks.end() ? nullptr : &found->second;
}

// "minecraft:item_frame" and "minecraft:glow_item_frame", bare or with properties.
inline bool isFrameState(std::string_view state) {
  return state == "minecraft:item_frame" || state == "minecraft:glow_item_frame" ||
         state.starts_with("minecraft:item_frame[") ||
         state.starts_with("minecraft:glow_item_frame[");
}

// Stores a replacement: air removes the cell with its block entity (marking the bounds loose),
// any other state is stored and grows the bounds.
inline void storeReplacement(BlockGrid& grid, const V3i& cell, const BlockID& state) {
  if (isGridAir(state)) {
    grid.setBlock(cell, state);
    return;
  }
  grid.blocks.insertOrAssign(cell, state);
  grid.bounds.include(cell);
}

}  // namespace Tessaria::MinecraftModelTransfer
