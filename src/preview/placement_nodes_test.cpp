/*
 * Checks placement from the container's transform down to the shared geometry, then the cache's
 * eviction order, the chunk names and the move to the origin. Small builders supply a one-block
 * grid and a preview with a single geometry node. The expected positions are whole or half numbers
 * that floats hold exactly, so they are compared for equality, while the rotation terms get a
 * tolerance.
 */
#include "preview/placement_nodes.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace Tessaria {
namespace {

BlockGrid oneBlockAt(V3i cell) {
  BlockGrid grid;
  grid.setBlock(cell, BlockID("minecraft:stone"));
  return grid;
}

RenderScene previewOfOneNode() {
  RenderScene preview;
  RenderNode geometry;
  geometry.name = "geometry";
  geometry.geometry = std::make_shared<RenderGeometry>();
  // Added under the root as node 1, so it is the first child that the container copies.
  preview.addNode(std::move(geometry));
  return preview;
}

TEST(PlacementNodes, CentresTheModelInATranslucentContainerWhileCarving) {
  const BlockGrid grid = oneBlockAt({3, 0, 5});
  const RenderScene preview = previewOfOneNode();
  for (const bool carving : {false, true}) {
    RenderScene scene;
    const std::int32_t container = addPlacementContainer(scene, preview, grid, {}, carving);
    EXPECT_EQ(scene.node(container).name, "minecraft-placement-model");
    EXPECT_FLOAT_EQ(scene.node(container).opacity, carving ? 0.22f : 1.0f);
    const std::vector<std::int32_t> inside = scene.children(container);
    ASSERT_EQ(inside.size(), 1u);
    const Matrix4f& m = scene.node(inside[0]).transform;
    // A single block has a 1 × 1 footprint, hence half a block on x and z. Its cell (3, 0, 5)
    // plays no part in the shift.
    EXPECT_EQ((Vec3f{m[12], m[13], m[14]}), (Vec3f{-0.5f, 0, -0.5f}));
    // The copy shares the cached geometry.
    EXPECT_EQ(scene.node(inside[0]).geometry, preview.node(1).geometry);
  }
}

TEST(PlacementNodes, PlacesAndTurnsTheContainer) {
  BlockGrid grid;
  grid.fill({0, 0, 0}, {3, 0, 1}, BlockID("minecraft:stone"));  // 4 × 2 (x by z)
  struct Case {
    bool direct;
    std::int32_t turns;
    Vec3f position;
    float angle;
  };
  // Half of 4 × 2 is (2, 1), which gives (12, 20, 31) from the base. Only the odd turn in a direct
  // world swaps it to (1, 2) and so (11, 20, 32). Two turns keep the sides, and −5 turns act as
  // −1.
  for (const Case& c : {Case{true, 1, {11, 20, 32}, -std::numbers::pi_v<float> / 2},
                        Case{false, 1, {12, 20, 31}, -std::numbers::pi_v<float> / 2},
                        Case{true, 2, {12, 20, 31}, -std::numbers::pi_v<float>},
                        Case{false, -5, {12, 20, 31}, std::numbers::pi_v<float> / 2}}) {
    PlacementTransform placement{{10, 20, 30}, {0, 0, 0}, c.turns, false, c.direct};
    const Matrix4f m = placementContainerTransform(grid, placement);
    EXPECT_EQ((Vec3f{m[12], m[13], m[14]}), c.position) << c.turns;
    // Elements 0 and 8 hold the cosine and sine of a turn about y, so together they also pin down
    // its direction.
    EXPECT_NEAR(m[0], std::cos(c.angle), 1e-5) << c.turns;
    EXPECT_NEAR(m[8], std::sin(c.angle), 1e-5) << c.turns;
  }
  PlacementTransform world;
  world.usesWorldCoordinates = true;
  // A base other than zero shows that world coordinates ignore it.
  world.baseOrigin = {5, 5, 5};
  EXPECT_EQ(placementContainerTransform(grid, world), identityMatrix4f);
}

TEST(PlacementNodes, CacheKeepsTheMostRecentlyUsedFew) {
  PlacementPreviewCache cache(2);
  cache.store(1, previewOfOneNode());
  cache.store(2, previewOfOneNode());
  EXPECT_NE(cache.find(1), nullptr);  // 1 is now the most recent
  // The third entry exceeds the capacity of 2 and pushes out key 2, because the lookup above moved
  // key 1 ahead of it.
  cache.store(3, previewOfOneNode());
  EXPECT_EQ(cache.size(), 2u);
  EXPECT_EQ(cache.find(2), nullptr);
  EXPECT_NE(cache.find(1), nullptr);
  EXPECT_NE(cache.find(3), nullptr);
  // Storing a present key again replaces its entry, so the size stays at 2.
  cache.store(3, previewOfOneNode());
  EXPECT_EQ(cache.size(), 2u);
  cache.clear();
  EXPECT_EQ(cache.find(1), nullptr);
}

TEST(PlacementNodes, NamesChunksWithTheirSignedKeys) {
  // The separator hyphen stays in front of a minus sign, which gives two in a row.
  EXPECT_EQ(directWorldChunkNodeName(-2, 3), "direct-world--2-3");
  EXPECT_EQ(directWorldChunkNodeName(4, -1), "direct-world-4--1");
}

TEST(PlacementNodes, MovesGridsAndMeshesToTheOrigin) {
  BlockGrid grid;
  grid.setBlock({-5, 2, 7}, BlockID("minecraft:stone"));
  grid.setBlock({-4, 2, 7}, BlockID("minecraft:chest"));
  // The data sits on the second block, so finding it at (1, 0, 0) later shows that it moved with
  // its chest.
  grid.blockEntities.tryEmplace(V3i{-4, 2, 7}, MinecraftBlockEntityData{1, "nbt", 0});
  const BlockGrid moved = translateGridToOrigin(grid);
  EXPECT_EQ(moved.blocks.size(), 2u);
  EXPECT_TRUE(moved.blocks.contains({0, 0, 0}));
  EXPECT_TRUE(moved.blocks.contains({1, 0, 0}));
  ASSERT_NE(moved.blockEntities.find({1, 0, 0}), nullptr);
  EXPECT_EQ(moved.blockEntities.find({1, 0, 0})->nbt, "nbt");
  // The bounds must follow the moved cells: the minimum corner (−5, 2, 7) is subtracted from both
  // blocks.
  EXPECT_EQ(moved.bounds.min, (V3i{0, 0, 0}));
  EXPECT_EQ(moved.bounds.max, (V3i{1, 0, 0}));

  MeshData mesh;
  mesh.positions = {{-5, 2, 7}};
  EXPECT_EQ(translatePositionsToOrigin(mesh, grid).positions[0], (Vec3f{0, 0, 0}));
  // The moved grid already starts at the origin, so its shift is zero and the mesh comes back
  // unchanged.
  EXPECT_EQ(translatePositionsToOrigin(mesh, moved).positions[0], (Vec3f{-5, 2, 7}));
  EXPECT_EQ(translateGridToOrigin(moved).blocks.size(), 2u);
}

}  // namespace
}  // namespace Tessaria
