/*
 * Feeds PLY data held in strings to parsePrimitives and compares the returned records, or the
 * error, with expected values. The coloured square of ply_test_files.hpp is the shared reference
 * for the plain read, the byte orders, the header remarks, cancellation and the joined soup.
 * Refusals go through outcome(), which turns an exception into a short key that a table row can
 * hold. The last test has no result worked out by hand: it compares two layouts of the same
 * generated tokens. The log sink, the cancellation scope and the worker scope are set around the
 * parse calls, because parsePrimitives takes nothing but the bytes.
 */
#include "importers/mesh/ply_loader.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stop_token>
#include <string>

#include "core/conversion_workers.hpp"
#include "core/task_runner.hpp"
#include "importers/mesh/importers_test_support.hpp"
#include "importers/mesh/ply_test_files.hpp"
#include "localization/localizer.hpp"
#include "platform/cancellation.hpp"
#include "platform/log.hpp"

namespace Tessaria {
namespace {

using PLYCase = PLYLoader::PLYLoaderError::Case;
using TestingSupport::binaryPLY;
using TestingSupport::coloredSquareASCII;

// The error's key with its reason's key, "limit" for the budget error, "ok" when the text reads.
std::string outcome(const std::string& bytes) {
  try {
    // The records are dropped, since only the way the call ends matters here. An exception of
    // another type, such as a cancellation, is not turned into a key and fails the calling test.
    PLYLoader::parsePrimitives(bytes);
    return "ok";
  } catch (const PLYLoader::PLYLoaderError& error) {
    // reason() gives a bare Case, so an error is built from it to get its key. A mesh without
    // triangles gives "ply.unsupportedGeometry/ply.noTriangles", while an error without a reason
    // gives its own key alone.
    return error.reason() ? error.key() + "/" + PLYLoader::PLYLoaderError(*error.reason()).key()
                          : error.key();
  } catch (const GLTFPackageResources::ResourceLimit&) {
    return "limit";
  }
}

TEST(PLYLoaderTest, ReadsTheASCIIMeshWithVertexColoursAndTriangles) {
  const auto records = PLYLoader::parsePrimitives(coloredSquareASCII);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].positions,
            (std::vector<Vec3f>{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 2, 2}}));
  // The quad as the polygon triangulator cuts it, the triangle as it is.
  EXPECT_EQ(records[0].indices, (std::vector<std::uint32_t>{3, 0, 1, 1, 2, 3, 1, 4, 2}));
  ASSERT_TRUE(records[0].vertexColors);
  EXPECT_EQ((*records[0].vertexColors)[0], (ColorRGBA{1, 0, 0, 1}));
  EXPECT_EQ((*records[0].vertexColors)[1], (ColorRGBA{0, 1, 0, 1}));
  // Vertex 3 is the one vertex whose alpha byte is not 255, so 51 / 255 = 0.2 shows that alpha is
  // read from the file and scaled like the other channels.
  EXPECT_FLOAT_EQ((*records[0].vertexColors)[3][3], 51.0f / 255);
  // The mean of the five colours.
  EXPECT_FLOAT_EQ(records[0].baseColor[0], (1 + 0 + 0 + 1 + 1) / 5.0f);
  // The mean counts each vertex once, however many triangles use it: red is 3 / 5 = 0.6, whereas
  // weighting by the nine indices would give 4 / 9.
  EXPECT_FLOAT_EQ(records[0].baseColor[2], (0 + 0 + 1 + 1 + 1) / 5.0f);
}

TEST(PLYLoaderTest, BinaryFilesOfBothByteOrdersReadLikeTheASCIIOne) {
  const auto ascii = PLYLoader::parsePrimitives(coloredSquareASCII);
  for (const bool bigEndian : {false, true}) {
    // binaryPLY swaps bytes when the order asked for is not the machine's, so on any host one of
    // the two rounds reads swapped values.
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
  // The tags lists hold 2, 0 and 1 entries, so the vertex rows have 10, 8 and 9 tokens and nothing
  // after a list has a fixed column. The first row reads as blue 255, weight 0.5, z 3, two tags (7
  // and 8), y 2, x 1, green 0, red 0, which gives position (1, 2, 3) in pure blue. In the face row
  // the 9 is the skipped flags value and the 3 is the corner count.
  const auto records = PLYLoader::parsePrimitives(text);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].positions, (std::vector<Vec3f>{{1, 2, 3}, {0, 0, 0}, {0, 1, 0}}));
  EXPECT_EQ(records[0].indices, (std::vector<std::uint32_t>{2, 1, 0}));
  // No alpha property is declared, so the fourth component is expected to be 1.
  EXPECT_EQ((*records[0].vertexColors)[0], (ColorRGBA{0, 0, 1, 1}));
  EXPECT_EQ((*records[0].vertexColors)[2], (ColorRGBA{1, 1, 0, 1}));
}

TEST(PLYLoaderTest, WithoutColoursTheMeshIsGreyAndHasNoVertexColours) {
  // Each line ends in \r\n, so the carriage return must not stick to a keyword, a property name or
  // the last index of the face.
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
  // The header is left open, so that a case can add further elements before its own end_header.
  const std::string positions =
      "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
      "property float z\n";
  // One vertex of three floats takes 12 bytes: 11 bytes of data are one short, while 12 satisfy
  // the vertex and leave nothing for the elements declared after it.
  const std::string binary =
      "ply\nformat binary_little_endian 1.0\nelement vertex 1\nproperty float x\n"
      "property float y\nproperty float z\n";
  // The 99,999,999 vertices come with 100,000,000 spaces so that the count stays below the bytes
  // left; the row then reaches the vertex budget of 16,777,216 and ends in "limit" rather than as
  // truncated data.
  const struct {
    std::string bytes;
    // A key with a reason stands for a file that parses but whose mesh lacks z or triangles (a
    // face of two corners makes none). The plain key stands for a file that does not parse or has
    // no vertex element.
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
      // Records of no properties take no bytes: their count is checked as if each took one.
      {binary + "element face 4611686018427387904\nend_header\n" + std::string(12, '\0'),
       "ply.noTriangles"},
      {binary + "element other 4611686018427387904\nend_header\n" + std::string(12, '\0'),
       "ply.noTriangles"},
  };
  // The failure text is cut to 200 characters because one case is more than 100 MB long.
  for (const auto& c : cases) EXPECT_EQ(outcome(c.bytes), c.expected) << c.bytes.substr(0, 200);
}

// The summed area of the triangles in the xy plane, each counted unsigned: a cut that fills a
// notch or folds over itself gives more than the polygon's area.
double unsignedArea(const PLYLoader::PrimitiveSoup& record) {
  double area = 0;
  // Written as i + 2 < size, since size - 2 would wrap round to a huge unsigned value for an empty
  // index list.
  for (std::size_t i = 0; i + 2 < record.indices.size(); i += 3) {
    const Vec3f& a = record.positions[static_cast<std::size_t>(record.indices[i])];
    const Vec3f& b = record.positions[static_cast<std::size_t>(record.indices[i + 1])];
    const Vec3f& c = record.positions[static_cast<std::size_t>(record.indices[i + 2])];
    area += std::abs((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x)) / 2.0;
  }
  return area;
}

TEST(PLYLoaderTest, CutsConcavePolygonsWithoutFillingTheirNotches) {
  // A U of area 7 (a 3 × 3 square less its 1 × 2 notch); a fan from the first corner would
  // cover part of the notch.
  const std::string vertices = "0 0 0\n3 0 0\n3 3 0\n2 3 0\n2 1 0\n1 1 0\n1 3 0\n0 3 0\n";
  // Clipping starts at corner 0, but corners 4 and 5, which turn inwards, lie in or on the edge of
  // its triangle (7, 0, 1), and corner 4 also blocks corner 1. The first ear is therefore corner
  // 2, cut as (1, 2, 3).
  const std::string face = "8 0 1 2 3 4 5 6 7\n";
  const std::string vertexHeader =
      "element vertex 8\nproperty float x\nproperty float y\nproperty float z\n";
  const std::string faceHeader = "element face 1\nproperty list uchar int vertex_indices\n";
  // The data rows follow the order of the header, so here the face row comes before any position
  // is known and its cut has to wait for the vertices.
  const std::string facesFirst =
      "ply\nformat ascii 1.0\n" + faceHeader + vertexHeader + "end_header\n" + face + vertices;
  for (const std::string& text :
       {"ply\nformat ascii 1.0\n" + vertexHeader + faceHeader + "end_header\n" + vertices + face,
        facesFirst}) {
    const auto records = PLYLoader::parsePrimitives(text);
    ASSERT_EQ(records.size(), 1u);
    // A polygon of n corners is cut into n - 2 triangles: 8 corners give 6 triangles and 18
    // indices, so none was dropped as degenerate.
    EXPECT_EQ(records[0].indices.size(), 18u);
    // Exact equality is fair here: the coordinates are small whole numbers, so each triangle's
    // area is a multiple of one half and the sum has no rounding.
    EXPECT_DOUBLE_EQ(unsignedArea(records[0]), 7.0);
  }
}

TEST(PLYLoaderTest, ReadsHeaderLinesWithoutAKeywordAsCommentsWithAWarning) {
  std::vector<std::string> warnings;
  setLogSink([&](LogLevel level, std::string_view message) {
    if (level == LogLevel::warning) warnings.emplace_back(message);
  });
  std::string text = coloredSquareASCII;
  // The remarks go in before the first element line, after the format line, where the header is
  // still being read. The second one starts with a control byte, so unreadable words count as
  // remarks too.
  text.insert(text.find("element"), "made by an old exporter\n\x01odd line\n");
  const auto records = PLYLoader::parsePrimitives(text);
  // The sink refers to the local vector, so it is taken off before that vector goes away.
  setLogSink({});
  EXPECT_EQ(records, PLYLoader::parsePrimitives(coloredSquareASCII));
  ASSERT_EQ(warnings.size(), 1u);
  // Both remarks share one warning, which gives their number and quotes the first unknown word.
  EXPECT_NE(warnings[0].find("2 header lines"), std::string::npos) << warnings[0];
  EXPECT_NE(warnings[0].find("\"made\""), std::string::npos) << warnings[0];
}

TEST(PLYLoaderTest, StopsWhenCancelled) {
  std::stop_source stop;
  stop.request_stop();
  // The token is already stopped when the scope begins. With only five vertices and two faces, the
  // parser must check cancellation early, not just after a long run of records.
  const CancellationScope scope(stop.get_token());
  for (const std::string& bytes : {coloredSquareASCII, binaryPLY(false)}) {
    EXPECT_THROW(PLYLoader::parsePrimitives(bytes), CancellationError);
  }
}

TEST(PLYLoaderTest, TheReasonOfAnUnsupportedMeshIsWordedInsideTheMessage) {
  const PLYLoader::PLYLoaderError error =
      PLYLoader::PLYLoaderError::unsupportedGeometry(PLYCase::noTrianglesFound);
  EXPECT_EQ(localizedText(error, "de"),
            "PLY-Geometrie wird nicht unterstützt: PLY enthält keine polygonale Mesh-Geometrie.");
}

TEST(PLYLoaderTest, FlattensTheRecordsIntoOneSoup) {
  TestingSupport::ScratchFolder folder;
  // This is the one test that reads through a path instead of from bytes in memory.
  const auto file = folder.write("square.ply", coloredSquareASCII);
  const SurfaceVoxelizer::TriangleSoup soup = PLYLoader::loadTriangleSoup(file);
  EXPECT_EQ(soup.positions.size(), 5u);
  EXPECT_EQ(soup.indices.size(), 9u);
  // The file does have vertex colours; joining the records drops them. The nine indices are the
  // quad's two triangles and the single one.
  EXPECT_FALSE(soup.triangleColors);
}


// Large ASCII elements are read in parts on the conversion's workers when each record stands on
// a line of its own: the records are those of the same tokens laid out otherwise (two records on
// a line here and there), which are read record by record, on one worker and on several; a face
// that is no triangle sends its element back to the record-by-record read.
TEST(PLYLoaderTest, LargeTextElementsReadInPartsAsRecordByRecord) {
  constexpr int vertices = 140'000;
  const auto text = [&](bool oneRecordALine, bool quad) {
    std::string out = "ply\nformat ascii 1.0\nelement vertex " + std::to_string(vertices) +
                      "\nproperty float x\nproperty float y\nproperty float z\n"
                      "property uchar red\nproperty uchar green\nproperty uchar blue\n"
                      "element face " + std::to_string(vertices - 2) +
                      "\nproperty list uchar int vertex_indices\nproperty int flags\nend_header\n";
    const auto end = [&](int record) {
      // In the shared-line layout records 999, 1999 and so on end in a space, so the next record
      // continues their line. All other records end in \r\n or \n by turns, which puts mixed line
      // ends into both layouts.
      return !oneRecordALine && record % 1000 == 999 ? " " : record % 3 == 0 ? "\r\n" : "\n";
    };
    char line[96];
    for (int v = 0; v < vertices; ++v) {
      // The numbers mix notations: %.4e always writes an exponent (1.0000e-05 for v = 1), while
      // %.9g writes one only for very small values.
      std::snprintf(line, sizeof line, "%.9g %.9g %.4e %d %d %d", std::sin(v * 0.37) * 3,
                    std::cos(v * 0.11) * 1e-3, v * 1e-5, v % 256, (v * 7) % 256, 255);
      out += line;
      out += end(v);
    }
    // The loop makes vertices - 2 = 139,998 faces, the number declared in the header; the two must
    // change together.
    for (int f = 0; f + 2 < vertices; ++f) {
      // The quad stands well inside the element, so many triangles have been read before it turns
      // up. The closing 7 or -1 is the flags property, not a corner: face 0 reads "3 0 2 1 -1".
      out += quad && f == 5000 ? "4 " + std::to_string(f) + " " + std::to_string(f + 1) + " " +
                                     std::to_string(f + 2) + " 0 7"
                               : "3 " + std::to_string(f) + " " + std::to_string(f + 2) + " " +
                                     std::to_string(f + 1) + " -1";
      out += end(f);
    }
    return out;
  };
  // Declared before the scopes that point to it, so that it outlives them.
  TaskRunner runner(4);
  for (const bool quad : {false, true}) {
    const auto expected = PLYLoader::parsePrimitives(text(false, quad));
    ASSERT_EQ(expected.size(), 1u);
    // Makes sure the reference itself is complete, as two equally empty results would pass the
    // comparisons below.
    ASSERT_EQ(expected[0].positions.size(), static_cast<std::size_t>(vertices));
    const std::string inLines = text(true, quad);
    for (const std::size_t workers : {1u, 5u}) {
      const ConversionWorkerScope scope(workers, &runner);
      const auto records = PLYLoader::parsePrimitives(inLines);
      ASSERT_EQ(records.size(), 1u);
      // Compared inside EXPECT_TRUE, so a mismatch prints the worker count and the quad flag ("51"
      // is five workers with the quad) instead of 140,000 positions.
      EXPECT_TRUE(records[0].positions == expected[0].positions) << workers << quad;
      EXPECT_TRUE(records[0].vertexColors == expected[0].vertexColors) << workers << quad;
      EXPECT_EQ(records[0].indices, expected[0].indices) << workers << quad;
      // The mean must match exactly too, so it may not depend on how the vertices were split among
      // workers; float sums added up in another grouping can round differently.
      EXPECT_EQ(records[0].baseColor, expected[0].baseColor) << workers << quad;
    }
  }
  // Cut short in the vertices or the faces, or with a word among the numbers, the file fails as
  // the record-by-record read fails it.
  const ConversionWorkerScope scope(5, &runner);
  const std::string whole = text(true, false);
  std::string word = whole;
  // Overwrites the first character of the record after the next line break, so the size and the
  // number of lines still fit the header and only the number itself is unreadable.
  word.replace(word.find('\n', whole.size() / 3) + 1, 1, "x");
  for (const std::string& damaged :
       {whole.substr(0, whole.size() / 3), whole.substr(0, whole.size() * 5 / 6), word}) {
    // The records read before the damage are not returned as a partial mesh; the whole file is
    // refused.
    EXPECT_EQ(outcome(damaged), "ply.noTriangles");
  }
}

}  // namespace
}  // namespace Tessaria
