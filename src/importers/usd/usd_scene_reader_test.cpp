#include "importers/usd/usd_scene_reader.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/import_types.hpp"
#include "core/model_source_dependencies.hpp"
#include "export/zip_writer.hpp"
#include "importers/usd/usd_stage_test_support.hpp"
#include "importers/usd/usda_reader.hpp"
#include "support/fixture_files.hpp"
#include "support/scratch_folder.hpp"
#include "support/usdc_writer.hpp"

namespace tessaria::USD {
namespace {

using namespace testing;
using testing_support::readWholeFile;
using testing_support::ScratchFolder;

std::filesystem::path fixture(const std::string& name) {
  return std::filesystem::path(TESSARIA_SOURCE_DIR) / "tests" / "fixtures" / "usd" / name;
}

// The crate form of the text fixture, as the test writer makes it.
std::string modelCrate() {
  const std::vector<std::uint8_t> bytes =
      testing_support::crateBytes(readUSDA(readWholeFile(fixture("model.usda"))));
  return std::string(bytes.begin(), bytes.end());
}

// The package form: the crate layer first, then the texture, both stored.
std::string modelPackage() {
  return ModelExportService::zipArchive(
      {{"model.usdc", modelCrate()},
       {"textures/wood.png", readWholeFile(fixture("textures/wood.png"))}},
      ModelExportService::dosDateTime(2026, 1, 1, 12, 0, 0));
}

TEST(USDSceneReader, TheFixturesAreWhatTheWritersMake) {
  const struct {
    const char* name;
    std::string bytes;
  } made[] = {{"model.usdc", modelCrate()}, {"model.usdz", modelPackage()}};
  for (const auto& [name, bytes] : made) {
    if (std::getenv("TESSARIA_UPDATE_FIXTURES") != nullptr) {
      std::ofstream(fixture(name), std::ios::binary | std::ios::trunc) << bytes;
    }
    EXPECT_EQ(readWholeFile(fixture(name)), bytes)
        << name << " differs from what the writers make (TESSARIA_UPDATE_FIXTURES=1 rewrites it)";
  }
}

// The bytes a URL's "offset" and "size" name in the file it names.
std::string rangeOf(const std::string& url) {
  const std::size_t query = url.find('?');
  const std::string path = url.substr(7, query - 7);
  const std::size_t offset = std::stoul(url.substr(url.find("offset=") + 7));
  const std::size_t size = std::stoul(url.substr(url.find("size=") + 5));
  return readWholeFile(path).substr(offset, size);
}

TEST(USDSceneReader, TextCrateAndPackageFixturesReadIntoTheSameScene) {
  const PlatformScene::Scene text = readUSDScene(fixture("model.usda"));
  const std::string expected =
      "Model at 10 0 0\n"
      "Strip at 10 0 0\n"
      "  source 0 x3: 0 0 0 1 0 0 1 1 0 0 1 0 1 0 0 2 0 0 2 1 0 1 1 0 0 1 0 1 1 0 0 2 0\n"
      "  source 2 x3: 1 0 0 0 1 0 0 1 1 1 1 0 0 1 0 0 0 1 1 0 1 0 1 1 1 1 0 0 1 1 1 1 1\n"
      "  source 3 x2: 0 1 1 1 1 0 0 0 0 1 1 1 1 0 0 0 0 1 1 1 0 0\n"
      "  element 4 x1: 0 1 2 3 material Wood URL\n"
      "  element 4 x1: 4 5 6 7 material Painted rgb(0.8 0.1 0.1 1)\n"
      "  element 0 x1: 8 9 10 material Painted rgb(0.8 0.1 0.1 1)\n"
      "Looks at 10 0 0\n";
  EXPECT_EQ(sceneText(text), expected);
  const PlatformScene::Scene crate = readUSDScene(fixture("model.usdc"));
  EXPECT_EQ(sceneText(crate), expected);
  const PlatformScene::Scene package = readUSDScene(fixture("model.usdz"));
  EXPECT_EQ(sceneText(package), expected);

  const std::string png = readWholeFile(fixture("textures/wood.png"));
  const auto geometryOf = [](const PlatformScene::Scene& scene) {
    return scene.rootNode.children.front().children.front().geometry;
  };
  for (const PlatformScene::Scene* scene : {&text, &crate, &package}) {
    const auto geometry = geometryOf(*scene);
    ASSERT_EQ(geometry->materials.size(), 3u);
    // One object for each material prim, however often it is bound.
    EXPECT_EQ(geometry->materials[1], geometry->materials[2]);
    const PlatformScene::Material& wood = *geometry->materials[0];
    EXPECT_EQ(wood.diffuse.wrapS, PlatformScene::WrapMode::repeat);
    EXPECT_EQ(wood.diffuse.wrapT, PlatformScene::WrapMode::clamp);
    EXPECT_EQ(wood.diffuse.mappingChannel, 0);
    EXPECT_NEAR(wood.roughness.intensity, 0.8, 1e-6);
    EXPECT_EQ(geometry->materials[1]->metalness.contents,
              PlatformScene::Contents(PlatformScene::Number{0}));
  }
  const auto textureURL = [&](const PlatformScene::Scene& scene) {
    return std::get<PlatformScene::URL>(geometryOf(scene)->materials[0]->diffuse.contents)
        .absoluteString;
  };
  EXPECT_EQ(textureURL(text), PlatformScene::fileURL(fixture("textures/wood.png")).absoluteString);
  EXPECT_EQ(textureURL(crate), textureURL(text));
  const std::string packageURL = textureURL(package);
  EXPECT_TRUE(packageURL.starts_with(PlatformScene::fileURL(fixture("model.usdz")).absoluteString +
                                     "?offset="))
      << packageURL;
  EXPECT_EQ(rangeOf(packageURL), png);
}

}  // namespace
}  // namespace tessaria::USD
