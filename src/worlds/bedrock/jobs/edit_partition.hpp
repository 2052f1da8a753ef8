// The split of an edit's cells into the structures handed to the game: tiles of 64 × 256 × 64
// blocks from the edit origin, except that blocks which only work together (a frame and its
// support, a piston and its arm, a double chest, a bed, a door) share one structure. The same
// pass refuses such pairs when they are incomplete or inconsistent.
#pragma once

#include <cstddef>
#include <vector>

#include "worlds/bedrock/undo/undo_records.hpp"

namespace Tessaria {

// The parts, each a non-empty list of indices into `cells` in input order: the tile parts by
// tile, then the
// parts of linked groups that cross a tile border. Throws MinecraftNBTError::unsupported with
// "worldError.export.frame", "worldError.bedrock.frameSupport", "worldError.bedrock.pistonArm",
// "worldError.state.chest", "worldError.state.bed", "worldError.bedrock.pairSpan", and malformed
// for a chest cell without its half.
std::vector<std::vector<std::size_t>> partitionEditCells(const std::vector<BedrockUndoCell>& cells,
                                                         const V3i& origin);

}  // namespace Tessaria
