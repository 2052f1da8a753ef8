// The six directions of a cell as the game names them, with their offsets and quarter turns.
// Tables of the game's data values list them in other orders (Bedrock pistons, bed directions,
// horizontal rotations): they keep their own order as a table of Direction values.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/geometry.hpp"

namespace Tessaria {

// In the order of the game's three-dimensional data values (Bedrock "facing_direction" 0 to 5).
enum class Direction : std::uint8_t { down, up, north, south, west, east };

inline constexpr std::array<Direction, 6> allDirections{Direction::down,  Direction::up,
                                                        Direction::north, Direction::south,
                                                        Direction::west,  Direction::east};

// The four horizontal directions clockwise seen from above, from north.
inline constexpr std::array<Direction, 4> horizontalDirections{Direction::north, Direction::east,
                                                               Direction::south, Direction::west};

// "down", "up", "north", "south", "west", "east".
constexpr std::string_view directionName(Direction direction) noexcept {
  constexpr std::array<std::string_view, 6> names{"down", "up", "north", "south", "west", "east"};
  return names[static_cast<std::size_t>(direction)];
}

// The direction of an exact name, or none.
constexpr std::optional<Direction> directionNamed(std::string_view name) noexcept {
  for (const Direction direction : allDirections) {
    if (directionName(direction) == name) return direction;
  }
  return std::nullopt;
}

// The offset to the neighbouring cell: x grows to the east, y upward, z to the south.
constexpr V3i directionOffset(Direction direction) noexcept {
  constexpr std::array<V3i, 6> offsets{V3i{0, -1, 0}, V3i{0, 1, 0},  V3i{0, 0, -1},
                                       V3i{0, 0, 1},  V3i{-1, 0, 0}, V3i{1, 0, 0}};
  return offsets[static_cast<std::size_t>(direction)];
}

constexpr Direction opposite(Direction direction) noexcept {
  // Each pair stands together in the order, so the partner differs in the lowest bit.
  return static_cast<Direction>(static_cast<std::uint8_t>(direction) ^ 1u);
}

// Turned by quarter turns clockwise seen from above (negative ones counter-clockwise); up and
// down stay.
constexpr Direction turnedClockwise(Direction direction, int quarterTurns) noexcept {
  for (std::size_t i = 0; i < horizontalDirections.size(); ++i) {
    if (horizontalDirections[i] == direction) {
      const int turned = (static_cast<int>(i) + quarterTurns % 4 + 4) % 4;
      return horizontalDirections[static_cast<std::size_t>(turned)];
    }
  }
  return direction;
}

}  // namespace Tessaria
