#include "worlds/placement/chunk_mesh_pass.hpp"

#include <gtest/gtest.h>

#include "support/direct_terrain.hpp"
#include "worlds/preview/direct_world_queries.hpp"

namespace Tessaria {
namespace {

using namespace TestingSupport;
using Edition = MinecraftWorldDescriptor::Edition;

// Chunks -1 to 3 in x, 0 in z, each with one block.
MinecraftDirectWorldData rowOfChunks(Edition edition = Edition::java) {
  DirectTerrain terrain;
  for (std::int64_t cx = -1; cx <= 3; ++cx) terrain.set(cx * 16 + 1, 64, 1, "minecraft:stone");
  return terrain.data(blockBox({-16, -64, 0}, {63, 320, 15}), {0, 64, 0}, edition);
}

std::vector<std::int64_t> chunkXs(const std::vector<DirectChunkMeshJob>& jobs) {
  std::vector<std::int64_t> xs;
  for (const auto& job : jobs) xs.push_back(job.chunk.x);
  return xs;
}

TEST(ChunkMeshPassTest, BedrockDetailRegionRoundsOutward) {
  const AABBInt region = bedrockDetailRegion(blockBox({-5, 3, 10}, {2, 6, 12}), {0, 64, 0});
  EXPECT_EQ(region.min, (V3i{-16, 64, 0}));
  EXPECT_EQ(region.max, (V3i{7, 71, 23}));
}

TEST(ChunkMeshPassTest, OrderAndDetailWithoutAModel) {
  const auto world = rowOfChunks();
  ChunkMeshPassInput input;
  // No model box: everything in detail, nearest to the player first, ties by x.
  const auto jobs = planChunkMeshJobs(world, input);
  EXPECT_EQ(chunkXs(jobs), (std::vector<std::int64_t>{-1, 0, 1, 2, 3}));
  for (const auto& job : jobs) EXPECT_TRUE(job.detailed);
  input.nearestChunkOnly = true;
  ASSERT_EQ(planChunkMeshJobs(world, input).size(), 1u);
  // A node that is already current is not rebuilt.
  input.existing[{-1, 0}] = {directChunkMeshRevisionKey(world, {-1, 0}, true, std::nullopt), true};
  EXPECT_TRUE(planChunkMeshJobs(world, input).empty());
  EXPECT_TRUE(planChunkMeshJobs(DirectTerrain{}.data(blockBox({0, 0, 0}, {15, 0, 15})), {}).empty());
}

TEST(ChunkMeshPassTest, DetailNearTheModelAndTheFocus) {
  const auto world = rowOfChunks();
  ChunkMeshPassInput input;
  // The grown box reaches chunk 2 exactly when its west edge (32) is 24 blocks past the box.
  input.placedBox = blockBox({0, 0, 0}, {8, 0, 0});
  EXPECT_EQ(chunkXs(planChunkMeshJobs(world, input)), (std::vector<std::int64_t>{0, -1, 1, 2}));
  input.placedBox = blockBox({0, 0, 0}, {7, 0, 0});
  EXPECT_EQ(chunkXs(planChunkMeshJobs(world, input)), (std::vector<std::int64_t>{0, -1, 1}));

  // Far from the model: the focus brings in chunks whose centre is within 32 blocks.
  input.placedBox = blockBox({200, 0, 200}, {201, 0, 201});
  // Jobs are ordered from the model's centre, so chunk 3 comes first.
  input.cameraFocus = V3i{40, 0, 40};  // chunk 0's centre (8, 8) is 32 away on both axes
  EXPECT_EQ(chunkXs(planChunkMeshJobs(world, input)), (std::vector<std::int64_t>{3, 2, 1, 0}));
  input.cameraFocus = V3i{41, 0, 40};  // 33 away in x
  EXPECT_EQ(chunkXs(planChunkMeshJobs(world, input)), (std::vector<std::int64_t>{3, 2, 1}));
}

TEST(ChunkMeshPassTest, KeepingDetail) {
  ChunkMeshPassInput input;
  input.placedBox = blockBox({0, 0, 0}, {1, 0, 1});
  input.keepExistingDetail = true;
  input.existing[{3, 0}] = {"old", true};
  const auto java = planChunkMeshJobs(rowOfChunks(), input);
  ASSERT_EQ(java.size(), 5u);
  for (const auto& job : java) EXPECT_EQ(job.detailed, job.chunk.x == 3) << job.chunk.x;

  const auto bedrock = planChunkMeshJobs(rowOfChunks(Edition::bedrock), input);
  ASSERT_EQ(bedrock.size(), 5u);
  for (const auto& job : bedrock) EXPECT_FALSE(job.detailed);

  // Without keeping: far Bedrock chunks get overview meshes, near ones the detail region.
  input.keepExistingDetail = false;
  const auto refined = planChunkMeshJobs(rowOfChunks(Edition::bedrock), input);
  ASSERT_EQ(refined.size(), 5u);
  for (const auto& job : refined) {
    const bool near = job.chunk.x <= 1;
    EXPECT_EQ(job.detailed, near) << job.chunk.x;
    EXPECT_EQ(job.detailRegion.has_value(), job.chunk.x == -1 || job.chunk.x == 0) << job.chunk.x;
  }
}

TEST(ChunkMeshPassTest, WorkersAndBatches) {
  EXPECT_EQ(chunkMeshWorkerCount(10, 1), 1u);
  EXPECT_EQ(chunkMeshWorkerCount(10, 2), 1u);
  EXPECT_EQ(chunkMeshWorkerCount(10, 8), 4u);
  EXPECT_EQ(chunkMeshWorkerCount(2, 8), 2u);
  EXPECT_EQ(chunkMeshWorkerCount(0, 8), 0u);
  EXPECT_TRUE(handsOverChunkBatch(1, false));
  EXPECT_FALSE(handsOverChunkBatch(7, true));
  EXPECT_TRUE(handsOverChunkBatch(8, true));
}

TEST(ChunkMeshPassTest, TimingSummary) {
  auto world = rowOfChunks();
  world.loadMilliseconds = 12.4;
  world.diskChunks = 5;
  world.cacheHits = 2;
  DirectLoadTimings timings;
  timings.overviewMS = 3;
  EXPECT_EQ(directTimingSummary(world, timings, "en"),
            "Direct • Data 12 ms • First mesh … • Overview Σ3 ms • Detail Σ0 ms • Scene 0 ms • Model 0 ms • "
            "Ready … • 5 disk / 2 cache");
  timings.firstChunkMS = 40.6;
  EXPECT_NE(directTimingSummary(world, timings, "en").find("First mesh 41 ms"), std::string::npos);
}

}  // namespace
}  // namespace Tessaria
