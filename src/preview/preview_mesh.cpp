#include "preview/preview_mesh.hpp"

#include <unordered_map>
#include <vector>

#include "java/preview_water.hpp"
#include "meshing/core/render_kind.hpp"
#include "platform/cancellation.hpp"
#include "preview/large_grid_mesh.hpp"

namespace tessaria {

PreviewMeshResult buildGreedyPreviewMesh(const BlockGrid& grid, const KeyMapping& keyMapping,
                                         float scale) {
  PreviewMeshResult cancelled;
  if (isCancelled()) return cancelled;
  PreviewMeshResult result;
  result.grid = grid;
  if (grid.blocks.empty()) return result;

  // Index 0 is the mesher's empty cell. Indices are 32-bit and never shared: a grid holds fewer
  // than 2^32 cells, so every state keeps its own material.
  std::unordered_map<BlockID, std::uint32_t> stateIndex;
  std::unordered_map<BlockID, bool> cubeMemo;
  CubePalette palette;
  CellMap<std::uint32_t> cells;
  cells.reserve(grid.blocks.size());
  std::vector<shapes::SpecialEntry> specials;
  std::uint32_t next = 1;
  for (const auto& [cell, id] : grid.blocks) {
    if (isCancelled()) return cancelled;
    auto memo = cubeMemo.find(id);
    if (memo == cubeMemo.end()) memo = cubeMemo.emplace(id, renderClass(id).isGreedyCube()).first;
    if (!memo->second) {
      specials.push_back({cell, id});
      continue;
    }
    auto index = stateIndex.find(id);
    if (index == stateIndex.end()) {
      index = stateIndex.emplace(id, next).first;
      palette[next++] = id.raw();
    }
    cells.insertOrAssign(cell, index->second);
    // Waterlogged leaves keep their merged cube faces and also go to the builders for their water.
    if (isWaterloggedLeaves(id.raw())) specials.push_back({cell, id});
  }
  result.mesh = buildGreedyCubeMesh(cells, grid.bounds, palette, keyMapping, scale);
  if (isCancelled()) return cancelled;
  drawSpecialEntries(specials, grid, result.mesh, scale);
  appendBoundsAnchors(result.mesh, grid.bounds, scale);
  result.blockCount = static_cast<std::int64_t>(grid.blocks.size());
  result.bounds = grid.bounds;
  return result;
}

PreviewMeshResult buildPreviewMesh(const BlockGrid& grid, const KeyMapping& keyMapping,
                                   float scale) {
  if (isCancelled() || grid.blocks.empty() || !prefersLargeGridMesher(grid)) {
    return buildGreedyPreviewMesh(grid, keyMapping, scale);
  }
  PreviewMeshResult result;
  result.mesh = buildLargeGridMesh(grid, scale);
  if (isCancelled()) return {};
  result.grid = grid;
  result.blockCount = static_cast<std::int64_t>(grid.blocks.size());
  result.bounds = grid.bounds;
  return result;
}

}  // namespace tessaria
