#include "core/cell_map.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Tessaria {
namespace {

TEST(CellMapTest, AgreesWithAStandardMapUnderMixedOperations) {
  // Small coordinates collide often in rows and columns, which exercises the probing and the
  // backward shift on removal.
  std::mt19937_64 random(7);
  std::uniform_int_distribution<std::int64_t> coordinate(-12, 12);
  std::uniform_int_distribution<int> operation(0, 9);
  CellMap<int> map;
  std::unordered_map<V3i, int> reference;
  for (int step = 0; step < 200000; ++step) {
    const V3i cell{coordinate(random), coordinate(random), coordinate(random)};
    const int op = operation(random);
    if (op < 5) {
      EXPECT_EQ(map.insertOrAssign(cell, step), !reference.contains(cell));
      reference[cell] = step;
    } else if (op < 8) {
      EXPECT_EQ(map.erase(cell), reference.erase(cell) == 1);
    } else {
      const int* found = map.find(cell);
      const auto expected = reference.find(cell);
      ASSERT_EQ(found != nullptr, expected != reference.end());
      if (found) {
        EXPECT_EQ(*found, expected->second);
      }
    }
    ASSERT_EQ(map.size(), reference.size());
  }
  std::size_t visited = 0;
  for (auto [cell, value] : map) {
    ++visited;
    EXPECT_EQ(reference.at(cell), value);
  }
  EXPECT_EQ(visited, reference.size());
  for (const auto& [cell, value] : reference) ASSERT_TRUE(map.erase(cell));
  EXPECT_TRUE(map.empty());
  const CellMap<int>::const_iterator begin = map.begin();
  EXPECT_EQ(begin, std::as_const(map).end());
  EXPECT_THROW(map.reserve(std::numeric_limits<std::size_t>::max()), std::length_error);
}

TEST(CellMapTest, ExtremeCoordinatesCopiesAndEquality) {
  constexpr auto low = std::numeric_limits<std::int64_t>::min();
  constexpr auto high = std::numeric_limits<std::int64_t>::max();
  CellMap<std::string> map;
  EXPECT_EQ(map.find({0, 0, 0}), nullptr);
  EXPECT_FALSE(map.erase({0, 0, 0}));
  map[{low, high, 0}] = "corner";
  map[{0, 0, 0}] = "origin";
  EXPECT_FALSE(map.tryEmplace({0, 0, 0}, "again").second);
  CellMap<std::string> copy = map;
  EXPECT_EQ(copy, map);
  copy[{0, 0, 0}] = "changed";
  EXPECT_FALSE(copy == map);
  EXPECT_EQ(*map.find({low, high, 0}), "corner");
  map.clear();
  EXPECT_TRUE(map.empty());
  EXPECT_EQ(copy.size(), 2U);
}

// Tables of several MiB take their memory in huge pages: growing into one, copying it and
// releasing it keep every entry (string values, so that a lost or doubled one shows).
TEST(CellMapTest, LargeTablesGrowCopyAndRelease) {
  CellMap<std::string> map;
  for (std::int64_t i = 0; i < 200'000; ++i) map[{i % 97, i / 97, -i}] = std::to_string(i);
  EXPECT_GE(map.capacity() * (sizeof(V3i) + sizeof(std::string)), std::size_t{4} << 20);
  const CellMap<std::string> copy = map;
  map.clear();
  ASSERT_EQ(copy.size(), 200'000U);
  for (std::int64_t i = 0; i < 200'000; i += 997) {
    ASSERT_NE(copy.find({i % 97, i / 97, -i}), nullptr);
    EXPECT_EQ(*copy.find({i % 97, i / 97, -i}), std::to_string(i));
  }
}

// Filling by slot ranges, each range's keys in the order of their home slots, with probes running
// past their range's end (small ranges, a crowded table) and past the table's end: every key is
// found where a plain insertion in that order would put it, and lookups, growth and removal work.
TEST(CellMapTest, PlacingByRangesInHomeOrderAgreesWithInsertions) {
  std::vector<std::pair<V3i, int>> entries;
  for (int j = 0; j < 1300; ++j) entries.push_back({{j % 13, j / 13 % 10 - 5, j / 130}, j});
  CellMap<int> layout;
  layout.reserve(entries.size());
  std::stable_sort(entries.begin(), entries.end(), [&](const auto& a, const auto& b) {
    return layout.homeSlot(a.first) < layout.homeSlot(b.first);
  });
  for (const std::size_t ranges : {std::size_t{1}, std::size_t{16}, std::size_t{256}}) {
    SCOPED_TRACE(ranges);
    CellMap<int> expected, placed;
    expected.reserve(entries.size());
    placed.reserve(entries.size());
    const std::size_t rangeSlots = placed.capacity() / ranges;
    std::vector<std::pair<V3i, int>> overflow;
    std::size_t added = 0;
    for (std::size_t range = 0; range < ranges; ++range) {
      std::size_t next = range * rangeSlots;
      for (const auto& [key, value] : entries) {
        if (placed.homeSlot(key) / rangeSlots != range) continue;
        if (placed.placeInOrder(key, value, next, (range + 1) * rangeSlots)) {
          ++added;
          // The key lies where a probe from its home finds it first.
          expected.insertOrAssign(key, value);
        } else {
          overflow.push_back({key, value});
        }
      }
    }
    placed.addStored(added);
    // The table's last range ends at its end: one range overflows only by wrapping around.
    EXPECT_EQ(overflow.empty(), ranges == 1);
    for (const auto& [key, value] : overflow) {
      placed.insertOrAssign(key, value);
      expected.insertOrAssign(key, value);
    }
    EXPECT_EQ(placed.size(), entries.size());
    std::vector<std::pair<V3i, int>> placedOrder, expectedOrder;
    for (const auto [key, value] : placed) placedOrder.push_back({key, value});
    for (const auto [key, value] : expected) expectedOrder.push_back({key, value});
    EXPECT_EQ(placedOrder, expectedOrder);
    for (const auto& [key, value] : entries) {
      ASSERT_NE(placed.find(key), nullptr);
      EXPECT_EQ(*placed.find(key), value);
    }
    for (const auto& [key, value] : entries) ASSERT_TRUE(placed.erase(key));
    EXPECT_TRUE(placed.empty());
    placed.insertOrAssign({1, 1, 1}, 5);
    EXPECT_EQ(*placed.find({1, 1, 1}), 5);
  }
}

// Walking the table in ranges of slots, ranges past the end included, meets every entry once and
// in the order of iteration.
TEST(CellMapTest, SlotRangesWalkTheEntriesInIterationOrder) {
  CellMap<int> map;
  for (int i = 0; i < 700; ++i) map.insertOrAssign({i % 9, i / 9 % 7, i / 63}, i);
  std::vector<std::pair<V3i, int>> iterated;
  for (const auto [key, value] : map) iterated.push_back({key, value});
  for (const std::size_t width :
       {std::size_t{1}, std::size_t{7}, std::size_t{13}, map.capacity(), map.capacity() * 3}) {
    SCOPED_TRACE(width);
    std::vector<std::pair<V3i, int>> walked;
    for (std::size_t first = 0; first < map.capacity() + width; first += width) {
      map.forEachInSlots(first, first + width, [&](const V3i& key, const int& value) {
        walked.push_back({key, value});
      });
    }
    EXPECT_EQ(walked, iterated);
  }
}

// A value that counts the live ones, and whose copy throws once `copiesLeft` reaches zero.
struct Tracked {
  static inline int live = 0;
  static inline int copiesLeft = -1;
  std::string text;

  Tracked() { ++live; }
  explicit Tracked(std::string t) : text(std::move(t)) { ++live; }
  Tracked(const Tracked& other) : text(other.text) {
    if (copiesLeft == 0) throw std::runtime_error("copy");
    if (copiesLeft > 0) --copiesLeft;
    ++live;
  }
  Tracked(Tracked&& other) noexcept : text(std::move(other.text)) { ++live; }
  Tracked& operator=(const Tracked&) = default;
  Tracked& operator=(Tracked&&) noexcept = default;
  ~Tracked() { --live; }
  bool operator==(const Tracked&) const = default;
};

// Entries are made in their slots and ended there: growth, removal with its backward shifts,
// copies (one failing half-way), moves and clearing leave exactly the entries of the maps alive.
TEST(CellMapTest, EntriesLiveExactlyAsLongAsTheirSlots) {
  {
    CellMap<Tracked> map;
    for (int i = 0; i < 3000; ++i) {
      map.tryEmplace({i % 11, i / 11 % 5, i / 55}, "value " + std::to_string(i));
    }
    EXPECT_EQ(Tracked::live, 3000);
    for (int i = 0; i < 3000; i += 3) ASSERT_TRUE(map.erase({i % 11, i / 11 % 5, i / 55}));
    EXPECT_EQ(Tracked::live, 2000);
    EXPECT_EQ(map.find({1, 0, 0})->text, "value 1");

    CellMap<Tracked> copy = map;
    EXPECT_EQ(Tracked::live, 4000);
    EXPECT_EQ(copy, map);
    Tracked::copiesLeft = 500;
    EXPECT_THROW(CellMap<Tracked>{map}, std::runtime_error);
    Tracked::copiesLeft = -1;
    EXPECT_EQ(Tracked::live, 4000);

    CellMap<Tracked> moved = std::move(copy);
    EXPECT_TRUE(copy.empty());
    EXPECT_EQ(copy.begin(), copy.end());
    copy = moved;
    EXPECT_EQ(Tracked::live, 6000);
    moved = std::move(map);
    EXPECT_EQ(Tracked::live, 4000);
    moved.clear();
    EXPECT_EQ(Tracked::live, 2000);
    moved[{0, 0, 0}].text = "again";
    EXPECT_EQ(Tracked::live, 2001);
  }
  EXPECT_EQ(Tracked::live, 0);
}

TEST(CellSetTest, InsertContainsErase) {
  CellSet set{{1, 2, 3}, {1, 2, 3}, {0, 0, 0}};
  EXPECT_EQ(set.size(), 2U);
  EXPECT_TRUE(set.contains({1, 2, 3}));
  EXPECT_FALSE(set.insert({0, 0, 0}));
  EXPECT_TRUE(set.erase({0, 0, 0}));
  EXPECT_FALSE(set.contains({0, 0, 0}));
  std::vector<V3i> cells(set.begin(), set.end());
  EXPECT_EQ(cells, std::vector<V3i>{(V3i{1, 2, 3})});
}

}  // namespace
}  // namespace Tessaria
