// A whole block grid as one mesh without the preview's shape dispatcher: plain blocks as greedy
// cube faces under their states, and six families drawn from their own geometry (poplar fences
// and gates, shelves, flower pots, partial blocks and walls, moving pistons, conduits). Every
// other block is a full cube here.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/block_entity_data.hpp"
#include "core/block_grid.hpp"
#include "core/mesh_data.hpp"

namespace Tessaria {

// The mesh of the grid; `name` labels it for the caller and does not appear in the result. A
// scale that is not a positive number is 1. A cancelled task gives an empty mesh; a missing
// table only removes its family's geometry. Palette indices are 32-bit: every distinct state
// gets one.
MeshData buildStructureMesh(const BlockGrid& grid, std::string_view name, float scale);

// One block alone at the origin (name "default", scale 1); empty for the air ids.
MeshData buildSingleBlockMesh(std::string_view state);

// The parts of a moving piston, each meshed alone and placed at (part + offset + cell) × scale;
// nothing without readable block-entity data.
void appendMovingPistonPartMeshes(MeshData& mesh,
                                  const std::optional<MinecraftBlockEntityData>& entity,
                                  std::int64_t x, std::int64_t y, std::int64_t z, float scale);

}  // namespace Tessaria
