// Colour cells: every cell a model's surface passes through, with the area-weighted mean of the
// colour samples its triangles leave there (one sample per triangle per cell, taken at the
// centroid of the triangle's piece). The one colour road of every reader's records: each record
// is sampled by the rule its reader set (SoupColoring).
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "conversion/conversion_memory.hpp"
#include "conversion/raster_cells.hpp"
#include "core/cell_map.hpp"
#include "core/geometry.hpp"
#include "core/triangle_soup.hpp"

namespace Tessaria::ModelExportService {

// One cell's samples: while only zero-area samples came, their plain sum; from the first sample
// with area on, the area-weighted sum (the zero-area ones dropped, later ones ignored). The count
// is 32 bits, so that an entry of a ColorCellList with its first visit takes 56 bytes: a cell has
// at most one sample per triangle, and the visit budget stops a conversion long before 2^31 of
// them (without a budget the count stops there).
struct ColorAccumulator {
  ColorRGBA colorSum{0, 0, 0, 0};
  std::int32_t sampleCount = 0;
  float surfaceWeight = 0;

  bool operator==(const ColorAccumulator&) const = default;
};
using GLBColorAccumulator = ColorAccumulator;
using BlockColorAccumulator = ColorAccumulator;

// The pages of the colour cell lists of one conversion, cut from blocks of 2 MiB asked for in huge
// pages (a hint the system may refuse): the lists of a model fault in a few dozen pages where
// they took thousands of 4 KiB ones. The blocks come from the conversions' memory, or, without
// one, are mapped for the pool alone; either way they go back as soon as the last list holding
// the pool lets it go, never to the allocator, so that the block map built next takes them (or,
// without a memory, does not stand beside memory the allocator keeps). Pages a list releases (a
// window's, as its chunk is joined) are reused. Thread-safe.
class ColorCellPages {
 public:
  // Blocks from `memory`, else mapped and unmapped here.
  explicit ColorCellPages(ConversionMemory* memory = nullptr);
  ~ColorCellPages();
  ColorCellPages(const ColorCellPages&) = delete;
  ColorCellPages& operator=(const ColorCellPages&) = delete;

  // Room for `bytes` (at most a block's), aligned for any entry; throws bad_alloc.
  void* take(std::size_t bytes);
  void give(void* page) noexcept;

 private:
  // A memory that keeps nothing, for a pool given none.
  std::unique_ptr<ConversionMemory> own_;
  ConversionMemory& memory_;
  std::mutex mutex_;
  std::vector<ConversionMemory::Room> blocks_;
  std::size_t pageBytes_ = 0;
  std::size_t usedInLast_ = 0;
  std::vector<void*> free_;
};

// The accumulators of one chunk of space, in the order of each cell's first sample: a compact
// list in pages of fixed size (growing moves nothing), found by cell through a table of 32-bit
// positions. The rasteriser adds every visit here. Each entry keeps the triangle of its first
// sample and how that triangle's visits follow each other, so that the lists of neighbouring
// windows can be joined in the order one list over all of them would have. An entry holds its
// cell as offsets from the list's first cell (40 bytes where the whole cell made it 56); a cell too
// far from that one for the offsets is kept whole beside the entries. A list takes whole cache
// lines: the lists of a model's windows lie side by side and are written by their own threads.
class alignas(64) ColorCellList {
 public:
  // What the list gives for an entry: its cell and its accumulator in the list.
  struct Entry {
    V3i cell;
    const ColorAccumulator& accumulator;
  };
  // 40 KiB a page; the conversion's lists take theirs from one ColorCellPages, other lists from
  // the heap.
  static constexpr std::size_t pageEntries = 1024;

  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Entry;
    using reference = Entry;
    using difference_type = std::ptrdiff_t;

    const_iterator() = default;
    const_iterator(const ColorCellList* list, std::size_t position) noexcept
        : list_(list), position_(position) {}
    Entry operator*() const noexcept { return list_->at(position_); }
    const_iterator& operator++() noexcept {
      ++position_;
      return *this;
    }
    const_iterator operator++(int) noexcept {
      const_iterator before = *this;
      ++position_;
      return before;
    }
    bool operator==(const const_iterator& other) const noexcept {
      return position_ == other.position_;
    }

   private:
    const ColorCellList* list_ = nullptr;
    std::size_t position_ = 0;
  };

  ColorCellList() = default;
  // A list whose pages come from `pages` (null: from the heap).
  explicit ColorCellList(std::shared_ptr<ColorCellPages> pages) noexcept
      : pool_(std::move(pages)) {}
  ColorCellList(ColorCellList&& other) noexcept { *this = std::move(other); }
  // The pages go before the pool that may hold them.
  ColorCellList& operator=(ColorCellList&& other) noexcept {
    if (this == &other) return *this;
    clear();
    pages_ = std::move(other.pages_);
    pool_ = std::move(other.pool_);
    size_ = std::exchange(other.size_, 0);
    table_ = std::move(other.table_);
    shift_ = std::exchange(other.shift_, 64);
    box_ = std::exchange(other.box_, AABBInt{});
    base_ = std::exchange(other.base_, V3i{});
    farCells_ = std::move(other.farCells_);
    sampledRuns_ = std::move(other.sampledRuns_);
    sampledCounted_ = std::exchange(other.sampledCounted_, false);
    return *this;
  }
  ~ColorCellList() { clear(); }

  std::size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  const_iterator begin() const noexcept { return {this, 0}; }
  const_iterator end() const noexcept { return {this, size_}; }
  Entry at(std::size_t position) const noexcept {
    const Stored& stored = storedAt(position);
    return {cellOf(stored), stored.accumulator};
  }
  // The box of the cells (empty while there are none).
  const AABBInt& box() const noexcept { return box_; }

  // The cell's accumulator, added (empty, at the end) when the cell is new.
  ColorAccumulator& operator[](const V3i& cell) { return accumulator(cell, 0, 0); }
  // The same for a visit of triangle `triangle` whose visits follow `order`
  // (RasterCellVisit::order, below 256), which a new entry records.
  ColorAccumulator& accumulator(const V3i& cell, std::uint32_t triangle, std::uint8_t order);
  const ColorAccumulator* find(const V3i& cell) const noexcept;

  // Releases the entries, the table and the pool of pages.
  void clear() noexcept;

  // Releases the table that finds cells, for a list that is only read in order from now on:
  // find() then scans, and the next added cell makes the table again.
  void dropTable() noexcept;

  // The entries with a sample in runs of sampledRunEntries entries from the first (the last run
  // may be shorter): their number and the box of their cells.
  struct SampledRun {
    std::size_t count = 0;
    AABBInt box;
  };
  static constexpr std::size_t sampledRunEntries = 8192;
  // Counts the runs, for a list that is complete: sampledRuns() gives them until an accumulator
  // is taken again.
  void countSampled();
  // The runs counted last, or none when the list was not counted or has been changed since.
  std::span<const SampledRun> sampledRuns() const noexcept {
    if (!sampledCounted_) return {};
    return sampledRuns_;
  }

  // The lists of the windows of one chunk of space (every cell in one of them) joined in the
  // order in which one list over the whole chunk would have met the cells: by the triangle of
  // each cell's first sample, then in that triangle's own order of visits. The parts are emptied.
  // The joined list makes its table when a cell is next added; until then find() scans.
  static ColorCellList joined(std::vector<ColorCellList>& parts);

 private:
  // An entry: the cell's offsets from the list's base, x in the low 24 bits of `xAndOrder` (two's
  // complement; farX marks a cell kept whole, whose place among farCells_ is `y`) and the order
  // of its first triangle's visits in the high 8; the accumulator; the first triangle.
  struct Stored {
    std::uint32_t xAndOrder;
    std::uint32_t y;
    std::uint32_t z;
    ColorAccumulator accumulator;
    std::uint32_t firstTriangle;

    std::uint32_t x() const noexcept { return xAndOrder & xMask; }
    std::uint8_t firstOrder() const noexcept { return static_cast<std::uint8_t>(xAndOrder >> 24); }
  };
  static_assert(sizeof(Stored) == 40);
  static constexpr std::uint32_t xMask = 0xffffff;
  static constexpr std::uint32_t farX = 0x800000;
  // A cell as the offsets of an entry (x without the order), or whether it is far.
  struct Offsets {
    std::uint32_t x, y, z;
    bool far;
  };
  Offsets offsetsOf(const V3i& cell) const noexcept;
  V3i cellOf(const Stored& stored) const noexcept;
  // Whether an entry holds the cell whose offsets are `offsets`.
  bool holds(const Stored& stored, const Offsets& offsets, const V3i& cell) const noexcept {
    if (offsets.far) return stored.x() == farX && farCells_[stored.y] == cell;
    return stored.x() == offsets.x && stored.y == offsets.y && stored.z == offsets.z;
  }
  const Stored& storedAt(std::size_t position) const noexcept {
    return *std::launder(
        reinterpret_cast<const Stored*>(&pages_[position / pageEntries][position % pageEntries]));
  }
  Stored& storedAt(std::size_t position) noexcept {
    return *std::launder(
        reinterpret_cast<Stored*>(&pages_[position / pageEntries][position % pageEntries]));
  }
  std::size_t homeOf(const V3i& cell) const noexcept;
  void grow();
  void rebuildTable(std::size_t capacity);
  // A new entry at the end for the cell (not in the list yet); `offsets` are the cell's.
  Stored& append(const V3i& cell, Offsets offsets, const ColorAccumulator& accumulator,
                 std::uint32_t triangle, std::uint8_t order);
  void addPage();

  // Room for one entry: pages are not cleared, an entry is made when its cell comes.
  struct alignas(Stored) EntryRoom {
    unsigned char bytes[sizeof(Stored)];
  };
  static_assert(std::is_trivially_destructible_v<Stored>);
  // Gives a page back to its pool, or to the heap.
  struct PageRelease {
    ColorCellPages* pool = nullptr;
    void operator()(EntryRoom* page) const noexcept;
  };
  // Declared before the pages, which go first.
  std::shared_ptr<ColorCellPages> pool_;
  std::vector<std::unique_ptr<EntryRoom[], PageRelease>> pages_;
  std::size_t size_ = 0;
  // Position + 1 of the entry of each occupied slot, 0 for a free one; linear probing over a
  // power-of-two table at most half full.
  std::vector<std::uint32_t> table_;
  int shift_ = 64;
  AABBInt box_;
  // The first cell, from which the entries' offsets count, and the cells too far from it.
  V3i base_;
  std::vector<V3i> farCells_;
  std::vector<SampledRun> sampledRuns_;
  bool sampledCounted_ = false;
};

// The accumulators of a model, one list per chunk of space (cell_chunks.hpp), in chunk order;
// every cell is in exactly one list.
using ColorCellChunks = std::vector<ColorCellList>;

// A cell and its final colour.
struct SampledCell {
  V3i position;
  ColorRGBA color{1, 1, 1, 1};

  bool operator==(const SampledCell&) const = default;
};

void addColorSample(ColorAccumulator& accumulator, const ColorRGBA& color, float area) noexcept;

// colorSum / surfaceWeight when there is weight, else colorSum / sampleCount; (1, 1, 1, 1) for an
// accumulator without samples. Inline, so that a caller reading only some channels pays for those.
inline ColorRGBA averagedColor(const ColorAccumulator& accumulator) noexcept {
  if (accumulator.sampleCount < 1) return {1, 1, 1, 1};
  const float divisor = accumulator.surfaceWeight > 0 ? accumulator.surfaceWeight
                                                      : static_cast<float>(accumulator.sampleCount);
  ColorRGBA color;
  for (int k = 0; k < 4; ++k) color[k] = accumulator.colorSum[k] / divisor;
  return color;
}
SampledCell makeSampledCell(const V3i& cell, const ColorAccumulator& accumulator) noexcept;

// The colour cells of the records at the size (cells along the longest extent of the corners of
// their usable triangles), per chunk. A usable triangle has three indices below the number of
// positions and three finite corners; records whose largest possible alpha cannot pass their
// mask or blend mode are left out, and so are facet-coloured records without one colour per
// triangle. Empty when nothing remains, when cancelled and when the budget trips (which then
// reads exceeded). The lists' pages come from `memory` when given. Each list is handed over
// without its table and with its sampled runs counted (ColorCellList::countSampled), by the
// thread that completed it: what the assembly measures first.
ColorCellChunks sampleCellChunks(std::span<const TriangleSoup> soups, std::int64_t size,
                                 ConversionRasterBudget* budget,
                                 ConversionMemory* memory = nullptr);
// The same in one map.
CellMap<ColorAccumulator> sampleCells(std::span<const TriangleSoup> soups, std::int64_t size,
                                      ConversionRasterBudget* budget);
// Every cell with a sample and its averaged colour, chunk by chunk; empty when cancelled.
std::vector<SampledCell> averagedCells(std::span<const TriangleSoup> soups, std::int64_t size,
                                       ConversionRasterBudget* budget,
                                       ConversionMemory* memory = nullptr);

// Whether any record holds a usable triangle (whatever its colour and alpha).
bool hasUsableTriangle(std::span<const TriangleSoup> soups) noexcept;

// The chunks joined in one map, chunk by chunk.
CellMap<ColorAccumulator> joinedCells(const ColorCellChunks& chunks);

}  // namespace Tessaria::ModelExportService
