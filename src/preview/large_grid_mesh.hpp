// The per-face mesher of large, wide grids: every plain cube face that no cube neighbour hides as
// its own quad, the top faces of each height and block state merged into rectangles, every other
// block (and the water of waterlogged leaves) drawn by the special-block dispatcher, and the two
// bounds anchors. Skips the greedy mesher's sorting, which dominates on wide grids.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "core/block_grid.hpp"
#include "core/cell_map.hpp"
#include "core/mesh_data.hpp"
#include "meshing/shapes/dispatcher.hpp"

namespace Tessaria {

// Positions in block units times the scale (1 when the scale is not a finite number above zero).
// Keys "<state>|<face>" as on the greedy path. Empty for an empty grid or a cancelled task; the
// dispatcher's own cancellation keeps what it drew. `checkVertexCount`, when given, is asked with
// the number of vertices the mesh will have at least (its cube faces and anchors) once they are
// counted and before the mesh is written; it throws to stop there, and its exception passes on.
MeshData buildLargeGridMesh(const BlockGrid& grid, float scale,
                            const std::function<void(std::size_t)>& checkVertexCount = {});

// A grid's blocks sorted out for both preview paths: plain cubes by state index (`firstIndex` up,
// in order of first appearance; `states[i]` is index firstIndex + i, pointing into the grid), every
// other block and the water of waterlogged leaves as special entries. None when cancelled.
struct PreviewBlockClasses {
  CellMap<std::uint32_t> cubes;
  std::vector<const BlockID*> states;
  std::vector<Shapes::SpecialEntry> specials;
};
std::optional<PreviewBlockClasses> classifyPreviewBlocks(const BlockGrid& grid,
                                                         std::uint32_t firstIndex);

// Both preview paths' hand-off to the dispatcher: the grid's whole block map as neighbour map
// when some entry's shape depends on its neighbours, and the grid's block entities.
void drawSpecialEntries(const std::vector<Shapes::SpecialEntry>& specials, const BlockGrid& grid,
                        MeshData& mesh, float scale);

}  // namespace Tessaria
