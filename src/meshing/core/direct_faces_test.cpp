#include "meshing/core/direct_faces.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <set>
#include <stop_token>
#include <utility>
#include <vector>

#include "java/block_appearance.hpp"
#include "platform/cancellation.hpp"

namespace Tessaria {
namespace {

using Faces = MinecraftDirectFaces;

Vec3f cross(const Vec3f& a, const Vec3f& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
Vec3f minus(const Vec3f& a, const Vec3f& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

TEST(DirectFaces, GroupsEachFaceIntoItsPlaneRelativeToTheOrigin) {
  struct Case {
    int direction;
    int axis;
    bool positive;
    std::int64_t position;
    std::int64_t u, v;
  };
  // The block at world (12, 70, -3) with the origin (10, 64, -5) is local (2, 6, 2).
  const std::vector<Case> cases = {
      {0, 0, true, 3, 6, 2},  {1, 0, false, 2, 6, 2}, {2, 1, true, 7, 2, 2},
      {3, 1, false, 6, 2, 2}, {4, 2, true, 3, 2, 6},  {5, 2, false, 2, 2, 6},
  };
  for (const Case& c : cases) {
    Faces faces({10, 64, -5});
    faces.addFace(12, 70, -3, "minecraft:stone", c.direction);
    faces.addFace(12, 70, -3, "minecraft:stone", c.direction);
    const std::vector<Faces::Plane> planes = faces.planes();
    ASSERT_EQ(planes.size(), 1u) << c.direction;
    const Faces::Plane& plane = planes[0];
    EXPECT_EQ(plane.axis, c.axis) << c.direction;
    EXPECT_EQ(plane.positive, c.positive) << c.direction;
    EXPECT_EQ(plane.position, c.position) << c.direction;
    EXPECT_EQ(plane.material, "minecraft:stone|" + std::string(Faces::faceName(c.direction)));
    // A face added twice is one face.
    EXPECT_EQ(faces.cellsOf(plane), (std::vector<Faces::Cell>{{c.u, c.v}})) << c.direction;
  }
  Faces ignored;
  ignored.addFace(0, 0, 0, "minecraft:stone", 6);
  ignored.addFace(0, 0, 0, "minecraft:stone", -1);
  ignored.addFace(std::numeric_limits<std::int64_t>::max(), 0, 0, "minecraft:stone", 0);
  Faces farOrigin({std::numeric_limits<std::int64_t>::min(), 0, 0});
  farOrigin.addFace(1, 0, 0, "minecraft:stone", 0);
  EXPECT_TRUE(farOrigin.planes().empty());
  EXPECT_TRUE(ignored.planes().empty());
}

TEST(DirectFaces, OneFaceBecomesAnOutwardQuadWithThePlaneTextureMapping) {
  struct Case {
    int direction;
    Vec3f normal;
    // The texture coordinates of the four corners in emitted order.
    std::array<Vec2f, 4> uvs;
  };
  // The block at (1, 2, 3) with the origin at zero: the texture follows block units of the plane.
  const std::vector<Case> cases = {
      {0, {1, 0, 0}, {{{-3, 2}, {-3, 3}, {-4, 3}, {-4, 2}}}},
      {1, {-1, 0, 0}, {{{3, 2}, {4, 2}, {4, 3}, {3, 3}}}},
      {2, {0, 1, 0}, {{{1, -3}, {1, -4}, {2, -4}, {2, -3}}}},
      {3, {0, -1, 0}, {{{1, 3}, {2, 3}, {2, 4}, {1, 4}}}},
      {4, {0, 0, 1}, {{{1, 2}, {2, 2}, {2, 3}, {1, 3}}}},
      {5, {0, 0, -1}, {{{-1, 2}, {-1, 3}, {-2, 3}, {-2, 2}}}},
  };
  for (const Case& c : cases) {
    Faces faces;
    faces.addFace(1, 2, 3, "minecraft:stone", c.direction);
    const MeshData mesh = faces.extract();
    ASSERT_EQ(mesh.positions.size(), 4u) << c.direction;
    ASSERT_EQ(mesh.submeshes.size(), 1u);
    EXPECT_EQ(mesh.submeshes[0].indices, (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3}));
    const Vec3f turn = cross(minus(mesh.positions[1], mesh.positions[0]),
                             minus(mesh.positions[2], mesh.positions[0]));
    EXPECT_EQ(turn, c.normal) << "winds outward, direction " << c.direction;
    for (std::size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(mesh.normals[i], c.normal) << c.direction;
      EXPECT_EQ(mesh.uvs[i], c.uvs[i]) << c.direction << " corner " << i;
      // Every corner lies on the face of the block (1, 2, 3).
      const Vec3f& p = mesh.positions[i];
      EXPECT_TRUE(p.x >= 1 && p.x <= 2 && p.y >= 2 && p.y <= 3 && p.z >= 3 && p.z <= 4);
    }
  }
}

TEST(DirectFaces, SmallShapesOfTopFaces) {
  struct Case {
    const char* label;
    std::vector<std::pair<std::int64_t, std::int64_t>> cells;  // (x, z)
    std::size_t quads;
  };
  const std::vector<Case> cases = {
      {"nothing", {}, 0},
      {"2 x 2 square", {{0, 0}, {1, 0}, {0, 1}, {1, 1}}, 1},
      {"L of three", {{0, 0}, {1, 0}, {0, 1}}, 2},
      {"one face twice", {{4, 4}, {4, 4}}, 1},
  };
  for (const Case& c : cases) {
    Faces faces({100, 64, -20});
    for (const auto& [x, z] : c.cells) faces.addFace(100 + x, 64, -20 + z, "minecraft:stone", 2);
    const MeshData mesh = faces.extract();
    EXPECT_EQ(mesh.positions.size(), 4 * c.quads) << c.label;
    EXPECT_EQ(mesh.submeshes.size(), c.quads == 0 ? 0u : 1u) << c.label;
    if (!mesh.submeshes.empty()) {
      EXPECT_EQ(mesh.submeshes[0].indices.size(), 6 * c.quads) << c.label;
    }
  }
}

TEST(DirectFaces, MergesEveryPlaneIntoRectanglesCoveringEachFaceOnce) {
  // Top faces of an L (3 × 1 along x at z = 0, then x = 0 for z = 1, 2) and a separate 2 × 2
  // square, all at y = 0; plus one top face of another state in the same plane height.
  Faces faces;
  std::set<std::pair<std::int64_t, std::int64_t>> expected;
  const auto top = [&](std::int64_t x, std::int64_t z) {
    faces.addFace(x, 0, z, "minecraft:stone", 2);
    expected.insert({x, z});
  };
  for (std::int64_t x = 0; x < 3; ++x) top(x, 0);
  top(0, 1);
  top(0, 2);
  for (std::int64_t x = 5; x < 7; ++x) {
    top(x, 5);
    top(x, 6);
  }
  faces.addFace(9, 0, 9, "minecraft:dirt", 2);
  const MeshData mesh = faces.extract();
  // Keys in ascending order, one submesh each.
  ASSERT_EQ(mesh.submeshes.size(), 2u);
  EXPECT_EQ(mesh.submeshes[0].materialKey.text(), "minecraft:dirt|py");
  EXPECT_EQ(mesh.submeshes[1].materialKey.text(), "minecraft:stone|py");
  // Top planes run u along z and v along x: the scan takes x = 0 for z 0..3 first, then x 1..3
  // at z = 0, then the square whole: three rectangles.
  const auto& stone = mesh.submeshes[1].indices;
  ASSERT_EQ(stone.size(), 3u * 6);
  std::multiset<std::pair<std::int64_t, std::int64_t>> covered;
  for (std::size_t e = 0; e < stone.size(); e += 6) {
    Vec3f low = mesh.positions[stone[e]], high = low;
    for (std::size_t k = 0; k < 6; ++k) {
      const Vec3f& p = mesh.positions[stone[e + k]];
      low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
      high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
    }
    EXPECT_EQ(low.y, 1.0F);
    EXPECT_EQ(high.y, 1.0F);
    for (auto x = static_cast<std::int64_t>(low.x); x < static_cast<std::int64_t>(high.x); ++x) {
      for (auto z = static_cast<std::int64_t>(low.z); z < static_cast<std::int64_t>(high.z); ++z)
        covered.insert({x, z});
    }
  }
  EXPECT_EQ(covered, (std::multiset<std::pair<std::int64_t, std::int64_t>>(expected.begin(),
                                                                           expected.end())));
  // Extraction leaves the faces as they were: a second run gives the same mesh.
  const MeshData again = faces.extract();
  EXPECT_EQ(again.positions, mesh.positions);
  EXPECT_EQ(again.submeshes, mesh.submeshes);
}

TEST(DirectFaces, DirectionalCubesTakeTheirTableMappingAndPowderSnowShowsFromInside) {
  // A log lying along x: its faces map as the directional-cube table says, from the quad's first
  // corner, over the whole 2-block rectangle.
  const std::string log = "minecraft:oak_log[axis=x]";
  const auto face = directionalCubeFace(log, "pz");
  ASSERT_TRUE(face.has_value());
  Faces faces;
  faces.addFace(0, 0, 0, log, 4);
  faces.addFace(1, 0, 0, log, 4);
  faces.addFace(0, 0, 0, "minecraft:powder_snow", 2);
  const MeshData mesh = faces.extract();
  ASSERT_EQ(mesh.submeshes.size(), 2u);
  EXPECT_EQ(mesh.submeshes[0].materialKey.text(), log + "|pz");
  const auto& logIndices = mesh.submeshes[0].indices;
  ASSERT_EQ(logIndices.size(), 6u);
  const Vec3f first = mesh.positions[logIndices[0]];
  for (std::uint32_t i = logIndices[0]; i < logIndices[0] + 4; ++i) {
    const Vec3f d = minus(mesh.positions[i], first);
    const auto& u = face->u;
    const auto& v = face->v;
    EXPECT_EQ(mesh.uvs[i], (Vec2f{u[0] * d.x + u[1] * d.y + u[2] * d.z + u[3],
                                  v[0] * d.x + v[1] * d.y + v[2] * d.z + v[3]}));
  }
  // Powder snow: its top quad and an inward copy of it.
  EXPECT_EQ(mesh.submeshes[1].materialKey.text(), "minecraft:powder_snow|py");
  EXPECT_EQ(mesh.submeshes[1].indices.size(), 12u);
}

TEST(DirectFaces, ACancelledTaskStopsTheExtraction) {
  Faces faces;
  faces.addFace(0, 0, 0, "minecraft:stone", 0);
  std::stop_source source;
  source.request_stop();
  const CancellationScope scope(source.get_token());
  EXPECT_THROW((void)faces.extract(), CancellationError);
  EXPECT_EQ(faces.planes().size(), 1u);
}

}  // namespace
}  // namespace Tessaria
