/*
 * Gathers a mesh's indices, turns texture planes into stored coordinates and repairs meshes that
 * break the invariants. Positions are the measure throughout: attribute arrays must match their
 * count and indices must lie below it. uvsFromPlanes checks indices itself, so it can run on a
 * mesh that was not sanitized.
 */
#include "core/mesh_data.hpp"

#include <algorithm>
#include <array>
#include <cmath>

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

bool MeshData::hasTexturePlanes() const noexcept {
  return std::any_of(submeshes.begin(), submeshes.end(),
                     [](const Submesh& submesh) { return submesh.texturePlanes.has_value(); });
}

std::vector<Vec2f> MeshData::uvsFromPlanes() const {
  if (!hasTexturePlanes()) return {};
  // Vertices that no planar triangle reaches keep these starting values.
  std::vector<Vec2f> result = uvs.size() == positions.size() ? uvs : std::vector<Vec2f>(positions.size());
  const std::size_t count = positions.size();
  for (const Submesh& submesh : submeshes) {
    if (!submesh.texturePlanes) continue;
    const TexturePlanes& planes = *submesh.texturePlanes;
    const std::vector<std::uint32_t>& indices = submesh.indices;
    // Adding to t, not subtracting from the size, keeps an empty list from wrapping round.
    for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
      const std::array<std::uint32_t, 3> corners{indices[t], indices[t + 1], indices[t + 2]};
      if (corners[0] >= count || corners[1] >= count || corners[2] >= count) continue;
      std::array<Vec2f, 3> at{};
      for (std::size_t k = 0; k < 3; ++k) at[k] = planes.at(positions[corners[k]]);
      // A small allowance keeps a whole step computed a hair below it from counting one lower.
      constexpr float allowance = 1.0f / 4096;
      // With u from 9.9999 to 11, the allowance lifts the smallest above 10, so u0 is 10 and not
      // 9.
      const float u0 = std::floor(std::min({at[0].x, at[1].x, at[2].x}) + allowance);
      const float v0 = std::floor(std::min({at[0].y, at[1].y, at[2].y}) + allowance);
      // A vertex shared by several planar triangles ends with the value from the last one.
      for (std::size_t k = 0; k < 3; ++k) result[corners[k]] = {at[k].x - u0, at[k].y - v0};
    }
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
  // Must come before the subtraction below: with no positions, the count minus one would wrap to
  // the largest index and accept everything.
  if (positions.empty()) {
    for (Submesh& submesh : submeshes) submesh.indices.clear();
    dropEmpty();
    return;
  }
  // The count minus one as an unsigned 32-bit value: a mesh of 2^32 positions accepts every index.
  const auto last = static_cast<std::uint32_t>(positions.size() - 1);
  for (Submesh& submesh : submeshes) {
    std::vector<std::uint32_t>& indices = submesh.indices;
    // Rounds down to whole triangles, 5 / 3 * 3 = 3, so the reads at +1 and +2 stay inside the
    // list.
    indices.resize(indices.size() / 3 * 3);
    // Kept triangles move forward in place; kept never passes triangle, so nothing unread is
    // overwritten. With four positions, {0, 1, 4, 1, 2, 3} loses its first triangle and becomes
    // {1, 2, 3}.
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
  // Runs last, since the filtering above can empty a submesh.
  dropEmpty();
}

}  // namespace Tessaria
