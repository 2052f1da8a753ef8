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
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "conversion/raster_cells.hpp"
#include "core/conversion_workers.hpp"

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
//   optionally Cells emptyCells();  (a new collection, else a default one)
// A collection with a static joined(std::vector<Cells>&) (ColorCellList) may be filled window by
// window: on several threads, a chunk whose triangles make much more than a thread's share of the
// work is cut into windows of whole slices that rasterise apart and are joined in the order of one
// pass over the chunk, so that the result does not depend on the windows.
// The result per chunk, in chunk order; empty when cancelled, or when the budget trips (which
// then reads exceeded, as after a run on one thread).
template <class Cells, class Source>
std::vector<Cells> rasterizeInChunks(const Source& source, const Layout& layout,
                                     ConversionRasterBudget* budget) {
  constexpr bool joinable = requires(std::vector<Cells> & parts) { Cells::joined(parts); };
  // The slice range of every triangle along the chunk axis, by its vertices (one cell of margin),
  // and the work per slice: a share of the triangle's setup and of its area, the visits.
  const std::size_t soups = source.soupCount();
  std::vector<std::size_t> firstTriangle(soups + 1, 0);
  for (std::size_t soup = 0; soup < soups; ++soup) {
    firstTriangle[soup + 1] = firstTriangle[soup] + source.triangleCount(soup);
  }
  const std::size_t triangles = firstTriangle[soups];
  const auto slices = static_cast<std::int64_t>(layout.count) * layout.width;
  const bool split = joinable && conversionWorkerCount() > 1 && layout.count > 1 &&
                     triangles < std::numeric_limits<std::uint32_t>::max() &&
                     slices <= std::int64_t{1} << 20;
  const auto sliceOf = [&](std::int64_t coordinate) {
    return static_cast<std::uint32_t>(
        std::clamp<std::int64_t>(coordinate - layout.origin, 0, slices - 1));
  };
  struct Range {
    std::uint32_t first;
    std::uint32_t last;
  };
  constexpr Range skipped{1, 0};
  // The triangles go through the passes before rasterising in at most 16 blocks in model order,
  // one block on a thread.
  const std::size_t blockTriangles = std::max<std::size_t>(16384, (triangles + 15) / 16);
  const std::size_t blocks = (triangles + blockTriangles - 1) / blockTriangles;
  std::vector<Range> ranges(triangles, skipped);
  std::vector<std::uint32_t> soupOf(triangles);
  std::vector<std::vector<double>> blockWork(split ? blocks : 0);
  forEachConversionChunk(blocks, [&](std::size_t block) {
    const std::size_t begin = block * blockTriangles;
    const std::size_t end = std::min(triangles, begin + blockTriangles);
    std::vector<double> work(split ? static_cast<std::size_t>(slices) + 1 : 0, 0.0);
    auto soup = static_cast<std::size_t>(
        std::upper_bound(firstTriangle.begin(), firstTriangle.end(), begin) -
        firstTriangle.begin() - 1);
    for (std::size_t index = begin; index < end; ++index) {
      if (((index - begin) & 1023) == 0 && isCancelled()) return;
      while (index >= firstTriangle[soup + 1]) ++soup;
      soupOf[index] = static_cast<std::uint32_t>(soup);
      Vec3f a, b, c;
      if (!source.vertices(soup, index - firstTriangle[soup], a, b, c)) continue;
      const float va = axisValue(a, layout.axis), vb = axisValue(b, layout.axis),
                  vc = axisValue(c, layout.axis);
      const float low = std::min({va, vb, vc}), high = std::max({va, vb, vc});
      if (!detail::usableCoordinate(low) || !detail::usableCoordinate(high)) continue;
      const Range range{sliceOf(rasterCellIndex(low) - 1), sliceOf(rasterCellIndex(high) + 1)};
      ranges[index] = range;
      if (!split) continue;
      // Twice the area in square cells, spread over the slices with a setup cost in each.
      const Vec3f e{b.x - a.x, b.y - a.y, b.z - a.z}, f{c.x - a.x, c.y - a.y, c.z - a.z};
      const float nx = e.y * f.z - e.z * f.y, ny = e.z * f.x - e.x * f.z,
                  nz = e.x * f.y - e.y * f.x;
      const double area = std::sqrt(static_cast<double>(nx * nx + ny * ny + nz * nz));
      const double span = static_cast<double>(range.last - range.first + 1);
      const double share =
          (detail::usableCoordinate(static_cast<float>(area)) ? area / span : 0) + 4;
      work[range.first] += share;
      work[range.last + 1] -= share;
    }
    if (split) blockWork[block] = std::move(work);
  });
  if (isCancelled()) return {};
  std::vector<double> sliceWork(split ? static_cast<std::size_t>(slices) + 1 : 0, 0.0);
  for (const std::vector<double>& work : blockWork) {
    for (std::size_t slice = 0; slice < work.size() && slice < sliceWork.size(); ++slice) {
      sliceWork[slice] += work[slice];
    }
  }
  std::vector<std::vector<double>>().swap(blockWork);

  // The windows: each chunk whole, or cut where its work passes a share of the total.
  struct Window {
    std::size_t chunk;
    std::uint32_t firstSlice;
    std::uint32_t lastSlice;
    double work;
  };
  std::vector<Window> windows;
  const auto width = static_cast<std::uint32_t>(layout.width);
  if (split) {
    double running = 0, total = 0;
    for (std::int64_t slice = 0; slice < slices; ++slice) {
      running += sliceWork[static_cast<std::size_t>(slice)];
      sliceWork[static_cast<std::size_t>(slice)] = running;
      total += running;
    }
    // Half a thread's share: every window rasterises again the setup and the rows of the
    // triangles it shares with its neighbours, and a quarter made more windows without making the
    // heaviest lighter.
    const double share = total / static_cast<double>(2 * conversionWorkerCount());
    for (std::size_t chunk = 0; chunk < layout.count; ++chunk) {
      const auto first = static_cast<std::uint32_t>(chunk) * width;
      Window window{chunk, first, first, 0};
      for (std::uint32_t slice = first; slice < first + width; ++slice) {
        if (window.work >= share && slice != window.firstSlice) {
          window.lastSlice = slice - 1;
          windows.push_back(window);
          window = {chunk, slice, slice, 0};
        }
        window.work += sliceWork[slice];
      }
      window.lastSlice = first + width - 1;
      windows.push_back(window);
    }
  } else {
    for (std::size_t chunk = 0; chunk < layout.count; ++chunk) {
      const auto first = static_cast<std::uint32_t>(chunk) * width;
      windows.push_back({chunk, first, first + width - 1, 0});
    }
  }
  std::vector<double>().swap(sliceWork);
  // The triangles of each window in model order (a counting sort by window).
  std::vector<std::uint32_t> windowOfSlice(static_cast<std::size_t>(slices));
  for (std::size_t index = 0; index < windows.size(); ++index) {
    for (std::uint32_t slice = windows[index].firstSlice; slice <= windows[index].lastSlice;
         ++slice) {
      windowOfSlice[slice] = static_cast<std::uint32_t>(index);
    }
  }
  // Per block the number of its triangles in each window, then the lists filled block by block.
  const std::size_t windowCount = windows.size();
  std::vector<std::size_t> blockCounts(blocks * windowCount, 0);
  const auto forEachWindow = [&](std::size_t block, auto&& take) {
    const std::size_t begin = block * blockTriangles;
    const std::size_t end = std::min(triangles, begin + blockTriangles);
    for (std::size_t index = begin; index < end; ++index) {
      const Range range = ranges[index];
      if (range.first > range.last) continue;
      for (std::uint32_t w = windowOfSlice[range.first]; w <= windowOfSlice[range.last]; ++w) {
        take(index, w);
      }
    }
  };
  forEachConversionChunk(blocks, [&](std::size_t block) {
    std::size_t* counts = blockCounts.data() + block * windowCount;
    forEachWindow(block, [&](std::size_t, std::uint32_t w) { ++counts[w]; });
  });
  std::vector<std::size_t> listStart(windowCount + 1, 0);
  for (std::size_t w = 0; w < windowCount; ++w) {
    std::size_t at = listStart[w];
    for (std::size_t block = 0; block < blocks; ++block) {
      const std::size_t count = blockCounts[block * windowCount + w];
      blockCounts[block * windowCount + w] = at;
      at += count;
    }
    listStart[w + 1] = at;
  }
  std::vector<std::size_t> windowTriangles(listStart.back());
  forEachConversionChunk(blocks, [&](std::size_t block) {
    std::size_t* next = blockCounts.data() + block * windowCount;
    forEachWindow(block,
                  [&](std::size_t index, std::uint32_t w) { windowTriangles[next[w]++] = index; });
  });
  std::vector<Range>().swap(ranges);
  // The heaviest windows first, so that no thread starts a long one last.
  std::vector<std::size_t> schedule(windows.size());
  for (std::size_t index = 0; index < schedule.size(); ++index) schedule[index] = index;
  if (split) {
    std::stable_sort(schedule.begin(), schedule.end(), [&](std::size_t a, std::size_t b) {
      return windows[a].work > windows[b].work;
    });
  }

  std::vector<Cells> parts(windows.size());
  if constexpr (requires { source.emptyCells(); }) {
    for (Cells& cells : parts) cells = source.emptyCells();
  }
  // A chunk cut into windows is joined by the thread that ends the last of its windows, while
  // the other windows still rasterise, and its windows' lists go as it is joined.
  const bool joining = joinable && split;
  std::vector<std::size_t> firstWindow(joining ? layout.count + 1 : 0, windows.size());
  for (std::size_t index = joining ? windows.size() : 0; index-- > 0;) {
    firstWindow[windows[index].chunk] = index;
  }
  std::vector<std::atomic<std::size_t>> windowsLeft(joining ? layout.count : 0);
  for (std::size_t chunk = 0; chunk < windowsLeft.size(); ++chunk) {
    windowsLeft[chunk].store(firstWindow[chunk + 1] - firstWindow[chunk]);
  }
  std::vector<Cells> chunks(joining ? layout.count : 0);
  std::atomic<std::int64_t> sharedVisits{0};
  std::atomic<std::int64_t> sharedCells{0};
  std::atomic<bool> stopped{false};
  const std::int64_t visitAllowance = budget != nullptr ? budget->remainingVisits : 0;
  const std::int64_t cellLimit = budget != nullptr ? budget->cellLimit : 0;

  forEachConversionChunk(windows.size(), [&](std::size_t scheduled) {
    const std::size_t index = schedule[scheduled];
    const Window& part = windows[index];
    Cells& cells = parts[index];
    // The window's cells; cells beyond the layout belong to the outer windows.
    RasterWindow window{layout.axis, INT64_MIN, INT64_MAX};
    if (part.firstSlice != 0) window.low = layout.origin + part.firstSlice;
    if (part.lastSlice + 1 != slices) window.high = layout.origin + part.lastSlice;
    ConversionRasterBudget local;
    std::int64_t pendingVisits = 0, flushedCells = 0;
    // The shared counts trip the budget early; the exact totals settle it afterwards.
    auto flush = [&] {
      const auto size = static_cast<std::int64_t>(cells.size());
      const std::int64_t visits = sharedVisits.fetch_add(pendingVisits) + pendingVisits;
      const std::int64_t held = sharedCells.fetch_add(size - flushedCells) + size - flushedCells;
      pendingVisits = 0;
      flushedCells = size;
      if (visits > visitAllowance || held > cellLimit) stopped.store(true);
      if (stopped.load(std::memory_order_relaxed)) local.exceeded = true;
    };
    for (std::size_t k = listStart[index]; k < listStart[index + 1]; ++k) {
      if (isCancelled()) return;
      if (budget != nullptr && stopped.load(std::memory_order_relaxed)) break;
      const std::size_t triangle = windowTriangles[k];
      const std::size_t soup = soupOf[triangle];
      Vec3f a, b, c;
      if (!source.vertices(soup, triangle - firstTriangle[soup], a, b, c)) continue;
      rasterizeTriangleCells(budget != nullptr ? &local : nullptr, window, a, b, c,
                             [&](const RasterCellVisit& visit) {
                               source.record(soup, triangle - firstTriangle[soup], visit, cells);
                               if (budget == nullptr) return;
                               if (++pendingVisits >= 4096) flush();
                             });
      if (local.exceeded) break;
    }
    if (budget != nullptr) flush();
    if constexpr (joinable) {
      if (!joining || windowsLeft[part.chunk].fetch_sub(1) != 1 || stopped.load()) return;
      std::vector<Cells> pieces;
      for (std::size_t w = firstWindow[part.chunk]; w < firstWindow[part.chunk + 1]; ++w) {
        pieces.push_back(std::move(parts[w]));
      }
      chunks[part.chunk] = Cells::joined(pieces);
    }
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
  if (joining) return chunks;
  return parts;
}

}  // namespace tessaria::CellChunks
