/*
 * Checks the pass over a whole grid: how blocks are classified, how bounds are treated, how
 * two-block objects claim cells, and that the outcome does not depend on the order of the work.
 * Most tests orient a small grid and read single cells of the result as text, where an empty cell
 * reads as "". The two large tests compare complete results instead, one against a run by chunks
 * and one against the single-cell rules applied to the input grid.
 */
#include "java/orientation.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "java/connections.hpp"
#include "java/orientation_test_support.hpp"

namespace Tessaria {
namespace {

using namespace BlockStateAutoOrienter;

using TestingSupport::gridOf;
using TestingSupport::stateIn;

// A name that merely contains a kind's word is not enough: oak_wall_sign is no wall,
// acacia_trapdoor is no door, and oak_fence_gate is a gate and not a fence. The pitcher crop is
// the case where a property decides: age=1 is plain, while age=4 is a plant.
TEST(OrientationTest, ClassifiesByShortName) {
  const std::vector<std::pair<std::string, OrientationKind>> cases{
      {"minecraft:oak_door", OrientationKind::door},
      {"minecraft:acacia_trapdoor", OrientationKind::plain},
      {"minecraft:red_bed[part=head]", OrientationKind::bed},
      {"minecraft:tall_grass", OrientationKind::plant},
      {"minecraft:pitcher_crop[age=1]", OrientationKind::plain},
      {"minecraft:pitcher_crop[age=4]", OrientationKind::plant},
      {"minecraft:oak_stairs", OrientationKind::stair},
      {"mod:marble_stairs", OrientationKind::stair},
      {"minecraft:stone_button", OrientationKind::button},
      {"minecraft:wall_torch", OrientationKind::wallTorch},
      {"redstone_wall_torch", OrientationKind::wallTorch},
      {"minecraft:torch", OrientationKind::plain},
      {"minecraft:oak_fence", OrientationKind::fence},
      {"minecraft:oak_fence_gate", OrientationKind::fenceGate},
      {"minecraft:cobblestone_wall", OrientationKind::wall},
      {"minecraft:oak_wall_sign", OrientationKind::plain},
      {"minecraft:iron_bars", OrientationKind::bars},
      {"minecraft:glass_pane", OrientationKind::bars},
      {"minecraft:white_stained_glass_pane", OrientationKind::bars},
      {"minecraft:lever", OrientationKind::plain},
      {"minecraft:stone_pressure_plate", OrientationKind::plain},
      {"minecraft:rail", OrientationKind::plain},
  };
  for (const auto& [state, kind] : cases) {
    EXPECT_EQ(classifyOrientationKind(state), kind) << state;
  }
}

TEST(OrientationTest, EmptyGridComesBackUnchanged) {
  BlockGrid grid;
  // The bounds are set by hand with no block inside, and the loose flag is raised below.
  // Recomputing the bounds would find nothing to enclose, so the pass must hand back both as they
  // came.
  grid.bounds.include({3, 3, 3});
  grid.mayHaveLooseBounds = true;
  const BlockGrid oriented = orient(grid);
  EXPECT_TRUE(oriented.blocks.empty());
  EXPECT_EQ(oriented.bounds.min, (V3i{3, 3, 3}));
  EXPECT_TRUE(oriented.mayHaveLooseBounds);
}

// None of these blocks needs completing, so the blocks must come back equal and the difference
// between the two runs lies in the bounds.
TEST(OrientationTest, PlainGridKeepsItsBlocksAndTightensLooseBounds) {
  BlockGrid grid = gridOf({{{0, 0, 0}, "minecraft:stone"},
                           {{1, 0, 0}, "minecraft:acacia_trapdoor"},
                           {{2, 0, 0}, "minecraft:lever"},
                           {{3, 0, 0}, "minecraft:oak_sign"}});
  // Widens the bounds to (9, 9, 9) without placing a block there. As the loose flag is not set,
  // the pass takes the bounds as they are and does not shrink them.
  grid.bounds.include({9, 9, 9});
  const BlockGrid untouched = orient(grid);
  EXPECT_EQ(untouched.blocks, grid.blocks);
  EXPECT_EQ(untouched.bounds.max, (V3i{9, 9, 9}));
  EXPECT_FALSE(untouched.mayHaveLooseBounds);

  // With the flag raised, the same grid has its bounds recomputed from its blocks, which reach
  // from x = 0 to x = 3, and the flag is cleared in the result.
  grid.mayHaveLooseBounds = true;
  const BlockGrid tightened = orient(grid);
  EXPECT_EQ(tightened.blocks, grid.blocks);
  EXPECT_EQ(tightened.bounds.min, (V3i{0, 0, 0}));
  EXPECT_EQ(tightened.bounds.max, (V3i{3, 0, 0}));
  EXPECT_FALSE(tightened.mayHaveLooseBounds);
}

// Neither stair has a facing in the input, so neither can pass one on. The first has stone to its
// south and takes south; the second has no support and takes north. If rules read the output, the
// second could copy south, and the result would depend on the order of the cells.
TEST(OrientationTest, RulesReadTheInputGridOnly) {
  const BlockGrid oriented = orient(gridOf({{{0, 0, 0}, "minecraft:oak_stairs"},
                                            {{1, 0, 0}, "minecraft:oak_stairs"},
                                            {{0, 0, 1}, "minecraft:stone"}}));
  EXPECT_EQ(stateIn(oriented, {0, 0, 0}),
            "minecraft:oak_stairs[facing=south,half=bottom,shape=straight,waterlogged=false]");
  // The first stair's new facing is not seen by its neighbour.
  EXPECT_EQ(stateIn(oriented, {1, 0, 0}),
            "minecraft:oak_stairs[facing=north,half=bottom,shape=straight,waterlogged=false]");
}

// The blocks lie ten cells apart, so none is a neighbour of another and each gets the state it
// would get alone. The torch also gains its namespace, while the trapdoor is a plain kind and
// keeps its text.
TEST(OrientationTest, CompletesEveryKindInOneGrid) {
  const BlockGrid oriented = orient(gridOf({{{0, 0, 0}, "minecraft:oak_fence"},
                                            {{10, 0, 0}, "redstone_wall_torch"},
                                            {{20, 0, 0}, "minecraft:stone_button"},
                                            {{30, 0, 0}, "minecraft:birch_fence_gate"},
                                            {{40, 0, 0}, "minecraft:oak_trapdoor"}}));
  EXPECT_EQ(stateIn(oriented, {0, 0, 0}),
            "minecraft:oak_fence[east=false,north=false,south=false,waterlogged=false,west=false]");
  EXPECT_EQ(stateIn(oriented, {10, 0, 0}), "minecraft:redstone_wall_torch[facing=east]");
  EXPECT_EQ(stateIn(oriented, {20, 0, 0}),
            "minecraft:stone_button[face=floor,facing=north,powered=false]");
  EXPECT_EQ(stateIn(oriented, {30, 0, 0}),
            "minecraft:birch_fence_gate[facing=south,in_wall=false,open=false,powered=false]");
  EXPECT_EQ(stateIn(oriented, {40, 0, 0}), "minecraft:oak_trapdoor");
}

// The door stands at y = 1, the highest layer of the input. Its upper half is a new block at y =
// 2, so the upper bound must move from 1 to 2.
TEST(OrientationTest, DoorAtTheTopLayerGrowsTheBounds) {
  const BlockGrid oriented =
      orient(gridOf({{{0, 0, 0}, "minecraft:stone"}, {{0, 1, 1}, "minecraft:spruce_door"}}));
  EXPECT_EQ(stateIn(oriented, {0, 2, 1}),
            "minecraft:spruce_door[facing=south,half=upper,hinge=left,open=false,powered=false]");
  EXPECT_EQ(oriented.bounds.max, (V3i{0, 2, 1}));
}

// The cell above the door is taken, so no upper half is written there. The door still becomes a
// complete lower half, the stair is oriented as usual, and the count stays at two blocks.
TEST(OrientationTest, DoorUnderAStairKeepsTheOrientedStair) {
  const BlockGrid oriented =
      orient(gridOf({{{0, 0, 0}, "minecraft:oak_door"}, {{0, 1, 0}, "minecraft:oak_stairs"}}));
  EXPECT_EQ(stateIn(oriented, {0, 1, 0}),
            "minecraft:oak_stairs[facing=north,half=bottom,shape=straight,waterlogged=false]");
  EXPECT_EQ(stateIn(oriented, {0, 0, 0}),
            "minecraft:oak_door[facing=north,half=lower,hinge=left,open=false,powered=false]");
  EXPECT_EQ(oriented.blocks.size(), 2U);
}

// Both pairs want the cell at y = 1: the door for its upper half, and the grass, an upper half at
// y = 2, for its lower one. The door gets it, the grass keeps its text, and the grid ends with
// three blocks, one more than it had.
TEST(OrientationTest, EarlierPairsKeepTheCellsTheyClaim) {
  // The door's upper half takes the cell above it before the plant pass sees it.
  const BlockGrid oriented = orient(
      gridOf({{{0, 0, 0}, "minecraft:oak_door"}, {{0, 2, 0}, "minecraft:tall_grass[half=upper]"}}));
  EXPECT_EQ(stateIn(oriented, {0, 1, 0}),
            "minecraft:oak_door[facing=north,half=upper,hinge=left,open=false,powered=false]");
  EXPECT_EQ(stateIn(oriented, {0, 2, 0}), "minecraft:tall_grass[half=upper]");
  EXPECT_EQ(oriented.blocks.size(), 3U);
}

// At these corners some neighbours have no coordinate: adding 1 to the largest 64-bit value or
// taking 1 from the smallest is undefined behaviour for signed integers. Such neighbours must
// count as empty, so the stair, the fence and the door get the states of lone blocks. For the bed
// the test asks no particular state.
TEST(OrientationTest, CellsAtTheEndsOfTheCoordinateRangeAreHandled) {
  constexpr std::int64_t top = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t bottom = std::numeric_limits<std::int64_t>::min();
  const BlockGrid oriented = orient(gridOf({{{top, top, top}, "minecraft:oak_stairs"},
                                            {{bottom, bottom, bottom}, "minecraft:oak_fence"},
                                            {{bottom, 0, top}, "minecraft:red_bed"},
                                            {{top, 0, bottom}, "minecraft:oak_door"}}));
  EXPECT_EQ(stateIn(oriented, {top, top, top}),
            "minecraft:oak_stairs[facing=north,half=bottom,shape=straight,waterlogged=false]");
  EXPECT_EQ(stateIn(oriented, {bottom, bottom, bottom}),
            "minecraft:oak_fence[east=false,north=false,south=false,waterlogged=false,west=false]");
  EXPECT_EQ(stateIn(oriented, {top, 0, bottom}),
            "minecraft:oak_door[facing=north,half=lower,hinge=left,open=false,powered=false]");
  EXPECT_FALSE(oriented.mayHaveLooseBounds);
}

// Runs the chunks last first, as threads might finish them.
void lastChunkFirst(std::size_t count, const std::function<void(std::size_t)>& work) {
  // The count is compared before it is decremented, so the body sees count - 1 down to 0. For
  // three chunks it runs 2, 1, 0, and for none it does not run at all.
  for (std::size_t chunk = count; chunk-- > 0;) work(chunk);
}

// A grid large enough for several chunks of slots, with stairs, fences, doors, beds and plants
// scattered in stone, comes out the same when its cells are sorted out by chunks in any order.
TEST(OrientationTest, SortingOutByChunksGivesTheSameGrid) {
  const std::vector<std::string> scattered{"minecraft:oak_stairs", "minecraft:oak_fence",
                                           "minecraft:oak_door",   "minecraft:red_bed",
                                           "minecraft:tall_grass", "minecraft:stone_button"};
  BlockGrid grid;
  for (std::int64_t x = 0; x < 100; ++x) {
    for (std::int64_t y = 0; y < 8; ++y) {
      for (std::int64_t z = 0; z < 100; ++z) {
        // The hash scatters the blocks the same way in each run, without a random source. A cell
        // is special when h is a multiple of 13, and the quotient then picks the block: h = 39
        // gives 39 / 13 = 3 and so the red bed, while h = 40 gives stone.
        const auto h = static_cast<std::size_t>(hashCell({x, y, z}));
        grid.setBlock({x, y, z}, BlockID(h % 13 == 0 ? scattered[h / 13 % scattered.size()]
                                                     : std::string("minecraft:stone")));
      }
    }
  }
  // Guards the premise of the test: 100 * 8 * 100 = 80,000 cells must sit in a table of more than
  // 65536 slots. ASSERT stops here, so that a smaller table cannot let the comparison pass without
  // testing the split.
  ASSERT_GT(grid.blocks.capacity(), std::size_t{65536});
  const BlockGrid whole = orient(grid);
  const BlockGrid chunked = orient(grid, lastChunkFirst);
  EXPECT_EQ(chunked.blocks, whole.blocks);
  // Shows that orienting changed something; otherwise two untouched copies of the input would also
  // compare equal.
  EXPECT_FALSE(whole.blocks == grid.blocks);
}

// Orienting a whole grid gives each single cell exactly what its rule gives it, whether the
// neighbourhoods repeat (layers) or hardly ever do (scattered); the scattered grid is large enough
// for the orienter to stop remembering neighbourhoods part of the way through.
TEST(OrientationTest, WholeGridMatchesTheRulesCellByCell) {
  // Mixes bare states with ones that carry values of their own, such as a stair with a facing and
  // a wall with north=true. Doors, beds and tall plants are left out because they can write a
  // second cell, which a rule for one cell cannot predict.
  const std::vector<std::string> palette{"minecraft:stone",
                                         "minecraft:oak_stairs",
                                         "minecraft:oak_stairs[facing=east]",
                                         "minecraft:oak_fence",
                                         "minecraft:glass_pane",
                                         "minecraft:cobblestone_wall",
                                         "minecraft:stone_button",
                                         "minecraft:wall_torch",
                                         "minecraft:birch_fence_gate",
                                         "minecraft:oak_planks",
                                         "minecraft:cobblestone_wall[north=true]"};
  // Fills a box of edge by 8 by edge cells. The function passed in may return any index, since it
  // is reduced to the size of the palette.
  const auto check = [&palette](auto&& pick, std::int64_t edge) {
    BlockGrid grid;
    for (std::int64_t x = 0; x < edge; ++x) {
      for (std::int64_t y = 0; y < 8; ++y) {
        for (std::int64_t z = 0; z < edge; ++z) {
          grid.setBlock({x, y, z}, BlockID(palette[pick(x, y, z) % palette.size()]));
        }
      }
    }
    const BlockGrid oriented = orient(grid);
    std::size_t mismatches = 0;
    // The expected text is computed from the input grid and not from the oriented one, because the
    // pass gives its rules the input as well.
    for (auto [position, id] : grid.blocks) {
      std::string expected = id.raw();
      // Kinds without a case here, such as stone and planks, must keep their text.
      switch (classifyOrientationKind(id.raw())) {
        case OrientationKind::stair:
          expected = orientStairs(id.raw(), position, grid);
          break;
        case OrientationKind::button:
          expected = orientButton(id.raw(), position, grid);
          break;
        case OrientationKind::wallTorch:
          expected = orientWallTorch(id.raw(), position, grid);
          break;
        case OrientationKind::fence:
          expected = connectedFenceState(id.raw(), position, grid);
          break;
        case OrientationKind::fenceGate:
          expected = orientFenceGate(id.raw(), position, grid);
          break;
        case OrientationKind::wall:
          expected = orientWall(id.raw(), position, grid);
          break;
        case OrientationKind::bars:
          expected = orientBars(id.raw(), position, grid);
          break;
        default:
          break;
      }
      // Each difference is counted, but only the first four are printed, so that a broken rule
      // does not flood the log. The count rises only when the texts differ, because && skips its
      // right side otherwise.
      if (stateIn(oriented, position) != expected && ++mismatches < 5) {
        ADD_FAILURE() << stateIn(oriented, position) << " != " << expected;
      }
    }
    EXPECT_EQ(mismatches, 0U);
    // No kind in the palette adds or removes blocks.
    EXPECT_EQ(oriented.blocks.size(), grid.blocks.size());
  };
  // Layers: the index is y, plus 1 where x is a multiple of 3, and z plays no part. At y = 0 that
  // gives stone at x = 1 and oak stairs at x = 3. The highest index is 7 + 1 = 8, the fence gate.
  check([](std::int64_t x, std::int64_t y,
           std::int64_t) { return static_cast<std::size_t>(y + (x % 3 == 0)); },
        24);
  check(
      [](std::int64_t x, std::int64_t y, std::int64_t z) {
        // Gives 64 * 8 * 64 = 32,768 cells whose neighbours are practically unrelated, and reaches
        // the whole palette, including the last two entries that the layers leave out.
        return static_cast<std::size_t>(hashCell({x, y, z}));
      },
      64);
}

}  // namespace
}  // namespace Tessaria
