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

namespace Tessaria::CellChunks {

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
  if (!Detail::usableCoordinate(lowValue) || !Detail::usableCoordinate(highValue) ||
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
//   optionally void completed(Cells&);  (called once on each chunk's collection when it is
//     complete, on the thread that completed it)
// A collection with a static joined(std::vector<Cells>&) (ColorCellList) may be filled window by
// window: on several threads, a chunk whose triangles make much more than a thread's share of the
// work is cut into windows of whole slices that rasterise apart and are joined in the order of one
// pass over the chunk, so that the result does not depend on the windows.

// One rasterising of a model in chunks, in the steps rasterizeInChunks takes them: the triangles'
// slice ranges and work, the windows, each window's triangles, the order the windows run in, and
// the windows rasterised (and joined per chunk).
template <class Cells, class Source>
class ChunkRaster {
 public:
  static constexpr bool joinable = requires(std::vector<Cells> & parts) { Cells::joined(parts); };

  ChunkRaster(const Source& source, const Layout& layout) : source_(source), layout_(layout) {
    const std::size_t soups = source.soupCount();
    firstTriangle_.assign(soups + 1, 0);
    for (std::size_t soup = 0; soup < soups; ++soup) {
      firstTriangle_[soup + 1] = firstTriangle_[soup] + source.triangleCount(soup);
    }
    triangles_ = firstTriangle_[soups];
    slices_ = static_cast<std::int64_t>(layout.count) * layout.width;
    split_ = joinable && conversionWorkerCount() > 1 && layout.count > 1 &&
             triangles_ < std::numeric_limits<std::uint32_t>::max() &&
             slices_ <= std::int64_t{1} << 20;
    // The triangles go through the passes before rasterising in at most 16 blocks in model order,
    // one block on a thread. A model of a few thousand large triangles still takes several: one
    // block of 10,000 took half a millisecond on the calling thread alone.
    blockTriangles_ = std::max<std::size_t>(2048, (triangles_ + 15) / 16);
    blocks_ = (triangles_ + blockTriangles_ - 1) / blockTriangles_;
  }

  // The slice range of every triangle along the chunk axis, by its vertices (one cell of margin),
  // and, when chunks are cut into windows, the work per slice: a share of the triangle's setup and
  // of its area, the visits. False when cancelled.
  bool measureTriangles() {
    ranges_.assign(triangles_, skipped);
    soupOf_.resize(triangles_);
    std::vector<std::vector<double>> blockWork(split_ ? blocks_ : 0);
    forEachConversionChunk(blocks_, [&](std::size_t block) {
      std::vector<double> work(split_ ? static_cast<std::size_t>(slices_) + 1 : 0, 0.0);
      measureBlock(block, work);
      if (split_) blockWork[block] = std::move(work);
    });
    if (isCancelled()) return false;
    sliceWork_.assign(split_ ? static_cast<std::size_t>(slices_) + 1 : 0, 0.0);
    for (const std::vector<double>& work : blockWork) {
      for (std::size_t slice = 0; slice < work.size() && slice < sliceWork_.size(); ++slice) {
        sliceWork_[slice] += work[slice];
      }
    }
    return true;
  }

  // The windows: each chunk whole, or cut where its work passes a share of the total.
  void cutWindows() {
    const auto width = static_cast<std::uint32_t>(layout_.width);
    if (!split_) {
      for (std::size_t chunk = 0; chunk < layout_.count; ++chunk) {
        const auto first = static_cast<std::uint32_t>(chunk) * width;
        windows_.push_back({chunk, first, first + width - 1, 0});
      }
      return;
    }
    double running = 0, total = 0;
    for (std::int64_t slice = 0; slice < slices_; ++slice) {
      running += sliceWork_[static_cast<std::size_t>(slice)];
      sliceWork_[static_cast<std::size_t>(slice)] = running;
      total += running;
    }
    // Half a thread's share: every window rasterises again the setup and the rows of the
    // triangles it shares with its neighbours, and a quarter made more windows without making the
    // heaviest lighter.
    const double share = total / static_cast<double>(2 * conversionWorkerCount());
    for (std::size_t chunk = 0; chunk < layout_.count; ++chunk) {
      const auto first = static_cast<std::uint32_t>(chunk) * width;
      Window window{chunk, first, first, 0};
      for (std::uint32_t slice = first; slice < first + width; ++slice) {
        if (window.work >= share && slice != window.firstSlice) {
          window.lastSlice = slice - 1;
          windows_.push_back(window);
          window = {chunk, slice, slice, 0};
        }
        window.work += sliceWork_[slice];
      }
      window.lastSlice = first + width - 1;
      windows_.push_back(window);
    }
    halveLightest();
    std::vector<double>().swap(sliceWork_);
  }

  // The triangles of each window in model order: a counting sort by window, per block the number
  // of its triangles in each window, then the lists filled block by block.
  void listWindowTriangles() {
    windowOfSlice_.resize(static_cast<std::size_t>(slices_));
    for (std::size_t index = 0; index < windows_.size(); ++index) {
      for (std::uint32_t slice = windows_[index].firstSlice; slice <= windows_[index].lastSlice;
           ++slice) {
        windowOfSlice_[slice] = static_cast<std::uint32_t>(index);
      }
    }
    const std::size_t windowCount = windows_.size();
    std::vector<std::size_t> blockCounts(blocks_ * windowCount, 0);
    forEachConversionChunk(blocks_, [&](std::size_t block) {
      std::size_t* counts = blockCounts.data() + block * windowCount;
      forEachWindowOf(block, [&](std::size_t, std::uint32_t w) { ++counts[w]; });
    });
    listStart_.assign(windowCount + 1, 0);
    for (std::size_t w = 0; w < windowCount; ++w) {
      std::size_t at = listStart_[w];
      for (std::size_t block = 0; block < blocks_; ++block) {
        const std::size_t count = blockCounts[block * windowCount + w];
        blockCounts[block * windowCount + w] = at;
        at += count;
      }
      listStart_[w + 1] = at;
    }
    windowTriangles_.resize(listStart_.back());
    forEachConversionChunk(blocks_, [&](std::size_t block) {
      std::size_t* next = blockCounts.data() + block * windowCount;
      forEachWindowOf(
          block, [&](std::size_t index, std::uint32_t w) { windowTriangles_[next[w]++] = index; });
    });
    std::vector<Range>().swap(ranges_);
    std::vector<std::uint32_t>().swap(windowOfSlice_);
  }

  // The heaviest windows first, so that no thread starts a long one last. A window of a chunk cut
  // in several counts a share of its chunk's work beside its own: the thread that ends the chunk's
  // last window joins the chunk, a step of its own that none can take over, so the light windows of
  // a heavy chunk go before windows as light as they are.
  void scheduleWindows() {
    schedule_.resize(windows_.size());
    for (std::size_t index = 0; index < schedule_.size(); ++index) schedule_[index] = index;
    if (!split_) return;
    std::vector<double> chunkWork(layout_.count, 0.0);
    std::vector<std::size_t> chunkWindows(layout_.count, 0);
    for (const Window& window : windows_) {
      chunkWork[window.chunk] += window.work;
      ++chunkWindows[window.chunk];
    }
    std::vector<double> weight(windows_.size());
    for (std::size_t index = 0; index < windows_.size(); ++index) {
      const std::size_t chunk = windows_[index].chunk;
      weight[index] =
          windows_[index].work + (chunkWindows[chunk] > 1 ? joinShare * chunkWork[chunk] : 0.0);
    }
    std::stable_sort(schedule_.begin(), schedule_.end(),
                     [&](std::size_t a, std::size_t b) { return weight[a] > weight[b]; });
  }

  // Every window rasterised on the threads; the result per chunk, in chunk order, empty when
  // cancelled or when the budget trips (which then reads exceeded, as after a run on one thread).
  // A chunk cut into windows is joined by the thread that ends the last of its windows, while the
  // other windows still rasterise, and its windows' lists go as it is joined.
  std::vector<Cells> rasterizeWindows(ConversionRasterBudget* budget) {
    parts_.resize(windows_.size());
    if constexpr (requires { source_.emptyCells(); }) {
      for (Cells& cells : parts_) cells = source_.emptyCells();
    }
    joining_ = joinable && split_;
    firstWindow_.assign(joining_ ? layout_.count + 1 : 0, windows_.size());
    for (std::size_t index = joining_ ? windows_.size() : 0; index-- > 0;) {
      firstWindow_[windows_[index].chunk] = index;
    }
    windowsLeft_ = std::vector<std::atomic<std::size_t>>(joining_ ? layout_.count : 0);
    for (std::size_t chunk = 0; chunk < windowsLeft_.size(); ++chunk) {
      windowsLeft_[chunk].store(firstWindow_[chunk + 1] - firstWindow_[chunk]);
    }
    chunks_.resize(joining_ ? layout_.count : 0);
    visitAllowance_ = budget != nullptr ? budget->remainingVisits : 0;
    cellLimit_ = budget != nullptr ? budget->cellLimit : 0;
    forEachConversionChunk(windows_.size(), [&](std::size_t scheduled) {
      const std::size_t index = schedule_[scheduled];
      if (!rasterizeWindow(index, budget)) return;
      if constexpr (joinable) {
        if (joining_) {
          joinChunkAfter(windows_[index].chunk);
          return;
        }
      }
      // Not joined: the window is the whole chunk.
      completed(parts_[index]);
    });
    if (isCancelled()) return {};
    if (budget != nullptr) {
      if (stopped_.load()) {
        budget->exceeded = true;
        return {};
      }
      budget->chargeVisits(sharedVisits_.load(), sharedCells_.load());
      if (budget->exceeded) return {};
    }
    if (joining_) return std::move(chunks_);
    return std::move(parts_);
  }

 private:
  struct Range {
    std::uint32_t first;
    std::uint32_t last;
  };
  static constexpr Range skipped{1, 0};
  // A chunk's join against its rasterising, by the work estimate (the coral's heaviest chunks:
  // 1.5-2.5 ms of joining after about 60 ms of windows on 15 threads).
  static constexpr double joinShare = 0.03;
  struct Window {
    std::size_t chunk;
    std::uint32_t firstSlice;
    std::uint32_t lastSlice;
    double work;
  };

  // The lightest third of the windows, where there are more than threads, each cut in two where
  // half its work is done (it keeps its place in the chunk's order). The heaviest run first: with
  // windows of about one size, the last round of them ran while most threads had ended (the
  // blob's 48 on 15 threads: four rounds, the last of three windows); the last to start are now
  // the halves.
  void halveLightest() {
    if (windows_.size() <= conversionWorkerCount()) return;
    std::vector<double> works;
    works.reserve(windows_.size());
    for (const Window& window : windows_) works.push_back(window.work);
    const auto third = works.begin() + static_cast<std::ptrdiff_t>(works.size() / 3);
    std::nth_element(works.begin(), third, works.end());
    const double below = *third;
    std::vector<Window> cut;
    cut.reserve(windows_.size() + works.size() / 3 + 1);
    for (const Window& window : windows_) {
      if (window.work >= below || window.firstSlice == window.lastSlice) {
        cut.push_back(window);
        continue;
      }
      // The first half ends before the slice at which half the work is passed, and holds a slice
      // at least; so does the second.
      double firstWork = sliceWork_[window.firstSlice];
      std::uint32_t second = window.firstSlice + 1;
      while (second < window.lastSlice && firstWork + sliceWork_[second] < window.work / 2) {
        firstWork += sliceWork_[second++];
      }
      cut.push_back({window.chunk, window.firstSlice, second - 1, firstWork});
      cut.push_back({window.chunk, second, window.lastSlice, window.work - firstWork});
    }
    windows_ = std::move(cut);
  }

  std::uint32_t sliceOf(std::int64_t coordinate) const noexcept {
    return static_cast<std::uint32_t>(
        std::clamp<std::int64_t>(coordinate - layout_.origin, 0, slices_ - 1));
  }

  // The slice ranges of one block's triangles, and their work added to `work` (when split).
  void measureBlock(std::size_t block, std::vector<double>& work) {
    const std::size_t begin = block * blockTriangles_;
    const std::size_t end = std::min(triangles_, begin + blockTriangles_);
    auto soup = static_cast<std::size_t>(
        std::upper_bound(firstTriangle_.begin(), firstTriangle_.end(), begin) -
        firstTriangle_.begin() - 1);
    for (std::size_t index = begin; index < end; ++index) {
      if (((index - begin) & 1023) == 0 && isCancelled()) return;
      while (index >= firstTriangle_[soup + 1]) ++soup;
      soupOf_[index] = static_cast<std::uint32_t>(soup);
      Vec3f a, b, c;
      if (!source_.vertices(soup, index - firstTriangle_[soup], a, b, c)) continue;
      const float va = axisValue(a, layout_.axis), vb = axisValue(b, layout_.axis),
                  vc = axisValue(c, layout_.axis);
      const float low = std::min({va, vb, vc}), high = std::max({va, vb, vc});
      if (!Detail::usableCoordinate(low) || !Detail::usableCoordinate(high)) continue;
      const Range range{sliceOf(rasterCellIndex(low) - 1), sliceOf(rasterCellIndex(high) + 1)};
      ranges_[index] = range;
      if (!split_) continue;
      // Twice the area in square cells, spread over the slices with a setup cost in each.
      const Vec3f e{b.x - a.x, b.y - a.y, b.z - a.z}, f{c.x - a.x, c.y - a.y, c.z - a.z};
      const float nx = e.y * f.z - e.z * f.y, ny = e.z * f.x - e.x * f.z,
                  nz = e.x * f.y - e.y * f.x;
      const double area = std::sqrt(static_cast<double>(nx * nx + ny * ny + nz * nz));
      const double span = static_cast<double>(range.last - range.first + 1);
      const double share =
          (Detail::usableCoordinate(static_cast<float>(area)) ? area / span : 0) + 4;
      work[range.first] += share;
      work[range.last + 1] -= share;
    }
  }

  // take(triangle, window) for every window each triangle of the block can reach.
  template <class Take>
  void forEachWindowOf(std::size_t block, Take&& take) const {
    const std::size_t begin = block * blockTriangles_;
    const std::size_t end = std::min(triangles_, begin + blockTriangles_);
    for (std::size_t index = begin; index < end; ++index) {
      const Range range = ranges_[index];
      if (range.first > range.last) continue;
      for (std::uint32_t w = windowOfSlice_[range.first]; w <= windowOfSlice_[range.last]; ++w) {
        take(index, w);
      }
    }
  }

  // The window's triangles, in model order, into its collection; false when cancelled. The shared
  // counts trip the budget early; the exact totals settle it afterwards.
  bool rasterizeWindow(std::size_t index, ConversionRasterBudget* budget) {
    const Window& part = windows_[index];
    Cells& cells = parts_[index];
    // The window's cells; cells beyond the layout belong to the outer windows.
    RasterWindow window{layout_.axis, INT64_MIN, INT64_MAX};
    if (part.firstSlice != 0) window.low = layout_.origin + part.firstSlice;
    if (part.lastSlice + 1 != slices_) window.high = layout_.origin + part.lastSlice;
    ConversionRasterBudget local;
    std::int64_t pendingVisits = 0, flushedCells = 0;
    auto flush = [&] {
      const auto size = static_cast<std::int64_t>(cells.size());
      const std::int64_t visits = sharedVisits_.fetch_add(pendingVisits) + pendingVisits;
      const std::int64_t held = sharedCells_.fetch_add(size - flushedCells) + size - flushedCells;
      pendingVisits = 0;
      flushedCells = size;
      if (visits > visitAllowance_ || held > cellLimit_) stopped_.store(true);
      if (stopped_.load(std::memory_order_relaxed)) local.exceeded = true;
    };
    for (std::size_t k = listStart_[index]; k < listStart_[index + 1]; ++k) {
      if (isCancelled()) return false;
      if (budget != nullptr && stopped_.load(std::memory_order_relaxed)) break;
      const std::size_t triangle = windowTriangles_[k];
      const std::size_t soup = soupOf_[triangle];
      const std::size_t inSoup = triangle - firstTriangle_[soup];
      Vec3f a, b, c;
      if (!source_.vertices(soup, inSoup, a, b, c)) continue;
      rasterizeTriangleCells(budget != nullptr ? &local : nullptr, window, a, b, c,
                             [&](const RasterCellVisit& visit) {
                               source_.record(soup, inSoup, visit, cells);
                               if (budget == nullptr) return;
                               if (++pendingVisits >= 4096) flush();
                             });
      if (local.exceeded) break;
    }
    if (budget != nullptr) flush();
    return true;
  }

  // After one of the chunk's windows: the chunk's windows joined by the thread that ended the
  // last of them.
  void joinChunkAfter(std::size_t chunk) {
    if (!joining_ || windowsLeft_[chunk].fetch_sub(1) != 1 || stopped_.load()) return;
    std::vector<Cells> pieces;
    for (std::size_t w = firstWindow_[chunk]; w < firstWindow_[chunk + 1]; ++w) {
      pieces.push_back(std::move(parts_[w]));
    }
    chunks_[chunk] = Cells::joined(pieces);
    completed(chunks_[chunk]);
  }

  void completed(Cells& cells) const {
    if constexpr (requires { source_.completed(cells); }) source_.completed(cells);
  }

  const Source& source_;
  const Layout& layout_;
  std::vector<std::size_t> firstTriangle_;
  std::size_t triangles_ = 0;
  std::int64_t slices_ = 0;
  bool split_ = false;
  std::size_t blockTriangles_ = 0;
  std::size_t blocks_ = 0;
  std::vector<Range> ranges_;
  std::vector<std::uint32_t> soupOf_;
  std::vector<double> sliceWork_;
  std::vector<Window> windows_;
  std::vector<std::uint32_t> windowOfSlice_;
  std::vector<std::size_t> listStart_;
  std::vector<std::size_t> windowTriangles_;
  std::vector<std::size_t> schedule_;
  std::vector<Cells> parts_;
  bool joining_ = false;
  std::vector<std::size_t> firstWindow_;
  std::vector<std::atomic<std::size_t>> windowsLeft_;
  std::vector<Cells> chunks_;
  std::atomic<std::int64_t> sharedVisits_{0};
  std::atomic<std::int64_t> sharedCells_{0};
  std::atomic<bool> stopped_{false};
  std::int64_t visitAllowance_ = 0;
  std::int64_t cellLimit_ = 0;
};

// The result per chunk, in chunk order; empty when cancelled, or when the budget trips (which
// then reads exceeded, as after a run on one thread).
template <class Cells, class Source>
std::vector<Cells> rasterizeInChunks(const Source& source, const Layout& layout,
                                     ConversionRasterBudget* budget) {
  ChunkRaster<Cells, Source> raster(source, layout);
  if (!raster.measureTriangles()) return {};
  raster.cutWindows();
  raster.listWindowTriangles();
  raster.scheduleWindows();
  return raster.rasterizeWindows(budget);
}

}  // namespace Tessaria::CellChunks
