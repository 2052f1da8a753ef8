/*
 * Checks the mesher through material keys and vertex counts instead of full vertex lists. The
 * tests build a small grid, or mesh one state alone, and then look up submeshes by key text: the
 * block state, a bar and a face name such as nx. Expected quad counts for walls and conduits are
 * read at run time from partialBlockGeometry and conduitModels, so no such counts are written down
 * here. conduitGrid builds the scene for the conduit cases and conduitQuads measures what came out
 * of it.
 */
#include "meshing/core/structure_mesher.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <stop_token>

#include "java/block_tables.hpp"
#include "java/connections.hpp"
#include "java/partial_blocks.hpp"
#include "meshing/core/meshing_test_support.hpp"
#include "platform/cancellation.hpp"

namespace Tessaria {
namespace {

using TestingSupport::keysOf;

bool hasKeyStartingWith(const MeshData& mesh, std::string_view prefix) {
  return std::any_of(mesh.submeshes.begin(), mesh.submeshes.end(),
                     [&](const auto& submesh) { return submesh.materialKey.text().starts_with(prefix); });
}

TEST(StructureMesher, AStoneIsSixKeyedFaces) {
  BlockGrid grid;
  grid.setBlock({0, 0, 0}, BlockID("minecraft:stone"));
  const MeshData mesh = buildStructureMesh(grid, "default", 1);
  EXPECT_EQ(keysOf(mesh), (std::vector<std::string>{"minecraft:stone|nx", "minecraft:stone|px",
                                                    "minecraft:stone|ny", "minecraft:stone|py",
                                                    "minecraft:stone|nz", "minecraft:stone|pz"}));
  for (const Vec3f& p : mesh.positions) {
    EXPECT_TRUE((p.x == 0 || p.x == 1) && (p.y == 0 || p.y == 1) && (p.z == 0 || p.z == 1));
  }
  for (const char* air : {"minecraft:air", "minecraft:cave_air", "minecraft:void_air"}) {
    EXPECT_TRUE(buildSingleBlockMesh(air).positions.empty()) << air;
  }
  // A name without a namespace must give the same keys as the full one, so keys are built from the
  // completed name.
  EXPECT_EQ(keysOf(buildSingleBlockMesh("stone")), keysOf(mesh));
}

TEST(StructureMesher, OnlyCubesHideCubeFaces) {
  BlockGrid grid;
  grid.setBlock({0, 0, 0}, BlockID("minecraft:stone"));
  grid.setBlock({1, 0, 0}, BlockID("minecraft:stone"));
  // Two touching stones count as one 2 × 1 × 1 box: the two faces between them vanish and the long
  // sides merge into single quads. Hidden faces without merging would leave 10 quads, 40 vertices
  // instead of 24.
  EXPECT_EQ(buildStructureMesh(grid, "default", 1).positions.size(), 6U * 4);
  // A poplar fence beside the stone does not hide its face, and draws from the fence table.
  grid.setBlock({2, 0, 0}, BlockID("minecraft:poplar_fence"));
  const MeshData mesh = buildStructureMesh(grid, "default", 1);
  const auto px = std::find_if(mesh.submeshes.begin(), mesh.submeshes.end(),
                               [](const auto& s) { return s.materialKey.text() == "minecraft:stone|px"; });
  ASSERT_NE(px, mesh.submeshes.end());
  // The remaining px face lies at x = 2, the far side of the second stone. That is the face the
  // fence touches, so its presence shows that the fence hid nothing.
  EXPECT_EQ(mesh.positions[px->indices.front()].x, 2);
  EXPECT_TRUE(hasKeyStartingWith(
      mesh, "minecraft:poplar_fence[preview_texture=tessaria_fence_poplar_grain]|"));
}

TEST(StructureMesher, BlocksOutsideTheFamiliesAreCubes) {
  for (const char* state : {"minecraft:torch", "minecraft:poppy", "minecraft:oak_door"}) {
    const MeshData mesh = buildSingleBlockMesh(state);
    // Six unmerged faces of four vertices each make 24.
    EXPECT_EQ(mesh.positions.size(), 24U) << state;
    EXPECT_EQ(mesh.submeshes.front().materialKey.text(), std::string(state) + "|nx");
  }
}

TEST(StructureMesher, FamiliesDrawTheirOwnGeometry) {
  const MeshData pot = buildSingleBlockMesh("minecraft:flower_pot");
  EXPECT_EQ(pot.positions.size(), 144U);
  const MeshData slab = buildSingleBlockMesh("minecraft:stone_slab[type=bottom,waterlogged=false]");
  ASSERT_TRUE(partialBlockGeometry("minecraft:stone_slab[type=bottom,waterlogged=false]"));
  EXPECT_TRUE(hasKeyStartingWith(
      slab, "minecraft:stone_slab[type=bottom,waterlogged=false,preview_texture="));
  // A bottom slab fills only the lower half of its cell, so a full cube drawn by mistake would
  // fail here at y = 1.
  for (const Vec3f& p : slab.positions) EXPECT_LE(p.y, 0.5f);
  // A moving piston without block-entity data draws nothing.
  EXPECT_TRUE(buildSingleBlockMesh("minecraft:moving_piston[facing=up]").positions.empty());
}

TEST(StructureMesher, WallsTakeTheirConnectionsFromTheGrid) {
  BlockGrid grid;
  const std::string wall = "minecraft:cobblestone_wall";
  grid.setBlock({0, 0, 0}, BlockID(wall));
  grid.setBlock({1, 0, 0}, BlockID("minecraft:stone"));
  const std::string connected = connectedWallState(wall, {0, 0, 0}, grid);
  // Guards the test itself: if the stone gave the wall no connection, the mesh could match without
  // the mesher ever reading the neighbour.
  ASSERT_NE(connected, wall);
  const auto expected = partialBlockGeometry(connected);
  ASSERT_TRUE(expected);
  const MeshData mesh = buildStructureMesh(grid, "default", 1);
  std::size_t wallQuads = 0;
  for (const auto& submesh : mesh.submeshes) {
    // A quad is two triangles, six indices, so the division counts quads. The "[" limits the match
    // to wall states that carry properties.
    if (submesh.materialKey.text().starts_with(wall + "[")) wallQuads += submesh.indices.size() / 6;
  }
  EXPECT_EQ(wallQuads, expected->size());
}

// A conduit in water with `frame` prismarine blocks on its frame positions.
BlockGrid conduitGrid(int frame) {
  BlockGrid grid;
  for (std::int64_t x = -1; x <= 1; ++x) {
    for (std::int64_t y = -1; y <= 1; ++y) {
      for (std::int64_t z = -1; z <= 1; ++z) grid.setBlock({x, y, z}, BlockID("minecraft:water"));
    }
  }
  grid.setBlock({0, 0, 0}, BlockID("minecraft:conduit[waterlogged=true]"));
  int placed = 0;
  // Frame positions are the cells with at least one coordinate 0 and at least one at ±2. That is
  // three rings of 16 cells, one per plane, which share six cells on the axes: 48 − 6 = 42, the
  // largest useful value of `frame`. The `placed < frame` tests in all three loops stop the fill
  // at the exact count.
  for (std::int64_t x = -2; x <= 2 && placed < frame; ++x) {
    for (std::int64_t y = -2; y <= 2 && placed < frame; ++y) {
      for (std::int64_t z = -2; z <= 2 && placed < frame; ++z) {
        const bool inPlane = x == 0 || y == 0 || z == 0;
        const bool onRing = x == 2 || x == -2 || y == 2 || y == -2 || z == 2 || z == -2;
        if (!inPlane || !onRing) continue;
        // A frame cell has a coordinate at ±2 while the water stays within ±1, so placing the
        // frame never replaces water or the conduit.
        grid.setBlock({x, y, z}, BlockID("minecraft:prismarine"));
        ++placed;
      }
    }
  }
  return grid;
}

// The conduit's quads: those under a conduit key.
std::size_t conduitQuads(const MeshData& mesh) {
  std::size_t quads = 0;
  for (const auto& submesh : mesh.submeshes) {
    if (submesh.materialKey.text().starts_with("minecraft:conduit")) quads += submesh.indices.size() / 6;
  }
  return quads;
}

TEST(StructureMesher, ConduitsChooseTheirModelByTheFrame) {
  const auto& models = conduitModels();
  ASSERT_FALSE(models.empty());
  // The counts sit on both sides of each limit: 15 and 16 for the step to active, 41 and 42 for
  // the step to open.
  const std::vector<std::pair<int, const char*>> cases{
      {0, "inactive"}, {15, "inactive"}, {16, "active"}, {41, "active"}, {42, "open"}};
  for (const auto& [frame, model] : cases) {
    const MeshData mesh = buildStructureMesh(conduitGrid(frame), "default", 1);
    EXPECT_EQ(conduitQuads(mesh), models.find(std::string_view(model))->second.size())
        << frame << " " << model;
  }
  // Out of water the conduit is inactive whatever its frame.
  BlockGrid dry = conduitGrid(42);
  // (1, 1, 1) is a corner of the water cube and no frame position, so the frame keeps all 42
  // blocks and only the water is incomplete.
  dry.setBlock({1, 1, 1}, BlockID("minecraft:air"));
  EXPECT_EQ(conduitQuads(buildStructureMesh(dry, "default", 1)),
            models.find(std::string_view("inactive"))->second.size());
}

TEST(StructureMesher, EveryDistinctStateGetsAMaterial) {
  // More states than sixteen-bit indices hold: the last in text order still draws.
  BlockGrid grid;
  // 65,536 states alone use up every value of a 16-bit index, 0 to 65,535.
  constexpr std::int64_t count = 65'536;
  for (std::int64_t i = 0; i < count; ++i) {
    // The gap of one cell between blocks keeps faces from being hidden or merged, so each block
    // must contribute its full 24 vertices.
    grid.setBlock({i * 2, 0, 0}, BlockID("minecraft:stone[n=" + std::to_string(i) + "]"));
  }
  const MeshData mesh = buildStructureMesh(grid, "default", 1);
  EXPECT_EQ(mesh.positions.size(), static_cast<std::size_t>(count) * 24);
  EXPECT_TRUE(hasKeyStartingWith(mesh, "minecraft:stone[n=9999]|"));
}

TEST(StructureMesher, CancellationGivesAnEmptyMesh) {
  BlockGrid grid;
  grid.setBlock({0, 0, 0}, BlockID("minecraft:stone"));
  // One plain cube and one family block, so geometry left behind by either kind would show.
  grid.setBlock({1, 0, 0}, BlockID("minecraft:flower_pot"));
  std::stop_source source;
  source.request_stop();
  // The stop is requested before meshing starts, and the scope has to stay alive across the call
  // for the mesher to see it.
  const CancellationScope scope(source.get_token());
  const MeshData mesh = buildStructureMesh(grid, "default", 1);
  EXPECT_TRUE(mesh.positions.empty() && mesh.submeshes.empty());
}

}  // namespace
}  // namespace Tessaria
