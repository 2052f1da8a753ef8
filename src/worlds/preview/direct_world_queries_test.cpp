/*
 * Queries small hand-made terrains and compares the answers with values worked out by hand. Each
 * test sets blocks or touches chunks on a DirectTerrain, turns it into world data with a rectangle
 * and, where it matters, a player position and an edition, and passes that data to the queries.
 * Chunks that were never set or touched stand for unloaded ones, which is how the missing-chunk
 * answers are reached.
 */
#include "worlds/preview/direct_world_queries.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "support/direct_terrain.hpp"

namespace Tessaria {
namespace {

using namespace TestingSupport;
using Edition = MinecraftWorldDescriptor::Edition;

// Both corners are inclusive, so the rectangle holds the chunks 0 and 1 on each axis. Its height
// is the single layer 0, yet the tests find blocks at y 64 and above: the block and column queries
// are not limited by it.
const AABBInt area = blockBox({0, 0, 0}, {31, 0, 31});

TEST(DirectWorldQueriesTest, BlocksAndColumns) {
  DirectTerrain terrain;
  terrain.set(3, 64, 4, "minecraft:stone");
  // Cave air above the stone must count as air, or the column's top would be 70 instead of 64.
  terrain.set(3, 70, 4, "minecraft:cave_air");
  const auto data = terrain.data(area);
  EXPECT_EQ(directBlockAt(data, 3, 64, 4), BlockID("minecraft:stone"));
  EXPECT_EQ(directBlockAt(data, 3, 200, 4), BlockID("minecraft:air"));  // missing section
  EXPECT_EQ(directBlockAt(data, 40, 64, 4), BlockID("minecraft:air"));  // chunk not loaded
  EXPECT_EQ(directTopBlockY(data, 3, 4), 64);
  EXPECT_EQ(directTopBlockY(data, 40, 4), std::nullopt);
}

TEST(DirectWorldQueriesTest, BedrockNeighbourRules) {
  struct Case {
    const char* label;
    std::vector<std::pair<V3i, std::string>> around;  // offsets from the block
    std::string state;
    std::string bedrock;  // as a Bedrock world shows it
  };
  // Some rows differ from a neighbour row in one detail to pin the limit of a rule. The comparator
  // on the +x side locks the repeater when it faces east and is powered, not when it faces west or
  // is unpowered. End stone joins a chorus plant from below but not from the side, hence down=true
  // and west=false. The preview_bedrock_moving_block property keeps a campfire unchanged even with
  // hay beneath it.
  const std::vector<Case> cases = {
      {"campfire on hay", {{{0, -1, 0}, "minecraft:hay_block[axis=y]"}},
       "minecraft:campfire[lit=true,facing=north]",
       "minecraft:campfire[facing=north,lit=true,signal_fire=true]"},
      {"campfire on stone", {{{0, -1, 0}, "minecraft:stone"}}, "minecraft:campfire[lit=true]",
       "minecraft:campfire[lit=true]"},
      {"chorus plant",
       {{{1, 0, 0}, "minecraft:chorus_plant"},
        {{0, 1, 0}, "minecraft:chorus_flower[age=0]"},
        {{0, -1, 0}, "minecraft:end_stone"},
        {{-1, 0, 0}, "minecraft:end_stone"}},
       "minecraft:chorus_plant",
       "minecraft:chorus_plant[down=true,east=true,north=false,south=false,up=true,west=false]"},
      {"repeater locked by a powered comparator facing east",
       {{{1, 0, 0}, "minecraft:comparator[facing=east,powered=true]"}},
       "minecraft:repeater[delay=1,facing=north]", "minecraft:repeater[delay=1,facing=north,locked=true]"},
      {"comparator facing west", {{{1, 0, 0}, "minecraft:comparator[facing=west,powered=true]"}},
       "minecraft:repeater[delay=1,facing=north]", "minecraft:repeater[delay=1,facing=north]"},
      {"unpowered comparator", {{{1, 0, 0}, "minecraft:comparator[facing=east,powered=false]"}},
       "minecraft:repeater[delay=1,facing=north]", "minecraft:repeater[delay=1,facing=north]"},
      {"snow on grass", {{{0, 1, 0}, "minecraft:snow[layers=1]"}}, "minecraft:grass_block[snowy=false]",
       "minecraft:grass_block[snowy=true]"},
      {"floating scaffolding", {{{0, -1, 0}, "minecraft:stone"}},
       "minecraft:scaffolding[bottom=false,distance=2]",
       "minecraft:scaffolding[bottom=true,distance=2]"},
      {"moving block kept",
       {{{0, -1, 0}, "minecraft:hay_block"}},
       "minecraft:campfire[preview_bedrock_moving_block=true]",
       "minecraft:campfire[preview_bedrock_moving_block=true]"},
  };
  for (const Case& c : cases) {
    DirectTerrain terrain;
    // Away from the chunk's edges, so that all offsets of one block stay in the same chunk.
    const V3i at{8, 64, 8};
    terrain.set(at.x, at.y, at.z, c.state);
    for (const auto& [offset, state] : c.around) terrain.set(at.x + offset.x, at.y + offset.y, at.z + offset.z, state);
    const BlockID block(c.state);
    // The same terrain is asked twice: without an edition argument the block must come back
    // unchanged, and as a Bedrock world it must take the expected look.
    EXPECT_EQ(resolvedBlockState(terrain.data(area), block, at.x, at.y, at.z), block) << c.label;
    EXPECT_EQ(resolvedBlockState(terrain.data(area, {}, Edition::bedrock), block, at.x, at.y, at.z),
              BlockID(c.bedrock))
        << c.label;
  }
  // A door override wins in any world.
  DirectTerrain terrain;
  auto data = terrain.data(area);
  // The override is keyed by world position and wins over the block passed in; no block is set on
  // this terrain.
  data.bedrockDoorOverrides[V3i{1, 2, 3}] = BlockID("minecraft:oak_door[half=upper]");
  EXPECT_EQ(resolvedBlockState(data, BlockID("minecraft:stone"), 1, 2, 3),
            BlockID("minecraft:oak_door[half=upper]"));
}

TEST(DirectWorldQueriesTest, PlacementOriginAndChunksOfTheRectangle) {
  DirectTerrain terrain;
  terrain.set(12, 70, 9, "minecraft:stone");  // inside the 5 × 5 columns around (10, 10)
  terrain.set(13, 90, 10, "minecraft:stone");  // outside
  terrain.touchChunk(-1, 0);
  terrain.touchChunk(2, 0);
  // With the player at x = 10 the searched columns are x 8 to 12, so the stone at 12 counts and
  // the higher one at 13 does not.
  const auto data = terrain.data(area, {10, 64, 10});
  // Offsets from the player's block: x is -(5 / 2) = -2, z is -(4 / 2) = -2, and y is 70 + 1 - 64
  // = 7, the first free layer above the stone.
  EXPECT_EQ(initialPlacementOrigin(data, {5, 3, 4}), (V3i{-2, 7, -2}));

  const auto empty = DirectTerrain().data(area, {10, 64, 10});
  EXPECT_EQ(initialPlacementOrigin(empty, {5, 3, 4}), (V3i{-2, 0, -2}));

  auto keys = directChunkKeysOverlappingBounds(data);
  std::sort(keys.begin(), keys.end(), [](auto a, auto b) { return a.x < b.x; });
  ASSERT_EQ(keys.size(), 1u);  // the margin chunks (-1, 0) and (2, 0) lie outside
  EXPECT_EQ(keys[0], (MinecraftWorldChunkKey{0, 0}));
}

TEST(DirectWorldQueriesTest, MeshRevisionKeys) {
  DirectTerrain terrain;
  terrain.touchChunk(0, 0);
  terrain.touchChunk(1, 0);
  const auto data = terrain.data(blockBox({-5, 0, -5}, {20, 0, 40}), {3, 64, -2});
  // The nine revisions run through z from -1 to 1 and, within each, x from -1 to 1, so chunk (0,
  // 0) is fifth and (1, 0) sixth. The span 0 to 15 widens to -1 to 16 and lies wholly inside the
  // rectangle.
  EXPECT_EQ(directChunkMeshRevisionKey(data, {0, 0}, false, std::nullopt),
            "missing;missing;missing;missing;chunk/0,0;chunk/1,0;missing;missing;missing"
            "|false|-1,16,-1,16|3,64,-2");
  // Chunk 1 spans x 16 to 31, widened to 15 to 32 and clipped to the rectangle's last column, 20.
  // The work bounds are appended as minimum and maximum corner.
  EXPECT_EQ(directChunkMeshRevisionKey(data, {1, 0}, true, blockBox({1, 2, 3}, {4, 5, 6})),
            "missing;missing;missing;chunk/0,0;chunk/1,0;missing;missing;missing;missing"
            "|true|15,20,-1,16|3,64,-2|work/1,2,3/4,5,6");
}

}  // namespace
}  // namespace Tessaria
