// The proof an undo needs before it is handed to the game: every cell of the edit still holds
// exactly what the edit left there (both storage layers, the block-entity data, no scheduled
// tick), read from a private copy of the world's database. Cells that pass become restore cells,
// the edit's cells with before and after swapped.
#pragma once

#include <string_view>
#include <unordered_set>
#include <vector>

#include "worlds/bedrock/bedrock_level_db.hpp"
#include "worlds/bedrock/undo/undo_records.hpp"

namespace Tessaria {

// Whether the world must hold a block entity at the cell once the edit has run, by the canonical
// name of `after` (frames, command and structure blocks, statues, shulker boxes, heads, banners,
// beds, pots, comparators and detectors, portals, copper chests, shelves, the blocks with entity
// kinds, signs) or a note.
bool undoCellExpectsBlockEntity(const BedrockUndoCell& cell);

// The positions among `cells` whose block entity in the chunk's block-entity record `record`
// (little-endian root compounds one after another; empty when the chunk has none) is the one the
// edit left. Throws MinecraftWorldError::malformed for two cells at one position, bytes that are no
// compounds and entries without integer "x", "y", "z"; "worldError.bedrock.undoConflict" (x, y, z)
// for a block entity that differs, and "worldError.bedrock.noteChanged" (x, y, z) for a note
// block; the errors of the planned compounds.
std::unordered_set<V3i> matchUndoBlockEntities(std::string_view record,
                                               const std::vector<BedrockUndoCell>& cells);

// The restore cells of `record` against `db` (a copy with the journal in force). In `partial`
// mode a cell the edit never reached is skipped (a door half in that state is kept as an
// unchanged half). Throws MinecraftWorldError::malformed for a position outside the world or the
// dimension's height, a bad sub-chunk record or no state map for doors;
// "worldError.bedrock.undoChunk" for a chunk never saved, "worldError.bedrock.undoConflict"
// (x, y, z) for a cell that changed since the edit; the lodestone scan's, block-entity match's,
// tick reader's and door check's errors; CancellationError once per chunk.
std::vector<BedrockUndoCell> undoRestoreCells(const BedrockUndoRecord& record, BedrockLevelDB& db,
                                              bool partial);

}  // namespace Tessaria
