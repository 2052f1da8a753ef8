// Small look-ups the model-transfer files share.
#pragma once

#include <string_view>

#include "java/java_state_registry.hpp"

namespace tessaria::MinecraftModelTransfer {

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

}  // namespace tessaria::MinecraftModelTransfer
