/*
 * Checks the text of material keys and the exact geometry of boxes, model faces and powder snow
 * copies. Model faces are made by small builders, so each test states only what it varies:
 * texture, height, tint or emissive flag. Expected positions, normals and indices are written out
 * by hand, which also fixes the order in which quads and submeshes are appended. A change to
 * corner order or key layout will therefore fail here even where the shape stays the same.
 */
#include "meshing/core/block_mesh.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "meshing/core/meshing_test_support.hpp"

namespace Tessaria {
namespace {

using TestingSupport::keysOf;
using Face = MinecraftShelfAppearance::Face;

// The cases cover a missing namespace, existing properties whose order must survive, a texture
// that is replaced, and a foreign namespace that is kept.
TEST(MaterialKey, SetsThePreviewTextureAfterTheStatesOwnKeys) {
  const std::vector<std::tuple<std::string, std::string, std::string>> cases{
      {"stone", "stone", "minecraft:stone[preview_texture=stone]"},
      {"minecraft:lantern[waterlogged=false,hanging=true]", "lantern",
       "minecraft:lantern[waterlogged=false,hanging=true,preview_texture=lantern]"},
      {"minecraft:torch[preview_texture=a]", "b", "minecraft:torch[preview_texture=b]"},
      {"othermod:lamp", "glow", "othermod:lamp[preview_texture=glow]"},
  };
  for (const auto& [state, texture, key] : cases) {
    EXPECT_EQ(TessariaBlockMesh::materialKey(state, texture), key) << state;
  }
}

TEST(AppendBox, DrawsSixOutwardFacesUnderOneKey) {
  MeshData mesh;
  // An off-origin cell, a scale of 2 and a half-height box together show a mistake in either the
  // offset or the scaling.
  TessariaBlockMesh::appendBox(mesh, 1, 2, 3, "k", 2, {0, 0, 0}, {1, 0.5f, 1});
  ASSERT_EQ(mesh.positions.size(), 24U);
  ASSERT_EQ(mesh.submeshes.size(), 1U);
  EXPECT_EQ(mesh.submeshes[0].materialKey.text(), "k");
  EXPECT_EQ(mesh.submeshes[0].indices.size(), 36U);
  // The minimum corner is the cell times the scale: (1, 2, 3) × 2.
  EXPECT_EQ(mesh.positions[0], (Vec3f{2, 4, 6}));
  EXPECT_EQ((std::vector<Vec3f>(mesh.positions.begin(), mesh.positions.begin() + 4)),
            (std::vector<Vec3f>{{2, 4, 6}, {4, 4, 6}, {4, 4, 8}, {2, 4, 8}}));
  // (0.5 + 2) × 2 = 5.
  for (std::size_t i = 4; i < 8; ++i) EXPECT_EQ(mesh.positions[i].y, 5);  // the up face
  const std::vector<Vec3f> normals{{0, -1, 0}, {0, 1, 0},  {-1, 0, 0},
                                   {1, 0, 0},  {0, 0, -1}, {0, 0, 1}};
  for (std::size_t f = 0; f < 6; ++f) {
    EXPECT_EQ(mesh.normals[f * 4], normals[f]);
    // Every face shows the whole texture, the half-height sides too.
    EXPECT_EQ(mesh.uvs[f * 4 + 1], (Vec2f{0, 1}));
    EXPECT_EQ(mesh.uvs[f * 4 + 3], (Vec2f{1, 0}));
    // The cross product of the edges a to b and a to c gives the side the winding faces. For the
    // down face the edges are (2, 0, 0) and (2, 0, 2), the product is (0, -4, 0), and its dot
    // product with the normal is 4.
    const Vec3f& a = mesh.positions[f * 4];
    const Vec3f& b = mesh.positions[f * 4 + 1];
    const Vec3f& c = mesh.positions[f * 4 + 2];
    const Vec3f u{b.x - a.x, b.y - a.y, b.z - a.z}, v{c.x - a.x, c.y - a.y, c.z - a.z};
    const Vec3f n{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
    EXPECT_GT(n.x * normals[f].x + n.y * normals[f].y + n.z * normals[f].z, 0) << f;
  }
  // A second box under the same key must extend the existing submesh instead of opening another.
  TessariaBlockMesh::appendBox(mesh, 0, 0, 0, "k", 1, {0, 0, 0}, {1, 1, 1});
  ASSERT_EQ(mesh.submeshes.size(), 1U);
  EXPECT_EQ(mesh.submeshes[0].indices.size(), 72U);
  // The first box used vertices 0 to 23 and 36 indices, so the second starts at index slot 36 with
  // vertex 24.
  EXPECT_EQ(mesh.submeshes[0].indices[36], 24U);
}

// Each vertex row is x, y, z in block units followed by the texture coordinates u and v.
Face modelFace(std::string direction, std::string texture, std::array<std::array<float, 5>, 4> v,
               std::optional<std::int64_t> tint = std::nullopt,
               std::optional<bool> emissive = std::nullopt) {
  Face face;
  face.direction = std::move(direction);
  face.texture = std::move(texture);
  face.vertices = v;
  face.tintIndex = tint;
  face.emissive = emissive;
  return face;
}

// An up face over the block's top, corners counter-clockwise seen from above.
Face topFace(std::string texture, float y = 1, std::optional<std::int64_t> tint = std::nullopt,
             std::optional<bool> emissive = std::nullopt) {
  // With y at its default of 1 the face lies on the block's boundary and so counts as outer.
  return modelFace("py", std::move(texture),
                   {{{0, y, 0, 0, 0}, {0, y, 1, 0, 1}, {1, y, 1, 1, 1}, {1, y, 0, 1, 0}}}, tint,
                   emissive);
}

// The same, inside the block.
Face innerFace(std::string texture) {
  // Coordinates from 0.25 to 0.75 stay clear of the boundary on each axis, which makes the face
  // inner.
  return modelFace("py", std::move(texture),
                   {{{0.25f, 0.5f, 0.25f, 0, 0},
                     {0.25f, 0.5f, 0.75f, 0, 1},
                     {0.75f, 0.5f, 0.75f, 1, 1},
                     {0.75f, 0.5f, 0.25f, 1, 0}}});
}

TEST(AppendModelBoxes, KeysCarryTheFacesPreviewProperties) {
  struct Case {
    const char* state;
    Face face;
    std::string key;
  };
  // The slab that already has preview_texture=x keeps x although its face names "stone". Tint -1
  // with emissive false adds nothing, while tint 0 with emissive true adds both marks. Properties
  // added to a state come out in alphabetical order, after the state's own.
  const std::vector<Case> cases{
      {"minecraft:small_dripleaf[facing=north,half=lower,waterlogged=false]",
       topFace("small_dripleaf_top"),
       "minecraft:small_dripleaf[facing=north,half=lower,waterlogged=false,preview_dripleaf_model="
       "native,preview_texture=small_dripleaf_top]|py"},
      {"minecraft:stone_slab[preview_texture=x]", topFace("stone"),
       "minecraft:stone_slab[preview_texture=x]|py"},
      {"stone_slab", topFace("stone", 1, -1, false),
       "minecraft:stone_slab[preview_texture=stone]|py"},
      {"minecraft:grass_block", topFace("grass_block_top", 1, 0, true),
       "minecraft:grass_block[preview_emissive=true,preview_texture=grass_block_top,preview_tint="
       "0]|py"},
  };
  for (const auto& c : cases) {
    MeshData mesh;
    // A span of length one over the case's face, so no container is needed.
    TessariaBlockMesh::appendModelBoxes(std::span(&c.face, 1), mesh, c.state, 0, 0, 0, 1);
    ASSERT_EQ(mesh.submeshes.size(), 1U) << c.state;
    EXPECT_EQ(mesh.submeshes[0].materialKey.text(), c.key);
  }
}

TEST(AppendModelBoxes, PlacesFacesWithFlippedTextureRowsAndRepairsTheScale) {
  // The first corner has unequal position and texture values, so a mixed-up axis or an unflipped v
  // would be noticed.
  const Face face = modelFace(
      "py", "t",
      {{{0.5f, 1, 0.5f, 0.25f, 0.25f}, {0.5f, 1, 1, 0, 1}, {1, 1, 1, 1, 1}, {1, 1, 0.5f, 1, 0}}});
  // Zero, negative and NaN must all draw as if the scale were 1, hence one set of expectations for
  // the three.
  for (const float scale : {0.0f, -2.0f, std::numeric_limits<float>::quiet_NaN()}) {
    MeshData mesh;
    TessariaBlockMesh::appendModelBoxes(std::span(&face, 1), mesh, "minecraft:stone", 1, 0, 0,
                                        scale);
    ASSERT_EQ(mesh.positions.size(), 4U);
    // x is (0.5 + 1) × 1 = 1.5, with the cell offset of 1 in x only.
    EXPECT_EQ(mesh.positions[0], (Vec3f{1.5f, 1, 0.5f}));
    // v is 1 - 0.25 = 0.75.
    EXPECT_EQ(mesh.uvs[0], (Vec2f{0.25f, 0.75f}));
    EXPECT_EQ(mesh.normals[0], (Vec3f{0, 1, 0}));
    EXPECT_EQ(mesh.submeshes[0].indices, (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3}));
  }
}

TEST(AppendModelBoxes, LayeredBlocksDrawTheirInnerFacesFirst) {
  // A face touching x = 1 at one corner is outer.
  Face touching = innerFace("slime");
  // Moving one corner is enough, since a single coordinate equal to 1 fails the strict comparison.
  touching.vertices[2][0] = 1;
  // Outer and inner faces alternate, so drawing them in the given order would put an outer face
  // first.
  const std::vector<Face> faces{topFace("slime"), innerFace("slime"), touching, innerFace("slime")};
  MeshData mesh;
  TessariaBlockMesh::appendModelBoxes(faces, mesh, "minecraft:slime_block", 0, 0, 0, 1);
  EXPECT_EQ(keysOf(mesh),
            (std::vector<std::string>{
                "minecraft:slime_block[preview_layer=inner,preview_texture=slime]|py",
                "minecraft:slime_block[preview_layer=outer,preview_texture=slime]|py"}));
  EXPECT_EQ(mesh.positions[0].y, 0.5f);  // the first inner face came first
  // Two inner faces of six indices each; the touching face must not be among them.
  EXPECT_EQ(mesh.submeshes[0].indices.size(), 12U);
  EXPECT_TRUE(TessariaBlockMesh::isInnerModelFace(innerFace("x")));
  EXPECT_FALSE(TessariaBlockMesh::isInnerModelFace(touching));
  // Other blocks keep the given order and get no layer.
  MeshData plain;
  // The same four faces under an unlayered block share one key, and so one submesh.
  TessariaBlockMesh::appendModelBoxes(faces, plain, "minecraft:stone", 0, 0, 0, 1);
  EXPECT_EQ(plain.positions[0].y, 1);
  EXPECT_EQ(keysOf(plain), (std::vector<std::string>{"minecraft:stone[preview_texture=slime]|py"}));
}

TEST(OffsetPowderSnowFaces, CopiesEachQuadInwardFacingTheOtherWay) {
  MeshData mesh;
  mesh.positions = {{0, 1, 0}, {0, 1, 1}, {1, 1, 1}, {1, 1, 0}};
  mesh.normals.assign(4, {0, 1, 0});
  mesh.uvs = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
  // The three submeshes share the same four vertices, so growth of the vertex arrays can come only
  // from submeshes that were copied.
  mesh.submeshes = {
      {MaterialKey::parse("minecraft:powder_snow[preview_texture=powder_snow]"), {0, 1, 2, 0, 2, 3}},
      {MaterialKey::parse("minecraft:powder_snow_cauldron[level=1]"), {0, 1, 2, 0, 2, 3}},
      {MaterialKey::parse("minecraft:stone|py"), {0, 1, 2, 0, 2, 3}}};
  TessariaBlockMesh::offsetPowderSnowFaces(mesh, 2);
  // Four new vertices: just one of the three submeshes qualifies.
  ASSERT_EQ(mesh.positions.size(), 8U);
  for (std::size_t i = 4; i < 8; ++i) {
    // At scale 2 the offset is 0.000125 × 2 = 0.00025, taken off the height of 1 along the normal.
    EXPECT_FLOAT_EQ(mesh.positions[i].y, 0.99975f);
    EXPECT_EQ(mesh.normals[i], (Vec3f{0, -1, 0}));
    EXPECT_EQ(mesh.uvs[i], mesh.uvs[i - 4]);
  }
  // The original six indices stay in front; the copy uses vertices 4 to 7 with its winding
  // reversed.
  EXPECT_EQ(mesh.submeshes[0].indices,
            (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3, 4, 6, 5, 4, 7, 6}));
  // The cauldron's name only begins with the powder snow name, so a prefix comparison would
  // wrongly give it copies.
  EXPECT_EQ(mesh.submeshes[1].indices.size(), 6U);
  EXPECT_EQ(mesh.submeshes[2].indices.size(), 6U);
  // A trailing group of fewer than six indices is left alone.
  mesh.submeshes[0].indices.resize(14, 0);
  TessariaBlockMesh::offsetPowderSnowFaces(mesh, 1);
  // 14 indices hold two whole quads, the original and the copy from the first call. Each gains
  // four vertices, 8 + 8 = 16, and the two left-over indices add none.
  EXPECT_EQ(mesh.positions.size(), 16U);
}

}  // namespace
}  // namespace Tessaria
