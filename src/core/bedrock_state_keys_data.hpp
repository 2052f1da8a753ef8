// The literal table behind bedrockStateKeysByBlock: key sets stored once and shared by block ids.
// bedrock_state_keys_data.cpp is written by the resource generator (tools/resources).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace Tessaria::Detail {

// A run of bedrockKeySetKeys.
struct BedrockKeySetSlice {
  std::uint16_t first;
  std::uint16_t count;
};

struct BedrockBlockKeys {
  std::string_view id;
  // Index into bedrockKeySets.
  std::uint16_t keySet;
};

extern const std::span<const std::string_view> bedrockKeySetKeys;
extern const std::span<const BedrockKeySetSlice> bedrockKeySets;
// In bytewise order of id.
extern const std::span<const BedrockBlockKeys> bedrockBlockKeys;

}  // namespace Tessaria::Detail
