/*
 * Turns a map of palette-indexed cells into a finished preview mesh: the cells are swept into
 * faces, numeric keys become block-state keys, texture coordinates are rewritten, and an optional
 * key mapping then merges submeshes. That order matters, because the directional-cube lookup in
 * the finishing pass reads the block state out of the key, so it has to run after the translation
 * and before a mapping replaces the key. The functions share no state and work on the MeshData
 * passed to them. The rest answers questions about a grid or a state, or widens a mesh's extent.
 */
#include "meshing/core/preview_mesh_assembly.hpp"

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "java/block_appearance.hpp"
#include "java/connections.hpp"
#include "java/partial_blocks.hpp"
#include "meshing/core/block_mesh.hpp"
#include "meshing/core/greedy_mesher.hpp"
#include "meshing/core/mesh_quads.hpp"
#include "meshing/core/render_kind.hpp"
#include "meshing/core/waterlogging.hpp"

namespace Tessaria {

namespace {

// The largest box the greedy preview path sweeps as a dense volume of 32-bit cells (128 MiB).
constexpr std::uint64_t previewVolumeCells = std::uint64_t{1} << 25;

}  // namespace

// The y extent plays no part, so a tall narrow grid stays off the large-grid mesher whatever its
// height.
bool prefersLargeGridMesher(const BlockGrid& grid) {
  if (grid.blocks.size() < 40'000 || grid.bounds.isEmpty()) return false;
  const auto extent = [](std::int64_t low, std::int64_t high) {
    // Bounds are inclusive, hence the + 1: from -120 to 119 gives 239 + 1 = 240 cells. Subtracting
    // as unsigned values stays well defined where a signed difference would overflow.
    return static_cast<std::uint64_t>(high) - static_cast<std::uint64_t>(low) + 1;
  };
  return extent(grid.bounds.min.x, grid.bounds.max.x) >= 240 ||
         extent(grid.bounds.min.z, grid.bounds.max.z) >= 240;
}

void translateCubeKeys(MeshData& mesh, const CubePalette& palette) {
  for (auto& submesh : mesh.submeshes) {
    const std::optional<std::uint32_t> material = submesh.materialKey.material();
    if (!material) continue;
    const auto found = palette.find(*material);
    if (found == palette.end()) continue;
    // Only the state half of the key is replaced; the part after the bar is carried over.
    submesh.materialKey = submesh.materialKey.withState(found->second);
  }
}

MeshData buildGreedyCubeMesh(const CellMap<std::uint32_t>& cells, const AABBInt& bounds,
                             const CubePalette& palette, const KeyMapping& keyMapping,
                             float scale, const GreedyMesher::ForEachChunk& spread) {
  // Sweeping a dense volume is several times quicker than sorting faces wherever the box is small
  // enough to hold in memory; both give the same mesh.
  const auto volumeCells = GreedyMesher::cellCount(bounds, previewVolumeCells);
  // A box for which cellCount gives no value leaves the choice of strategy to the mesher.
  MeshData mesh = GreedyMesher::meshCells(
      cells, bounds, scale,
      volumeCells ? GreedyMesher::Strategy::volume : GreedyMesher::Strategy::automatic, spread);
  translateCubeKeys(mesh, palette);
  finishPreviewMesh(mesh, scale);
  if (!keyMapping) return mesh;
  std::vector<MeshData::Submesh> joined;
  std::unordered_map<MaterialKey, std::size_t> byKey;
  for (auto& submesh : mesh.submeshes) {
    MaterialKey key = keyMapping(submesh.materialKey);
    // joined.size() is the place a new key will take; for a known key the stored place stays and
    // leads to the earlier submesh. The map keeps its own copy, so the key can be moved from
    // below.
    const auto [found, inserted] = byKey.try_emplace(key, joined.size());
    if (inserted) {
      joined.push_back({std::move(key), std::move(submesh.indices)});
    } else {
      auto& indices = joined[found->second].indices;
      // The indices need no offset, since all submeshes index the same vertex arrays.
      indices.insert(indices.end(), submesh.indices.begin(), submesh.indices.end());
    }
  }
  mesh.submeshes = std::move(joined);
  return mesh;
}

void finishPreviewMesh(MeshData& mesh, float scale) {
  const float factor = Meshing::usableScale(scale);
  // Coordinates are written by vertex index, so without one per position only submeshes with
  // texture planes are handled.
  const bool complete = mesh.uvs.size() == mesh.positions.size();
  for (std::size_t k = 0; k < mesh.submeshes.size(); ++k) {
    const MaterialKey& key = mesh.submeshes[k].materialKey;
    std::optional<TexturePlanes>& planes = mesh.submeshes[k].texturePlanes;
    if (!key.face() || (!complete && !planes)) continue;
    const auto face = directionalCubeFace(key.state().raw(), key.part());
    if (!face) continue;
    if (planes) {
      // The table works in block units. Dividing the three slopes by the factor fits them to
      // scaled positions, while the constant fourth term stays: at factor 2 a slope of 1 becomes
      // 0.5, and position 2 still gives 1.
      planes = TexturePlanes{face->u, face->v};
      for (std::size_t c = 0; c < 3; ++c) {
        planes->u[c] /= factor;
        planes->v[c] /= factor;
      }
      continue;
    }
    const auto& indices = mesh.submeshes[k].indices;
    // A quad is two triangles, six indices; any other count cannot be split into quads and keeps
    // its coordinates.
    if (indices.empty() || indices.size() % 6 != 0) continue;
    for (std::size_t e = 0; e < indices.size(); e += 6) {
      // The quad's distinct vertices and the corner nearest the origin.
      std::array<std::uint32_t, 6> distinct{};
      std::size_t count = 0;
      for (std::size_t i = e; i < e + 6; ++i) {
        // Only the first count entries are searched, because unused slots hold 0 and would pass
        // for vertex 0. Indices 0, 1, 2, 0, 2, 3 leave 0, 1, 2, 3.
        if (std::find(distinct.begin(), distinct.begin() + static_cast<std::ptrdiff_t>(count),
                      indices[i]) == distinct.begin() + static_cast<std::ptrdiff_t>(count)) {
          distinct[count++] = indices[i];
        }
      }
      constexpr float none = std::numeric_limits<float>::infinity();
      Vec3f m{none, none, none};
      for (std::size_t i = 0; i < count; ++i) {
        const Vec3f& p = mesh.positions[distinct[i]];
        // A NaN component takes no part in the minimum.
        if (p.x < m.x) m.x = p.x;
        if (p.y < m.y) m.y = p.y;
        if (p.z < m.z) m.z = p.z;
      }
      for (std::size_t i = 0; i < count; ++i) {
        const Vec3f& p = mesh.positions[distinct[i]];
        // Back to block units from the quad's own corner: at factor 2, x = 10 with a minimum of 6
        // gives 2.
        const float x = (p.x - m.x) / factor;
        const float y = (p.y - m.y) / factor;
        const float z = (p.z - m.z) / factor;
        const auto& u = face->u;
        const auto& v = face->v;
        mesh.uvs[distinct[i]] = {u[0] * x + u[1] * y + u[2] * z + u[3],
                                 v[0] * x + v[1] * y + v[2] * z + v[3]};
      }
    }
  }
  TessariaBlockMesh::offsetPowderSnowFaces(mesh, factor);
}

// The constant term is not tested, since only the slopes decide how far one block step moves the
// texture: 1, 0 and -1 pass, 0.5 fails. A state without directional faces gives true.
bool directionalFacesKeepWholeSteps(std::string_view state) {
  for (const VoxelFace face : allVoxelFaces) {
    const auto mapping = directionalCubeFace(state, voxelFaceName(face));
    if (!mapping) continue;
    for (std::size_t c = 0; c < 3; ++c) {
      if (mapping->u[c] != std::round(mapping->u[c]) || mapping->v[c] != std::round(mapping->v[c])) {
        return false;
      }
    }
  }
  return true;
}

void appendBoundsAnchors(MeshData& mesh, const AABBInt& bounds, float scale) {
  if (mesh.positions.empty()) return;
  Meshing::checkedVertexBase(mesh.positions.size(), 2);
  const float factor = Meshing::usableScale(scale);
  mesh.positions.push_back({static_cast<float>(bounds.min.x) * factor,
                            static_cast<float>(bounds.min.y) * factor,
                            static_cast<float>(bounds.min.z) * factor});
  // One past the largest cell, added in floating point so that no coordinate overflows.
  mesh.positions.push_back({(static_cast<float>(bounds.max.x) + 1) * factor,
                            (static_cast<float>(bounds.max.y) + 1) * factor,
                            (static_cast<float>(bounds.max.z) + 1) * factor});
  // Normals and coordinates grow only if present, so a filled array keeps pace with the positions
  // and an empty one stays empty.
  if (!mesh.normals.empty()) mesh.normals.insert(mesh.normals.end(), 2, Vec3f{0, 1, 0});
  if (!mesh.uvs.empty()) mesh.uvs.insert(mesh.uvs.end(), 2, Vec2f{0, 0});
}

bool needsNeighbourMap(std::string_view state) {
  if (isWaterFilled(state)) return true;
  if (copperGrateBlocks().contains(canonicalBlockName(state))) return true;
  const std::string n = bareBlockName(state);
  if (n == "water" || n == "bubble_column" || n == "lava" || n == "conduit") return true;
  // These are endings, so a name in "_fence_gate" does not count as a fence.
  if (n.ends_with("_bars") || n.ends_with("_pane") || n.ends_with("_fence")) return true;
  return n.ends_with("_wall") && TessariaBrickShapes::blockNames().contains(n) &&
         wallSidesNeedUpgrade(parseBlockStateProperties(state));
}

}  // namespace Tessaria
