// A small terrain of hills, a lake, trees and a few special blocks, meshed chunk by chunk and
// rendered offscreen through the placement scene's world nodes: the picture to look at after
// changing the chunk mesher (written as terrain_snapshot.png when TESSARIA_WRITE_SNAPSHOTS names
// a folder).
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "catalog/block_texture_cache.hpp"
#include "preview/render/render_test_support.hpp"
#include "preview/world_placement_scene.hpp"
#include "support/direct_terrain.hpp"
#include "worlds/preview/direct_chunk_mesh.hpp"
#include "support/test_catalog.hpp"

namespace Tessaria {
namespace {

using namespace TestingSupport;

// The first layer above the water: lakes fill up to y 62, and ground lower than 63 is topped with
// sand.
constexpr std::int64_t seaLevel = 63;

// The waves add at most 5 + 4 + 2 = 11 to either side of 64, so the height stays within 53 to 75
// and is always above the terrain's bottom layer at 50. It depends on the column alone, so the
// ground, the trees and the special blocks agree on it.
std::int64_t groundHeight(std::int64_t x, std::int64_t z) {
  const double h = 64 + 5 * std::sin(static_cast<double>(x) * 0.19) +
                   4 * std::cos(static_cast<double>(z) * 0.23) +
                   2 * std::sin(static_cast<double>(x + z) * 0.41);
  return static_cast<std::int64_t>(std::floor(h));
}

// Five logs from the block above the ground, with a crown in the three layers base + 3 to base +
// 5.
void tree(DirectTerrain& terrain, std::int64_t x, std::int64_t z) {
  const std::int64_t base = groundHeight(x, z) + 1;
  for (std::int64_t dx = -2; dx <= 2; ++dx) {
    for (std::int64_t dz = -2; dz <= 2; ++dz) {
      for (std::int64_t y = base + 3; y <= base + 5; ++y) {
        // The crown narrows by one per layer: |dx| + |dz| may reach 3 in the lowest, 2 in the
        // middle and 1 at the top.
        if (std::abs(dx) + std::abs(dz) + (y - base - 3) > 3) continue;
        terrain.set(x + dx, y, z + dz, "minecraft:oak_leaves[distance=1,persistent=false,waterlogged=false]");
      }
    }
  }
  // Set after the leaves because both claim the centre cells at base + 3 and base + 4, where the
  // log has to remain. The centre cell at base + 5 stays a leaf.
  for (std::int64_t y = base; y < base + 5; ++y) terrain.set(x, y, z, "minecraft:oak_log[axis=y]");
}

// Three by three chunks around the origin.
DirectTerrain testTerrain() {
  DirectTerrain terrain;
  // 48 columns on each axis, from -16 to 31, which is exactly three chunks.
  for (std::int64_t z = -16; z < 32; ++z) {
    for (std::int64_t x = -16; x < 32; ++x) {
      const std::int64_t h = groundHeight(x, z);
      for (std::int64_t y = 50; y <= h; ++y) {
        // With h = 70 the column is stone from 50 to 67, dirt at 68 and 69 and grass at 70. With h
        // = 60 the top is sand instead and water follows at 61 and 62.
        const char* state = y == h ? (h < seaLevel ? "minecraft:sand" : "minecraft:grass_block[snowy=false]")
                            : y > h - 3 ? "minecraft:dirt"
                                        : "minecraft:stone";
        terrain.set(x, y, z, state);
      }
      // Runs only where the ground is below 62; a column of height 62 has a sand top and no water.
      for (std::int64_t y = h + 1; y <= seaLevel - 1; ++y) terrain.set(x, y, z, "minecraft:water[level=0]");
    }
  }
  tree(terrain, 2, 20);
  tree(terrain, 22, -8);
  tree(terrain, 26, 24);
  // Puts the block directly on its own column's ground, so the fences further down follow the
  // slope instead of sharing one height.
  const auto onGround = [&](std::int64_t x, std::int64_t z, const char* state) {
    terrain.set(x, groundHeight(x, z) + 1, z, state);
  };
  onGround(8, 12, "minecraft:torch");
  onGround(10, 12, "minecraft:poppy");
  onGround(12, 12, "minecraft:glass");
  for (std::int64_t x = 14; x <= 17; ++x) {
    onGround(x, 10, "minecraft:oak_fence[east=true,north=false,south=false,west=true]");
  }
  onGround(20, 14, "minecraft:oak_stairs[facing=east,half=bottom,shape=straight,waterlogged=false]");
  onGround(0, 26, "minecraft:lantern[hanging=false]");
  return terrain;
}

TEST(TerrainSnapshot, HillsWaterTreesAndSpecialBlocksRenderOffscreen) {
  const DirectTerrain terrain = testTerrain();
  const V3i player{8, 64, 8};
  const auto data = terrain.data(blockBox({-16, 0, -16}, {31, 0, 31}), player);

  std::vector<DirectChunkMesh> meshes;
  std::set<ChunkKey> keys;
  std::size_t specialSubmeshes = 0;
  // The terrain's own chunk list drives the loop, so each chunk that holds a block gets a mesh.
  for (const MinecraftWorldChunkKey& key : terrain.chunkKeys()) {
    MinecraftDirectChunkMesh built = MinecraftDirectChunkMesh::build(data, key.x, key.z, false, std::nullopt);
    EXPECT_FALSE(built.mesh.positions.empty());
    for (const auto& submesh : built.mesh.submeshes) {
      // A submesh whose material key has no '|' counts as special; the check after the loop needs
      // at least one of them.
      specialSubmeshes += submesh.materialKey.text().find('|') == std::string::npos;
    }
    const ChunkKey chunk{static_cast<std::int32_t>(key.x), static_cast<std::int32_t>(key.z)};
    keys.insert(chunk);
    // The mesh is moved out here, so whatever reads built.mesh has to come before this line.
    meshes.push_back({chunk, built.revision, std::move(built.mesh), false});
  }
  // Three by three chunks. A tree crown reaching past the outer columns would add a chunk and
  // break this count.
  EXPECT_EQ(meshes.size(), 9u);
  EXPECT_GT(specialSubmeshes, 0u);

  BlockTextureCache catalog{TestingSupport::testCatalog()};
  WorldPlacementScene world(&catalog);
  // The scene's box is relative to the player's block: with the player at (8, 64, 8) it runs from
  // (-24, -14, -24) to (23, 11, 23).
  const AABBInt area = blockBox({-16 - player.x, 50 - player.y, -16 - player.z},
                                {31 - player.x, 75 - player.y, 31 - player.z});
  // The keys name the same chunks whose meshes the next call hands over.
  world.showDirectWorldScene(area, std::nullopt, true, keys);
  world.replaceDirectChunkNodes(meshes);
  const RenderScene& scene = world.scene();
  const Image image = offscreen().render(scene, scene.firstCameraNode(), 1200, 900);
  writeSnapshotIfAsked(image, "terrain_snapshot");

  // The terrain fills a good part of the picture.
  const auto corner = pixelAt(image, 0, 0);
  // Every tenth pixel on both axes gives 120 × 90 = 10800 samples, of which more than 2700 must
  // differ from the top left pixel, taken as background.
  std::size_t drawn = 0, samples = 0;
  for (std::int32_t y = 0; y < image.height; y += 10) {
    for (std::int32_t x = 0; x < image.width; x += 10, ++samples) drawn += pixelAt(image, x, y) != corner;
  }
  EXPECT_GT(drawn, samples / 4);
}

}  // namespace
}  // namespace Tessaria
