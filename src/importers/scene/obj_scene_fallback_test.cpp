#include "importers/scene/obj_scene_fallback.hpp"

#include <gtest/gtest.h>

#include <string_view>

#include "importers/mesh/obj_assembly.hpp"

namespace Tessaria {
namespace {

std::span<const std::uint8_t> bytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(OBJSceneFallbackTest, ReadsTheBytesAsOneRecordPerMesh) {
  // A unit quad: the bridge triangulates it into two triangles over four positions.
  const std::string_view quad = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\n";
  const std::vector<OBJLoader::SceneFallbackPart> records =
      OBJLoader::readThroughSceneBridge(bytesOf(quad));
  ASSERT_EQ(records.size(), 1u);
  const GLBLoader::PrimitiveSoup& record = records[0].primitive;
  EXPECT_EQ(record.indices.size(), 6u);
  for (const std::int64_t index : record.indices) {
    EXPECT_LT(index, static_cast<std::int64_t>(record.positions.size()));
  }
  EXPECT_EQ(record.alphaMode, GLBLoader::AlphaMode::legacy);
  EXPECT_EQ(record.baseColor, (ColorRGBA{1, 1, 1, 1}));

  // The materials the file names (their library cannot be read from the bytes) stay white here;
  // each part carries its material's name for the OBJ reader.
  const std::vector<OBJLoader::SceneFallbackPart> named = OBJLoader::readThroughSceneBridge(
      bytesOf("mtllib m.mtl\nusemtl red\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"
              "usemtl blue_glass\nv 0 0 1\nv 1 0 1\nv 0 1 1\nf 4 5 6\n"));
  ASSERT_EQ(named.size(), 2u);
  EXPECT_EQ(named[0].primitive.baseColor, (ColorRGBA{1, 1, 1, 1}));
  EXPECT_EQ(named[0].material, "red");
  EXPECT_EQ(named[1].material, "blue_glass");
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
}  // namespace Tessaria
