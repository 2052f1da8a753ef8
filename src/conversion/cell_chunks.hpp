// Rasterising a whole model on all cores with the result of one thread. Space is cut along the
// model's longest axis into chunks of whole cell slices; every chunk rasterises, in model order,
// the part inside its own cells of each triangle that can reach it, so that all chunks together
// do the work of one pass. A cell's samples
// therefore arrive in the same order as on one thread, every visit is counted exactly once, and
// each chunk's collection holds only its own surface cells. The chunk layout depends on the model
// alone, so the results (iteration orders included) do not depend on the number of threads.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/conversion_workers.hpp"
#include "conversion/raster_cells.hpp"

namespace tessaria::CellChunks {

// Cells along the chunk axis of one chunk at least, and the most chunks of a model.
inline constexpr std::int64_t minimumChunkWidth = 8;
inline constexpr std::int64_t maximumChunks = 64;

struct Layout {
  int axis = 0;
  std::int64_t origin = 0;
  std::int64_t width = 1;
  std::size_t count = 1;

  std::size_t chunkOf(std::int64_t coordinate) const noexcept {
    if (coordinate <= origin) return 0;
    const auto chunk =
        static_cast<std::uint64_t>(coordinate - origin) / static_cast<std::uint64_t>(width);
    return static_cast<std::size_t>(std::min<std::uint64_t>(chunk, count - 1));
  }
};

inline float axisValue(const Vec3f& point, int axis) noexcept {
  return axis == 0 ? point.x : (axis == 1 ? point.y : point.z);
}

// The layout over scaled model bounds `low` to `high` (cell units): the longest axis, cut into at
// most maximumChunks chunks of at least minimumChunkWidth cells.
inline Layout makeLayout(Vec3f low, Vec3f high) noexcept {
  Layout layout;
  float longest = -1;
  for (int axis = 0; axis < 3; ++axis) {
    const float extent = axisValue(high, axis) - axisValue(low, axis);
    if (extent > longest) {
      longest = extent;
      layout.axis = axis;
    }
  }
  const float lowValue = axisValue(low, layout.axis);
  const float highValue = axisValue(high, layout.axis);
  if (!detail::usableCoordinate(lowValue) || !detail::usableCoordinate(highValue) ||
      !(highValue >= lowValue)) {
    return layout;
  }
  layout.origin = rasterCellIndex(lowValue) - 1;
  const std::int64_t span = rasterCellIndex(highValue) + 2 - layout.origin;
  layout.width = std::max(minimumChunkWidth, (span + maximumChunks - 1) / maximumChunks);
  layout.count = static_cast<std::size_t>((span + layout.width - 1) / layout.width);
  return layout;
}

// What a model hands to the chunked rasteriser (all functions const and thread-safe):
//   std::size_t soupCount();  std::size_t triangleCount(std::size_t soup);
//   bool vertices(std::size_t soup, std::size_t triangle, Vec3f& a, Vec3f& b, Vec3f& c);
//     (the scaled vertices; false skips the triangle)
//   void record(std::size_t soup, std::size_t triangle, const RasterCellVisit&, Cells&);
//     (adds one visit to a chunk's collection, which has size())
// The result per chunk, in chunk order; empty when cancelled, or when the budget trips (which
// then reads exceeded, as after a run on one thread).
template <class Cells, class Source>
std::vector<Cells> rasterizeInChunks(const Source& source, const Layout& layout,
                                     ConversionRasterBudget* budget) {
  // The chunk range of every triangle, by its vertices on the chunk axis (one cell of margin).
  const std::size_t soups = source.soupCount();
  std::vector<std::size_t> firstTriangle(soups + 1, 0);
  for (std::size_t soup = 0; soup < soups; ++soup) {
    firstTriangle[soup + 1] = firstTriangle[soup] + source.triangleCount(soup);
  }
  const std::size_t triangles = firstTriangle[soups];
  struct Range {
    std::uint32_t first;
    std::uint32_t last;
  };
  constexpr Range skipped{1, 0};
  std::vector<Range> ranges(triangles, skipped);
  for (std::size_t soup = 0; soup < soups; ++soup) {
    const std::size_t count = source.triangleCount(soup);
    Range* out = ranges.data() + firstTriangle[soup];
    for (std::size_t triangle = 0; triangle < count; ++triangle) {
      Vec3f a, b, c;
      if (!source.vertices(soup, triangle, a, b, c)) continue;
      const float va = axisValue(a, layout.axis), vb = axisValue(b, layout.axis),
                  vc = axisValue(c, layout.axis);
      const float low = std::min({va, vb, vc}), high = std::max({va, vb, vc});
      if (!detail::usableCoordinate(low) || !detail::usableCoordinate(high)) continue;
      out[triangle] = {static_cast<std::uint32_t>(layout.chunkOf(rasterCellIndex(low) - 1)),
                       static_cast<std::uint32_t>(layout.chunkOf(rasterCellIndex(high) + 1))};
    }
    if (isCancelled()) return {};
  }

  std::vector<Cells> chunks(layout.count);
  std::atomic<std::int64_t> sharedVisits{0};
  std::atomic<std::int64_t> sharedCells{0};
  std::atomic<bool> stopped{false};
  const std::int64_t visitAllowance = budget != nullptr ? budget->remainingVisits : 0;
  const std::int64_t cellLimit = budget != nullptr ? budget->cellLimit : 0;

  forEachConversionChunk(layout.count, [&](std::size_t chunkIndex) {
    Cells& cells = chunks[chunkIndex];
    // The chunk's cells; cells beyond the layout belong to the outer chunks.
    RasterWindow window{layout.axis, INT64_MIN, INT64_MAX};
    if (chunkIndex != 0) {
      window.low = layout.origin + static_cast<std::int64_t>(chunkIndex) * layout.width;
    }
    if (chunkIndex + 1 != layout.count) {
      window.high = layout.origin + static_cast<std::int64_t>(chunkIndex + 1) * layout.width - 1;
    }
    ConversionRasterBudget local;
    std::int64_t pendingVisits = 0, flushedCells = 0;
    auto flush = [&] {
      if (budget == nullptr) return;
      const auto size = static_cast<std::int64_t>(cells.size());
      const std::int64_t visits = sharedVisits.fetch_add(pendingVisits) + pendingVisits;
      const std::int64_t held = sharedCells.fetch_add(size - flushedCells) + size - flushedCells;
      pendingVisits = 0;
      flushedCells = size;
      if (visits > visitAllowance || held > cellLimit) stopped.store(true);
      if (stopped.load(std::memory_order_relaxed)) local.exceeded = true;
    };
    for (std::size_t soup = 0; soup < soups && !local.exceeded; ++soup) {
      const std::size_t count = source.triangleCount(soup);
      const Range* range = ranges.data() + firstTriangle[soup];
      for (std::size_t triangle = 0; triangle < count; ++triangle) {
        if (range[triangle].first > chunkIndex || range[triangle].last < chunkIndex) continue;
        if (isCancelled()) return;
        flush();
        if (local.exceeded) break;
        Vec3f a, b, c;
        if (!source.vertices(soup, triangle, a, b, c)) continue;
        rasterizeTriangleCells(budget != nullptr ? &local : nullptr, window, a, b, c,
                               [&](const RasterCellVisit& visit) {
                                 source.record(soup, triangle, visit, cells);
                                 if (budget == nullptr) return;
                                 if (++pendingVisits >= 4096) flush();
                               });
      }
    }
    flush();
  });
  if (isCancelled()) return {};
  if (budget != nullptr) {
    if (stopped.load()) {
      budget->exceeded = true;
      return {};
    }
    budget->chargeVisits(sharedVisits.load(), sharedCells.load());
    if (budget->exceeded) return {};
  }
  return chunks;
}

}  // namespace tessaria::CellChunks
