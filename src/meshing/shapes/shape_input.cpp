#include "meshing/shapes/shape_input.hpp"

#include "meshing/core/block_mesh.hpp"
#include "meshing/core/mesh_quads.hpp"

namespace tessaria::shapes {

std::optional<std::string_view> NeighbourLookup::at(const V3i& cell) const {
  if (map_ == nullptr || map_->empty()) return std::nullopt;
  const auto found = map_->find(cell);
  if (found == map_->end()) return std::nullopt;
  return std::string_view(found->second);
}

MeshSink::MeshSink(MeshData& mesh) : mesh_(mesh) { catchUp(); }

void MeshSink::catchUp() {
  for (; indexed_ < mesh_.submeshes.size(); ++indexed_)
    index_.try_emplace(mesh_.submeshes[indexed_].materialKey, indexed_);
}

std::size_t MeshSink::submesh(std::string_view key) {
  catchUp();
  if (const auto found = index_.find(key); found != index_.end()) return found->second;
  mesh_.submeshes.push_back({std::string(key), {}});
  catchUp();
  return mesh_.submeshes.size() - 1;
}

std::size_t MeshSink::submesh(std::string_view state, std::string_view part) {
  scratch_.assign(state);
  scratch_ += '|';
  scratch_ += part;
  return submesh(std::string_view(scratch_));
}

std::string_view MeshSink::texturedKey(std::string_view state, std::string_view texture) {
  return derivedKey(texture, state, [texture](std::string_view s) {
    return TessariaBlockMesh::materialKey(s, texture);
  });
}

std::size_t MeshSink::texturedSubmesh(std::string_view state, std::string_view texture,
                                      std::string_view part) {
  const std::string_view key = texturedKey(state, texture);
  if (part.empty()) return submesh(key);
  return submesh(key, part);
}

void MeshSink::quad(std::size_t submesh, const std::array<Vec3f, 4>& corners, const Vec3f& normal,
                    const std::array<Vec2f, 4>& uvs) {
  const std::uint32_t base = meshing::checkedVertexBase(mesh_.positions.size());
  for (int i = 0; i < 4; ++i) {
    mesh_.positions.push_back(corners[i]);
    mesh_.normals.push_back(normal);
    mesh_.uvs.push_back(uvs[i]);
  }
  auto& indices = mesh_.submeshes[submesh].indices;
  indices.insert(indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

}  // namespace tessaria::shapes
