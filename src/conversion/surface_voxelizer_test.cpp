#include "conversion/surface_voxelizer.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "conversion/conversion_test_support.hpp"
#include "conversion/conversion_workers.hpp"

namespace tessaria {
namespace {

using testing_support::binarySTL;
using testing_support::StlFacet;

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
    EXPECT_EQ(SurfaceVoxelizer::facetColor(c.word, c.marker), c.color)
        << std::hex << c.word << " " << c.marker;
  }
}

TEST(STLReading, BinaryFacetsPositionsAndColours) {
  const std::string plain = binarySTL("binary", {{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, 0}});
  const auto soup = SurfaceVoxelizer::readSTL(plain);
  ASSERT_EQ(soup.positions.size(), 3u);
  EXPECT_EQ(soup.positions[0], (Vec3f{1, 3, -2}));
  EXPECT_EQ(soup.indices, (std::vector<std::uint32_t>{0, 1, 2}));
  EXPECT_FALSE(soup.triangleColors.has_value());

  // One coloured facet among several colours them all, white for the rest.
  const std::string marked =
      binarySTL("COLOR=\x01\x02\x03\x04",
                {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 0}, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 0x1F}});
  const auto coloured = SurfaceVoxelizer::readBinarySTL(marked);
  ASSERT_TRUE(coloured.triangleColors.has_value());
  EXPECT_EQ(*coloured.triangleColors, (std::vector<ColorRGBA>{{1, 1, 1, 1}, {1, 0, 0, 1}}));

  // Sizes: larger than needed is binary, shorter and count 0 go to the ASCII reader.
  EXPECT_TRUE(SurfaceVoxelizer::isBinarySTLSize(plain + "extra"));
  EXPECT_FALSE(SurfaceVoxelizer::isBinarySTLSize(plain.substr(0, plain.size() - 1)));
  EXPECT_TRUE(SurfaceVoxelizer::readBinarySTL(plain.substr(0, plain.size() - 1)).positions.empty());
  EXPECT_FALSE(SurfaceVoxelizer::isBinarySTLSize(binarySTL("", {})));
  // A binary header beginning with "solid" stays binary without "facet" nearby.
  EXPECT_FALSE(SurfaceVoxelizer::isASCIISTL(
      binarySTL("solid thing", {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 0}})));
  // One whose header also holds "facet" is binary by its exact size; a byte more or less leaves
  // the choice to the header.
  const std::string solidFacet =
      binarySTL("solid part, facet count below", {{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, 0}});
  EXPECT_TRUE(SurfaceVoxelizer::isASCIISTL(solidFacet));
  EXPECT_TRUE(SurfaceVoxelizer::isExactBinarySTLSize(solidFacet));
  EXPECT_EQ(SurfaceVoxelizer::readSTL(solidFacet).positions, soup.positions);
  EXPECT_FALSE(SurfaceVoxelizer::isExactBinarySTLSize(solidFacet + "x"));
  EXPECT_TRUE(SurfaceVoxelizer::readSTL(solidFacet + "x").positions.empty());
}

TEST(STLReading, AsciiVertexLines) {
  const std::string text =
      "  solid x\r\n facet normal 0 0 1\n  outer loop\n"
      "   VERTEX 1 2 3\n\tvertex 4 5 6 99\r\n vertex 7 nonsense 9\n"
      "   vertex 1 2\n"                    // two coordinates: skipped
      "   vertex 1 1 1\n vertex 2 2 2\n";  // left pending at the end: dropped
  const auto soup = SurfaceVoxelizer::readSTL(text);
  ASSERT_EQ(soup.positions.size(), 3u);
  EXPECT_EQ(soup.positions[0], (Vec3f{1, 3, -2}));
  EXPECT_EQ(soup.positions[1], (Vec3f{4, 6, -5}));
  EXPECT_EQ(soup.positions[2], (Vec3f{7, 9, -0.0f}));
  EXPECT_FALSE(soup.triangleColors.has_value());
  // Without any vertex line the soup is empty; invalid UTF-8 is repaired, not fatal.
  EXPECT_TRUE(SurfaceVoxelizer::readSTL("solid \xff\xfe facet\nendsolid").positions.empty());
}

TEST(SurfaceVoxelizer, QuickInfoAndScaling) {
  const std::vector<Vec3f> positions{{0, 0, 0}, {10, 0, 0}, {0, 0, 4}, {-50, 0, 0}};
  const auto info = SurfaceVoxelizer::quickInfo(positions, {0, 1, 2, 7});
  EXPECT_EQ(info.min, (Vec3f{0, 0, 0}));
  EXPECT_EQ(info.max, (Vec3f{10, 0, 4}));
  EXPECT_EQ(info.triangles, 1);
  EXPECT_EQ(SurfaceVoxelizer::quickInfo(positions, {9, 9, 9}), SurfaceVoxelizer::QuickInfo{});

  // A flat square in y = 0 at size 10: one layer, ten cells long.
  SurfaceVoxelizer::TriangleSoup square;
  square.positions = {{0, 0, 0}, {5, 0, 0}, {5, 0, 5}, {0, 0, 5}};
  square.indices = {0, 1, 2, 0, 2, 3, 0, 1, 99};
  const BlockWorld world = SurfaceVoxelizer::voxelize(square, 10, std::nullopt, nullptr);
  EXPECT_EQ(world.bounds.min.y, 0);
  EXPECT_EQ(world.bounds.max.y, 0);
  EXPECT_EQ(world.bounds.size().x, 10);
  EXPECT_EQ(world.solid.size(), 100u);
  // Size 1 (and below) gives the one cell at the origin.
  for (std::int64_t size : {1, 0, -4}) {
    const BlockWorld one = SurfaceVoxelizer::voxelize(square, size, std::nullopt, nullptr);
    EXPECT_EQ(one.solid, (CellSet{{0, 0, 0}})) << size;
  }
}

TEST(SurfaceVoxelizer, BudgetAndThreadsAndMesh) {
  const auto soup = testing_support::organicSoup(2000);
  ConversionRasterBudget tight;
  tight.remainingVisits = 100;
  EXPECT_TRUE(SurfaceVoxelizer::voxelize(soup, 64, std::nullopt, &tight).solid.empty());
  EXPECT_TRUE(tight.exceeded);

  ConversionRasterBudget single, parallel;
  BlockWorld one, all;
  {
    const ConversionWorkerScope scope(1);
    one = SurfaceVoxelizer::voxelize(soup, 96, std::nullopt, &single);
  }
  {
    const ConversionWorkerScope scope(8);
    all = SurfaceVoxelizer::voxelize(soup, 96, std::nullopt, &parallel);
  }
  EXPECT_GT(one.solid.size(), 1000u);
  EXPECT_EQ(one.solid, all.solid);
  EXPECT_EQ(single.remainingVisits, parallel.remainingVisits);
  EXPECT_FALSE(parallel.exceeded);
  EXPECT_EQ(one.bounds.min.y, 0);

  const BlockWorld pair(CellSet{{0, 0, 0}, {1, 0, 0}});
  const MeshData mesh = SurfaceVoxelizer::makeVoxelMesh(pair, true, 1);
  EXPECT_EQ(mesh.positions.size(), 40u);
  EXPECT_EQ(mesh.normals.size(), 40u);
  ASSERT_EQ(mesh.submeshes.size(), 1u);
  EXPECT_EQ(mesh.submeshes[0].materialKey, "default");
  EXPECT_EQ(mesh.submeshes[0].indices.size(), 60u);
  EXPECT_TRUE(SurfaceVoxelizer::makeVoxelMesh(pair, false, 1).normals.empty());
}

}  // namespace
}  // namespace tessaria
