/*
 * Pins down how block states are sorted into orientation kinds and how orient completes the states
 * of a whole grid. Each grid test builds a small grid with gridOf, passes it through orient and
 * reads single cells back with stateIn, comparing full state texts, so property order and default
 * values are part of what is checked. The later tests cover blocks of two halves, where completing
 * one block can add a cell, grow the bounds or meet a cell that is already taken.
 */
#include "core/java/orientation.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/java/orientation_test_support.hpp"

namespace tessaria::BlockStateAutoOrienter {
namespace {

using testing_support::gridOf;
using testing_support::stateIn;

// The cases include near misses that a plain search in the name would get wrong: a trapdoor is no
// door, a wall sign is no wall, a fence gate is not a fence, and a standing torch is not a wall
// torch. The namespace does not decide the kind, as the mod stairs and the torch without a
// namespace show, but a property can: pitcher_crop is plain at age 1 and a plant at age 4.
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
  // The bounds hold a cell although the grid has no blocks. With nothing to measure, both the
  // bounds and the loose flag must come back as they were.
  grid.bounds.include({3, 3, 3});
  grid.mayHaveLooseBounds = true;
  const BlockGrid oriented = orient(grid);
  EXPECT_TRUE(oriented.blocks.empty());
  EXPECT_EQ(oriented.bounds.min, (V3i{3, 3, 3}));
  EXPECT_TRUE(oriented.mayHaveLooseBounds);
}

TEST(OrientationTest, PlainGridKeepsItsBlocksAndTightensLooseBounds) {
  BlockGrid grid = gridOf({{{0, 0, 0}, "minecraft:stone"},
                           {{1, 0, 0}, "minecraft:acacia_trapdoor"},
                           {{2, 0, 0}, "minecraft:lever"},
                           {{3, 0, 0}, "minecraft:oak_sign"}});
  // No block stands at (9, 9, 9), so the bounds are now wider than the blocks. While the flag is
  // false they are taken at their word and kept.
  grid.bounds.include({9, 9, 9});
  const BlockGrid untouched = orient(grid);
  EXPECT_EQ(untouched.blocks, grid.blocks);
  EXPECT_EQ(untouched.bounds.max, (V3i{9, 9, 9}));
  EXPECT_FALSE(untouched.mayHaveLooseBounds);

  // With the flag set, the same grid has its bounds measured again from its blocks, which end at x
  // = 3, and the flag is cleared in the result.
  grid.mayHaveLooseBounds = true;
  const BlockGrid tightened = orient(grid);
  EXPECT_EQ(tightened.blocks, grid.blocks);
  EXPECT_EQ(tightened.bounds.min, (V3i{0, 0, 0}));
  EXPECT_EQ(tightened.bounds.max, (V3i{3, 0, 0}));
  EXPECT_FALSE(tightened.mayHaveLooseBounds);
}

// The stone south of the first stair turns it to face south. The second stair has only the first
// one beside it and must get the same facing whichever of the two is handled first, so results
// cannot depend on the order of the blocks.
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

// The blocks stand ten cells apart, so none has a neighbour and each shows its kind's defaults.
// The torch also gains the default namespace, while the trapdoor, being plain, keeps its text
// without any properties.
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

// The door stands at y = 1, the top layer of the input. Its added upper half lies at y = 2,
// outside the old bounds, so max.y must rise from 1 to 2.
TEST(OrientationTest, DoorAtTheTopLayerGrowsTheBounds) {
  const BlockGrid oriented =
      orient(gridOf({{{0, 0, 0}, "minecraft:stone"}, {{0, 1, 1}, "minecraft:spruce_door"}}));
  EXPECT_EQ(stateIn(oriented, {0, 2, 1}),
            "minecraft:spruce_door[facing=south,half=upper,hinge=left,open=false,powered=false]");
  EXPECT_EQ(oriented.bounds.max, (V3i{0, 2, 1}));
}

// The stair occupies the cell where the upper half would go. It is kept and still gets its own
// properties, the door is completed as a lower half alone, and the count stays at two blocks.
TEST(OrientationTest, DoorUnderAStairKeepsTheOrientedStair) {
  const BlockGrid oriented =
      orient(gridOf({{{0, 0, 0}, "minecraft:oak_door"}, {{0, 1, 0}, "minecraft:oak_stairs"}}));
  EXPECT_EQ(stateIn(oriented, {0, 1, 0}),
            "minecraft:oak_stairs[facing=north,half=bottom,shape=straight,waterlogged=false]");
  EXPECT_EQ(stateIn(oriented, {0, 0, 0}),
            "minecraft:oak_door[facing=north,half=lower,hinge=left,open=false,powered=false]");
  EXPECT_EQ(oriented.blocks.size(), 2U);
}

TEST(OrientationTest, EarlierPairsKeepTheCellsTheyClaim) {
  // The door's upper half takes the cell above it before the plant pass sees it.
  const BlockGrid oriented = orient(
      gridOf({{{0, 0, 0}, "minecraft:oak_door"}, {{0, 2, 0}, "minecraft:tall_grass[half=upper]"}}));
  EXPECT_EQ(stateIn(oriented, {0, 1, 0}),
            "minecraft:oak_door[facing=north,half=upper,hinge=left,open=false,powered=false]");
  // The grass is an upper half whose lower half would belong at y = 1, which the door now holds.
  // It stays as written, and the third block is the door's upper half.
  EXPECT_EQ(stateIn(oriented, {0, 2, 0}), "minecraft:tall_grass[half=upper]");
  EXPECT_EQ(oriented.blocks.size(), 3U);
}

}  // namespace
}  // namespace tessaria::BlockStateAutoOrienter
