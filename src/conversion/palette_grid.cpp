#include "conversion/palette_grid.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "core/conversion_workers.hpp"

namespace Tessaria::ModelExportService {
namespace {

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

// The words of the assembly's working arrays, not cleared: the allocator's, or a room of the
// conversions' memory. The allocator hands a freed top of a few MiB back to the system, so that
// every conversion would have such arrays faulted in and cleared again, where kept blocks were
// cleared once. The arrays of one assembly share one room (as views of it), so that only their end
// is rounded up to a block.
class WorkingWords {
 public:
  WorkingWords() = default;
  // `count` words of the allocator's.
  explicit WorkingWords(std::size_t count) : heap_(Detail::tableRooms<std::uint64_t>(count)) {
    data_ = heap_.get();
  }

  // `count` words in a room of `memory` when one is given, they fill a block or more and their
  // blocks stay within its bound; else none (get() is null). Blocks beyond the bound would go back
  // to the system all the same, where the allocator's memory may still hold the last
  // conversion's.
  static WorkingWords inRoom(std::size_t count, ConversionMemory* memory) {
    WorkingWords words;
    if (memory == nullptr || count < ConversionMemory::blockBytes / sizeof(std::uint64_t)) {
      return words;
    }
    if (count > std::numeric_limits<std::size_t>::max() / sizeof(std::uint64_t)) {
      throw std::bad_alloc();
    }
    words.room_ = memory->takeWithinBound(count * sizeof(std::uint64_t));
    words.data_ = static_cast<std::uint64_t*>(words.room_.data());
    return words;
  }

  // The words from word `first` on, as words of their own whose pages go back with these; these
  // stay where they are while the view is used.
  WorkingWords view(std::size_t first) noexcept {
    WorkingWords part;
    part.data_ = data_ + first;
    part.owner_ = this;
    return part;
  }

  std::uint64_t* get() const noexcept { return data_; }
  std::uint64_t& operator[](std::size_t index) const noexcept { return data_[index]; }

  // The whole huge pages of words [0, end) from `from` (an address in the words, on a huge page's
  // start) on, to be given back with release(); none when the words end first.
  struct Pages {
    std::uintptr_t from = 0;
    std::uintptr_t to = 0;
  };
  Pages pagesBefore(std::uintptr_t from, std::size_t end) const noexcept {
    constexpr std::uintptr_t hugePage = std::uintptr_t{2} << 20;
    const auto start = reinterpret_cast<std::uintptr_t>(data_);
    from = (from + hugePage - 1) & ~(hugePage - 1);
    const std::uintptr_t to = (start + end * sizeof(std::uint64_t)) & ~(hugePage - 1);
    return to > from ? Pages{from, to} : Pages{};
  }
  // Gives the pages back: a room's blocks to the memory, the allocator's pages to the system.
  // Releases of disjoint pages may run side by side.
  void release(const Pages& pages) noexcept {
    if (pages.to <= pages.from) return;
    if (owner_ != nullptr) {
      owner_->release(pages);
      return;
    }
    if (room_.data() != nullptr) {
      room_.giveBefore(pages.to - reinterpret_cast<std::uintptr_t>(data_));
      return;
    }
#if defined(__linux__) && defined(MADV_DONTNEED)
    ::madvise(reinterpret_cast<void*>(pages.from), pages.to - pages.from, MADV_DONTNEED);
#endif
  }

 private:
  ConversionMemory::Room room_;
  std::unique_ptr<std::uint64_t[], Detail::TableMemoryRelease> heap_;
  std::uint64_t* data_ = nullptr;
  // The words a view lies in.
  WorkingWords* owner_ = nullptr;
};

// Which cells of a block map hold a block, for the gap fill's many neighbour tests: one bit per
// cell of the map's bounding box, x-major, when that box has at most maximumBits cells (a cube of
// 512, 16 MiB); else the map answers. Every cell a fill adds lies inside the box (between two
// cells of the map), so marking the fills keeps the bits exact.
class Occupancy {
 public:
  static constexpr std::uint64_t maximumBits = std::uint64_t{1} << 27;

  // The bits of the map's cells.
  explicit Occupancy(const BlockMap& map) : map_(map) {
    if (map.empty()) return;
    AABBInt box;
    for (const auto [cell, block] : map) box.include(cell);
    allocate(box, WorkingWords(wordsFor(box)));
    for (const auto [cell, block] : map) mark(cell);
  }

  // Room for the cells of `box`, which will hold the map's cells; they are then marked with
  // SharedMarks while the map is filled. `words`: wordsFor(box) of them.
  Occupancy(const BlockMap& map, const AABBInt& box, WorkingWords words) : map_(map) {
    allocate(box, std::move(words));
  }

  // The words the bits of `box` take: none for an empty box or one of more than maximumBits cells,
  // where the map answers.
  static std::size_t wordsFor(const AABBInt& box) noexcept {
    const std::optional<std::array<std::uint64_t, 3>> sides = sidesOf(box);
    return sides ? wordsOf(*sides) : 0;
  }

  bool dense() const noexcept { return words_ != 0; }
  std::uint64_t slabs() const noexcept { return sizeX_; }

  bool holds(const V3i& cell) const noexcept {
    if (words_ == 0) return map_.contains(cell);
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
    if (words_ == 0) return;
    const std::uint64_t bit = bitOf(cell);
    bits_[static_cast<std::size_t>(bit / 64)] |= std::uint64_t{1} << (bit % 64);
  }

  // Marks for one of several threads that mark cells of the same words at once. The bits of one
  // word are gathered and set together, in one atomic operation, when a cell of another word
  // comes and when the marks end: cells in list order are mostly neighbours along z, which share
  // words, and an atomic operation a cell cost more than the rest of the cell's counting.
  class SharedMarks {
   public:
    explicit SharedMarks(Occupancy& occupancy) noexcept : occupancy_(occupancy) {}
    ~SharedMarks() { flush(); }
    SharedMarks(const SharedMarks&) = delete;
    SharedMarks& operator=(const SharedMarks&) = delete;

    void mark(const V3i& cell) noexcept {
      if (occupancy_.words_ == 0) return;
      const std::uint64_t bit = occupancy_.bitOf(cell);
      const auto word = static_cast<std::size_t>(bit / 64);
      if (word != word_) {
        flush();
        word_ = word;
      }
      pending_ |= std::uint64_t{1} << (bit % 64);
    }

   private:
    void flush() noexcept {
      if (pending_ == 0) return;
      std::atomic_ref<std::uint64_t>(occupancy_.bits_[word_])
          .fetch_or(pending_, std::memory_order_relaxed);
      pending_ = 0;
    }
    Occupancy& occupancy_;
    std::size_t word_ = 0;
    std::uint64_t pending_ = 0;
  };

  // Calls visit(cell, axis) for every marked cell of one slab whose neighbour one step up along
  // x (axis 0) or y (axis 1) is not marked while the neighbour two steps up is: the cells from
  // which a one-cell hole may be bridged. Row by row, in bit order, axis 0 before axis 1; the
  // three cells of each test are compared 64 at a time.
  template <class Visit>
  void forEachBridgeStart(std::uint64_t slab, Visit&& visit) const {
    const std::int64_t x = origin_.x + static_cast<std::int64_t>(slab);
    const std::uint64_t slabBits = sizeY_ * sizeZ_;
    const bool alongX = slab + 2 < sizeX_;
    for (std::uint64_t row = 0; row < sizeY_; ++row) {
      const bool alongY = row + 2 < sizeY_;
      if (!alongX && !alongY) return;
      const std::int64_t y = origin_.y + static_cast<std::int64_t>(row);
      const std::uint64_t rowBit = (slab * sizeY_ + row) * sizeZ_;
      for (std::uint64_t z = 0; z < sizeZ_; z += 64) {
        const auto count = static_cast<unsigned>(std::min<std::uint64_t>(64, sizeZ_ - z));
        const std::uint64_t at = rowBit + z;
        const std::uint64_t here = bitsFrom(at, count);
        if (here == 0) continue;
        const std::uint64_t startsX =
            alongX ? here & ~bitsFrom(at + slabBits, count) & bitsFrom(at + 2 * slabBits, count)
                   : 0;
        const std::uint64_t startsY =
            alongY ? here & ~bitsFrom(at + sizeZ_, count) & bitsFrom(at + 2 * sizeZ_, count) : 0;
        for (std::uint64_t both = startsX | startsY; both != 0; both &= both - 1) {
          const int bit = std::countr_zero(both);
          const V3i cell{x, y, origin_.z + static_cast<std::int64_t>(z) + bit};
          if ((startsX >> bit & 1) != 0) visit(cell, 0);
          if ((startsY >> bit & 1) != 0) visit(cell, 1);
        }
      }
    }
  }

 private:
  // The cells along x, y and z of a box that has bits: none when it is empty or has more than
  // maximumBits cells.
  static std::optional<std::array<std::uint64_t, 3>> sidesOf(const AABBInt& box) noexcept {
    if (box.isEmpty()) return std::nullopt;
    // Extents compared one by one first, so that no product can overflow.
    const auto extent = [](std::int64_t from, std::int64_t to) {
      return static_cast<std::uint64_t>(to) - static_cast<std::uint64_t>(from) + 1;
    };
    const std::uint64_t ex = extent(box.min.x, box.max.x), ey = extent(box.min.y, box.max.y),
                        ez = extent(box.min.z, box.max.z);
    if (ex == 0 || ey == 0 || ez == 0 || ex > maximumBits || ey > maximumBits || ez > maximumBits ||
        ex * ey > maximumBits || ex * ey * ez > maximumBits) {
      return std::nullopt;
    }
    return std::array<std::uint64_t, 3>{ex, ey, ez};
  }

  static std::size_t wordsOf(const std::array<std::uint64_t, 3>& sides) noexcept {
    return static_cast<std::size_t>((sides[0] * sides[1] * sides[2] + 63) / 64);
  }

  void allocate(const AABBInt& box, WorkingWords words) {
    const std::optional<std::array<std::uint64_t, 3>> sides = sidesOf(box);
    if (!sides) return;
    origin_ = box.min;
    sizeX_ = (*sides)[0];
    sizeY_ = (*sides)[1];
    sizeZ_ = (*sides)[2];
    words_ = wordsOf(*sides);
    bits_ = std::move(words);
    // Cleared on several threads, which fault its pages in, rather than by one.
    const std::size_t parts = std::clamp<std::size_t>(words_ / 65536, 1, 64);
    forEachConversionChunk(parts, [&](std::size_t part) {
      std::fill(bits_.get() + words_ * part / parts, bits_.get() + words_ * (part + 1) / parts,
                std::uint64_t{0});
    });
  }

  // `count` (1 to 64) bits from bit `first` on, as the low bits; all of them lie in the bitset.
  std::uint64_t bitsFrom(std::uint64_t first, unsigned count) const noexcept {
    const auto word = static_cast<std::size_t>(first / 64);
    const auto shift = static_cast<unsigned>(first % 64);
    std::uint64_t bits = bits_[word] >> shift;
    if (shift != 0 && shift + count > 64) bits |= bits_[word + 1] << (64 - shift);
    return count == 64 ? bits : bits & ((std::uint64_t{1} << count) - 1);
  }

  std::uint64_t bitOf(const V3i& cell) const noexcept {
    const auto x = static_cast<std::uint64_t>(cell.x - origin_.x);
    const auto y = static_cast<std::uint64_t>(cell.y - origin_.y);
    const auto z = static_cast<std::uint64_t>(cell.z - origin_.z);
    return (x * sizeY_ + y) * sizeZ_ + z;
  }

  const BlockMap& map_;
  V3i origin_;
  std::uint64_t sizeX_ = 0, sizeY_ = 0, sizeZ_ = 0;
  std::size_t words_ = 0;
  WorkingWords bits_;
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

constexpr V3i steps[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

V3i minus(const V3i& cell, const V3i& by) noexcept {
  return {cell.x - by.x, cell.y - by.y, cell.z - by.z};
}

// Whether the hole at `gap` lies between two equal blocks along the step.
bool bridged(const BlockMap& map, const Occupancy& occupancy, const V3i& gap, const V3i& step) {
  const V3i before = minus(gap, step), after = offset(gap, step);
  return occupancy.holds(before) && occupancy.holds(after) && *map.find(before) == *map.find(after);
}

// One fill of a pass: the hole, its block, and how many of the two steps (+x, +y) from a block to
// an equal one across the hole found it; each finding costs one visit.
struct GapFill {
  V3i gap;
  BlockID block;
  int findings = 1;
};

bool before(const V3i& a, const V3i& b) noexcept {
  if (a.x != b.x) return a.x < b.x;
  if (a.y != b.y) return a.y < b.y;
  return a.z < b.z;
}

// The fills the cell's two steps (+x, +y) find: a hole, then a block equal to the cell's.
void findFills(const BlockMap& map, const Occupancy& occupancy, const V3i& cell,
               std::vector<GapFill>& out) {
  for (int axis = 0; axis < 2; ++axis) {
    const V3i gap = offset(cell, steps[axis]);
    if (occupancy.holds(gap) || !bridged(map, occupancy, gap, steps[axis])) continue;
    if (const BlockID* fill = gapBlock(map, occupancy, gap)) out.push_back({gap, *fill});
  }
}

// The fill of the hole one step along `axis` (0: x, 1: y) from `cell`, which the occupancy showed
// empty between the cell and an occupied one: when the blocks of those two are equal.
void findFillFrom(const BlockMap& map, const Occupancy& occupancy, const V3i& cell, int axis,
                  std::vector<GapFill>& out) {
  const V3i gap = offset(cell, steps[axis]);
  if (!(*map.find(cell) == *map.find(offset(gap, steps[axis])))) return;
  if (const BlockID* fill = gapBlock(map, occupancy, gap)) out.push_back({gap, *fill});
}

// The fill of the hole at `gap`, if any, with both of its findings counted.
void findFillAt(const BlockMap& map, const Occupancy& occupancy, const V3i& gap,
                std::vector<GapFill>& out) {
  const int findings = static_cast<int>(bridged(map, occupancy, gap, steps[0])) +
                       static_cast<int>(bridged(map, occupancy, gap, steps[1]));
  if (findings == 0) return;
  if (const BlockID* fill = gapBlock(map, occupancy, gap)) out.push_back({gap, *fill, findings});
}

// Runs `find(index, out)` for [0, count) in scan chunks and joins their fills in chunk order.
template <class Find>
std::vector<GapFill> scanFills(std::size_t count, std::size_t chunkCount, Find&& find) {
  std::vector<std::vector<GapFill>> fills(chunkCount);
  forEachConversionChunk(chunkCount, [&](std::size_t chunk) {
    const std::size_t begin = count * chunk / chunkCount, end = count * (chunk + 1) / chunkCount;
    for (std::size_t index = begin; index < end; ++index) {
      if (((index - begin) & 1023) == 0 && isCancelled()) return;
      find(index, fills[chunk]);
    }
  });
  std::vector<GapFill> all;
  for (std::vector<GapFill>& chunk : fills) {
    all.insert(all.end(), chunk.begin(), chunk.end());
    std::vector<GapFill>().swap(chunk);
  }
  return all;
}

// The gap fill over a map and its occupancy. A fill's block depends only on its hole's six
// neighbours, and a pass only adds cells, so after the first pass, which looks at every cell,
// only the holes beside the previous pass's fills can change: the later passes look at those
// alone. False when cancelled or when the budget trips.
bool fillGaps(BlockMap& map, Occupancy& occupancy, int passes, ConversionRasterBudget* budget) {
  std::vector<V3i> previous;
  for (int pass = 0; pass < passes; ++pass) {
    if (isCancelled()) return false;
    if (budget != nullptr && budget->exceeded) return false;
    std::vector<GapFill> all;
    if (pass > 0) {
      // The holes beside the last fills, each once.
      std::vector<V3i> holes;
      for (const V3i& fill : previous) {
        for (const V3i& step : steps) {
          for (const V3i& hole : {minus(fill, step), offset(fill, step)}) {
            if (!occupancy.holds(hole)) holes.push_back(hole);
          }
        }
      }
      std::sort(holes.begin(), holes.end(), before);
      holes.erase(std::unique(holes.begin(), holes.end()), holes.end());
      all = scanFills(holes.size(), scanChunks(holes.size()),
                      [&](std::size_t index, std::vector<GapFill>& out) {
                        findFillAt(map, occupancy, holes[index], out);
                      });
    } else if (occupancy.dense()) {
      // The bits are scanned slab by slab, so the neighbour tests stay in a few slabs of memory.
      const std::uint64_t slabs = occupancy.slabs();
      all = scanFills(static_cast<std::size_t>(slabs),
                      static_cast<std::size_t>(std::min<std::uint64_t>(slabs, 64)),
                      [&](std::size_t slab, std::vector<GapFill>& out) {
                        if (isCancelled()) return;
                        occupancy.forEachBridgeStart(slab, [&](const V3i& cell, int axis) {
                          findFillFrom(map, occupancy, cell, axis, out);
                        });
                      });
    } else {
      std::vector<V3i> cells;
      cells.reserve(map.size());
      for (const auto [cell, block] : map) cells.push_back(cell);
      all = scanFills(cells.size(), scanChunks(cells.size()),
                      [&](std::size_t index, std::vector<GapFill>& out) {
                        findFills(map, occupancy, cells[index], out);
                      });
    }
    if (isCancelled()) return false;
    std::int64_t findings = 0;
    for (const GapFill& fill : all) findings += fill.findings;
    // One fill per hole (its findings agree on the block), in cell order.
    std::sort(all.begin(), all.end(),
              [](const GapFill& a, const GapFill& b) { return before(a.gap, b.gap); });
    all.erase(std::unique(all.begin(), all.end(),
                          [](const GapFill& a, const GapFill& b) { return a.gap == b.gap; }),
              all.end());
    if (budget != nullptr) {
      budget->chargeVisits(findings, static_cast<std::int64_t>(map.size() + all.size()));
      if (budget->exceeded) return false;
    }
    if (all.empty()) return true;
    map.reserve(map.size() + all.size());
    previous.clear();
    for (const GapFill& fill : all) {
      map.insertOrAssign(fill.gap, fill.block);
      occupancy.mark(fill.gap);
      previous.push_back(fill.gap);
    }
  }
  return true;
}

void include(AABBInt& box, const AABBInt& part) noexcept {
  if (part.isEmpty()) return;
  box.include(part.min);
  box.include(part.max);
}

AABBInt lowered(AABBInt box, std::int64_t by) noexcept {
  if (box.isEmpty()) return box;
  box.min.y -= by;
  box.max.y -= by;
  return box;
}

// The matched cells on their way into the block map: each its offsets in the box of the grounded
// cells and its palette entry, packed into one 64-bit word with as many bits for each as the box
// and the palette need (8 bytes where the cell and the block took 32), or into two words where
// they do not fit in one. The room is not written before: the threads that fill a part of it
// fault its pages in, rather than one thread clearing it all first.
class MatchedCells {
 public:
  MatchedCells() = default;
  // Cells of `box` (at most 2^32 cells along each axis) with palette entries below `choices` (at
  // most 2^32) in `words`: wordsFor(count, box, choices) of them hold `count` cells.
  MatchedCells(const AABBInt& box, std::size_t choices, WorkingWords words)
      : origin_(box.min), words_(std::move(words)) {
    const auto [x, y, z, choice] = widths(box, choices);
    wide_ = x + y + z + choice > 64;
    yShift_ = x;
    zShift_ = x + y;
    choiceShift_ = x + y + z;
    xMask_ = (std::uint64_t{1} << x) - 1;
    yMask_ = (std::uint64_t{1} << y) - 1;
    zMask_ = (std::uint64_t{1} << z) - 1;
  }

  // The words `count` cells of `box` with palette entries below `choices` take: one each, two
  // when their offsets and entry pass 64 bits.
  static std::size_t wordsFor(std::size_t count, const AABBInt& box, std::size_t choices) noexcept {
    const auto [x, y, z, choice] = widths(box, choices);
    return x + y + z + choice > 64 ? 2 * count : count;
  }

  void set(std::size_t index, const V3i& cell, std::size_t choice) noexcept {
    const std::uint64_t x = offset(cell.x, origin_.x), y = offset(cell.y, origin_.y),
                        z = offset(cell.z, origin_.z);
    if (wide_) {
      words_[2 * index] = x | y << 32;
      words_[2 * index + 1] = z | static_cast<std::uint64_t>(choice) << 32;
    } else {
      words_[index] = x | y << yShift_ | z << zShift_ | static_cast<std::uint64_t>(choice)
                                                            << choiceShift_;
    }
  }
  V3i cell(std::size_t index) const noexcept {
    std::uint64_t x, y, z;
    if (wide_) {
      x = words_[2 * index] & 0xffffffff;
      y = words_[2 * index] >> 32;
      z = words_[2 * index + 1] & 0xffffffff;
    } else {
      const std::uint64_t word = words_[index];
      x = word & xMask_;
      y = word >> yShift_ & yMask_;
      z = word >> zShift_ & zMask_;
    }
    return {from(origin_.x, x), from(origin_.y, y), from(origin_.z, z)};
  }
  std::size_t choice(std::size_t index) const noexcept {
    return static_cast<std::size_t>(wide_ ? words_[2 * index + 1] >> 32
                                          : words_[index] >> choiceShift_);
  }

  // The whole huge pages of the cells before `end` not claimed before, to be given back with
  // release(): they are placed and never read again, and the block map fills meanwhile. Huge
  // pages only, so that no page is split and whoever takes the room next faults it in as few
  // pages as it came. Claims are made one at a time; their releases may run side by side.
  using Pages = WorkingWords::Pages;
  Pages claimBefore(std::size_t end) noexcept {
    const auto start = reinterpret_cast<std::uintptr_t>(words_.get());
    const Pages pages = words_.pagesBefore(start + released_, (wide_ ? 2 : 1) * end);
    if (pages.to > pages.from) released_ = pages.to - start;
    return pages;
  }
  void release(const Pages& pages) noexcept { words_.release(pages); }

 private:
  static std::uint64_t offset(std::int64_t value, std::int64_t from) noexcept {
    return static_cast<std::uint64_t>(value) - static_cast<std::uint64_t>(from);
  }
  // The bits of the offsets along x, y and z and of the palette entry.
  static std::array<int, 4> widths(const AABBInt& box, std::size_t choices) noexcept {
    const auto bits = [](std::int64_t from, std::int64_t to) {
      return static_cast<int>(
          std::bit_width(static_cast<std::uint64_t>(to) - static_cast<std::uint64_t>(from)));
    };
    return {bits(box.min.x, box.max.x), bits(box.min.y, box.max.y), bits(box.min.z, box.max.z),
            std::max(1, static_cast<int>(std::bit_width(choices - 1)))};
  }
  static std::int64_t from(std::int64_t origin, std::uint64_t offset) noexcept {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(origin) + offset);
  }

  V3i origin_;
  bool wide_ = false;
  int yShift_ = 0, zShift_ = 0, choiceShift_ = 0;
  std::uint64_t xMask_ = 0, yMask_ = 0, zMask_ = 0;
  WorkingWords words_;
  // Bytes from the start given back.
  std::uintptr_t released_ = 0;
};

// A run of one chunk's entries, taken on one thread: a fixed number of entries, so that the
// heavy chunks spread over the threads as the light ones do.
struct MatchPiece {
  std::size_t chunk = 0;
  std::size_t first = 0;
  std::size_t end = 0;
  // The entries with a sample (the only ones that become blocks), their box and that of the
  // cells whose block is not air.
  std::size_t count = 0;
  AABBInt box;
  AABBInt solid;
  bool air = false;
};
// A piece is one of a list's sampled runs.
constexpr std::size_t matchPieceEntries = ColorCellList::sampledRunEntries;
// The most slot ranges a block map is filled by, and the most parts its cells are grouped in.
constexpr std::size_t maximumRanges = 64;
// The fewest slots of a part: a range is cut into parts of at least that many slots, to at most
// maximumRanges parts in all.
constexpr std::size_t minimumPartSlots = 4096;

// The block map of a model's colour cells, built in steps on several threads. The map is built
// grounded: the gap fill looks only at relative positions, and a fill lies between two cells, so
// the lowest cell stays the lowest. It is filled by ranges of slots, a range on one thread: it
// takes the cells whose probe starts in it in the order of their home slots (ties in the chunks'
// order), each into the first free slot from its home on, so that the range is written front to
// back; the cells that would pass its end are stored afterwards, range by range. The ranges follow
// from the capacity, so the layout (and the iteration order) depends on the cells alone, not on
// the threads. A range is placed in parts of its slots, a part on one thread: where each part's
// cells begin follows from the parts before it in the range without placing them (see place()),
// so the parts of a range are placed side by side and the map is the one a range on one thread
// gives. Each chunk is released once matched. Every step but the last returns false when
// cancelled or when nothing is left to build.
class ChunkAssembly {
 public:
  // The block map's table comes from `memory` when given.
  ChunkAssembly(ColorCellChunks& chunks, const PaletteMatcher& matcher, ConversionMemory* memory)
      : chunks_(chunks), matcher_(matcher), memory_(memory) {}

  // The pieces, in the chunks' order (which decides the map's layout), and the number and box of
  // the cells with a sample (a list's sampled runs where the rasteriser counted them, which are
  // its pieces; the others in a section of their own); then the map's room and the slot ranges.
  bool measure() {
    std::vector<std::size_t> uncounted;
    for (std::size_t chunk = 0; chunk < chunks_.size(); ++chunk) {
      const std::span<const ColorCellList::SampledRun> runs = chunks_[chunk].sampledRuns();
      for (std::size_t first = 0; first < chunks_[chunk].size(); first += matchPieceEntries) {
        MatchPiece piece;
        piece.chunk = chunk;
        piece.first = first;
        piece.end = std::min(chunks_[chunk].size(), first + matchPieceEntries);
        if (const std::size_t run = first / matchPieceEntries; run < runs.size()) {
          piece.count = runs[run].count;
          piece.box = runs[run].box;
        } else {
          uncounted.push_back(pieces_.size());
        }
        pieces_.push_back(piece);
      }
    }
    // From here on the lists are only read in order: their tables go before the occupancy bits
    // and the matched cells come.
    for (ColorCellList& chunk : chunks_) chunk.dropTable();
    // Counted in locals and stored once: neighbouring pieces share cache lines.
    forEachConversionChunk(uncounted.size(), [&](std::size_t at) {
      MatchPiece& piece = pieces_[uncounted[at]];
      std::size_t count = 0;
      AABBInt box;
      forEachSampled(piece, [&](const V3i& cell, const ColorAccumulator&) {
        ++count;
        box.include(cell);
      });
      piece.count = count;
      piece.box = box;
    });
    if (isCancelled()) return false;
    AABBInt box;
    for (const MatchPiece& piece : pieces_) {
      total_ += piece.count;
      include(box, piece.box);
    }
    if (total_ == 0) return false;
    const auto fits = [](std::int64_t from, std::int64_t to) {
      return static_cast<std::uint64_t>(to) - static_cast<std::uint64_t>(from) <=
             std::numeric_limits<std::uint32_t>::max();
    };
    if (total_ > std::numeric_limits<std::uint32_t>::max() || !fits(box.min.x, box.max.x) ||
        !fits(box.min.y, box.max.y) || !fits(box.min.z, box.max.z)) {
      throw std::length_error("assembleFromChunks");
    }
    minimumY_ = box.min.y;
    groundedBox_ = lowered(box, minimumY_);
    // The table is made beside the counting (see groupMatched), at the capacity known here.
    capacity_ = BlockMap::capacityFor(total_);
    if (capacity_ > std::numeric_limits<std::uint32_t>::max()) {
      throw std::length_error("assembleFromChunks");
    }
    // One room for both arrays where the memory has it: the matched cells first, so that the
    // placing gives their blocks back from the start, the occupancy bits after them, until the
    // gap fill ends. Else each its own from the allocator.
    matchedWords_ = MatchedCells::wordsFor(total_, groundedBox_, matcher_.size());
    const std::size_t occupancyWords = Occupancy::wordsFor(groundedBox_);
    words_ = WorkingWords::inRoom(matchedWords_ + occupancyWords, memory_);
    occupancy_.emplace(map_, groundedBox_, wordsAt(matchedWords_, occupancyWords));
    ranges_ = std::clamp<std::size_t>(capacity_ / 65536, 1, maximumRanges);
    rangeSlots_ = capacity_ / ranges_;
    // The capacity is a power of two, and so are the range count, the parts and their slots. On
    // one thread a range is one part, which spares the parts' beginnings.
    const std::size_t rangeParts =
        conversionWorkerCount() <= 1
            ? 1
            : std::clamp<std::size_t>(rangeSlots_ / minimumPartSlots, 1, maximumRanges / ranges_);
    parts_ = ranges_ * rangeParts;
    partSlots_ = rangeSlots_ / rangeParts;
    partShift_ = std::countr_zero(partSlots_);
    return true;
  }

  // Each piece's cells counted by part; then matched and written, part by part, into one array in
  // which each part's cells lie together, still in the chunks' order.
  bool groupMatched() {
    std::vector<std::size_t> pieceStarts(pieces_.size() * parts_, 0);
    // Counted in locals and stored once: neighbouring pieces' counts share cache lines. The map's
    // table is made as the section's first chunk, which the caller takes as a rule, where it held
    // the other threads back before it: nothing reads or writes the map until the placing, and
    // the parts come from the capacity alone (partOf).
    const auto makeTable = [&] {
      map_.reserve(total_, memory_ != nullptr ? memory_->tableSource() : nullptr);
    };
    forEachConversionChunkBeside(makeTable, pieces_.size(), [&](std::size_t index) {
      std::array<std::size_t, maximumRanges> counts{};
      Occupancy::SharedMarks marks(*occupancy_);
      forEachSampled(pieces_[index], [&](const V3i& cell, const ColorAccumulator&) {
        const V3i grounded = groundedCell(cell);
        marks.mark(grounded);
        ++counts[partOf(grounded)];
      });
      std::copy_n(counts.begin(), parts_, pieceStarts.data() + index * parts_);
    });
    if (isCancelled()) return false;
    partStarts_.assign(parts_ + 1, 0);
    for (std::size_t part = 0; part < parts_; ++part) {
      std::size_t at = partStarts_[part];
      for (std::size_t index = 0; index < pieces_.size(); ++index) {
        const std::size_t count = pieceStarts[index * parts_ + part];
        pieceStarts[index * parts_ + part] = at;
        at += count;
      }
      partStarts_[part + 1] = at;
    }
    grouped_ = MatchedCells(groundedBox_, matcher_.size(), wordsAt(0, matchedWords_));
    // A chunk is released by the thread that matches the last of its pieces.
    std::vector<std::atomic<std::size_t>> piecesLeft(chunks_.size());
    for (const MatchPiece& piece : pieces_) piecesLeft[piece.chunk].fetch_add(1);
    forEachConversionChunk(pieces_.size(), [&](std::size_t index) {
      MatchPiece& piece = pieces_[index];
      std::array<std::size_t, maximumRanges> next{};
      std::copy_n(pieceStarts.data() + index * parts_, parts_, next.begin());
      AABBInt solid;
      bool air = false;
      const bool matched = forEachSampled(piece, [&](const V3i& cell,
                                                     const ColorAccumulator& accumulator) {
        const std::size_t choice = matcher_.nearestIndex(averagedColor(accumulator));
        const V3i grounded = groundedCell(cell);
        grouped_.set(next[partOf(grounded)]++, grounded, choice);
        if (matcher_.isAir(choice)) {
          air = true;
        } else {
          solid.include(cell);
        }
      });
      piece.solid = solid;
      piece.air = air;
      if (matched && piecesLeft[piece.chunk].fetch_sub(1) == 1) chunks_[piece.chunk].clear();
    });
    if (isCancelled()) return false;
    for (ColorCellList& chunk : chunks_) chunk.clear();
    return true;
  }

  // The parts are placed, each its cells in the order of their home slots (a counting sort, stable
  // in the chunks' order), the cells that would pass a range's end following, range by range. A
  // range on one thread puts the i-th of its sorted cells at max(home(i), slot(i - 1) + 1): the
  // larger of where its part's cells begin plus i and the largest home(j) + i - j of the part's
  // cells j up to i. So the slot after a part's last cell is the larger of where its cells begin
  // plus their count and that largest value over the part (its reach, which the counts of its
  // homes give), and each part's beginning follows from the parts before it in its range. A
  // part's cells may run into the next part's slots, never up to where that part's cells begin.
  // The matched cells of the parts placed, from the first on, are given back as the map fills.
  bool place() {
    struct Overflow {
      V3i cell;
      std::size_t choice;
    };
    const std::size_t rangeParts = parts_ / ranges_;
    std::vector<std::vector<std::uint32_t>> sorted(parts_);
    std::vector<std::size_t> reach(parts_, 0);
    // The table is written from the next section on. Its blocks are moved in beside the sorting,
    // on the first index, which the caller takes as a rule: a move holds the address space's lock,
    // on which another thread's page fault would wait, and the sorting touches no fresh pages once
    // a conversion has run before it.
    std::function<void()> backTable;
    if (memory_ != nullptr) {
      backTable = [&] {
        const auto [slots, bytes] = map_.slotMemory(0, map_.capacity());
        memory_->back(slots, bytes);
      };
    }
    forEachConversionChunkBeside(backTable, parts_, [&](std::size_t part) {
      const std::size_t first = part * partSlots_;
      const std::size_t begin = partStarts_[part], end = partStarts_[part + 1];
      std::vector<std::uint32_t> starts(partSlots_ + 1, 0);
      for (std::size_t k = begin; k < end; ++k) {
        ++starts[map_.homeSlot(grouped_.cell(k)) - first + 1];
      }
      for (std::size_t slot = 0; slot < partSlots_; ++slot) starts[slot + 1] += starts[slot];
      std::size_t most = 0;
      for (std::size_t slot = 0; slot < partSlots_; ++slot) {
        // The first of the cells homed at the slot gives their largest value.
        if (starts[slot + 1] != starts[slot]) {
          most = std::max(most, first + slot + (end - begin) - starts[slot]);
        }
      }
      reach[part] = most;
      std::vector<std::uint32_t>& order = sorted[part];
      order.resize(end - begin);
      for (std::size_t k = begin; k < end; ++k) {
        order[starts[map_.homeSlot(grouped_.cell(k)) - first]++] =
            static_cast<std::uint32_t>(k - begin);
      }
    });
    if (isCancelled()) return false;
    // Where each part's cells begin.
    std::vector<std::size_t> from(parts_);
    for (std::size_t range = 0; range < ranges_; ++range) {
      std::size_t next = range * rangeSlots_;
      for (std::size_t part = range * rangeParts; part < (range + 1) * rangeParts; ++part) {
        from[part] = next;
        next = std::max(next + sorted[part].size(), reach[part]);
      }
    }
    std::vector<std::vector<Overflow>> overflow(parts_);
    std::vector<std::size_t> added(parts_, 0);
    std::mutex releasing;
    std::vector<std::uint8_t> placed(parts_, 0);
    std::size_t leading = 0;
    forEachConversionChunk(parts_, [&](std::size_t part) {
      const std::size_t limit = (part / rangeParts + 1) * rangeSlots_;
      const std::size_t begin = partStarts_[part];
      // Counted in a local: the parts' counts share a cache line.
      std::size_t next = from[part], count = 0;
      for (const std::uint32_t k : sorted[part]) {
        const V3i cell = grouped_.cell(begin + k);
        const std::size_t choice = grouped_.choice(begin + k);
        if (map_.placeInOrder(cell, matcher_.block(choice), next, limit)) {
          ++count;
        } else {
          overflow[part].push_back({cell, choice});
        }
      }
      added[part] = count;
      std::vector<std::uint32_t>().swap(sorted[part]);
      MatchedCells::Pages done;
      {
        // The pages are given back outside the lock: the other parts that end meanwhile need not
        // wait for the system call.
        const std::lock_guard lock(releasing);
        placed[part] = 1;
        while (leading < parts_ && placed[leading] != 0) ++leading;
        done = grouped_.claimBefore(partStarts_[leading]);
      }
      grouped_.release(done);
    });
    if (isCancelled()) return false;
    for (const std::size_t count : added) map_.addStored(count);
    for (const std::vector<Overflow>& part : overflow) {
      for (const Overflow& cell : part) {
        map_.insertOrAssign(cell.cell, matcher_.block(cell.choice));
      }
    }
    grouped_ = MatchedCells();
    return true;
  }

  // The gap fill, then the map becomes the grid's own, without the cells of air ids. A fill of a
  // block that is not air lies between two such cells, so the box of those cells holds it. Empty
  // when cancelled or when the budget trips.
  BlockGrid finish(ConversionRasterBudget* budget) {
    if (!fillGaps(map_, *occupancy_, 2, budget)) return {};
    AABBInt solid;
    bool air = false;
    for (const MatchPiece& piece : pieces_) {
      include(solid, piece.solid);
      air = air || piece.air;
    }
    if (air) {
      std::vector<V3i> airCells;
      for (const auto [cell, block] : map_) {
        if (isGridAir(block)) airCells.push_back(cell);
      }
      for (const V3i& cell : airCells) map_.erase(cell);
    }
    BlockGrid grid;
    grid.blocks = std::move(map_);
    grid.bounds = lowered(solid, minimumY_);
    return grid;
  }

 private:
  // Calls visit(cell, accumulator) for the entries of a piece that have a sample; false when
  // cancelled.
  template <class Visit>
  bool forEachSampled(const MatchPiece& piece, Visit&& visit) const {
    const ColorCellList& list = chunks_[piece.chunk];
    for (std::size_t position = piece.first; position < piece.end; ++position) {
      if (((position - piece.first) & 1023) == 0 && isCancelled()) return false;
      const auto& [cell, accumulator] = list.at(position);
      if (accumulator.sampleCount >= 1) visit(cell, accumulator);
    }
    return true;
  }

  // `count` words from word `first` on of the arrays' room, or the allocator's without one.
  WorkingWords wordsAt(std::size_t first, std::size_t count) {
    return words_.get() != nullptr ? words_.view(first) : WorkingWords(count);
  }

  // The part of a grounded cell's home slot in the map's table (whether or not it is made yet).
  std::size_t partOf(const V3i& grounded) const noexcept {
    return BlockMap::homeSlotIn(grounded, capacity_) >> partShift_;
  }
  V3i groundedCell(V3i cell) const noexcept {
    cell.y -= minimumY_;
    return cell;
  }
  ColorCellChunks& chunks_;
  const PaletteMatcher& matcher_;
  ConversionMemory* memory_;
  std::vector<MatchPiece> pieces_;
  std::size_t total_ = 0;
  std::int64_t minimumY_ = 0;
  AABBInt groundedBox_;
  // The capacity of the map's table.
  std::size_t capacity_ = 0;
  BlockMap map_;
  // The matched cells' and the occupancy's words, which their views use.
  WorkingWords words_;
  std::size_t matchedWords_ = 0;
  std::optional<Occupancy> occupancy_;
  std::size_t ranges_ = 1;
  std::size_t rangeSlots_ = 1;
  std::size_t parts_ = 1;
  std::size_t partSlots_ = 1;
  int partShift_ = 0;
  std::vector<std::size_t> partStarts_;
  MatchedCells grouped_;
};

BlockGrid assembleFromChunks(ColorCellChunks& chunks, const std::vector<PaletteEntry>& palette,
                             ExactPaletteColorSearch::Cache& searches,
                             ConversionRasterBudget* budget, ConversionMemory* memory) {
  const std::shared_ptr<const PaletteMatcher> matcher = PaletteMatcher::make(palette, searches);
  if (!matcher) return {};
  ChunkAssembly assembly(chunks, *matcher, memory);
  if (!assembly.measure() || !assembly.groupMatched() || !assembly.place()) return {};
  return assembly.finish(budget);
}

}  // namespace

std::shared_ptr<const PaletteMatcher> PaletteMatcher::make(
    const std::vector<PaletteEntry>& palette, ExactPaletteColorSearch::Cache& searches) {
  if (palette.empty()) return nullptr;
  auto matcher = std::make_shared<PaletteMatcher>();
  std::vector<PaletteColor> colors;
  colors.reserve(palette.size());
  matcher->blocks_.reserve(palette.size());
  for (const PaletteEntry& entry : palette) {
    matcher->blocks_.push_back(BlockID::fromRaw(withDefaultNamespace(entry.blockID)));
    matcher->air_.push_back(isGridAir(matcher->blocks_.back()) ? 1 : 0);
    colors.push_back({entry.color[0], entry.color[1], entry.color[2]});
  }
  matcher->search_ = searches.search(colors);
  return matcher;
}

std::string nearestPaletteBlock(const std::vector<std::string>& blockIDs,
                                const ExactPaletteColorSearch& search, const ColorRGBA& color) {
  return blockIDs[search.nearestIndex({color[0], color[1], color[2]})];
}

BlockMap fillSingleCellGaps(BlockMap map, int passes, ConversionRasterBudget* budget) {
  if (map.empty() || passes <= 0) return map;
  Occupancy occupancy(map);
  if (!fillGaps(map, occupancy, passes, budget)) return {};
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

BlockGrid assembleChunkedGrid(ColorCellChunks chunks, const std::vector<PaletteEntry>& palette,
                              ExactPaletteColorSearch::Cache& searches,
                              ConversionRasterBudget* budget, ConversionMemory* memory) {
  return assembleFromChunks(chunks, palette, searches, budget, memory);
}

BlockGrid assemblePreviewGrid(const std::vector<SampledCell>& cells,
                              const std::vector<PaletteEntry>& palette,
                              ExactPaletteColorSearch::Cache& searches,
                              ConversionRasterBudget* budget) {
  const std::shared_ptr<const PaletteMatcher> matcher = PaletteMatcher::make(palette, searches);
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
                    const std::vector<PaletteEntry>& palette,
                    ExactPaletteColorSearch::Cache& searches, ConversionRasterBudget* budget,
                    ConversionMemory* memory) {
  if (palette.empty()) return {};
  return assembleChunkedGrid(sampleCellChunks(soups, size, budget, memory), palette, searches,
                             budget, memory);
}

}  // namespace Tessaria::ModelExportService
