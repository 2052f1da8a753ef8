/*
 * Drives the Alembic importer with archives written in memory, so no sample files are needed.
 * Small helpers build an object tree, serialise it and open the bytes through the C scene bridge,
 * where a null handle stands for a refused or empty archive. Tests that need the reason for a
 * refusal, or control over the running budgets, call the reader or the object walk directly
 * instead. Expected values are worked out by hand, and the limits are tested on both sides of
 * their boundary where depth and object count are concerned.
 */
#include "importers/bridge/alembic_scene.hpp"

#include <assimp/mesh.h>
#include <assimp/scene.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/import_types.hpp"
#include "importers/bridge/alembic_test_archives.hpp"
#include "importers/bridge/scene_bridge.h"
#include "support/ogawa_writer.hpp"

namespace Tessaria {
namespace {

namespace abc = TestingSupport::Ogawa;
namespace Schema = TestingSupport::Ogawa::Schema;

// Lets a unique_ptr own the bridge's C handle. unique_ptr does not call its deleter for null, so a
// failed open needs no special care.
struct Release {
  void operator()(SceneBridgeHandle* handle) const noexcept { sceneBridgeRelease(handle); }
};
using Handle = std::unique_ptr<SceneBridgeHandle, Release>;

// The top object is at depth 0, so the children given here are at depth 1. It counts towards the
// object limit like the others.
abc::Object top(std::vector<abc::Object> children) { return {"ABC", "", {}, std::move(children)}; }

// The serialised bytes are destroyed on return, so every check on the handle runs after its input
// is gone; the imported scene must not point into them.
Handle open(const abc::Object& archiveTop) {
  const std::string bytes = abc::ArchiveWriter().write(archiveTop);
  return Handle(sceneBridgeOpen(bytes.data(), bytes.size(), "abc"));
}

// One right triangle on the points (0, 0, 0), (1, 0, 0) and (0, 1, 0). It costs three face
// indices, a number the budget test relies on.
abc::Object triangle(std::string name, std::vector<abc::Property> params = {}) {
  return Schema::polyMesh(std::move(name), {0, 0, 0, 1, 0, 0, 0, 1, 0}, {3}, {0, 1, 2},
                          std::move(params));
}

using Point = std::array<float, 3>;

// Vertices come back in face-corner order, so a point shared by two faces appears once for each
// corner that uses it.
std::vector<Point> vertices(const SceneBridgeMesh* mesh) {
  std::vector<Point> out;
  for (uint32_t v = 0; v < sceneBridgeVertexCount(mesh); ++v) {
    const SceneBridgeVertex vertex = sceneBridgeVertex(mesh, v);
    out.push_back({vertex.x, vertex.y, vertex.z});
  }
  return out;
}

// The size check must come first, because the loop indexes both vectors by the length of the
// first. A fatal assertion leaves only this helper, and the calling test carries on.
void expectNear(const std::vector<Point>& actual, const std::vector<Point>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < actual.size(); ++i) {
    for (std::size_t a = 0; a < 3; ++a) EXPECT_NEAR(actual[i][a], expected[i][a], 1e-5) << i;
  }
}

// The two branches differ in the flag after the ops: true inherits the parent's transform and
// false drops it, which is why the parent's shift by 10 shows in the first mesh only.
TEST(AlembicSceneTest, ReadsATransformHierarchyIntoWorldPositions) {
  using Schema::XformOp;
  const abc::Object archive = top({Schema::xform(
      "root", {XformOp{Schema::translateOp, {10, 0, 0}}}, true,
      {Schema::xform("scaled", {XformOp{Schema::scaleOp, {2, 2, 2}}}, true, {triangle("a")}),
       Schema::xform("absolute",
                     {XformOp{Schema::translateOp, {0, 5, 0}}, XformOp{Schema::rotateZOp, {90}}},
                     false, {triangle("b")})})});
  const Handle handle = open(archive);
  ASSERT_NE(handle, nullptr);
  // Fatal, since the lines below fetch meshes 0 and 1 by index.
  ASSERT_EQ(sceneBridgeMeshCount(handle.get()), 2u);
  // Scaled, then moved by the parent; rotated, then moved, without the parent.
  expectNear(vertices(sceneBridgeMesh(handle.get(), 0)), {{10, 0, 0}, {12, 0, 0}, {10, 2, 0}});
  // The op listed last applies first: (1, 0, 0) turns to (0, 1, 0) and then moves to (0, 6, 0),
  // while (0, 1, 0) turns to (-1, 0, 0) and ends at (-1, 5, 0).
  expectNear(vertices(sceneBridgeMesh(handle.get(), 1)), {{0, 5, 0}, {0, 6, 0}, {-1, 5, 0}});
  for (uint32_t m = 0; m < 2; ++m) {
    const SceneBridgeMesh* mesh = sceneBridgeMesh(handle.get(), m);
    EXPECT_EQ(sceneBridgeMaterialIndex(mesh), 0u);
    EXPECT_EQ(sceneBridgeHasColors(mesh), 0);
    EXPECT_EQ(sceneBridgeHasTexCoords(mesh), 0);
    uint32_t corners[3];
    ASSERT_EQ(sceneBridgeFace(mesh, 0, corners), 1);
    EXPECT_EQ(std::vector<uint32_t>(corners, corners + 3), (std::vector<uint32_t>{0, 1, 2}));
  }
  // No materials: every index gives the defaults.
  EXPECT_EQ(sceneBridgeMaterial(handle.get(), 0).r, 1);
}

// Multiplies (p, 1) by the matrix and divides by the fourth component, which must not be zero. The
// projective case needs that division: (2, 4, 6) gets a fourth component of 2 and becomes (1, 2,
// 3).
std::array<double, 3> applied(const AlembicMatrix& m, std::array<double, 3> p) {
  std::array<double, 4> out{};
  for (std::size_t j = 0; j < 4; ++j) {
    out[j] = p[0] * m[0][j] + p[1] * m[1][j] + p[2] * m[2][j] + m[3][j];
  }
  return {out[0] / out[3], out[1] / out[3], out[2] / out[3]};
}

// Each row pairs op bytes with their channel values and one point to carry through the result. The
// two mixed rows pin the order: scaling first gives 1 × 2 + 1 = 3, translating first gives (1 + 1)
// × 2 = 4. In 0x13 the type is the high digit 1, a translation, and the low digit 3 must change
// nothing.
TEST(AlembicSceneTest, ComposesTransformOpsInRowVectorOrder) {
  const struct {
    const char* what;
    std::vector<std::uint8_t> ops;
    std::vector<double> values;
    std::array<double, 3> point;
    std::array<double, 3> expected;
  } cases[] = {
      {"translate", {0x10}, {1, 2, 3}, {1, 1, 1}, {2, 3, 4}},
      {"scale", {0x00}, {2, 3, 4}, {1, 1, 1}, {2, 3, 4}},
      {"rotate about a long axis", {0x20}, {0, 0, 2, 90}, {1, 0, 0}, {0, 1, 0}},
      {"rotate x", {0x40}, {90}, {0, 1, 0}, {0, 0, 1}},
      {"rotate y", {0x50}, {90}, {0, 0, 1}, {1, 0, 0}},
      {"rotate z", {0x60}, {90}, {1, 0, 0}, {0, 1, 0}},
      {"matrix", {0x30}, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1}, {1, 1, 1}, {6, 7, 8}},
      {"projective matrix",
       {0x30},
       {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2},
       {2, 4, 6},
       {1, 2, 3}},
      // The last op applies first.
      {"translate after scale", {0x10, 0x00}, {1, 0, 0, 2, 2, 2}, {1, 0, 0}, {3, 0, 0}},
      {"scale after translate", {0x00, 0x10}, {2, 2, 2, 1, 0, 0}, {1, 0, 0}, {4, 0, 0}},
      {"hint bits ignored", {0x13}, {1, 2, 3}, {0, 0, 0}, {1, 2, 3}},
      {"no ops", {}, {}, {1, 2, 3}, {1, 2, 3}},
  };
  for (const auto& c : cases) {
    const std::array<double, 3> p = applied(composeXformOps(c.ops, c.values), c.point);
    // A tolerance is needed because the sine and cosine of 90 degrees, taken in radians, are not
    // exact in doubles.
    for (std::size_t a = 0; a < 3; ++a) EXPECT_NEAR(p[a], c.expected[a], 1e-12) << c.what;
  }
  const std::vector<double> three{1, 2, 3};
  // Type 7 lies past the known ops. The next line has a known type, but a rotation about an axis
  // takes four values, three for the axis and one for the angle, and only three are given.
  EXPECT_THROW(composeXformOps(std::vector<std::uint8_t>{0x70}, three), AlembicError);
  EXPECT_THROW(composeXformOps(std::vector<std::uint8_t>{0x20}, three), AlembicError);
}

TEST(AlembicSceneTest, TriangulatesPolygonsOverTheirOwnCorners) {
  // A quad and a triangle of a subdivision mesh (read as plain polygons).
  const Handle handle =
      open(top({Schema::polyMesh("quad", {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, {4, 3},
                                 {0, 1, 2, 3, 0, 2, 3}, {}, "AbcGeom_SubD_v1")}));
  ASSERT_NE(handle, nullptr);
  const SceneBridgeMesh* mesh = sceneBridgeMesh(handle.get(), 0);
  // Four corners and three corners make seven vertices, although the mesh has only four points.
  EXPECT_EQ(sceneBridgeVertexCount(mesh), 7u);
  ASSERT_EQ(sceneBridgeFaceCount(mesh), 3u);
  std::vector<uint32_t> used;
  // Either diagonal of the quad is acceptable, so the test does not fix the two triangles. It asks
  // that they stay within the quad's own vertices 0 to 3 and use all four between them.
  for (uint32_t f = 0; f < 2; ++f) {
    uint32_t corners[3];
    ASSERT_EQ(sceneBridgeFace(mesh, f, corners), 1);
    for (const uint32_t c : corners) {
      EXPECT_LT(c, 4u);
      used.push_back(c);
    }
  }
  std::sort(used.begin(), used.end());
  used.erase(std::unique(used.begin(), used.end()), used.end());
  EXPECT_EQ(used, (std::vector<uint32_t>{0, 1, 2, 3}));
  uint32_t corners[3];
  // The second polygon's vertices start after the quad's four, hence 4, 5, 6 and not the point
  // indices 0, 2, 3.
  ASSERT_EQ(sceneBridgeFace(mesh, 2, corners), 1);
  EXPECT_EQ(std::vector<uint32_t>(corners, corners + 3), (std::vector<uint32_t>{4, 5, 6}));
  expectNear(vertices(mesh),
             {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}, {1, 1, 0}, {0, 1, 0}});
}

// A polygon of n corners is cut into n - 2 triangles, so three are expected here. The pentagon's
// area is 3 at full size but 3e-8 at the smallest, so a fixed area tolerance in the cutting could
// lose triangles there.
TEST(AlembicSceneTest, CutsPolygonsAlikeAtEveryScale) {
  // The same pentagon at the scale of metres, of a tenth of a millimetre and of kilometres.
  for (const float size : {1.0f, 1e-4f, 1e3f}) {
    std::vector<float> points;
    for (const float c : {0.0f, 0.0f, 0.0f, 2.0f, 0.0f, 0.0f, 2.0f, 1.0f, 0.0f, 1.0f, 2.0f, 0.0f,
                          0.0f, 1.0f, 0.0f}) {
      points.push_back(c * size);
    }
    const Handle handle = open(top({Schema::polyMesh("pentagon", points, {5}, {0, 1, 2, 3, 4})}));
    ASSERT_NE(handle, nullptr) << size;
    EXPECT_EQ(sceneBridgeFaceCount(sceneBridgeMesh(handle.get(), 0)), 3u) << size;
  }
}

TEST(AlembicSceneTest, SkipsHiddenObjectsWithTheirChildren) {
  abc::Object hidden = triangle("hidden");
  hidden.properties.push_back(Schema::visibility(0));
  // With its only mesh hidden the archive has nothing to import, which the bridge reports as null.
  EXPECT_EQ(open(top({hidden})), nullptr);

  // The mesh inside carries no visibility of its own and must vanish with its group.
  abc::Object hiddenGroup = Schema::xform("group", {}, true, {triangle("inside")});
  hiddenGroup.properties.push_back(Schema::visibility(0));
  abc::Object deferred = triangle("deferred");
  // The value -1 does not hide the object here, so this mesh and the one marked 1 make up the
  // expected two.
  deferred.properties.push_back(Schema::visibility(-1));
  abc::Object visible = triangle("visible");
  visible.properties.push_back(Schema::visibility(1));
  const Handle handle = open(top({hiddenGroup, deferred, visible}));
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(sceneBridgeMeshCount(handle.get()), 2u);
}

TEST(AlembicSceneTest, AcceptsObjectsDownToDepth128) {
  const auto nested = [](int depth) {
    // The mesh at `depth`, below depth - 1 transforms; the top object is at 0.
    abc::Object object = triangle("deep");
    // Wraps from the inside out: for depth 128 it runs from 127 down to 1 and adds 127 transforms,
    // and the top object completes the chain.
    for (int d = depth - 1; d >= 1; --d) object = Schema::xform("x", {}, true, {object});
    return top({object});
  };
  EXPECT_NE(open(nested(128)), nullptr);
  // One level too many refuses the whole archive; it does not merely leave out the deep mesh.
  EXPECT_EQ(open(nested(129)), nullptr);
}

TEST(AlembicSceneTest, RefusesMeshesThatBreakARequirement) {
  const std::vector<float> square{0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Apart from the first row, which shows that the shared points are valid, each row must leave
  // the archive unopened. With two triangles but four indices, 2 × 3 = 6 corners exceed what is
  // there; 65,536 corners are one more than a face may have.
  const struct {
    const char* what;
    std::vector<float> positions;
    std::vector<std::int32_t> counts;
    std::vector<std::int32_t> indices;
    bool opens;
  } cases[] = {
      {"a triangle", square, {3}, {0, 1, 2}, true},
      {"a face of two corners", square, {2, 3}, {0, 1, 0, 1, 2}, false},
      {"a point index past the positions", square, {3}, {0, 1, 4}, false},
      {"a negative point index", square, {3}, {0, -1, 2}, false},
      {"more faces than a third of the corners", square, {3, 3}, {0, 1, 2, 3}, false},
      {"a face past the corners", square, {4}, {0, 1, 2}, false},
      {"corners left over", square, {3}, {0, 1, 2, 3}, false},
      {"a face of 65,536 corners", square, {65'536}, std::vector<std::int32_t>(65'536, 0), false},
      {"a position that is not a number", {0, 0, nan, 1, 0, 0, 0, 1, 0}, {3}, {0, 1, 2}, false},
      {"a position a float cannot hold after the transform",
       {3e38f, 0, 0, 1, 0, 0, 0, 1, 0},
       {3},
       {0, 1, 2},
       false},
      // Not meshes at all: nothing to import.
      {"no faces", square, {}, {}, false},
  };
  // The factor matters for one row: 3e38 fits in a float, but its double, 6e38, is past the
  // largest float of about 3.4e38. The first row must still open.
  for (const auto& c : cases) {
    // Doubled in size, so that the largest float overflows.
    const abc::Object archive =
        top({Schema::xform("x", {Schema::XformOp{Schema::scaleOp, {2, 2, 2}}}, true,
                           {Schema::polyMesh("m", c.positions, c.counts, c.indices)})});
    EXPECT_EQ(open(archive) != nullptr, c.opens) << c.what;
  }
  // The bridge only shows null, so the reader is called directly to check which error was raised.
  const std::string twoCorners =
      abc::ArchiveWriter().write(top({Schema::polyMesh("m", square, {2, 3}, {0, 1, 0, 1, 2})}));
  try {
    readAlembicArchive(twoCorners.data(), twoCorners.size());
    ADD_FAILURE();
  } catch (const AlembicError& error) {
    EXPECT_EQ(error.detail(), "Unsupported Alembic mesh");
  }
  // A transform whose fourth column is zero sends every point to infinity.
  abc::Object flat = Schema::xform(
      "flat", {Schema::XformOp{Schema::matrixOp, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0}}},
      true, {triangle("t")});
  EXPECT_EQ(open(top({flat})), nullptr);
}

TEST(AlembicSceneTest, TakesFaceIndicesAndObjectsFromBudgetsOverTheWholeArchive) {
  // Two triangles: six face indices, three objects.
  const std::string bytes = abc::ArchiveWriter().write(top({triangle("a"), triangle("b")}));
  // Both counters are taken by value, so each call starts afresh and the walk updates the copies.
  // The budget check is reached only when nothing is thrown, and then both triangles must have
  // used up exactly 6.
  const auto walk = [&](std::size_t objects, std::size_t budget) {
    TestingSupport::OpenedArchive open(bytes);
    std::vector<std::unique_ptr<aiMesh>> meshes;
    walkAlembicObject(open.reader, open.reader.top(), alembicIdentity, 0, objects, budget, meshes);
    EXPECT_EQ(budget, 0u);
    return meshes.size();
  };
  // The walk counts the top object and two meshes. Starting 3 below the limit ends exactly on it,
  // which is allowed; starting 2 below goes one past and throws. With a budget of 5 the first
  // triangle leaves 2, too few for the second.
  EXPECT_EQ(walk(AlembicLimits::maxObjects - 3, 6), 2u);
  EXPECT_THROW(walk(AlembicLimits::maxObjects - 2, 6), GLTFPackageResources::ResourceLimit);
  EXPECT_THROW(walk(0, 5), GLTFPackageResources::ResourceLimit);

  // The archive's own budget: 4,000,000 face indices.
  std::vector<std::int32_t> corners(3'999'998, 0);
  // Gives 1,333,331 triangles, or 3,999,993 corners, and the face of 5 added next brings the sum
  // to 3,999,998. The counts therefore match the indices, and the mesh fits the budget alone but
  // not after the 3 taken by the small triangle.
  std::vector<std::int32_t> counts(corners.size() / 3 - 1, 3);
  counts.push_back(5);
  const auto big = Schema::polyMesh("big", {0, 0, 0}, counts, corners);
  EXPECT_EQ(open(top({triangle("a"), big})), nullptr);
  corners.resize(4'000'001);
  // Growing the last face to 8 keeps the counts in step with the indices: 3,999,993 + 8 =
  // 4,000,001, one past the budget with no other mesh.
  counts.back() = 8;
  EXPECT_EQ(open(top({Schema::polyMesh("big", {0, 0, 0}, counts, corners)})), nullptr);
}

using Color = std::array<float, 4>;

// Red and green change with the index, so a colour taken from the wrong element shows up. Alpha is
// 0.25 to stand apart from the 1 expected when a parameter has no alpha.
Color colorOf(int i) {
  return {0.1f * static_cast<float>(i), 1 - 0.1f * static_cast<float>(i), 0.5f, 0.25f};
}

// Packs the colours end to end and keeps the first components of each, so 3 leaves out alpha. At
// most 4 may be asked for.
std::vector<float> colorValues(int count, int components) {
  std::vector<float> out;
  for (int i = 0; i < count; ++i) {
    const Color c = colorOf(i);
    out.insert(out.end(), c.begin(), c.begin() + components);
  }
  return out;
}

// The scope picks the element that colours a corner: the whole mesh, its face, its point or the
// corner itself. Indices, where given, then map that element to a value. In the last row corner 5
// is point 3, whose index is 2, so it takes colour 2; this also lets three values serve four
// points.
TEST(AlembicSceneTest, ColoursEveryCornerByTheScopeOfTheFirstColourParameter) {
  // Two triangles over four points; corner k is point {0, 1, 2, 0, 2, 3}[k] of face k / 3.
  const std::vector<float> square{0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
  const std::vector<std::int32_t> points{0, 1, 2, 0, 2, 3};
  const struct {
    const char* scope;
    int values;
    int components;
    std::optional<std::vector<std::uint32_t>> indices;
    // The colour index of each corner.
    std::vector<int> expected;
  } cases[] = {
      {"con", 1, 4, std::nullopt, {0, 0, 0, 0, 0, 0}},
      {"", 1, 4, std::nullopt, {0, 0, 0, 0, 0, 0}},
      {"uni", 2, 4, std::nullopt, {0, 0, 0, 1, 1, 1}},
      {"var", 4, 4, std::nullopt, {0, 1, 2, 0, 2, 3}},
      {"vtx", 4, 4, std::nullopt, {0, 1, 2, 0, 2, 3}},
      {"fvr", 6, 4, std::nullopt, {0, 1, 2, 3, 4, 5}},
      {"fvr", 2, 4, std::vector<std::uint32_t>{1, 0, 1, 0, 1, 0}, {1, 0, 1, 0, 1, 0}},
      {"uni", 2, 3, std::nullopt, {0, 0, 0, 1, 1, 1}},
      {"vtx", 3, 3, std::vector<std::uint32_t>{2, 1, 0, 2}, {2, 1, 0, 2, 0, 2}},
  };
  for (const auto& c : cases) {
    // A parameter of another type before the colours is passed over.
    const abc::Property uv =
        abc::array("uv", abc::POD::float32, 2, abc::bytesOf(std::vector<float>{0, 0}),
                   "geoScope=vtx;interpretation=vector");
    // The second colour parameter is a constant that must be ignored; if it won, all corners would
    // get colour 0.
    const Handle handle =
        open(top({Schema::polyMesh("m", square, {3, 3}, points,
                                   {uv,
                                    Schema::colors("Cd", c.scope, c.components,
                                                   colorValues(c.values, c.components), c.indices),
                                    Schema::colors("other", "con", 4, colorValues(1, 4))})}));
    ASSERT_NE(handle, nullptr) << c.scope;
    const SceneBridgeMesh* mesh = sceneBridgeMesh(handle.get(), 0);
    ASSERT_EQ(sceneBridgeHasColors(mesh), 1);
    for (uint32_t corner = 0; corner < 6; ++corner) {
      const SceneBridgeVertex v = sceneBridgeVertex(mesh, corner);
      Color expected = colorOf(c.expected[corner]);
      // Colours of three components have no alpha in the archive and must come out opaque.
      if (c.components == 3) expected[3] = 1;
      EXPECT_EQ((Color{v.r, v.g, v.b, v.a}), expected) << c.scope << " corner " << corner;
    }
  }

  // An unknown scope, too few values for the scope, and an index past the values: no import.
  const auto withColors = [&](const abc::Property& param) {
    return open(top({Schema::polyMesh("m", square, {3, 3}, points, {param})}));
  };
  // Six values would be enough for any of the known scopes on this mesh, so the scope name is what
  // gets it refused.
  EXPECT_EQ(withColors(Schema::colors("Cd", "xyz", 4, colorValues(6, 4))), nullptr);
  const std::string unknownScope = abc::ArchiveWriter().write(top({Schema::polyMesh(
      "m", square, {3, 3}, points, {Schema::colors("Cd", "xyz", 4, colorValues(6, 4))})}));
  try {
    readAlembicArchive(unknownScope.data(), unknownScope.size());
    ADD_FAILURE();
  } catch (const AlembicError& error) {
    EXPECT_EQ(error.detail(), "Unknown Alembic color scope");
  }
  // Two faces need two values and there is one. In the next check the values suffice, but index 2
  // is past the valid 0 and 1.
  EXPECT_EQ(withColors(Schema::colors("Cd", "uni", 4, colorValues(1, 4))), nullptr);
  EXPECT_EQ(withColors(Schema::colors("Cd", "uni", 4, colorValues(2, 4),
                                      std::vector<std::uint32_t>{0, 2})),
            nullptr);
}

// An archive can be well formed and still give no handle, as with a bare top object or a transform
// without children. The other two cases damage the geometry of a valid triangle.
TEST(AlembicSceneTest, ImportsNothingFromArchivesWithoutVisibleMeshes) {
  EXPECT_EQ(open(top({})), nullptr);
  EXPECT_EQ(open(top({Schema::xform("empty", {}, true)})), nullptr);
  abc::Object noPositions = triangle("t");
  auto& geom = noPositions.properties[0].properties;
  // The geometry is a reference, so erasing changes the object itself. Both this and the case
  // below pick the positions by place, and so depend on the order in which Schema::polyMesh adds
  // its properties.
  geom.erase(geom.begin() + 1);
  EXPECT_EQ(open(top({noPositions})), nullptr);
  abc::Object noSamples = triangle("t");
  // Here the property stays but has no sample to read, which must end the same way as having no
  // property.
  noSamples.properties[0].properties[1].samples.clear();
  EXPECT_EQ(open(top({noSamples})), nullptr);
}

}  // namespace
}  // namespace Tessaria
