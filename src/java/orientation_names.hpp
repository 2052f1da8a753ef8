// The small vocabulary that the Java neighbour rules share: the four horizontal directions with
// their offsets, short block names, the same-block test, neighbour lookups and result texts.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/block_constants.hpp"
#include "core/block_grid.hpp"
#include "core/block_id.hpp"
#include "core/geometry.hpp"

namespace Tessaria::JavaNeighbourRules {

// The horizontal directions in the order every rule visits them; index 4 means no direction.
struct HorizontalDirection {
  std::string_view name;
  std::int64_t dx;
  std::int64_t dz;
  std::int64_t opposite;
};

inline constexpr std::array<HorizontalDirection, 4> horizontalDirections = [] {
  std::array<HorizontalDirection, 4> directions{};
  for (std::size_t d = 0; d < directions.size(); ++d) {
    const CompassDirection& compass = compassDirections[d];
    directions[d] = {compass.name, compass.offset.x, compass.offset.z,
                     static_cast<std::int64_t>((d + 2) % 4)};
  }
  return directions;
}();

inline constexpr std::int64_t noDirection = 4;

// 0 to 3 for "north", "east", "south", "west" (exact text), else 4.
constexpr std::int64_t directionIndex(std::string_view text) noexcept {
  for (std::size_t i = 0; i < horizontalDirections.size(); ++i) {
    if (horizontalDirections[i].name == text) return static_cast<std::int64_t>(i);
  }
  return noDirection;
}

// position + (dx, dy, dz), wrapping at the ends of the 64-bit range instead of overflowing.
constexpr V3i offsetCell(const V3i& p, std::int64_t dx, std::int64_t dy, std::int64_t dz) noexcept {
  auto add = [](std::int64_t a, std::int64_t b) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b));
  };
  return {add(p.x, dx), add(p.y, dy), add(p.z, dz)};
}

constexpr V3i neighbourCell(const V3i& p, std::int64_t direction) noexcept {
  const auto& d = horizontalDirections[static_cast<std::size_t>(direction)];
  return offsetCell(p, d.dx, 0, d.dz);
}

// The state at a cell of the grid's blocks; an empty cell reads as "minecraft:air". The view lives
// as long as the grid's interned ids, i.e. for the whole process.
inline std::string_view stateAt(const BlockGrid& grid, const V3i& cell) {
  const BlockID* id = grid.blocks.find(cell);
  return std::string_view(id == nullptr ? airBlockID().raw() : id->raw());
}

// The block name of a state without building it: the text before the first "[", and whether
// "minecraft:" is implied in front of it (the whole state holds no ":").
struct BlockNameView {
  std::string_view text;
  bool implicitNamespace = false;

  bool operator==(const BlockNameView& other) const noexcept;
};

BlockNameView blockNameView(std::string_view state) noexcept;

// Whether two states name the same block (canonicalBlockName equal); properties play no part.
bool sameBlock(std::string_view a, std::string_view b) noexcept;

// The block name with every occurrence of "minecraft:" removed. The common case ("minecraft:"
// once, at the front) is a view into the state; otherwise the text is built in `buffer`.
std::string_view shortName(std::string_view state, std::string& buffer);

// The short name of a state, owned (for the places where speed does not matter).
std::string shortNameOf(std::string_view state);

// formatBlockState of the state's block name and the properties, with the key order of
// `orderReference` (the state itself unless given), "minecraft:" put in front should the text
// hold no ":".
std::string resultText(std::string_view state, const BlockStateProperties& properties);
std::string resultText(std::string_view blockName, const BlockStateProperties& properties,
                       std::optional<std::string_view> orderReference);

// Adds key = value when the key is missing.
void addMissing(BlockStateProperties& properties, std::string_view key, std::string_view value);

constexpr bool contains(std::string_view text, std::string_view part) noexcept {
  return text.find(part) != std::string_view::npos;
}

}  // namespace Tessaria::JavaNeighbourRules
