/*
 * Tests the preview meshers from block grid to mesh and, in part, on to the rendered picture. The
 * greedy path is checked for its material keys, counts, bounds, scales and cancellation; the
 * per-face mesher for leaving out normals and texture coordinates without changing the look.
 * Meshes are mostly inspected through their submeshes' material keys, whose text is the block
 * state, with a bar and a face part on cube faces. The picture tests build a scene with a camera
 * preset and the test catalog and render it offscreen.
 */
#include "preview/preview_mesh.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <map>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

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

// The caller chooses how strict the prefix is: "minecraft:stone|" matches faces of plain stone
// only, whereas "minecraft:stone" would also match a stone_brick_slab.
bool hasKeyStartingWith(const MeshData& mesh, std::string_view prefix) {
  for (const auto& submesh : mesh.submeshes) {
    if (submesh.materialKey.text().starts_with(prefix)) return true;
  }
  return false;
}

TEST(PreviewMesh, MergesCubesAndDrawsEveryOtherBlockByItsShape) {
  BlockGrid grid;
  // Both corners belong to the filled box, so this sets 4 * 1 * 4 = 16 blocks.
  grid.fill({0, 0, 0}, {3, 0, 3}, BlockID("minecraft:stone"));
  grid.setBlock({0, 1, 0}, BlockID("minecraft:glass"));
  grid.setBlock({1, 1, 0}, BlockID("minecraft:oak_leaves[distance=1,persistent=true,waterlogged=true]"));
  grid.setBlock({2, 1, 0}, BlockID("minecraft:poppy"));
  // The mapping touches nothing but stone keys with a face part, so a renamed key in the mesh
  // proves that it was applied to merged cube faces.
  const auto rename = [](const MaterialKey& key) {
    return key.state().raw() == "minecraft:stone" && key.hasPart()
               ? key.withState(BlockID::fromRaw("renamed:minecraft:stone"))
               : key;
  };
  const PreviewMeshResult result = buildGreedyPreviewMesh(grid, rename, 1.0f);
  // The 16 stones and the three blocks on top of them make 19.
  EXPECT_EQ(result.blockCount, 19);
  EXPECT_EQ(result.bounds.max, (V3i{3, 1, 3}));
  // The merged stone top is one quad: its key mapped; the shapes keep their own keys.
  EXPECT_TRUE(hasKeyStartingWith(result.mesh, "renamed:minecraft:stone|py"));
  // The renamed key starts with "renamed:", so any key found here would be a stone face that
  // missed the mapping.
  EXPECT_FALSE(hasKeyStartingWith(result.mesh, "minecraft:stone|"));
  EXPECT_TRUE(hasKeyStartingWith(result.mesh, "minecraft:glass"));
  EXPECT_TRUE(hasKeyStartingWith(result.mesh, "minecraft:poppy"));
  // Waterlogged leaves keep their merged cube faces when they also go to the builders.
  EXPECT_TRUE(hasKeyStartingWith(result.mesh, "minecraft:oak_leaves"));
  // The anchors make the mesh's bounds the grid's whole box.
  const MeshBounds bounds = computeMeshBounds(result.mesh.positions);
  EXPECT_EQ(bounds.min, (Vec3f{0, 0, 0}));
  // Grid bounds name the last cell, mesh bounds its far side: the cell (3, 1, 3) ends at (4, 2,
  // 4).
  EXPECT_EQ(bounds.max, (Vec3f{4, 2, 4}));
}

TEST(PreviewMesh, WaterloggedLeavesShowTheirLeavesAndTheirWater) {
  const BlockID wet("minecraft:oak_leaves[distance=1,persistent=true,waterlogged=true]");
  const BlockID dry("minecraft:oak_leaves[distance=1,persistent=true,waterlogged=false]");
  // Lambdas without captures convert to plain function pointers, which lets three meshers with
  // different signatures share one table and one set of checks.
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
      // Indices are counted instead of submeshes, so a submesh that has the key but no triangles
      // does not pass as drawn.
      if (submesh.materialKey.text().starts_with(prefix)) count += submesh.indices.size();
    }
    return count;
  };
  for (const Mesher& mesher : meshers) {
    BlockGrid grid;
    grid.setBlock({0, 0, 0}, wet);
    // The gap between x = 0 and x = 3 keeps the two blocks from hiding each other's faces and lets
    // the position of the water tell which block it belongs to.
    grid.setBlock({3, 0, 0}, dry);
    const MeshData mesh = mesher.mesh(grid);
    // The two states differ in waterlogged alone, so the whole state has to be in the prefix. The
    // bar limits the match to keys with a face part, the leaves' cube faces.
    EXPECT_GT(indicesStartingWith(mesh, wet.raw() + "|"), 0u) << mesher.name;
    EXPECT_GT(indicesStartingWith(mesh, dry.raw() + "|"), 0u) << mesher.name;
    // Water in the wet cell only: the dry leaves hold none.
    EXPECT_GT(indicesStartingWith(mesh, "minecraft:water"), 0u) << mesher.name;
    for (const auto& submesh : mesh.submeshes) {
      if (!submesh.materialKey.text().starts_with("minecraft:water")) continue;
      // The wet cell spans x from 0 to 1 and the dry one starts at 3, so a water vertex beyond 1
      // would lie outside the wet block.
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
  // This picture is meant for looking at; the checks proper are the ones on the meshes above.
  TestingSupport::writeSnapshotIfAsked(image, "waterlogged_leaves");
}

// Each triangle corner's texture coordinates, by the triangle's material, its centre and the
// corner, for the coordinates `uvs` of `mesh`.
std::map<std::string, Vec2f> cornerCoordinates(const MeshData& mesh, const std::vector<Vec2f>& uvs) {
  // Text keys make two meshes comparable although their vertices and submeshes may be ordered
  // differently. The centre is part of the key because neighbouring triangles of one material can
  // meet in a corner and have different coordinates there.
  std::map<std::string, Vec2f> corners;
  const auto text = [](const Vec3f& p) {
    return std::to_string(p.x) + "," + std::to_string(p.y) + "," + std::to_string(p.z);
  };
  for (const auto& submesh : mesh.submeshes) {
    for (std::size_t t = 0; t + 2 < submesh.indices.size(); t += 3) {
      Vec3f centre{0, 0, 0};
      for (std::size_t k = 0; k < 3; ++k) {
        const Vec3f& p = mesh.positions[submesh.indices[t + k]];
        // The thirds are rounded sums, but to_string keeps six decimals, so corners at 0, 1 and 1
        // give 0.666667 in either mesh.
        centre = {centre.x + p.x / 3, centre.y + p.y / 3, centre.z + p.z / 3};
      }
      for (std::size_t k = 0; k < 3; ++k) {
        const std::uint32_t i = submesh.indices[t + k];
        corners[submesh.materialKey.text() + "@" + text(centre) + "@" + text(mesh.positions[i])] =
            uvs[i];
      }
    }
  }
  return corners;
}

// The per-face mesh of plain cubes carries no normals and no texture coordinates: the renderer
// takes each fragment's normal from its face and its coordinates from its submesh's planes, and
// draws it as the stored values did, in the size preview's and the world preview's light. The
// planes give every corner the coordinates the mesher stores where the mesh needs them (a special
// block beside the cubes), directional blocks' included. Faces that need their own keep them.
TEST(PreviewMesh, PlainCubeFacesWithoutNormalsOrCoordinatesLookAsWithThem) {
  BlockGrid grid;
  const BlockID states[] = {
      BlockID("minecraft:stone"), BlockID("minecraft:grass_block[snowy=false]"),
      BlockID("minecraft:oak_log[axis=x]"), BlockID("minecraft:white_wool")};
  for (std::int64_t z = 0; z < 6; ++z) {
    for (std::int64_t x = 0; x < 6; ++x) {
      // Heights run from 1 to 4 in an uneven pattern, so side faces at many depths are exposed: x
      // = 1, z = 1 gives 1 + 8 % 4 = 1, and x = 2, z = 1 gives 1 + 11 % 4 = 4.
      const std::int64_t height = 1 + (x * 3 + z * 5) % 4;
      for (std::int64_t y = 0; y < height; ++y) {
        grid.setBlock({x, y, z}, states[static_cast<std::size_t>(x + y + z) % 4]);
      }
    }
  }
  // The per-face mesher is called directly, so the test does not depend on which path a grid of
  // this size would take.
  const MeshData bare = buildLargeGridMesh(grid, 1);
  ASSERT_FALSE(bare.positions.empty());
  EXPECT_TRUE(bare.normals.empty());
  EXPECT_TRUE(bare.uvs.empty());
  for (const auto& submesh : bare.submeshes) {
    EXPECT_TRUE(submesh.texturePlanes.has_value()) << submesh.materialKey.text();
  }

  // The same mesh with each face's normal and its coordinates stored, as the mesher wrote it
  // before.
  MeshData withNormals = bare;
  withNormals.uvs = bare.uvsFromPlanes();
  // The planes go once their coordinates are stored, so this copy has a single source of
  // coordinates, the stored ones.
  for (auto& submesh : withNormals.submeshes) submesh.texturePlanes.reset();
  // This value only fills the array to the right length. The loop below replaces it for each
  // vertex that a submesh uses.
  withNormals.normals.assign(bare.positions.size(), Vec3f{0, 1, 0});
  const std::pair<std::string_view, Vec3f> faceNormals[] = {{"px", {1, 0, 0}}, {"nx", {-1, 0, 0}},
                                                            {"py", {0, 1, 0}}, {"ny", {0, -1, 0}},
                                                            {"pz", {0, 0, 1}}, {"nz", {0, 0, -1}}};
  for (const auto& submesh : bare.submeshes) {
    const auto face =
        std::find_if(std::begin(faceNormals), std::end(faceNormals),
                     [&](const auto& f) { return f.first == submesh.materialKey.part(); });
    // An unknown face part has to stop the test, since the iterator is dereferenced right after.
    ASSERT_NE(face, std::end(faceNormals)) << submesh.materialKey.text();
    for (const std::uint32_t i : submesh.indices) withNormals.normals[i] = face->second;
  }

  BlockTextureCache catalog{TestingSupport::testCatalog()};
  std::vector<std::string> palette;
  for (const BlockID& state : states) palette.push_back(state.raw());
  for (const CameraPreset preset : {CameraPreset::sizePreview, CameraPreset::worldPreview}) {
    const auto render = [&](const MeshData& mesh) {
      const PreviewScene preview = makePreviewScene(mesh, preset, std::nullopt, &catalog, palette);
      return TestingSupport::offscreen().render(preview.scene, preview.scene.firstCameraNode(),
                                                 320, 240);
    };
    const Image before = render(withNormals);
    const Image after = render(bare);
    const std::string name = preset == CameraPreset::worldPreview ? "world" : "size";
    TestingSupport::writeSnapshotIfAsked(before, "cube_faces_with_normals_" + name);
    TestingSupport::writeSnapshotIfAsked(after, "cube_faces_without_normals_" + name);
    // The loop below reads both pictures by the index of the first, so their sizes must agree.
    ASSERT_EQ(before.pixels.size(), after.pixels.size());
    int largest = 0;
    std::size_t drawn = 0;
    for (std::size_t i = 0; i < before.pixels.size(); ++i) {
      largest = std::max(largest, std::abs(int{before.pixels[i]} - int{after.pixels[i]}));
      // Every fourth byte is a pixel's alpha, so this counts the pixels that something was drawn
      // on.
      drawn += i % 4 == 3 && before.pixels[i] != 0;
    }
    // Small rounding differences are allowed, up to 2 of 255 in any channel.
    EXPECT_LE(largest, 2) << static_cast<int>(preset);
    // Two blank pictures would also match, so a tenth of the pixels must be covered: 320 * 240 * 4
    // / 40 = 7680 of 76800.
    EXPECT_GT(drawn, before.pixels.size() / 40) << static_cast<int>(preset);
  }

  BlockGrid snowy = grid;
  // The cubes end at y = 3 at the highest, so a block at y = 6 touches none of them and leaves
  // their faces as they were in the first mesh.
  snowy.setBlock({2, 6, 2}, BlockID("minecraft:powder_snow"));
  BlockGrid special = grid;
  special.setBlock({2, 6, 2}, BlockID("minecraft:poppy"));
  for (const BlockGrid* needing : {&snowy, &special}) {
    const MeshData mesh = buildLargeGridMesh(*needing, 1);
    EXPECT_EQ(mesh.normals.size(), mesh.positions.size());
    EXPECT_EQ(mesh.uvs.size(), mesh.positions.size());
    EXPECT_FALSE(mesh.hasTexturePlanes());
  }
  const std::map<std::string, Vec2f> planar = cornerCoordinates(bare, bare.uvsFromPlanes());
  const MeshData stored = buildLargeGridMesh(special, 1);
  const std::map<std::string, Vec2f> expected = cornerCoordinates(stored, stored.uvs);
  // Without enough corners the loop below would pass having compared next to nothing.
  ASSERT_GT(planar.size(), 100u);
  // The comparison runs one way, from the planes to the stored values, because the second mesh
  // also holds the poppy's own corners.
  for (const auto& [corner, uv] : planar) {
    const auto found = expected.find(corner);
    ASSERT_NE(found, expected.end()) << corner;
    EXPECT_EQ(found->second, uv) << corner;
  }
}

TEST(PreviewMesh, AnchorsTheWholeBoxAtAnyScale) {
  BlockGrid grid;
  grid.setBlock({0, 0, 0}, BlockID("minecraft:stone"));
  // The box grows to ten cells a side while the grid still holds one block, so nothing but the
  // anchors can carry the mesh out to its far corner.
  grid.bounds.include({9, 9, 9});
  struct Case {
    float scale;
    float max;
  };
  // A scale that is zero, negative or not a number counts as 1 and gives 10; 0.5 halves the box to
  // 5.
  for (const Case& c : {Case{1, 10}, {0.5f, 5}, {0, 10}, {-2, 10},
                        {std::numeric_limits<float>::quiet_NaN(), 10}}) {
    const MeshData mesh = buildGreedyPreviewMesh(grid, {}, c.scale).mesh;
    EXPECT_EQ(computeMeshBounds(mesh.positions).max, (Vec3f{c.max, c.max, c.max})) << c.scale;
  }
}

TEST(PreviewMesh, GivesTheEmptyResultWhenCancelledOrEmpty) {
  // This call runs before any cancellation is set up, so its empty result comes from the empty
  // grid alone.
  const PreviewMeshResult empty = buildGreedyPreviewMesh(BlockGrid{}, {}, 1.0f);
  EXPECT_TRUE(empty.mesh.positions.empty());
  EXPECT_EQ(empty.blockCount, 0);
  EXPECT_TRUE(empty.bounds.isEmpty());
  BlockGrid grid;
  grid.setBlock({0, 0, 0}, BlockID("minecraft:stone"));
  std::stop_source stop;
  stop.request_stop();
  // The stop is requested before the scope starts, so the mesher finds itself cancelled at its
  // first check. The result then holds no grid, though the one passed in has a block.
  const CancellationScope scope(stop.get_token());
  const PreviewMeshResult cancelled = buildGreedyPreviewMesh(grid, {}, 1.0f);
  EXPECT_TRUE(cancelled.grid.blocks.empty());
  EXPECT_TRUE(cancelled.mesh.positions.empty());
}

}  // namespace
}  // namespace Tessaria
