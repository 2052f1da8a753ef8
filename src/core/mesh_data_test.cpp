/*
 * Checks the repair of broken meshes, the joined index list, coordinates from texture planes, and
 * submesh equality and hashing. Most meshes come from one helper that sets a position count and
 * the submeshes, because sanitize looks at the number of positions and not at their values. Short
 * keys such as "a" serve to tell submeshes apart afterwards.
 */
#include "core/mesh_data.hpp"

#include <gtest/gtest.h>

namespace Tessaria {
namespace {

using Indices = std::vector<std::uint32_t>;

MeshData meshWith(std::size_t positions, std::vector<MeshData::Submesh> submeshes) {
  MeshData mesh;
  mesh.positions.resize(positions);
  mesh.submeshes = std::move(submeshes);
  return mesh;
}

TEST(MeshDataTest, SanitizeDropsMismatchedAttributeArrays) {
  MeshData mesh = meshWith(4, {});
  mesh.normals.resize(4);
  // Three coordinates for four positions: this array must go, while the matching normals stay.
  mesh.uvs.resize(3);
  mesh.sanitize(true);
  EXPECT_EQ(mesh.normals.size(), 4U);
  EXPECT_TRUE(mesh.uvs.empty());
}

TEST(MeshDataTest, SanitizeWithoutPositions) {
  // Without positions no index can be valid, so both submeshes end up empty; the flag decides
  // whether they remain in the list.
  for (const bool drop : {true, false}) {
    MeshData mesh = meshWith(0, {{MaterialKey::parse("a"), {0, 1, 2}}, {MaterialKey::parse("b"), {3, 4, 5}}});
    mesh.normals.resize(3);
    mesh.uvs.resize(3);
    mesh.sanitize(drop);
    EXPECT_TRUE(mesh.normals.empty());
    EXPECT_TRUE(mesh.uvs.empty());
    if (drop) {
      EXPECT_TRUE(mesh.submeshes.empty());
    } else {
      ASSERT_EQ(mesh.submeshes.size(), 2U);
      EXPECT_TRUE(mesh.submeshes[0].indices.empty());
      EXPECT_EQ(mesh.submeshes[1].materialKey.text(), "b");
      EXPECT_TRUE(mesh.submeshes[1].indices.empty());
    }
  }
}

// Indices before sanitize and those expected after it, for a mesh of four positions.
struct TriangleCase {
  Indices indices;
  Indices kept;
};

TEST(MeshDataTest, SanitizeKeepsWholeTrianglesInRange) {
  // Valid indices are 0 to 3. A triangle that repeats a vertex, such as 3, 3, 3, is kept: only
  // range and completeness count. In the last row 0xffffffff removes its own triangle and leaves
  // both neighbours.
  const TriangleCase cases[] = {
      {{0, 1, 2, 2, 3}, {0, 1, 2}},
      {{0, 1, 4, 1, 2, 3}, {1, 2, 3}},
      {{0, 1}, {}},
      {{3}, {}},
      {{}, {}},
      {{3, 3, 3, 0xffffffffU, 0, 0, 2, 1, 0}, {3, 3, 3, 2, 1, 0}},
  };
  for (const auto& c : cases) {
    MeshData mesh = meshWith(4, {{MaterialKey::parse("m"), c.indices}});
    // Empty submeshes are kept here so that the rows expecting no indices still have one to look
    // at.
    mesh.sanitize(false);
    ASSERT_EQ(mesh.submeshes.size(), 1U);
    EXPECT_EQ(mesh.submeshes[0].indices, c.kept);
  }
}

TEST(MeshDataTest, SanitizeDropsEmptySubmeshesInOrder) {
  MeshData mesh = meshWith(4, {{MaterialKey::parse("A"), {0, 1}}, {MaterialKey::parse("B"), {0, 1, 2}}, {MaterialKey::parse("C"), {}}, {MaterialKey::parse("D"), {1, 2, 3}}});
  // Copied before the first call, so both settings start from the same broken mesh.
  MeshData kept = mesh;
  mesh.sanitize(true);
  ASSERT_EQ(mesh.submeshes.size(), 2U);
  EXPECT_EQ(mesh.submeshes[0].materialKey.text(), "B");
  EXPECT_EQ(mesh.submeshes[1].materialKey.text(), "D");
  kept.sanitize(false);
  EXPECT_EQ(kept.submeshes.size(), 4U);
  EXPECT_TRUE(kept.submeshes[0].indices.empty());
}

TEST(MeshDataTest, AllIndicesConcatenatesWithoutOffsets) {
  const MeshData mesh = meshWith(4, {{MaterialKey::parse("a"), {0, 1, 2}}, {MaterialKey::parse("b"), {2, 3, 0}}});
  EXPECT_EQ(mesh.allIndices(), (Indices{0, 1, 2, 2, 3, 0}));
  EXPECT_TRUE(MeshData{}.allIndices().empty());
}

// Coordinates from planes: each triangle counted from the whole step at or below its smallest
// (a step a hair below by rounding counts as whole); stored coordinates stay where no planar
// submesh reaches; a triangle with an index past the positions is left out.
TEST(MeshDataTest, UVsFromPlanesCountEachTriangleFromItsWholeStep) {
  MeshData mesh = meshWith(0, {});
  EXPECT_TRUE(mesh.uvsFromPlanes().empty());
  // The first three points span x from 30 to 33, so u runs from 10 to 11 and is counted from 10.
  // The last point belongs to no submesh.
  mesh.positions = {{30, 0, 0}, {33, 0, 0}, {33, 0, 3}, {7, 1, 1}, {0, 0, 0}};
  // The nines must be replaced by the planes; the last two values must come through unchanged.
  mesh.uvs = {{9, 9}, {9, 9}, {9, 9}, {0.25f, 0.5f}, {1, 1}};
  // Index 9 lies past the five positions, so the second triangle is skipped.
  mesh.submeshes = {{MaterialKey::parse("minecraft:stone|py"), {0, 1, 2, 0, 1, 9}},
                    {MaterialKey::parse("minecraft:dirt"), {3, 3, 3}}};
  EXPECT_FALSE(mesh.hasTexturePlanes());
  EXPECT_TRUE(mesh.uvsFromPlanes().empty());
  // Blocks a third of a unit wide: u = x / 3, v = 1 - z / 3 (whole steps apart).
  mesh.submeshes[0].texturePlanes = TexturePlanes{{1.0f / 3, 0, 0, 0}, {0, 0, -1.0f / 3, 1}};
  EXPECT_TRUE(mesh.hasTexturePlanes());
  const std::vector<Vec2f> uvs = mesh.uvsFromPlanes();
  ASSERT_EQ(uvs.size(), 5u);
  // Vertex 0 has u = 30 / 3 - 10 = 0 and v = 1 - 0 / 3 = 1; the triangle's smallest v is 0, at z =
  // 3.
  EXPECT_NEAR(uvs[0].x, 0, 1e-5);
  EXPECT_NEAR(uvs[0].y, 1, 1e-5);
  EXPECT_NEAR(uvs[1].x, 1, 1e-5);
  EXPECT_NEAR(uvs[2].x, 1, 1e-5);
  EXPECT_NEAR(uvs[2].y, 0, 1e-5);
  EXPECT_EQ(uvs[3], (Vec2f{0.25f, 0.5f}));
  EXPECT_EQ(uvs[4], (Vec2f{1, 1}));
}

TEST(MeshDataTest, SubmeshEqualityAndHash) {
  const MeshData::Submesh a{MaterialKey::parse("minecraft:stone[preview_texture=stone]"), {0, 1, 2}};
  MeshData::Submesh b = a;
  EXPECT_EQ(a, b);
  EXPECT_EQ(std::hash<MeshData::Submesh>{}(a), std::hash<MeshData::Submesh>{}(b));
  // The same vertices in another order turn the triangle round, so this must be a different
  // submesh.
  b.indices = {0, 2, 1};
  EXPECT_NE(a, b);
  EXPECT_NE(std::hash<MeshData::Submesh>{}(a), std::hash<MeshData::Submesh>{}(b));
  b = a;
  b.materialKey = MaterialKey::parse("other");
  EXPECT_NE(a, b);
}

}  // namespace
}  // namespace Tessaria
