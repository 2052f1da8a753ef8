/*
 * Appends quads to a mesh and finds or creates the submesh that receives their indices. A caller
 * first gets a submesh position, directly or through the small cache, then passes it to
 * appendQuad, which checks the vertex limit before growing the lists. The remaining functions
 * settle normals, faces and scales, with a fixed result for degenerate input.
 */
#include "meshing/core/mesh_quads.hpp"

#include <cmath>

#include "platform/error.hpp"

namespace Tessaria::Meshing {

std::uint32_t checkedVertexBase(std::uint64_t vertexCount, std::uint64_t vertices) {
  // The first test keeps the subtraction in the second from wrapping below zero.
  if (vertexCount > MeshData::maxPositionCount ||
      vertices > MeshData::maxPositionCount - vertexCount) {
    throw LimitError("meshing.mesh.tooLarge",
                     {static_cast<std::int64_t>(MeshData::maxPositionCount)});
  }
  return static_cast<std::uint32_t>(vertexCount);
}

std::size_t submeshIndex(MeshData& mesh, const MaterialKey& key) {
  for (std::size_t index = 0; index < mesh.submeshes.size(); ++index) {
    if (mesh.submeshes[index].materialKey == key) return index;
  }
  mesh.submeshes.push_back({key, {}});
  return mesh.submeshes.size() - 1;
}

std::size_t submeshIndex(MeshData& mesh, std::string_view key) {
  return submeshIndex(mesh, MaterialKey::parse(key));
}

std::size_t SubmeshLookup::operator()(const MaterialKey& key) {
  for (std::size_t slot = 0; slot < used_; ++slot) {
    if (keys_[slot] == key) return indices_[slot];
  }
  const std::size_t index = submeshIndex(mesh_, key);
  // Round robin once the slots are full: the keys of one block come in short runs.
  const std::size_t slot = used_ < keys_.size() ? used_++ : next_++ % keys_.size();
  // The ninth distinct key overwrites slot 0, the tenth slot 1. A displaced key only costs another
  // scan, as its submesh stays in the mesh.
  keys_[slot] = key;
  // A position survives the reallocation of the submesh list; a pointer would not.
  indices_[slot] = index;
  return index;
}

void appendQuad(MeshData& mesh, std::size_t submesh, const std::array<Vec3f, 4>& corners,
                const Vec3f& normal, const std::array<Vec2f, 4>& uvs) {
  // Must run before the lists grow: the old count is the first new vertex, and a throw here leaves
  // the mesh unchanged. With 8 vertices present, the indices become 8, 9, 10, 8, 10, 11.
  const std::uint32_t base = checkedVertexBase(mesh.positions.size());
  // Each list grows once and is written through a pointer.
  Vec3f* const positions = growBy(mesh.positions, 4);
  Vec3f* const normals = growBy(mesh.normals, 4);
  Vec2f* const texture = growBy(mesh.uvs, 4);
  for (std::size_t corner = 0; corner < 4; ++corner) {
    positions[corner] = corners[corner];
    normals[corner] = normal;
    texture[corner] = uvs[corner];
  }
  putQuadIndices(growBy(mesh.submeshes[submesh].indices, 6), base);
}

Vec3f unitNormal(const Vec3f& a, const Vec3f& b, const Vec3f& c) noexcept {
  const Vec3f u{b.x - a.x, b.y - a.y, b.z - a.z};
  const Vec3f v{c.x - a.x, c.y - a.y, c.z - a.z};
  const Vec3f n{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
  const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
  // The negated test also catches NaN, and isfinite catches an overflowed length.
  if (!(length > 0) || !std::isfinite(length)) return {};
  return {n.x / length, n.y / length, n.z / length};
}

VoxelFace dominantFace(const Vec3f& n) noexcept {
  // The order decides when two components exceed 0.5: (0.8, 0.6, 0) gives py, not px. The zero
  // vector falls through to nz.
  if (std::fabs(n.y) > 0.5f) return n.y > 0 ? VoxelFace::py : VoxelFace::ny;
  if (std::fabs(n.x) > 0.5f) return n.x > 0 ? VoxelFace::px : VoxelFace::nx;
  return n.z > 0 ? VoxelFace::pz : VoxelFace::nz;
}

float usableScale(float scale) noexcept { return std::isfinite(scale) && scale > 0 ? scale : 1.0f; }

}  // namespace Tessaria::Meshing
