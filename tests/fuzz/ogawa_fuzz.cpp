// Alembic archives through the bridge's own Ogawa reader: a handle whose accessors can be walked
// within its counts, with finite positions and triangles over its vertices, or none.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "fuzz_check.hpp"
#include "importers/bridge/scene_bridge.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace Tessaria;
  SceneBridgeHandle* handle = sceneBridgeOpen(data, size, "abc");
  if (handle == nullptr) return 0;
  Fuzz::require(sceneBridgeMeshCount(handle) > 0, "a handle holds a mesh");
  for (uint32_t m = 0; m < sceneBridgeMeshCount(handle); ++m) {
    const SceneBridgeMesh* mesh = sceneBridgeMesh(handle, m);
    Fuzz::require(mesh != nullptr, "every mesh exists");
    const uint32_t vertices = sceneBridgeVertexCount(mesh);
    for (uint32_t v = 0; v < vertices; ++v) {
      const SceneBridgeVertex vertex = sceneBridgeVertex(mesh, v);
      Fuzz::require(std::isfinite(vertex.x) && std::isfinite(vertex.y) && std::isfinite(vertex.z),
                    "finite positions");
    }
    for (uint32_t f = 0; f < sceneBridgeFaceCount(mesh); ++f) {
      uint32_t corners[3];
      Fuzz::require(sceneBridgeFace(mesh, f, corners) == 1, "only triangles");
      Fuzz::require(corners[0] < vertices && corners[1] < vertices && corners[2] < vertices,
                    "triangles over the mesh's vertices");
    }
  }
  sceneBridgeRelease(handle);
  return 0;
}
