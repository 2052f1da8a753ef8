#include "core/mesh_data.hpp"

#include <algorithm>

namespace Tessaria {

std::vector<std::uint32_t> MeshData::allIndices() const {
  std::size_t total = 0;
  for (const Submesh& submesh : submeshes) total += submesh.indices.size();
  std::vector<std::uint32_t> result;
  result.reserve(total);
  for (const Submesh& submesh : submeshes) {
    result.insert(result.end(), submesh.indices.begin(), submesh.indices.end());
  }
  return result;
}

void MeshData::sanitize(bool dropEmptySubmeshes) {
  if (!normals.empty() && normals.size() != positions.size()) normals.clear();
  if (!uvs.empty() && uvs.size() != positions.size()) uvs.clear();
  const auto dropEmpty = [&] {
    if (!dropEmptySubmeshes) return;
    std::erase_if(submeshes, [](const Submesh& submesh) { return submesh.indices.empty(); });
  };
  if (positions.empty()) {
    for (Submesh& submesh : submeshes) submesh.indices.clear();
    dropEmpty();
    return;
  }
  // The count minus one as an unsigned 32-bit value: a mesh of 2^32 positions accepts every index.
  const auto last = static_cast<std::uint32_t>(positions.size() - 1);
  for (Submesh& submesh : submeshes) {
    std::vector<std::uint32_t>& indices = submesh.indices;
    indices.resize(indices.size() / 3 * 3);
    std::size_t kept = 0;
    for (std::size_t triangle = 0; triangle < indices.size(); triangle += 3) {
      const std::uint32_t a = indices[triangle];
      const std::uint32_t b = indices[triangle + 1];
      const std::uint32_t c = indices[triangle + 2];
      if (a > last || b > last || c > last) continue;
      indices[kept++] = a;
      indices[kept++] = b;
      indices[kept++] = c;
    }
    indices.resize(kept);
  }
  dropEmpty();
}

}  // namespace Tessaria
