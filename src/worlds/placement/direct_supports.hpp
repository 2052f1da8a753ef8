// The supports of a placed model built straight from the loaded chunks of the world: for each
// column of the model's lowest layer, at its current place and turn, the terrain below it, the
// stilt selection over water, the support cells and their mesh.
#pragma once

#include <cstdint>
#include <optional>

#include "core/block_grid.hpp"
#include "core/mesh_data.hpp"
#include "worlds/placement/support_columns.hpp"

namespace Tessaria {

struct MinecraftDirectWorldData;

struct DirectSupportBuild {
  MeshData supportMesh;
  BottomColumnTable bottomColumns;
  // Local to the player's block; tight bounds.
  BlockGrid supportGrid;
  // The profiles found, keyed by local column.
  SupportColumnTable profiles;
};

// A bottom column's local position: its place in the model's footprint turned by the quarter
// turns, moved by the placement origin.
V2i placedSupportColumn(const SupportColumnKey& column, const AABBInt& modelBounds,
                        std::int64_t quarterTurns, const V3i& origin) noexcept;

// The build: `bottomColumns` are the model's (computed from `model` when none are given); `origin`
// is the model's placement origin local to the player's block, its y the height of the lowest
// layer. A column without a loaded chunk or a block, or over water with no ground below it in the
// chunk, gets no profile. Throws CancellationError (checked per column and per profile).
DirectSupportBuild buildDirectSupports(const MinecraftDirectWorldData& world, const BlockGrid& model,
                                       const std::optional<BottomColumnTable>& bottomColumns,
                                       const V3i& origin, std::int64_t quarterTurns);

}  // namespace Tessaria
