// The enclosure check of a compiled building: flood the air around its blocks and report the
// interior seeds that outside air reaches.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/block_grid.hpp"
#include "generator/building_compiler.hpp"

namespace Tessaria {

struct BuildingValidationResult {
  bool isClosed = true;
  std::vector<V3i> leakingSeeds;
  std::int64_t outsideAirCount = 0;
};

// The open positions of a box (no block, or exactly "minecraft:air") connected to one of its six
// faces through face-adjacent open positions; stored densely over the box.
class OutsideAirCells {
 public:
  // Boxes of more than this many positions are refused with a LimitError.
  static constexpr std::int64_t maxPositions = std::int64_t{1} << 24;

  OutsideAirCells(const AABBInt& box, const CellMap<BlockID>& blocks);

  bool contains(const V3i& position) const noexcept;
  std::int64_t size() const noexcept { return count_; }

 private:
  std::optional<std::size_t> indexOf(const V3i& position) const noexcept;
  AABBInt box_;
  std::int64_t sizeX_ = 0, sizeY_ = 0, sizeZ_ = 0;
  std::vector<bool> outside_;
  std::int64_t count_ = 0;
};

// Throws LimitError when the building's grown box exceeds OutsideAirCells::maxPositions.
BuildingValidationResult validateEnclosure(const BuildingBuildResult& build);

}  // namespace Tessaria
