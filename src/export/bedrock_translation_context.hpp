// The working view of one translation shared by the block families of bedrock_translation.cpp
// and the placement-state rules of bedrock_placement_rules.cpp: the given and normalised state,
// the shared tables, and the ways a family refuses.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "bedrock/bedrock_state_map.hpp"
#include "core/block_entity_data.hpp"
#include "export/bedrock_neighbours.hpp"
#include "java/java_state_registry.hpp"

namespace Tessaria::BedrockFunctionExporter::Detail {

using Entry = BedrockStateMap::Entry;

struct TranslationContext {
  const BlockID& given;
  const std::optional<MinecraftBlockEntityData>& entity;
  const PlacementNeighbors& neighbours;
  const MinecraftJavaStateRegistry& registry;
  const BedrockStateMap& map;
  std::string normalized;
  std::string javaName;
  // forward[normalized], or null.
  const Entry* lookup = nullptr;

  std::string_view givenText() const noexcept { return given.raw(); }
  // A property of the normalised state.
  std::optional<std::string_view> property(std::string_view key) const {
    return blockStateValue(key, normalized);
  }
  // A marker of the given state.
  std::optional<std::string_view> marker(std::string_view key) const {
    return blockStateValue(key, given.raw());
  }
  // The given state carries the marker (present and not "false").
  bool carries(std::string_view key) const {
    const std::optional<std::string_view> value = marker(key);
    return value && *value != "false";
  }
  bool matched() const { return neighbours.matched.contains(given); }
  // The block name of the entry's Bedrock state is the Java name.
  bool sameName(const Entry& entry) const { return canonicalBlockName(entry.native.raw()) == javaName; }
  // `text` is one of the Bedrock states of the block `name`.
  bool knownState(std::string_view name, std::string_view text) const;
  const Entry* find(std::string_view javaState) const;

  [[noreturn]] void refuse(std::string_view key) const;
  [[noreturn]] void refuseNormalized(std::string_view key) const;
  [[noreturn]] void reject(std::string_view key) const;
  // Runs the block-entity check on the cell's data, when there is any.
  void entityCheck() const;
};

inline Entry plain(std::string_view state) { return {BlockID(state), false, false, true}; }
inline Entry wet(const Entry& entry) { return {entry.native, entry.water, false, true}; }
inline Entry kept(const Entry& entry, bool water) {
  return {entry.native, water, entry.reversible, true};
}

// The normalised properties with `key` set to `value`, written under the Java name.
std::string withProperty(const TranslationContext& context, std::string_view key,
                         std::string_view value);

// Families after the block-entity families, then the general lookup.
Entry placementStateRules(const TranslationContext& context);

}  // namespace Tessaria::BedrockFunctionExporter::Detail
