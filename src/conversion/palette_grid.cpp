#include "conversion/palette_grid.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <utility>

#include "conversion/conversion_workers.hpp"

namespace tessaria::ModelExportService {
namespace {

using CellBlocks = std::vector<std::pair<V3i, BlockID>>;

// The scan chunks of a pass over `count` cells: fixed by the count, never by the threads.
std::size_t scanChunks(std::size_t count) noexcept {
  return std::clamp<std::size_t>(count / 16384, 1, 64);
}

constexpr V3i gapPatterns[3][4] = {
    {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}},
    {{-1, 0, 0}, {1, 0, 0}, {0, 0, -1}, {0, 0, 1}},
    {{0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}},
};

V3i offset(const V3i& cell, const V3i& by) noexcept {
  return {cell.x + by.x, cell.y + by.y, cell.z + by.z};
}

// Which cells of a block map hold a block, for the gap fill's many neighbour tests: one bit per
// cell of the map's bounding box, x-major, when that box has at most maximumBits cells (a cube of
// 512, 16 MiB); else the map answers. Every cell a fill adds lies inside the box (between two
// cells of the map), so marking the fills keeps the bits exact.
class Occupancy {
 public:
  static constexpr std::uint64_t maximumBits = std::uint64_t{1} << 27;

  explicit Occupancy(const BlockMap& map) : map_(map) {
    if (map.empty()) return;
    V3i low = (*map.begin()).key, high = low;
    for (const auto [cell, block] : map) {
      low = {std::min(low.x, cell.x), std::min(low.y, cell.y), std::min(low.z, cell.z)};
      high = {std::max(high.x, cell.x), std::max(high.y, cell.y), std::max(high.z, cell.z)};
    }
    // Extents compared one by one first, so that no product can overflow.
    const auto extent = [](std::int64_t from, std::int64_t to) {
      return static_cast<std::uint64_t>(to) - static_cast<std::uint64_t>(from) + 1;
    };
    const std::uint64_t ex = extent(low.x, high.x), ey = extent(low.y, high.y),
                        ez = extent(low.z, high.z);
    if (ex == 0 || ey == 0 || ez == 0 || ex > maximumBits || ey > maximumBits || ez > maximumBits ||
        ex * ey > maximumBits || ex * ey * ez > maximumBits) {
      return;
    }
    origin_ = low;
    sizeX_ = ex;
    sizeY_ = ey;
    sizeZ_ = ez;
    bits_.assign(static_cast<std::size_t>((ex * ey * ez + 63) / 64), 0);
    for (const auto [cell, block] : map) mark(cell);
  }

  bool dense() const noexcept { return !bits_.empty(); }
  std::uint64_t slabs() const noexcept { return sizeX_; }

  bool holds(const V3i& cell) const noexcept {
    if (bits_.empty()) return map_.contains(cell);
    const std::uint64_t x =
        static_cast<std::uint64_t>(cell.x) - static_cast<std::uint64_t>(origin_.x);
    const std::uint64_t y =
        static_cast<std::uint64_t>(cell.y) - static_cast<std::uint64_t>(origin_.y);
    const std::uint64_t z =
        static_cast<std::uint64_t>(cell.z) - static_cast<std::uint64_t>(origin_.z);
    if (x >= sizeX_ || y >= sizeY_ || z >= sizeZ_) return false;
    const std::uint64_t bit = (x * sizeY_ + y) * sizeZ_ + z;
    return (bits_[static_cast<std::size_t>(bit / 64)] >> (bit % 64) & 1) != 0;
  }

  // Records a cell added to the map (inside the bounds).
  void mark(const V3i& cell) noexcept {
    if (bits_.empty()) return;
    const auto x = static_cast<std::uint64_t>(cell.x - origin_.x);
    const auto y = static_cast<std::uint64_t>(cell.y - origin_.y);
    const auto z = static_cast<std::uint64_t>(cell.z - origin_.z);
    const std::uint64_t bit = (x * sizeY_ + y) * sizeZ_ + z;
    bits_[static_cast<std::size_t>(bit / 64)] |= std::uint64_t{1} << (bit % 64);
  }

  // Calls visit(cell) for every marked cell of the slabs [firstSlab, endSlab), in bit order.
  template <class Visit>
  void forEachIn(std::uint64_t firstSlab, std::uint64_t endSlab, Visit&& visit) const {
    const std::uint64_t slab = sizeY_ * sizeZ_;
    const std::uint64_t firstBit = firstSlab * slab, endBit = endSlab * slab;
    for (std::uint64_t word = firstBit / 64; word * 64 < endBit; ++word) {
      std::uint64_t bits = bits_[static_cast<std::size_t>(word)];
      while (bits != 0) {
        const std::uint64_t bit = word * 64 + static_cast<std::uint64_t>(std::countr_zero(bits));
        bits &= bits - 1;
        if (bit < firstBit) continue;
        if (bit >= endBit) return;
        const std::uint64_t z = bit % sizeZ_, row = bit / sizeZ_;
        visit(V3i{origin_.x + static_cast<std::int64_t>(row / sizeY_),
                  origin_.y + static_cast<std::int64_t>(row % sizeY_),
                  origin_.z + static_cast<std::int64_t>(z)});
      }
    }
  }

 private:
  const BlockMap& map_;
  V3i origin_;
  std::uint64_t sizeX_ = 0, sizeY_ = 0, sizeZ_ = 0;
  std::vector<std::uint64_t> bits_;
};

// The block a hole at `gap` (a cell without a block) takes, by the first matching gap pattern.
const BlockID* gapBlock(const BlockMap& map, const Occupancy& occupancy, const V3i& gap) noexcept {
  for (const auto& pattern : gapPatterns) {
    bool occupied = true;
    for (int k = 0; k < 4 && occupied; ++k) occupied = occupancy.holds(offset(gap, pattern[k]));
    if (!occupied) continue;
    const BlockID* first = map.find(offset(gap, pattern[0]));
    bool all = true;
    for (int k = 1; k < 4 && all; ++k) all = *map.find(offset(gap, pattern[k])) == *first;
    if (all) return first;
  }
  return nullptr;
}

// One fill of a pass: the hole, its block, and where its cell and step come in the map's own
// order (the cell's slot address, then x before y), the order the fills are applied in.
struct GapFill {
  std::uintptr_t slot;
  int axis;
  V3i gap;
  BlockID block;
};

// The fills the cell's two steps (+x, +y) find: a hole, then a block equal to the cell's.
void findFills(const BlockMap& map, const Occupancy& occupancy, const V3i& cell,
               std::vector<GapFill>& out) {
  for (int axis = 0; axis < 2; ++axis) {
    const V3i step{axis == 0 ? 1 : 0, axis == 1 ? 1 : 0, 0};
    const V3i gap = offset(cell, step);
    if (occupancy.holds(gap) || !occupancy.holds(offset(gap, step))) continue;
    const BlockID* block = map.find(cell);
    if (!(*map.find(offset(gap, step)) == *block)) continue;
    if (const BlockID* fill = gapBlock(map, occupancy, gap)) {
      out.push_back({reinterpret_cast<std::uintptr_t>(block), axis, gap, *fill});
    }
  }
}

BlockGrid assembleFromChunks(const std::vector<const CellMap<ColorAccumulator>*>& chunks,
                             const std::vector<PaletteEntry>& palette,
                             ConversionRasterBudget* budget) {
  const std::shared_ptr<const PaletteMatcher> matcher = PaletteMatcher::make(palette);
  if (!matcher) return {};
  std::vector<CellBlocks> matched(chunks.size());
  forEachConversionChunk(chunks.size(), [&](std::size_t index) {
    CellBlocks& out = matched[index];
    out.reserve(chunks[index]->size());
    for (const auto [cell, accumulator] : *chunks[index]) {
      if ((out.size() & 1023) == 0 && isCancelled()) return;
      if (accumulator.sampleCount < 1) continue;
      out.emplace_back(cell, matcher->nearest(averagedColor(accumulator)));
    }
  });
  if (isCancelled()) return {};
  // The map is built grounded: the gap fill looks only at relative positions, and a fill lies
  // between two cells, so the lowest cell stays the lowest.
  std::size_t total = 0;
  std::int64_t minimumY = std::numeric_limits<std::int64_t>::max();
  for (const CellBlocks& cells : matched) {
    total += cells.size();
    for (const auto& [cell, block] : cells) minimumY = std::min(minimumY, cell.y);
  }
  if (total == 0) return {};
  BlockMap map;
  map.reserve(total);
  const auto grounded = [minimumY](const V3i& cell) {
    return V3i{cell.x, cell.y - minimumY, cell.z};
  };
  // The map is filled by ranges of slots, a range on one thread: it takes the cells whose probe
  // starts in it, in the chunks' order, and the cells whose probe would run past its end are
  // stored afterwards, range by range. The ranges follow from the capacity, so the layout (and
  // the iteration order) depends on the cells alone, not on the threads.
  const std::size_t ranges = std::clamp<std::size_t>(map.capacity() / 65536, 1, 64);
  const std::size_t rangeSlots = map.capacity() / ranges;
  // Per chunk and range, the positions of the chunk's cells that start in the range.
  std::vector<std::vector<std::vector<std::size_t>>> byRange(matched.size());
  forEachConversionChunk(matched.size(), [&](std::size_t chunk) {
    CellBlocks& cells = matched[chunk];
    std::vector<std::vector<std::size_t>>& lists = byRange[chunk];
    lists.resize(ranges);
    for (std::size_t index = 0; index < cells.size(); ++index) {
      cells[index].first = grounded(cells[index].first);
      lists[map.homeSlot(cells[index].first) / rangeSlots].push_back(index);
    }
  });
  std::vector<std::vector<std::pair<std::size_t, std::size_t>>> overflow(ranges);
  std::vector<std::size_t> added(ranges, 0);
  forEachConversionChunk(ranges, [&](std::size_t range) {
    const std::size_t limit = (range + 1) * rangeSlots;
    for (std::size_t chunk = 0; chunk < matched.size(); ++chunk) {
      const CellBlocks& cells = matched[chunk];
      const std::vector<std::size_t>& list = byRange[chunk][range];
      // The slots of the keys some steps ahead are fetched while these are stored.
      constexpr std::size_t ahead = 16;
      for (std::size_t k = 0; k < list.size(); ++k) {
        if (k + ahead < list.size()) map.prefetch(cells[list[k + ahead]].first);
        const auto& [cell, block] = cells[list[k]];
        if (!map.storeBefore(cell, block, limit, added[range])) {
          overflow[range].emplace_back(chunk, list[k]);
        }
      }
    }
  });
  for (const std::size_t count : added) map.addStored(count);
  for (const auto& cells : overflow) {
    for (const auto& [chunk, index] : cells) {
      map.insertOrAssign(matched[chunk][index].first, matched[chunk][index].second);
    }
  }
  std::vector<std::vector<std::vector<std::size_t>>>().swap(byRange);
  std::vector<CellBlocks>().swap(matched);
  map = fillSingleCellGaps(std::move(map), 2, budget);
  // The map becomes the grid's own, without the cells of air ids.
  std::vector<V3i> air;
  AABBInt bounds;
  for (const auto [cell, block] : map) {
    if (isGridAir(block)) {
      air.push_back(cell);
    } else {
      bounds.include(cell);
    }
  }
  for (const V3i& cell : air) map.erase(cell);
  BlockGrid grid;
  grid.blocks = std::move(map);
  grid.bounds = bounds;
  return grid;
}

}  // namespace

std::shared_ptr<const PaletteMatcher> PaletteMatcher::make(
    const std::vector<PaletteEntry>& palette) {
  if (palette.empty()) return nullptr;
  auto matcher = std::make_shared<PaletteMatcher>();
  std::vector<PaletteColor> colors;
  colors.reserve(palette.size());
  matcher->blocks_.reserve(palette.size());
  for (const PaletteEntry& entry : palette) {
    matcher->blocks_.push_back(BlockID::fromRaw(withDefaultNamespace(entry.blockID)));
    colors.push_back({entry.color[0], entry.color[1], entry.color[2]});
  }
  matcher->search_ = ExactPaletteColorSearch::Cache::shared().search(colors);
  return matcher;
}

std::string nearestPaletteBlock(const std::vector<std::string>& blockIDs,
                                const ExactPaletteColorSearch& search, const ColorRGBA& color) {
  return blockIDs[search.nearestIndex({color[0], color[1], color[2]})];
}

BlockMap fillSingleCellGaps(BlockMap map, int passes, ConversionRasterBudget* budget) {
  if (map.empty() || passes <= 0) return map;
  Occupancy occupancy(map);
  for (int pass = 0; pass < passes; ++pass) {
    if (isCancelled()) return {};
    if (budget != nullptr && budget->exceeded) return {};
    // Dense: the bits are scanned slab by slab, so the neighbour tests stay in a few slabs of
    // memory. Otherwise the map's cells in its own order.
    std::vector<V3i> cells;
    if (!occupancy.dense()) {
      cells.reserve(map.size());
      for (const auto [cell, block] : map) cells.push_back(cell);
    }
    const std::size_t chunkCount =
        occupancy.dense() ? static_cast<std::size_t>(std::min<std::uint64_t>(occupancy.slabs(), 64))
                          : scanChunks(cells.size());
    std::vector<std::vector<GapFill>> fills(chunkCount);
    forEachConversionChunk(chunkCount, [&](std::size_t chunk) {
      std::vector<GapFill>& out = fills[chunk];
      if (occupancy.dense()) {
        const std::uint64_t slabs = occupancy.slabs();
        for (std::uint64_t slab = slabs * chunk / chunkCount;
             slab < slabs * (chunk + 1) / chunkCount; ++slab) {
          if (isCancelled()) return;
          occupancy.forEachIn(slab, slab + 1,
                              [&](const V3i& cell) { findFills(map, occupancy, cell, out); });
        }
        return;
      }
      const std::size_t begin = cells.size() * chunk / chunkCount;
      const std::size_t end = cells.size() * (chunk + 1) / chunkCount;
      for (std::size_t index = begin; index < end; ++index) {
        if (((index - begin) & 1023) == 0 && isCancelled()) return;
        findFills(map, occupancy, cells[index], out);
      }
    });
    if (isCancelled()) return {};
    std::vector<GapFill> all;
    for (std::vector<GapFill>& chunk : fills) {
      all.insert(all.end(), chunk.begin(), chunk.end());
      std::vector<GapFill>().swap(chunk);
    }
    std::sort(all.begin(), all.end(), [](const GapFill& a, const GapFill& b) {
      return a.slot != b.slot ? a.slot < b.slot : a.axis < b.axis;
    });
    BlockMap fillMap;
    for (const GapFill& fill : all) fillMap.insertOrAssign(fill.gap, fill.block);
    if (budget != nullptr) {
      budget->chargeVisits(static_cast<std::int64_t>(all.size()),
                           static_cast<std::int64_t>(map.size() + fillMap.size()));
      if (budget->exceeded) return {};
    }
    if (fillMap.empty()) return map;
    map.reserve(map.size() + fillMap.size());
    for (const auto [cell, block] : fillMap) {
      map.insertOrAssign(cell, block);
      occupancy.mark(cell);
    }
  }
  return map;
}

BlockGrid groundedGrid(const BlockMap& map) {
  BlockGrid grid;
  if (map.empty()) return grid;
  std::int64_t minimumY = std::numeric_limits<std::int64_t>::max();
  for (const auto [cell, block] : map) minimumY = std::min(minimumY, cell.y);
  grid.blocks.reserve(map.size());
  for (const auto [cell, block] : map) grid.setBlock({cell.x, cell.y - minimumY, cell.z}, block);
  return grid;
}

BlockGrid assembleChunkedGrid(const ColorCellChunks& chunks,
                              const std::vector<PaletteEntry>& palette,
                              ConversionRasterBudget* budget) {
  std::vector<const CellMap<ColorAccumulator>*> pointers;
  for (const auto& chunk : chunks) pointers.push_back(&chunk);
  return assembleFromChunks(pointers, palette, budget);
}

BlockGrid assemblePreviewGrid(const CellMap<ColorAccumulator>& cells,
                              const std::vector<PaletteEntry>& palette,
                              ConversionRasterBudget* budget) {
  return assembleFromChunks({&cells}, palette, budget);
}

BlockGrid assemblePreviewGrid(const std::vector<SampledCell>& cells,
                              const std::vector<PaletteEntry>& palette,
                              ConversionRasterBudget* budget) {
  const std::shared_ptr<const PaletteMatcher> matcher = PaletteMatcher::make(palette);
  if (!matcher || cells.empty()) return {};
  BlockMap map;
  map.reserve(cells.size());
  for (std::size_t index = 0; index < cells.size(); ++index) {
    if ((index & 1023) == 0 && isCancelled()) return {};
    map.insertOrAssign(cells[index].position, matcher->nearest(cells[index].color));
  }
  map = fillSingleCellGaps(std::move(map), 2, budget);
  return groundedGrid(map);
}

BlockGrid gridFromVoxels(const BlockWorld& world, std::string_view blockID) {
  BlockGrid grid;
  const BlockID block(blockID);
  if (isGridAir(block)) return grid;
  grid.blocks.reserve(world.solid.size());
  for (const V3i& cell : world.solid) grid.setBlock(cell, block);
  return grid;
}

BlockGrid colorGrid(std::span<const TriangleSoup> soups, std::int64_t size,
                    const std::vector<PaletteEntry>& palette, ConversionRasterBudget* budget) {
  if (palette.empty()) return {};
  return assembleChunkedGrid(sampleCellChunks(soups, size, budget), palette, budget);
}

}  // namespace tessaria::ModelExportService
