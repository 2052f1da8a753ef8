// What the glTF readers make of files from outside: straight-alpha textures keep their colours,
// the texture transform turns as modellers turn it, sparse positions apply, glTF 1.0 files and
// Draco-compressed meshes are named, and the depth-bounded parse takes wide documents.
#include "importers/scene/gltf_reader.hpp"

#include <gtest/gtest.h>

#include <numbers>

#include "importers/scene/glb_loader.hpp"
#include "importers/scene/gltf_loader.hpp"
#include "importers/scene/gltf_test_support.hpp"
#include "importers/scene/import_colors.hpp"
#include "support/fixture_files.hpp"

namespace Tessaria {
namespace {

namespace fs = std::filesystem;
using TestingSupport::Builder;
using json = nlohmann::json;
using GLTFReading::ComponentType::floatingPoint;

class GLTFReaderTest : public ::testing::Test {
 protected:
  std::vector<GLBLoader::PrimitiveSoup> load(const std::string& bytes) {
    const fs::path path = folder.path() / "model.glb";
    TestingSupport::writeFile(path, bytes);
    return GLBLoader::load(path);
  }
  std::string failure(const std::string& bytes) {
    return TestingSupport::failure([&] { load(bytes); });
  }
  TestingSupport::TestFolder folder{"gltf-reader"};
};

// A quad whose texture coordinates all sit at (u, v), textured by `png` through `textureInfo`.
std::string texturedQuad(const std::string& png, json material, float u = 0.5f, float v = 0.5f) {
  Builder b;
  b.image(png);
  b.texture(0);
  b.material(std::move(material));
  const int position = b.floats({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, 3, "VEC3", true);
  const int uv = b.floats({u, v, u, v, u, v, u, v}, 2, "VEC2");
  const int index = b.indices({0, 1, 2, 0, 2, 3});
  b.mesh({{"attributes", {{"POSITION", position}, {"TEXCOORD_0", uv}}},
          {"indices", index},
          {"material", 0}});
  return b.glb();
}

ColorRGBA colorAtCorner(const GLBLoader::PrimitiveSoup& record) {
  const auto color = GLBLoader::sampleColor(record, 0, 1, 2, {1, 0, 0});
  EXPECT_TRUE(color);
  return color.value_or(ColorRGBA{-1, -1, -1, -1});
}

TEST_F(GLTFReaderTest, OpaqueMaterialsKeepTheColourOfTransparentTexels) {
  const json base = {{"pbrMetallicRoughness", {{"baseColorTexture", {{"index", 0}}}}}};
  // The transparent red texel beside an opaque green one.
  const std::string png = TestingSupport::straightPNG(2, 1, {255, 0, 0, 0, 0, 255, 0, 255});
  const auto red = load(texturedQuad(png, base, 0.25f));
  ASSERT_EQ(red.size(), 1u);
  const ColorRGBA c = colorAtCorner(red[0]);
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(c[k], (k == 0 || k == 3) ? 1 : 0, 1e-5f) << k;
  // (200, 100, 50) at alpha 1, 2 and 3, where the premultiplied detour kept none of them.
  for (const std::uint8_t alpha : {1, 2, 3, 200}) {
    const auto records =
        load(texturedQuad(TestingSupport::straightPNG(1, 1, {200, 100, 50, alpha}), base));
    const ColorRGBA c = colorAtCorner(records.at(0));
    EXPECT_NEAR(c[0], 200 / 255.0f, 1e-4f) << int(alpha);
    EXPECT_NEAR(c[1], 100 / 255.0f, 1e-4f) << int(alpha);
    EXPECT_NEAR(c[2], 50 / 255.0f, 1e-4f) << int(alpha);
  }
}

TEST_F(GLTFReaderTest, GlossinessZeroKeepsTheSpecularColour) {
  // A black diffuse and a red specular colour, with glossiness (alpha) 0 in the left texel and 255
  // in the right one: the base colour is the specular red on both sides.
  const json material = {
      {"extensions",
       {{"KHR_materials_pbrSpecularGlossiness",
         {{"diffuseFactor", {0, 0, 0, 1}}, {"specularGlossinessTexture", {{"index", 0}}}}}}}};
  const std::string png = TestingSupport::straightPNG(2, 1, {255, 0, 0, 0, 255, 0, 0, 255});
  const ColorRGBA rough = colorAtCorner(load(texturedQuad(png, material, 0.25f)).at(0));
  const ColorRGBA glossy = colorAtCorner(load(texturedQuad(png, material, 0.75f)).at(0));
  EXPECT_GT(glossy[0], 0.9f);
  EXPECT_LT(glossy[1], 0.1f);
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(rough[k], glossy[k], 1e-5f) << k;
}

TEST_F(GLTFReaderTest, TheTextureTransformExampleSelectsTheLowerLeftQuadrant) {
  // The extension's example: offset (0, 1), a quarter turn, half scale. A 2 × 2 texture with one
  // colour per quadrant; every coordinate of the unit square lands in the lower-left one.
  const std::string quadrants = TestingSupport::straightPNG(
      2, 2, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255});
  const json transform = {
      {"offset", {0, 1}}, {"rotation", std::numbers::pi / 2}, {"scale", {0.5, 0.5}}};
  const json base = {{"pbrMetallicRoughness",
                      {{"baseColorTexture",
                        {{"index", 0}, {"extensions", {{"KHR_texture_transform", transform}}}}}}}};
  const json diffuse = {
      {"extensions",
       {{"KHR_materials_pbrSpecularGlossiness",
         {{"specularFactor", {0, 0, 0}},
          {"diffuseTexture",
           {{"index", 0}, {"extensions", {{"KHR_texture_transform", transform}}}}}}}}}};
  for (const auto& [u, v] : {std::pair{0.1f, 0.1f}, {0.9f, 0.1f}, {0.1f, 0.9f}, {0.9f, 0.9f}}) {
    for (const json& material : {base, diffuse}) {
      const auto records = load(texturedQuad(quadrants, material, u, v));
      const ColorRGBA c = colorAtCorner(records.at(0));
      EXPECT_NEAR(c[0], 0, 1e-3f) << u << " " << v;
      EXPECT_NEAR(c[1], 0, 1e-3f) << u << " " << v;
      EXPECT_NEAR(c[2], 1, 1e-3f) << u << " " << v;
    }
  }
}

TEST_F(GLTFReaderTest, SparsePositionsReplaceTheirVertices) {
  const std::uint16_t sparseIndices[] = {2};
  const float moved[] = {5, 6, 7};
  const auto withSparse = [&](bool onBufferView) {
    Builder b;
    const int mesh = TestingSupport::quad(b);
    json& position = b.doc["accessors"][0];
    if (!onBufferView) position.erase("bufferView");
    position["sparse"] = {{"count", 1},
                          {"indices",
                           {{"bufferView", b.view(sparseIndices, 2)},
                            {"componentType", GLTFReading::ComponentType::unsignedShort}}},
                          {"values", {{"bufferView", b.view(moved, 12)}}}};
    b.node({{"mesh", mesh}, {"translation", {0, 0, 10}}});
    b.scene({0});
    return b.glb();
  };
  const auto records = load(withSparse(true));
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].positions[1], (Vec3f{1, 0, 10}));
  EXPECT_EQ(records[0].positions[2], (Vec3f{5, 6, 17}));
  // Without a buffer view the replacements stand on zeros.
  const auto zeros = load(withSparse(false));
  EXPECT_EQ(zeros.at(0).positions[0], (Vec3f{0, 0, 10}));
  EXPECT_EQ(zeros.at(0).positions[2], (Vec3f{5, 6, 17}));
}

TEST_F(GLTFReaderTest, OlderVersionsAndDracoMeshesAreNamed) {
  Builder old;
  old.doc["asset"]["version"] = "1.0";
  TestingSupport::quad(old);
  EXPECT_EQ(failure(old.glb()), "glb.error.unsupportedVersion 1.0");
  // A glTF 1.0 text keeps its meshes in an object.
  const fs::path text = folder.path() / "old.gltf";
  TestingSupport::writeFile(text, R"({"meshes":{"box":{"primitives":[]}},"buffers":{}})");
  EXPECT_EQ(TestingSupport::failure([&] { GLTFLoader::load(text); }),
            "gltf.error.unsupportedVersion 1.0");

  Builder draco;
  const int mesh = TestingSupport::quad(draco);
  draco.doc["accessors"][0].erase("bufferView");
  draco.doc["meshes"][mesh]["primitives"][0]["extensions"] = {
      {"KHR_draco_mesh_compression", {{"bufferView", 0}, {"attributes", {{"POSITION", 0}}}}}};
  EXPECT_EQ(failure(draco.glb()), "glb.error.dracoCompressed");
  const fs::path compressed = folder.path() / "draco.gltf";
  TestingSupport::writeFile(folder.path() / "draco.bin", draco.binBytes());
  TestingSupport::writeFile(compressed, draco.gltf("draco.bin"));
  EXPECT_EQ(TestingSupport::failure([&] { GLTFLoader::load(compressed); }),
            "gltf.error.dracoCompressed");
}

TEST_F(GLTFReaderTest, HostileFixturesFailWithTheProgramsErrors) {
  const auto sparse = TestingSupport::fixtureFiles("fuzz/glb", "sparse_positions.glb");
  ASSERT_EQ(sparse.size(), 1u);
  EXPECT_EQ(failure(sparse[0].second),
            "glb.error.unsupportedAccessor vertex attribute sparse index");
  const auto wide = TestingSupport::fixtureFiles("fuzz/glb", "wide_nodes.glb");
  ASSERT_EQ(wide.size(), 1u);
  EXPECT_EQ(failure(wide[0].second), "gltf.graph.tooLarge");
}

}  // namespace
}  // namespace Tessaria
