#include "importers/mesh/ply_loader.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>

#include "importers/mesh/importers_test_support.hpp"
#include "importers/mesh/ply_test_files.hpp"
#include "localization/localizer.hpp"

namespace tessaria {
namespace {

using PLYCase = PLYLoader::PLYLoaderError::Case;
using plytest::binaryPLY;
using plytest::coloredSquareASCII;

// The error's key with its reason's key, "limit" for the budget error, "ok" when the text reads.
std::string outcome(const std::string& bytes) {
  try {
    PLYLoader::parsePrimitives(bytes);
    return "ok";
  } catch (const PLYLoader::PLYLoaderError& error) {
    return error.reason() ? error.key() + "/" + PLYLoader::PLYLoaderError(*error.reason()).key()
                          : error.key();
  } catch (const GLTFPackageResources::ResourceLimit&) {
    return "limit";
  }
}

TEST(PLYLoaderTest, ReadsTheASCIIMeshWithVertexColoursAndFanTriangles) {
  const auto records = PLYLoader::parsePrimitives(coloredSquareASCII);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].positions,
            (std::vector<Vec3f>{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 2, 2}}));
  EXPECT_EQ(records[0].indices, (std::vector<std::int64_t>{0, 1, 2, 0, 2, 3, 1, 4, 2}));
  ASSERT_TRUE(records[0].vertexColors);
  EXPECT_EQ((*records[0].vertexColors)[0], (ColorRGBA{1, 0, 0, 1}));
  EXPECT_EQ((*records[0].vertexColors)[1], (ColorRGBA{0, 1, 0, 1}));
  EXPECT_FLOAT_EQ((*records[0].vertexColors)[3][3], 51.0f / 255);
  // The mean of the five colours.
  EXPECT_FLOAT_EQ(records[0].baseColor[0], (1 + 0 + 0 + 1 + 1) / 5.0f);
  EXPECT_FLOAT_EQ(records[0].baseColor[2], (0 + 0 + 1 + 1 + 1) / 5.0f);
}

TEST(PLYLoaderTest, BinaryFilesOfBothByteOrdersReadLikeTheASCIIOne) {
  const auto ascii = PLYLoader::parsePrimitives(coloredSquareASCII);
  for (const bool bigEndian : {false, true}) {
    EXPECT_EQ(PLYLoader::parsePrimitives(binaryPLY(bigEndian)), ascii) << bigEndian;
  }
}

TEST(PLYLoaderTest, ReadsPropertiesInAnyOrderAndSkipsOtherElements) {
  // Colours before positions, a skipped double and list on the vertices, an edge element between.
  const std::string text =
      "ply\nformat ascii 1.0\ncomment made by hand\n"
      "element vertex 3\nproperty uchar blue\nproperty double weight\nproperty float z\n"
      "property list uchar int tags\nproperty float y\nproperty float x\n"
      "property uchar green\nproperty uchar red\n"
      "element edge 1\nproperty int vertex1\nproperty int vertex2\n"
      "element face 1\nproperty uchar flags\nproperty list uchar uint vertex_index\n"
      "end_header\n"
      "255 0.5 3 2 7 8 2 1 0 0\n0 0 0 0 0 0 0 0\n0 0 0 1 0 1 0 255 255\n0 1\n9 3 2 1 0\n";
  const auto records = PLYLoader::parsePrimitives(text);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].positions, (std::vector<Vec3f>{{1, 2, 3}, {0, 0, 0}, {0, 1, 0}}));
  EXPECT_EQ(records[0].indices, (std::vector<std::int64_t>{2, 1, 0}));
  EXPECT_EQ((*records[0].vertexColors)[0], (ColorRGBA{0, 0, 1, 1}));
  EXPECT_EQ((*records[0].vertexColors)[2], (ColorRGBA{1, 1, 0, 1}));
}

TEST(PLYLoaderTest, WithoutColoursTheMeshIsGreyAndHasNoVertexColours) {
  const std::string text =
      "ply\r\nformat ascii 1.0\r\nelement vertex 3\r\nproperty float x\r\nproperty float y\r\n"
      "property float z\r\nelement face 1\r\nproperty list uchar int vertex_indices\r\n"
      "end_header\r\n0 0 0\r\n1 0 0\r\n0 1 0\r\n3 0 1 2\r\n";
  const auto records = PLYLoader::parsePrimitives(text);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].baseColor, defaultImportColor);
  EXPECT_FALSE(records[0].vertexColors);
}

TEST(PLYLoaderTest, RefusesFilesWithoutMeshesPositionsOrFacesAndHostileCounts) {
  const std::string positions =
      "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
      "property float z\n";
  const std::string binary =
      "ply\nformat binary_little_endian 1.0\nelement vertex 1\nproperty float x\n"
      "property float y\nproperty float z\n";
  const struct {
    std::string bytes;
    std::string expected;
  } cases[] = {
      {positions + "end_header\n0 0 0\n1 0 0\n0 1 0\n", "ply.unsupportedGeometry/ply.noTriangles"},
      {positions + "element face 0\nproperty list uchar int vertex_indices\nend_header\n"
                   "0 0 0\n1 0 0\n0 1 0\n",
       "ply.unsupportedGeometry/ply.noTriangles"},
      {positions + "element face 1\nproperty list uchar int vertex_indices\nend_header\n"
                   "0 0 0\n1 0 0\n0 1 0\n2 0 1\n",
       "ply.unsupportedGeometry/ply.noTriangles"},
      {"ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\nproperty float y\n"
       "element face 1\nproperty list uchar int vertex_indices\nend_header\n0 0\n3 0 0 0\n",
       "ply.unsupportedGeometry/ply.missingVertexSource"},
      {"ply\nformat ascii 1.0\nelement face 1\nproperty list uchar int vertex_indices\n"
       "end_header\n3 0 1 2\n",
       "ply.noTriangles"},
      {"", "ply.noTriangles"},
      {"PLY\nformat ascii 1.0\nend_header\n", "ply.noTriangles"},
      {"ply\nformat ascii 2.0\nend_header\n", "ply.noTriangles"},
      {"ply\nformat ascii 1.0\nelement vertex 3\nproperty int128 x\nend_header\n",
       "ply.noTriangles"},
      {"ply\nformat ascii 1.0\nelement vertex 3\n", "ply.noTriangles"},
      // Truncated data and counts larger than the bytes left.
      {positions + "end_header\n0 0 0\n1 0\n", "ply.noTriangles"},
      {binary + "end_header\n" + std::string(11, '\0'), "ply.noTriangles"},
      {"ply\nformat binary_little_endian 1.0\nelement vertex 1000000000\nproperty float x\n"
       "end_header\n0000",
       "ply.noTriangles"},
      {"ply\nformat binary_big_endian 1.0\nelement face 4000000000\n"
       "property list uint uint vertex_indices\nend_header\n\xFF\xFF\xFF\xFF",
       "ply.noTriangles"},
      {"ply\nformat ascii 1.0\nelement vertex 99999999\nproperty float x\nend_header\n" +
           std::string(100'000'000, ' '),
       "limit"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(c.bytes), c.expected) << c.bytes.substr(0, 200);
}

TEST(PLYLoaderTest, TheReasonOfAnUnsupportedMeshIsWordedInsideTheMessage) {
  const PLYLoader::PLYLoaderError error =
      PLYLoader::PLYLoaderError::unsupportedGeometry(PLYCase::noTrianglesFound);
  EXPECT_EQ(localizedText(error, "de"),
            "PLY-Geometrie wird nicht unterstützt: PLY enthält keine polygonale Mesh-Geometrie.");
}

TEST(PLYLoaderTest, FlattensTheRecordsIntoOneSoup) {
  importers_test::ScratchFolder folder;
  const auto file = folder.write("square.ply", coloredSquareASCII);
  const SurfaceVoxelizer::TriangleSoup soup = PLYLoader::loadTriangleSoup(file);
  EXPECT_EQ(soup.positions.size(), 5u);
  EXPECT_EQ(soup.indices.size(), 9u);
  EXPECT_FALSE(soup.triangleColors);
}

}  // namespace
}  // namespace tessaria
