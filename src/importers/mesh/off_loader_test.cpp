/*
 * Feeds short OFF and COFF texts to the reader and compares the positions, fan indices, colours or
 * failure it gives back. Most tests call parsePrimitives on text in memory; the file test goes
 * through loadTriangleSoup and loadPrimitives with a scratch folder. For failures, a helper turns
 * the result of a read into one string, so that tables of broken texts can sit beside their
 * expected error keys. Generated texts cover the budget, the longer faces and a long vertex list.
 */
#include "importers/mesh/off_loader.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "importers/mesh/importers_test_support.hpp"

namespace Tessaria {
namespace {

using OFFCase = OFFLoader::OFFLoaderError::Case;

// Three tokens follow "OFF", so the counts are taken from the header line itself.
const std::string triangle = "OFF 3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n";

// The case the text fails with, "limit" for the budget error, "ok" when it reads.
std::string outcome(const std::string& text, bool soupBudget = false) {
  // Only the two exceptions a parse is expected to throw become strings; any other type escapes
  // and fails the calling test.
  try {
    OFFLoader::parsePrimitives(text, soupBudget);
    return "ok";
  } catch (const OFFLoader::OFFLoaderError& error) {
    return error.key();
  } catch (const GLTFPackageResources::ResourceLimit&) {
    return "limit";
  }
}

TEST(OFFLoaderTest, ReadsOneRecordOfAllFacesWithFanIndicesAndDefaultGrey) {
  const auto records = OFFLoader::parsePrimitives(triangle);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].positions, (std::vector<Vec3f>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
  EXPECT_EQ(records[0].indices, (std::vector<std::uint32_t>{0, 1, 2}));
  EXPECT_EQ(records[0].baseColor, (ColorRGBA{0.82f, 0.82f, 0.82f, 1}));
  EXPECT_EQ(records[0].alphaMode, GLBLoader::AlphaMode::legacy);

  // Here "OFF" stands alone, so the counts come from the next line. The four corners fan out from
  // the first: i = 2 gives 0, 1, 2 and i = 3 gives 0, 2, 3.
  const auto quad =
      OFFLoader::parsePrimitives("OFF\n4 1 0\n0 0 0\n1 0 0\n1 1 0\n0 1 0\n4 0 1 2 3\n");
  ASSERT_EQ(quad.size(), 1u);
  EXPECT_EQ(quad[0].positions.size(), 4u);
  EXPECT_EQ(quad[0].indices, (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3}));

  // Faces of one colour: one flat-coloured record over the vertex list.
  const auto two = OFFLoader::parsePrimitives(
      "OFF 5 2 0\n0 0 0\n1 0 0\n1 1 0\n0 1 0\n9 9 9\n4 0 1 2 3 0 0 1\n3 3 2 0 0 0 1\n");
  ASSERT_EQ(two.size(), 1u);
  // The vertex 9 9 9 belongs to no face and still keeps its place, since face indices count
  // positions in the whole list.
  EXPECT_EQ(two[0].positions.size(), 5u);
  EXPECT_EQ(two[0].indices, (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3, 3, 2, 0}));
  EXPECT_EQ(two[0].coloring, SoupColoring::material);
  EXPECT_EQ(two[0].baseColor, (ColorRGBA{0, 0, 1, 1}));
  EXPECT_FALSE(two[0].triangleColors);
}

TEST(OFFLoaderTest, AcceptsCommentsBlankLinesWindowsLineEndsAndAByteOrderMark) {
  // "OFF 3 1" has only two tokens after the magic word, so the counts are sought on the next
  // content line, where the fourth token is ignored. The vertical tab ends the last vertex line,
  // which makes "3 0 1 2" a line of its own.
  const std::string text =
      "\xEF\xBB\xBF# a model\r\nOFF 3 1\r\n\r\n  # counts follow\r\n3 1 0 extra\r\n"
      "0 0 0 # origin\r\n\t1 0 0\r\n0 1 0\v3 0 1 2\r\n";
  const auto records = OFFLoader::parsePrimitives(text);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].positions[1], (Vec3f{1, 0, 0}));
}

TEST(OFFLoaderTest, RefusesBrokenFilesWithTheirCase) {
  const std::string vertices = "0 0 0\n1 0 0\n0 1 0\n";
  // The "limit" rows need no vertex or face lines, because the declared counts are charged first.
  // With a budget of 134,217,728 bytes, 10,000,000 vertices at 16 bytes are too many, and so are
  // 5,000,000 faces at 28. For "COFF", 3,000,000 vertices take 48,000,000 bytes, and the rest
  // holds fewer than 2,700,000 colours at 32.
  const struct {
    std::string text;
    std::string expected;
  } cases[] = {
      {"", "off.invalidHeader"},
      {"# only a comment\n\n", "off.invalidHeader"},
      {"off 3 1 0\n", "off.invalidHeader"},
      {"NOFF 3 1 0\n", "off.invalidHeader"},
      {"4OFF 3 1 0\n", "off.invalidHeader"},
      {"OFF\xFF 3 1 0\n", "off.invalidHeader"},
      {"OFF\n", "off.invalidCounts"},
      {"OFF\n-1 0 0\n", "off.invalidCounts"},
      {"OFF\n3 1 word\n", "off.invalidCounts"},
      {"OFF 3 1\n", "off.invalidCounts"},
      {"OFF 3 1 0\n1 2\n1 0 0\n0 1 0\n3 0 1 2\n", "off.invalidVertex"},
      {"OFF 3 1 0\n1 2 nan\n1 0 0\n0 1 0\n3 0 1 2\n", "off.invalidVertex"},
      {"OFF 3 1 0\n0 0 0\n", "off.invalidVertex"},
      {"OFF 3 1 0\n" + vertices + "2 0 1\n", "off.invalidFace"},
      {"OFF 3 1 0\n" + vertices + "3 0 1 3\n", "off.invalidFace"},
      {"OFF 3 1 0\n" + vertices + "3 0 1 -1\n", "off.invalidFace"},
      {"OFF 3 1 0\n" + vertices + "3 0 1\n", "off.invalidFace"},
      {"OFF 3 2 0\n" + vertices + "3 0 1 2\n", "off.invalidFace"},
      // More corners declared than the line has bytes: a face fault before the budget.
      {"OFF 3 1 0\n" + vertices + "99999999999 0 1 2\n", "off.invalidFace"},
      {"OFF 3 0 0\n" + vertices, "off.noTriangles"},
      {"OFF 10000000 0 0\n", "limit"},
      {"COFF 3000000 0 0\n", "limit"},
      {"OFF 0 5000000 0\n", "limit"},
      {triangle, "ok"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(c.text), c.expected) << c.text;
}

TEST(OFFLoaderTest, ChargesEveryFaceLineToTheBudgetBeforeBuilding) {
  // One face of 3,500,000 corners: its triangles at 28 bytes each fit the budget of the colour
  // path and exceed it at the 40 bytes of the geometry path.
  std::string face = "3500000";
  face.reserve(8 * 1024 * 1024);
  // Each corner adds two bytes, so the line is long enough for its declared count, and repeated
  // indices are accepted.
  for (int k = 0; k < 3'500'000; ++k) face += " 0";
  const std::string text = "OFF 1 1 0\n0 0 0\n" + face + "\n";
  // The text has 7,000,024 bytes, charged twice, which leaves about 120.2 million. That pays for
  // some 4.29 million triangles at 28 bytes but only 3.0 million at 40, and the fan needs
  // 3,499,998.
  EXPECT_EQ(outcome(text, false), "ok");
  EXPECT_EQ(outcome(text, true), "limit");

  // A face costs what its triangles take: a million triangles read, on both paths.
  std::string many = "OFF 3 1000000 0\n0 0 0\n1 0 0\n0 1 0\n";
  many.reserve(many.size() + 8'000'000);
  for (int f = 0; f < 1'000'000; ++f) many += "3 0 1 2\n";
  // Each face is one triangle, so the room reserved from the face count is enough and the lists
  // never grow.
  EXPECT_EQ(outcome(many, false), "ok");
  EXPECT_EQ(outcome(many, true), "ok");
}

TEST(OFFLoaderTest, ReadsFaceAndVertexColourTokens) {
  const auto faceColor = [](const std::string& tokens) -> std::optional<ColorRGBA> {
    const auto records =
        OFFLoader::parsePrimitives("OFF 3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2 " + tokens + "\n");
    return records.at(0).baseColor;
  };
  // Any channel above 1, alpha included, puts all four on the 255 scale: in "0.5 0.5 0.5 255" only
  // the alpha does so. A missing alpha is full on whichever scale applies, and -1 is clamped to 0.
  // Fewer than three finite numbers count as no colour.
  const struct {
    std::string tokens;
    ColorRGBA expected;
  } cases[] = {
      {"255 0 0", {1, 0, 0, 1}},
      {"1 0 0", {1, 0, 0, 1}},
      {"0.5 0.5 0.5 255", {0.5f / 255, 0.5f / 255, 0.5f / 255, 1}},
      {"2 0 0 -1", {2.0f / 255, 0, 0, 0}},
      {"0 0.5 1 0.25", {0, 0.5f, 1, 0.25f}},
      {"1 0", defaultImportColor},
      {"1 0 x", defaultImportColor},
      {"1 0 inf", defaultImportColor},
  };
  for (const auto& c : cases) EXPECT_EQ(faceColor(c.tokens), c.expected) << c.tokens;

  // Vertices 2 and 3 have no colour. The first face averages only its red and blue corners, (1 +
  // 0) / 2 = 0.5, the second has no coloured corner and takes the default, and the third uses its
  // own tokens.
  const std::string coff =
      "COFF 4 3 0\n0 0 0 255 0 0\n1 0 0 0 0 255\n0 1 0\n1 1 0\n"
      "3 0 1 2\n3 2 3 2\n3 0 1 2 0 1 0\n";
  const auto records = OFFLoader::parsePrimitives(coff);
  // Faces of several colours: one record with each triangle's colour.
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].coloring, SoupColoring::facet);
  const auto triangles = TestingSupport::trianglesOf(records);
  ASSERT_EQ(triangles.size(), 3u);
  EXPECT_EQ(triangles[0].color, (ColorRGBA{0.5f, 0, 0.5f, 1}));
  EXPECT_EQ(triangles[1].color, defaultImportColor);
  EXPECT_EQ(triangles[2].color, (ColorRGBA{0, 1, 0, 1}));
  // A face that names a corner twice is kept as it stands, not dropped as degenerate.
  EXPECT_EQ(triangles[1].corners, (std::array<Vec3f, 3>{{{0, 1, 0}, {1, 1, 0}, {0, 1, 0}}}));
}

TEST(OFFLoaderTest, FlattensFilesAndRefusesOversizedOnesUnread) {
  TestingSupport::ScratchFolder folder;
  const auto two =
      folder.write("two.off", "OFF 4 2 0\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n3 0 1 2\n3 2 1 3\n");
  const SurfaceVoxelizer::TriangleSoup soup = OFFLoader::loadTriangleSoup(two);
  // The two faces share an edge, and its vertices are stored once.
  EXPECT_EQ(soup.positions.size(), 4u);
  EXPECT_EQ(soup.indices, (std::vector<std::uint32_t>{0, 1, 2, 2, 1, 3}));
  EXPECT_FALSE(soup.triangleColors);

  const auto large = folder.path() / "large.off";
  { std::ofstream(large) << "OFF 3 1 0\n"; }
  // 40 MiB is over the 32 MiB limit. The error expected is the file reader's, not an
  // OFFLoaderError, so the refusal comes before any parsing.
  std::filesystem::resize_file(large, 40 * 1024 * 1024);
  EXPECT_THROW(OFFLoader::loadPrimitives(large), ModelFileError);
  EXPECT_THROW(OFFLoader::loadPrimitives(folder.path() / "missing.off"), ModelFileError);
}


// The vertex lines of a large file: the positions and colours are those of every vertex line in
// order (comments, blank lines and line ends of every kind between them); a bad number late in
// the list fails the read.
// Face lines as files write them, plain or not: each form gives the indices the plain one does,
// and a plain-looking line with a fault still fails as a face fault.
TEST(OFFLoaderTest, FaceLinesOfEveryFormReadAlike) {
  std::string vertices;
  // Each vertex has its own index as x. With 20 of them, 19 is the highest valid index and 20 the
  // first one refused.
  for (int v = 0; v < 20; ++v) vertices += std::to_string(v) + " 0.5 -1e-3\n";
  // Seventeen corners are one more than plainFaceCorners, so this line must take the token path.
  std::string corners17 = "17";
  std::vector<std::uint32_t> fan17;
  for (int k = 0; k < 17; ++k) corners17 += " " + std::to_string(k);
  for (std::uint32_t k = 2; k < 17; ++k) fan17.insert(fan17.end(), {0, k - 1, k});
  const struct {
    std::string face;
    std::vector<std::uint32_t> indices;
  } cases[] = {
      {"3 0 1 2\n", {0, 1, 2}},
      {"3 0 1 19\r\n", {0, 1, 19}},
      {"\t3  4\t5 6 \n", {4, 5, 6}},
      {"3 7 8 9 # a note\n", {7, 8, 9}},
      {"3 7 8 9\r", {7, 8, 9}},
      {"3 7 8 9", {7, 8, 9}},
      {"4 0 1 2 3 1 0 0\n", {0, 1, 2, 0, 2, 3}},
      {corners17 + "\n", fan17},
  };
  for (const auto& c : cases) {
    // The face goes last so that the form without a line break really ends at the end of the text.
    const auto records = OFFLoader::parsePrimitives("OFF 20 1 0\n" + vertices + c.face);
    ASSERT_EQ(records.size(), 1u) << c.face;
    EXPECT_EQ(records[0].indices, c.indices) << c.face;
    EXPECT_EQ(records[0].positions[19], (Vec3f{19, 0.5f, -1e-3f})) << c.face;
  }
  // In "3 0 1" the line has bytes enough for three corners, so the fault shows only when the third
  // index is read.
  for (const char* face : {"3 0 1 20\n", "3 0 1 2x\n", "3 0 1\n", "3 0 1 99999999999999999999\n"}) {
    EXPECT_EQ(outcome("OFF 20 1 0\n" + vertices + face), "off.invalidFace") << face;
  }
}

TEST(OFFLoaderTest, ManyVertexLinesReadInOrder) {
  constexpr int count = 20'000;
  std::string vertexLines;
  std::vector<Vec3f> expected;
  char a[32], b[32];
  for (int v = 0; v < count; ++v) {
    std::snprintf(a, sizeof a, "%.9g", std::sin(v * 0.3));
    std::snprintf(b, sizeof b, "%.4e", v * 1e-7);
    const std::string c = std::to_string(v * 0.001);
    // The expected values are parsed from the printed text, not taken from the doubles, so the
    // comparison can be exact.
    expected.push_back({std::strtof(a, nullptr), std::strtof(b, nullptr), std::strtof(c.c_str(), nullptr)});
    // Every third line ends in colour tokens, which "OFF" ignores and "COFF" reads. The test for 3
    // comes first, so vertex 15 gets a colour and no remark.
    vertexLines += std::string(a) + " " + b + "\t" + c +
                   (v % 3 == 0 ? " 255 0 0\r\n" : v % 5 == 0 ? " # remark\n\n" : "\n");
  }
  std::string faces;
  // Faces start at each even vertex up to 19,996, which makes 9,999, the count / 2 - 1 declared in
  // the header.
  for (int f = 0; f + 2 < count; f += 2) {
    faces += "3 " + std::to_string(f) + " " + std::to_string(f + 1) + " " + std::to_string(f + 2) + "\n";
  }
  const std::string counts = std::to_string(count) + " " + std::to_string(count / 2 - 1) + " 0\n";
  for (const char* header : {"OFF\n", "COFF\n"}) {
    const std::string text = header + counts + vertexLines + faces;
    const auto records = OFFLoader::parsePrimitives(text);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_TRUE(records[0].positions == expected) << header;
    EXPECT_EQ(records[0].indices.size(), 3 * (static_cast<std::size_t>(count) / 2 - 1)) << header;
    std::string broken = text;
    // Overwrites the first character after a line break about three quarters into the vertex
    // lines. If that character is itself the break of a blank line, the x joins the next line and
    // spoils its first number instead. The faces stay valid, so the vertex fault is the one
    // reported.
    broken[broken.find('\n', std::string(header).size() + counts.size() + vertexLines.size() * 3 / 4) + 1] = 'x';
    EXPECT_EQ(outcome(broken), "off.invalidVertex") << header;
  }
}

}  // namespace
}  // namespace Tessaria
