// Collada documents into the platform scene model: read or refused with the program's error, and
// every geometry of the scene read back through the scene reader's source and element readers.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "fuzz_check.hpp"
#include "importers/scene/collada_scene.hpp"
#include "importers/scene/usd_loader.hpp"
#include "platform/error.hpp"

// Assimp 5.2 leaves a few small blocks behind when some damaged files fail half-way through;
// they are its own, freed by nothing it offers, and do not grow with the file.
extern "C" const char* __lsan_default_suppressions() { return "leak:libassimp.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace Tessaria;
  static const std::filesystem::path file = Fuzz::scratchFolder("collada-fuzz") / "model.dae";
  Fuzz::writeFile(file, Fuzz::text(data, size));
  try {
    const PlatformScene::Scene scene = ColladaScene::readColladaScene(file);
    scene.enumerateChildNodes([&](const PlatformScene::Node& node, const PlatformScene::Matrix4f&) {
      if (!node.geometry) return;
      try {
        for (const PlatformScene::GeometrySource* source :
             node.geometry->sourcesForSemantic(PlatformScene::Semantic::vertex))
          (void)USDLoader::readPositions(*source);
        for (const PlatformScene::GeometryElement& element : node.geometry->elements)
          (void)USDLoader::triangleIndices(element);
      } catch (const Error&) {
      }
    });
  } catch (const Error&) {
  }
  return 0;
}
