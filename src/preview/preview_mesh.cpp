#include "preview/preview_mesh.hpp"

#include <unordered_map>
#include <vector>

#include "meshing/core/render_kind.hpp"
#include "meshing/shapes/dispatcher.hpp"
#include "preview/large_grid_mesh.hpp"
#include "platform/cancellation.hpp"

namespace tessaria {

namespace {

// Waterlogged leaves keep their merged cube faces and also go to the builders for their water.
bool isWaterloggedLeaves(const BlockID& id) {
  const std::string& state = id.raw();
  if (state.find("_leaves[") == std::string::npos || !state.starts_with("minecraft:")) {
    return false;
  }
  const auto properties = id.properties();
  const auto found = properties.find("waterlogged");
  return found != properties.end() && found->second == "true";
}

}  // namespace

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
    if (isWaterloggedLeaves(id)) specials.push_back({cell, id});
  }
  result.mesh = buildGreedyCubeMesh(cells, grid.bounds, palette, keyMapping, scale);
  if (isCancelled()) return cancelled;
  if (!specials.empty()) {
    bool needsNeighbours = false;
    for (const auto& entry : specials) {
      if (needsNeighbourMap(entry.state.raw())) {
        needsNeighbours = true;
        break;
      }
    }
    shapes::StateMap neighbours;
    if (needsNeighbours) {
      neighbours.reserve(grid.blocks.size());
      for (const auto& [cell, id] : grid.blocks) neighbours.emplace(cell, id.raw());
    }
    shapes::renderSpecialBlocks(specials, result.mesh, nullptr,
                                needsNeighbours ? &neighbours : nullptr, scale);
  }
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
