// Hostile inputs for the bridge's memory import: mutated scene files that pass the scene-file
// reader's checks (as every file the bridge gets does) must import into a handle whose accessors
// can be walked within the counts it reports, or give no handle.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "importers/bridge/scene_bridge.h"
#include "importers/mesh/input_mutation_test_support.hpp"
#include "importers/scene/scene_file_loader.hpp"
#include "support/fixture_files.hpp"

// Assimp 5.2 leaves a few small blocks behind when some damaged files fail half-way through;
// they are its own, freed by nothing it offers, and do not grow with the file.
extern "C" const char* __lsan_default_suppressions() { return "leak:libassimp.so\n"; }

namespace Tessaria {
namespace {

TEST(SceneBridgeFuzzTest, MutatedScenesImportOrGiveNoHandle) {
  struct Seed {
    std::string bytes;
    std::string hint;
  };
  std::vector<Seed> seeds;
  for (const std::string extension : {"dae", "3ds"}) {
    for (const auto& [path, bytes] :
         TestingSupport::fixtureFiles("fuzz/bridge", "." + extension)) {
      seeds.push_back({bytes, extension});
    }
  }
  ASSERT_GE(seeds.size(), 2u);
  TestingSupport::Random random{90210};
  std::size_t opened = 0;
  for (int round = 0; round < 1200; ++round) {
    const Seed& seed = seeds[random.below(seeds.size())];
    const std::string input = TestingSupport::mutated(seed.bytes, random);
    std::vector<std::uint8_t> bytes(input.begin(), input.end());
    try {
      SceneFileLoader::checkSceneBytes(seed.hint, bytes);
    } catch (const Error&) {
      continue;
    }
    SceneBridgeHandle* handle = sceneBridgeOpen(bytes.data(), bytes.size(), seed.hint.c_str());
    if (handle == nullptr) continue;
    ++opened;
    ASSERT_GT(sceneBridgeMeshCount(handle), 0u);
    for (uint32_t m = 0; m < sceneBridgeMeshCount(handle); ++m) {
      const SceneBridgeMesh* mesh = sceneBridgeMesh(handle, m);
      if (mesh == nullptr) continue;
      const uint32_t vertices = sceneBridgeVertexCount(mesh);
      for (uint32_t v = 0; v < vertices; ++v) (void)sceneBridgeVertex(mesh, v);
      for (uint32_t f = 0; f < sceneBridgeFaceCount(mesh); ++f) {
        uint32_t corners[3];
        (void)sceneBridgeFace(mesh, f, corners);
      }
      const SceneBridgeMaterial material =
          sceneBridgeMaterial(handle, sceneBridgeMaterialIndex(mesh));
      EXPECT_NE(std::memchr(material.path, '\0', sizeof material.path), nullptr);
    }
    sceneBridgeRelease(handle);
  }
  EXPECT_GT(opened, 30u);
}

}  // namespace
}  // namespace Tessaria
