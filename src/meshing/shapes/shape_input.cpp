#include "meshing/shapes/shape_input.hpp"

#include "core/block_id.hpp"
#include "java/preview_water.hpp"
#include "meshing/core/block_mesh.hpp"
#include "meshing/core/mesh_quads.hpp"
#include "meshing/core/render_kind.hpp"

namespace tessaria::shapes {

std::optional<std::string_view> NeighbourLookup::at(const V3i& cell) const {
  if (map_ == nullptr || map_->empty()) return std::nullopt;
  const auto found = map_->find(cell);
  if (found == map_->end()) return std::nullopt;
  return std::string_view(found->second);
}

StateFacts StateFactsCache::compute(std::string_view state) {
  const RenderClass render = renderClass(BlockID::fromRaw(state));
  return {render.kind == RenderKind::cube, render.glassOrWater, isWaterFilledState(state)};
}

const StateFacts& StateFactsCache::of(std::string_view state) {
  auto found = facts_.find(state);
  if (found == facts_.end()) found = facts_.emplace(std::string(state), compute(state)).first;
  return found->second;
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

MeshData& MeshSink::staging() noexcept {
  staging_.positions.clear();
  staging_.normals.clear();
  staging_.uvs.clear();
  for (auto& submesh : staging_.submeshes) submesh.indices.clear();
  staging_.submeshes.clear();
  return staging_;
}

void MeshSink::mergeStaging() {
  if (staging_.positions.empty()) return;
  const std::uint32_t base =
      meshing::checkedVertexBase(mesh_.positions.size(), staging_.positions.size());
  mesh_.positions.insert(mesh_.positions.end(), staging_.positions.begin(),
                         staging_.positions.end());
  mesh_.normals.insert(mesh_.normals.end(), staging_.normals.begin(), staging_.normals.end());
  mesh_.uvs.insert(mesh_.uvs.end(), staging_.uvs.begin(), staging_.uvs.end());
  for (const auto& submesh : staging_.submeshes) {
    if (submesh.indices.empty()) continue;
    auto& indices = mesh_.submeshes[this->submesh(submesh.materialKey)].indices;
    for (const std::uint32_t index : submesh.indices) indices.push_back(base + index);
  }
  staging_.positions.clear();
}

void MeshSink::appendPlaced(const MeshData& local, std::span<const std::size_t> targets,
                            const V3i& cell, float scale) {
  if (local.positions.empty()) return;
  const std::uint32_t base =
      meshing::checkedVertexBase(mesh_.positions.size(), local.positions.size());
  const float x = static_cast<float>(cell.x);
  const float y = static_cast<float>(cell.y);
  const float z = static_cast<float>(cell.z);
  const std::size_t start = mesh_.positions.size();
  mesh_.positions.resize(start + local.positions.size());
  Vec3f* out = mesh_.positions.data() + start;
  for (const Vec3f& p : local.positions)
    *out++ = {(x + p.x) * scale, (y + p.y) * scale, (z + p.z) * scale};
  mesh_.normals.insert(mesh_.normals.end(), local.normals.begin(), local.normals.end());
  mesh_.uvs.insert(mesh_.uvs.end(), local.uvs.begin(), local.uvs.end());
  for (std::size_t i = 0; i < local.submeshes.size() && i < targets.size(); ++i) {
    const auto& from = local.submeshes[i].indices;
    auto& indices = mesh_.submeshes[targets[i]].indices;
    const std::size_t at = indices.size();
    indices.resize(at + from.size());
    for (std::size_t k = 0; k < from.size(); ++k) indices[at + k] = base + from[k];
  }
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
