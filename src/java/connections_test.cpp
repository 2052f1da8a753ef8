#include "java/connections.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "java/orientation.hpp"
#include "java/orientation_test_support.hpp"

namespace Tessaria {
namespace {

using TestingSupport::gridOf;

const std::optional<MinecraftFenceConnections::Table>& fenceTable() {
  static const std::optional<MinecraftFenceConnections::Table> table =
      MinecraftFenceConnections::fromJson(nlohmann::json::parse(R"({
        "version": "26.3",
        "sourceKinds": {"minecraft:oak_fence": 0, "minecraft:nether_brick_fence": 4,
                        "minecraft:far_fence": 64, "minecraft:low_fence": -1},
        "blocks": {
          "minecraft:stone": {"defaults": {}, "properties": {}, "keys": [], "masks": {"": 15}},
          "minecraft:nether_bricks": {"defaults": {}, "properties": {}, "keys": [],
                                      "masks": {"": 64}},
          "minecraft:oak_stairs": {
            "defaults": {"facing": "north", "half": "bottom", "shape": "straight",
                         "waterlogged": "false"},
            "properties": {"facing": ["north", "east", "south", "west"],
                           "half": ["top", "bottom"],
                           "shape": ["straight", "inner_left"],
                           "waterlogged": ["true", "false"]},
            "keys": ["facing", "half"],
            "masks": {"facing=north,half=bottom": 1, "facing=east,half=bottom": 2,
                      "facing=east,half=top": 15}
          }
        }
      })"));
  return table;
}

const std::optional<MinecraftBarsConnections::Table>& barsTable() {
  static const std::optional<MinecraftBarsConnections::Table> table =
      MinecraftBarsConnections::fromJson(nlohmann::json::parse(R"({
        "version": "26.3",
        "blocks": {
          "minecraft:stone": {"defaults": {}, "properties": {}, "keys": [], "masks": {"": 15}},
          "minecraft:glass_pane": {
            "defaults": {"north": "false"},
            "properties": {"north": ["true", "false"], "waterlogged": ["true", "false"]},
            "keys": ["north"],
            "masks": {"north=false": 10, "north=true": 15}
          }
        }
      })"));
  return table;
}

const TessariaWallConnections::Table& wallTable() {
  static const TessariaWallConnections::Table table =
      TessariaWallConnections::fromJson(nlohmann::json::parse(R"({
        "minecraft:cobblestone_wall": {"keys": [], "defaults": [], "masks": {"": 15}},
        "minecraft:stone": {"keys": [], "defaults": [], "masks": {"": 15}},
        "minecraft:stone_slab": {"keys": ["type", "waterlogged"], "defaults": ["bottom"],
                                 "masks": {"bottom": 0, "top": 240}},
        "minecraft:torch": {"keys": [], "defaults": [], "masks": {"": 512}},
        "minecraft:lantern": {"keys": ["hanging"], "defaults": ["false"],
                              "masks": {"false": 256, "true": 0}}
      })"));
  return table;
}

TEST(ConnectionsTest, FenceConnectionsFollowTheTable) {
  const struct {
    const char* source;
    const char* neighbour;
    const char* direction;
    bool joins;
  } cases[] = {
      {"minecraft:oak_fence", "minecraft:stone", "north", true},
      {"oak_fence[north=true]", "stone", "west", true},
      {"minecraft:oak_fence", "minecraft:stone", "up", false},
      {"minecraft:birch_fence", "minecraft:stone", "north", false},
      {"minecraft:oak_fence", "minecraft:dirt", "north", false},
      {"minecraft:oak_fence", "minecraft:air", "north", false},
      {"minecraft:oak_fence", "minecraft:stone[snowy=true]", "north", false},
      // Stairs answer by their key properties, defaults filling what the state lacks.
      {"minecraft:oak_fence", "minecraft:oak_stairs", "south", true},
      {"minecraft:oak_fence", "minecraft:oak_stairs", "north", false},
      {"minecraft:oak_fence", "minecraft:oak_stairs[facing=east,shape=inner_left]", "west", true},
      {"minecraft:oak_fence", "minecraft:oak_stairs[facing=east,half=top,waterlogged=true]",
       "north", true},
      {"minecraft:oak_fence", "minecraft:oak_stairs[facing=east,shape=outer_left]", "west", false},
      {"minecraft:oak_fence", "minecraft:oak_stairs[facing=up]", "south", false},
      // A kind shifts the direction bit: 4 moves north (4) to 64.
      {"minecraft:nether_brick_fence", "minecraft:nether_bricks", "north", true},
      {"minecraft:nether_brick_fence", "minecraft:stone", "north", false},
      {"minecraft:oak_fence", "minecraft:nether_bricks", "north", false},
      {"minecraft:far_fence", "minecraft:stone", "north", false},
      {"minecraft:low_fence", "minecraft:stone", "north", true},
      {"minecraft:low_fence", "minecraft:stone", "south", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fenceConnects(c.source, c.neighbour, c.direction, fenceTable()), c.joins)
        << c.source << " / " << c.neighbour << " / " << c.direction;
  }
  EXPECT_FALSE(fenceConnects("minecraft:oak_fence", "minecraft:stone", "north", std::nullopt));
}

TEST(ConnectionsTest, ConnectedFenceStateKeepsPresentSides) {
  const BlockGrid lone = gridOf({{{0, 0, 0}, "minecraft:oak_fence"}});
  EXPECT_EQ(connectedFenceState("minecraft:oak_fence", {0, 0, 0}, lone, fenceTable()),
            "minecraft:oak_fence[east=false,north=false,south=false,waterlogged=false,west=false]");
  EXPECT_EQ(connectedFenceState("minecraft:oak_fence", {0, 0, 0}, lone, std::nullopt),
            "minecraft:oak_fence[east=false,north=false,south=false,waterlogged=false,west=false]");

  const BlockGrid walled = gridOf({{{0, 0, 0}, "minecraft:oak_fence[north=true]"},
                                   {{1, 0, 0}, "minecraft:stone"},
                                   {{0, 0, 1}, "minecraft:oak_stairs"}});
  EXPECT_EQ(connectedFenceState("minecraft:oak_fence[north=true]", {0, 0, 0}, walled, fenceTable()),
            "minecraft:oak_fence[north=true,east=true,south=true,waterlogged=false,west=false]");
  EXPECT_EQ(connectedFenceState("oak_fence[waterlogged=true]", {0, 0, 0}, walled, fenceTable()),
            "minecraft:oak_fence[waterlogged=true,east=true,north=false,south=true,west=false]");
}

TEST(ConnectionsTest, BarsConnectionsFollowTheTable) {
  EXPECT_TRUE(barsConnects("minecraft:stone", "east", barsTable()));
  EXPECT_FALSE(barsConnects("minecraft:stone", "down", barsTable()));
  EXPECT_FALSE(barsConnects("minecraft:air", "east", barsTable()));
  EXPECT_TRUE(barsConnects("minecraft:glass_pane", "east", barsTable()));
  EXPECT_FALSE(barsConnects("minecraft:glass_pane", "north", barsTable()));
  EXPECT_TRUE(barsConnects("minecraft:glass_pane[north=true]", "north", barsTable()));
  EXPECT_FALSE(barsConnects("minecraft:glass_pane[east=true]", "east", barsTable()));
  EXPECT_FALSE(barsConnects("minecraft:stone", "east", std::nullopt));
}

TEST(ConnectionsTest, OrientBarsUsesTheProcessTableForMissingSides) {
  const BlockGrid grid = gridOf({{{0, 0, 0}, "minecraft:iron_bars[west=true]"}});
  const auto side = [](const char* direction) {
    return barsConnects("minecraft:air", direction) ? "true" : "false";
  };
  EXPECT_EQ(BlockStateAutoOrienter::orientBars("minecraft:iron_bars[west=true]", {0, 0, 0}, grid),
            std::string("minecraft:iron_bars[west=true,east=") + side("east") +
                ",north=" + side("north") + ",south=" + side("south") + ",waterlogged=false]");
}

TEST(ConnectionsTest, WallConnectionMasks) {
  EXPECT_EQ(wallConnectionMask(std::nullopt, wallTable()), 0);
  EXPECT_EQ(wallConnectionMask("minecraft:dirt", wallTable()), 0);
  EXPECT_EQ(wallConnectionMask("stone", wallTable()), 15);
  // Surplus keys are ignored; the one paired default fills a missing "type".
  EXPECT_EQ(wallConnectionMask("minecraft:stone_slab", wallTable()), 0);
  EXPECT_EQ(wallConnectionMask("minecraft:stone_slab[type=top,waterlogged=true]", wallTable()),
            240);
  EXPECT_EQ(wallConnectionMask("minecraft:stone_slab[type=double]", wallTable()), 0);

  EXPECT_TRUE(wallSidesNeedUpgrade(
      {{"north", "none"}, {"east", "none"}, {"south", "none"}, {"west", "none"}}));
  EXPECT_TRUE(wallSidesNeedUpgrade(
      {{"up", "true"}, {"north", "true"}, {"east", "none"}, {"south", "none"}, {"west", "none"}}));
  EXPECT_FALSE(wallSidesNeedUpgrade(
      {{"up", "x"}, {"north", "low"}, {"east", "tall"}, {"south", "none"}, {"west", "none"}}));
}

TEST(ConnectionsTest, WallSidesAndPosts) {
  const std::string wall = "minecraft:cobblestone_wall";
  const struct {
    const char* label;
    std::string state;
    std::vector<TestingSupport::PlacedBlock> around;
    std::string expected;
  } cases[] = {
      {"complete wall unchanged",
       wall + "[up=false,north=none,east=low,south=tall,west=none]",
       {{{0, 0, -1}, "minecraft:stone"}},
       wall + "[up=false,north=none,east=low,south=tall,west=none]"},
      {"boolean sides under a top slab",
       wall + "[north=false,east=true,south=true,west=false,up=false]",
       {{{0, 0, -1}, "minecraft:stone"}, {{0, 1, 0}, "minecraft:stone_slab[type=top]"}},
       wall + "[north=none,east=tall,south=tall,west=none,up=false]"},
      {"alone", wall, {}, wall + "[east=none,north=none,south=none,up=true,west=none]"},
      {"north and south tall",
       wall,
       {{{0, 0, -1}, "minecraft:cobblestone_wall"},
        {{0, 0, 1}, "minecraft:stone"},
        {{0, 1, 0}, "minecraft:stone_slab[type=top]"}},
       wall + "[east=none,north=tall,south=tall,up=false,west=none]"},
      {"forced post",
       wall,
       {{{0, 0, -1}, "minecraft:stone"}, {{0, 0, 1}, "minecraft:stone"}, {{0, 1, 0}, "torch"}},
       wall + "[east=none,north=low,south=low,up=true,west=none]"},
      {"east and west low, nothing above",
       wall,
       {{{1, 0, 0}, "minecraft:stone"}, {{-1, 0, 0}, "minecraft:stone"}},
       wall + "[east=low,north=none,south=none,up=false,west=low]"},
      {"east and west low under a lantern",
       wall,
       {{{1, 0, 0}, "minecraft:stone"},
        {{-1, 0, 0}, "minecraft:stone"},
        {{0, 1, 0}, "minecraft:lantern"}},
       wall + "[east=low,north=none,south=none,up=true,west=low]"},
      {"one side only",
       wall + "[waterlogged=true]",
       {{{0, 0, 1}, "minecraft:stone"}},
       wall + "[waterlogged=true,east=none,north=none,south=low,up=true,west=none]"},
      {"own post and odd side values",
       wall + "[up=false,north=maybe]",
       {{{0, 0, -1}, "minecraft:stone"}},
       wall + "[up=false,north=low,east=none,south=none,west=none]"},
  };
  for (const auto& c : cases) {
    BlockGrid grid = gridOf({{{0, 0, 0}, c.state}});
    for (const auto& block : c.around) grid.setBlock(block.position, BlockID::fromRaw(block.state));
    EXPECT_EQ(connectedWallState(c.state, {0, 0, 0}, grid, wallTable()), c.expected) << c.label;
    EXPECT_EQ(
        connectedWallStateWith(c.state, 0, 0, 0, &grid.blocks, CellMap<BlockID>{}, wallTable()),
        c.expected)
        << c.label;
    EXPECT_EQ(connectedWallStateWith(c.state, 0, 0, 0, nullptr, grid.blocks, wallTable()),
              c.expected)
        << c.label;
  }
  // Without any table every side decided by its neighbours is "none" and "true" becomes "low".
  EXPECT_EQ(connectedWallState(wall + "[north=true]", {0, 0, 0}, BlockGrid{},
                               TessariaWallConnections::Table{}),
            wall + "[north=low,east=none,south=none,up=true,west=none]");
}

TEST(ConnectionsTest, GivenNeighbourMapAnswersAlone) {
  const BlockGrid fallback =
      gridOf({{{0, 0, -1}, "minecraft:stone"}, {{0, 0, 1}, "minecraft:stone"}});
  const CellMap<BlockID> neighbours;
  EXPECT_EQ(connectedWallStateWith("minecraft:cobblestone_wall", 0, 0, 0, &neighbours,
                                   fallback.blocks, wallTable()),
            "minecraft:cobblestone_wall[east=none,north=none,south=none,up=true,west=none]");
  EXPECT_EQ(connectedWallStateWith("minecraft:cobblestone_wall", 0, 0, 0, nullptr, fallback.blocks,
                                   wallTable()),
            "minecraft:cobblestone_wall[east=none,north=low,south=low,up=false,west=none]");
}

}  // namespace
}  // namespace Tessaria
