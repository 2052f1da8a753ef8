/*
 * Feeds small boxes to the three box emitters and compares the resulting keys, corners, normals
 * and texture coordinates with values worked out by hand. A test builds a ShapeInput with inputAt,
 * lets an emitter write through a MeshSink into a MeshData, and reads the result back with quadsOf
 * or keysOf. Quads are picked by their place in the emission order, down, up, west, east, north,
 * south, so index 4 is the box's own north face when all six are drawn. Faces left out shift the
 * later indices.
 */
#include "meshing/shapes/box_emitters.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "meshing/shapes/shape_test_support.hpp"

namespace Tessaria {
namespace {

using namespace Shapes;

using Testing::quadsOf;

constexpr float eps = 1e-6F;

void expectNear(const Vec3f& actual, const Vec3f& expected, const std::string& what) {
  EXPECT_NEAR(actual.x, expected.x, eps) << what;
  EXPECT_NEAR(actual.y, expected.y, eps) << what;
  EXPECT_NEAR(actual.z, expected.z, eps) << what;
}

// Lists one key per submesh, in the order the mesh holds them, so a key shared by several quads
// shows up once.
std::vector<std::string> keysOf(const MeshData& mesh) {
  std::vector<std::string> keys;
  for (const auto& submesh : mesh.submeshes) keys.push_back(submesh.materialKey.text());
  return keys;
}

// The tests hand their own keys to the emitters, so the stone state only fills the input; cell and
// scale are what place the corners.
ShapeInput inputAt(V3i cell, float scale = 1) {
  ShapeInput in;
  in.cell = cell;
  in.state = "minecraft:stone";
  in.name = "stone";
  in.scale = scale;
  return in;
}

const std::vector<std::string> suffixedK{"K|ny", "K|py", "K|nx", "K|px", "K|nz", "K|pz"};

TEST(FaceMaterialBox, UnitBoxFacesKeysAndCorners) {
  MeshData mesh;
  MeshSink sink(mesh);
  appendFaceMaterialBox(inputAt({0, 0, 0}), sink, BoxFaceMaterials::all("K"), {0, 0, 0}, {1, 1, 1});
  EXPECT_EQ(mesh.positions.size(), 24U);
  EXPECT_EQ(mesh.normals.size(), 24U);
  EXPECT_EQ(keysOf(mesh), suffixedK);
  const auto quads = quadsOf(mesh);
  ASSERT_EQ(quads.size(), 6U);
  EXPECT_EQ(quads[4].uvs, wholeTexture);
  EXPECT_EQ(quads[4].normal, (Vec3f{0, 0, -1}));
  for (const auto& quad : quads) {
    // Counter-clockwise seen from outside: the winding's normal is the stored one.
    const Vec3f a = quad.corners[0];
    const Vec3f b = quad.corners[1];
    const Vec3f c = quad.corners[2];
    const Vec3f u{b.x - a.x, b.y - a.y, b.z - a.z};
    const Vec3f v{c.x - a.x, c.y - a.y, c.z - a.z};
    // In a unit box the two edge vectors have length 1 and meet at a right angle, so their cross
    // product is itself the unit normal and can be compared directly.
    expectNear({u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x}, quad.normal,
               quad.key);
  }
}

TEST(FaceMaterialBox, AbsentKeysLeaveFacesOutAndSharedKeysShareSubmeshes) {
  MeshData mesh;
  MeshSink sink(mesh);
  // An empty record has no key for any face; neither vertices nor submeshes may appear.
  appendFaceMaterialBox(inputAt({0, 0, 0}), sink, {}, {0, 0, 0}, {1, 1, 1});
  EXPECT_TRUE(mesh.positions.empty());
  EXPECT_TRUE(mesh.submeshes.empty());
  BoxFaceMaterials topAndNorth;
  topAndNorth.up = "T";
  topAndNorth.north = "T";
  appendFaceMaterialBox(inputAt({0, 0, 0}), sink, topAndNorth, {0, 0, 0}, {1, 0.5F, 1});
  appendFaceMaterialBox(inputAt({1, 0, 0}), sink, topAndNorth, {0, 0, 0}, {1, 1, 1});
  EXPECT_EQ(keysOf(mesh), (std::vector<std::string>{"T|py", "T|nz"}));
  // Two boxes in neighbouring cells use the same keys: two "T|py" quads of two triangles each give
  // 2 × 6 = 12 indices in one submesh.
  EXPECT_EQ(mesh.submeshes[0].indices.size(), 12U);
}

TEST(FaceMaterialBox, TextureFollowsTheBox) {
  struct Case {
    Vec3f min;
    Vec3f max;
    std::size_t face;  // in emission order ny, py, nx, px, nz, pz
    std::array<Vec2f, 4> uvs;
  };
  const std::vector<Case> cases{
      // A lower half: the sides show the texture's lower half, v growing upward.
      {{0, 0, 0}, {1, 0.5F, 1}, 4, {Vec2f{0, 0}, Vec2f{0, 0.5F}, Vec2f{1, 0.5F}, Vec2f{1, 0}}},
      {{0, 0, 0}, {1, 0.5F, 1}, 3, {Vec2f{0, 0}, Vec2f{0, 0.5F}, Vec2f{1, 0.5F}, Vec2f{1, 0}}},
      {{0, 0.5F, 0}, {1, 1, 1}, 5, {Vec2f{0, 0.5F}, Vec2f{0, 1}, Vec2f{1, 1}, Vec2f{1, 0.5F}}},
      // The down face's pairs on the corners (X0, Z0), (X1, Z0), (X1, Z1), (X0, Z1).
      {{0.25F, 0, 0},
       {0.75F, 1, 1},
       0,
       {Vec2f{0.25F, 0}, Vec2f{0.25F, 1}, Vec2f{0.75F, 1}, Vec2f{0.75F, 0}}},
      // The up face's v grows toward north (1 - z), so that the image's top row lies north.
      {{0.25F, 0, 0.125F},
       {0.75F, 1, 0.5F},
       1,
       {Vec2f{0.25F, 0.875F}, Vec2f{0.25F, 0.5F}, Vec2f{0.75F, 0.5F}, Vec2f{0.75F, 0.875F}}},
  };
  for (const Case& c : cases) {
    MeshData mesh;
    MeshSink sink(mesh);
    appendFaceMaterialBox(inputAt({0, 0, 0}), sink, BoxFaceMaterials::all("K"), c.min, c.max);
    // All six faces have a key, so the face number in the case is also the index in the quad list.
    const auto quad = quadsOf(mesh)[c.face];
    for (std::size_t i = 0; i < 4; ++i) {
      EXPECT_NEAR(quad.uvs[i].x, c.uvs[i].x, eps) << quad.key << " corner " << i;
      EXPECT_NEAR(quad.uvs[i].y, c.uvs[i].y, eps) << quad.key << " corner " << i;
    }
  }
}

TEST(FaceMaterialBox, CellAndScalePlaceTheCornersButNotTheTexture) {
  MeshData mesh;
  MeshSink sink(mesh);
  BoxFaceMaterials down;
  down.down = "K";
  appendFaceMaterialBox(inputAt({-3, 64, 5}, 0.5F), sink, down, {0.25F, 0, 0}, {1, 1, 1});
  const auto quad = quadsOf(mesh).at(0);
  // The corner is cell plus offset, times the scale: (-3 + 0.25) × 0.5 = -1.375, 64 × 0.5 = 32 and
  // 5 × 0.5 = 2.5. The u below stays 0.25, since it comes from the box before the scale.
  expectNear(quad.corners[0], {-1.375F, 32, 2.5F}, "X0");
  EXPECT_FLOAT_EQ(quad.uvs[0].x, 0.25F);
}

TEST(FaceSuffixedRecordBox, FaceNeedsKeyAndRectangle) {
  MeshData mesh;
  MeshSink sink(mesh);
  // The records are filled so that each way of missing out occurs: down, west and east have a key
  // but no rectangle, up and south a rectangle but no key. Only north has both.
  BoxFaceMaterials keys = BoxFaceMaterials::all("K");
  keys.south = std::nullopt;
  BoxFaceRects rects;
  rects.north = PixelRect{4, 5, 8, 11};
  rects.south = PixelRect{0, 0, 16, 16};
  rects.up = PixelRect{0, 0, 16, 16};
  keys.up = std::nullopt;
  appendFaceSuffixedBox(inputAt({0, 0, 0}), sink, keys, rects, {6.0F / 16, 0, 6.0F / 16},
                        {10.0F / 16, 6.0F / 16, 10.0F / 16});
  const auto quads = quadsOf(mesh);
  ASSERT_EQ(quads.size(), 1U);
  EXPECT_EQ(quads[0].key, "K|nz");
  // The pixels are divided by 16: 4, 5, 8 and 11 become 0.25, 0.3125, 0.5 and 0.6875.
  EXPECT_EQ(quads[0].uvs, (std::array<Vec2f, 4>{Vec2f{0.25F, 0.3125F}, Vec2f{0.25F, 0.6875F},
                                                Vec2f{0.5F, 0.6875F}, Vec2f{0.5F, 0.3125F}}));
  expectNear(quads[0].corners[1], {6.0F / 16, 6.0F / 16, 6.0F / 16}, "(X0, Y1, Z0)");
}

// Where a point of the own frame lands for each facing, and the key suffix and normal of the own
// north and up faces.
TEST(OrientedPart, FacingsTurnPointsNormalsAndNames) {
  // lands maps a point of the own frame to its place in the cell and is written out apart from
  // facingBasis, so that the two check each other. A lambda without captures converts to this
  // plain function pointer.
  struct Case {
    std::string_view facing;
    Vec3f (*lands)(Vec3f);
    std::string_view northName;
    std::string_view upName;
  };
  const std::vector<Case> cases{
      {"north", [](Vec3f l) { return l; }, "nz", "py"},
      {"North", [](Vec3f l) { return l; }, "nz", "py"},
      {"", [](Vec3f l) { return l; }, "nz", "py"},
      {"south",
       [](Vec3f l) {
         return Vec3f{1 - l.x, l.y, 1 - l.z};
       },
       "pz", "py"},
      {"east",
       [](Vec3f l) {
         // By the east basis, x is 0.5 + (0.5 - l.z) = 1 - l.z and z is 0.5 + (l.x - 0.5) = l.x.
         return Vec3f{1 - l.z, l.y, l.x};
       },
       "px", "py"},
      {"west",
       [](Vec3f l) {
         return Vec3f{l.z, l.y, 1 - l.x};
       },
       "nx", "py"},
      {"up",
       [](Vec3f l) {
         return Vec3f{l.x, 1 - l.z, l.y};
       },
       "py", "pz"},
      {"down",
       [](Vec3f l) {
         return Vec3f{l.x, l.z, 1 - l.y};
       },
       "ny", "nz"},
  };
  // The box is off-centre on all three axes, so a mirrored axis would move its corners and be
  // noticed.
  const Vec3f from{0.125F, 0.25F, 0.0625F};
  const Vec3f to{0.75F, 0.5F, 0.875F};
  for (const Case& c : cases) {
    MeshData mesh;
    MeshSink sink(mesh);
    appendOrientedPart(inputAt({2, 3, 4}, 2), sink, c.facing, BoxFaceMaterials::all("K"), from, to,
                       BoxFaceRects::all(PixelRect{0, 0, 16, 16}));
    const auto quads = quadsOf(mesh);
    ASSERT_EQ(quads.size(), 6U) << c.facing;
    const std::string what(c.facing);
    // Own north face corner 1 is (x0, y0, z0), own up face corner 2 is (x0, y1, z1).
    const auto place = [](Vec3f l) { return Vec3f{(2 + l.x) * 2, (3 + l.y) * 2, (4 + l.z) * 2}; };
    // Quads keep the order of the own faces whatever the facing, so index 4 is the own north face
    // even when its key names another direction.
    expectNear(quads[4].corners[0], place(c.lands(from)), what);
    expectNear(quads[1].corners[1], place(c.lands({from.x, to.y, to.z})), what);
    EXPECT_EQ(quads[4].key, "K|" + std::string(c.northName)) << what;
    EXPECT_EQ(quads[1].key, "K|" + std::string(c.upName)) << what;
    // The normal is the turned own normal, and the winding agrees with it.
    const Vec3f d1 = quads[4].corners[1];
    const Vec3f d0 = quads[4].corners[0];
    const Vec3f d2 = quads[4].corners[2];
    const Vec3f u{d1.x - d0.x, d1.y - d0.y, d1.z - d0.z};
    const Vec3f v{d2.x - d0.x, d2.y - d0.y, d2.z - d0.z};
    const Vec3f cross{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
    // This box is not a unit box, so the cross product has another length than the normal; a
    // positive dot product is enough to show that both point the same way.
    EXPECT_GT(
        cross.x * quads[4].normal.x + cross.y * quads[4].normal.y + cross.z * quads[4].normal.z, 0)
        << what;
  }
}

TEST(OrientedPart, FullCubeFacingNorthAndSouth) {
  MeshData mesh;
  MeshSink sink(mesh);
  const auto rects = BoxFaceRects::all(PixelRect{0, 0, 16, 16});
  appendOrientedPart(inputAt({2, 3, 4}), sink, "north", BoxFaceMaterials::all("K"), {0, 0, 0},
                     {1, 1, 1}, rects);
  auto quads = quadsOf(mesh);
  EXPECT_EQ(quads[0].key, "K|ny");
  EXPECT_EQ(quads[0].normal, (Vec3f{0, -1, 0}));
  // The down face runs round the cell's lower corner (2, 3, 4) at constant y, with x changing
  // first and then z.
  EXPECT_EQ(quads[0].corners,
            (std::array<Vec3f, 4>{Vec3f{2, 3, 4}, Vec3f{3, 3, 4}, Vec3f{3, 3, 5}, Vec3f{2, 3, 5}}));
  MeshData south;
  MeshSink southSink(south);
  appendOrientedPart(inputAt({2, 3, 4}), southSink, "south", BoxFaceMaterials::all("K"), {0, 0, 0},
                     {1, 1, 1}, rects);
  quads = quadsOf(south);
  // South turns the own right to -x, so the own west side ends up looking east and is filed under
  // "px", still third in the list.
  EXPECT_EQ(quads[2].key, "K|px");
  expectNear(quads[2].normal, {1, 0, 0}, "own west");
  EXPECT_EQ(quads[4].key, "K|pz");
  expectNear(quads[4].normal, {0, 0, 1}, "own north");
}

TEST(OrientedPart, RotationsTurnTheRectangle) {
  // These are the corners of the rectangle {0, 14, 16, 16} used below, with 14 / 16 = 0.875.
  const Vec2f a{0, 0.875F};
  const Vec2f b{0, 1};
  const Vec2f c{1, 1};
  const Vec2f d{1, 0.875F};
  struct Case {
    int rotation;
    std::array<Vec2f, 4> uvs;
  };
  // The first pair shows the shift: 90 starts at b, 180 at c and 270 at d. -90 matches 270, 45
  // counts as no turn, and 450 is five quarter turns and so the same as 90.
  for (const Case& t : {Case{0, {a, b, c, d}}, Case{90, {b, c, d, a}}, Case{180, {c, d, a, b}},
                        Case{270, {d, a, b, c}}, Case{-90, {d, a, b, c}}, Case{45, {a, b, c, d}},
                        Case{450, {b, c, d, a}}}) {
    MeshData mesh;
    MeshSink sink(mesh);
    BoxFaceMaterials keys;
    keys.north = "K";
    BoxFaceRects rects;
    rects.north = PixelRect{0, 14, 16, 16};
    BoxFaceRotations rotations;
    rotations.north = t.rotation;
    appendOrientedPart(inputAt({0, 0, 0}), sink, "east", keys, {0, 0, 0}, {1, 1, 1}, rects,
                       rotations);
    // Exact equality holds here because a turn only reorders the four pairs and these quotients
    // have exact float values.
    EXPECT_EQ(quadsOf(mesh).at(0).uvs, t.uvs) << t.rotation;
  }
}

TEST(OrientedPart, MissingKeyOrRectangleAddsNothingAndPartsShareSubmeshes) {
  MeshData mesh;
  MeshSink sink(mesh);
  // First keys without rectangles, then rectangles without keys; either way nothing may reach the
  // mesh.
  appendOrientedPart(inputAt({0, 0, 0}), sink, "east", BoxFaceMaterials::all("K"), {0, 0, 0},
                     {1, 1, 1}, {});
  appendOrientedPart(inputAt({0, 0, 0}), sink, "east", {}, {0, 0, 0}, {1, 1, 1},
                     BoxFaceRects::all(PixelRect{0, 0, 16, 16}));
  EXPECT_TRUE(mesh.positions.empty());
  EXPECT_TRUE(mesh.submeshes.empty());
  const auto rects = BoxFaceRects::all(PixelRect{0, 0, 16, 16});
  appendOrientedPart(inputAt({0, 0, 0}), sink, "east", BoxFaceMaterials::all("K"), {0, 0, 0},
                     {1, 0.125F, 1}, rects);
  const std::size_t submeshes = mesh.submeshes.size();
  // The second part has other bounds but the same key and facing, so its six faces must join the
  // six submeshes made by the first.
  appendOrientedPart(inputAt({0, 0, 0}), sink, "east", BoxFaceMaterials::all("K"),
                     {0.25F, 0.125F, 0.25F}, {0.75F, 0.875F, 0.75F}, rects);
  EXPECT_EQ(mesh.submeshes.size(), submeshes);
  EXPECT_EQ(submeshes, 6U);
}

}  // namespace
}  // namespace Tessaria
