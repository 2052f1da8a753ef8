/*
 * Meshes small hand-built chunks and checks the results from outside: the height range of the
 * vertices, the submeshes found by material key, the errors thrown and, for the work bounds, the
 * volume's column values. Each test lays the same flat ground, takes the world data for a block
 * rectangle, sometimes with a player position, and hands it to the builder with a chunk position.
 * Vertices come out relative to the player's block, so the expected heights are world heights
 * minus the player's y of 64.
 */
#include "worlds/preview/direct_chunk_mesh.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "support/direct_terrain.hpp"
#include "support/world_errors.hpp"
#include "worlds/common/world_error.hpp"
#include "worlds/preview/direct_world_queries.hpp"

namespace Tessaria {
namespace {

using namespace TestingSupport;
using Case = MinecraftWorldError::Case;

// Stone to y 60, dirt 61 to 63, grass at 64 over the whole chunk.
void grassPlain(DirectTerrain& terrain, std::int64_t chunkX, std::int64_t chunkZ) {
  // The stone reaches down to 40 so that the detailed band, which starts 12 below the grass at 52,
  // still lies wholly inside filled layers.
  terrain.fillChunk(chunkX, chunkZ, 40, 60, "minecraft:stone");
  terrain.fillChunk(chunkX, chunkZ, 61, 63, "minecraft:dirt");
  terrain.fillChunk(chunkX, chunkZ, 64, 64, "minecraft:grass_block[snowy=false]");
}

// The starting bounds lie far outside the test heights, so a mesh without vertices gives a low
// above its high (1e9, −1e9) and cannot match an expected range.
std::pair<float, float> heightRange(const MeshData& mesh) {
  float low = 1e9f, high = -1e9f;
  for (const Vec3f& p : mesh.positions) {
    low = std::min(low, p.y);
    high = std::max(high, p.y);
  }
  return {low, high};
}

// The pointer leads into the given mesh, which must outlive it; null means that no submesh has
// exactly this key.
const MeshData::Submesh* submesh(const MeshData& mesh, std::string_view key) {
  for (const auto& s : mesh.submeshes) {
    if (s.materialKey.text() == key) return &s;
  }
  return nullptr;
}

TEST(DirectChunkMeshTest, AFlatGrassChunkMeshesItsTopLayers) {
  DirectTerrain terrain;
  grassPlain(terrain, 0, 0);
  const auto data = terrain.data(blockBox({0, 0, 0}, {15, 0, 15}), {8, 64, 8});
  const auto coarse = MinecraftDirectChunkMesh::build(data, 0, 0, false, std::nullopt);
  // Positions relative to the player's block (8, 64, 8): y 61 to the top of 64.
  EXPECT_EQ(heightRange(coarse.mesh), (std::pair<float, float>{-3, 1}));
  // The band of each of the 256 columns holds 4 cells, y 61 to 64, none of them empty, which makes
  // 1,024.
  EXPECT_EQ(coarse.sampledBlocks, 256 * 4);
  const auto* top = submesh(coarse.mesh, "minecraft:grass_block[snowy=false]|py");
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(top->indices.size(), 6u);  // one 16 × 16 quad
  // The four outer walls, the neighbours being absent.
  for (const char* face : {"px", "nx", "pz", "nz"}) {
    EXPECT_NE(submesh(coarse.mesh, std::string("minecraft:dirt|") + face), nullptr) << face;
  }
  // The stone ends at y 60, one layer below the coarse band, so it must leave no side wall.
  EXPECT_EQ(submesh(coarse.mesh, "minecraft:stone|px"), nullptr);
  EXPECT_EQ(coarse.revision, directChunkMeshRevisionKey(data, {0, 0}, false, std::nullopt));

  const auto detailed = MinecraftDirectChunkMesh::build(data, 0, 0, true, std::nullopt);
  // Twelve layers below the grass is y 52, and 52 − 64 = −12; the top does not depend on the
  // detail.
  EXPECT_EQ(heightRange(detailed.mesh), (std::pair<float, float>{-12, 1}));
  EXPECT_TRUE(detailed.detailed);
}

TEST(DirectChunkMeshTest, TreesAndSpecialBlocks) {
  DirectTerrain terrain;
  grassPlain(terrain, 0, 0);
  for (std::int64_t y = 65; y <= 69; ++y) terrain.set(4, y, 4, "minecraft:oak_log[axis=y]");
  for (std::int64_t x = 3; x <= 5; ++x) {
    for (std::int64_t z = 3; z <= 5; ++z) {
      // x + z runs from 6 to 10, so the distances 1, 2 and 3 all occur: nine leaves in three
      // different states.
      const std::string distance = std::to_string(1 + (x + z) % 3);
      terrain.set(x, 70, z, "minecraft:oak_leaves[distance=" + distance + ",persistent=false,waterlogged=false]");
    }
  }
  terrain.set(8, 65, 8, "minecraft:torch");
  terrain.set(9, 65, 8, "minecraft:oak_stairs[facing=east,half=bottom,shape=straight,waterlogged=false]");
  terrain.set(10, 65, 8, "minecraft:glass");
  const auto data = terrain.data(blockBox({0, 0, 0}, {15, 0, 15}), {8, 64, 8});
  const auto mesh = MinecraftDirectChunkMesh::build(data, 0, 0, false, std::nullopt).mesh;
  // The tree is meshed whole, the range still starting 3 below the grass.
  EXPECT_EQ(heightRange(mesh), (std::pair<float, float>{-3, 7}));
  // Leaves of any distance share one material.
  const auto* leaves = submesh(mesh, "minecraft:oak_leaves|py");
  ASSERT_NE(leaves, nullptr);
  // Six indices are one quad, so the nine leaves merged into a single 3 × 3 top despite their
  // states.
  EXPECT_EQ(leaves->indices.size(), 6u);
  // None of these is a full cube, so only the shape builders can have drawn them.
  std::set<std::string> shaped;
  // Matching by prefix leaves the rest of the key open, and the set folds several submeshes of one
  // block into one entry.
  for (const auto& s : mesh.submeshes) {
    for (const char* name : {"minecraft:torch", "minecraft:oak_stairs[", "minecraft:glass"}) {
      if (s.materialKey.text().starts_with(name)) shaped.insert(name);
    }
  }
  EXPECT_EQ(shaped, (std::set<std::string>{"minecraft:glass", "minecraft:oak_stairs[", "minecraft:torch"}));
}

TEST(DirectChunkMeshTest, HiddenGlassAndItemFrames) {
  // The prefix keeps red stained glass out of the count, since its name starts differently; a
  // count above 0 therefore speaks for the plain glass alone.
  const auto glassKeys = [](const MeshData& mesh) {
    std::size_t count = 0;
    for (const auto& s : mesh.submeshes) count += s.materialKey.text().starts_with("minecraft:glass");
    return count;
  };
  // Glass walled in by stone on all six sides is not drawn; with glass of another state beside it,
  // it is.
  DirectTerrain terrain;
  grassPlain(terrain, 0, 0);
  for (std::int64_t y = 60; y <= 64; ++y) {
    for (std::int64_t x = 3; x <= 5; ++x) {
      for (std::int64_t z = 3; z <= 5; ++z) terrain.set(x, y, z, "minecraft:stone");
    }
  }
  terrain.set(4, 62, 4, "minecraft:glass");
  const AABBInt chunkOnly = blockBox({0, 0, 0}, {15, 0, 15});
  EXPECT_EQ(glassKeys(MinecraftDirectChunkMesh::build(terrain.data(chunkOnly), 0, 0, true, std::nullopt).mesh), 0u);
  // This replaces the stone directly above the glass. The other five neighbours stay stone, so
  // this one side decides.
  terrain.set(4, 63, 4, "minecraft:red_stained_glass");
  EXPECT_GT(glassKeys(MinecraftDirectChunkMesh::build(terrain.data(chunkOnly), 0, 0, true, std::nullopt).mesh), 0u);

  // Frames inside the rectangle are drawn; one on the chunk's edge outside it is left out.
  DirectTerrain plain;
  grassPlain(plain, 0, 0);
  const auto withFrames = [&](std::vector<DirectItemFrame> frames) {
    // The rectangle ends at x 14, one column short of the chunk, so a frame at x 15 belongs to the
    // chunk and still lies outside.
    auto data = plain.data(blockBox({0, 0, 0}, {14, 0, 15}));
    data.itemFrames[{0, 0}] = std::move(frames);
    return MinecraftDirectChunkMesh::build(data, 0, 0, false, std::nullopt).mesh;
  };
  const auto frameSubmeshes = [](const MeshData& mesh) {
    std::size_t count = 0;
    for (const auto& s : mesh.submeshes) count += s.materialKey.text().find("item_frame") != std::string::npos;
    return count;
  };
  const BlockID frame("minecraft:item_frame[facing=up]");
  EXPECT_GT(frameSubmeshes(withFrames({{V3i{4, 65, 4}, frame}})), 0u);
  EXPECT_EQ(frameSubmeshes(withFrames({{V3i{15, 65, 4}, frame}})), 0u);
}

TEST(DirectChunkMeshTest, Failures) {
  DirectTerrain terrain;
  grassPlain(terrain, 0, 0);
  grassPlain(terrain, 2, 0);
  const auto data = terrain.data(blockBox({0, 0, 0}, {15, 0, 15}));
  // Both chunks lie outside x 0 to 15. Chunk 1 was never filled, and its absence is what must be
  // reported; chunk 2 is filled, which leaves the rectangle as the reason to refuse it.
  EXPECT_EQ(worldErrorCase([&] { MinecraftDirectChunkMesh::build(data, 1, 0, false, std::nullopt); }),
            Case::unreadableChunk);
  EXPECT_EQ(worldFault([&] { MinecraftDirectChunkMesh::build(data, 2, 0, false, std::nullopt); }),
            WorldFault::areaOutsideChunk);
}

TEST(DirectChunkMeshTest, WorkBoundsCutTheTerrainAboveThem) {
  DirectTerrain terrain;
  grassPlain(terrain, 0, 0);
  for (std::int64_t y = 65; y <= 80; ++y) {
    for (std::int64_t x = 4; x <= 7; ++x) terrain.set(x, y, 4, "minecraft:stone");
  }
  const auto data = terrain.data(blockBox({0, 0, 0}, {15, 0, 15}), {0, 64, 0});
  const AABBInt work = blockBox({4, 66, 4}, {7, 70, 4});
  // Depth 3 is the coarse depth, so these column values belong to the same band as the coarse mesh
  // built below.
  const auto volume = MinecraftDirectVolume::build(data, 0, 0, 3, work);
  // The pillar stands to y 80, but the work bounds end at 70 and cut its top there. Its surface
  // drops to the lowest layer of the bounds, 66, instead of the highest stone.
  EXPECT_EQ(volume.tops[static_cast<std::size_t>(volume.column(5, 4))], 70);
  EXPECT_EQ(volume.surfaces[static_cast<std::size_t>(volume.column(5, 4))], 66);
  // One column past the bounds in z, the terrain keeps its own top, the grass.
  EXPECT_EQ(volume.tops[static_cast<std::size_t>(volume.column(5, 5))], 64);
  const auto mesh = MinecraftDirectChunkMesh::build(data, 0, 0, false, work).mesh;
  // The upper face of layer 70 lies at 71, so the highest vertex is at 7; the uncut pillar would
  // give 80 + 1 − 64 = 17.
  EXPECT_EQ(heightRange(mesh).second, 70 + 1 - 64);
}

}  // namespace
}  // namespace Tessaria
