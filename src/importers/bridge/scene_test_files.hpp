// Scene files for the tests of the bridge and the scene-file reader: a 3DS file written chunk by
// chunk (a textured, coloured quad), the Collada fixture's path, and the triangles a bridge
// handle holds.
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "importers/bridge/scene_bridge.h"
#include "importers/mesh/zip_test_archive.hpp"

namespace Tessaria::TestingSupport {

inline void putFloat(std::string& out, float value) {
  std::uint32_t bits = 0;
  std::memcpy(&bits, &value, 4);
  put32(out, bits);
}
// A chunk: id, length including its six header bytes, body.
inline std::string chunk(std::uint32_t id, const std::string& body) {
  std::string out;
  put16(out, id);
  put32(out, static_cast<std::uint32_t>(body.size() + 6));
  return out + body;
}
inline std::string cString(const std::string& text) { return text + '\0'; }

// One object "quad" of two triangles with texture coordinates, using the material "paint" whose
// diffuse colour is `rgb` and whose texture map is `texturePath` (none when empty).
inline std::string threeDS(const std::string& texturePath, const std::uint8_t (&rgb)[3]) {
  std::string material = chunk(0xA000, cString("paint"));
  material += chunk(0xA020, chunk(0x0011, std::string(reinterpret_cast<const char*>(rgb), 3)));
  if (!texturePath.empty()) material += chunk(0xA200, chunk(0xA300, cString(texturePath)));

  std::string vertices;
  put16(vertices, 4);
  for (const float v : {0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 1.f, 1.f, 0.f, 0.f, 1.f, 0.f}) {
    putFloat(vertices, v);
  }
  std::string uvs;
  put16(uvs, 4);
  for (const float v : {0.f, 0.f, 1.f, 0.f, 1.f, 1.f, 0.f, 1.f}) putFloat(uvs, v);
  std::string faces;
  put16(faces, 2);
  for (const std::uint32_t i : {0u, 1u, 2u, 0u, 0u, 2u, 3u, 0u}) put16(faces, i);
  std::string faceMaterial = cString("paint");
  put16(faceMaterial, 2);
  put16(faceMaterial, 0);
  put16(faceMaterial, 1);
  faces += chunk(0x4130, faceMaterial);

  const std::string mesh =
      chunk(0x4100, chunk(0x4110, vertices) + chunk(0x4140, uvs) + chunk(0x4120, faces));
  std::string version;
  put32(version, 3);
  const std::string editor =
      chunk(0x3D3E, version) + chunk(0xAFFF, material) + chunk(0x4000, cString("quad") + mesh);
  return chunk(0x4D4D, chunk(0x0002, version) + chunk(0x3D3D, editor));
}

inline std::filesystem::path sceneFixture(const std::string& name) {
  return std::filesystem::path(TESSARIA_SOURCE_DIR) / "tests" / "fixtures" / "importers" / "scene" /
         name;
}

// The triangles of every mesh of the handle.
inline std::size_t triangleCount(const SceneBridgeHandle* handle) {
  std::size_t triangles = 0;
  for (uint32_t m = 0; m < sceneBridgeMeshCount(handle); ++m) {
    const SceneBridgeMesh* mesh = sceneBridgeMesh(handle, m);
    for (uint32_t f = 0; f < sceneBridgeFaceCount(mesh); ++f) {
      uint32_t corners[3];
      triangles += static_cast<std::size_t>(sceneBridgeFace(mesh, f, corners));
    }
  }
  return triangles;
}

}  // namespace Tessaria::TestingSupport
