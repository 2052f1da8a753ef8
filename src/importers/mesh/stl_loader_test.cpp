#include "importers/mesh/stl_loader.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "core/conversion_workers.hpp"
#include "core/task_runner.hpp"
#include "support/stl_files.hpp"

namespace Tessaria {
namespace {

using TestingSupport::binarySTL;

TEST(STLReading, FacetColorTable) {
  struct Case {
    std::uint16_t word;
    bool marker;
    std::optional<ColorRGBA> color;
  };
  const std::vector<Case> cases{
      {0, true, std::nullopt},
      {0, false, std::nullopt},
      {0x001F, true, ColorRGBA{1, 0, 0, 1}},
      {0x001F, false, std::nullopt},
      {0x801F, false, ColorRGBA{0, 0, 1, 1}},
      {0x7C00, true, ColorRGBA{0, 0, 1, 1}},
      {0xFC00, false, ColorRGBA{1, 0, 0, 1}},
      {0x83E0, false, ColorRGBA{0, 1, 0, 1}},
      // Bit 15 is not looked at with the marker.
      {0x8000, true, ColorRGBA{0, 0, 0, 1}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(STLLoader::facetColor(c.word, c.marker), c.color)
        << std::hex << c.word << " " << c.marker;
  }
}

TEST(STLReading, BinaryFacetsPositionsAndColours) {
  const std::string plain = binarySTL("binary", {{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, 0}});
  const auto soup = STLLoader::readSTL(plain);
  ASSERT_EQ(soup.positions.size(), 3u);
  EXPECT_EQ(soup.positions[0], (Vec3f{1, 3, -2}));
  EXPECT_EQ(soup.indices, (std::vector<std::uint32_t>{0, 1, 2}));
  EXPECT_FALSE(soup.triangleColors.has_value());

  // One coloured facet among several colours them all, white for the rest.
  const std::string marked =
      binarySTL("COLOR=\x01\x02\x03\x04",
                {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 0}, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 0x1F}});
  const auto coloured = STLLoader::readBinarySTL(marked);
  ASSERT_TRUE(coloured.triangleColors.has_value());
  EXPECT_EQ(*coloured.triangleColors, (std::vector<ColorRGBA>{{1, 1, 1, 1}, {1, 0, 0, 1}}));

  // Sizes: larger than needed is binary, shorter and count 0 go to the ASCII reader.
  EXPECT_TRUE(STLLoader::isBinarySTLSize(plain + "extra"));
  EXPECT_FALSE(STLLoader::isBinarySTLSize(plain.substr(0, plain.size() - 1)));
  EXPECT_TRUE(STLLoader::readBinarySTL(plain.substr(0, plain.size() - 1)).positions.empty());
  EXPECT_FALSE(STLLoader::isBinarySTLSize(binarySTL("", {})));
  // A binary header beginning with "solid" stays binary without "facet" nearby.
  EXPECT_FALSE(
      STLLoader::isASCIISTL(binarySTL("solid thing", {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 0}})));
  // One whose header also holds "facet" is binary by its exact size; a byte more or less leaves
  // the choice to the header.
  const std::string solidFacet =
      binarySTL("solid part, facet count below", {{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, 0}});
  EXPECT_TRUE(STLLoader::isASCIISTL(solidFacet));
  EXPECT_TRUE(STLLoader::isExactBinarySTLSize(solidFacet));
  EXPECT_EQ(STLLoader::readSTL(solidFacet).positions, soup.positions);
  EXPECT_FALSE(STLLoader::isExactBinarySTLSize(solidFacet + "x"));
  EXPECT_TRUE(STLLoader::readSTL(solidFacet + "x").positions.empty());
}

TEST(STLReading, AsciiVertexLines) {
  const std::string text =
      "  solid x\r\n facet normal 0 0 1\n  outer loop\n"
      "   VERTEX 1 2 3\n\tvertex 4 5 6 99\r\n vertex 7 nonsense 9\n"
      "   vertex 1 2\n"                    // two coordinates: skipped
      "   vertex 1 1 1\n vertex 2 2 2\n";  // left pending at the end: dropped
  const auto soup = STLLoader::readSTL(text);
  ASSERT_EQ(soup.positions.size(), 3u);
  EXPECT_EQ(soup.positions[0], (Vec3f{1, 3, -2}));
  EXPECT_EQ(soup.positions[1], (Vec3f{4, 6, -5}));
  EXPECT_EQ(soup.positions[2], (Vec3f{7, 9, -0.0f}));
  EXPECT_FALSE(soup.triangleColors.has_value());
  // Without any vertex line the soup is empty; invalid UTF-8 is repaired, not fatal.
  EXPECT_TRUE(STLLoader::readSTL("solid \xff\xfe facet\nendsolid").positions.empty());
  // The Unicode line separators end lines too, in valid text and in text repaired first.
  for (const std::string head : {"solid a\n facet\n", "solid \xff\n facet\n"}) {
    const auto separated = STLLoader::readSTL(
        head + " vertex 1 2 3\xC2\x85vertex 4 5 6\xE2\x80\xA8vertex 7 8 9\xE2\x80\xA9\v\f");
    ASSERT_EQ(separated.positions.size(), 3u) << head;
    EXPECT_EQ(separated.positions[2], (Vec3f{7, 9, -8})) << head;
  }
}

// Coordinates are read as the general reader reads them after one "+" is dropped: short
// decimals as scanned, anything else whole (0 for what is no number).
TEST(STLReading, AsciiCoordinateTokens) {
  const struct {
    const char* token;
    float expected;
  } cases[] = {
      {"1", 1},          {"+1.5", 1.5f},       {"+-5", -5},           {"-.5", -0.5f},
      {"5.", 5},         {"1e3", 1000},        {"12345678", 12345678}, {"0.1234567", 0.1234567f},
      {"-", 0},          {"+", 0},             {"++1", 0},            {"1.2.3", 0},
      {"0x10", 0},       {"1e40", 0},          {"inf", INFINITY},     {"9999999", 9999999},
      {"-0.0000001", -0.0000001f},
  };
  for (const auto& c : cases) {
    const std::string line = std::string("vertex ") + c.token + "\t2 3\n";
    const auto soup = STLLoader::readSTL("solid a\n facet\n" + line + line + line);
    ASSERT_EQ(soup.positions.size(), 3u) << c.token;
    EXPECT_EQ(soup.positions[2], (Vec3f{c.expected, 3, -2})) << c.token;
  }
}


// A large text is read in parts on the conversion's workers: the positions are those of every
// vertex line in order (the number forms, line ends and a facet of a stray fourth vertex line
// shifting the triples across the parts' cuts), on one worker and on several alike.
TEST(STLReading, AsciiTextReadInPartsAsAWhole) {
  std::string text = "solid large\n";
  std::vector<Vec3f> expected;
  std::uint32_t state = 7;
  char number[3][32];
  const char* const ends[] = {"\n", "\r\n", "\xE2\x80\xA8", "\n\n"};
  for (int line = 0; text.size() < 6'500'000; ++line) {
    if (line % 3 == 0) text += " facet normal 0 0 1\n  outer loop\n";
    float xyz[3];
    for (int k = 0; k < 3; ++k) {
      state = state * 1664525u + 1013904223u;
      const double value = (static_cast<double>(state >> 8) / (1 << 24) - 0.5) * 200;
      const char* const form = (state & 3) == 0 ? "%.9g" : (state & 3) == 1 ? "%.3f"
                             : (state & 3) == 2 ? "%+.6e" : "%.9g";
      std::snprintf(number[k], sizeof number[k], form, value * ((state >> 4) & 1 ? 1e-6 : 1));
      xyz[k] = std::strtof(number[k], nullptr);
    }
    text += std::string(line % 7 == 0 ? "   VERTEX " : "   vertex ") + number[0] + " " +
            number[1] + "\t" + number[2] + ends[line % 4];
    expected.push_back(STLLoader::stlPosition(xyz[0], xyz[1], xyz[2]));
    if (line % 3 == 2) text += "  endloop\n endfacet\n";
  }
  expected.resize(expected.size() - expected.size() % 3);
  std::vector<std::uint32_t> indices(expected.size());
  for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<std::uint32_t>(i);

  TaskRunner runner(4);
  for (const std::size_t workers : {1u, 5u}) {
    const ConversionWorkerScope scope(workers, &runner);
    const TriangleSoup soup = STLLoader::readSTL(text);
    ASSERT_EQ(soup.positions.size(), expected.size()) << workers;
    EXPECT_TRUE(soup.positions == expected) << workers;
    EXPECT_EQ(soup.indices, indices) << workers;
  }
}

}  // namespace
}  // namespace Tessaria
