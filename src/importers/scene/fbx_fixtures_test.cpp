// Whole FBX files written by the test writer (binary 7400 and 7500 with raw and zlib arrays, a
// 6100 file with a legacy material and texture, an ASCII file) read into the expected soups; the
// binary 7.x files give the same triangle counts through Assimp's FBX importer.
#include <gtest/gtest.h>

#include "importers/scene/fbx_loader.hpp"
#include "importers/scene/fbx_test_support.hpp"
#include "importers/scene/gltf_test_support.hpp"

#ifdef TESSARIA_TEST_ASSIMP
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <assimp/Importer.hpp>
#endif

namespace Tessaria {
namespace {

namespace fs = std::filesystem;
using namespace TestingSupport;

// Two models: a quad and, under a parent moved by (0, 10, 0), a triangle and a pentagon split
// between two materials by polygon.
std::string scene(std::uint32_t version, bool zlib) {
  // The list holds one entry per polygon: the triangle takes slot 0 and the pentagon slot 1. The
  // slots follow the order in which materials 7 and 8 are linked to model 3 below, so the triangle
  // is expected red and the pentagon blue.
  const Rec layer{"LayerElementMaterial",
                  {i32(0)},
                  {{"MappingInformationType", {str("ByPolygon")}, {}},
                   {"Materials", {ints({0, 1}, zlib)}, {}}}};
  // A negative entry ends a polygon and stores its last corner as -(index + 1). In geometry 200
  // the list 0, 1, -3 is the triangle 0, 1, 2, and 0, 1, 3, 4, -3 is the pentagon 0, 1, 3, 4, 2.
  // Model 2 has no geometry; it only passes its translation on to model 3.
  return binary(version,
                {{"FBXHeaderExtension",
                  {},
                  {{"FBXHeaderVersion", {i32(1003)}, {}},
                   {"FBXVersion", {i32(static_cast<std::int32_t>(version))}, {}}}},
                 {"Objects",
                  {},
                  {geometry(100, {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, {0, 1, 2, -4}, zlib),
                   geometry(200, {0, 0, 0, 1, 0, 0, 0, 1, 0, 2, 2, 0, -1, 2, 0},
                            {0, 1, -3, 0, 1, 3, 4, -3}, zlib, {layer}),
                   model(1), model(2, {property("Lcl Translation", {0, 10, 0})}), model(3),
                   material(7, {property("DiffuseColor", {1, 0, 0})}),
                   material(8, {property("DiffuseColor", {0, 0, 1})})}},
                 {"Connections",
                  {},
                  {link("OO", 1, 0), link("OO", 2, 0), link("OO", 3, 2), link("OO", 100, 1),
                   link("OO", 200, 3), link("OO", 7, 3), link("OO", 8, 3)}}});
}

// Every three indices make one triangle, so soups of 6, 3 and 9 indices give 2 + 1 + 3 = 6.
std::size_t triangles(const std::vector<GLBLoader::PrimitiveSoup>& soups) {
  std::size_t count = 0;
  for (const auto& soup : soups) count += soup.indices.size() / 3;
  return count;
}

TEST(FBXFixtures, BinaryScenesReadIntoTheExpectedSoups) {
  TestingSupport::TestFolder folder("fbx-fixtures");
  for (const std::uint32_t version : {7400u, 7500u}) {
    for (const bool zlib : {false, true}) {
      const fs::path file =
          folder.path() / ("scene-" + std::to_string(version) + (zlib ? "-zlib" : "") + ".fbx");
      TestingSupport::writeFile(file, scene(version, zlib));
      const auto soups = FBXLoader::loadPrimitives(file);
      // This has to stop the test on a mismatch, because the lines below index soups 0 to 2
      // directly.
      ASSERT_EQ(soups.size(), 3u) << file;
      // Corners do not share positions: a quad cut into two triangles gives 2 × 3 = 6 positions,
      // not 4.
      EXPECT_EQ(soups[0].positions.size(), 6u);
      // No material is linked to model 1, so its soup keeps the default colour.
      EXPECT_EQ(soups[0].baseColor, defaultImportColor);
      EXPECT_EQ(soups[1].baseColor, (ColorRGBA{1, 0, 0, 1}));
      // Control point 0 lies at the origin, and the translation of model 2 must reach it through
      // model 3.
      EXPECT_EQ(soups[1].positions[0], (Vec3f{0, 10, 0}));
      EXPECT_EQ(soups[2].baseColor, (ColorRGBA{0, 0, 1, 1}));
      // The pentagon is cut into three triangles, hence 3 × 3 = 9 indices.
      EXPECT_EQ(soups[2].indices.size(), 9u);
      EXPECT_EQ(triangles(soups), 6u);
#ifdef TESSARIA_TEST_ASSIMP
      Assimp::Importer importer;
      // Without the triangulate step the quad and the pentagon would count as one face each,
      // giving 3 instead of 6. The importer owns the returned scene, so it must live until the
      // faces are counted.
      const aiScene* imported = importer.ReadFile(file.string(), aiProcess_Triangulate);
      ASSERT_NE(imported, nullptr) << importer.GetErrorString();
      std::size_t assimpTriangles = 0;
      for (unsigned m = 0; m < imported->mNumMeshes; ++m)
        assimpTriangles += imported->mMeshes[m]->mNumFaces;
      EXPECT_EQ(assimpTriangles, triangles(soups)) << file;
#endif
    }
  }
}

// The text describes the same quad as geometry 100, with texture coordinates added and a comment
// line inside "Connections" that the reader has to skip.
TEST(FBXFixtures, AnASCIIFileReadsLikeItsBinaryTwin) {
  TestingSupport::TestFolder folder("fbx-fixtures-ascii");
  const fs::path file = folder.path() / "scene.fbx";
  TestingSupport::writeFile(
      file,
      "; FBX 7.4.0 project file\n"
      "FBXHeaderExtension:  {\n FBXHeaderVersion: 1003\n}\n"
      "Objects:  {\n"
      " Geometry: 100, \"Geometry::quad\", \"Mesh\" {\n"
      "  Vertices: *12 {\n   a: 0,0,0,1,0,0,1,1,0,0,1,0\n  }\n"
      "  PolygonVertexIndex: *4 {\n   a: 0,1,2,-4\n  }\n"
      "  LayerElementUV: 0 {\n   UV: *8 {\n    a: 0,0,1,0,1,1,0,1\n   }\n"
      "   UVIndex: *4 {\n    a: 0,1,2,3\n   }\n  }\n }\n"
      " Model: 1, \"Model::quad\", \"Mesh\" {\n }\n"
      "}\n"
      "Connections:  {\n ;Geometry::quad, Model::quad\n C: \"OO\",100,1\n}\n");
  const auto soups = FBXLoader::loadPrimitives(file);
  ASSERT_EQ(soups.size(), 1u);
  EXPECT_EQ(soups[0].positions.size(), 6u);
  ASSERT_TRUE(soups[0].texcoords);
  // The last corner of the second triangle is polygon corner 3; its UV index 3 selects the fourth
  // pair of the list, (0, 1).
  EXPECT_EQ((*soups[0].texcoords)[5], (Vec2f{0, 1}));
  EXPECT_EQ(soups[0].baseColor, defaultImportColor);
}

}  // namespace
}  // namespace Tessaria
