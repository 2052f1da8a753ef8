#include "core/cell_map.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tessaria {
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

// Filling by slot ranges, with keys repeated and probes running past their range's end (small
// ranges, a crowded table): afterwards every key holds its last value and lookups, growth and
// removal work as after plain insertions.
TEST(CellMapTest, StoringByRangesAgreesWithInsertions) {
  std::vector<std::pair<V3i, int>> entries;
  for (int i = 0; i < 3000; ++i) {
    const int j = i * 37 % 1300;  // 1,300 keys, most of them stored more than once
    entries.push_back({{j % 13, j / 13 % 10 - 5, j / 130}, i});
  }
  for (const std::size_t ranges : {std::size_t{1}, std::size_t{16}, std::size_t{256}}) {
    SCOPED_TRACE(ranges);
    CellMap<int> expected, stored;
    for (const auto& [key, value] : entries) expected.insertOrAssign(key, value);
    stored.reserve(1300);
    const std::size_t rangeSlots = stored.capacity() / ranges;
    std::vector<std::pair<V3i, int>> overflow;
    std::size_t added = 0;
    for (std::size_t range = 0; range < ranges; ++range) {
      for (const auto& [key, value] : entries) {
        if (stored.homeSlot(key) / rangeSlots != range) continue;
        if (!stored.storeBefore(key, value, (range + 1) * rangeSlots, added)) {
          overflow.push_back({key, value});
        }
      }
    }
    stored.addStored(added);
    EXPECT_EQ(overflow.empty(), ranges == 1);
    for (const auto& [key, value] : overflow) stored.insertOrAssign(key, value);
    EXPECT_EQ(stored, expected);
    EXPECT_EQ(stored.size(), expected.size());
    for (const auto [key, value] : expected) {
      ASSERT_TRUE(stored.erase(key));
    }
    EXPECT_TRUE(stored.empty());
    stored.insertOrAssign({1, 1, 1}, 5);
    EXPECT_EQ(*stored.find({1, 1, 1}), 5);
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
       {std::size_t{1}, std::size_t{7}, map.capacity(), map.capacity() * 3}) {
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
}  // namespace tessaria
