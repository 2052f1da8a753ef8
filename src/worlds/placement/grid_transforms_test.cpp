/*
 * Runs the grid transforms on small hand-built grids whose results can be worked out on paper.
 * Most cells go in through setBlock or fill; a few go straight into the block map, so that the
 * grid stores air cells. Results are read back by cell, bounds and cell count, and the block
 * entities' turn counts are followed through moves and turns.
 */
#include "worlds/placement/grid_transforms.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Tessaria {
namespace {

BlockGrid gridOf(const std::vector<std::pair<V3i, std::string>>& cells) {
  BlockGrid grid;
  for (const auto& [p, state] : cells) grid.setBlock(p, BlockID(state));
  return grid;
}

// A cell the grid does not hold reads as the empty string, so a wrong position shows up as a
// failed comparison and not as a null dereference.
std::string at(const BlockGrid& grid, V3i p) {
  const BlockID* found = grid.blocks.find(p);
  return found == nullptr ? "" : found->raw();
}

// Only the turn count differs between tests; it is the value they follow through a transform.
MinecraftBlockEntityData entity(std::int64_t turns) {
  MinecraftBlockEntityData data;
  data.dataVersion = 3700;
  data.nbt = "x";
  data.rotationQuarterTurns = turns;
  return data;
}

TEST(GridTransformsTest, Translation) {
  // A zero move keeps the grid as it is, loose bounds included.
  BlockGrid loose = gridOf({{{0, 0, 0}, "minecraft:stone"}, {{5, 0, 0}, "minecraft:stone"}});
  // Air over the end cell leaves bounds that may reach further than the cells. Without this the
  // zero move would have no loose flag to keep.
  loose.setBlock({5, 0, 0}, BlockID("minecraft:air"));
  ASSERT_TRUE(loose.mayHaveLooseBounds);
  const BlockGrid same = translatedGrid(loose, {0, 0, 0});
  EXPECT_TRUE(same.mayHaveLooseBounds);
  EXPECT_EQ(same.bounds.max, loose.bounds.max);

  // A real move tightens the bounds, drops air cells and carries block entities.
  BlockGrid grid = gridOf({{{0, 0, 0}, "minecraft:chest[facing=north]"}, {{2, 1, 0}, "minecraft:stone"}});
  grid.blocks.insertOrAssign({9, 9, 9}, BlockID("minecraft:air"));  // written past setBlock
  // The direct insert leaves the bounds alone, so they are stretched by hand. The maximum expected
  // below comes from the stone, (2, 1, 0) + (10, -1, 3) = (12, 0, 3); stale bounds would give (19,
  // 8, 12).
  grid.bounds.include({9, 9, 9});
  grid.blockEntities.insertOrAssign({0, 0, 0}, entity(2));
  const BlockGrid moved = translatedGrid(grid, {10, -1, 3});
  EXPECT_EQ(moved.blocks.size(), 2u);
  EXPECT_EQ(at(moved, {10, -1, 3}), "minecraft:chest[facing=north]");
  EXPECT_EQ(moved.bounds.min, (V3i{10, -1, 3}));
  EXPECT_EQ(moved.bounds.max, (V3i{12, 0, 3}));
  ASSERT_NE(moved.blockEntities.find({10, -1, 3}), nullptr);
  EXPECT_EQ(moved.blockEntities.find({10, -1, 3})->rotationQuarterTurns, 2);
  EXPECT_FALSE(moved.mayHaveLooseBounds);
}

TEST(GridTransformsTest, QuarterTurnsMoveCellsAndTurnStates) {
  const BlockGrid row = gridOf({{{0, 0, 0}, "minecraft:stone"},
                                {{1, 0, 0}, "minecraft:oak_stairs[facing=north,half=bottom,shape=straight]"},
                                {{2, 0, 0}, "minecraft:red_bed[facing=north,occupied=false,part=head]"}});
  // (x, z) goes to (-z, x), so the cells at x 1 and 2 land at z 1 and 2. The minimum is already 0
  // and no shift is needed.
  const BlockGrid once = rotatedGrid(row, 1);
  EXPECT_EQ(once.bounds.min, (V3i{0, 0, 0}));
  EXPECT_EQ(once.bounds.max, (V3i{0, 0, 2}));
  EXPECT_EQ(at(once, {0, 0, 0}), "minecraft:stone");
  EXPECT_EQ(at(once, {0, 0, 1}), "minecraft:oak_stairs[facing=east,half=bottom,shape=straight]");
  EXPECT_EQ(at(once, {0, 0, 2}), "minecraft:red_bed[facing=east,occupied=false,part=head]");

  const BlockGrid door = gridOf({{{4, 0, 7}, "minecraft:oak_door[facing=west,half=lower,hinge=left,open=false,powered=false]"},
                                 {{4, 1, 7}, "minecraft:oak_door[facing=west,half=upper,hinge=left,open=false,powered=false]"}});
  // Two turns send (4, 7) to (-4, -7), and the shift brings that column to (0, 0). Heights are
  // kept, so the two halves stay on top of each other.
  const BlockGrid half = rotatedGrid(door, 2);
  EXPECT_EQ(at(half, {0, 0, 0}), "minecraft:oak_door[facing=east,half=lower,hinge=left,open=false,powered=false]");
  EXPECT_EQ(at(half, {0, 1, 0}), "minecraft:oak_door[facing=east,half=upper,hinge=left,open=false,powered=false]");

  // -1 is three turns; zero turns and empty grids come back unchanged.
  const BlockGrid back = rotatedGrid(row, -1);
  // Three turns send (x, z) to (z, -x): the row runs from z 0 to -2, is shifted by 2, and the
  // stone that was first ends at z 2.
  EXPECT_EQ(at(back, {0, 0, 2}), "minecraft:stone");
  EXPECT_EQ(at(rotatedGrid(row, 4), {2, 0, 0}), at(row, {2, 0, 0}));
  EXPECT_TRUE(rotatedGrid(BlockGrid{}, 1).blocks.empty());
}

TEST(GridTransformsTest, FourTurnsReturnToStart) {
  // The minimum corner has to be the origin here, because a turn shifts its result there; a grid
  // standing elsewhere would not come back to its own cells.
  BlockGrid grid = gridOf({{{0, 0, 0}, "minecraft:stone"},
                           {{2, 1, 0}, "minecraft:furnace[facing=south,lit=false]"},
                           {{1, 0, 3}, "minecraft:glass"}});
  grid.blockEntities.insertOrAssign({2, 1, 0}, entity(1));
  BlockGrid turned = grid;
  for (int i = 0; i < 4; ++i) turned = rotatedGrid(turned, 1);
  EXPECT_EQ(turned.blocks.size(), grid.blocks.size());
  for (const auto [p, block] : grid.blocks) EXPECT_EQ(at(turned, p), block.raw());
  ASSERT_NE(turned.blockEntities.find({2, 1, 0}), nullptr);
  // Four advances from 1 must give 1 again, so the count wraps at four and does not grow to 5.
  EXPECT_EQ(turned.blockEntities.find({2, 1, 0})->rotationQuarterTurns, 1);
}

TEST(GridTransformsTest, VisibleShell) {
  BlockGrid cube;
  cube.fill({0, 0, 0}, {2, 2, 2}, BlockID("minecraft:stone"));
  cube.blockEntities.insertOrAssign({0, 0, 0}, entity(0));
  const BlockGrid shell = visibleShell(cube);
  // 3 × 3 × 3 = 27 cells, less the centre, the one cell with all six neighbours inside.
  EXPECT_EQ(shell.blocks.size(), 26u);
  EXPECT_FALSE(shell.blocks.contains({1, 1, 1}));
  EXPECT_TRUE(shell.blockEntities.empty());

  const BlockGrid single = gridOf({{{4, 4, 4}, "minecraft:stone"}});
  EXPECT_EQ(visibleShell(single).blocks.size(), 1u);

  // Only air cells (written past setBlock): the shell would be empty, so the source comes back.
  BlockGrid airOnly;
  airOnly.blocks.insertOrAssign({0, 0, 0}, BlockID("minecraft:air"));
  EXPECT_EQ(visibleShell(airOnly).blocks.size(), 1u);
}

TEST(GridTransformsTest, LightweightGridIsTheShellAtTheOrigin) {
  BlockGrid model;
  model.fill({10, 20, 30}, {12, 22, 32}, BlockID("minecraft:stone"));
  model.blockEntities.insertOrAssign({10, 20, 30}, entity(0));
  const BlockGrid light = lightweightPlacementGrid(model);
  // The model's corner (10, 20, 30) is subtracted, so the far corner (12, 22, 32) becomes (2, 2,
  // 2).
  EXPECT_EQ(light.bounds.min, (V3i{0, 0, 0}));
  EXPECT_EQ(light.bounds.max, (V3i{2, 2, 2}));
  EXPECT_EQ(light.blocks.size(), 26u);
  EXPECT_TRUE(light.blockEntities.empty());
}

}  // namespace
}  // namespace Tessaria
