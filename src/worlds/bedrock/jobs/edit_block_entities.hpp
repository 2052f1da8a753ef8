// The block-entity compound a planned cell's new block is written with.
#pragma once

#include <optional>

#include "nbt/java_nbt.hpp"
#include "worlds/bedrock/undo/undo_records.hpp"

namespace Tessaria {

// The compound of `cell.after` at `cell.p` from the cell's block data; none for a block without
// block-entity data. A block whose data is missing is refused (its family's key, or malformed),
// except signs (blank), decorated pots (no sherds) and crafters (no disabled slots).
std::optional<JavaNBTCompound> editBlockEntityCompound(const BedrockUndoCell& cell);

}  // namespace Tessaria
