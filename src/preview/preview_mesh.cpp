/*
 * Turns a block grid into a preview mesh along one of two paths and adds the block count and
 * bounds. Large, wide grids go to the per-face mesher; other grids, including empty ones, take the
 * greedy path, where plain cubes are merged first and special blocks drawn after them. The
 * internal functions leave the grid out and return nullopt when cancelled, so the public ones
 * decide whether to copy, move or omit it and turn nullopt into a default result.
 */
#include "preview/preview_mesh.hpp"

#include <optional>
#include <unordered_map>
#include <vector>

#include "core/conversion_workers.hpp"
#include "java/preview_water.hpp"
#include "meshing/core/render_kind.hpp"
#include "platform/cancellation.hpp"
#include "preview/large_grid_mesh.hpp"

namespace Tessaria {

namespace {

// The greedy mesh, block count and bounds of the grid, without the grid; none when cancelled.
std::optional<PreviewMeshResult> greedyMeshOf(const BlockGrid& grid, const KeyMapping& keyMapping,
                                              float scale) {
  const std::optional<PreviewMeshResult> cancelled;
  if (isCancelled()) return cancelled;
  PreviewMeshResult result;
  // An empty grid is a finished result, not a cancelled one, so the callers still attach their
  // grid to it.
  if (grid.blocks.empty()) return result;

  // Index 0 is the mesher's empty cell. Indices are 32-bit and never shared: a grid holds fewer
  // than 2^32 cells, so every state keeps its own material.
  std::optional<PreviewBlockClasses> classes = classifyPreviewBlocks(grid, 1);
  if (!classes) return cancelled;
  CubePalette palette;
  // The offset matches the 1 passed to classifyPreviewBlocks: states[0] is the material of cells
  // holding 1.
  for (std::size_t i = 0; i < classes->states.size(); ++i) {
    palette[static_cast<std::uint32_t>(i + 1)] = *classes->states[i];
  }
  const CellMap<std::uint32_t>& cells = classes->cubes;
  result.mesh =
      buildGreedyCubeMesh(cells, grid.bounds, palette, keyMapping, scale, forEachConversionChunk);
  // A cancellation during meshing drops the mesh before more work is spent on special blocks.
  if (isCancelled()) return cancelled;
  drawSpecialEntries(classes->specials, grid, result.mesh, scale);
  appendBoundsAnchors(result.mesh, grid.bounds, scale);
  result.blockCount = static_cast<std::int64_t>(grid.blocks.size());
  result.bounds = grid.bounds;
  return result;
}

// Either path's mesh, block count and bounds, without the grid; none when cancelled.
std::optional<PreviewMeshResult> meshOf(
    const BlockGrid& grid, const KeyMapping& keyMapping, float scale,
    const std::function<void(std::size_t)>& checkVertexCount = {}) {
  if (isCancelled() || grid.blocks.empty() || !prefersLargeGridMesher(grid)) {
    return greedyMeshOf(grid, keyMapping, scale);
  }
  PreviewMeshResult result;
  result.mesh = buildLargeGridMesh(grid, scale, checkVertexCount);
  if (isCancelled()) return std::nullopt;
  result.blockCount = static_cast<std::int64_t>(grid.blocks.size());
  result.bounds = grid.bounds;
  return result;
}

}  // namespace

PreviewMeshResult buildGreedyPreviewMesh(const BlockGrid& grid, const KeyMapping& keyMapping,
                                         float scale) {
  std::optional<PreviewMeshResult> result = greedyMeshOf(grid, keyMapping, scale);
  if (!result) return {};
  result->grid = grid;
  return std::move(*result);
}

PreviewMeshResult buildPreviewMesh(const BlockGrid& grid, const KeyMapping& keyMapping,
                                   float scale) {
  std::optional<PreviewMeshResult> result = meshOf(grid, keyMapping, scale);
  if (!result) return {};
  result->grid = grid;
  return std::move(*result);
}

PreviewMeshResult buildPreviewMesh(BlockGrid&& grid, const KeyMapping& keyMapping, float scale) {
  std::optional<PreviewMeshResult> result = meshOf(grid, keyMapping, scale);
  if (!result) return {};
  // Moving has to wait until meshOf has read the grid. After a cancellation the caller's grid is
  // left as it was.
  result->grid = std::move(grid);
  return std::move(*result);
}

PreviewMeshResult buildPreviewMeshOnly(const BlockGrid& grid, const KeyMapping& keyMapping,
                                       float scale,
                                       const std::function<void(std::size_t)>& checkVertexCount) {
  return meshOf(grid, keyMapping, scale, checkVertexCount).value_or(PreviewMeshResult{});
}

}  // namespace Tessaria
