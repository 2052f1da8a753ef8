/*
 * Decides whether a building is closed by flooding air inwards from the faces of a box and testing
 * whether any interior seed was reached. The constructor does the whole flood, after which lookups
 * only read a bit per cell. validateEnclosure builds that flood over the grid's bounds grown by
 * one cell and reports the seeds it reached as leaks.
 */
#include "generator/enclosure.hpp"

#include <limits>
#include <string>

#include "platform/error.hpp"

namespace Tessaria {

OutsideAirCells::OutsideAirCells(const AABBInt& box, const CellMap<BlockID>& blocks) : box_(box) {
  if (box.max.x < box.min.x || box.max.y < box.min.y || box.max.z < box.min.z) return;
  // Each extent is checked before the product is formed, so nothing overflows.
  const auto extent = [](std::int64_t lo, std::int64_t hi) {
    // Unsigned subtraction gives the true distance even where the signed one would overflow. For
    // -2 to 3 it is 5, so six cells; anything too large becomes maxPositions + 1, which the check
    // below rejects.
    const auto span = static_cast<std::uint64_t>(hi) - static_cast<std::uint64_t>(lo);
    return span >= static_cast<std::uint64_t>(maxPositions) ? maxPositions + 1
                                                            : static_cast<std::int64_t>(span) + 1;
  };
  sizeX_ = extent(box.min.x, box.max.x);
  sizeY_ = extent(box.min.y, box.max.y);
  sizeZ_ = extent(box.min.z, box.max.z);
  if (sizeX_ > maxPositions || sizeY_ > maxPositions || sizeZ_ > maxPositions ||
      sizeX_ * sizeY_ > maxPositions || sizeX_ * sizeY_ * sizeZ_ > maxPositions) {
    throw LimitError("generator.enclosure.tooLarge", {std::int64_t{maxPositions}});
  }
  const auto total = static_cast<std::size_t>(sizeX_ * sizeY_ * sizeZ_);
  std::vector<bool> solid(total, false);
  for (const auto& [cell, id] : blocks) {
    if (id.isAir()) continue;
    if (const auto index = indexOf(cell)) solid[*index] = true;
  }
  outside_.assign(total, false);
  std::vector<std::uint32_t> queue;
  queue.reserve(1024);
  // Cells are marked when queued, not when taken out, so each enters once. Edges and corners may
  // therefore be visited from several faces, and the final queue length is the count of outside
  // air cells.
  const auto visit = [&](std::int64_t x, std::int64_t y, std::int64_t z) {
    const auto index = static_cast<std::size_t>((x * sizeY_ + y) * sizeZ_ + z);
    if (solid[index] || outside_[index]) return;
    outside_[index] = true;
    queue.push_back(static_cast<std::uint32_t>(index));
  };
  for (std::int64_t x = 0; x < sizeX_; ++x) {
    for (std::int64_t y = 0; y < sizeY_; ++y) {
      visit(x, y, 0);
      visit(x, y, sizeZ_ - 1);
    }
    for (std::int64_t z = 0; z < sizeZ_; ++z) {
      visit(x, 0, z);
      visit(x, sizeY_ - 1, z);
    }
  }
  for (std::int64_t y = 0; y < sizeY_; ++y) {
    for (std::int64_t z = 0; z < sizeZ_; ++z) {
      visit(0, y, z);
      visit(sizeX_ - 1, y, z);
    }
  }
  // Walks by index and copies the entry because visit appends to the queue and may reallocate it.
  for (std::size_t front = 0; front < queue.size(); ++front) {
    const std::int64_t index = queue[front];
    const std::int64_t z = index % sizeZ_, y = index / sizeZ_ % sizeY_, x = index / sizeZ_ / sizeY_;
    if (x + 1 < sizeX_) visit(x + 1, y, z);
    if (x > 0) visit(x - 1, y, z);
    if (y + 1 < sizeY_) visit(x, y + 1, z);
    if (y > 0) visit(x, y - 1, z);
    if (z + 1 < sizeZ_) visit(x, y, z + 1);
    if (z > 0) visit(x, y, z - 1);
  }
  count_ = static_cast<std::int64_t>(queue.size());
}

// z runs fastest, and the flood reverses this formula. In a 4 x 3 x 5 box, offset (1, 2, 3) gives
// (1 * 3 + 2) * 5 + 3 = 28; back, 28 % 5 = 3, 28 / 5 % 3 = 2 and 28 / 5 / 3 = 1.
std::optional<std::size_t> OutsideAirCells::indexOf(const V3i& p) const noexcept {
  if (p.x < box_.min.x || p.x > box_.max.x || p.y < box_.min.y || p.y > box_.max.y ||
      p.z < box_.min.z || p.z > box_.max.z || sizeX_ == 0) {
    return std::nullopt;
  }
  const std::int64_t x = p.x - box_.min.x, y = p.y - box_.min.y, z = p.z - box_.min.z;
  return static_cast<std::size_t>((x * sizeY_ + y) * sizeZ_ + z);
}

bool OutsideAirCells::contains(const V3i& position) const noexcept {
  const auto index = indexOf(position);
  return index && outside_[*index];
}

BuildingValidationResult validateEnclosure(const BuildingBuildResult& build) {
  const AABBInt& bounds = build.grid.bounds;
  if (bounds.max.x < bounds.min.x || bounds.max.y < bounds.min.y || bounds.max.z < bounds.min.z) {
    return {};
  }
  // Growing by one must not overflow; a grid that reaches the ends of the range is far past the
  // budget anyway.
  constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t highest = std::numeric_limits<std::int64_t>::max();
  if (bounds.min.x == lowest || bounds.min.y == lowest || bounds.min.z == lowest ||
      bounds.max.x == highest || bounds.max.y == highest || bounds.max.z == highest) {
    throw LimitError("generator.enclosure.tooLarge", {std::int64_t{OutsideAirCells::maxPositions}});
  }
  AABBInt box;
  // The extra layer lets air pass around the building, so an opening on any side is reached even
  // where blocks fill the bounds' faces.
  box.min = {bounds.min.x - 1, bounds.min.y - 1, bounds.min.z - 1};
  box.max = {bounds.max.x + 1, bounds.max.y + 1, bounds.max.z + 1};
  const OutsideAirCells outside(box, build.grid.blocks);
  BuildingValidationResult result;
  // A seed inside a solid block is not outside air and does not count as a leak; with no seeds the
  // result is closed.
  for (const V3i& seed : build.interiorSeeds) {
    if (outside.contains(seed)) result.leakingSeeds.push_back(seed);
  }
  result.isClosed = result.leakingSeeds.empty();
  result.outsideAirCount = outside.size();
  return result;
}

}  // namespace Tessaria
