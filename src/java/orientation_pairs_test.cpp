/*
 * Checks the two-cell rules in two ways: by orienting a whole small grid and reading the cells
 * back, and by calling single rules with a position and a grid. Whole state texts are compared, so
 * key order is tested along with the values. Facing results are indices, 0 north, 1 east, 2 south
 * and 3 west.
 */
#include "java/orientation_pairs.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "java/orientation.hpp"
#include "java/orientation_test_support.hpp"

namespace Tessaria {
namespace {

using namespace BlockStateAutoOrienter;

using TestingSupport::gridOf;
using TestingSupport::stateIn;

// With one block the bounds have equal min and max, so the first face test, z against min, already
// answers north. The hinge is left because no oak door stands to the west.
TEST(OrientationPairsTest, LoneDoorFacesOutOfTheGridWithItsUpperHalfAbove) {
  const BlockGrid oriented = orient(gridOf({{{0, 0, 0}, "minecraft:oak_door"}}));
  EXPECT_EQ(stateIn(oriented, {0, 0, 0}),
            "minecraft:oak_door[facing=north,half=lower,hinge=left,open=false,powered=false]");
  EXPECT_EQ(stateIn(oriented, {0, 1, 0}),
            "minecraft:oak_door[facing=north,half=upper,hinge=left,open=false,powered=false]");
  // The new upper half must be counted once and must stretch the bounds from y 0 to y 1, with the
  // bounds still exact afterwards.
  EXPECT_EQ(oriented.blocks.size(), 2U);
  EXPECT_EQ(oriented.bounds.max, (V3i{0, 1, 0}));
  EXPECT_FALSE(oriented.mayHaveLooseBounds);
}

// The cell at y 4 is empty, yet the half value alone makes it the anchor. The passed state then
// serves as the base, and its half=upper must turn into half=lower for the cell below.
TEST(OrientationPairsTest, UpperDoorHalfAnchorsBelowAndBuildsTheLowerHalf) {
  const BlockGrid grid = gridOf({{{0, 5, 0}, "minecraft:oak_door[half=upper]"}});
  EXPECT_EQ(lowerHalfPosition("minecraft:oak_door[half=upper]", {0, 5, 0}, grid), (V3i{0, 4, 0}));
  const BlockGrid oriented = orient(grid);
  // The key half stays in front because the given text had it; the added keys follow it.
  EXPECT_EQ(stateIn(oriented, {0, 4, 0}),
            "minecraft:oak_door[half=lower,facing=north,hinge=left,open=false,powered=false]");
  EXPECT_EQ(stateIn(oriented, {0, 5, 0}),
            "minecraft:oak_door[half=upper,facing=north,hinge=left,open=false,powered=false]");
  // Building downwards has to lower the minimum of the bounds from y 5 to y 4.
  EXPECT_EQ(oriented.bounds.min, (V3i{0, 4, 0}));
}

TEST(OrientationPairsTest, StackedDoorsFormOnePairAndCompleteBothCells) {
  const BlockGrid grid = gridOf({{{0, 0, 0}, "minecraft:oak_door[open=true]"},
                                 {{0, 1, 0}, "minecraft:oak_door[hinge=right]"}});
  // Neither door names its half, so the same block underneath makes y 0 the anchor.
  EXPECT_EQ(lowerHalfPosition("minecraft:oak_door[hinge=right]", {0, 1, 0}, grid), (V3i{0, 0, 0}));
  const BlockGrid oriented = orient(grid);
  // The upper cell's hinge reaches the lower half; the lower's open state reaches the upper one.
  EXPECT_EQ(stateIn(oriented, {0, 0, 0}),
            "minecraft:oak_door[open=true,facing=north,half=lower,hinge=right,powered=false]");
  // The upper cell keeps its own key order, so hinge comes first here while open comes first
  // below.
  EXPECT_EQ(stateIn(oriented, {0, 1, 0}),
            "minecraft:oak_door[hinge=right,facing=north,half=upper,open=true,powered=false]");
  // A third cell would mean that the upper door had been taken for a lower half of its own.
  EXPECT_EQ(oriented.blocks.size(), 2U);
}

// Three reasons to stay in place: the oak door below is marked as an upper half, the state itself
// says lower, and the block below is a birch door and not an oak one.
TEST(OrientationPairsTest, LowerHalfPositionStopsAtTheTopOfAnotherPair) {
  const BlockGrid grid = gridOf({{{0, 0, 0}, "minecraft:oak_door[half=upper]"},
                                 {{0, 1, 0}, "minecraft:oak_door"},
                                 {{0, 3, 0}, "minecraft:birch_door"}});
  EXPECT_EQ(lowerHalfPosition("minecraft:oak_door", {0, 1, 0}, grid), (V3i{0, 1, 0}));
  EXPECT_EQ(lowerHalfPosition("minecraft:oak_door[half=lower]", {0, 1, 0}, grid), (V3i{0, 1, 0}));
  EXPECT_EQ(lowerHalfPosition("minecraft:oak_door", {0, 4, 0}, grid), (V3i{0, 4, 0}));
}

TEST(OrientationPairsTest, HingeTurnsRightBesideTheSameDoor) {
  const BlockGrid grid = gridOf({{{0, 0, 0}, "minecraft:oak_door[facing=north]"},
                                 {{-1, 0, 0}, "minecraft:oak_door[facing=north]"}});
  // The neighbour at x -1 is the cell tested for a north-facing door, so the hinge becomes right.
  const PairStates halves = doorHalves("minecraft:oak_door[facing=north]", {0, 0, 0}, grid);
  EXPECT_EQ(halves.first,
            "minecraft:oak_door[facing=north,half=lower,hinge=right,open=false,powered=false]");
  // East- and west-facing doors test their northern neighbour instead.
  const BlockGrid eastGrid =
      gridOf({{{0, 0, 0}, "minecraft:oak_door[facing=east]"}, {{0, 0, -1}, "minecraft:oak_door"}});
  EXPECT_EQ(doorHalves("minecraft:oak_door[facing=east]", {0, 0, 0}, eastGrid).first,
            "minecraft:oak_door[facing=east,half=lower,hinge=right,open=false,powered=false]");
}

TEST(OrientationPairsTest, DoorFacingFollowsBoundsThenSupports) {
  // Cells above the door's layer widen the bounds without touching the door's neighbours.
  const auto insideGrid = [](std::vector<V3i> supports) {
    // The bounds run from 0 to 2 in x and z, so the door at x 1, z 1 touches no face and the
    // supports get to decide.
    BlockGrid grid = gridOf({{{1, 0, 1}, "minecraft:oak_door"},
                             {{0, 5, 0}, "minecraft:stone"},
                             {{2, 5, 2}, "minecraft:stone"}});
    for (const V3i& cell : supports) grid.setBlock(cell, BlockID("minecraft:stone"));
    return grid;
  };
  // The labels are printed on failure and tell the cases apart. They cover the opposite pairs,
  // three corners, a single side and no support.
  const struct {
    const char* label;
    std::vector<V3i> supports;
    std::int64_t expected;
  } cases[] = {
      {"no supports", {}, 0},
      {"north and south", {{1, 0, 0}, {1, 0, 2}}, 1},
      {"east and west", {{0, 0, 1}, {2, 0, 1}}, 0},
      {"south only", {{1, 0, 2}}, 1},
      {"east and south", {{2, 0, 1}, {1, 0, 2}}, 1},
      {"west and south", {{0, 0, 1}, {1, 0, 2}}, 2},
      {"west and north", {{0, 0, 1}, {1, 0, 0}}, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(doorFacingIndex("minecraft:oak_door", {1, 0, 1}, insideGrid(c.supports)), c.expected)
        << c.label;
  }
  // Here x runs from -1 to 1 and z from 0 to 2. Both doors have z 1, which is on no z face, so the
  // x faces decide. The doors are two cells apart and so are not neighbours of each other.
  const BlockGrid row = gridOf({{{0, 0, 0}, "minecraft:stone"},
                                {{0, 0, 2}, "minecraft:stone"},
                                {{-1, 0, 1}, "minecraft:oak_door"},
                                {{1, 0, 1}, "minecraft:oak_door"}});
  EXPECT_EQ(doorFacingIndex("minecraft:oak_door", {-1, 0, 1}, row), 3);
  EXPECT_EQ(doorFacingIndex("minecraft:oak_door", {1, 0, 1}, row), 1);
}

TEST(OrientationPairsTest, BedsLieAlongTheGridAndPlaceTheirHead) {
  const BlockGrid longGrid = gridOf({{{0, 0, 0}, "minecraft:stone"},
                                     {{2, 0, 0}, "minecraft:red_bed"},
                                     {{4, 0, 0}, "minecraft:stone"}});
  // The spans are 4 in x and 0 in z, so the bed faces east and its head goes to x 3.
  const BlockGrid oriented = orient(longGrid);
  EXPECT_EQ(stateIn(oriented, {2, 0, 0}),
            "minecraft:red_bed[facing=east,occupied=false,part=foot]");
  EXPECT_EQ(stateIn(oriented, {3, 0, 0}),
            "minecraft:red_bed[facing=east,occupied=false,part=head]");

  // Both spans are 0 and the tie goes to north, which puts the head at z -1, outside the original
  // bounds.
  const BlockGrid alone = orient(gridOf({{{0, 0, 0}, "minecraft:red_bed"}}));
  EXPECT_EQ(stateIn(alone, {0, 0, 0}), "minecraft:red_bed[facing=north,occupied=false,part=foot]");
  EXPECT_EQ(stateIn(alone, {0, 0, -1}), "minecraft:red_bed[facing=north,occupied=false,part=head]");
}

TEST(OrientationPairsTest, BedFootPositionAndFacing) {
  const BlockGrid grid = gridOf({{{0, 0, 0}, "minecraft:red_bed[facing=east,part=head]"},
                                 {{5, 0, 0}, "minecraft:red_bed[part=foot]"},
                                 {{5, 0, 1}, "minecraft:red_bed"}});
  // Nothing is stored at x -1; a head answers with the cell behind it regardless.
  EXPECT_EQ(bedFootPosition("minecraft:red_bed[facing=east,part=head]", {0, 0, 0}, 1, grid),
            (V3i{-1, 0, 0}));
  // A foot of the same bed behind the cell makes that cell the anchor.
  EXPECT_EQ(bedFootPosition("minecraft:red_bed", {5, 0, 1}, 2, grid), (V3i{5, 0, 0}));
  // With facing north the cell behind is z 2, which is empty, so the bed is its own foot.
  EXPECT_EQ(bedFootPosition("minecraft:red_bed", {5, 0, 1}, 0, grid), (V3i{5, 0, 1}));
  // The bed's own facing answers first, so the position outside the grid does not matter.
  EXPECT_EQ(bedFacingIndex("minecraft:red_bed[facing=west]", {9, 9, 9}, grid), 3);
  // The neighbour at z 0 is the same bed with facing=east, and it answers before the spans are
  // compared.
  EXPECT_EQ(bedFacingIndex("minecraft:red_bed", {0, 0, 1}, grid), 1);
  // An empty grid has no sides to compare and falls back to north.
  EXPECT_EQ(bedFacingIndex("minecraft:red_bed", {0, 0, 0}, BlockGrid{}), 0);
}

TEST(OrientationPairsTest, DoublePlants) {
  // The pitcher crop cases mark the limit between age 2 and age 3, and show that a half counts at
  // age 1. A missing or unreadable age does not count.
  const std::vector<std::pair<std::string, bool>> cases{
      {"minecraft:tall_grass", true},
      {"minecraft:pitcher_plant", true},
      {"minecraft:pitcher_crop[age=2]", false},
      {"minecraft:pitcher_crop[age=3]", true},
      {"minecraft:pitcher_crop", false},
      {"minecraft:pitcher_crop[age=x]", false},
      {"minecraft:pitcher_crop[age=1,half=upper]", true},
      {"mod:tall_grass", false},
      {"minecraft:short_grass", false},
  };
  for (const auto& [state, expected] : cases) EXPECT_EQ(isDoublePlant(state), expected) << state;

  const BlockGrid grass = orient(gridOf({{{0, 0, 0}, "minecraft:tall_grass"}}));
  EXPECT_EQ(stateIn(grass, {0, 0, 0}), "minecraft:tall_grass[half=lower]");
  EXPECT_EQ(stateIn(grass, {0, 1, 0}), "minecraft:tall_grass[half=upper]");

  const BlockGrid dripleaf = orient(gridOf({{{0, 0, 0}, "minecraft:small_dripleaf"}}));
  EXPECT_EQ(stateIn(dripleaf, {0, 0, 0}), "minecraft:small_dripleaf[facing=north,half=lower]");
  EXPECT_EQ(stateIn(dripleaf, {0, 1, 0}), "minecraft:small_dripleaf[facing=north,half=upper]");

  const BlockGrid stacked =
      gridOf({{{0, 0, 0}, "minecraft:small_dripleaf"},
              {{0, 1, 0}, "minecraft:small_dripleaf[facing=east,waterlogged=true]"}});
  // The lower dripleaf has no properties, so facing=east comes from the upper cell and the north
  // default is not used. The second text follows the upper cell's order and puts half last.
  const PairStates halves = doublePlantHalves("minecraft:small_dripleaf", {0, 0, 0}, stacked);
  EXPECT_EQ(halves.first, "minecraft:small_dripleaf[facing=east,half=lower,waterlogged=true]");
  EXPECT_EQ(halves.second, "minecraft:small_dripleaf[facing=east,waterlogged=true,half=upper]");
}

TEST(OrientationPairsTest, PlaceTwoBlockHalfNeverReplacesAnotherBlockOrHalf) {
  // The column holds a different block, the other half of the same door, and a door with no half,
  // which are refused, refused and completed in turn.
  BlockGrid grid = gridOf({{{0, 0, 0}, "minecraft:stone"},
                           {{0, 1, 0}, "minecraft:oak_door[half=lower]"},
                           {{0, 2, 0}, "minecraft:oak_door[open=true]"},
                           {{0, 3, 0}, "minecraft:air"}});
  const std::string upper = "minecraft:oak_door[facing=north,half=upper,open=false]";
  placeTwoBlockHalf(upper, {0, 0, 0}, "half", grid);
  placeTwoBlockHalf(upper, {0, 1, 0}, "half", grid);
  placeTwoBlockHalf(upper, {0, 2, 0}, "half", grid);
  // No block is stored at y 4, so the text is written there unchanged.
  placeTwoBlockHalf(upper, {0, 4, 0}, "half", grid);
  EXPECT_EQ(stateIn(grid, {0, 0, 0}), "minecraft:stone");
  EXPECT_EQ(stateIn(grid, {0, 1, 0}), "minecraft:oak_door[half=lower]");
  // A same block without its own half is completed, its own values winning.
  EXPECT_EQ(stateIn(grid, {0, 2, 0}), "minecraft:oak_door[open=true,facing=north,half=upper]");
  EXPECT_EQ(stateIn(grid, {0, 4, 0}), upper);

  // The upper cell of a door that holds a stone keeps it.
  const BlockGrid capped =
      orient(gridOf({{{0, 0, 0}, "minecraft:oak_door"}, {{0, 1, 0}, "minecraft:stone"}}));
  EXPECT_EQ(stateIn(capped, {0, 1, 0}), "minecraft:stone");
  EXPECT_EQ(capped.blocks.size(), 2U);
}

}  // namespace
}  // namespace Tessaria
