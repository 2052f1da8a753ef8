#include "preview/large_grid_mesh.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "java/preview_water.hpp"
#include "meshing/core/greedy_mesher.hpp"
#include "meshing/core/plane_rectangles.hpp"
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
constexpr std::array<Vec3f, 6> faceNormals{Vec3f{0, 1, 0},  Vec3f{0, -1, 0}, Vec3f{1, 0, 0},
                                           Vec3f{-1, 0, 0}, Vec3f{0, 0, 1},  Vec3f{0, 0, -1}};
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

// Whether a cube stands at a cell: one bit per cell of the grid's box where that fits in memory,
// else the cube map. Cells past the box or past the ends of the integer range hold none.
class CubeOccupancy {
 public:
  CubeOccupancy(const CellMap<std::uint32_t>& cubes, const AABBInt& box) : cubes_(cubes) {
    const auto count = GreedyMesher::cellCount(box, maxCells);
    if (!count || *count == 0) return;
    origin_ = box.min;
    nx_ = static_cast<std::uint64_t>(box.max.x) - static_cast<std::uint64_t>(box.min.x) + 1;
    ny_ = static_cast<std::uint64_t>(box.max.y) - static_cast<std::uint64_t>(box.min.y) + 1;
    nz_ = static_cast<std::uint64_t>(box.max.z) - static_cast<std::uint64_t>(box.min.z) + 1;
    bits_.assign((*count + 63) / 64, 0);
    ordered_.reserve(cubes.size());
    for (const auto& [cell, state] : cubes) {
      const std::uint64_t i =
          indexOf(offset(cell.x, origin_.x), offset(cell.y, origin_.y), offset(cell.z, origin_.z));
      bits_[i >> 6] |= std::uint64_t{1} << (i & 63);
      ordered_.emplace_back(i, state);
    }
    std::sort(ordered_.begin(), ordered_.end());
  }

  // Calls visit(cell, state) for every cube until it returns false: in cell order (x fastest, then
  // y, then z) over the bits, so that neighbour tests stay near each other in memory; else in the
  // map's order. False when a visit said stop.
  template <class Visit>
  bool forEachCube(Visit&& visit) const {
    if (bits_.empty()) {
      for (const auto& [cell, state] : cubes_) {
        if (!visit(cell, state)) return false;
      }
      return true;
    }
    for (const auto& [i, state] : ordered_) {
      const std::uint64_t x = i % nx_, y = (i / nx_) % ny_, z = i / nx_ / ny_;
      const V3i cell{static_cast<std::int64_t>(static_cast<std::uint64_t>(origin_.x) + x),
                     static_cast<std::int64_t>(static_cast<std::uint64_t>(origin_.y) + y),
                     static_cast<std::int64_t>(static_cast<std::uint64_t>(origin_.z) + z)};
      if (!visit(cell, state)) return false;
    }
    return true;
  }

  // Whether a cube stands one step from `cell` along `step` (components -1, 0 or 1).
  bool has(const V3i& cell, const V3i& step) const noexcept {
    if (bits_.empty()) {
      V3i next;
      if (__builtin_add_overflow(cell.x, step.x, &next.x) ||
          __builtin_add_overflow(cell.y, step.y, &next.y) ||
          __builtin_add_overflow(cell.z, step.z, &next.z)) {
        return false;
      }
      return cubes_.contains(next);
    }
    // Unsigned offsets wrap below the box and so fail the extent test.
    const std::uint64_t x = offset(cell.x, origin_.x) + static_cast<std::uint64_t>(step.x);
    const std::uint64_t y = offset(cell.y, origin_.y) + static_cast<std::uint64_t>(step.y);
    const std::uint64_t z = offset(cell.z, origin_.z) + static_cast<std::uint64_t>(step.z);
    if (x >= nx_ || y >= ny_ || z >= nz_) return false;
    const std::uint64_t i = indexOf(x, y, z);
    return (bits_[i >> 6] >> (i & 63)) & 1;
  }

 private:
  // 256 MiB of bits at most.
  static constexpr std::uint64_t maxCells = std::uint64_t{1} << 31;

  static std::uint64_t offset(std::int64_t value, std::int64_t origin) noexcept {
    return static_cast<std::uint64_t>(value) - static_cast<std::uint64_t>(origin);
  }
  std::uint64_t indexOf(std::uint64_t x, std::uint64_t y, std::uint64_t z) const noexcept {
    return x + nx_ * (y + ny_ * z);
  }

  const CellMap<std::uint32_t>& cubes_;
  V3i origin_;
  std::uint64_t nx_ = 0, ny_ = 0, nz_ = 0;
  std::vector<std::uint64_t> bits_;
  // Every cube's bit index with its state, by index.
  std::vector<std::pair<std::uint64_t, std::uint32_t>> ordered_;
};

// A cube's visible top, in the order that groups the planes (height, then state) and sorts each
// plane's cells by z, then x.
struct TopCell {
  std::int64_t y;
  std::uint32_t state;
  std::int64_t z;
  std::int64_t x;
  bool operator<(const TopCell& o) const noexcept {
    return std::tie(y, state, z, x) < std::tie(o.y, o.state, o.z, o.x);
  }
};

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
  const CubeOccupancy occupancy(cubes, grid.bounds);
  std::vector<TopCell> tops;
  const bool whole = occupancy.forEachCube([&](const V3i& cell, std::uint32_t state) {
    if (isCancelled()) return false;
    for (std::uint8_t f = 0; f < 6; ++f) {
      if (occupancy.has(cell, faceSteps[f])) continue;
      if (f == py) {
        tops.push_back({cell.y, state, cell.z, cell.x});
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
    return true;
  });
  if (!whole) return {};
  // Each plane's tops as rectangles: from its lowest remaining (z, x), as wide as the run along x,
  // as deep as the following rows hold that whole run.
  std::sort(tops.begin(), tops.end());
  std::vector<meshing::PlaneCell> plane;
  for (std::size_t begin = 0; begin < tops.size();) {
    const std::int64_t height = tops[begin].y;
    const std::uint32_t state = tops[begin].state;
    plane.clear();
    std::size_t end = begin;
    for (; end < tops.size() && tops[end].y == height && tops[end].state == state; ++end) {
      plane.push_back({tops[end].x, tops[end].z});
    }
    begin = end;
    const auto y = (static_cast<float>(height) + 1) * s;
    std::vector<std::uint32_t>& indices = submeshes.of(state, py);
    meshing::coverWithRectangles(
        plane, [&](std::int64_t x0, std::int64_t z0, std::int64_t w, std::int64_t d) {
          const auto fw = static_cast<float>(w), fd = static_cast<float>(d);
          const float xa = static_cast<float>(x0) * s, xb = (static_cast<float>(x0) + fw) * s;
          const float za = static_cast<float>(z0) * s, zb = (static_cast<float>(z0) + fd) * s;
          appendQuad(mesh, indices,
                     {Vec3f{xa, y, za}, Vec3f{xa, y, zb}, Vec3f{xb, y, zb}, Vec3f{xb, y, za}},
                     {Vec2f{0, fd}, Vec2f{0, 0}, Vec2f{fw, 0}, Vec2f{fw, fd}}, faceNormals[py]);
        });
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
