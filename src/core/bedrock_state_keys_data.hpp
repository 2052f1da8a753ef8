// The literal table behind bedrockStateKeysByBlock: key sets stored once and shared by block ids.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tessaria::detail {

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

inline constexpr std::size_t bedrockKeySetKeyCount = 196;
inline constexpr std::size_t bedrockKeySetCount = 103;
inline constexpr std::size_t bedrockBlockCount = 1463;

extern const std::array<std::string_view, bedrockKeySetKeyCount> bedrockKeySetKeys;
extern const std::array<BedrockKeySetSlice, bedrockKeySetCount> bedrockKeySets;
// In bytewise order of id.
extern const std::array<BedrockBlockKeys, bedrockBlockCount> bedrockBlockKeys;

}  // namespace tessaria::detail
