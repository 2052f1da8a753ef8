// The render mesh that meshers, the voxeliser and the generator produce and the preview draws:
// shared vertex arrays and submeshes of 32-bit indices grouped by material.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/geometry.hpp"
#include "core/material_key.hpp"

namespace Tessaria {

struct MeshData {
  struct Submesh {
    // The material of all its triangles; a block face's key is its block state with the extra
    // property "preview_texture=" naming the texture, and the face.
    MaterialKey materialKey;
    // Three per triangle, each an index into the mesh's vertex arrays.
    std::vector<std::uint32_t> indices;

    bool operator==(const Submesh&) const = default;
  };

  std::vector<Vec3f> positions;
  // One per position, or empty.
  std::vector<Vec3f> normals;
  // One per position, or empty.
  std::vector<Vec2f> uvs;
  // In drawing order; all index into the same vertex arrays.
  std::vector<Submesh> submeshes;

  // At most 2^32 positions fit, since indices are unsigned 32-bit values.
  static constexpr std::uint64_t maxPositionCount = std::uint64_t{1} << 32;

  // The indices of all submeshes concatenated in order, unchanged (no offsets: they share the
  // vertex arrays).
  std::vector<std::uint32_t> allIndices() const;

  // Brings the mesh into its invariants: normals and uvs empty or as long as positions, whole
  // triangles only, every index below the position count. A triangle with an index out of range is
  // dropped whole; trailing indices that make no whole triangle are dropped. With
  // `dropEmptySubmeshes`, submeshes left without indices are removed (the rest keep their order).
  void sanitize(bool dropEmptySubmeshes);

  bool operator==(const MeshData&) const = default;
};

}  // namespace Tessaria

template <>
struct std::hash<Tessaria::MeshData::Submesh> {
  // Combines materialKey, the index count and each index, in that order.
  std::size_t operator()(const Tessaria::MeshData::Submesh& submesh) const noexcept {
    std::uint64_t seed = submesh.materialKey.hash();
    const auto mix = [&seed](std::uint64_t value) {
      seed = Tessaria::mix64(seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2)));
    };
    mix(submesh.indices.size());
    for (const std::uint32_t index : submesh.indices) mix(index);
    return static_cast<std::size_t>(seed);
  }
};
