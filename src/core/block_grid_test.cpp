/*
 * Exercises the invariants of BlockGrid through setBlock and both fills, then the box of
 * BlockWorld. The cases follow blocks, bounds, block-entity entries and the loose-bounds flag
 * together, since one call can change several of them. Counting and throwing checks show when the
 * cancellable fill calls back and what it leaves behind when stopped. Entities are written
 * straight into the field, because the grid's operations never create them.
 */
#include "core/block_grid.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace Tessaria {
namespace {

// The length is given because the bytes contain zeros; without it the string would end after the
// first byte.
MinecraftBlockEntityData someEntity() { return {3700, std::string("\x0a\x00\x00\x00", 4), 1}; }

void expectBounds(const BlockGrid& grid, V3i min, V3i max) {
  EXPECT_EQ(grid.bounds.min, min);
  EXPECT_EQ(grid.bounds.max, max);
}

TEST(BlockGridTest, FreshGrid) {
  const BlockGrid grid;
  EXPECT_TRUE(grid.blocks.empty());
  EXPECT_TRUE(grid.blockEntities.empty());
  EXPECT_TRUE(grid.bounds.isEmpty());
  EXPECT_EQ(grid.bounds.min, AABBInt::empty().min);
  EXPECT_FALSE(grid.mayHaveLooseBounds);
}

TEST(BlockGridTest, AirIDs) {
  EXPECT_TRUE(isGridAir(BlockID("air")));
  EXPECT_TRUE(isGridAir(BlockID("cave_air")));
  EXPECT_TRUE(isGridAir(BlockID("minecraft:void_air")));
  // fromRaw adds no namespace, so this id stays "air" and matches none of the three full names,
  // while BlockID("air") above becomes "minecraft:air".
  EXPECT_FALSE(isGridAir(BlockID::fromRaw("air")));
  EXPECT_FALSE(isGridAir(BlockID("minecraft:air[x=1]")));
  EXPECT_FALSE(isGridAir(BlockID()));
}

TEST(BlockGridTest, SetAndRemove) {
  BlockGrid grid;
  grid.setBlock({0, 0, 0}, BlockID("minecraft:stone"));
  EXPECT_EQ(grid.blocks.size(), 1U);
  expectBounds(grid, {0, 0, 0}, {0, 0, 0});
  EXPECT_FALSE(grid.mayHaveLooseBounds);

  grid.setBlock({0, 0, 0}, BlockID("minecraft:cave_air"));
  EXPECT_TRUE(grid.blocks.empty());
  // Removal leaves the box as it was although the grid is now empty; the flag tells readers that
  // it may be too large.
  expectBounds(grid, {0, 0, 0}, {0, 0, 0});
  EXPECT_TRUE(grid.mayHaveLooseBounds);
}

TEST(BlockGridTest, AirAtAnEmptyCellOnlyDropsItsEntity) {
  BlockGrid grid;
  grid.blockEntities[{4, 5, 6}] = someEntity();
  grid.blockEntities[{1, 1, 1}] = someEntity();
  grid.setBlock({4, 5, 6}, BlockID("minecraft:air"));
  // No block was taken out, so the bounds are as exact as before and the flag stays false.
  EXPECT_FALSE(grid.mayHaveLooseBounds);
  EXPECT_FALSE(grid.blockEntities.contains({4, 5, 6}));
  EXPECT_TRUE(grid.blockEntities.contains({1, 1, 1}));
  EXPECT_TRUE(grid.bounds.isEmpty());
}

TEST(BlockGridTest, SettingABlockKeepsItsEntityAndReplacesTheBlock) {
  BlockGrid grid;
  grid.setBlock({2, 0, -3}, BlockID("chest[facing=north]"));
  grid.blockEntities[{2, 0, -3}] = someEntity();
  grid.setBlock({2, 0, -3}, BlockID("chest[facing=east]"));
  EXPECT_EQ(*grid.blocks.find({2, 0, -3}), BlockID("minecraft:chest[facing=east]"));
  EXPECT_EQ(*grid.blockEntities.find({2, 0, -3}), someEntity());
  grid.setBlock({2, 0, -3}, BlockID("void_air"));
  EXPECT_TRUE(grid.blockEntities.empty());
}

TEST(BlockGridTest, FillAndFillWithAir) {
  BlockGrid grid;
  grid.blockEntities[{1, 1, 1}] = someEntity();
  grid.fill({0, 0, 0}, {1, 1, 1}, BlockID("minecraft:stone"));
  EXPECT_EQ(grid.blocks.size(), 8U);
  expectBounds(grid, {0, 0, 0}, {1, 1, 1});
  EXPECT_TRUE(grid.blockEntities.contains({1, 1, 1}));
  grid.fill({0, 0, 0}, {1, 1, 1}, BlockID("minecraft:void_air"));
  // Filling with air is not a bulk removal: the eight stones stay, unlike with setBlock and an air
  // id.
  EXPECT_EQ(grid.blocks.size(), 8U);
  EXPECT_FALSE(grid.mayHaveLooseBounds);
  EXPECT_EQ(*grid.blocks.find({1, 0, 1}), BlockID("stone"));
}

TEST(BlockGridTest, FillAtTheLargestCoordinateEnds) {
  // A loop running while z <= max.z would never end here, since no int64 value exceeds the limit.
  // The box is 2 by 1 by 3 cells, hence six blocks.
  constexpr auto top = std::numeric_limits<std::int64_t>::max();
  BlockGrid grid;
  grid.fill({top - 1, top, top - 2}, {top, top, top}, BlockID("stone"));
  EXPECT_EQ(grid.blocks.size(), 6U);
  expectBounds(grid, {top - 1, top, top - 2}, {top, top, top});
}

struct CheckCase {
  std::int64_t zMin;
  std::int64_t zMax;
  int expectedChecks;
};

TEST(BlockGridTest, FillCheckingCancellationChecksEvery256thZ) {
  // The expected count is one check up front plus one for each multiple of 256 in the range:
  // 0..512 meets 0, 256 and 512, giving 4. The range 1..255 meets none, and z = 0 counts as a
  // multiple.
  const CheckCase cases[] = {
      {250, 260, 2},                              // before anything, then at z = 256
      {1, 255, 1},   {0, 0, 2}, {-300, -200, 2},  // z = -256
      {0, 512, 4},
  };
  for (const auto& c : cases) {
    BlockGrid grid;
    int checks = 0;
    grid.fillCheckingCancellation({0, 0, c.zMin}, {0, 0, c.zMax}, BlockID("stone"),
                                  [&] { ++checks; });
    EXPECT_EQ(checks, c.expectedChecks) << c.zMin << ".." << c.zMax;
    EXPECT_EQ(grid.blocks.size(), static_cast<std::size_t>(c.zMax - c.zMin + 1));
  }
  // Two rows of x: the check runs again in each.
  BlockGrid grid;
  int checks = 0;
  grid.fillCheckingCancellation({0, 0, 250}, {1, 0, 260}, BlockID("stone"), [&] { ++checks; });
  // One check before the loops and one at z = 256 in each of the two x rows.
  EXPECT_EQ(checks, 3);
}

TEST(BlockGridTest, FailingCheckStopsTheFill) {
  // Air is included because the first check runs before the early return for air, so even a fill
  // that would do nothing can be stopped.
  for (const char* id : {"minecraft:stone", "minecraft:air"}) {
    BlockGrid grid;
    EXPECT_THROW(grid.fillCheckingCancellation({0, 0, 0}, {3, 3, 3}, BlockID(id),
                                               [] { throw std::runtime_error("stop"); }),
                 std::runtime_error);
    EXPECT_TRUE(grid.blocks.empty());
    EXPECT_TRUE(grid.bounds.isEmpty());
  }
  // Failing at the second check keeps the cells set before it, with bounds around exactly them.
  BlockGrid grid;
  int checks = 0;
  EXPECT_THROW(grid.fillCheckingCancellation({0, 0, 250}, {0, 0, 260}, BlockID("stone"),
                                             [&] {
                                               // The first call comes before any cell, the second
                                               // at z = 256 before that cell is stored, so z = 250
                                               // to 255 remain: six blocks.
                                               if (++checks == 2) throw std::runtime_error("stop");
                                             }),
               std::runtime_error);
  EXPECT_EQ(grid.blocks.size(), 6U);
  expectBounds(grid, {0, 0, 250}, {0, 0, 255});
}

TEST(BlockWorldTest, Bounds) {
  EXPECT_TRUE(BlockWorld(CellSet{}).bounds.isEmpty());
  EXPECT_EQ(BlockWorld(CellSet{}).bounds.min, AABBInt::empty().min);
  // The box is taken per axis, so its corners need not be cells: the minimum takes x and z from
  // the second cell and y from the first.
  const BlockWorld world(CellSet{{1, 2, 3}, {-1, 5, 0}});
  EXPECT_EQ(world.solid.size(), 2U);
  EXPECT_EQ(world.bounds.min, (V3i{-1, 2, 0}));
  EXPECT_EQ(world.bounds.max, (V3i{1, 5, 3}));
}

}  // namespace
}  // namespace Tessaria
