// What a carve would remove, before the user confirms it: the marked cells (local to the player's
// block), their guide mesh and count, and in Java worlds the world positions to clear with the
// block the preview showed at each.
#pragma once

#include <cstdint>

#include "core/block_id.hpp"
#include "core/cell_map.hpp"
#include "core/geometry.hpp"
#include "core/mesh_data.hpp"

namespace Tessaria {

struct BedrockCapturedEdit;
struct MinecraftDirectWorldData;
struct WorldCarveShape;

struct CarveMarks {
  MeshData guide;
  CellSet marked;
  // Java worlds only: world position → block expected there.
  CellMap<BlockID> javaTargets;
  std::int64_t count = 0;
};

// A shape cell's column turned by the quarter turns inside the shape's footprint (size.x by
// size.z): one turn sends (x, z) to (size.z - 1 - z, x).
V2i turnedCarveColumn(std::int64_t x, std::int64_t z, const V3i& size, std::int64_t quarterTurns);

// The cells a planned Bedrock removal changes (block or fluid), local to the player's block.
// Throws Error "worldPreview.carve.empty" when none changes.
CarveMarks bedrockCarveMarks(const BedrockCapturedEdit& edit, const V3i& playerBlock);

// The non-air blocks of the loaded world inside the shape, turned and placed at `origin` (local):
// cells of chunks that are not loaded read as air. Throws WorldCarveShape::ShapeError for a shape
// above the cell limit, Error "worldPreview.carve.empty" when nothing is marked, and
// CancellationError (checked before each row and every 4,096 cells of a row).
CarveMarks javaCarveMarks(const MinecraftDirectWorldData& world, const WorldCarveShape& shape,
                          const V3i& origin, std::int64_t quarterTurns, const V3i& playerBlock);

}  // namespace Tessaria
