#include "export/placement_commands.hpp"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>
#include <limits>
#include <numeric>
#include <optional>
#include <type_traits>
#include <unordered_map>
#include <utility>

#include "java/frames_and_banners.hpp"

namespace Tessaria::McFunctionExporter {
namespace {

using U64 = std::uint64_t;
constexpr std::int64_t largestValue = std::numeric_limits<std::int64_t>::max();
constexpr std::uint32_t noIndex = std::numeric_limits<std::uint32_t>::max();

// max - min + 1 on one axis of an ordered pair, saturating at the largest unsigned value.
U64 extent(std::int64_t min, std::int64_t max) noexcept {
  const U64 difference = static_cast<U64>(max) - static_cast<U64>(min);
  return difference == std::numeric_limits<U64>::max() ? difference : difference + 1;
}

// The merge is written once over a poll policy, so the plain variant pays nothing for checks.
struct NoCheck {
  static constexpr bool active = false;
  void operator()() const noexcept {}
};
struct CallerCheck {
  static constexpr bool active = true;
  const std::function<void()>& check;
  void operator()() const { check(); }
};

// std::sort whose comparisons call the poll every 4,096th time.
template <class Poll, class Iterator, class Less>
void sortPolling(Iterator begin, Iterator end, Less less, const Poll& poll) {
  if constexpr (Poll::active) {
    std::uint64_t comparisons = 0;
    std::sort(begin, end, [&](const auto& a, const auto& b) {
      if ((comparisons++ & 4095) == 0) poll();
      return less(a, b);
    });
  } else {
    std::sort(begin, end, less);
  }
}

struct StateInfo {
  BlockID id;
  bool frame = false;
  // The cells that take part in the merge, and their box.
  U64 count = 0;
  AABBInt bounds;
  std::uint32_t rank = 0;
};

// An x range of one row, still to be placed (`active`) or already placed.
struct Span {
  std::int64_t min;
  std::int64_t max;
  bool active;
};

// The cells of one state that share y and z. Its spans live in the pool at [begin, begin +
// count), ordered by min and never overlapping; the slots after them, up to the next row, are room
// for the spans that consuming the middle of a span adds. `next` is the first active span.
struct Row {
  std::int64_t y;
  std::int64_t z;
  std::uint32_t begin;
  std::uint32_t count;
  std::uint32_t next;
};

// Whether every cell of a state's box is one of its `count` cells: the volume compared without
// overflow, giving up as soon as a partial product passes the count.
bool isSolidBox(const StateInfo& state) noexcept {
  const U64 ex = extent(state.bounds.min.x, state.bounds.max.x);
  const U64 ey = extent(state.bounds.min.y, state.bounds.max.y);
  const U64 ez = extent(state.bounds.min.z, state.bounds.max.z);
  if (ex > state.count || ey > state.count / ex) return false;
  const U64 area = ex * ey;
  if (ez > state.count / area) return false;
  return area * ez == state.count;
}

class GroupMerger {
 public:
  // Reused across states so that the merge allocates per state at most.
  std::vector<Row> rows;
  std::vector<Span> pool;
  std::vector<std::size_t> layers;

  // The index of the span of `row` that covers [x0, x1], or noIndex: among the spans from
  // `next` on, the one with the largest min <= x0 must be active and reach x1.
  std::uint32_t coveringSpanIndex(const Row& row, std::int64_t x0, std::int64_t x1) const noexcept {
    const Span* first = pool.data() + row.begin + row.next;
    const Span* last = pool.data() + row.begin + row.count;
    const Span* after = first;
    // Rows mostly hold a few spans, where a scan beats the binary search's mispredicted branches.
    if (last - first <= 8) {
      while (after != last && after->min <= x0) ++after;
    } else {
      after = std::upper_bound(first, last, x0,
                               [](std::int64_t x, const Span& s) { return x < s.min; });
    }
    if (after == first) return noIndex;
    const Span& candidate = *(after - 1);
    if (!candidate.active || candidate.max < x1) return noIndex;
    return static_cast<std::uint32_t>(after - 1 - (pool.data() + row.begin));
  }

  // Removes [x0, x1] from the covering span of the row (which must exist).
  void consume(Row& row, std::int64_t x0, std::int64_t x1) noexcept {
    const std::uint32_t index = coveringSpanIndex(row, x0, x1);
    assert(index != noIndex);
    Span* spans = pool.data() + row.begin;
    Span& span = spans[index];
    if (x0 == span.min && x1 == span.max) {
      span.active = false;
    } else if (x0 == span.min) {
      span.min = x1 + 1;
    } else if (x1 == span.max) {
      span.max = x0 - 1;
    } else {
      const std::int64_t oldMax = span.max;
      span.max = x0 - 1;
      std::memmove(spans + index + 2, spans + index + 1, (row.count - index - 1) * sizeof(Span));
      spans[index + 1] = Span{x1 + 1, oldMax, true};
      ++row.count;
    }
    while (row.next < row.count && !spans[row.next].active) ++row.next;
  }

  // The row index of (y, z), or rows.size(): from the dense table when there is one.
  std::size_t findRow(std::int64_t y, std::int64_t z) const noexcept {
    if (!rowTable_.empty()) {
      if (y < rowYMin_ || z < rowZMin_) return rows.size();
      const U64 dy = static_cast<U64>(y) - static_cast<U64>(rowYMin_);
      const U64 dz = static_cast<U64>(z) - static_cast<U64>(rowZMin_);
      if (dy >= rowYExtent_ || dz >= rowZExtent_) return rows.size();
      const std::uint32_t index = rowTable_[dy * rowZExtent_ + dz];
      return index == noIndex ? rows.size() : index;
    }
    const auto found =
        std::lower_bound(rows.begin(), rows.end(), std::pair{y, z},
                         [](const Row& row, const std::pair<std::int64_t, std::int64_t>& key) {
                           return row.y < key.first || (row.y == key.first && row.z < key.second);
                         });
    if (found == rows.end() || found->y != y || found->z != z) return rows.size();
    return static_cast<std::size_t>(found - rows.begin());
  }

  // Starts the rows of a state whose cells will arrive sorted by y, z, x.
  void start(std::size_t cellCount) {
    rows.clear();
    pool.clear();
    // A row of c cells in s runs never holds more than s + (c - s) / 2 spans: every cut in the
    // middle of a span takes at least one cell and adds one span, so the pool needs at most one
    // slot per cell.
    pool.reserve(cellCount);
    rowCells_ = 0;
  }

  void add(std::int64_t x, std::int64_t y, std::int64_t z) {
    if (rows.empty() || rows.back().y != y || rows.back().z != z) {
      closeRow();
      rows.push_back(Row{y, z, static_cast<std::uint32_t>(pool.size()), 0, 0});
      pool.push_back(Span{x, x, true});
      rows.back().count = 1;
      rowCells_ = 1;
      return;
    }
    ++rowCells_;
    Span& last = pool.back();
    if (last.max != largestValue && x == last.max + 1) {
      last.max = x;
    } else {
      pool.push_back(Span{x, x, true});
      ++rows.back().count;
    }
  }

  // Ends the rows, and indexes them by (y, z) in a dense table when that takes at most a few
  // slots per row.
  void finish() {
    closeRow();
    rowTable_.clear();
    if (rows.empty()) return;
    rowYMin_ = rows.front().y;
    rowZMin_ = rows.front().z;
    std::int64_t zMax = rows.front().z;
    for (const Row& row : rows) {
      rowZMin_ = std::min(rowZMin_, row.z);
      zMax = std::max(zMax, row.z);
    }
    rowYExtent_ = extent(rowYMin_, rows.back().y);
    rowZExtent_ = extent(rowZMin_, zMax);
    const U64 limit = 4 * static_cast<U64>(rows.size()) + 4096;
    if (rowYExtent_ > limit || rowZExtent_ > limit / rowYExtent_) return;
    rowTable_.assign(rowYExtent_ * rowZExtent_, noIndex);
    for (std::uint32_t index = 0; index < rows.size(); ++index) {
      const U64 dy = static_cast<U64>(rows[index].y) - static_cast<U64>(rowYMin_);
      const U64 dz = static_cast<U64>(rows[index].z) - static_cast<U64>(rowZMin_);
      rowTable_[dy * rowZExtent_ + dz] = index;
    }
  }

  // The greedy boxes of the rows, appended to `out` with `id`.
  template <class Poll, class Emit>
  void mergeBoxes(const Poll& poll, Emit&& emit) {
    for (std::size_t j = 0; j < rows.size(); ++j) {
      poll();
      bool firstBox = true;
      while (rows[j].next < rows[j].count) {
        if (!firstBox) poll();
        firstBox = false;
        const Span& span = pool[rows[j].begin + rows[j].next];
        const std::int64_t x0 = span.min;
        const std::int64_t x1 = span.max;
        const std::int64_t y0 = rows[j].y;
        const std::int64_t z0 = rows[j].z;
        std::int64_t y1 = y0;
        std::int64_t z1 = z0;

        std::size_t k = j + 1;
        while (k < rows.size() && rows[k].y == y0 && z1 < largestValue && rows[k].z == z1 + 1 &&
               coveringSpanIndex(rows[k], x0, x1) != noIndex) {
          if constexpr (Poll::active) {
            if ((k & 1023) == 0) poll();
          }
          z1 = rows[k].z;
          ++k;
        }
        const std::size_t zCount = k - j;

        layers.clear();
        layers.push_back(j);
        while (y1 < largestValue) {
          poll();
          const std::size_t s = findRow(y1 + 1, z0);
          if (s == rows.size() || rows.size() - s < zCount) break;
          bool grows = true;
          for (std::size_t l = 0; l < zCount; ++l) {
            if constexpr (Poll::active) {
              if ((l & 1023) == 0) poll();
            }
            const Row& row = rows[s + l];
            if (row.y != y1 + 1 || row.z != rows[j + l].z ||
                coveringSpanIndex(row, x0, x1) == noIndex) {
              grows = false;
              break;
            }
          }
          if (!grows) break;
          layers.push_back(s);
          ++y1;
        }

        emit(V3i{x0, y0, z0}, V3i{x1, y1, z1});

        for (const std::size_t layer : layers) {
          poll();
          for (std::size_t l = 0; l < zCount; ++l) {
            if constexpr (Poll::active) {
              if (((layer + l) & 1023) == 0) poll();
            }
            consume(rows[layer + l], x0, x1);
          }
        }
      }
    }
  }

 private:
  void closeRow() {
    if (rows.empty()) return;
    const Row& row = rows.back();
    // Room for the spans that cuts in the middle may add (see start).
    const std::size_t spare = (rowCells_ - row.count) / 2;
    pool.resize(pool.size() + spare, Span{0, 0, false});
  }

  std::size_t rowCells_ = 0;
  std::vector<std::uint32_t> rowTable_;
  std::int64_t rowYMin_ = 0;
  std::int64_t rowZMin_ = 0;
  U64 rowYExtent_ = 0;
  U64 rowZExtent_ = 0;
};

// The bits needed for offsets 0 .. extent - 1.
unsigned bitWidth(U64 extentOfAxis) noexcept {
  unsigned bits = 0;
  while (bits < 64 && (extentOfAxis - 1) >> bits != 0) ++bits;
  return bits;
}

// Packs cells of a box into 64-bit keys that sort as (y, z, x), when the box is small enough.
struct CellPacking {
  V3i base;
  unsigned xBits = 0;
  unsigned zBits = 0;
  unsigned yBits = 0;

  static std::optional<CellPacking> of(const AABBInt& box) {
    if (box.isEmpty()) return CellPacking{};
    CellPacking packing{box.min, bitWidth(extent(box.min.x, box.max.x)),
                        bitWidth(extent(box.min.z, box.max.z)),
                        bitWidth(extent(box.min.y, box.max.y))};
    if (packing.bits() > 64) return std::nullopt;
    return packing;
  }
  unsigned bits() const noexcept { return xBits + zBits + yBits; }
  U64 key(const V3i& cell) const noexcept {
    const U64 dx = static_cast<U64>(cell.x) - static_cast<U64>(base.x);
    const U64 dy = static_cast<U64>(cell.y) - static_cast<U64>(base.y);
    const U64 dz = static_cast<U64>(cell.z) - static_cast<U64>(base.z);
    return (yBits == 0 ? 0 : dy << (zBits + xBits)) | (zBits == 0 ? 0 : dz << xBits) | dx;
  }
  V3i cell(U64 key) const noexcept {
    const auto low = [](U64 value, unsigned bits) {
      return bits == 0 ? U64{0} : bits == 64 ? value : value & ((U64{1} << bits) - 1);
    };
    const auto at = [](std::int64_t origin, U64 delta) {
      return static_cast<std::int64_t>(static_cast<U64>(origin) + delta);
    };
    const U64 dx = low(key, xBits);
    const U64 dz = xBits >= 64 ? 0 : low(key >> xBits, zBits);
    const U64 dy = xBits + zBits >= 64 ? 0 : key >> (xBits + zBits);
    return {at(base.x, dx), at(base.y, dy), at(base.z, dz)};
  }
};

// LSD radix sort of keys that use only their low `bits` bits, 11 bits a pass; passes in which all
// keys share the digit are skipped. The poll runs every 4,096 keys moved.
template <class Poll>
void radixSort(U64* keys, std::size_t count, unsigned bits, std::vector<U64>& scratch,
               const Poll& poll) {
  constexpr unsigned digitClass = 11;
  constexpr std::size_t buckets = std::size_t{1} << digitClass;
  scratch.resize(count);
  U64* from = keys;
  U64* to = scratch.data();
  std::vector<std::size_t> counts(buckets);
  for (unsigned shift = 0; shift < bits; shift += digitClass) {
    std::fill(counts.begin(), counts.end(), 0);
    for (std::size_t i = 0; i < count; ++i) ++counts[(from[i] >> shift) & (buckets - 1)];
    if (std::find(counts.begin(), counts.end(), count) != counts.end()) continue;
    std::size_t position = 0;
    for (std::size_t& bucket : counts) position += std::exchange(bucket, position);
    for (std::size_t i = 0; i < count; ++i) {
      if constexpr (Poll::active) {
        if ((i & 4095) == 0) poll();
      }
      to[counts[(from[i] >> shift) & (buckets - 1)]++] = from[i];
    }
    std::swap(from, to);
  }
  if (from != keys) std::copy(from, from + count, keys);
}

// A BlockID is one pointer to its interned text, the same for every copy of one text: its bits
// identify the state without touching the text.
static_assert(sizeof(BlockID) == sizeof(const void*) && std::is_trivially_copyable_v<BlockID>);
const void* identity(const BlockID& id) noexcept { return std::bit_cast<const void*>(id); }

// The index of each distinct state of a grid, keyed by the identity of its id, in an
// open-addressing table: far cheaper per cell than hashing the text.
class StateTable {
 public:
  std::vector<StateInfo> states;

  std::uint32_t indexOf(const BlockID& id) {
    const void* key = identity(id);
    if (key == lastKey_) return lastIndex_;
    if ((states.size() + 1) * 2 > keys_.size()) grow();
    const std::size_t mask = keys_.size() - 1;
    for (std::size_t slot = mix64(reinterpret_cast<std::uintptr_t>(key)) & mask;;
         slot = (slot + 1) & mask) {
      if (keys_[slot] == key) {
        lastIndex_ = indices_[slot];
        break;
      }
      if (keys_[slot] == nullptr) {
        keys_[slot] = key;
        indices_[slot] = lastIndex_ = static_cast<std::uint32_t>(states.size());
        states.push_back(StateInfo{id, isItemFrameState(id.raw()), 0, {}, 0});
        break;
      }
    }
    lastKey_ = key;
    return lastIndex_;
  }

 private:
  void grow() {
    const std::size_t size = keys_.empty() ? 64 : keys_.size() * 2;
    keys_.assign(size, nullptr);
    indices_.assign(size, 0);
    const std::size_t mask = size - 1;
    for (std::uint32_t index = 0; index < states.size(); ++index) {
      const void* key = identity(states[index].id);
      std::size_t slot = mix64(reinterpret_cast<std::uintptr_t>(key)) & mask;
      while (keys_[slot] != nullptr) slot = (slot + 1) & mask;
      keys_[slot] = key;
      indices_[slot] = index;
    }
  }

  std::vector<const void*> keys_;
  std::vector<std::uint32_t> indices_;
  const void* lastKey_ = nullptr;
  std::uint32_t lastIndex_ = 0;
};

// The merge of one grid, pass by pass: the states and their cells' boxes, the order of the
// states, the groups of cells of the states that do not fill their box, the boxes of each state,
// and the commands sorted by their corners.
template <class Poll>
class GridMerge {
 public:
  GridMerge(const BlockGrid& grid, const Poll& poll)
      : grid_(grid), poll_(poll), hasEntities_(!grid.blockEntities.empty()) {}

  std::vector<PlacementCommand> run() {
    poll_();
    countStates();
    rankStatesByText();
    emitSingles();
    planGroups();
    collectGroupCells();
    for (const std::uint32_t index : byText_) mergeState(index);
    keys_ = {};
    cells_ = {};
    return sortedByCorners();
  }

 private:
  // Whether the cell leaves as a command of its own: it has block-entity data, or its state is an
  // item frame.
  bool isSingle(const V3i& cell, const StateInfo& state) const {
    return (hasEntities_ && grid_.blockEntities.contains(cell)) || state.frame;
  }

  // Visits every cell of the grid with its state's index, polling every 1,024 cells.
  template <class Visit>
  void forEachCell(const Visit& visit) {
    std::size_t visited = 0;
    for (const auto [cell, id] : grid_.blocks) {
      if constexpr (Poll::active) {
        if ((visited & 1023) == 0) poll_();
      }
      ++visited;
      visit(cell, table_.indexOf(id));
    }
  }

  // First pass: the states, the cells each merges and their boxes; the single cells; all cells'
  // box, for the final sort.
  void countStates() {
    forEachCell([this](const V3i& cell, std::uint32_t index) {
      allCells_.include(cell);
      StateInfo& state = states()[index];
      if (isSingle(cell, state)) {
        singles_.emplace_back(cell, index);
        return;
      }
      ++state.count;
      state.bounds.include(cell);
    });
  }

  // States in byte order of their text: the order in which they are merged, and the last key of
  // the final sort.
  void rankStatesByText() {
    std::vector<StateInfo>& all = states();
    byText_.resize(all.size());
    std::iota(byText_.begin(), byText_.end(), 0U);
    std::sort(byText_.begin(), byText_.end(), [&all](std::uint32_t a, std::uint32_t b) {
      return all[a].id.raw() < all[b].id.raw();
    });
    for (std::uint32_t rank = 0; rank < byText_.size(); ++rank) all[byText_[rank]].rank = rank;
  }

  void emit(const V3i& min, const V3i& max, std::uint32_t state,
            std::optional<MinecraftBlockEntityData> entity) {
    commands_.push_back(PlacementCommand{min, max, states()[state].id, std::move(entity)});
    commandRanks_.push_back(states()[state].rank);
  }

  void emitSingles() {
    for (const auto& [cell, state] : singles_) {
      const MinecraftBlockEntityData* entity =
          hasEntities_ ? grid_.blockEntities.find(cell) : nullptr;
      emit(cell, cell, state,
           entity != nullptr ? std::optional<MinecraftBlockEntityData>(*entity) : std::nullopt);
    }
  }

  // Solid states leave at once as one box; the others are grouped by rank (a counting sort).
  void planGroups() {
    const std::vector<StateInfo>& all = states();
    solid_.assign(all.size(), false);
    groupStart_.assign(all.size() + 1, 0);
    for (std::uint32_t index = 0; index < all.size(); ++index) {
      const StateInfo& state = all[index];
      if (state.count == 0) continue;
      solid_[index] = isSolidBox(state);
      if (solid_[index]) continue;
      groupStart_[state.rank + 1] = state.count;
      merged_.include(state.bounds.min);
      merged_.include(state.bounds.max);
    }
    std::partial_sum(groupStart_.begin(), groupStart_.end(), groupStart_.begin());
  }

  // Second pass: every merged cell into its group, as a packed key when the cells' box allows,
  // else as its coordinates.
  void collectGroupCells() {
    packing_ = CellPacking::of(merged_);
    keys_.resize(packing_ ? groupStart_.back() : 0);
    cells_.resize(packing_ ? 0 : groupStart_.back());
    if (groupStart_.back() == 0) return;
    std::vector<U64> fill(groupStart_.begin(), groupStart_.end() - 1);
    forEachCell([this, &fill](const V3i& cell, std::uint32_t index) {
      const StateInfo& state = states()[index];
      if (solid_[index] || isSingle(cell, state)) return;
      const U64 slot = fill[state.rank]++;
      if (packing_) {
        keys_[slot] = packing_->key(cell);
      } else {
        cells_[slot] = cell;
      }
    });
  }

  // The boxes of one state: its whole box when solid, else its group's cells in (y, z, x) order
  // merged into boxes.
  void mergeState(std::uint32_t index) {
    const StateInfo& state = states()[index];
    if (state.count == 0) return;
    poll_();
    if (solid_[index]) {
      emit(state.bounds.min, state.bounds.max, index, std::nullopt);
      return;
    }
    const U64 begin = groupStart_[state.rank];
    const U64 end = groupStart_[state.rank + 1];
    merger_.start(static_cast<std::size_t>(end - begin));
    if (packing_) {
      radixSort(keys_.data() + begin, static_cast<std::size_t>(end - begin), packing_->bits(),
                scratch_, poll_);
      addGroupCells(begin, end, [this](U64 i) { return packing_->cell(keys_[i]); });
    } else {
      sortPolling(
          cells_.begin() + static_cast<std::ptrdiff_t>(begin),
          cells_.begin() + static_cast<std::ptrdiff_t>(end),
          [](const V3i& a, const V3i& b) {
            if (a.y != b.y) return a.y < b.y;
            if (a.z != b.z) return a.z < b.z;
            return a.x < b.x;
          },
          poll_);
      addGroupCells(begin, end, [this](U64 i) { return cells_[i]; });
    }
    merger_.finish();
    merger_.mergeBoxes(
        poll_, [&](const V3i& min, const V3i& max) { emit(min, max, index, std::nullopt); });
  }

  template <class CellAt>
  void addGroupCells(U64 begin, U64 end, const CellAt& cellAt) {
    for (U64 i = begin; i < end; ++i) {
      if constexpr (Poll::active) {
        if (((i - begin) & 1023) == 0) poll_();
      }
      const V3i cell = cellAt(i);
      merger_.add(cell.x, cell.y, cell.z);
    }
  }

  // Every command's lowest corner is a cell of its own, so the corners alone order the commands:
  // packed with the command's index into one key when that fits.
  std::vector<PlacementCommand> sortedByCorners() {
    std::vector<std::uint32_t> order(commands_.size());
    const std::optional<CellPacking> corners = CellPacking::of(allCells_);
    const unsigned indexBits = bitWidth(std::max<U64>(commands_.size(), 1));
    if (corners && corners->bits() + indexBits <= 64) {
      std::vector<U64> sortKeys(commands_.size());
      for (std::size_t i = 0; i < commands_.size(); ++i) {
        sortKeys[i] = (indexBits == 64 ? 0 : corners->key(commands_[i].min) << indexBits) | i;
      }
      radixSort(sortKeys.data(), sortKeys.size(), corners->bits() + indexBits, scratch_, poll_);
      const U64 indexMask = indexBits == 0 ? 0 : (U64{1} << indexBits) - 1;
      for (std::size_t i = 0; i < sortKeys.size(); ++i) {
        order[i] = static_cast<std::uint32_t>(sortKeys[i] & indexMask);
      }
    } else {
      std::iota(order.begin(), order.end(), 0U);
      sortPolling(
          order.begin(), order.end(),
          [this](std::uint32_t a, std::uint32_t b) {
            const int byCorners = compareCorners(commands_[a], commands_[b]);
            return byCorners != 0 ? byCorners < 0 : commandRanks_[a] < commandRanks_[b];
          },
          poll_);
    }
    std::vector<PlacementCommand> sorted;
    sorted.reserve(commands_.size());
    for (const std::uint32_t index : order) sorted.push_back(std::move(commands_[index]));
    poll_();
    return sorted;
  }

  std::vector<StateInfo>& states() { return table_.states; }

  const BlockGrid& grid_;
  const Poll& poll_;
  const bool hasEntities_;
  StateTable table_;
  // Entity and frame cells with their state; all cells' box.
  std::vector<std::pair<V3i, std::uint32_t>> singles_;
  AABBInt allCells_;
  std::vector<std::uint32_t> byText_;
  std::vector<PlacementCommand> commands_;
  std::vector<std::uint32_t> commandRanks_;
  std::vector<bool> solid_;
  std::vector<U64> groupStart_;
  // The box of the grouped cells, and their packing when it fits 64 bits.
  AABBInt merged_;
  std::optional<CellPacking> packing_;
  std::vector<U64> keys_;
  std::vector<V3i> cells_;
  GroupMerger merger_;
  std::vector<U64> scratch_;
};

template <class Poll>
std::vector<PlacementCommand> merge(const BlockGrid& grid, const Poll& poll) {
  return GridMerge<Poll>(grid, poll).run();
}

}  // namespace

int compareCorners(const PlacementCommand& a, const PlacementCommand& b) noexcept {
  const std::int64_t left[] = {a.min.y, a.min.z, a.min.x, a.max.y, a.max.z, a.max.x};
  const std::int64_t right[] = {b.min.y, b.min.z, b.min.x, b.max.y, b.max.z, b.max.x};
  for (int i = 0; i < 6; ++i) {
    if (left[i] != right[i]) return left[i] < right[i] ? -1 : 1;
  }
  return 0;
}

bool placedBefore(const PlacementCommand& a, const PlacementCommand& b) noexcept {
  const int corners = compareCorners(a, b);
  return corners != 0 ? corners < 0 : a.blockID.raw() < b.blockID.raw();
}

bool PlacementCommand::fitsFillLimit() const noexcept {
  const U64 ex = extent(min.x, max.x);
  const U64 ey = extent(min.y, max.y);
  const U64 ez = extent(min.z, max.z);
  return static_cast<U64>(fillLimit) / ey / ez >= ex;
}

std::vector<PlacementCommand> PlacementCommand::splitToFillLimit() const {
  std::vector<PlacementCommand> out;
  if (fitsFillLimit()) {
    out.push_back(*this);
    return out;
  }
  std::vector<PlacementCommand> stack;
  stack.push_back(PlacementCommand{min, max, blockID, std::nullopt});
  while (!stack.empty()) {
    PlacementCommand box = std::move(stack.back());
    stack.pop_back();
    if (box.fitsFillLimit()) {
      out.push_back(std::move(box));
      continue;
    }
    const U64 dx = static_cast<U64>(box.max.x) - static_cast<U64>(box.min.x);
    const U64 dy = static_cast<U64>(box.max.y) - static_cast<U64>(box.min.y);
    const U64 dz = static_cast<U64>(box.max.z) - static_cast<U64>(box.min.z);
    std::int64_t V3i::*axis = &V3i::z;
    U64 d = dz;
    if (dx >= dy && dx >= dz) {
      axis = &V3i::x;
      d = dx;
    } else if (dy >= dz) {
      axis = &V3i::y;
      d = dy;
    }
    const auto mid = static_cast<std::int64_t>(static_cast<U64>(box.min.*axis) + d / 2);
    PlacementCommand lower = box;
    PlacementCommand upper = box;
    lower.max.*axis = mid;
    upper.min.*axis = mid + 1;
    stack.push_back(std::move(upper));
    stack.push_back(std::move(lower));
  }
  return out;
}

std::vector<PlacementCommand> placementCommands(const BlockGrid& grid) {
  return merge(grid, NoCheck{});
}

std::vector<PlacementCommand> placementCommandsCancellable(const BlockGrid& grid,
                                                           const std::function<void()>& check) {
  return merge(grid, CallerCheck{check});
}

CommandCounts commandCounts(const std::vector<PlacementCommand>& commands) {
  CommandCounts counts;
  counts.total = static_cast<std::int64_t>(commands.size());
  for (const PlacementCommand& command : commands) {
    if (!command.isSingleCell()) ++counts.fills;
  }
  counts.setblocks = counts.total - counts.fills;
  return counts;
}

}  // namespace Tessaria::McFunctionExporter
