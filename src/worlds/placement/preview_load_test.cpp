/*
 * Checks the read area, the level data reading, the reload decision and the Java snapshot against
 * small worlds made on the spot. The context tests write a region folder and a gzipped level.dat
 * into a scratch folder, then read them back through a descriptor pointing there; rewriting
 * level.dat between reads gives the next case. The later tests use terrain or world data built in
 * memory and touch no files. Expected positions are worked out by hand, so a changed rounding or
 * sign shows as an off-by-one.
 */
#include "worlds/placement/preview_load.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "support/direct_terrain.hpp"
#include "support/java_world_writer.hpp"
#include "support/scratch_folder.hpp"
#include "support/world_errors.hpp"
#include "worlds/common/world_error.hpp"

namespace Tessaria {
namespace {

using namespace TestingSupport;
using Case = MinecraftWorldError::Case;

// Fills in the id and the two paths that these tests rely on; level.dat need not exist yet, since
// this builds just its path and the tests write the file before reading.
MinecraftWorldDescriptor worldIn(const ScratchFolder& folder) {
  MinecraftWorldDescriptor world;
  world.id = "w";
  world.folderURL = folder.path();
  world.levelDataURL = folder.path() / "level.dat";
  return world;
}

TEST(PreviewLoadTest, AreaAroundThePlayer) {
  // West is 10 - 124 - 50 = -164 and south is -3 + 124 + 10 = 131, while the two sides without an
  // expansion keep the plain radius. The player's y of 70 has no effect on the fixed height range.
  const AABBInt bounds = directPreviewBounds({10, 70, -3}, 124, {.negativeX = 50, .positiveZ = 10});
  EXPECT_EQ(bounds.min, (V3i{-164, -64, -127}));
  EXPECT_EQ(bounds.max, (V3i{134, 320, 131}));
}

TEST(PreviewLoadTest, JavaContextFromLevelData) {
  ScratchFolder folder;
  // The write brings the region folder into being; the file in it is empty, which is enough
  // because the context needs the folder and not its chunks.
  folder.write("region/r.0.0.mca", "");
  JavaNBTCompound data;
  data.set("Player", JavaNBT::ofCompound(playerCompound(10.5, 70, -3.2, "minecraft:overworld")));
  JavaNBTCompound root;
  root.set("Data", JavaNBT::ofCompound(data));
  folder.write("level.dat", gzipNBT(root));
  const auto context = readJavaPreviewContext(worldIn(folder), 124, {});
  EXPECT_EQ(context.player.x, 10.5);
  EXPECT_EQ(context.regionDirectory, folder.path() / "region");
  // The player's block comes from flooring, not truncating: z -3.2 lies in block -4, so the north
  // edge is -4 - 124 = -128 rather than -127.
  EXPECT_EQ(context.bounds.min, (V3i{-114, -64, -128}));
  EXPECT_EQ(context.levelDataVersion, std::nullopt);

  // A root without a "Data" compound is the level data itself, its int "DataVersion" too.
  data.set("DataVersion", JavaNBT::ofInt(4189));
  folder.write("level.dat", gzipNBT(data));
  const auto bare = readJavaPreviewContext(worldIn(folder), 124, {});
  EXPECT_EQ(bare.player.z, -3.2);
  EXPECT_EQ(bare.levelDataVersion, 4189);
  // The same number stored as a long is not taken as the version, and its absence is no error: the
  // context is still read.
  data.set("DataVersion", JavaNBT::ofLong(4189));
  folder.write("level.dat", gzipNBT(data));
  EXPECT_EQ(readJavaPreviewContext(worldIn(folder), 124, {}).levelDataVersion, std::nullopt);

  // A dimension without region data names the dimension.
  JavaNBTCompound nether;
  // The scratch folder holds region data for the overworld alone, so the lookup for this dimension
  // must fail instead of falling back to the folder that exists.
  nether.set("Player", JavaNBT::ofCompound(playerCompound(0, 70, 0, "minecraft:the_nether")));
  folder.write("level.dat", gzipNBT(nether));
  try {
    readJavaPreviewContext(worldIn(folder), 124, {});
    FAIL() << "no error";
  } catch (const MinecraftWorldError& error) {
    EXPECT_EQ(error.errorCase(), Case::missingRegionDirectory);
    EXPECT_EQ(error.arguments(), (std::vector<FormatArgument>{std::string("minecraft:the_nether")}));
  }
}

TEST(PreviewLoadTest, HostileLevelData) {
  ScratchFolder folder;
  folder.write("region/r.0.0.mca", "");
  JavaNBTCompound data;
  data.set("Player", JavaNBT::ofCompound(playerCompound(0, 70, 0, "minecraft:overworld")));
  const std::string good = gzipNBT(data);
  // Truncated.
  folder.write("level.dat", good.substr(0, good.size() / 2));
  EXPECT_EQ(worldFault([&] { readJavaPreviewContext(worldIn(folder), 124, {}); }), WorldFault::unreadableData);
  // Inflating past 32 MiB.
  JavaNBTCompound big = data;
  // Zeros compress to a small fraction of their size, so the file on disk stays far below the
  // limit and it is the inflated size, 16 bytes and the other tags beyond 32 MiB, that trips it.
  const std::vector<std::uint8_t> padding((std::size_t{32} << 20) + 16, 0);
  big.set("Padding", JavaNBT::ofByteArray(padding));
  folder.write("level.dat", gzipNBT(big));
  EXPECT_EQ(worldFault([&] { readJavaPreviewContext(worldIn(folder), 124, {}); }), WorldFault::tooLarge);
}

TEST(PreviewLoadTest, ReloadKeepsThePlacement) {
  DirectTerrain terrain;
  terrain.set(0, 64, 0, "minecraft:stone");
  const AABBInt area = blockBox({-16, 0, -16}, {15, 0, 15});
  // The variants below are copies of this one with a single field changed, so that each refusal
  // can be put down to that field.
  auto here = terrain.data(area, {3, 64, 3});
  here.context.world.id = "a";
  here.context.player.dimensionID = "minecraft:overworld";
  auto moved = here;
  moved.context.player.x += 1;
  auto otherWorld = here;
  otherWorld.context.world.id = "b";
  auto otherDimension = here;
  otherDimension.context.player.dimensionID = "minecraft:the_end";
  auto sameBlock = here;
  sameBlock.context.player.x += 0.25;  // still the same block
  EXPECT_TRUE(keepsPlacement(false, &here, sameBlock));
  EXPECT_FALSE(keepsPlacement(true, &here, sameBlock));
  EXPECT_FALSE(keepsPlacement(false, nullptr, here));
  EXPECT_FALSE(keepsPlacement(false, &here, moved));
  EXPECT_FALSE(keepsPlacement(false, &here, otherWorld));
  EXPECT_FALSE(keepsPlacement(false, &here, otherDimension));
}

TEST(PreviewLoadTest, JavaSnapshot) {
  DirectTerrain terrain;
  terrain.set(0, 64, 0, "minecraft:stone");
  terrain.set(-20, 64, 0, "minecraft:stone");
  // The bounds are in world coordinates and the snapshot's are relative to the player at (5, 60,
  // 2): x -30 to 20 becomes -35 to 15, and z -10 becomes -12.
  const auto world = terrain.data(blockBox({-30, -64, -10}, {20, 320, 10}), {5, 60, 2});
  const PlacementSnapshot snapshot = javaPlacementSnapshot(world, {-1, 4, -1});
  EXPECT_EQ(snapshot.insertedModelOrigin, (V3i{-1, 4, -1}));
  EXPECT_EQ(snapshot.previewBounds.min.x, -35);
  EXPECT_EQ(snapshot.previewBounds.max.x, 15);
  EXPECT_EQ(snapshot.previewBounds.min.z, -12);
  EXPECT_LE(snapshot.previewBounds.min.y, 0);
  EXPECT_GE(snapshot.previewBounds.max.y, 0);
  // Chunk keys stay in world coordinates, unlike the bounds: block x -20 lies in chunk -2, since
  // chunk -1 starts at -16.
  EXPECT_EQ(snapshot.availableWorldChunks,
            (std::unordered_set<MinecraftWorldChunkKey>{{0, 0}, {-2, 0}}));
  EXPECT_FALSE(snapshot.bedrockWriterVersion);
  EXPECT_EQ(snapshot.playerBlock(), (V3i{5, 60, 2}));
}

// The Java snapshot carries the chunks of the rectangle the loader could not read, for the notice
// and the check; one in the loader's margin beyond it is neither drawn nor named.
TEST(PreviewLoadTest, TheJavaSnapshotNamesTheDamagedChunks) {
  MinecraftDirectWorldData data;
  data.context.bounds.min = {-32, -64, 0};
  data.context.bounds.max = {17, 320, 63};
  // The rectangle covers chunks -2 to 1 along x and 0 to 3 along z. Chunk 1 counts although just
  // its columns 16 and 17 are inside; chunk 2 starts at x 32, beyond the edge at 17.
  data.damagedChunks = {{1, 0}, {-2, 3}, {2, 0}};
  const PlacementSnapshot snapshot = javaPlacementSnapshot(data, {});
  EXPECT_EQ(snapshot.damagedWorldChunks, (std::unordered_set<MinecraftWorldChunkKey>{{1, 0}, {-2, 3}}));
  EXPECT_TRUE(snapshot.availableWorldChunks.empty());
}

}  // namespace
}  // namespace Tessaria
