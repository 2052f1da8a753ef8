/*
 * Checks the preview mesh helpers on small hand-made inputs that sit at or just beside their
 * limits. Two builders supply the larger ones: a grid whose bounds are set apart from its block
 * count, and a two-quad mesh whose texture coordinates start at a marker value, which shows
 * whether a pass touched them. The expected directional coordinates are computed from the table
 * itself, so those checks follow its contents instead of fixed numbers.
 */
#include "meshing/core/preview_mesh_assembly.hpp"

#include <gtest/gtest.h>

#include "java/block_appearance.hpp"
#include "meshing/core/meshing_test_support.hpp"

namespace Tessaria {
namespace {

using TestingSupport::keysOf;

// Fills cells along x, then y, then z: with size 240, 2, 100, block 241 lands at x 1, y 1, z 0.
// The bounds come from the size alone, so the box need not be full.
BlockGrid gridWithBounds(std::size_t blocks, V3i size) {
  BlockGrid grid;
  grid.blocks.reserve(blocks);
  const BlockID stone("minecraft:stone");
  for (std::size_t i = 0; i < blocks; ++i) {
    const auto index = static_cast<std::int64_t>(i);
    grid.blocks.insertOrAssign(
        {index % size.x, (index / size.x) % size.y, index / (size.x * size.y)}, stone);
  }
  grid.bounds.include({0, 0, 0});
  grid.bounds.include({size.x - 1, size.y - 1, size.z - 1});
  return grid;
}

TEST(PreviewMeshAssembly, LargeGridsGoToTheFaceMesher) {
  EXPECT_TRUE(prefersLargeGridMesher(gridWithBounds(40'000, {240, 2, 100})));
  // Each of these three grids misses one condition: 200 cells fall short in both x and z, 400
  // cells of height do not count, and 39,999 blocks are one too few.
  EXPECT_FALSE(prefersLargeGridMesher(gridWithBounds(40'000, {200, 2, 200})));
  EXPECT_FALSE(prefersLargeGridMesher(gridWithBounds(40'000, {10, 400, 10})));
  EXPECT_FALSE(prefersLargeGridMesher(gridWithBounds(39'999, {240, 2, 240})));
  BlockGrid empty = gridWithBounds(40'000, {240, 2, 100});
  // The 40,000 blocks stay, so only the emptied bounds can change the answer.
  empty.bounds = AABBInt::empty();
  EXPECT_FALSE(prefersLargeGridMesher(empty));
}

TEST(PreviewMeshAssembly, KeysTranslateThroughThePalette) {
  MeshData mesh;
  // The keys cover an index missing from the palette (9), text that is no number, leading zeros
  // that still read as 1, and 4294967296, which is one past the largest 32-bit value and must not
  // wrap to 0.
  for (const char* key :
       {"1|py", "9|py", "x|py", "1", "1||px", "|py", "4294967296|py", "0001|nz", "1|post"})
    mesh.submeshes.push_back({MaterialKey::parse(key), {}});
  translateCubeKeys(mesh, {{1, BlockID::fromRaw("minecraft:stone")}});
  // The part stays whatever it is, also a part that names no face.
  EXPECT_EQ(keysOf(mesh), (std::vector<std::string>{"minecraft:stone|py", "9|py", "x|py",
                                                    "minecraft:stone", "minecraft:stone||px",
                                                    "|py", "4294967296|py", "minecraft:stone|nz",
                                                    "minecraft:stone|post"}));
}

TEST(PreviewMeshAssembly, KeyMappingJoinsSubmeshesAtTheFirstPlace) {
  CellMap<std::uint32_t> cells;
  cells.insertOrAssign({0, 0, 0}, 1U);
  AABBInt bounds;
  bounds.include({0, 0, 0});
  const MeshData plain = buildGreedyCubeMesh(cells, bounds, {{1, BlockID::fromRaw("minecraft:stone")}}, {}, 1);
  // The nx face comes first, which is why the joined submesh is expected at place 0 below.
  EXPECT_EQ(keysOf(plain).front(), "minecraft:stone|nx");
  const MeshData mapped = buildGreedyCubeMesh(
      cells, bounds, {{1, BlockID::fromRaw("minecraft:stone")}},
      [](const MaterialKey& key) {
        return key.state().raw() == "minecraft:stone" &&
                       (key.face() == VoxelFace::px || key.face() == VoxelFace::nx)
                   ? MaterialKey(BlockID::fromRaw("sides"))
                   : key;
      },
      1);
  // A lone cube has six faces under six keys; joining px and nx leaves five.
  ASSERT_EQ(mapped.submeshes.size(), 5U);
  EXPECT_EQ(mapped.submeshes[0].materialKey.text(), "sides");
  EXPECT_EQ(mapped.submeshes[0].indices,
            (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));
}

// Two unit quads facing +x, at x = 1 and x = 3, with four vertices each and (9, 9) as the marker
// coordinate.
MeshData quadMesh(std::string key, std::size_t indexCount) {
  MeshData mesh;
  for (int q = 0; q < 2; ++q) {
    const float x = static_cast<float>(q) * 2;
    mesh.positions.insert(mesh.positions.end(),
                          {{x + 1, 0, 0}, {x + 1, 0, 1}, {x + 1, 1, 1}, {x + 1, 1, 0}});
  }
  mesh.normals.assign(8, {1, 0, 0});
  mesh.uvs.assign(8, {9, 9});
  std::vector<std::uint32_t> indices{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
  // A count of 7 leaves one whole quad and a stray index, which makes the finishing pass skip the
  // submesh.
  indices.resize(indexCount);
  mesh.submeshes = {{MaterialKey::parse(key), indices}};
  return mesh;
}

TEST(PreviewMeshAssembly, DirectionalCubeFacesGetTheirTextureFramesQuadByQuad) {
  const std::string state = "minecraft:furnace[facing=north,lit=false]";
  const auto face = directionalCubeFace(state, "px");
  ASSERT_TRUE(face) << "the directional-cube table lacks the furnace";
  MeshData seven = quadMesh(state + "|px", 7);
  finishPreviewMesh(seven, 1);
  EXPECT_EQ(seven.uvs[0], (Vec2f{9, 9}));
  MeshData twelve = quadMesh(state + "|px", 12);
  finishPreviewMesh(twelve, 1);
  // Each quad from its own minimum corner: the two quads get the same coordinates.
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(twelve.uvs[i], twelve.uvs[i + 4]);
    // The first quad's minimum corner is (1, 0, 0), so taking 1 from x gives the offset within the
    // quad.
    const Vec3f p{twelve.positions[i].x - 1, twelve.positions[i].y, twelve.positions[i].z};
    const auto& u = face->u;
    const auto& v = face->v;
    EXPECT_FLOAT_EQ(twelve.uvs[i].x, u[0] * p.x + u[1] * p.y + u[2] * p.z + u[3]);
    EXPECT_FLOAT_EQ(twelve.uvs[i].y, v[0] * p.x + v[1] * p.y + v[2] * p.z + v[3]);
  }
  // A state that names its texture, or a key of another form, is left alone.
  MeshData named = quadMesh("minecraft:furnace[facing=north,preview_texture=x]|px", 12);
  finishPreviewMesh(named, 1);
  EXPECT_EQ(named.uvs[0], (Vec2f{9, 9}));
}

TEST(PreviewMeshAssembly, BoundsAnchorsWidenTheExtentOnly) {
  AABBInt bounds;
  bounds.include({-1, 0, 2});
  bounds.include({3, 4, 5});
  MeshData empty;
  appendBoundsAnchors(empty, bounds, 2);
  EXPECT_TRUE(empty.positions.empty());
  MeshData mesh;
  mesh.positions = {{0, 0, 0}};
  mesh.normals = {{0, 0, 1}};
  appendBoundsAnchors(mesh, bounds, 2);
  // At scale 2 the minimum (-1, 0, 2) becomes (-2, 0, 4), and the maximum (3, 4, 5) plus one
  // becomes (8, 10, 12). The single normal grows to three, while the missing texture coordinates
  // stay missing.
  EXPECT_EQ(mesh.positions, (std::vector<Vec3f>{{0, 0, 0}, {-2, 0, 4}, {8, 10, 12}}));
  EXPECT_EQ(mesh.normals.size(), 3U);
  EXPECT_TRUE(mesh.uvs.empty());
}

TEST(PreviewMeshAssembly, NeighbourMapsFollowTheBlocksThatReadNeighbours) {
  // The brick wall here names only one of its sides, so the others have to come from its
  // neighbours; the wall in the second list states them all.
  for (const char* state :
       {"minecraft:iron_bars", "minecraft:glass_pane", "minecraft:oak_fence",
        "minecraft:oak_stairs[waterlogged=true]", "minecraft:conduit", "minecraft:water[level=0]",
        "minecraft:lava", "minecraft:copper_grate[waterlogged=false]",
        "minecraft:brick_wall[east=none]"}) {
    EXPECT_TRUE(needsNeighbourMap(state)) << state;
  }
  for (const char* state :
       {"minecraft:poplar_fence_gate", "minecraft:stone",
        "minecraft:brick_wall[east=none,north=low,south=tall,up=true,west=none]"}) {
    EXPECT_FALSE(needsNeighbourMap(state)) << state;
  }
}

}  // namespace
}  // namespace Tessaria
