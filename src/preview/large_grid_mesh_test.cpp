#include "preview/large_grid_mesh.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <set>
#include <stop_token>
#include <tuple>

#include "core/conversion_workers.hpp"
#include "meshing/core/preview_mesh_assembly.hpp"
#include "platform/cancellation.hpp"
#include "preview/preview_geometry.hpp"
#include "preview/preview_mesh.hpp"

namespace Tessaria {
namespace {

const BlockID stone("minecraft:stone");

std::size_t indicesOf(const MeshData& mesh, std::string_view key) {
  std::size_t count = 0;
  for (const auto& submesh : mesh.submeshes) {
    if (submesh.materialKey.text() == key) count += submesh.indices.size();
  }
  return count;
}

bool hasKeyStartingWith(const MeshData& mesh, std::string_view prefix) {
  for (const auto& submesh : mesh.submeshes) {
    if (submesh.materialKey.text().starts_with(prefix)) return true;
  }
  return false;
}

// `full` rows of `wide` cells along x (or z when transposed), then `rest` cells in one more row.
BlockGrid flatGrid(std::int64_t wide, std::int64_t full, std::int64_t rest, bool transposed) {
  BlockGrid grid;
  const auto put = [&](std::int64_t a, std::int64_t b) {
    grid.setBlock(transposed ? V3i{b, 0, a} : V3i{a, 0, b}, stone);
  };
  for (std::int64_t b = 0; b < full; ++b) {
    for (std::int64_t a = 0; a < wide; ++a) put(a, b);
  }
  for (std::int64_t a = 0; a < rest; ++a) put(a, full);
  return grid;
}

TEST(LargeGridMesh, WideGridsOfFortyThousandBlocksTakeThePerFacePath) {
  struct Case {
    const char* name;
    BlockGrid grid;
    // The side facing −x (or −z) of the first row: one quad per cell on the per-face path, one
    // merged quad on the greedy path.
    std::string_view sideKey;
    std::size_t sideIndices;
  };
  const std::vector<Case> cases = {
      {"40,000 blocks, x extent 240", flatGrid(240, 166, 160, false), "minecraft:stone|nx",
       167 * 6},
      {"40,000 blocks, z extent 240", flatGrid(240, 166, 160, true), "minecraft:stone|nz",
       167 * 6},
      {"39,999 blocks, x extent 240", flatGrid(240, 166, 159, false), "minecraft:stone|nx", 6},
      {"57,121 blocks, x and z extents 239", flatGrid(239, 239, 0, false), "minecraft:stone|nx", 6},
  };
  for (const auto& c : cases) {
    const PreviewMeshResult result = buildPreviewMesh(c.grid, {}, 1);
    EXPECT_EQ(result.blockCount, static_cast<std::int64_t>(c.grid.blocks.size())) << c.name;
    EXPECT_EQ(indicesOf(result.mesh, c.sideKey), c.sideIndices) << c.name;
    const MeshBounds bounds = computeMeshBounds(result.mesh.positions);
    EXPECT_EQ(bounds.max.x, static_cast<float>(c.grid.bounds.max.x + 1)) << c.name;
  }
}

TEST(LargeGridMesh, RunsMeshedSideBySideGiveEveryVisibleFaceOnce) {
  // Rolling terrain of three states with caves, large enough for several runs of layers.
  BlockGrid grid;
  const BlockID states[] = {stone, BlockID("minecraft:dirt"), BlockID("minecraft:oak_planks")};
  for (std::int64_t z = -30; z < 50; ++z) {
    for (std::int64_t x = -10; x < 70; ++x) {
      const std::int64_t height = 4 + (x * 7 + z * 13) % 9;
      for (std::int64_t y = 0; y < height; ++y) {
        if ((x + y * 3 + z * 5) % 11 == 0) continue;
        grid.setBlock({x, y, z}, states[static_cast<std::size_t>((x + y + z) % 3 + 3) % 3]);
      }
    }
  }
  const auto meshWith = [&grid](std::size_t workers) {
    const ConversionWorkerScope scope(workers);
    return buildLargeGridMesh(grid, 1);
  };
  const MeshData mesh = meshWith(1);
  const auto same = [](const MeshData& a, const MeshData& b) {
    return a.positions == b.positions && a.normals == b.normals && a.uvs == b.uvs &&
           a.submeshes == b.submeshes;
  };
  EXPECT_TRUE(same(mesh, meshWith(4)));
  EXPECT_TRUE(same(mesh, meshWith(0)));
  // Every quad lies on a face of a cube of its key's state whose neighbour there is empty, and
  // each such face is covered exactly once.
  struct FaceOf {
    const char* name;
    V3i step;
  };
  const FaceOf faces[] = {{"px", {1, 0, 0}}, {"nx", {-1, 0, 0}}, {"py", {0, 1, 0}},
                          {"ny", {0, -1, 0}}, {"pz", {0, 0, 1}}, {"nz", {0, 0, -1}}};
  std::size_t expected = 0;
  for (const auto& [cell, id] : grid.blocks) {
    for (const FaceOf& face : faces) {
      const V3i next{cell.x + face.step.x, cell.y + face.step.y, cell.z + face.step.z};
      expected += grid.blocks.find(next) == nullptr;
    }
  }
  std::size_t covered = 0;
  std::set<std::tuple<std::int64_t, std::int64_t, std::int64_t, int>> seen;
  for (const auto& submesh : mesh.submeshes) {
    ASSERT_TRUE(submesh.materialKey.face()) << submesh.materialKey.text();
    const BlockID state(submesh.materialKey.state().raw());
    const std::string_view face = submesh.materialKey.part();
    const int f = static_cast<int>(
        std::find_if(std::begin(faces), std::end(faces), [&](const FaceOf& o) { return face == o.name; }) -
        std::begin(faces));
    ASSERT_LT(f, 6) << submesh.materialKey.text();
    for (std::size_t q = 0; q + 6 <= submesh.indices.size(); q += 6) {
      Vec3f low{1e9f, 1e9f, 1e9f}, high{-1e9f, -1e9f, -1e9f};
      for (std::size_t k = q; k < q + 6; ++k) {
        const Vec3f& p = mesh.positions[submesh.indices[k]];
        low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
        high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
      }
      // The cells under the quad: one for a side or the bottom, a rectangle for a top.
      const V3i& step = faces[f].step;
      for (auto x = static_cast<std::int64_t>(low.x); x < std::max(low.x + 1, high.x); ++x) {
        for (auto y = static_cast<std::int64_t>(low.y); y < std::max(low.y + 1, high.y); ++y) {
          for (auto z = static_cast<std::int64_t>(low.z); z < std::max(low.z + 1, high.z); ++z) {
            const V3i cell{step.x > 0 ? x - 1 : x, step.y > 0 ? y - 1 : y, step.z > 0 ? z - 1 : z};
            const BlockID* here = grid.blocks.find(cell);
            ASSERT_TRUE(here != nullptr && *here == state) << submesh.materialKey.text();
            EXPECT_EQ(grid.blocks.find({cell.x + step.x, cell.y + step.y, cell.z + step.z}), nullptr);
            EXPECT_TRUE(seen.insert({cell.x, cell.y, cell.z, f}).second) << submesh.materialKey.text();
            ++covered;
          }
        }
      }
    }
  }
  EXPECT_EQ(covered, expected);
}

// The mesh is sized for the quads that cover the tops, not for one quad a top: a mesh of cubes
// holds no room it does not use (the preview keeps it as long as it is shown).
TEST(LargeGridMesh, AMeshOfCubesKeepsNoSpareRoom) {
  const BlockID dirt("minecraft:dirt");
  struct Case {
    const char* name;
    BlockGrid grid;
  };
  std::vector<Case> cases;
  cases.push_back({"a slab of two states in stripes", {}});
  for (std::int64_t z = 0; z < 120; ++z) {
    for (std::int64_t x = 0; x < 400; ++x) cases.back().grid.setBlock({x, 0, z}, z % 8 < 4 ? stone : dirt);
  }
  cases.push_back({"steps of terrain with holes", {}});
  for (std::int64_t z = 0; z < 90; ++z) {
    for (std::int64_t x = 0; x < 260; ++x) {
      for (std::int64_t y = 0; y < 1 + (x / 16 + z / 16) % 5; ++y) {
        if ((x * 3 + z * 7 + y) % 13 == 0) continue;
        cases.back().grid.setBlock({x, y, z}, (x / 9 + y) % 2 == 0 ? stone : dirt);
      }
    }
  }
  for (const Case& c : cases) {
    const MeshData mesh = buildLargeGridMesh(c.grid, 1);
    ASSERT_FALSE(mesh.positions.empty()) << c.name;
    EXPECT_EQ(mesh.positions.capacity(), mesh.positions.size()) << c.name;
    EXPECT_TRUE(mesh.uvs.empty()) << c.name;
    EXPECT_TRUE(mesh.normals.empty()) << c.name;
    EXPECT_GT(indicesOf(mesh, "minecraft:stone|py"), 0u) << c.name;
    for (const auto& submesh : mesh.submeshes) {
      EXPECT_EQ(submesh.indices.capacity(), submesh.indices.size())
          << c.name << " " << submesh.materialKey.text();
    }
  }
}

// The vertex check hears, before the mesh is written, how many vertices it will hold at least:
// all of them for cubes alone, fewer than the other blocks' shapes add. A check that throws stops
// the build with its exception; the greedy path of small grids does not ask it.
TEST(LargeGridMesh, TheVertexCheckHearsTheCountBeforeTheMeshIsWritten) {
  struct Refused {};
  struct Case {
    const char* name;
    BlockGrid grid;
    bool cubesOnly;
  };
  std::vector<Case> cases;
  cases.push_back({"a slab of stone with a step", flatGrid(240, 170, 0, false), true});
  cases.back().grid.fill({10, 1, 10}, {19, 1, 19}, stone);
  cases.push_back({"the slab with glass and a flower on it", flatGrid(240, 170, 0, false), false});
  cases.back().grid.setBlock({3, 1, 3}, BlockID("minecraft:glass"));
  cases.back().grid.setBlock({5, 1, 5}, BlockID("minecraft:poppy"));
  for (const Case& c : cases) {
    std::vector<std::size_t> asked;
    const MeshData mesh =
        buildLargeGridMesh(c.grid, 1, [&](std::size_t vertices) { asked.push_back(vertices); });
    ASSERT_EQ(asked.size(), 1u) << c.name;
    if (c.cubesOnly) {
      EXPECT_EQ(asked[0], mesh.positions.size()) << c.name;
    } else {
      EXPECT_LT(asked[0], mesh.positions.size()) << c.name;
    }
    const auto refuse = [](std::size_t) { throw Refused{}; };
    EXPECT_THROW(buildLargeGridMesh(c.grid, 1, refuse), Refused) << c.name;
    EXPECT_THROW(buildPreviewMeshOnly(c.grid, {}, 1, refuse), Refused) << c.name;
  }
  bool askedForSmall = false;
  const PreviewMeshResult small = buildPreviewMeshOnly(
      flatGrid(20, 20, 0, false), {}, 1, [&](std::size_t) { askedForSmall = true; });
  EXPECT_FALSE(small.mesh.positions.empty());
  EXPECT_FALSE(askedForSmall);
}

TEST(LargeGridMesh, DrawsUnhiddenFacesMergesTopsAndHandsOtherBlocksToTheirShapes) {
  BlockGrid grid;
  grid.fill({0, 0, 0}, {1, 0, 1}, stone);
  grid.setBlock({0, 1, 0}, stone);
  grid.setBlock({1, 1, 1}, BlockID("minecraft:glass"));
  grid.setBlock({5, 0, 0},
                BlockID("minecraft:oak_leaves[distance=1,persistent=true,waterlogged=true]"));
  grid.setBlock({5, 1, 0}, BlockID("minecraft:poppy"));
  const MeshData mesh = buildLargeGridMesh(grid, 1);
  // Tops at height 1: the cells (1, 0), (0, 1), (1, 1) as two rectangles (glass hides nothing);
  // one more on the upper stone.
  EXPECT_EQ(indicesOf(mesh, "minecraft:stone|py"), 3u * 6);
  EXPECT_EQ(indicesOf(mesh, "minecraft:stone|ny"), 4u * 6);
  // The −x side: two plate cells and the upper stone.
  EXPECT_EQ(indicesOf(mesh, "minecraft:stone|nx"), 3u * 6);
  EXPECT_TRUE(hasKeyStartingWith(mesh, "minecraft:glass"));
  EXPECT_TRUE(hasKeyStartingWith(mesh, "minecraft:poppy"));
  // Waterlogged leaves keep their cube faces and gain their water from the shapes.
  EXPECT_GT(indicesOf(mesh, "minecraft:oak_leaves[distance=1,persistent=true,waterlogged=true]|px"),
            0u);
  EXPECT_EQ(mesh.normals.size(), mesh.positions.size());
  EXPECT_EQ(mesh.uvs.size(), mesh.positions.size());
  const MeshBounds bounds = computeMeshBounds(mesh.positions);
  EXPECT_EQ(bounds.min, (Vec3f{0, 0, 0}));
  EXPECT_EQ(bounds.max, (Vec3f{6, 2, 2}));
}

TEST(LargeGridMesh, AMergedTopRepeatsItsTextureAndWindsUpward) {
  BlockGrid grid;
  grid.fill({0, 0, 0}, {2, 0, 1}, stone);
  const MeshData mesh = buildLargeGridMesh(grid, 2);
  const MeshData::Submesh* top = nullptr;
  for (const auto& submesh : mesh.submeshes) {
    if (submesh.materialKey.text() == "minecraft:stone|py") top = &submesh;
  }
  ASSERT_NE(top, nullptr);
  ASSERT_EQ(top->indices.size(), 6u);
  const std::uint32_t b = top->indices[0];
  EXPECT_EQ(mesh.positions[b], (Vec3f{0, 2, 0}));
  EXPECT_EQ(mesh.positions[b + 2], (Vec3f{6, 2, 4}));
  const std::vector<Vec2f> uvs = mesh.uvsFromPlanes();
  EXPECT_EQ(uvs[b], (Vec2f{0, 2}));
  EXPECT_EQ(uvs[b + 2], (Vec2f{3, 0}));
  // Counter-clockwise from above: the triangle's normal points up.
  const Vec3f p0 = mesh.positions[top->indices[0]], p1 = mesh.positions[top->indices[1]],
              p2 = mesh.positions[top->indices[2]];
  const Vec3f e1{p1.x - p0.x, p1.y - p0.y, p1.z - p0.z}, e2{p2.x - p0.x, p2.y - p0.y, p2.z - p0.z};
  EXPECT_GT(e1.z * e2.x - e1.x * e2.z, 0);
}

TEST(LargeGridMesh, BadScalesDrawAtOneAndCancellationGivesNothing) {
  BlockGrid grid;
  grid.setBlock({0, 0, 0}, stone);
  for (const float scale : {0.0f, -2.0f, std::numeric_limits<float>::quiet_NaN()}) {
    const MeshBounds bounds = computeMeshBounds(buildLargeGridMesh(grid, scale).positions);
    EXPECT_EQ(bounds.max, (Vec3f{1, 1, 1})) << scale;
  }
  EXPECT_TRUE(buildLargeGridMesh(BlockGrid(), 1).positions.empty());
  std::stop_source stop;
  stop.request_stop();
  const CancellationScope scope(stop.get_token());
  EXPECT_TRUE(buildLargeGridMesh(grid, 1).positions.empty());
  const PreviewMeshResult cancelled = buildPreviewMesh(flatGrid(240, 167, 0, false), {}, 1);
  EXPECT_TRUE(cancelled.grid.blocks.empty());
  EXPECT_TRUE(cancelled.mesh.positions.empty());
}

TEST(LargeGridMesh, GridsTooSparseForABitPerCellAndCellsAtTheEndsOfTheRangeMeshAlike) {
  // Stacked pairs: one box small enough for a bit per cell, one far too large for it, and pairs at
  // the ends of the integer range, where no neighbour lies beyond.
  constexpr std::int64_t top = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t far = std::int64_t{1} << 40;
  for (const std::int64_t x : {std::int64_t{0}, far, top, -top - 1}) {
    BlockGrid grid;
    grid.setBlock({0, 0, 0}, stone);
    grid.setBlock({0, 1, 0}, stone);
    grid.setBlock({x, 0, 5}, stone);
    grid.setBlock({x, 1, 5}, stone);
    const MeshData mesh = buildLargeGridMesh(grid, 1);
    // Each pair shows 10 faces (the faces between them are hidden), plus the two anchors.
    EXPECT_EQ(mesh.positions.size(), 2u * 10 * 4 + 2) << x;
    EXPECT_EQ(indicesOf(mesh, "minecraft:stone|py"), 2u * 6) << x;
  }
}

TEST(LargeGridMesh, EveryCubeStateKeepsItsOwnMaterialPastSixteenBitIndices) {
  // More distinct cube states than a 16-bit index holds: the last ones keep their own keys.
  BlockGrid grid;
  constexpr std::int64_t states = 65'540;
  for (std::int64_t i = 0; i < states; ++i) {
    grid.setBlock({(i % 200) * 2, 0, (i / 200) * 2},
                  BlockID("minecraft:stone[n=" + std::to_string(i) + "]"));
  }
  const PreviewMeshResult result = buildGreedyPreviewMesh(grid, {}, 1);
  for (std::int64_t i = states - 6; i < states; ++i) {
    EXPECT_EQ(indicesOf(result.mesh, "minecraft:stone[n=" + std::to_string(i) + "]|py"), 6u) << i;
  }
}

}  // namespace
}  // namespace Tessaria
