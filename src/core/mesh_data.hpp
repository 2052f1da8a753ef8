// The render mesh that meshers, the voxeliser and the generator produce and the preview draws:
// shared vertex arrays and submeshes of 32-bit indices grouped by material.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/geometry.hpp"
#include "core/material_key.hpp"

namespace Tessaria {

// Texture coordinates as planes over a mesh's positions: u = u[0]·x + u[1]·y + u[2]·z + u[3],
// and v alike.
struct TexturePlanes {
  std::array<float, 4> u{};
  std::array<float, 4> v{};

  Vec2f at(const Vec3f& p) const noexcept {
    return {u[0] * p.x + u[1] * p.y + u[2] * p.z + u[3], v[0] * p.x + v[1] * p.y + v[2] * p.z + v[3]};
  }
  bool operator==(const TexturePlanes&) const = default;
};

struct MeshData {
  struct Submesh {
    // The material of all its triangles; a block face's key is its block state with the extra
    // property "preview_texture=" naming the texture, and the face.
    MaterialKey materialKey;
    // Three per triangle, each an index into the mesh's vertex arrays.
    std::vector<std::uint32_t> indices;
    // Where the mesh keeps no texture coordinates (`uvs` empty), its triangles' coordinates as
    // planes over the positions: the per-face mesher's cube faces, whose coordinates follow from
    // their face (8 of a vertex's 20 bytes). Readers that need stored coordinates take
    // `uvsFromPlanes`.
    std::optional<TexturePlanes> texturePlanes{};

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

  // Whether some submesh carries texture planes in place of stored coordinates.
  bool hasTexturePlanes() const noexcept;
  // The coordinates the texture planes give, one per position: each triangle's counted from the
  // whole step at or below its smallest, as the quads that a planar mesher writes would store
  // them (the stored coordinates where a vertex has them, else (0, 0), for a vertex that no
  // planar submesh uses). Empty without planes.
  std::vector<Vec2f> uvsFromPlanes() const;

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
