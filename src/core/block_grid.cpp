/*
 * Holds the removal path of BlockGrid, the capacity estimate for box fills and the box around a
 * BlockWorld's cells. setBlock and the fill loop both store through storeCell, so bounds grow the
 * same way in either. fill is the checking version with a check that does nothing.
 */
#include "core/block_grid.hpp"

#include <utility>

namespace Tessaria {

const std::array<BlockID, 3>& airBlockIDs() {
  static const std::array<BlockID, 3> ids{BlockID::fromRaw(airBlockNames[0]),
                                          BlockID::fromRaw(airBlockNames[1]),
                                          BlockID::fromRaw(airBlockNames[2])};
  return ids;
}

bool isGridAir(const BlockID& id) noexcept {
  const auto& air = airBlockIDs();
  return id == air[0] || id == air[1] || id == air[2];
}

BlockWorld::BlockWorld(CellSet cells) : solid(std::move(cells)) {
  for (const V3i& cell : solid) bounds.include(cell);
}

void BlockGrid::setBlock(const V3i& position, const BlockID& id) {
  if (isGridAir(id)) {
    if (blocks.erase(position)) mayHaveLooseBounds = true;
    // Runs even when the cell had no block, so a lone entry goes too.
    blockEntities.erase(position);
    return;
  }
  storeCell(position, id);
}

void BlockGrid::reserveForFill(const V3i& min, const V3i& max) {
  // Boxes beyond this are filled without reserving: the table then grows as it goes.
  constexpr std::uint64_t reserveLimit = std::uint64_t{1} << 26;
  // Subtracting as unsigned avoids signed overflow; the full 64-bit range wraps to 0, which is
  // rejected below.
  const auto edge = [](std::int64_t low, std::int64_t high) {
    return static_cast<std::uint64_t>(high) - static_cast<std::uint64_t>(low) + 1;
  };
  const std::uint64_t dx = edge(min.x, max.x), dy = edge(min.y, max.y), dz = edge(min.z, max.z);
  // Dividing the limit keeps the products from overflowing: with dx = 2^20, dy may be at most 2^6.
  if (dx == 0 || dy == 0 || dz == 0 || dx > reserveLimit || dy > reserveLimit / dx ||
      dz > reserveLimit / (dx * dy)) {
    return;
  }
  blocks.reserve(blocks.size() + dx * dy * dz);
}

void BlockGrid::fill(const V3i& min, const V3i& max, const BlockID& id) {
  fillCheckingCancellation(min, max, id, [] {});
}

}  // namespace Tessaria
