/*
 * Reads OBJ bytes through the scene bridge and copies each usable mesh into a record of positions,
 * triangle indices and a material name. Vertex and face budgets are shared by all meshes of one
 * call. A mesh with a non-finite position or no valid triangle is dropped without failing the
 * rest, while a passed budget ends the whole read.
 */
#include "importers/scene/obj_scene_fallback.hpp"

#include <array>
#include <cmath>
#include <string>
#include <memory>

#include "importers/bridge/scene_bridge.h"
#include "importers/mesh/obj_assembly.hpp"
#include "importers/scene/scene_file_loader.hpp"
#include "platform/cancellation.hpp"

namespace Tessaria::OBJLoader {

namespace {

// Lets unique_ptr release the bridge handle on every way out, including a thrown limit or
// cancellation.
struct HandleRelease {
  void operator()(SceneBridgeHandle* handle) const noexcept { sceneBridgeRelease(handle); }
};

bool isFinite(float a, float b, float c) {
  return std::isfinite(a) && std::isfinite(b) && std::isfinite(c);
}

}  // namespace

std::vector<SceneFallbackPart> readThroughSceneBridge(std::span<const std::uint8_t> bytes) {
  std::vector<SceneFallbackPart> records;
  if (bytes.empty()) return records;
  checkCancellation();
  // The bytes carry no file name, so the format is named here.
  const std::unique_ptr<SceneBridgeHandle, HandleRelease> handle(
      sceneBridgeOpen(bytes.data(), bytes.size(), "obj"));
  if (!handle) return records;

  std::uint32_t remainingVertices = SceneFileLoader::maxVertices;
  std::uint32_t remainingFaces = SceneFileLoader::maxFaces;
  const std::uint32_t meshCount = sceneBridgeMeshCount(handle.get());
  for (std::uint32_t i = 0; i < meshCount; ++i) {
    checkCancellation();
    const SceneBridgeMesh* mesh = sceneBridgeMesh(handle.get(), i);
    if (mesh == nullptr) continue;
    const std::uint32_t vertexCount = sceneBridgeVertexCount(mesh);
    const std::uint32_t faceCount = sceneBridgeFaceCount(mesh);
    // Tested before subtracting, because the unsigned counters would wrap around. A mesh dropped
    // further down has still been charged.
    if (remainingVertices < vertexCount || remainingFaces < faceCount) {
      throw GLTFPackageResources::ResourceLimit();
    }
    remainingVertices -= vertexCount;
    remainingFaces -= faceCount;

    GLBLoader::PrimitiveSoup record;
    record.alphaMode = GLBLoader::AlphaMode::legacy;
    record.positions.reserve(vertexCount);
    bool usable = true;
    // Stops at the first non-finite vertex; the partly filled record is then discarded.
    for (std::uint32_t k = 0; k < vertexCount && usable; ++k) {
      const SceneBridgeVertex v = sceneBridgeVertex(mesh, k);
      usable = isFinite(v.x, v.y, v.z);
      record.positions.push_back({v.x, v.y, v.z});
    }
    if (!usable) continue;
    for (std::uint32_t f = 0; f < faceCount; ++f) {
      std::uint32_t corners[3];
      // The corners start uninitialised and are used only when the call returns nonzero.
      if (sceneBridgeFace(mesh, f, corners) == 0) continue;
      // Every index kept must address one of the positions copied above.
      if (corners[0] >= vertexCount || corners[1] >= vertexCount || corners[2] >= vertexCount) {
        continue;
      }
      record.indices.insert(record.indices.end(), {corners[0], corners[1], corners[2]});
    }
    // Skipped meshes leave no gap, so a record's place in the result may differ from its mesh
    // index.
    if (record.indices.empty()) continue;
    // Only the bytes reach the bridge, so no material library is read: its materials are the
    // scene reader's placeholders, whose grey is nothing the file says. Their names are the
    // file's own, by which the OBJ reader finds their colours.
    record.baseColor = {1, 1, 1, 1};
    // Zero-filled, so the name reads as empty if nothing is written.
    std::array<char, 1024> name{};
    sceneBridgeMaterialName(handle.get(), sceneBridgeMaterialIndex(mesh), name.data(),
                            static_cast<std::uint32_t>(name.size()));
    records.push_back({std::move(record), std::string(name.data())});
  }
  return records;
}

void installSceneBridgeFallback() noexcept { setSceneFallbackReader(&readThroughSceneBridge); }

}  // namespace Tessaria::OBJLoader
