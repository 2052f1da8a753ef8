#include "preview/preview_mesh.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <stop_token>

#include "catalog/block_texture_cache.hpp"
#include "meshing/shapes/block_map_mesh.hpp"
#include "platform/cancellation.hpp"
#include "preview/large_grid_mesh.hpp"
#include "preview/preview_geometry.hpp"
#include "preview/preview_scene.hpp"
#include "preview/render/render_test_support.hpp"
#include "support/test_catalog.hpp"

namespace Tessaria {
namespace {

bool hasKeyStartingWith(const MeshData& mesh, std::string_view prefix) {
  for (const auto& submesh : mesh.submeshes) {
    if (submesh.materialKey.text().starts_with(prefix)) return true;
  }
  return false;
}

TEST(PreviewMesh, MergesCubesAndDrawsEveryOtherBlockByItsShape) {
  BlockGrid grid;
  grid.fill({0, 0, 0}, {3, 0, 3}, BlockID("minecraft:stone"));
  grid.setBlock({0, 1, 0}, BlockID("minecraft:glass"));
  grid.setBlock({1, 1, 0}, BlockID("minecraft:oak_leaves[distance=1,persistent=true,waterlogged=true]"));
  grid.setBlock({2, 1, 0}, BlockID("minecraft:poppy"));
  const auto rename = [](const MaterialKey& key) {
    return key.state().raw() == "minecraft:stone" && key.hasPart()
               ? key.withState(BlockID::fromRaw("renamed:minecraft:stone"))
               : key;
  };
  const PreviewMeshResult result = buildGreedyPreviewMesh(grid, rename, 1.0f);
  EXPECT_EQ(result.blockCount, 19);
  EXPECT_EQ(result.bounds.max, (V3i{3, 1, 3}));
  // The merged stone top is one quad: its key mapped; the shapes keep their own keys.
  EXPECT_TRUE(hasKeyStartingWith(result.mesh, "renamed:minecraft:stone|py"));
  EXPECT_FALSE(hasKeyStartingWith(result.mesh, "minecraft:stone|"));
  EXPECT_TRUE(hasKeyStartingWith(result.mesh, "minecraft:glass"));
  EXPECT_TRUE(hasKeyStartingWith(result.mesh, "minecraft:poppy"));
  // Waterlogged leaves keep their merged cube faces when they also go to the builders.
  EXPECT_TRUE(hasKeyStartingWith(result.mesh, "minecraft:oak_leaves"));
  // The anchors make the mesh's bounds the grid's whole box.
  const MeshBounds bounds = computeMeshBounds(result.mesh.positions);
  EXPECT_EQ(bounds.min, (Vec3f{0, 0, 0}));
  EXPECT_EQ(bounds.max, (Vec3f{4, 2, 4}));
}

TEST(PreviewMesh, WaterloggedLeavesShowTheirLeavesAndTheirWater) {
  const BlockID wet("minecraft:oak_leaves[distance=1,persistent=true,waterlogged=true]");
  const BlockID dry("minecraft:oak_leaves[distance=1,persistent=true,waterlogged=false]");
  struct Mesher {
    const char* name;
    MeshData (*mesh)(const BlockGrid&);
  };
  const Mesher meshers[] = {
      {"greedy", [](const BlockGrid& g) { return buildGreedyPreviewMesh(g, {}, 1).mesh; }},
      {"per face", [](const BlockGrid& g) { return buildLargeGridMesh(g, 1); }},
      {"block map", [](const BlockGrid& g) { return buildBlockMapMesh(g); }},
  };
  const auto indicesStartingWith = [](const MeshData& mesh, std::string_view prefix) {
    std::size_t count = 0;
    for (const auto& submesh : mesh.submeshes) {
      if (submesh.materialKey.text().starts_with(prefix)) count += submesh.indices.size();
    }
    return count;
  };
  for (const Mesher& mesher : meshers) {
    BlockGrid grid;
    grid.setBlock({0, 0, 0}, wet);
    grid.setBlock({3, 0, 0}, dry);
    const MeshData mesh = mesher.mesh(grid);
    EXPECT_GT(indicesStartingWith(mesh, wet.raw() + "|"), 0u) << mesher.name;
    EXPECT_GT(indicesStartingWith(mesh, dry.raw() + "|"), 0u) << mesher.name;
    // Water in the wet cell only: the dry leaves hold none.
    EXPECT_GT(indicesStartingWith(mesh, "minecraft:water"), 0u) << mesher.name;
    for (const auto& submesh : mesh.submeshes) {
      if (!submesh.materialKey.text().starts_with("minecraft:water")) continue;
      for (const std::uint32_t i : submesh.indices) EXPECT_LE(mesh.positions[i].x, 1) << mesher.name;
    }
  }
  // How it looks: water under the leaves of the left block, none in the right.
  BlockGrid grid;
  grid.setBlock({0, 0, 0}, wet);
  grid.setBlock({2, 0, 0}, dry);
  grid.fill({-1, -1, -1}, {3, -1, 1}, BlockID("minecraft:stone"));
  const PreviewMeshResult built = buildPreviewMesh(grid, {}, 1);
  BlockTextureCache catalog{TestingSupport::testCatalog()};
  const PreviewScene preview = makePreviewScene(built.mesh, CameraPreset::standard, std::nullopt,
                                                &catalog, {wet.raw(), dry.raw(), "minecraft:stone"});
  const Image image =
      TestingSupport::offscreen().render(preview.scene, preview.scene.firstCameraNode(), 480, 360);
  TestingSupport::writeSnapshotIfAsked(image, "waterlogged_leaves");
}

TEST(PreviewMesh, AnchorsTheWholeBoxAtAnyScale) {
  BlockGrid grid;
  grid.setBlock({0, 0, 0}, BlockID("minecraft:stone"));
  grid.bounds.include({9, 9, 9});
  struct Case {
    float scale;
    float max;
  };
  for (const Case& c : {Case{1, 10}, {0.5f, 5}, {0, 10}, {-2, 10},
                        {std::numeric_limits<float>::quiet_NaN(), 10}}) {
    const MeshData mesh = buildGreedyPreviewMesh(grid, {}, c.scale).mesh;
    EXPECT_EQ(computeMeshBounds(mesh.positions).max, (Vec3f{c.max, c.max, c.max})) << c.scale;
  }
}

TEST(PreviewMesh, GivesTheEmptyResultWhenCancelledOrEmpty) {
  const PreviewMeshResult empty = buildGreedyPreviewMesh(BlockGrid{}, {}, 1.0f);
  EXPECT_TRUE(empty.mesh.positions.empty());
  EXPECT_EQ(empty.blockCount, 0);
  EXPECT_TRUE(empty.bounds.isEmpty());
  BlockGrid grid;
  grid.setBlock({0, 0, 0}, BlockID("minecraft:stone"));
  std::stop_source stop;
  stop.request_stop();
  const CancellationScope scope(stop.get_token());
  const PreviewMeshResult cancelled = buildGreedyPreviewMesh(grid, {}, 1.0f);
  EXPECT_TRUE(cancelled.grid.blocks.empty());
  EXPECT_TRUE(cancelled.mesh.positions.empty());
}

}  // namespace
}  // namespace Tessaria
