// Generated state tables of the three blocks whose Java states carry connection properties
// (chorus plants, fire, redstone wire): every combination, Java state to Bedrock state and back.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "bedrock/bedrock_state_map.hpp"
#include "bedrock/bedrock_state_schema.hpp"

namespace Tessaria {

// The texts "0" to "15": fire age and redstone power.
const std::array<std::string_view, 16>& sixteenLevelValues();

// One connection property of a block: its Java key, its Bedrock key, the Bedrock value type and
// the values in enumeration order.
struct ConnectionProperty {
  std::string_view javaKey;
  std::string_view bedrockKey;
  BedrockStateType valueType;
  std::vector<std::string_view> values;
};

// Block name to its connection properties, in enumeration order: "minecraft:chorus_plant",
// "minecraft:fire" and "minecraft:redstone_wire". Built once, read-only afterwards.
const std::unordered_map<std::string_view, std::vector<ConnectionProperty>>&
connectionPropertySpecs();

// All combinations of one block, each way; the two maps are exact inverses.
struct ConnectionTable {
  BedrockTextMap<std::string> forward;  // Java state to Bedrock state
  BedrockTextMap<std::string> reverse;  // Bedrock state to Java state
};

// The table of "minecraft:chorus_plant" (64 states), "minecraft:fire" (512) or
// "minecraft:redstone_wire" (1,296), built on the first call for that block; null for any other
// name.
const ConnectionTable* connectionTable(std::string_view blockName);

// Whether the whole text is a generated Bedrock state of one of the three blocks.
bool isKnownConnectionState(std::string_view state);

// The entry of a generated Java state: its Bedrock partner, no water, reversible and exportable.
std::optional<BedrockStateMap::Entry> connectionStateEntry(std::string_view javaState);

// Whether the text is one of the 33 Bedrock states of the three blocks without connection keys:
// "minecraft:chorus_plant", "minecraft:fire[age=N]" and
// "minecraft:redstone_wire[redstone_signal=N]" for N from 0 to 15.
bool isPlainConnectionState(std::string_view state);

}  // namespace Tessaria
