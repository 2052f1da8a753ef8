// The bridge's memory import of Collada and 3DS files, after the scene-file reader's checks (as
// every file the bridge gets): a handle whose accessors can be walked within its counts, or none.
// Bytes that begin with the 3DS main chunk id are read as 3DS, all others as Collada.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_check.hpp"
#include "importers/bridge/scene_bridge.h"
#include "importers/scene/scene_file_loader.hpp"

// Assimp 5.2 leaves a few small blocks behind when some damaged files fail half-way through;
// they are its own, freed by nothing it offers, and do not grow with the file.
extern "C" const char* __lsan_default_suppressions() { return "leak:libassimp.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace Tessaria;
  const char* hint = size >= 2 && data[0] == 0x4D && data[1] == 0x4D ? "3ds" : "dae";
  std::vector<std::uint8_t> bytes(data, data + size);
  try {
    SceneFileLoader::checkSceneBytes(hint, bytes);
  } catch (const Error&) {
    return 0;
  }
  SceneBridgeHandle* handle = sceneBridgeOpen(bytes.data(), bytes.size(), hint);
  if (handle == nullptr) return 0;
  Fuzz::require(sceneBridgeMeshCount(handle) > 0, "a handle holds a mesh");
  for (uint32_t m = 0; m < sceneBridgeMeshCount(handle); ++m) {
    const SceneBridgeMesh* mesh = sceneBridgeMesh(handle, m);
    if (mesh == nullptr) continue;
    for (uint32_t v = 0; v < sceneBridgeVertexCount(mesh); ++v) (void)sceneBridgeVertex(mesh, v);
    for (uint32_t f = 0; f < sceneBridgeFaceCount(mesh); ++f) {
      uint32_t corners[3];
      (void)sceneBridgeFace(mesh, f, corners);
    }
    const SceneBridgeMaterial material =
        sceneBridgeMaterial(handle, sceneBridgeMaterialIndex(mesh));
    Fuzz::require(std::memchr(material.path, '\0', sizeof material.path) != nullptr,
                  "a terminated texture path");
  }
  sceneBridgeRelease(handle);
  return 0;
}
