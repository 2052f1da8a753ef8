// Questions asked of loaded preview terrain: the block at a position, the block as the preview
// shows it (Bedrock blocks whose look depends on their neighbours), the top of a column, the
// chunks inside the preview rectangle, the first place of a model and the identity of the inputs
// of one chunk mesh. All are pure functions of the world data.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/block_id.hpp"
#include "core/geometry.hpp"
#include "worlds/preview/direct_world_loader.hpp"

namespace Tessaria {

// The stored block; air where no chunk is loaded.
BlockID directBlockAt(const MinecraftDirectWorldData& data, std::int64_t x, std::int64_t y,
                      std::int64_t z);

// The block as the preview shows it: a Bedrock door override first; in Bedrock worlds campfires
// on hay, locked repeaters, vines under a ceiling, floating scaffolding, snowy grass, column
// plants, cave vines and chorus plants take their look from the blocks around them; every other
// block, and every block of a Java world, as given.
BlockID resolvedBlockState(const MinecraftDirectWorldData& data, const BlockID& block,
                           std::int64_t x, std::int64_t y, std::int64_t z);

// The y of the column's highest non-air block; none where no chunk is loaded.
std::optional<std::int64_t> directTopBlockY(const MinecraftDirectWorldData& data, std::int64_t x,
                                            std::int64_t z);

// The loaded chunks whose blocks touch the data's own rectangle (margin chunks that do not are
// left out), in no particular order.
std::vector<MinecraftWorldChunkKey> directChunkKeysOverlappingBounds(
    const MinecraftDirectWorldData& data);

// The player's block: the player position floored on each axis.
V3i directPlayerBlock(const MinecraftDirectWorldData& data);

// The first offset of a model's minimum corner from the player's block: its footprint centred on
// the player's column, resting on the highest block of the 5 × 5 columns around it (at the feet
// when none holds a block).
V3i initialPlacementOrigin(const MinecraftDirectWorldData& data, const V3i& modelSize);

// The identity of one chunk mesh's inputs: the revisions of the chunk and its eight neighbours
// ("missing" for absent ones), the detail flag, the chunk's span widened by one block and clipped
// to the preview, the player's block and the work bounds when given.
std::string directChunkMeshRevisionKey(const MinecraftDirectWorldData& data,
                                       MinecraftWorldChunkKey chunk, bool detailed,
                                       const std::optional<AABBInt>& workBounds);

}  // namespace Tessaria
