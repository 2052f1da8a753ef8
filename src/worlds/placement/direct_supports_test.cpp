#include "worlds/placement/direct_supports.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <stop_token>

#include "platform/cancellation.hpp"
#include "support/direct_terrain.hpp"

namespace Tessaria {
namespace {

using TestingSupport::blockBox;
using TestingSupport::DirectTerrain;

const AABBInt area = blockBox({-16, 0, -16}, {31, 0, 31});

BlockGrid oneCellModel() {
  BlockGrid model;
  model.setBlock({0, 0, 0}, BlockID("minecraft:stone"));
  return model;
}

std::vector<std::int64_t> supportHeights(const BlockGrid& grid, std::int64_t x, std::int64_t z) {
  std::vector<std::int64_t> heights;
  for (const auto [p, block] : grid.blocks) {
    if (p.x == x && p.z == z) heights.push_back(p.y);
  }
  std::sort(heights.begin(), heights.end());
  return heights;
}

TEST(DirectSupportsTest, PlacedColumnsFollowTheTurn) {
  const AABBInt bounds = blockBox({0, 0, 0}, {3, 5, 1});
  const V3i origin{10, 70, -5};
  EXPECT_EQ(placedSupportColumn({3, 0}, bounds, 1, origin), (V2i{11, -2}));
  EXPECT_EQ(placedSupportColumn({3, 0}, bounds, 2, origin), (V2i{10, -4}));
  EXPECT_EQ(placedSupportColumn({3, 0}, bounds, 3, origin), (V2i{10, -5}));
  EXPECT_EQ(placedSupportColumn({3, 0}, bounds, 0, origin), (V2i{13, -5}));
}

TEST(DirectSupportsTest, ColumnsFromLoadedTerrain) {
  DirectTerrain terrain;
  terrain.set(0, 64, 0, "minecraft:grass_block[snowy=false]");  // land under (0, 0)
  for (std::int64_t y = 55; y <= 62; ++y) terrain.set(1, y, 0, "minecraft:water[level=0]");
  terrain.set(1, 54, 0, "minecraft:sand");                        // water over sand under (1, 0)
  for (std::int64_t y = -64; y <= 62; ++y) terrain.set(2, y, 0, "minecraft:water[level=0]");
  terrain.set(3, 67, 0, "minecraft:stone");                       // touches the model under (3, 0)
  const V3i player{0, 63, 0};
  const auto world = terrain.data(area, player);
  BlockGrid model;
  for (std::int64_t x = 0; x <= 4; ++x) model.setBlock({x, 0, 0}, BlockID("minecraft:stone"));
  model.setBlock({40, 0, 0}, BlockID("minecraft:stone"));  // over a chunk that is not loaded

  // The lowest layer at local y 5.
  const DirectSupportBuild build = buildDirectSupports(world, model, std::nullopt, {0, 5, 0}, 0);
  EXPECT_EQ(build.bottomColumns.size(), 6u);
  EXPECT_EQ(build.profiles.at({0, 0}), (SupportColumnProfile{1, 1, BlockID("minecraft:dirt"), false}));
  EXPECT_EQ(supportHeights(build.supportGrid, 0, 0), (std::vector<std::int64_t>{2, 3, 4}));
  EXPECT_EQ(*build.supportGrid.blocks.find({0, 2, 0}), BlockID("minecraft:dirt"));

  const SupportColumnProfile& stilt = build.profiles.at({1, 0});
  EXPECT_EQ(stilt.surfaceY, 62 - 63);
  EXPECT_EQ(stilt.anchorY, 54 - 63);
  EXPECT_TRUE(stilt.usesWoodStilt);
  EXPECT_EQ(stilt.fillBlockID, stiltLogBlock(1, 0));
  EXPECT_EQ(supportHeights(build.supportGrid, 1, 0).size(), 13u);  // -8 up to 4

  EXPECT_FALSE(build.profiles.contains({2, 0}));  // water down to the bottom: no ground, no support
  EXPECT_TRUE(build.profiles.contains({3, 0}));   // the anchor touches the model: no cells
  EXPECT_TRUE(supportHeights(build.supportGrid, 3, 0).empty());
  EXPECT_FALSE(build.profiles.contains({4, 0}));  // no block in the column
  EXPECT_FALSE(build.supportGrid.mayHaveLooseBounds);
  EXPECT_EQ(build.supportGrid.bounds.min, (V3i{0, -8, 0}));
  EXPECT_FALSE(build.supportMesh.positions.empty());
}

TEST(DirectSupportsTest, ScanStartsUnderTheModelOrAtTheTop) {
  DirectTerrain terrain;
  for (std::int64_t y = 60; y <= 70; ++y) terrain.set(0, y, 0, "minecraft:stone");
  terrain.set(0, 71, 0, "minecraft:oak_planks");
  const V3i player{0, 64, 0};
  const auto world = terrain.data(area, player);
  // Sunk into the terrain: the scan starts right under the model at world 65.
  const auto sunk = buildDirectSupports(world, oneCellModel(), std::nullopt, {0, 2, 0}, 0);
  EXPECT_EQ(sunk.profiles.at({0, 0}).surfaceY, 1);
  // Above the terrain: it starts at the top block, passes the planks and finds the stone.
  const auto above = buildDirectSupports(world, oneCellModel(), std::nullopt, {0, 20, 0}, 0);
  EXPECT_EQ(above.profiles.at({0, 0}).surfaceY, 6);
  EXPECT_EQ(supportHeights(above.supportGrid, 0, 0).front(), 7);
  // Over a chunk that is not loaded: nothing.
  const auto away = buildDirectSupports(world, oneCellModel(), std::nullopt, {100, 2, 0}, 0);
  EXPECT_TRUE(away.profiles.empty());
  EXPECT_TRUE(away.supportGrid.blocks.empty());
  EXPECT_TRUE(away.supportGrid.bounds.isEmpty());
}

TEST(DirectSupportsTest, GivenBottomColumnsAreUsedAndCancellationStops) {
  DirectTerrain terrain;
  terrain.set(0, 60, 0, "minecraft:stone");
  terrain.set(1, 60, 0, "minecraft:stone");
  const auto world = terrain.data(area, {0, 60, 0});
  BlockGrid model = oneCellModel();
  model.setBlock({1, 0, 0}, BlockID("minecraft:stone"));
  // The cached columns of an earlier build stand in for the model's own.
  const BottomColumnTable given{{{1, 0}, {0, BlockID("minecraft:stone")}}};
  const auto build = buildDirectSupports(world, model, given, {0, 3, 0}, 0);
  EXPECT_EQ(build.bottomColumns, given);
  EXPECT_EQ(supportHeights(build.supportGrid, 1, 0), (std::vector<std::int64_t>{1, 2}));
  EXPECT_TRUE(supportHeights(build.supportGrid, 0, 0).empty());

  std::stop_source stop;
  stop.request_stop();
  CancellationScope scope(stop.get_token());
  EXPECT_THROW(buildDirectSupports(world, oneCellModel(), std::nullopt, {0, 3, 0}, 0), CancellationError);
}

}  // namespace
}  // namespace Tessaria
