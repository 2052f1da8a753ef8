// What the FBX reader makes of files as modellers write them: thumbnail arrays, geometric
// transforms with pre- and post-rotation, ASCII scenes of several placed objects, signed numbers,
// and concave polygons.
#include <gtest/gtest.h>

#include <cmath>

#include "importers/scene/fbx_loader.hpp"
#include "importers/scene/fbx_test_support.hpp"
#include "importers/scene/gltf_test_support.hpp"
#include "support/fixture_files.hpp"

namespace Tessaria {
namespace {

namespace fs = std::filesystem;
using namespace FBXLoader;
using namespace TestingSupport;
using TestingSupport::failure;

class FBXOutsideFiles : public ::testing::Test {
 protected:
  std::vector<GLBLoader::PrimitiveSoup> load(const std::string& bytes,
                                             const char* name = "model.fbx") {
    const fs::path file = folder.path() / name;
    TestingSupport::writeFile(file, bytes);
    return loadPrimitives(file);
  }
  TestingSupport::TestFolder folder{"fbx-outside"};
};

void expectNear(Vec3f got, Vec3f want) {
  EXPECT_NEAR(got.x, want.x, 1e-4f);
  EXPECT_NEAR(got.y, want.y, 1e-4f);
  EXPECT_NEAR(got.z, want.z, 1e-4f);
}

// The bounds of all positions of the soups.
std::pair<Vec3f, Vec3f> bounds(const std::vector<GLBLoader::PrimitiveSoup>& soups) {
  Vec3f lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
  for (const auto& soup : soups)
    for (const Vec3f& p : soup.positions) {
      lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
      hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
  return {lo, hi};
}

// The summed area of the soups' triangles.
double area(const std::vector<GLBLoader::PrimitiveSoup>& soups) {
  double sum = 0;
  for (const auto& soup : soups)
    for (std::size_t t = 0; t + 2 < soup.indices.size(); t += 3) {
      const Vec3f a = soup.positions[soup.indices[t]], b = soup.positions[soup.indices[t + 1]],
                  c = soup.positions[soup.indices[t + 2]];
      const double ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
      const double vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
      const double x = uy * vz - uz * vy, y = uz * vx - ux * vz, z = ux * vy - uy * vx;
      sum += std::sqrt(x * x + y * y + z * z) / 2;
    }
  return sum;
}

TEST_F(FBXOutsideFiles, ArraysOfKindsNotReadArePassedOverByTheirEncoding) {
  // A thumbnail's bytes as a `c` array, stored raw and deflated, beside the scene.
  for (const bool zlib : {false, true}) {
    const Rec thumbnail{
        "Thumbnail", {}, {{"ImageData", {array('c', 4, std::string("\1\2\3\4"), zlib)}, {}}}};
    const std::string file = binary(
        7400, {{"FBXHeaderExtension", {}, {thumbnail}},
               {"Objects", {}, {model(10), geometry(20, {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, -3})}},
               {"Connections", {}, {link("OO", 20, 10)}}});
    EXPECT_EQ(load(file).size(), 1u) << zlib;
  }
  // An unknown array's stored length still has to fit, and an unknown code that is no array
  // still refuses the file.
  const Rec forged{
      "Thumbnail",
      {},
      {{"ImageData",
        {tagged('c', {le<std::uint32_t>(4), le<std::uint32_t>(0), le<std::uint32_t>(1000)})},
        {}}}};
  EXPECT_EQ(failure([&] { load(binary(7400, {forged})); }), "fbx.error.corruptBinary Array-Länge");
  EXPECT_EQ(failure([&] {
              load(binary(7400, {{"X", {tagged('Q', {"...."})}, {}}}));
            }),
            "fbx.error.corruptBinary Unbekannter Property-Typ Q");
  const auto hostile = TestingSupport::fixtureFiles("fuzz/fbx", "thumbnail.fbx");
  ASSERT_EQ(hostile.size(), 1u);
  EXPECT_EQ(load(hostile[0].second).size(), 1u);
}

TEST_F(FBXOutsideFiles, GeometricTransformsAndPreRotationPlaceTheMesh) {
  // The parent turns its mesh upright with a pre-rotation of -90° about X (as 3ds Max writes a
  // z-up scene) and offsets its geometry only; the child inherits the turn, not the offset.
  const auto parent =
      model(10, {property("Lcl Translation", {0, 0, 5}), property("PreRotation", {-90, 0, 0}),
                 property("GeometricTranslation", {100, 0, 0})});
  const auto child =
      model(11, {property("Lcl Translation", {0, 1, 0}), property("PostRotation", {0, 0, 90}),
                 property("Lcl Rotation", {0, 0, 90}), property("GeometricScaling", {2, 2, 2})});
  const std::vector<double> triangle{0, 0, 0, 1, 0, 0, 0, 1, 0};
  const std::string file = binary(
      7400,
      {{"Objects",
        {},
        {parent, child, geometry(20, triangle, {0, 1, -3}), geometry(21, triangle, {0, 1, -3})}},
       {"Connections", {}, {link("OO", 20, 10), link("OO", 21, 11), link("OO", 11, 10)}}});
  const auto soups = load(file);
  ASSERT_EQ(soups.size(), 2u);
  // (0, 1, 0) turned by -90° about X is (0, 0, -1); then the geometric offset and the translation.
  expectNear(soups[0].positions[2], {100, 0, 4});
  expectNear(soups[0].positions[1], {101, 0, 5});
  // The child: its rotation and the inverse post-rotation cancel; (1, 0, 0) scaled by 2, moved
  // by (0, 1, 0) in the parent's turned frame, i.e. (0, 0, -1), without the parent's offset.
  expectNear(soups[1].positions[1], {2, 0, 4});
  expectNear(soups[1].positions[0], {0, 0, 4});
}

TEST_F(FBXOutsideFiles, ASCIIScenesPlaceEachObjectThroughTheObjectGraph) {
  const std::string text =
      "; FBX 7.4.0 project file\n"
      "FBXHeaderExtension:  {\n FBXVersion: 7400\n}\n"
      "Objects:  {\n"
      " Geometry: 100, \"Geometry::a\", \"Mesh\" {\n"
      "  Vertices: *9 {\n   a: 0,0,0,1,0,0,0,1,0\n  }\n"
      "  PolygonVertexIndex: *3 {\n   a: 0,1,-3\n  }\n }\n"
      " Geometry: 101, \"Geometry::b\", \"Mesh\" {\n"
      "  Vertices: *9 {\n   a: 0,0,0,1,0,0,0,1,0\n  }\n"
      "  PolygonVertexIndex: *3 {\n   a: 0,1,-3\n  }\n }\n"
      " Model: 1, \"Model::a\", \"Mesh\" {\n  Properties70:  {\n"
      "   P: \"Lcl Translation\", \"Lcl Translation\", \"\", \"A\",10,0,0\n  }\n }\n"
      " Model: 2, \"Model::b\", \"Mesh\" {\n  Properties70:  {\n"
      "   P: \"PreRotation\", \"Vector3D\", \"Vector\", \"\",-90,0,0\n"
      "   P: \"Lcl Translation\", \"Lcl Translation\", \"\", \"A\",-10,0,0\n  }\n }\n"
      " Material: 5, \"Material::red\", \"\" {\n  Properties70:  {\n"
      "   P: \"DiffuseColor\", \"Color\", \"\", \"A\",1,0,0\n  }\n }\n"
      "}\n"
      "Connections:  {\n C: \"OO\",100,1\n C: \"OO\",101,2\n C: \"OO\",5,2\n"
      " C: \"OO\",1,0\n C: \"OO\",2,0\n}\n";
  const auto soups = load(text);
  ASSERT_EQ(soups.size(), 2u);
  expectNear(soups[0].positions[1], {11, 0, 0});
  expectNear(soups[1].positions[2], {-10, 0, -1});
  EXPECT_EQ(soups[0].baseColor, defaultImportColor);
  EXPECT_EQ(soups[1].baseColor, (ColorRGBA{1, 0, 0, 1}));
  // A 6.x ASCII file: lists written as plain values, objects named, connections by name.
  const std::string legacy =
      "; FBX 6.1.0 project file\n"
      "FBXHeaderExtension:  {\n FBXVersion: 6100\n}\n"
      "Objects:  {\n"
      " Model: \"Model::box\", \"Mesh\" {\n  Properties60:  {\n"
      "   Property: \"Lcl Translation\", \"Lcl Translation\", \"A+\",0,0,7\n  }\n"
      "  Vertices: 0,0,0,1,0,0\n   ,1,1,0,0,1,0\n  PolygonVertexIndex: 0,1,2,-4\n }\n"
      "}\n"
      "Connections:  {\n Connect: \"OO\", \"Model::box\", \"Model::Scene\"\n}\n";
  const auto old = load(legacy, "legacy.fbx");
  ASSERT_EQ(old.size(), 1u);
  EXPECT_EQ(old[0].positions.size(), 6u);
  expectNear(bounds(old).first, {0, 0, 7});
  expectNear(bounds(old).second, {1, 1, 7});
}

TEST_F(FBXOutsideFiles, ASCIINumbersTakeOneSignAtMost) {
  const auto read = [&](const std::string& value) {
    return failure([&] {
      load("; FBX\nVertices: *9 { a: 0,0,0,1,0,0,0," + value +
           ",0 }\nPolygonVertexIndex: *3 { a: 0,1,-3 }\n");
    });
  };
  EXPECT_EQ(read("+1"), "no error");
  EXPECT_EQ(read("-1"), "no error");
  for (const char* bad : {"+-1", "-+1", "++1", "--1", "+", "1-"})
    EXPECT_EQ(read(bad), "fbx.error.corruptBinary ASCII-Zahl") << bad;
  const auto hostile = TestingSupport::fixtureFiles("fuzz/fbx", "plus_minus.fbx");
  ASSERT_EQ(hostile.size(), 1u);
  EXPECT_EQ(failure([&] { load(hostile[0].second); }), "fbx.error.corruptBinary ASCII-Zahl");
}

TEST_F(FBXOutsideFiles, ConcavePolygonsKeepTheirNotch) {
  // A U shape of eight corners, area 5 (a 3 × 2 block less a 1 × 1 notch in the top middle),
  // written from the corner where a fan would cover the notch.
  const std::vector<double> u{0, 2, 0, 0, 0, 0, 3, 0, 0, 3, 2, 0,
                              2, 2, 0, 2, 1, 0, 1, 1, 0, 1, 2, 0};
  const auto soups =
      load(binary(7400, {{"Objects", {}, {model(10), geometry(20, u, {0, 1, 2, 3, 4, 5, 6, -8})}},
                         {"Connections", {}, {link("OO", 20, 10)}}}));
  EXPECT_NEAR(area(soups), 5.0, 1e-5);
}

}  // namespace
}  // namespace Tessaria
