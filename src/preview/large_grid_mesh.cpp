#include "preview/large_grid_mesh.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "java/preview_water.hpp"
#include "meshing/core/preview_mesh_assembly.hpp"
#include "meshing/core/render_kind.hpp"
#include "platform/cancellation.hpp"

namespace tessaria {

namespace {

// Faces in key order: the top first, then the sides and the bottom as the quads table lists them.
enum Face : std::uint8_t { py, ny, px, nx, pz, nz };
constexpr std::array<const char*, 6> faceNames{"py", "ny", "px", "nx", "pz", "nz"};

struct Corner {
  float x, y, z, u, v;
};

// The four corners (offsets from the cell's minimum corner) and texture coordinates of a side or
// bottom face, counter-clockwise seen from outside.
constexpr std::array<std::array<Corner, 4>, 6> faceCorners{{
    {},
    {{{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {1, 0, 1, 1, 1}, {0, 0, 1, 0, 1}}},
    {{{1, 0, 0, 1, 0}, {1, 1, 0, 1, 1}, {1, 1, 1, 0, 1}, {1, 0, 1, 0, 0}}},
    {{{0, 0, 1, 1, 0}, {0, 1, 1, 1, 1}, {0, 1, 0, 0, 1}, {0, 0, 0, 0, 0}}},
    {{{0, 0, 1, 0, 0}, {1, 0, 1, 1, 0}, {1, 1, 1, 1, 1}, {0, 1, 1, 0, 1}}},
    {{{0, 1, 0, 1, 1}, {1, 1, 0, 0, 1}, {1, 0, 0, 0, 0}, {0, 0, 0, 1, 0}}},
}};
constexpr std::array<Vec3f, 6> faceNormals{
    Vec3f{0, 1, 0}, Vec3f{0, -1, 0}, Vec3f{1, 0, 0}, Vec3f{-1, 0, 0}, Vec3f{0, 0, 1},
    Vec3f{0, 0, -1}};
constexpr std::array<V3i, 6> faceSteps{V3i{0, 1, 0},  V3i{0, -1, 0}, V3i{1, 0, 0},
                                       V3i{-1, 0, 0}, V3i{0, 0, 1},  V3i{0, 0, -1}};

// Submeshes by (state index, face), made on first use.
class FaceSubmeshes {
 public:
  FaceSubmeshes(MeshData& mesh, const std::vector<const BlockID*>& states)
      : mesh_(mesh), states_(states), indices_(states.size() * 6, -1) {}

  std::vector<std::uint32_t>& of(std::uint32_t state, Face face) {
    std::int32_t& slot = indices_[state * 6 + face];
    if (slot < 0) {
      slot = static_cast<std::int32_t>(mesh_.submeshes.size());
      mesh_.submeshes.push_back({states_[state]->raw() + "|" + faceNames[face], {}});
    }
    return mesh_.submeshes[static_cast<std::size_t>(slot)].indices;
  }

 private:
  MeshData& mesh_;
  const std::vector<const BlockID*>& states_;
  std::vector<std::int32_t> indices_;
};

void appendQuad(MeshData& mesh, std::vector<std::uint32_t>& indices,
                const std::array<Vec3f, 4>& positions, const std::array<Vec2f, 4>& uvs,
                const Vec3f& normal) {
  const auto base = static_cast<std::uint32_t>(mesh.positions.size());
  for (std::size_t i = 0; i < 4; ++i) {
    mesh.positions.push_back(positions[i]);
    mesh.normals.push_back(normal);
    mesh.uvs.push_back(uvs[i]);
  }
  for (const std::uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) indices.push_back(base + k);
}

std::uint64_t columnKey(std::int64_t x, std::int64_t z) noexcept {
  return (static_cast<std::uint64_t>(x) << 32) ^ static_cast<std::uint32_t>(z);
}

}  // namespace

MeshData buildLargeGridMesh(const BlockGrid& grid, float scale) {
  if (isCancelled() || grid.blocks.empty()) return {};
  const float s = std::isfinite(scale) && scale > 0 ? scale : 1.0f;

  std::optional<PreviewBlockClasses> classes = classifyPreviewBlocks(grid, 0);
  if (!classes) return {};
  const CellMap<std::uint32_t>& cubes = classes->cubes;
  const std::vector<const BlockID*>& states = classes->states;

  MeshData mesh;
  const std::size_t vertices = grid.blocks.size() * 8;
  mesh.positions.reserve(vertices);
  mesh.normals.reserve(vertices);
  mesh.uvs.reserve(vertices);
  FaceSubmeshes submeshes(mesh, states);
  // Top faces by (height, state): the cells (x, z) whose top lies in that plane.
  struct Plane {
    std::int64_t y;
    std::uint32_t state;
    std::vector<std::pair<std::int64_t, std::int64_t>> cells;
  };
  std::unordered_map<std::uint64_t, std::size_t> planeIndex;
  std::vector<Plane> planes;
  for (const auto& [cell, state] : cubes) {
    if (isCancelled()) return {};
    for (std::uint8_t f = 0; f < 6; ++f) {
      const V3i& step = faceSteps[f];
      if (cubes.contains({cell.x + step.x, cell.y + step.y, cell.z + step.z})) continue;
      if (f == py) {
        const std::uint64_t key =
            (static_cast<std::uint64_t>(cell.y + 1) << 32) ^ static_cast<std::uint64_t>(state);
        auto found = planeIndex.find(key);
        if (found == planeIndex.end()) {
          found = planeIndex.emplace(key, planes.size()).first;
          planes.push_back({cell.y + 1, state, {}});
        }
        planes[found->second].cells.emplace_back(cell.z, cell.x);
        continue;
      }
      std::array<Vec3f, 4> positions;
      std::array<Vec2f, 4> uvs;
      for (std::size_t i = 0; i < 4; ++i) {
        const Corner& c = faceCorners[f][i];
        positions[i] = {(static_cast<float>(cell.x) + c.x) * s,
                        (static_cast<float>(cell.y) + c.y) * s,
                        (static_cast<float>(cell.z) + c.z) * s};
        uvs[i] = {c.u, c.v};
      }
      appendQuad(mesh, submeshes.of(state, static_cast<Face>(f)), positions, uvs, faceNormals[f]);
    }
  }

  // Each plane's tops as rectangles: from its lowest remaining (z, x), as wide as the run along x,
  // as deep as the following rows hold that whole run.
  for (Plane& plane : planes) {
    std::sort(plane.cells.begin(), plane.cells.end());
    std::unordered_set<std::uint64_t> open;
    open.reserve(plane.cells.size());
    for (const auto& [z, x] : plane.cells) open.insert(columnKey(x, z));
    const auto y = static_cast<float>(plane.y) * s;
    for (const auto& [z0, x0] : plane.cells) {
      if (!open.contains(columnKey(x0, z0))) continue;
      std::int64_t w = 1;
      while (open.contains(columnKey(x0 + w, z0))) ++w;
      std::int64_t d = 1;
      for (;; ++d) {
        bool whole = true;
        for (std::int64_t x = x0; x < x0 + w && whole; ++x) whole = open.contains(columnKey(x, z0 + d));
        if (!whole) break;
      }
      for (std::int64_t z = z0; z < z0 + d; ++z) {
        for (std::int64_t x = x0; x < x0 + w; ++x) open.erase(columnKey(x, z));
      }
      const float xa = static_cast<float>(x0) * s, xb = static_cast<float>(x0 + w) * s;
      const float za = static_cast<float>(z0) * s, zb = static_cast<float>(z0 + d) * s;
      const auto fw = static_cast<float>(w), fd = static_cast<float>(d);
      appendQuad(mesh, submeshes.of(plane.state, py),
                 {Vec3f{xa, y, za}, Vec3f{xa, y, zb}, Vec3f{xb, y, zb}, Vec3f{xb, y, za}},
                 {Vec2f{0, fd}, Vec2f{0, 0}, Vec2f{fw, 0}, Vec2f{fw, fd}}, faceNormals[py]);
    }
  }
  finishPreviewMesh(mesh, s);

  drawSpecialEntries(classes->specials, grid, mesh, s);
  appendBoundsAnchors(mesh, grid.bounds, s);
  return mesh;
}

std::optional<PreviewBlockClasses> classifyPreviewBlocks(const BlockGrid& grid,
                                                         std::uint32_t firstIndex) {
  PreviewBlockClasses classes;
  std::unordered_map<BlockID, std::uint32_t> stateIndex;
  std::unordered_map<BlockID, bool> cubeMemo;
  classes.cubes.reserve(grid.blocks.size());
  for (const auto& [cell, id] : grid.blocks) {
    if (isCancelled()) return std::nullopt;
    auto memo = cubeMemo.find(id);
    if (memo == cubeMemo.end()) memo = cubeMemo.emplace(id, renderClass(id).isGreedyCube()).first;
    if (!memo->second) {
      classes.specials.push_back({cell, id});
      continue;
    }
    auto index = stateIndex.find(id);
    if (index == stateIndex.end()) {
      const auto next = firstIndex + static_cast<std::uint32_t>(classes.states.size());
      index = stateIndex.emplace(id, next).first;
      classes.states.push_back(&id);
    }
    classes.cubes.insertOrAssign(cell, index->second);
    // Waterlogged leaves keep their cube faces and also go to the builders for their water.
    if (isWaterloggedLeaves(id.raw())) classes.specials.push_back({cell, id});
  }
  return classes;
}

void drawSpecialEntries(const std::vector<shapes::SpecialEntry>& specials, const BlockGrid& grid,
                        MeshData& mesh, float scale) {
  if (specials.empty()) return;
  const bool needsNeighbours = std::any_of(specials.begin(), specials.end(), [](const auto& e) {
    return needsNeighbourMap(e.state.raw());
  });
  shapes::StateMap neighbours;
  if (needsNeighbours) {
    neighbours.reserve(grid.blocks.size());
    for (const auto& [cell, id] : grid.blocks) neighbours.emplace(cell, id.raw());
  }
  shapes::BlockEntityMap entities;
  for (const auto& [cell, data] : grid.blockEntities) entities.emplace(cell, data);
  shapes::renderSpecialBlocks(specials, mesh, nullptr, needsNeighbours ? &neighbours : nullptr,
                              scale, entities.empty() ? nullptr : &entities);
}

}  // namespace tessaria
