// The mesher of small block maps: single blocks (an item frame's block, one block alone), and the
// pieces of the world placement screen. Cube faces that no cube neighbour hides are merged per
// plane through the face collection; every other block goes to its shape builder with the blocks
// around it.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "core/block_grid.hpp"
#include "core/mesh_data.hpp"
#include "meshing/shapes/shape_input.hpp"

namespace Tessaria {

struct MinecraftJavaStateRegistry;

// The mesh of the grid in block units. A block is a cube when its render kind is the plain cube
// and it is not glass-like or water-like; air ids are no blocks at all. A cube's face shows
// unless the neighbour there is a cube, except toward leaves of another name (stone shows its
// face to oak leaves, oak leaves hide faces between them, show them to birch leaves and hide
// them toward stone). Waterlogged leaves also get their water from the shape builders. Empty for
// a cancelled task (tested before every block) or a mesh too large for 32-bit indices; the
// builders' own cancellation keeps what they drew.
MeshData buildBlockMapMesh(const BlockGrid& grid);

// Adds to `into` the blocks a special block at `cell` is drawn with: every block of the grid up
// to two cells away on each axis for a conduit, one for any other state, its own cell included.
void addSurroundings(const BlockGrid& grid, const V3i& cell, const BlockID& state,
                     Shapes::StateMap& into);

// One block state alone at (0, 0, 0), as written (no namespace is added); empty for an air id.
MeshData meshSingleBlock(std::string_view state);

// The block an item frame shows: the block's default state with the frame's chosen values
// ("preview_block_<property>" keys whose value the block allows), fences and walls joined east and
// west unless chosen otherwise, and a bed with its head half in front of its foot. Empty when the
// registry (the current one unless given) does not know the block.
MeshData singleBlockPreviewMesh(std::string_view name,
                                const std::map<std::string, std::string>& previewProperties);
MeshData singleBlockPreviewMesh(std::string_view name,
                                const std::map<std::string, std::string>& previewProperties,
                                const MinecraftJavaStateRegistry* registry);

}  // namespace Tessaria
