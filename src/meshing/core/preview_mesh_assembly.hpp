// The greedy path of the preview mesh: the choice between it and the large-grid mesher, the cube
// mesh under block-state keys ("minecraft:stone|py"), the finishing pass (directional cube
// textures, powder snow), the bounds anchors, and which special blocks need the neighbour map.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/block_grid.hpp"
#include "core/cell_map.hpp"
#include "core/geometry.hpp"
#include "core/mesh_data.hpp"
#include "meshing/core/greedy_mesher.hpp"

namespace Tessaria {

// The block state of each palette index of a cube mesh (indices are 32-bit, 0 = no cube).
using CubePalette = std::unordered_map<std::uint32_t, BlockID>;
using KeyMapping = std::function<MaterialKey(const MaterialKey&)>;

// At least 40,000 blocks, non-empty bounds, and an x or z extent of at least 240 cells.
bool prefersLargeGridMesher(const BlockGrid& grid);

// Each greedy key ("7|py") as its block state and face ("minecraft:stone|py"): the key's state
// must be a decimal index the palette holds; untranslatable keys stay.
void translateCubeKeys(MeshData& mesh, const CubePalette& palette);

// The greedy mesh of the cells with translated keys, finished; with a key mapping, every key is
// mapped and submeshes that come to share a key are joined at the place of the first. `spread`
// merges planes side by side (the same mesh).
MeshData buildGreedyCubeMesh(const CellMap<std::uint32_t>& cells, const AABBInt& bounds,
                             const CubePalette& palette, const KeyMapping& keyMapping, float scale,
                             const GreedyMesher::ForEachChunk& spread = {});

// Gives the faces of directional cubes ("state|face" keys the directional-cube table describes)
// their texture coordinates quad by quad (a submesh with texture planes, the table's planes),
// then separates powder snow (offsetPowderSnowFaces).
void finishPreviewMesh(MeshData& mesh, float scale);

// Whether every directional-cube face of the state maps whole block steps to whole texture steps,
// so that its planes over the whole mesh give each quad the texture its own corner gives it.
bool directionalFacesKeepWholeSteps(std::string_view state);

// Two vertices no index uses, at bounds.min and bounds.max + 1 (times the scale), so that the
// mesh's extent is the grid's; nothing for a mesh without positions.
void appendBoundsAnchors(MeshData& mesh, const AABBInt& bounds, float scale);

// Whether the special block at a cell needs the map of all its neighbours: water-filled states,
// copper grates, water, bubble columns, lava and conduits, bars, panes and fences, and brick-shape
// walls whose sides are not complete.
bool needsNeighbourMap(std::string_view state);

}  // namespace Tessaria
