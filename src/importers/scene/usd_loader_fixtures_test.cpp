// The same textured, vertex-coloured model with two materials, as a text layer, a crate file and
// a package, read through the whole scene reader into triangle sets.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "importers/scene/usd_loader.hpp"

namespace Tessaria {
namespace {

using namespace USDLoader;

std::filesystem::path fixture(const char* name) {
  return std::filesystem::path(TESSARIA_SOURCE_DIR) / "tests" / "fixtures" / "usd" / name;
}

TEST(USDLoaderFixtures, TextCrateAndPackageReadIntoTheSameSoups) {
  const std::vector<PrimitiveSoup> text = loadPrimitives(fixture("model.usda"));
  // One soup per element: the textured quad, the painted quad, the painted triangle.
  ASSERT_EQ(text.size(), 3u);
  const std::vector<Vec3f>& positions = text[0].vertexPositions();
  // Every soup of the mesh reads the one list, moved by the parent's translation (10, 0, 0).
  EXPECT_EQ(text[1].sharedPositions.list, text[0].sharedPositions.list);
  ASSERT_EQ(positions.size(), 11u);
  EXPECT_EQ(positions[0], (Vec3f{10, 0, 0}));
  EXPECT_EQ(positions[5], (Vec3f{12, 0, 0}));
  EXPECT_EQ(text[0].indices, (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3}));
  EXPECT_EQ(text[2].indices, (std::vector<std::uint32_t>{8, 9, 10}));
  ASSERT_TRUE(text[0].vertexColors && text[0].texcoords);
  EXPECT_EQ((*text[0].vertexColors)[1], (ColorRGBA{0, 1, 0, 1}));
  ASSERT_TRUE(text[0].baseColorTexture);
  EXPECT_GT(text[0].baseColorTexture->width, 0);
  EXPECT_FALSE(text[1].baseColorTexture);
  EXPECT_NEAR(text[1].baseColor[0], 0.8f, 1e-6f);

  for (const char* name : {"model.usdc", "model.usdz"}) {
    const std::vector<PrimitiveSoup> other = loadPrimitives(fixture(name));
    ASSERT_EQ(other.size(), text.size()) << name;
    for (std::size_t i = 0; i < text.size(); ++i) {
      EXPECT_EQ(other[i].vertexPositions(), text[i].vertexPositions()) << name << i;
      EXPECT_EQ(other[i].indices, text[i].indices) << name << i;
      EXPECT_EQ(other[i].baseColor, text[i].baseColor) << name << i;
      EXPECT_EQ(other[i].vertexColors, text[i].vertexColors) << name << i;
      EXPECT_EQ(other[i].texcoords, text[i].texcoords) << name << i;
      EXPECT_EQ(other[i].baseColorTexture, text[i].baseColorTexture) << name << i;
      EXPECT_EQ(other[i].baseColorTextureTransform, text[i].baseColorTextureTransform) << name << i;
    }
  }
}

}  // namespace
}  // namespace Tessaria
