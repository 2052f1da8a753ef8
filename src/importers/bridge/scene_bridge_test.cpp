/*
 * Exercises the C interface the way a caller would: open bytes with an extension hint, walk the
 * meshes, and look up each mesh's material by its index. The inputs are a Collada fixture from
 * disk, a 3DS file built in memory and several byte strings that must not import. Two tests need
 * no import: one compares the record layout, the other runs the embedded-texture lookup on a scene
 * assembled by hand.
 */
#include "importers/bridge/scene_bridge.h"

#include <assimp/scene.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>

#include "importers/bridge/embedded_textures.hpp"
#include "importers/bridge/scene_test_files.hpp"
#include "support/fixture_files.hpp"

namespace Tessaria {
namespace {

// Lets unique_ptr release a handle exactly once, even when an ASSERT leaves the test early.
struct Release {
  void operator()(SceneBridgeHandle* handle) const noexcept { sceneBridgeRelease(handle); }
};
using Handle = std::unique_ptr<SceneBridgeHandle, Release>;

// The bytes may be a temporary string, since the buffer is needed only while sceneBridgeOpen runs.
Handle open(const std::string& bytes, const char* hint) {
  return Handle(sceneBridgeOpen(bytes.data(), bytes.size(), hint));
}

// The material adds up as 16 bytes of colour + 1024 of path = 1040, then an 8-byte pointer to 1048
// and two 4-byte words to 1056. The figures therefore assume 64-bit pointers.
TEST(SceneBridgeTest, RecordsHaveTheirFixedLayout) {
  const struct {
    const char* what;
    std::size_t value;
    std::size_t expected;
  } cases[] = {
      {"sizeof(SceneBridgeVertex)", sizeof(SceneBridgeVertex), 40},
      {"offsetof(SceneBridgeVertex, u)", offsetof(SceneBridgeVertex, u), 12},
      {"offsetof(SceneBridgeVertex, r)", offsetof(SceneBridgeVertex, r), 24},
      {"sizeof(SceneBridgeMaterial)", sizeof(SceneBridgeMaterial), 1056},
      {"offsetof(SceneBridgeMaterial, path)", offsetof(SceneBridgeMaterial, path), 16},
      {"offsetof(SceneBridgeMaterial, textureData)", offsetof(SceneBridgeMaterial, textureData),
       1040},
      {"offsetof(SceneBridgeMaterial, textureWidth)", offsetof(SceneBridgeMaterial, textureWidth),
       1048},
      {"offsetof(SceneBridgeMaterial, textureHeight)", offsetof(SceneBridgeMaterial, textureHeight),
       1052},
  };
  for (const auto& c : cases) EXPECT_EQ(c.value, c.expected) << c.what;
}

TEST(SceneBridgeTest, ImportsNothingFromEmptyForeignOrAlembicBytes) {
  EXPECT_EQ(sceneBridgeOpen(nullptr, 0, "dae"), nullptr);
  // Unlike the call above, an empty string passes a non-null pointer, so it is the zero length
  // that is refused.
  EXPECT_EQ(open(std::string(), "dae"), nullptr);
  EXPECT_EQ(open("not a scene at all", "dae"), nullptr);
  EXPECT_EQ(open("MM\x06\x00\x00\x00", "3ds"), nullptr);
  // Begins with the Ogawa magic but has nine bytes in all, too few for the header and a root word.
  EXPECT_EQ(open("Ogawa\xff\xff\x01\x02", "abc"), nullptr);
  sceneBridgeRelease(nullptr);
}

TEST(SceneBridgeTest, ReadsTheColladaFixtureWithItsExternalTexturePathAndColours) {
  const Handle handle = open(
      TestingSupport::readWholeFile(TestingSupport::sceneFixture("textured_quad.dae")), "dae");
  ASSERT_NE(handle, nullptr);
  // Two triangles belong to the textured mesh and the third to the red one.
  EXPECT_EQ(TestingSupport::triangleCount(handle.get()), 3u);
  bool sawTexture = false;
  bool sawRed = false;
  // The meshes are told apart by their texture path, so the test does not depend on their order;
  // the two flags show afterwards that both kinds were met.
  for (uint32_t m = 0; m < sceneBridgeMeshCount(handle.get()); ++m) {
    const SceneBridgeMesh* mesh = sceneBridgeMesh(handle.get(), m);
    const SceneBridgeMaterial material =
        sceneBridgeMaterial(handle.get(), sceneBridgeMaterialIndex(mesh));
    if (std::string(material.path) == "textures/wood.png") {
      sawTexture = true;
      // The path names an external file, so there is no embedded data to point to.
      EXPECT_EQ(material.textureData, nullptr);
      EXPECT_EQ(sceneBridgeHasTexCoords(mesh), 1);
      EXPECT_EQ(sceneBridgeFaceCount(mesh), 2u);
    } else {
      sawRed = material.r == 1 && material.g == 0 && material.b == 0 && material.a == 1;
      EXPECT_EQ(sceneBridgeHasTexCoords(mesh), 0);
      // This mesh has no texture coordinates, so u must be the default 0, and the colour
      // components must be 1.
      const SceneBridgeVertex vertex = sceneBridgeVertex(mesh, 0);
      EXPECT_EQ(vertex.u, 0);
      EXPECT_EQ(vertex.r, 1);
      EXPECT_EQ(vertex.a, 1);
    }
  }
  EXPECT_TRUE(sawTexture);
  EXPECT_TRUE(sawRed);
  // Beyond the material count: the defaults.
  const SceneBridgeMaterial none = sceneBridgeMaterial(handle.get(), 999);
  EXPECT_EQ(none.r, 1);
  EXPECT_EQ(none.path[0], '\0');
  EXPECT_EQ(none.textureData, nullptr);
}

TEST(SceneBridgeTest, ReadsAThreeDSFileWithItsTextureAndDiffuseColour) {
  // The file stores the colour as bytes, so 255 should arrive as 1.0; the comparison below allows
  // for rounding.
  const std::uint8_t green[3] = {0, 255, 0};
  const Handle handle = open(TestingSupport::threeDS("textures\\WOOD.PNG", green), "3ds");
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(TestingSupport::triangleCount(handle.get()), 2u);
  ASSERT_EQ(sceneBridgeMeshCount(handle.get()), 1u);
  const SceneBridgeMesh* mesh = sceneBridgeMesh(handle.get(), 0);
  EXPECT_EQ(sceneBridgeHasTexCoords(mesh), 1);
  const SceneBridgeMaterial material =
      sceneBridgeMaterial(handle.get(), sceneBridgeMaterialIndex(mesh));
  // The path comes through as stored, with its backslash and capitals.
  EXPECT_EQ(std::string(material.path), "textures\\WOOD.PNG");
  EXPECT_NEAR(material.r, 0, 1e-6);
  EXPECT_NEAR(material.g, 1, 1e-6);
}

TEST(SceneBridgeTest, FindsEmbeddedTexturesByNumberOrFileName) {
  aiScene scene;
  scene.mNumTextures = 2;
  // The scene's destructor deletes the textures and their array, so both must come from new and
  // nothing is freed here.
  scene.mTextures = new aiTexture*[2];
  for (unsigned i = 0; i < 2; ++i) {
    scene.mTextures[i] = new aiTexture;
    scene.mTextures[i]->mFilename = aiString(i == 0 ? "images/a.png" : "wood.jpg");
  }
  const aiTexture* first = scene.mTextures[0];
  const aiTexture* second = scene.mTextures[1];
  // After '*' a leading number is enough: "* +1" and "*1x" both mean 1, and no digits mean 0.
  // Negative numbers and those beyond the two textures find nothing. Other paths are matched by
  // file name alone, with either slash, so "C:\tex\a.png" finds "images/a.png".
  const struct {
    const char* path;
    const aiTexture* expected;
  } cases[] = {
      {"*1", second},           {"*0", first},
      {"* +1", second},         {"*", first},
      {"*1x", second},          {"*7", nullptr},
      {"*-1", nullptr},         {"*99999999999999", nullptr},
      {"a.png", first},         {"C:\\tex\\a.png", first},
      {"dir/wood.jpg", second}, {"b.png", nullptr},
  };
  for (const auto& c : cases) EXPECT_EQ(findEmbeddedTexture(scene, c.path), c.expected) << c.path;
}

}  // namespace
}  // namespace Tessaria
