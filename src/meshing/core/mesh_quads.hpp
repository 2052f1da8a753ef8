// The one way every mesher and shape emitter appends a face: four vertices, the normal four
// times, four texture coordinates, and the indices b, b+1, b+2, b, b+2, b+3 in the submesh of the
// face's material key. Also the small value conventions the face meshers share.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/geometry.hpp"
#include "core/mesh_data.hpp"

namespace Tessaria::Meshing {

// The vertex count before a quad that appends `vertices` more vertices (4 for a face) to a mesh
// holding `vertexCount`: every index of the mesh must fit 32 bits. Throws LimitError
// ("meshing.mesh.tooLarge", with the 2^32 limit) instead of letting indices wrap.
std::uint32_t checkedVertexBase(std::uint64_t vertexCount, std::uint64_t vertices = 4);

// The submesh whose key equals `key`, the first one in the list; a new submesh with that key and
// no indices at the end when there is none. Returns its position.
std::size_t submeshIndex(MeshData& mesh, const MaterialKey& key);
// The same for a key a builder wrote as text (MaterialKey::parse).
std::size_t submeshIndex(MeshData& mesh, std::string_view key);

// A few keys with their submesh positions, so that an emitter drawing many faces under the same
// keys scans the mesh's list once per key. Valid for one mesh while no submesh is removed.
class SubmeshLookup {
 public:
  explicit SubmeshLookup(MeshData& mesh) : mesh_(mesh) {}
  std::size_t operator()(const MaterialKey& key);

 private:
  MeshData& mesh_;
  std::array<MaterialKey, 8> keys_;
  std::array<std::size_t, 8> indices_{};
  std::size_t used_ = 0;
  std::size_t next_ = 0;
};

// Grows `list` by `count` elements and returns the first of them, for writing through a pointer:
// a few inserts of a few elements each cost more than the writes themselves.
template <class T>
T* growBy(std::vector<T>& list, std::size_t count) {
  const std::size_t size = list.size();
  list.resize(size + count);
  return list.data() + size;
}

// Writes a quad's six indices b, b+1, b+2, b, b+2, b+3 at `to`.
inline void putQuadIndices(std::uint32_t* to, std::uint32_t base) noexcept {
  to[0] = base;
  to[1] = base + 1;
  to[2] = base + 2;
  to[3] = base;
  to[4] = base + 2;
  to[5] = base + 3;
}

// Appends one quad to the submesh at `submesh`; the corners wind as the caller gives them.
void appendQuad(MeshData& mesh, std::size_t submesh, const std::array<Vec3f, 4>& corners,
                const Vec3f& normal, const std::array<Vec2f, 4>& uvs);

// (b − a) × (c − a) scaled to unit length; the zero vector when it has no length.
Vec3f unitNormal(const Vec3f& a, const Vec3f& b, const Vec3f& c) noexcept;

// The face name of a unit normal by its dominant axis: y when |n.y| > 0.5, else x when
// |n.x| > 0.5, else z; "p" for a positive component.
VoxelFace dominantFace(const Vec3f& normal) noexcept;

// A scale the meshers can use: `scale` when it is finite and above zero, else 1.
float usableScale(float scale) noexcept;

// The order of position-keyed entry lists: x, then y, then z, ascending.
constexpr bool cellOrderLess(const V3i& a, const V3i& b) noexcept {
  if (a.x != b.x) return a.x < b.x;
  if (a.y != b.y) return a.y < b.y;
  return a.z < b.z;
}

}  // namespace Tessaria::Meshing
