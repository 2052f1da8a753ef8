/*
 * Checks that the two shortcuts of NeighbourLookup, a dense index built over a StateMap and a
 * memo, do not change an answer. A lookup given only the map is the reference, and lookups with a
 * shortcut must agree with it cell by cell. The second test takes maps that the index turns down,
 * where the lookup must still find each state. Map, index and memo are passed by address, so they
 * have to outlive the lookups.
 */
#include "meshing/shapes/shape_input.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace Tessaria {
namespace {

using namespace Shapes;

// The dense index and the memo answer exactly as the map does, inside the bounds and outside.
TEST(NeighbourLookup, IndexAndMemoAnswerAsTheMap) {
  StateMap map;
  for (std::int64_t x = -3; x < 13; ++x)
    for (std::int64_t y = 0; y < 16; ++y)
      for (std::int64_t z = 5; z < 21; ++z)
        if ((x + y + z) % 5 != 0)
          map[{x, y, z}] = "minecraft:s" + std::to_string(x * 1000 + y * 10 + z);
  NeighbourLookup::DenseIndex dense;
  dense.build(map, 16);
  ASSERT_TRUE(dense.usable());
  NeighbourLookup::Memo memo;
  const NeighbourLookup plain(nullptr, &map);
  const NeighbourLookup indexed(nullptr, &map, nullptr, &dense);
  const NeighbourLookup memoised(nullptr, &map, &memo);
  // The second round asks again for cells the memo has already met, present and absent alike.
  for (int round = 0; round < 2; ++round)
    for (std::int64_t x = -5; x < 15; ++x)
      for (std::int64_t y = -2; y < 18; ++y)
        for (std::int64_t z = 3; z < 23; ++z) {
          const V3i cell{x, y, z};
          EXPECT_EQ(indexed.at(cell), plain.at(cell));
          EXPECT_EQ(memoised.at(cell), plain.at(cell));
        }
}

TEST(NeighbourLookup, SparseOrFarApartMapsAreNotIndexed) {
  // The gap between -far and far is 2^64 - 2, more than std::int64_t holds.
  constexpr std::int64_t far = std::numeric_limits<std::int64_t>::max();
  struct Case {
    std::string_view what;
    StateMap map;
    std::size_t minimum;
  };
  const std::vector<Case> cases{
      {"far apart", {{{-far, 0, 0}, "a"}, {{far, 0, 0}, "b"}}, 1},
      {"sparse", {{{0, 0, 0}, "a"}, {{100, 0, 0}, "b"}}, 1},
      {"small", {{{0, 0, 0}, "a"}}, 2},
      {"empty", {}, 0},
  };
  for (const Case& c : cases) {
    NeighbourLookup::DenseIndex dense;
    dense.build(c.map, c.minimum);
    EXPECT_FALSE(dense.usable()) << c.what;
    // Unused, the lookup falls back to the map.
    const NeighbourLookup lookup(nullptr, &c.map, nullptr, &dense);
    for (const auto& [cell, state] : c.map) EXPECT_EQ(lookup.at(cell), state) << c.what;
  }
}

}  // namespace
}  // namespace Tessaria
