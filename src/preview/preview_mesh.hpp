// The greedy path of the preview mesh of a block grid: plain cube faces merged under their block
// states ("minecraft:stone|py"), every other block drawn by its shape builder, and two anchor
// vertices that make the mesh's bounds the grid's whole box.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "core/block_grid.hpp"
#include "core/mesh_data.hpp"
#include "meshing/core/preview_mesh_assembly.hpp"

namespace Tessaria {

struct PreviewMeshResult {
  // The grid that was meshed; an empty grid when the work was cancelled.
  BlockGrid grid;
  MeshData mesh;
  std::int64_t blockCount = 0;
  AABBInt bounds;
};

// The mesh of the grid with positions times `scale`. The key mapping, when given, renames the
// keys of cube faces only. Cancelling the running task gives the empty result; an empty grid
// gives the grid with an empty mesh.
PreviewMeshResult buildGreedyPreviewMesh(const BlockGrid& grid, const KeyMapping& keyMapping,
                                         float scale);

// The preview mesh of any grid: the per-face mesher for large, wide grids (prefersLargeGridMesher;
// the key mapping is not applied there), the greedy path for the rest.
PreviewMeshResult buildPreviewMesh(const BlockGrid& grid, const KeyMapping& keyMapping,
                                   float scale);
// The same, keeping the grid itself in the result instead of a copy.
PreviewMeshResult buildPreviewMesh(BlockGrid&& grid, const KeyMapping& keyMapping, float scale);
// The same without the grid: the result's grid stays empty (for a grid the caller keeps). On the
// per-face path `checkVertexCount` is asked before the mesh is written (buildLargeGridMesh); the
// greedy path, whose grids are small or narrow, does not ask it.
PreviewMeshResult buildPreviewMeshOnly(const BlockGrid& grid, const KeyMapping& keyMapping,
                                       float scale,
                                       const std::function<void(std::size_t)>& checkVertexCount = {});

}  // namespace Tessaria
