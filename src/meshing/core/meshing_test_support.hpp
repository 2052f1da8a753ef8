// Small readers of meshes for the tests of the meshing folder, and the tests' scratch folder.
#pragma once

#include <string>
#include <vector>

#include "core/mesh_data.hpp"
#include "support/scratch_folder.hpp"

namespace Tessaria::TestingSupport {

// The submesh keys in order.
inline std::vector<std::string> keysOf(const MeshData& mesh) {
  std::vector<std::string> keys;
  for (const auto& submesh : mesh.submeshes) keys.push_back(submesh.materialKey.text());
  return keys;
}

// Whether two meshes hold the same arrays and submeshes.
inline bool sameMesh(const MeshData& a, const MeshData& b) {
  return a.positions == b.positions && a.normals == b.normals && a.uvs == b.uvs &&
         a.submeshes == b.submeshes;
}

// The quads of a submesh, each as the first of its four vertex indices.
inline std::vector<std::uint32_t> quadStarts(const MeshData::Submesh& submesh) {
  std::vector<std::uint32_t> starts;
  for (std::size_t e = 0; e + 6 <= submesh.indices.size(); e += 6)
    starts.push_back(submesh.indices[e]);
  return starts;
}

}  // namespace Tessaria::TestingSupport
