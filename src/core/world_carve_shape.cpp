#include "core/world_carve_shape.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "core/block_grid.hpp"
#include "platform/cancellation.hpp"

namespace Tessaria {
namespace {

// One occupied cell, relative to the origin, ordered row by row and along x within a row.
struct RowCell {
  std::int64_t y;
  std::int64_t z;
  std::int64_t x;
  bool operator<(const RowCell& other) const noexcept {
    if (y != other.y) return y < other.y;
    if (z != other.z) return z < other.z;
    return x < other.x;
  }
};

struct Gap {
  WorldCarveShape::Range span;
  std::int64_t id;
};

// One row's stretch from its first to its last block, and its gaps (a slice of the gap list).
struct Runs {
  WorldCarveShape::Line line;
  WorldCarveShape::Range extent;
  std::size_t firstGap;
  std::size_t gapCount;
};

// Union-find over gap numbers; 0 is the outside. A join makes the smaller number the root, so the
// outside stays its own root and "joined to the outside" is a root lookup compared with 0.
class GapConnectivity {
 public:
  GapConnectivity() : parent_{0} {}
  std::int64_t add() {
    const auto id = static_cast<std::int64_t>(parent_.size());
    parent_.push_back(id);
    return id;
  }
  std::int64_t root(std::int64_t id) noexcept {
    while (parent_[static_cast<std::size_t>(id)] != id) {
      auto& link = parent_[static_cast<std::size_t>(id)];
      link = parent_[static_cast<std::size_t>(link)];  // path halving
      id = link;
    }
    return id;
  }
  void join(std::int64_t a, std::int64_t b) noexcept {
    a = root(a);
    b = root(b);
    if (a == b) return;
    if (a < b) {
      parent_[static_cast<std::size_t>(b)] = a;
    } else {
      parent_[static_cast<std::size_t>(a)] = b;
    }
  }

 private:
  std::vector<std::int64_t> parent_;
};

constexpr std::size_t keysBetweenChecks = 4096;

using Line = WorldCarveShape::Line;
using Range = WorldCarveShape::Range;

// The box over the keys, computed afresh: a loose grid bound does not matter.
struct KeyBox {
  V3i low;
  V3i high;
};

KeyBox keyBox(const BlockGrid& grid) {
  constexpr std::int64_t largest = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t smallest = std::numeric_limits<std::int64_t>::min();
  KeyBox box{{largest, largest, largest}, {smallest, smallest, smallest}};
  V3i& low = box.low;
  V3i& high = box.high;
  std::size_t visited = 0;
  for (auto [cell, id] : grid.blocks) {
    if (visited++ % keysBetweenChecks == 0) checkCancellation();
    low = {std::min(low.x, cell.x), std::min(low.y, cell.y), std::min(low.z, cell.z)};
    high = {std::max(high.x, cell.x), std::max(high.y, cell.y), std::max(high.z, cell.z)};
  }
  // Relative coordinates, the size and every neighbour and gap bound below stay within the 64-bit
  // range while each edge length does; a wider box cannot be described and is refused.
  const auto span = [](std::int64_t lowest, std::int64_t highest) {
    return static_cast<std::uint64_t>(highest) - static_cast<std::uint64_t>(lowest);
  };
  constexpr auto widest = static_cast<std::uint64_t>(largest) - 1;
  if (span(low.x, high.x) > widest || span(low.y, high.y) > widest ||
      span(low.z, high.z) > widest) {
    throw WorldCarveShape::ShapeError(WorldCarveShape::ShapeError::Kind::tooLarge);
  }
  return box;
}

// Every relative x under its (y, z), sorted row by row.
std::vector<RowCell> sortedRowCells(const BlockGrid& grid, const V3i& low) {
  std::vector<RowCell> cells;
  cells.reserve(grid.blocks.size());
  std::size_t visited = 0;
  for (auto [cell, id] : grid.blocks) {
    if (visited++ % keysBetweenChecks == 0) checkCancellation();
    cells.push_back({cell.y - low.y, cell.z - low.z, cell.x - low.x});
  }
  std::sort(cells.begin(), cells.end());
  return cells;
}

// The rows with their extents and gaps, the gaps' connectivity, and each row's place by line.
struct RowLayout {
  GapConnectivity connectivity;
  std::vector<Runs> rows;
  std::vector<Gap> gaps;
  std::unordered_map<Line, std::size_t, WorldCarveShape::LineHash> rowIndex;
};

RowLayout layOutRows(const std::vector<RowCell>& cells) {
  RowLayout layout;
  std::vector<Gap>& gaps = layout.gaps;
  for (std::size_t begin = 0; begin < cells.size();) {
    checkCancellation();
    std::size_t end = begin + 1;
    while (end < cells.size() && cells[end].y == cells[begin].y && cells[end].z == cells[begin].z) {
      ++end;
    }
    Runs row{{cells[begin].y, cells[begin].z}, {cells[begin].x, cells[end - 1].x}, gaps.size(), 0};
    for (std::size_t index = begin + 1; index < end; ++index) {
      const std::int64_t previous = cells[index - 1].x;
      const std::int64_t current = cells[index].x;
      if (current - previous > 1) {
        gaps.push_back({{previous + 1, current - 1}, layout.connectivity.add()});
      }
    }
    row.gapCount = gaps.size() - row.firstGap;
    layout.rowIndex.emplace(row.line, layout.rows.size());
    layout.rows.push_back(row);
    begin = end;
  }
  return layout;
}

// A row's gaps against one neighbouring row (side 0 to 3: above, below, behind, in front): gaps
// past the neighbour's extent reach the outside; the rows above and behind join overlapping
// gaps, and those below and in front are joined when they take their own turn. Both lists
// ascend in x: one forward pass serves all gaps.
void connectToNeighbour(RowLayout& layout, const Runs& row, const Runs& neighbour, int side) {
  std::vector<Gap>& gaps = layout.gaps;
  const std::size_t rowEnd = row.firstGap + row.gapCount;
  for (std::size_t index = row.firstGap; index < rowEnd; ++index) {
    const Range& span = gaps[index].span;
    if (span.lower < neighbour.extent.lower || span.upper > neighbour.extent.upper) {
      layout.connectivity.join(gaps[index].id, 0);
    }
  }
  if (side == 1 || side == 3) return;
  std::size_t other = neighbour.firstGap;
  const std::size_t otherEnd = neighbour.firstGap + neighbour.gapCount;
  for (std::size_t index = row.firstGap; index < rowEnd; ++index) {
    const Range& span = gaps[index].span;
    while (other < otherEnd && gaps[other].span.upper < span.lower) ++other;
    for (std::size_t scan = other; scan < otherEnd && gaps[scan].span.lower <= span.upper;
         ++scan) {
      layout.connectivity.join(gaps[index].id, gaps[scan].id);
    }
  }
}

// Connections through the four neighbouring rows; a missing neighbour row opens every gap.
void connectGaps(RowLayout& layout) {
  for (const Runs& row : layout.rows) {
    if (row.gapCount == 0) continue;
    checkCancellation();
    const Line neighbours[4] = {{row.line.y + 1, row.line.z},
                                {row.line.y - 1, row.line.z},
                                {row.line.y, row.line.z + 1},
                                {row.line.y, row.line.z - 1}};
    const std::size_t rowEnd = row.firstGap + row.gapCount;
    for (int side = 0; side < 4; ++side) {
      const auto found = layout.rowIndex.find(neighbours[side]);
      if (found == layout.rowIndex.end()) {
        for (std::size_t index = row.firstGap; index < rowEnd; ++index) {
          layout.connectivity.join(layout.gaps[index].id, 0);
        }
        continue;
      }
      connectToNeighbour(layout, row, layout.rows[found->second], side);
    }
  }
}

// A row's ranges: open gaps split it, sealed gaps stay inside it.
std::vector<Range> rowRanges(RowLayout& layout, const Runs& row) {
  std::vector<Range> ranges;
  std::int64_t start = row.extent.lower;
  for (std::size_t index = row.firstGap; index < row.firstGap + row.gapCount; ++index) {
    const Gap& gap = layout.gaps[index];
    if (layout.connectivity.root(gap.id) != 0) continue;
    ranges.push_back({start, gap.span.lower - 1});
    start = gap.span.upper + 1;
  }
  ranges.push_back({start, row.extent.upper});
  return ranges;
}

}  // namespace

WorldCarveShape::WorldCarveShape(const BlockGrid& grid) {
  if (grid.blocks.empty()) return;
  const auto [low, high] = keyBox(grid);
  RowLayout layout = layOutRows(sortedRowCells(grid, low));
  connectGaps(layout);
  lines.reserve(layout.rows.size());
  for (const Runs& row : layout.rows) {
    checkCancellation();
    std::vector<Range> ranges = rowRanges(layout, row);
    for (const Range& range : ranges) {
      // Only sealed hollows make a count large, and each needs blocks around it; a sum past the
      // 64-bit range is refused all the same.
      if (__builtin_add_overflow(count, range.upper - range.lower + 1, &count)) {
        throw ShapeError(ShapeError::Kind::tooLarge);
      }
    }
    lines.emplace(row.line, std::move(ranges));
  }
  size = {high.x - low.x + 1, high.y - low.y + 1, high.z - low.z + 1};
  sourceOrigin = low;
}

}  // namespace Tessaria
