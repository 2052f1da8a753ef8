// The block-entity payload of one grid cell: Java NBT bytes with their data version and the quarter
// turns applied. A plain value here; decoding and validation live in nbt/block_entity_data.hpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace Tessaria {

struct MinecraftBlockEntityData {
  std::int64_t dataVersion = 0;
  // One big-endian binary NBT root compound.
  std::string nbt;
  std::int64_t rotationQuarterTurns = 0;

  bool operator==(const MinecraftBlockEntityData&) const = default;
};

}  // namespace Tessaria

template <>
struct std::hash<Tessaria::MinecraftBlockEntityData> {
  std::size_t operator()(const Tessaria::MinecraftBlockEntityData& data) const noexcept {
    // Combines dataVersion, the bytes of nbt and rotationQuarterTurns, in that order.
    std::size_t seed = std::hash<std::int64_t>{}(data.dataVersion);
    const auto mix = [&seed](std::size_t value) {
      seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    };
    mix(std::hash<std::string_view>{}(data.nbt));
    mix(std::hash<std::int64_t>{}(data.rotationQuarterTurns));
    return seed;
  }
};
