#include "importers/scene/obj_scene_fallback.hpp"

#include <gtest/gtest.h>

#include <string_view>

#include "importers/mesh/obj_assembly.hpp"

namespace tessaria {
namespace {

std::span<const std::uint8_t> bytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(OBJSceneFallbackTest, ReadsTheBytesAsOneRecordPerMesh) {
  // A unit quad: the bridge triangulates it into two triangles over four positions.
  const std::string_view quad = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\n";
  const std::vector<GLBLoader::PrimitiveSoup> records =
      OBJLoader::readThroughSceneBridge(bytesOf(quad));
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].indices.size(), 6u);
  for (const std::int64_t index : records[0].indices) {
    EXPECT_LT(index, static_cast<std::int64_t>(records[0].positions.size()));
  }
  EXPECT_EQ(records[0].alphaMode, GLBLoader::AlphaMode::legacy);
  EXPECT_EQ(records[0].baseColor, (ColorRGBA{1, 1, 1, 1}));

  // A material the file names (its library cannot be read from the bytes) leaves it white too.
  const std::vector<GLBLoader::PrimitiveSoup> named = OBJLoader::readThroughSceneBridge(
      bytesOf("mtllib m.mtl\nusemtl red\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"));
  ASSERT_EQ(named.size(), 1u);
  EXPECT_EQ(named[0].baseColor, (ColorRGBA{1, 1, 1, 1}));
}

TEST(OBJSceneFallbackTest, GivesNothingForBytesWithoutGeometry) {
  EXPECT_TRUE(OBJLoader::readThroughSceneBridge({}).empty());
  EXPECT_TRUE(OBJLoader::readThroughSceneBridge(bytesOf("# only a comment\n")).empty());
  EXPECT_TRUE(OBJLoader::readThroughSceneBridge(bytesOf("\x01\x02\x03 not a model")).empty());
}

TEST(OBJSceneFallbackTest, InstallsItselfAsTheOBJReadersFallback) {
  const OBJLoader::SceneFallbackReader before = OBJLoader::sceneFallbackReader();
  OBJLoader::installSceneBridgeFallback();
  EXPECT_EQ(OBJLoader::sceneFallbackReader(), &OBJLoader::readThroughSceneBridge);
  OBJLoader::setSceneFallbackReader(before);
}

}  // namespace
}  // namespace tessaria
